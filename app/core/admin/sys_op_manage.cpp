/*
 * Lets a user add, rename, regrade and delete operators and tick what each may use: menu
 * functions, departments and terminals. Form_Load fills the lists from the database and returns to
 * Browse mode; selecting an operator then sets the ticks and keeps copies of its row and rights
 * rows. Add or Modify opens the boxes, and a save writes the operator and its ticked rights in one
 * transaction under the Setup lock. A Modify first compares the kept copies with the database, so
 * a change made by another station refuses the save. The flag ticking_ is raised while code sets
 * ticks, so that the tree handlers answer only the user.
 */
#include "app/core/admin/sys_op_manage.h"
#include "app/core/password.h"
#include "app/core/rights.h"
#include "app/core/state.h"
#include "app/core/station_wait.h"
#include "app/core/input_rules.h"
#include "app/core/window_helpers.h"
#include "app/personnel/dept_tree.h"
#include "platform/db/connection.h"
#include "platform/db/write_lock.h"
#include "platform/ui/prompts.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <map>
#include <optional>

namespace tessaly::admin {

using core::u8;
using ui::prompts;

namespace {

// The captions and messages of one language. The tables below fill it by position, so a new member
// needs its text at the same place in both languages. Two-part arrays hold the text before and
// after an operator's name.
struct Texts {
    const char* caption;
    const char* buttons[5];
    const char* label1;
    const char* label5;
    const char* grades[2];
    const char* label2;
    const char* label3;
    const char* label4;
    const char* label6;
    const char* label7;
    const char* modifyNone;
    const char* isAdmin;
    const char* deleteNone;
    const char* deleteAsk[2];
    const char* deleted;
    const char* nameEmpty;
    const char* addExists[2];
    const char* addDifferent;
    const char* modifyExists[2];
    const char* modifyGone[2];
    const char* done;
};

// The index is what texts() returns for the language: 0 is Chinese, 1 is English. Entries follow
// the order of Texts exactly; two swapped strings would still compile and show the wrong message.
const Texts kTexts[2] = {
    {"管理员设置",
     {"添加管理员", "修改管理员", "删除管理员", "确定", "取消"},
     "管理员名称:",
     "管理员级别:",
     {"超级管理员", "一般操作员"},
     "管理员密码:",
     "密码确认:",
     "管理员功能权限情况",
     "管理员部门权限情况",
     "管理员设备权限情况",
     "请选择一个管理员来修改!",
     " [ Admin ] 管理员是系统默认管理员不能被修改或删除!",
     "请选择一个管理员来删除!",
     {"确定要删除管理员 [ ", " ] 吗?"},
     "删除完成!",
     "管理员名称不能为空!",
     {"添加失败:管理员名称 [ ", " ] 已存在!"},
     "添加失败:密码与确认密码不一致!",
     {"修改失败:管理员名称 [ ", " ] 已存在!"},
     {"修改失败:管理员 [ ", " ] 不存在!"},
     "操作完成!"},
    {"Administrators Set",
     {"Append", "Modify", "Delete", "Save", "Cancel"},
     "Name",
     "Class",
     {"Super", "General"},
     "Password",
     "PW Confirmation",
     "Functions Range",
     "Department Range",
     "Terminal Range",
     "Please select one administrator!",
     " [ Admin ] is a default one, so can't be modified or deleted!",
     "Please select one administrator!",
     {"Are you sure to delete administrator [ ", " ] ?"},
     "Deletion done!",
     "Please name administrator!",
     {"Append unsuccessfully: It is existent!", ""},
     "Append unsuccessfully: Different password!",
     {"Append unsuccessfully: It is existent!", ""},
     {"Modify unsuccessfully: It is not existent!", ""},
     "Operation done!"},
};
// Language number 0 takes the Chinese set and every other number the English one, so 2 also gives
// index 1 and the table is never read past its end.
const Texts& texts() { return kTexts[core::state().Language_No == 0 ? 0 : 1]; }
bool chinese() { return core::state().Language_No == 0; }

// A message that names the operator in Chinese; the English text names nobody.
QString named(const char* const parts[2], const QString& name)
{
    // With the name Li, addExists gives "添加失败:管理员名称 [ Li ] 已存在!" in Chinese; in English the first
    // part stands alone and the second is not used.
    return chinese() ? u8(parts[0]) + name + u8(parts[1]) : u8(parts[0]);
}

db::Connection& cn() { return core::Main_Connection(); }

// The live operator of that name (the engine compares names without case); nullopt for none.
std::optional<qint64> liveOperator(const QString& name)
{
    // Deleted operators stay in the table with Be_Delete = 1, so the condition keeps their names
    // free for reuse. saveClick only asks whether there is a value, not which ID it is.
    const db::Recordset rs = cn().query(
        QStringLiteral("SELECT ID FROM Sys_Operator WHERE Op_Name = ? AND Be_Delete = 0 ORDER BY ID"), {name});
    if (rs.isEmpty()) return std::nullopt;
    return rs.number(QStringLiteral("ID"));
}

// The operator's rights rows in the three rights tables, as the selection shows them.
std::vector<db::Loaded_Rows> rightsRows(qint64 opId)
{
    // The result has one entry per table, also when the operator has no rows there. Table and
    // column names come from the fixed list below and are put into the text, since SQL cannot bind
    // them; the operator's ID is bound. saveClick later compares these copies with the database
    // before it replaces the rows.
    std::vector<db::Loaded_Rows> out;
    const std::pair<const char*, const char*> tables[] = {
        {"Sys_OP_Menu", "Menu_Name"}, {"Sys_OP_Mach", "Mach_ID"}, {"Sys_OP_Department", "Department_ID"}};
    for (const auto& [table, column] : tables)
        out.push_back(db::Loaded_Rows::read(cn(),
                                            QStringLiteral("SELECT %1, Be_Power FROM %2 WHERE OP_ID = ? ORDER BY ID")
                                                .arg(QLatin1String(column), QLatin1String(table)),
                                            {opId}));
    return out;
}

// The key "u" marks the company node at the top of the department tree. It is no department, so it
// is skipped when rights are read, stored or unticked upwards.
bool isRoot(const QTreeWidgetItem* node) { return personnel::Node_Key(node) == QLatin1String("u"); }

// Visits every node, parents before their children, whether or not the branches are expanded.
void walk(QTreeWidget& tree, const std::function<void(QTreeWidgetItem*)>& f)
{
    for (QTreeWidgetItemIterator it(&tree); *it; ++it) f(*it);
}

// Each changed tick emits itemChanged, so the caller must have ticking_ raised; otherwise the node
// handlers would run for every node and expand the tree.
void setAllTicks(QTreeWidget& tree, bool on)
{
    walk(tree, [on](QTreeWidgetItem* n) { n->setCheckState(0, on ? Qt::Checked : Qt::Unchecked); });
}

// Only a full tick counts; a partly checked state would read as not ticked.
bool ticked(const QTreeWidgetItem* n) { return n->checkState(0) == Qt::Checked; }

QLabel* label(QWidget* parent, const char* name, int x, int y, int w, int h = 24)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(x, y, w, h);
    return l;
}

// The limit of 20 characters holds for typed text and also for text set by code, which QLineEdit
// cuts at the limit.
QLineEdit* box(QWidget* parent, const char* name, int x, int y)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(x, y, 93, 25);
    e->setMaxLength(20);
    return e;
}

// A caption longer than its label's place is drawn smaller rather than cut.
void fitCaption(QLabel* l)
{
    // Starts from the window's font and not the label's own, so a label shrunk by an earlier load
    // can grow back when its text gets shorter. From 14 pixels it goes down one at a time and
    // stops at 10, even if the caption is still too wide. The window font must be set in pixels:
    // pixelSize() is -1 for a font set in points, and the loop would not run.
    QFont f = l->parentWidget()->font();
    while (f.pixelSize() > 10 && QFontMetrics(f).horizontalAdvance(l->text()) > l->width()) f.setPixelSize(f.pixelSize() - 1);
    l->setFont(f);
}

QTreeWidget* tree(QWidget* parent, const char* name, int x, int y, int w, int h)
{
    auto* t = new QTreeWidget(parent);
    t->setObjectName(QLatin1String(name));
    t->setHeaderHidden(true);
    // Long names scroll sideways instead of being cut.
    t->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // A stretched last section overrides the resize mode, and the only column is also the last
    // one, so without this line the column would not follow the length of its names.
    t->header()->setStretchLastSection(false);
    t->setGeometry(x, y, w, h);
    return t;
}

} // namespace

// Builds the widgets and connects them, then calls Form_Load, which has to come last because it
// uses all of them. The captions are left to Form_Load, so each reload takes the language then in
// force.
Sys_Op_Manage::Sys_Op_Manage(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Sys_Op_Manage"));
    // 11235 x 7380 twips, back colour &H00E5ECEB&.
    setFixedSize(749, 492);
    QPalette pal = palette();
    // The &H value lists blue, green, red: E5 is blue, EC green and EB red, hence the reversed
    // order in QColor.
    pal.setColor(QPalette::Window, QColor(0xEB, 0xEC, 0xE5));
    setPalette(pal);
    setAutoFillBackground(true);
    // "Microsoft Sans Serif" 10.5 is missing here; the condensed sans keeps the captions in their places.
    QFont f;
    f.setFamilies({QStringLiteral("Microsoft Sans Serif"), QStringLiteral("DejaVu Sans Condensed"),
                   QStringLiteral("WenQuanYi Micro Hei")});
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(14);
    setFont(f);

    // Buttons count from 1, and the same numbers are used in setMode, Form_Load and
    // Toolbar1_ButtonClick: 1 to 3 are add, modify and delete, 4 and 5 save and cancel.
    Toolbar1 = new core::Indexed_Toolbar(5, {}, [this](int i) { Toolbar1_ButtonClick(i); }, this);
    Toolbar1->setGeometry(0, 0, width(), 52);
    const QStyle* st = QApplication::style();
    Toolbar1->setButtonIcon(1, st->standardIcon(QStyle::SP_FileDialogNewFolder));
    Toolbar1->setButtonIcon(2, st->standardIcon(QStyle::SP_FileDialogDetailedView));
    Toolbar1->setButtonIcon(3, st->standardIcon(QStyle::SP_TrashIcon));
    Toolbar1->setButtonIcon(4, st->standardIcon(QStyle::SP_DialogSaveButton));
    Toolbar1->setButtonIcon(5, st->standardIcon(QStyle::SP_DialogCancelButton));

    Label1 = label(this, "Label1", 6, 62, 82);
    Text1 = box(this, "Text1", 88, 62);
    Label5 = label(this, "Label5", 6, 93, 82);
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setGeometry(88, 93, 93, 25);
    QFont small = f;
    small.setPixelSize(13);
    Combo1->setFont(small);
    Label2 = label(this, "Label2", 6, 125, 82);
    Text2 = box(this, "Text2", 88, 125);
    Text2->setEchoMode(QLineEdit::Password);
    Label3 = label(this, "Label3", 6, 157, 82);
    Text3 = box(this, "Text3", 88, 157);
    Text3->setEchoMode(QLineEdit::Password);
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setGeometry(0, 190, 181, 301);
    // The rights shown are those of the operator the list shows selected, by click or by keys.
    core::On_Item_Selected(*List1, [this](QListWidgetItem*) { List1_Click(); });

    Label4 = label(this, "Label4", 185, 64, 216);
    TV_CD = tree(this, "TV_CD", 185, 93, 216, 398);
    Label6 = label(this, "Label6", 403, 64, 203);
    TV_D = tree(this, "TV_D", 403, 93, 203, 398);
    Label7 = label(this, "Label7", 608, 64, 140);
    List2 = new QListWidget(this);
    List2->setObjectName(QStringLiteral("List2"));
    List2->setGeometry(608, 93, 140, 397);
    // itemChanged also fires when code sets a tick, not only when the user does. The test of
    // ticking_ keeps such changes from starting the handler again.
    connect(TV_CD, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* n) {
        if (!ticking_) TV_CD_NodeCheck(n);
    });
    connect(TV_D, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* n) {
        if (!ticking_) TV_D_NodeCheck(n);
    });
    // Enter moves on from these three boxes through eventFilter. Text3 is the last box and has no
    // next one, so Enter there keeps its usual course.
    for (QWidget* w : {static_cast<QWidget*>(Text1), static_cast<QWidget*>(Combo1), static_cast<QWidget*>(Text2)})
        w->installEventFilter(this);
    Form_Load();
}

// Turns Return and the keypad's Enter into key code 13 for the box concerned. Returning true
// swallows the key, so the dialog does not also take it as a press of its default button; every
// other key goes on unchanged.
bool Sys_Op_Manage::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == Text1) Text1_KeyPress(13);
            else if (watched == Combo1) Combo1_KeyPress(13);
            else if (watched == Text2) Text2_KeyPress(13);
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void Sys_Op_Manage::Text1_KeyPress(int keyAscii)
{
    if (keyAscii == 13) Combo1->setFocus();
}

// The password boxes are hidden while modifying, so Enter then leaves the focus on the grade
// instead of sending it to a hidden box.
void Sys_Op_Manage::Combo1_KeyPress(int keyAscii)
{
    if (keyAscii == 13 && !Text2->isHidden()) Text2->setFocus();
}

void Sys_Op_Manage::Text2_KeyPress(int keyAscii)
{
    if (keyAscii == 13) Text3->setFocus();
}

// Keeps the window in one of two states. In Browse the list can be used and the boxes and trees
// are locked; in Add and Modify it is the reverse, so the selection cannot move away from the
// operator being edited. The password boxes show only for Add, since a Modify does not write the
// password.
void Sys_Op_Manage::setMode(Mode m)
{
    mode_ = m;
    const bool edit = m != Mode::Browse;
    for (int i : {1, 2, 3}) Toolbar1->setButtonVisible(i, !edit);
    for (int i : {4, 5}) Toolbar1->setButtonVisible(i, edit);
    List1->setEnabled(!edit);
    for (QWidget* w : {static_cast<QWidget*>(Text1), static_cast<QWidget*>(Combo1), static_cast<QWidget*>(TV_CD),
                       static_cast<QWidget*>(TV_D), static_cast<QWidget*>(List2)})
        w->setEnabled(edit);
    const bool passwords = m == Mode::Add;
    for (QWidget* w : {static_cast<QWidget*>(Label2), static_cast<QWidget*>(Text2), static_cast<QWidget*>(Label3),
                       static_cast<QWidget*>(Text3)})
        w->setVisible(passwords);
}

// Brings the window back to its starting state and reads everything again; it runs at construction
// and after a save, a cancel, a delete or a refusal because of changed rows. It clears editName_
// and the kept copies, so a caller that still needs them must use them first.
void Sys_Op_Manage::Form_Load()
{
    const Texts& t = texts();
    core::Apply_Main_Icon(*this);
    setMode(Mode::Browse);
    editName_.clear();
    loadedOp_ = {};
    loadedRights_.clear();
    Text1->clear();
    Text2->clear();
    Text3->clear();
    setWindowTitle(u8(t.caption));
    for (int k = 0; k < 5; ++k) Toolbar1->setCaption(k + 1, u8(t.buttons[k]));
    Label1->setText(u8(t.label1));
    Label5->setText(u8(t.label5));
    Label2->setText(u8(t.label2));
    Label3->setText(u8(t.label3));
    Label4->setText(u8(t.label4));
    Label6->setText(u8(t.label6));
    Label7->setText(u8(t.label7));
    // Has to follow the setText calls, because the width is measured on the text the label holds.
    for (QLabel* l : {Label1, Label5, Label2, Label3, Label4, Label6, Label7}) fitCaption(l);
    Combo1->clear();
    Combo1->addItem(u8(t.grades[0]));
    Combo1->addItem(u8(t.grades[1]));
    Combo1->setCurrentIndex(0);
    // Raised before the lists are cleared and filled: giving the new nodes their tick boxes emits
    // itemChanged, and the handlers must not act on half-built trees.
    ticking_ = true;
    List1->clear();
    List2->clear();
    TV_CD->clear();
    TV_D->clear();
    core::Guarded(this, [&] {
        // Each name carries its operator's ID: a delete acts on the operator shown, or on none.
        const db::Recordset ops =
            cn().query(QStringLiteral("SELECT ID, Op_Name FROM Sys_Operator WHERE Be_Delete = 0 ORDER BY ID"));
        for (int r = 0; r < ops.recordCount(); ++r)
            (new QListWidgetItem(ops.row(r).at(1).toString(), List1))->setData(Qt::UserRole, ops.row(r).at(0));
        // The operator manager always sees every department.
        personnel::Load_Dept_Tree(*TV_D, false);
        // Qt draws a tick box only once an item has a check state, so each node gets an explicit
        // Unchecked. The company node gets a box too, through which all departments can be ticked
        // at once.
        walk(*TV_D, [](QTreeWidgetItem* n) {
            n->setFlags(n->flags() | Qt::ItemIsUserCheckable);
            n->setCheckState(0, Qt::Unchecked);
        });
        // Attendance and access-control terminals alike.
        const db::Recordset machs =
            cn().query(QStringLiteral("SELECT ID, Mach_Name FROM Mach_Info WHERE Be_Power = 0 ORDER BY Mach_Name, ID"));
        for (int r = 0; r < machs.recordCount(); ++r) {
            // The text shown is more than a caption: writeRights compares it with the terminal's
            // current Mach_Name, so it must stay exactly as read here. The ID beside it is what
            // the right is stored under.
            auto* item = new QListWidgetItem(machs.row(r).at(1).toString(), List2);
            item->setData(Qt::UserRole, machs.row(r).at(0));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        // Groups become top-level nodes with their keys below them, two levels in all;
        // TV_CD_NodeCheck relies on this when it takes a node without a parent for a group. The
        // key is kept apart from the caption, which depends on the language.
        for (const core::Right_Group& g : core::Right_Groups()) {
            auto* group = new QTreeWidgetItem(TV_CD, QStringList{core::Right_Caption(QLatin1String(g.key))});
            group->setData(0, Qt::UserRole, QLatin1String(g.key));
            group->setFlags(group->flags() | Qt::ItemIsUserCheckable);
            group->setCheckState(0, Qt::Unchecked);
            for (const core::Right_Key& k : core::Right_Keys()) {
                // The keys are scanned once for each group and keep their own order within it; a
                // key whose group is not listed would get no node.
                if (qstrcmp(k.group, g.key) != 0) continue;
                auto* node = new QTreeWidgetItem(group, QStringList{core::Right_Caption(QLatin1String(k.key))});
                node->setData(0, Qt::UserRole, QLatin1String(k.key));
                node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
                node->setCheckState(0, Qt::Unchecked);
            }
        }
    });
    ticking_ = false;
}

// A list can have a current item that is not selected, so both are tested. The name is returned
// untrimmed, because it is compared with the stored name.
QString Sys_Op_Manage::selectedName() const
{
    const QListWidgetItem* item = List1->currentItem();
    if (!item || !item->isSelected()) return {};
    return item->text();
}

// Shows the selected operator's rights in four steps: find the ID by name, copy the operator's
// row, copy its rights rows, then set the ticks. The copies are emptied first, so an operator that
// cannot be read leaves loadedOp_ empty and a later save of a Modify is refused as gone.
void Sys_Op_Manage::List1_Click()
{
    const QString name = selectedName();
    if (name.trimmed().isEmpty()) return;
    Text1->setText(name);
    loadedOp_ = {};
    loadedRights_.clear();
    ticking_ = true;
    core::Guarded(this, [&] {
        const db::Recordset op = cn().query(
            QStringLiteral("SELECT ID FROM Sys_Operator WHERE Op_Name = ? AND Be_Delete = 0 ORDER BY ID"), {name});
        // This leaves only the lambda; the function goes on to lower ticking_, without which the
        // trees would stop answering the user's ticks.
        if (op.isEmpty()) return;
        const qint64 id = op.number(QStringLiteral("ID"));
        // Kept before the ticks are read: a change in between makes a Modify refuse, never overwrite.
        loadedOp_ = db::Loaded_Row::read(cn(), QStringLiteral("Sys_Operator"), QStringLiteral("ID"), id,
                                         {QStringLiteral("Op_Name"), QStringLiteral("Op_Grade")}, QStringLiteral("Be_Delete = 0"));
        if (loadedOp_.empty()) return;
        loadedRights_ = rightsRows(id);
        const qint64 grade = loadedOp_.value(QStringLiteral("Op_Grade")).toLongLong();
        Combo1->setCurrentIndex(grade == 0 ? 0 : 1);
        // A super operator is shown with everything ticked, whatever rights rows it has, so the
        // rows need not be looked at.
        if (grade == 0) {
            setAllTicks(*TV_CD, true);
            setAllTicks(*TV_D, true);
            for (int r = 0; r < List2->count(); ++r) List2->item(r)->setCheckState(Qt::Checked);
            return;
        }
        // The first row of a key decides, as the rights tests read it.
        std::map<QString, qint64> menu;
        // emplace keeps the first value of a key and ignores later ones. With the rows (terminal
        // 5, 0) and (terminal 5, 1) in ID order, the map holds 0 and terminal 5 stays unticked.
        std::map<qint64, qint64> mach, dept;
        const db::Recordset m = cn().query(
            QStringLiteral("SELECT Menu_Name, Be_Power FROM Sys_OP_Menu WHERE OP_ID = ? ORDER BY ID"), {id});
        // Menu names are put in upper case here and again at the look-up below, so a difference in
        // case does not lose a right.
        for (int r = 0; r < m.recordCount(); ++r)
            menu.emplace(m.row(r).at(0).toString().toUpper(), m.row(r).at(1).toLongLong());
        const db::Recordset k = cn().query(
            QStringLiteral("SELECT Mach_ID, Be_Power FROM Sys_OP_Mach WHERE OP_ID = ? ORDER BY ID"), {id});
        for (int r = 0; r < k.recordCount(); ++r) mach.emplace(k.row(r).at(0).toLongLong(), k.row(r).at(1).toLongLong());
        // By the departments' keys the tree carries: a name another station changed since the tree
        // was filled never moves a tick.
        const db::Recordset d = cn().query(
            QStringLiteral("SELECT Department_ID, Be_Power FROM Sys_OP_Department WHERE OP_ID = ? ORDER BY ID"), {id});
        for (int r = 0; r < d.recordCount(); ++r) dept.emplace(d.row(r).at(0).toLongLong(), d.row(r).at(1).toLongLong());
        // A node is ticked only if its row holds exactly 1; no row and any other number both mean
        // no right. Groups have rows of their own, so a group's tick comes from its own row and
        // not from the keys below it.
        walk(*TV_CD, [&](QTreeWidgetItem* n) {
            const auto it = menu.find(personnel::Node_Key(n).toUpper());
            n->setCheckState(0, it != menu.end() && it->second == 1 ? Qt::Checked : Qt::Unchecked);
        });
        for (int r = 0; r < List2->count(); ++r) {
            QListWidgetItem* item = List2->item(r);
            const auto it = mach.find(item->data(Qt::UserRole).toLongLong());
            item->setCheckState(it != mach.end() && it->second == 1 ? Qt::Checked : Qt::Unchecked);
        }
        // The company node keeps its tick.
        walk(*TV_D, [&](QTreeWidgetItem* n) {
            if (isRoot(n)) return;
            const auto it = dept.find(personnel::Node_Dept_ID(n));
            n->setCheckState(0, it != dept.end() && it->second == 1 ? Qt::Checked : Qt::Unchecked);
        });
    });
    ticking_ = false;
}

void Sys_Op_Manage::setTick(QTreeWidgetItem* node, bool on)
{
    node->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

// The flag is raised because setTick emits itemChanged again for each child. Unticking a single
// key leaves its group ticked, while ticking or unticking the group overwrites all its keys.
void Sys_Op_Manage::TV_CD_NodeCheck(QTreeWidgetItem* node)
{
    if (!node) return;
    ticking_ = true;
    node->setExpanded(true);
    // A group gives its keys its own tick; a key changes only itself.
    if (!node->parent()) {
        const bool on = ticked(node);
        for (int k = 0; k < node->childCount(); ++k) setTick(node->child(k), on);
    }
    ticking_ = false;
}

// Passes the tick to all departments below, then on unticking goes up as well. With company > A >
// B > C, unticking B also unticks C and A; ticking B again ticks C but leaves A unticked.
void Sys_Op_Manage::TV_D_NodeCheck(QTreeWidgetItem* node)
{
    if (!node) return;
    ticking_ = true;
    node->setExpanded(true);
    const bool on = ticked(node);
    // Held in a std::function captured by reference, because a plain lambda has no name by which
    // to call itself.
    std::function<void(QTreeWidgetItem*)> down = [&](QTreeWidgetItem* n) {
        for (int k = 0; k < n->childCount(); ++k) {
            setTick(n->child(k), on);
            n->child(k)->setExpanded(true);
            down(n->child(k));
        }
    };
    down(node);
    // A department unticked unticks the departments above it; the company node keeps its tick.
    if (!on)
        for (QTreeWidgetItem* p = node->parent(); p && !isRoot(p); p = p->parent()) setTick(p, false);
    ticking_ = false;
}

// All five actions run inside Guarded, so the database errors that deleteClick and saveClick throw
// on end up here and not in Qt's event loop.
void Sys_Op_Manage::Toolbar1_ButtonClick(int index)
{
    core::Guarded(this, [&] {
        switch (index) {
        case 1: addClick(); break;
        case 2: modifyClick(); break;
        case 3: deleteClick(); break;
        case 4: saveClick(); break;
        case 5: cancelClick(); break;
        default: break;
        }
    });
}

void Sys_Op_Manage::addClick()
{
    // The ticks shown stay, so a new operator can start from another operator's rights.
    setMode(Mode::Add);
    // loadedOp_ may still hold the operator selected before; this does no harm, as the Add branch
    // of saveClick does not read it.
    editName_.clear();
    Text1->clear();
    Text2->clear();
    Text3->clear();
    Text1->setFocus();
}

void Sys_Op_Manage::modifyClick()
{
    const Texts& t = texts();
    const QString name = selectedName().trimmed();
    if (name.isEmpty()) {
        prompts().warning(u8(t.modifyNone), this);
        return;
    }
    if (selectedName() == QLatin1String("Admin")) {
        prompts().warning(u8(t.isAdmin), this);
        return;
    }
    // The operator and rights saved over are those shown for this selection.
    if (loadedOp_.empty() || loadedOp_.value(QStringLiteral("Op_Name")).toString() != selectedName()) List1_Click();
    setMode(Mode::Modify);
    // Keeps the name as it was at selection, since the user may type another into Text1 and the
    // message about a missing operator must name the old one.
    editName_ = selectedName();
    Text1->setText(editName_);
    Text1->setFocus();
}

void Sys_Op_Manage::deleteClick()
{
    const Texts& t = texts();
    const QString name = selectedName();
    if (name.trimmed().isEmpty()) {
        prompts().warning(u8(t.deleteNone), this);
        return;
    }
    if (name == QLatin1String("Admin")) {
        prompts().warning(u8(t.isAdmin), this);
        return;
    }
    if (!prompts().confirm(u8(t.deleteAsk[0]) + name + u8(t.deleteAsk[1]), ui::Icon::None, this)) return;
    // The ID comes from the list item and not from a search by name, so a different operator who
    // has since taken the same name is not the one looked up.
    const qint64 id = List1->currentItem() ? List1->currentItem()->data(Qt::UserRole).toLongLong() : 0;
    try {
        // The operator and its rights go together or not at all. The operator is the one the
        // list showed, still live under the name shown: another station's delete, rename or new
        // operator of that name since the list was filled deletes nothing.
        db::Transaction tx(cn(), db::WriteLock::Setup, core::Station_Wait_Notice(this));
        db::checkShownNames(cn(), QStringLiteral("Sys_Operator"), QStringLiteral("ID"), QStringLiteral("Op_Name"),
                            {{id, name}}, QStringLiteral("Be_Delete = 0"));
        // The operator's row is only marked, which frees its name for a new operator, while its
        // rights rows are really removed.
        cn().execute(QStringLiteral("UPDATE Sys_Operator SET Be_Delete = 1 WHERE ID = ?"), {id});
        for (const char* table : {"Sys_OP_Menu", "Sys_OP_Mach", "Sys_OP_Department"})
            cn().execute(QStringLiteral("DELETE FROM %1 WHERE OP_ID = ?").arg(QLatin1String(table)), {id});
        tx.commit();
    } catch (const db::DbError& e) {
        // Only a row changed by another station is handled here, with a message and a fresh list.
        // Any other database error goes on to Toolbar1_ButtonClick.
        if (!e.changed()) throw;
        prompts().critical(db::changedRowText(), this);
        Form_Load();
        List1->setFocus();
        return;
    }
    prompts().information(u8(t.deleted), this);
    Form_Load();
    List1->setFocus();
}

void Sys_Op_Manage::cancelClick()
{
    Form_Load();
    List1->setFocus();
}

// Replaces all rights of one operator by what is ticked. It opens no transaction itself and must
// run inside the caller's, because it deletes before it inserts and a failure in between would
// otherwise lose rights. Both name checks come before the first DELETE.
void Sys_Op_Manage::writeRights(qint64 opId)
{
    db::Connection& c = cn();
    // Each ticked department as the tree shows it: still live under the name shown, or nothing is
    // stored (another station renamed, deleted or re-added a name since the tree was filled).
    std::vector<db::Shown_Name> depts;
    // Each ticked department is stored by itself, without regard to those above it: if only B
    // under A is ticked, B alone gets a row.
    for (QTreeWidgetItemIterator it(TV_D); *it; ++it)
        if (ticked(*it) && !isRoot(*it)) depts.push_back({personnel::Node_Dept_ID(*it), (*it)->text(0)});
    db::checkShownNames(c, QStringLiteral("HR_Dept"), QStringLiteral("ID"), QStringLiteral("Dept_Name"), depts,
                        QStringLiteral("Be_Power = 0"));
    // Each ticked terminal likewise: still live under the number shown. Another station may have
    // renumbered it, swapped numbers or deleted it (and added that number again) since the list was
    // filled, and the right would then go to a terminal the operator never saw ticked.
    std::vector<db::Shown_Name> machs;
    for (int r = 0; r < List2->count(); ++r)
        if (List2->item(r)->checkState() == Qt::Checked)
            machs.push_back({List2->item(r)->data(Qt::UserRole).toLongLong(), List2->item(r)->text()});
    db::checkShownNames(c, QStringLiteral("Mach_Info"), QStringLiteral("ID"), QStringLiteral("Mach_Name"), machs,
                        QStringLiteral("Be_Power = 0"));
    // Deleting and writing anew also clears repeated rows and rows with Be_Power 0. Nothing is
    // written for an unticked node, as List1_Click reads a missing row as no right. Ticked groups
    // are stored like keys, which is how their own ticks come back.
    c.execute(QStringLiteral("DELETE FROM Sys_OP_Menu WHERE OP_ID = ?"), {opId});
    for (QTreeWidgetItemIterator it(TV_CD); *it; ++it)
        if (ticked(*it))
            c.execute(QStringLiteral("INSERT INTO Sys_OP_Menu (OP_ID, Menu_Name, Be_Power) VALUES (?, ?, 1)"),
                      {opId, personnel::Node_Key(*it)});
    c.execute(QStringLiteral("DELETE FROM Sys_OP_Mach WHERE OP_ID = ?"), {opId});
    for (const db::Shown_Name& m : machs)
        c.execute(QStringLiteral("INSERT INTO Sys_OP_Mach (OP_ID, Mach_ID, Be_Power) VALUES (?, ?, 1)"), {opId, m.id});
    c.execute(QStringLiteral("DELETE FROM Sys_OP_Department WHERE OP_ID = ?"), {opId});
    for (const db::Shown_Name& d : depts)
        c.execute(QStringLiteral("INSERT INTO Sys_OP_Department (OP_ID, Department_ID, Be_Power) VALUES (?, ?, 1)"),
                  {opId, d.id});
}

// Tests the entries, writes under the lock, and only then reports. The checks under the lock just
// note a Refusal, because a message box opened inside the transaction would keep other stations
// waiting until the user answers.
void Sys_Op_Manage::saveClick()
{
    const Texts& t = texts();
    // Trimming serves only the test for a blank name; the name is saved as typed.
    const QString name = Text1->text();
    if (name.trimmed().isEmpty()) {
        prompts().warning(u8(t.nameEmpty), this);
        return;
    }
    // The position in the box is the grade that is stored, 0 for super and 1 for general, so the
    // order in which Form_Load adds the two entries must not change.
    const int grade = Combo1->currentIndex() < 0 ? 0 : Combo1->currentIndex();
    db::Connection& c = cn();
    // What the checks under the lock found; its message shows once the transaction has ended.
    enum class Refusal { None, Exists, Gone, Changed };
    Refusal refusal = Refusal::None;
    if (mode_ == Mode::Add) {
        // The name is tested before the passwords, as the operator reads the messages, and
        // again under the lock, where another station's operator of that name is seen.
        if (liveOperator(name)) {
            prompts().warning(named(t.addExists, name), this);
            return;
        }
        if (Text2->text() != Text3->text()) {
            prompts().warning(u8(t.addDifferent), this);
            return;
        }
        try {
            // One transaction: a failure leaves no operator without its rights.
            db::Transaction tx(c, db::WriteLock::Setup, core::Station_Wait_Notice(this));
            if (liveOperator(name)) {
                refusal = Refusal::Exists;
            } else {
                c.execute(QStringLiteral("INSERT INTO Sys_Operator (Op_Name, Op_PassWord, Op_Grade, Be_Delete) "
                                         "VALUES (?, ?, ?, 0)"),
                          {name, core::Password_Store_Form(Text2->text()), grade});
                // The rights rows need the new operator's ID, which is read back by name. The
                // descending order puts the newest row first; if none is found, the error ends the
                // transaction before its commit.
                const db::Recordset rs = c.query(
                    QStringLiteral("SELECT ID FROM Sys_Operator WHERE Op_Name = ? AND Be_Delete = 0 ORDER BY ID DESC"), {name});
                if (rs.isEmpty()) throw db::DbError(core::Own_Text("无法读回新添加的管理员。", "The new operator cannot be read back."));
                writeRights(rs.number(QStringLiteral("ID")));
                tx.commit();
            }
        } catch (const db::DbError& e) {
            // A department ticked as the tree showed it that another station changed since.
            if (!e.changed()) throw;
            refusal = Refusal::Changed;
        }
    } else if (mode_ == Mode::Modify) {
        try {
            db::Transaction tx(c, db::WriteLock::Setup, core::Station_Wait_Notice(this));
            // The 0 is only a filler: with loadedOp_ empty, the test below is already true at its
            // first part and the query is not run.
            const qint64 id = loadedOp_.empty() ? 0 : loadedOp_.id().toLongLong();
            if (loadedOp_.empty() ||
                c.query(QStringLiteral("SELECT ID FROM Sys_Operator WHERE ID = ? AND Be_Delete = 0"), {id}).isEmpty()) {
                // Deleted meanwhile: not revived.
                refusal = Refusal::Gone;
            } else {
                // Renamed, regraded or given other rights by another station since the selection.
                loadedOp_.checkUnchanged(c);
                // Must come before writeRights, which deletes the very rows compared here. A
                // difference is reported as a DbError with changed() set and becomes
                // Refusal::Changed below.
                for (const db::Loaded_Rows& rights : loadedRights_) rights.checkUnchanged(c);
                // The operator's own row is left out, so saving under an unchanged name is not
                // refused. If operator 7 turns from Li into LI, its own row does not count, but a
                // live operator 9 named LI would.
                if (!c.query(QStringLiteral("SELECT ID FROM Sys_Operator WHERE Op_Name = ? AND Be_Delete = 0 AND ID <> ? "
                                            "ORDER BY ID"),
                             {name, id})
                         .isEmpty()) {
                    refusal = Refusal::Exists;
                } else {
                    // The row count guards against an update that finds no live row. The password
                    // is not among the columns set, so it stays as it was.
                    db::requireOneRow(c.execute(
                        QStringLiteral("UPDATE Sys_Operator SET Op_Name = ?, Op_Grade = ? WHERE ID = ? AND Be_Delete = 0"),
                        {name, grade, id}));
                    writeRights(id);
                    tx.commit();
                }
            }
        } catch (const db::DbError& e) {
            if (!e.changed()) throw;
            refusal = Refusal::Changed;
        }
    } else {
        // In Browse mode there is nothing being edited, so a call that arrives here ends without a
        // message.
        return;
    }
    // After this refusal and the one for an existing name the window stays in its mode with the
    // entries kept, so the user can correct or cancel; only changed rows force a reload.
    if (refusal == Refusal::Gone) {
        prompts().critical(named(t.modifyGone, editName_), this);
        return;
    }
    if (refusal == Refusal::Changed) {
        // What the window shows can no longer be saved: it shows the operators as they are now.
        prompts().critical(db::changedRowText(), this);
        Form_Load();
        List1->setFocus();
        return;
    }
    if (refusal == Refusal::Exists) {
        prompts().warning(named(mode_ == Mode::Add ? t.addExists : t.modifyExists, name), this);
        return;
    }
    // The list is reloaded before the message opens, so the saved state is already visible behind
    // it. The reload ends the edit and leaves no operator's copies behind.
    Form_Load();
    List1->setFocus();
    prompts().information(u8(t.done), this);
}

} // namespace tessaly::admin
