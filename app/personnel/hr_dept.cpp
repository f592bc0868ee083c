/*
 * Carries the toolbar's clicks along one path: Toolbar1_ButtonClick runs addDept, renameDept or
 * deleteDept inside Guarded, and done() reloads the window when one answers true. The selected
 * node is held in Text2 (name), Text3 (key) and selectedId_, which TV_D_NodeClick fills and
 * Form_Load sets back to the company. The operations question the operator first and open their
 * transaction afterwards; in it shownDept compares those three values with the stored department,
 * so a write based on an outdated tree is refused. Renaming and deleting also involve
 * HR_Personnel, whose rows refer to a department by name.
 */
#include "app/personnel/hr_dept.h"
#include "app/core/input_rules.h"
#include "app/core/window_helpers.h"
#include "app/personnel/dept_tree.h"
#include "app/core/state.h"
#include "app/core/station_wait.h"
#include "platform/db/loaded_row.h"
#include "platform/ui/prompts.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

namespace tessaly::personnel {

using core::Apply_Main_Icon;
using core::Guarded;
using core::u8;
namespace {

// kTexts fills these fields by position, so a new field needs its text at the same place in both
// language sets. Texts with two parts are joined around the department's name.
struct Texts {
    const char* caption;
    const char* buttons[5]; // 2, 3, 4, 6, 7
    const char* label1;
    const char* label3;
    const char* command1;
    const char* addPrompt;
    const char* addEmpty;
    const char* addExists;
    const char* addLevel4;
    const char* addFull;
    const char* renamePrompt[2]; // before and after the current name
    const char* renameTitle;
    const char* renameEmpty;
    const char* renameExists;
    const char* deleteAsk[2];
    const char* deleteJunior;
    const char* deleteStaff;
    const char* done;
    const char* companyEmpty;
    const char* companyDone;
};

const Texts kTexts[2] = {
    {"部门设置",
     {"添加部门", "修改部门", "删除部门", "确定", "取消"},
     "公司名称:",
     "当前选择的部门名称:",
     "修改公司名称",
     "请输入要添加的部门名称:",
     "添加部门失败:添加的部门名称不能为空!",
     "添加部门失败:添加的部门名称已存在,不能添加同名部门!",
     "添加部门失败:部门级别最多只能四级,不能在第四级部门下添加子部门!",
     "添加部门失败:该级部门的编号已用完(每级最多999个编号)!",
     {"部门 [ ", " ] 改名为:"},
     "请输入要修改后的部门名称:",
     "修改部门名称失败:修改后的部门名称不能为空!",
     "修改部门名称失败:修改后的部门名称已存在,不能修改成其它部门的名称!",
     {"确定要删除部门 [ ", " ] 吗?"},
     "删除部门失败:该部门还有所属的下级部门,如果要删除该部门,请先把其所有下级部门删除!",
     "删除部门失败:该部门还有所属的员工,如果要删除该部门,请先把其所有下属的员工调离该部门!",
     "操作完成!",
     "公司名称不能为空!",
     "操作完成!"},
    {"Department Management",
     {"Append", "Modify", "Delete", "Save", "Cancel"},
     "Company Name",
     "Being Selected Dept",
     "Modify",
     "Pls input dept. name:",
     "Append unsuccessfully: please input dept. name!",
     "Append unsuccessfully: the dept. is existent, pls input others!",
     "Append unsuccessfully: dept. is as much as four layers!",
     "Append unsuccessfully: no more dept. codes at this level (at most 999)!",
     {"Dept.  [ ", " ] change to:"},
     "pls input modified dept. name:",
     "Modify unsuccessfully: pls input modified dept!",
     "Modify unsuccessfully: the dept. is existent, pls input others!",
     {"Are you sure to delete dept [ ", " ] ?"},
     "Delete unsuccessfully: the junior dept. is existent yet, pls delete its all junior departments in advance "
     "before deleting!",
     "Delete unsuccessfully: staff are existent yet, pls delete all staff in advance before deleting!",
     "Operation done!",
     "Please input company name!",
     "OK!"},
};
// Language_No 0 picks the first set and any other value the second. The state is read on each
// call, so the next Form_Load follows a changed language.
const Texts& texts() { return kTexts[core::state().Language_No == 0 ? 0 : 1]; }
db::Connection& cn() { return core::Main_Connection(); }
// Indexed by level - 1, in the same order as Dept_Codes. These fixed names are the only text put
// into the SQL by concatenation; values go in as parameters.
const char* const kCodeColumn[4] = {"One_No", "Two_No", "Three_No", "Four_No"};

} // namespace

HR_Dept::HR_Dept(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("HR_Dept"));
    setFixedSize(520, 470);
    Toolbar1 = new Indexed_Toolbar(8, {1, 5}, [this](int i) { Toolbar1_ButtonClick(i); }, this);
    Toolbar1->setGeometry(0, 0, width(), 58);
    const QStyle* st = QApplication::style();
    Toolbar1->setButtonIcon(2, st->standardIcon(QStyle::SP_FileDialogNewFolder));
    Toolbar1->setButtonIcon(3, st->standardIcon(QStyle::SP_FileDialogDetailedView));
    Toolbar1->setButtonIcon(4, st->standardIcon(QStyle::SP_TrashIcon));

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(12, 70, 130, 24);
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setMaxLength(50);
    Text1->setGeometry(146, 70, 250, 24);
    Command1 = new QPushButton(this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(404, 69, 104, 26);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(12, 104, 130, 24);
    Text2 = new QLineEdit(this);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->setMaxLength(50);
    Text2->setReadOnly(true);
    Text2->setGeometry(146, 104, 250, 24);
    Text3 = new QLineEdit(this);
    Text3->setObjectName(QStringLiteral("Text3"));
    Text3->hide();
    TV_D = new QTreeWidget(this);
    TV_D->setObjectName(QStringLiteral("TV_D"));
    TV_D->setHeaderHidden(true);
    // width() and height() already give the fixed 520 by 470 here, so the tree becomes 496 wide
    // and 320 high.
    TV_D->setGeometry(12, 138, width() - 24, height() - 150);
    // The node acted on is the one the tree shows selected, however it got there.
    core::On_Node_Selected(*TV_D, [this](QTreeWidgetItem* n) { TV_D_NodeClick(n); });
    // Form_Load writes to the toolbar, labels, fields and tree, so it has to come after they are
    // all created.
    Form_Load();
    // Enter in the tree must not change the company name.
    core::No_Default_Buttons(*this);
}

void HR_Dept::Form_Load()
{
    const Texts& t = texts();
    Apply_Main_Icon(*this);
    const int shown[] = {2, 3, 4}, hidden[] = {6, 7, 8};
    for (int i : shown) Toolbar1->setButtonVisible(i, true);
    for (int i : hidden) Toolbar1->setButtonVisible(i, false);
    const QString& company = core::state().Company_Name;
    Text1->setText(company);
    // Load_Dept_Tree blocks the tree's signals while it makes the root current, so the selection
    // fields are set to the company node by hand. Without this they would still describe the node
    // selected before the reload.
    Text2->setText(company);
    Text3->setText(QStringLiteral("u"));
    selectedId_ = 0;
    setWindowTitle(u8(t.caption));
    const int positions[] = {2, 3, 4, 6, 7};
    for (int k = 0; k < 5; ++k) Toolbar1->setCaption(positions[k], u8(t.buttons[k]));
    Label1->setText(u8(t.label1));
    Label3->setText(u8(t.label3));
    Command1->setText(u8(t.command1));
    Load_Dept_Tree(*TV_D, false);
}

void HR_Dept::TV_D_NodeClick(QTreeWidgetItem* node)
{
    // A null node leaves the previous selection in place. Otherwise the three values must change
    // together, because shownDept compares them as one set.
    if (!node) return;
    Text2->setText(node->text(0));
    Text3->setText(Node_Key(node));
    selectedId_ = Node_Dept_ID(node);
}

void HR_Dept::Toolbar1_ButtonClick(int index)
{
    // Guarded answers true whenever the action did not throw, which includes a cancelled or
    // refused operation. This flag carries the operation's own answer, so done() runs only after a
    // real change.
    bool changed = false;
    const bool ran = Guarded(
        this,
        [&] {
            if (index == 2) changed = addDept();
            else if (index == 3) changed = renameDept();
            else if (index == 4) changed = deleteDept();
        },
        [this] { Form_Load(); }); // the tree shown was out of date
    if (ran && changed) done();
}

void HR_Dept::done()
{
    // The reload also puts the selection back on the company node, so adding again without picking
    // a node creates a level 1 department.
    Form_Load();
    TV_D->setFocus();
    ui::prompts().message(u8(texts().done), ui::Icon::Information, ui::Buttons::Ok, this);
}

namespace {

bool nameTaken(db::Connection& c, const QString& name)
{
    // The search covers the whole company, not only one parent, since employees are tied to a
    // department by its name alone. Deleted rows do not count, so their names can be used again.
    return !c.query(QStringLiteral("SELECT ID FROM HR_Dept WHERE Be_Power = 0 AND Dept_Name = ?"), {name.trimmed()})
                .isEmpty();
}

// The department of the selected node, inside the caller's locked transaction: the row of the
// node's ID, still live at the place and under the name the tree showed, or the changed-row
// refusal (another station deleted, renamed or moved it since the tree was loaded, or gave its
// place and name to a new row).
db::Recordset shownDept(db::Connection& c, qint64 id, const QString& key, const QString& name)
{
    const Dept_Codes codes = Key_Codes(key);
    // Searching by ID together with level and codes means a department that was moved or deleted
    // gives no row, even though its ID still exists. The exception from throwChanged leaves the
    // caller before its commit and reaches Guarded, which shows it and then calls Form_Load.
    const db::Recordset rs = c.query(
        QStringLiteral("SELECT ID, Dept_Name, One_No, Two_No, Three_No, Four_No, Dept_Level FROM HR_Dept "
                       "WHERE ID = ? AND Be_Power = 0 AND Dept_Level = ? AND One_No = ? AND Two_No = ? "
                       "AND Three_No = ? AND Four_No = ?"),
        {id, Key_Level(key), codes[0], codes[1], codes[2], codes[3]});
    // The name byte for byte: a change of case is a change the operator did not see.
    if (rs.isEmpty() || rs.text(QStringLiteral("Dept_Name")) != name) db::throwChanged();
    return rs;
}

} // namespace

// Each operation asks first, then checks and writes in one transaction under the Staff lock
// (another station's add, rename or delete waits), and shows its refusal after the rollback.
bool HR_Dept::addDept()
{
    const Texts& t = texts();
    auto warn = [this](const char* text) {
        ui::prompts().message(u8(text), ui::Icon::Warning, ui::Buttons::Ok, this);
        return false;
    };
    const std::optional<QString> answer = ui::prompts().input(u8(t.addPrompt), u8(t.addPrompt), {}, false, this);
    // A missing answer counts as an empty name, so it ends in the same warning and no transaction
    // is opened.
    const QString name = answer.value_or(QString());
    if (name.trimmed().isEmpty()) return warn(t.addEmpty);
    const QString key = Text3->text();
    const int parentLevel = Key_Level(key);
    // The refusal is only noted inside the block below. The block's end closes the transaction, so
    // the Staff lock is not held while the warning waits for the operator.
    const char* refusal = nullptr;
    {
        db::Connection& c = cn();
        db::Transaction tx(c, db::WriteLock::Staff, core::Station_Wait_Notice(this));
        if (nameTaken(c, name)) {
            refusal = t.addExists;
        } else if (parentLevel >= 4) {
            refusal = t.addLevel4;
        } else {
            // The company node has no row in HR_Dept, so there is nothing to compare when the
            // parent level is 0.
            if (parentLevel > 0) shownDept(c, selectedId_, key, Text2->text());
            Dept_Codes codes = Key_Codes(key);
            const int level = parentLevel + 1;
            // The next code is one above the largest ever used at this place, deleted rows included.
            QString sql = QStringLiteral("SELECT MAX(%1) AS M FROM HR_Dept").arg(QLatin1String(kCodeColumn[level - 1]));
            QVariantList params;
            // Restricts the search to the parent's branch. Under u002u001u000u000u the parent
            // level is 2, so the query takes MAX(Three_No) where One_No = 2 and Two_No = 1. Under
            // the company there is no condition, and MAX(One_No) covers the whole table.
            for (int k = 0; k < parentLevel; ++k) {
                sql += (k == 0 ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) +
                       QLatin1String(kCodeColumn[k]) + QStringLiteral(" = ?");
                params << codes[k];
            }
            // The parent's own row matches the condition with 0 in this column, so its first child
            // gets code 1. If the largest code is 4, the new one is 5, even when the row with 4 is
            // deleted; a new department therefore never takes over an old key.
            const qint64 next = c.query(sql, params).number(QStringLiteral("M")) + 1;
            if (next > kMaxDeptCode) {
                refusal = t.addFull;
            } else {
                codes[level - 1] = static_cast<int>(next);
                c.execute(QStringLiteral("INSERT INTO HR_Dept (Dept_Name, One_No, Two_No, Three_No, Four_No, Be_Power, "
                                         "Dept_Level) VALUES (?, ?, ?, ?, ?, 0, ?)"),
                          {name, codes[0], codes[1], codes[2], codes[3], level});
                tx.commit();
            }
        }
    }
    return refusal ? warn(refusal) : true;
}

bool HR_Dept::renameDept()
{
    const Texts& t = texts();
    // The company node is not a department; its name is changed through Command1_Click.
    if (Text3->text() == QLatin1String("u")) return false;
    const QString current = Text2->text();
    const std::optional<QString> answer = ui::prompts().input(
        u8(t.renamePrompt[0]) + current + u8(t.renamePrompt[1]), u8(t.renameTitle), {}, false, this);
    const QString name = answer.value_or(QString());
    if (name.trimmed().isEmpty()) {
        ui::prompts().message(u8(t.renameEmpty), ui::Icon::Warning, ui::Buttons::Ok, this);
        return false;
    }
    bool taken = false;
    {
        db::Connection& c = cn();
        db::Transaction tx(c, db::WriteLock::Staff, core::Station_Wait_Notice(this));
        const db::Recordset dept = shownDept(c, selectedId_, Text3->text(), current);
        // An unchanged name would match the department's own row, so it skips the search and is
        // written as it is.
        taken = name != current && nameTaken(c, name);
        if (!taken) {
            // The employees carry a copy of the department's name: both change together or neither.
            c.execute(QStringLiteral("UPDATE HR_Dept SET Dept_Name = ? WHERE ID = ?"), {name, dept.value(QStringLiteral("ID"))});
            // Employees are found by the old name, which shownDept has just confirmed as the
            // stored one. This relies on live department names being unique; otherwise staff of a
            // namesake would be renamed too.
            c.execute(QStringLiteral("UPDATE HR_Personnel SET Dept_Name = ? WHERE Be_Power = 0 AND Dept_Name = ?"),
                      {name, current});
            tx.commit();
        }
    }
    if (taken) ui::prompts().message(u8(t.renameExists), ui::Icon::Warning, ui::Buttons::Ok, this);
    return !taken;
}

bool HR_Dept::deleteDept()
{
    const Texts& t = texts();
    if (Text3->text() == QLatin1String("u")) return false;
    const QString name = Text2->text();
    if (!ui::prompts().confirm(u8(t.deleteAsk[0]) + name + u8(t.deleteAsk[1]), ui::Icon::Question, this)) return false;
    const char* refusal = nullptr;
    {
        db::Connection& c = cn();
        db::Transaction tx(c, db::WriteLock::Staff, core::Station_Wait_Notice(this));
        const db::Recordset dept = shownDept(c, selectedId_, Text3->text(), name);
        const int level = static_cast<int>(dept.number(QStringLiteral("Dept_Level")));
        // Level 4 is the deepest, so only levels 1 to 3 can have departments below them.
        if (level >= 1 && level <= 3) {
            QString sql = QStringLiteral("SELECT ID FROM HR_Dept WHERE Be_Power = 0 AND ID <> ?");
            QVariantList params{dept.value(QStringLiteral("ID"))};
            // Everything below a department shares its codes down to its own level. For {2, 1, 0,
            // 0} the test is One_No = 2 and Two_No = 1, which finds {2, 1, 5, 0} but not the
            // sibling {2, 2, 0, 0}; the ID condition leaves out the department itself.
            for (int k = 0; k < level; ++k) {
                sql += QStringLiteral(" AND ") + QLatin1String(kCodeColumn[k]) + QStringLiteral(" = ?");
                params << dept.value(QLatin1String(kCodeColumn[k]));
            }
            if (!c.query(sql, params).isEmpty()) refusal = t.deleteJunior;
        }
        if (!refusal &&
            !c.query(QStringLiteral("SELECT ID FROM HR_Personnel WHERE Be_Power = 0 AND Dept_Name = ?"), {name}).isEmpty())
            refusal = t.deleteStaff;
        if (!refusal) {
            // The row stays in the table and is only marked, which takes it out of the tree and
            // the name search while addDept still counts its code as used.
            c.execute(QStringLiteral("UPDATE HR_Dept SET Be_Power = 1 WHERE ID = ?"), {dept.value(QStringLiteral("ID"))});
            tx.commit();
        }
    }
    if (refusal) ui::prompts().message(u8(refusal), ui::Icon::Warning, ui::Buttons::Ok, this);
    return !refusal;
}

void HR_Dept::Command1_Click()
{
    const Texts& t = texts();
    core::State& s = core::state();
    const QString name = Text1->text();
    if (name.trimmed().isEmpty()) {
        ui::prompts().message(u8(t.companyEmpty), ui::Icon::Warning, ui::Buttons::Ok, this);
        Text1->setText(s.Company_Name);
        return;
    }
    // The statement has no condition, so every row of Sys_Info takes the name. The shared state
    // and the labels change only after it succeeds; on failure they keep the old name.
    if (!Guarded(this, [&] { cn().execute(QStringLiteral("UPDATE Sys_Info SET Unit_Name = ?"), {name}); })) return;
    s.Company_Name = name;
    // The company line of the main window, in each of its layouts.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        QList<QLabel*> labels = top->findChildren<QLabel*>(QStringLiteral("Lab_Unit_Name"));
        // findChildren looks only below a widget, so a label that is itself a top-level window has
        // to be added separately.
        if (top->objectName() == QLatin1String("Lab_Unit_Name"))
            if (auto* l = qobject_cast<QLabel*>(top)) labels << l;
        for (QLabel* l : labels) {
            l->setText(QStringLiteral(">>  [ ") + name + QStringLiteral(" ] "));
            l->adjustSize();
        }
    }
    // Reloading renames the root node and returns the selection to it, so Text2 does not keep the
    // old company name.
    Form_Load();
    ui::prompts().message(u8(t.companyDone), ui::Icon::Information, ui::Buttons::Ok, this);
}

} // namespace tessaly::personnel
