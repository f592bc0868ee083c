/*
 * Converts between a department's four position codes and its text key, and fills a tree control
 * from HR_Dept with the key, and for departments the row's ID, stored on the nodes. Load_Dept_Tree
 * works in two passes: it adds rows in code order under the node of their parent's key, then, if
 * asked, takes out branches the operator may not see. Node_Key and Node_Dept_ID read back what the
 * load stored.
 */
#include "app/personnel/dept_tree.h"
#include "app/core/rights.h"
#include "app/core/state.h"
#include "platform/ui/prompts.h"

#include <QSignalBlocker>
#include <QTreeWidget>
#include <vector>

namespace tessaly::personnel {

QString Dept_Key(int one, int two, int three, int four)
{
    QString key = QStringLiteral("u");
    // The width of 3 pads but does not cut: a code of 1000 would make the key 18 characters long,
    // and Key_Codes would then read it as all zeros.
    for (int code : {one, two, three, four}) key += QStringLiteral("%1u").arg(code, 3, 10, QChar('0'));
    return key;
}

QString Dept_Key(const Dept_Codes& c) { return Dept_Key(c[0], c[1], c[2], c[3]); }

Dept_Codes Key_Codes(const QString& key)
{
    Dept_Codes c{0, 0, 0, 0};
    // A department key has 1 + 4 * 4 = 17 characters, and its codes start at offsets 1, 5, 9 and
    // 13. Only the length is tested; a part that is no number reads as 0.
    if (key.size() != 17) return c;
    for (int level = 0; level < 4; ++level) c[level] = key.mid(1 + 4 * level, 3).toInt();
    return c;
}

int Key_Level(const QString& key)
{
    const Dept_Codes c = Key_Codes(key);
    int level = 0;
    while (level < 4 && c[level] != 0) ++level;
    return level;
}

QString Parent_Key(const QString& key)
{
    const int level = Key_Level(key);
    if (level <= 1) return QStringLiteral("u");
    Dept_Codes c = Key_Codes(key);
    // Clears from the node's own level down: u002u001u000u000u has level 2, so indexes 1 to 3
    // become 0 and the result is u002u000u000u000u.
    for (int k = level - 1; k < 4; ++k) c[k] = 0;
    return Dept_Key(c);
}

namespace {
constexpr int kDeptIdRole = Qt::UserRole + 1;
} // namespace

QString Node_Key(const QTreeWidgetItem* node) { return node ? node->data(0, Qt::UserRole).toString() : QString(); }

qint64 Node_Dept_ID(const QTreeWidgetItem* node) { return node ? node->data(0, kDeptIdRole).toLongLong() : 0; }

QTreeWidgetItem* Find_Node(const QTreeWidget& tree, const QString& key)
{
    // An explicit stack replaces recursion. The visiting order does not matter for a tree filled
    // by Load_Dept_Tree, which refuses repeated keys.
    std::vector<QTreeWidgetItem*> todo;
    for (int k = 0; k < tree.topLevelItemCount(); ++k) todo.push_back(tree.topLevelItem(k));
    while (!todo.empty()) {
        QTreeWidgetItem* n = todo.back();
        todo.pop_back();
        if (Node_Key(n) == key) return n;
        for (int k = 0; k < n->childCount(); ++k) todo.push_back(n->child(k));
    }
    return nullptr;
}

bool Load_Dept_Tree(QTreeWidget& tree, bool prune)
{
    const core::State& s = core::state();
    // A refill is no selection of the operator's: windows that follow the selected node learn
    // of it from the return (the root is current) rather than from a node per change.
    const QSignalBlocker quiet(&tree);
    tree.clear();
    auto* root = new QTreeWidgetItem(&tree, QStringList{s.Company_Name});
    root->setData(0, Qt::UserRole, QStringLiteral("u"));
    tree.setCurrentItem(root);
    // Keys already placed; a department is added under the node of its parent's key.
    QHash<QString, QTreeWidgetItem*> byKey{{QStringLiteral("u"), root}};
    std::vector<QTreeWidgetItem*> added{root};
    bool ok = true;
    try {
        if (!s.Cn_Main) throw db::DbError(db::notOpenText());
        const db::Recordset rs = s.Cn_Main->query(
            QStringLiteral("SELECT Dept_Name, One_No, Two_No, Three_No, Four_No, Dept_Level, ID FROM HR_Dept "
                           "WHERE Be_Power = 0 ORDER BY One_No, Two_No, Three_No, Four_No, ID"));
        for (int r = 0; r < rs.recordCount(); ++r) {
            const auto& row = rs.row(r);
            const Dept_Codes c{row[1].toInt(), row[2].toInt(), row[3].toInt(), row[4].toInt()};
            const int level = row[5].toInt();
            QString parent = QStringLiteral("u");
            // The stored Dept_Level decides the parent, not the number of nonzero codes; a row
            // with a level outside 2 to 4 goes directly under the company node.
            if (level >= 2 && level <= 4) {
                Dept_Codes p = c;
                for (int k = level - 1; k < 4; ++k) p[k] = 0;
                parent = Dept_Key(p);
            }
            const QString key = Dept_Key(c);
            // The query's sort order makes this lookup work: a parent has 0 where its children
            // have a code, so {2, 0, 0, 0} is placed before {2, 1, 0, 0}.
            QTreeWidgetItem* parentNode = byKey.value(parent);
            if (!parentNode)
                throw db::DbError(core::Own_Text("部门 \"%1\" 没有上级部门(位置 %2)。", "The department \"%1\" has no department above it (key %2).")
                                      .arg(row[0].toString(), parent));
            if (byKey.contains(key))
                throw db::DbError(core::Own_Text("部门 \"%1\" 与其他部门的位置相同(位置 %2)。", "The department \"%1\" repeats the position of another (key %2).")
                                      .arg(row[0].toString(), key));
            auto* node = new QTreeWidgetItem(parentNode, QStringList{row[0].toString()});
            node->setData(0, Qt::UserRole, key);
            node->setData(0, kDeptIdRole, row[6].toLongLong());
            byKey.insert(key, node);
            added.push_back(node);
        }
    } catch (const db::DbError& e) {
        ok = false;
        ui::prompts().message(e.description(), ui::Icon::Critical, ui::Buttons::Ok, tree.window());
    }
    if (prune) {
        // Children come after their parents, so walking backwards tests a parent only after
        // all of its children were tested.
        for (size_t k = added.size() - 1; k >= 1; --k) {
            QTreeWidgetItem* n = added[k];
            // Deleting an item also takes it out of its parent, so a parent that loses its last
            // child here is later tested as a leaf itself. The loop ends at index 1, which keeps
            // the root.
            if (n->childCount() == 0 && core::Dept_Power(Node_Dept_ID(n)) == 0) delete n;
        }
    }
    root->setExpanded(true);
    return ok;
}

} // namespace tessaly::personnel
