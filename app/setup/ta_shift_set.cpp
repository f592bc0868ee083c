/*
 * Maintains two linked lists in one dialog: daily time periods, and shifts made up of at most
 * three of them. On each tab a click in the grid loads a row into the editor and keeps a snapshot
 * of it; Add or Modify then disables the grid until Save or Cancel. Saving a modified row or
 * deleting one first compares the snapshot with the stored row inside the transaction, so another
 * station's change is refused, not overwritten. A row must therefore have been loaded before it
 * can be modified or deleted. Deleting only sets Be_Del, and a successful save or a refused write
 * reloads both tabs.
 */
#include "app/setup/ta_shift_set.h"
#include "app/core/helpers.h"
#include "app/core/state.h"
#include "app/core/station_wait.h"
#include "app/core/window_helpers.h"
#include "app/setup/number_boxes.h"
#include "app/setup/setup_common.h"
#include "bounds.h"
#include "figures.h"
#include "platform/ui/pickers.h"
#include "platform/ui/prompts.h"
#include "tessaly/grid/flex_grid.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

namespace tessaly::setup {

using core::Apply_Main_Icon;
using core::Guarded;
using core::u8;

namespace {

// One language's texts. The code picks them by position, so both entries of kTexts must keep the
// same order within each array.
struct Texts {
    const char* caption;
    const char* tab[2];
    const char* periodButtons[5]; // Add, Modify, Delete, Save, Cancel
    // Same order as periodButtons; setCaptions spreads both over the toolbar positions 2, 3, 4, 6
    // and 7.
    const char* shiftButtons[5];
    // Entries 12 to 14 belong to labels that the constructor hides.
    const char* labels[15];
    const char* checks[5];
    const char* periodHeads[3];
    // Used twice, as the headings of Grid2 and as the captions of the shift editor, so the name
    // must stay first and the three periods after it.
    const char* shiftHeads[4];
    // Text of the item at index 0 of each period list, which stands for no period.
    const char* none;
    const char* selectModifyPeriod;
    const char* selectDeletePeriod;
    const char* selectModifyShift;
    const char* selectDeleteShift;
    const char* askDelete;
    const char* deleted;
    const char* done;
    // By position in checkPeriod: name blank, workday blank, workday above 1, work minutes blank,
    // free overtime minutes blank.
    const char* periodChecks[5];
    const char* periodExists;
    // By position in saveShift: name blank, no period chosen, then the pairs one and two, three
    // and two, one and three being equal.
    const char* shiftChecks[5];
    const char* shiftExists;
};

const Texts kTexts[2] = {
    {"班次设定",
     {"     时间段维护     ", "      班次维护      "},
     {"添加时间段", "修改时间段", "删除时间段", "   确定   ", "   取消   "},
     {" 添加班次 ", " 修改班次 ", " 删除班次 ", "   确定   ", "   取消   "},
     {"时间段名称", "上班时间", "下班时间", "上班前开始签到时间", "上班后结束签到时间", "下班前开始签退时间",
      "下班后结束签退时间", "自由加班最少时间", "分钟", "记多少工作时长", "分钟", "记多少工作日", "记迟到时间",
      "记早退时间", "自由加班开始时间"},
     {"必须签到", "必须签退", "加班班段", "强制加班", "自由加班"},
     {"时间段名称", "上班时间", "下班时间"},
     {"班次名称", "时间段一", "时间段二", "时间段三"},
     "无",
     "请选择一个时间段来修改!",
     "请选择一个时间段来删除!",
     "请选择一个班次来修改!",
     "请选择一个班次来删除!",
     "确定要删除吗?",
     "删除完成!",
     "操作完成!",
     {"时间段名称不能为空!", "记多少个工作日不能为空!", "记多少个工作日不能大于 1 !", "记多少工作时长不能为空!",
      "自由加班最少时间不能为空!"},
     "该班段名称已存在,请重新命名!",
     {"班次名称不能为空!", "请为该班次选择所属的时间段!", "时间段一和时间段二不能相同!", "时间段三和时间段二不能相同!",
      "时间段一和时间段三不能相同!"},
     "该班次名称已存在,请重新命名!"},
    {"Shift List",
     {"Timetable Maintenance", "Shift Maintenance"},
     {"Append", "Modify", "Delete", "Save", "Cancel"},
     {"Append", "Modify", "Delete", "Save", "Cancel"},
     {"Timetable Name", "In time", "Out Time", "Begin Clock-In Time", "End Clock-In Time", "Begin Clock-Out Time",
      "End Clock-Out Time", "Free OT minimum time", "Minutes", "Count As Work Time", "Minutes", "Count As Workday",
      "Late error allowance", "Early error allowance", "Free OT start time"},
     {"Must C-In", "Must C-Out", "OT Timetable", "Must OT", "Free OT"},
     {"Timetable Name", "In Time", "Out Time"},
     {"Shift Name", "Timetable 1", "Timetable 2", "Timetable 3"},
     "None",
     "Pls select one timetable to modify!",
     "Pls select one timetable to delete!",
     "Pls select one shift to modify!",
     "Pls select one shift to delete!",
     "Are you sure to delete?",
     "Deletion done!",
     "Operation done!",
     {"Please name!", "Pls count workday!", "More than one is invalid!", "Pls count work time!",
      "Pls set free overtime time!"},
     "This one is existent, pls name again!",
     {"Pls name shift!", "Pls select timetable!", "Pls differentiate from T2!", "Pls differentiate from T2!",
      "Pls differentiate from T3!"},
     "This one is existent, pls name again!"},
};
const Texts& texts() { return kTexts[core::state().Language_No == 0 ? 0 : 1]; }

// What the editors show of a period and a shift: a save over either first makes sure that no
// other station changed them since.
const QStringList kPeriodColumns{"BD_Name",   "SB_Time",   "XB_Time",        "SB_Begin",    "ChiDao_K",
                                 "ZaoTui_K",  "XB_End",    "SB_ShuaKa",      "XB_ShuaKa",   "Be_JiaBan",
                                 "Be_JiaBan_Xian", "BD_ZD_Jia", "Work_Time_D", "Work_Time_M", "Jia_Time"};
// Grid2_Click reads the name at 0 and the periods at 1 to 3. BD_4 and BD_5 are not shown, but a
// save overwrites them with 0, so a change to them by another station has to count as well.
const QStringList kShiftColumns{"BC_Name", "BD_1", "BD_2", "BD_3", "BD_4", "BD_5"};

// Times are stored with leading zeros and a fixed width, half past seven as 07:30:00. saveShift
// relies on this when it sorts start times as text.
QString hms(const QTimeEdit& picker) { return picker.time().toString(QStringLiteral("HH:mm:ss")); }
// Seconds since midnight: 08:30 gives 30600.
int seconds(const QTimeEdit& picker) { return picker.time().msecsSinceStartOfDay() / 1000; }

// A stored time of day into its picker, hours and minutes.
void showTime(QTimeEdit& picker, const QString& stored)
{
    const QTime t = core::Parse_Time(stored);
    // A time that cannot be read raises an error. Showing midnight in its place would let the next
    // save store midnight.
    if (!t.isValid())
        throw core::AppError(core::Own_Text("保存的时间 \"%1\" 不是有效的时间。", "Type mismatch: \"%1\" is not a time of day.")
                                 .arg(stored));
    // The picker shows no seconds, so they are dropped: a stored 08:30:45 appears as 08:30, and
    // saving the period writes 08:30:00.
    picker.setTime(QTime(t.hour(), t.minute()));
}

QTimeEdit* timePicker(const QString& name, QWidget* parent)
{
    auto* p = new ui::TimePicker(parent);
    p->setObjectName(name);
    p->setDisplayFormat(QStringLiteral("HH:mm"));
    p->setTime(QTime(0, 0));
    return p;
}

QLineEdit* box(const QString& name, int maxLength, QWidget* parent)
{
    auto* b = new QLineEdit(parent);
    b->setObjectName(name);
    Limit_Typing(*b, maxLength);
    return b;
}

grid::FlexGrid* listGrid(const QString& name, QWidget* parent)
{
    auto* g = new grid::FlexGrid(parent);
    g->setObjectName(name);
    g->setReadOnly(true);
    // Row 0 is the heading, so data rows start at 1 and row 0 can stand for "no row" in the rest
    // of the window.
    g->setRows(1);
    return g;
}

// Both toolbars use one numbering: 2 add, 3 modify, 4 delete, 6 save, 7 cancel. setBrowsing,
// setCaptions and the two click handlers repeat these numbers, so a button that moves must move in
// all of them.
void toolbarIcons(Indexed_Toolbar& bar)
{
    QStyle* st = QApplication::style();
    bar.setButtonIcon(2, st->standardIcon(QStyle::SP_FileDialogNewFolder));
    bar.setButtonIcon(3, st->standardIcon(QStyle::SP_FileDialogDetailedView));
    bar.setButtonIcon(4, st->standardIcon(QStyle::SP_TrashIcon));
    bar.setButtonIcon(6, st->standardIcon(QStyle::SP_DialogSaveButton));
    bar.setButtonIcon(7, st->standardIcon(QStyle::SP_DialogCancelButton));
}

// Inside a modify's transaction: the row being saved is the one the editor loaded, and no
// other station changed or deleted it since.
void checkLoaded(db::Connection& c, const db::Loaded_Row& loaded, qint64 id)
{
    // An empty snapshot means no row was loaded, and another ID means the grid's row is not the
    // one in the editor. Both are refused just like a change by another station, before anything
    // is compared.
    if (loaded.empty() || loaded.id().toLongLong() != id) db::throwChanged();
    loaded.checkUnchanged(c);
}

// Returns nothing, so a void method can leave with "return warn(...)", while one with a result
// uses the comma operator, as in "return warn(...), false". The focus goes to the box to correct
// once the message call has returned.
void warn(QWidget* parent, const char* text, QWidget* focus = nullptr)
{
    ui::prompts().message(u8(text), ui::Icon::Warning, ui::Buttons::Ok, parent);
    if (focus) focus->setFocus();
}

} // namespace

// Builds the widgets of both tabs first and calls Form_Load last, because that sets captions,
// fills both grids and the lists, and loads the first rows.
TA_Shift_Set::TA_Shift_Set(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("TA_Shift_Set"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    outer->addWidget(SSTab1);

    // Periods tab.
    auto* periods = new QWidget;
    auto* pv = new QVBoxLayout(periods);
    pv->setContentsMargins(4, 4, 4, 4);
    Toolbar1 = new Indexed_Toolbar(8, {1, 5, 8}, [this](int i) { Toolbar1_ButtonClick(i); }, periods);
    toolbarIcons(*Toolbar1);
    pv->addWidget(Toolbar1);
    auto* ph = new QHBoxLayout;
    pv->addLayout(ph, 1);
    Grid1 = listGrid(QStringLiteral("Grid1"), periods);
    ph->addWidget(Grid1, 1);
    auto* editor = new QGridLayout;
    editor->setHorizontalSpacing(6);
    editor->setVerticalSpacing(8);
    ph->addLayout(editor);
    // The array counts from 0 and the object names from 1: Label[0] is named Label1.
    for (size_t i = 0; i < Label.size(); ++i) {
        Label[i] = new QLabel(periods);
        Label[i]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
    }
    Text2 = box(QStringLiteral("Text2"), 30, periods);
    DTPicker2 = timePicker(QStringLiteral("DTPicker2"), periods);
    DTPicker3 = timePicker(QStringLiteral("DTPicker3"), periods);
    DTPicker4 = timePicker(QStringLiteral("DTPicker4"), periods);
    DTPicker5 = timePicker(QStringLiteral("DTPicker5"), periods);
    DTPicker6 = timePicker(QStringLiteral("DTPicker6"), periods);
    DTPicker7 = timePicker(QStringLiteral("DTPicker7"), periods);
    // Pointers to the members themselves, so that the loop can assign Check1 to Check5.
    QCheckBox** checks[] = {&Check1, &Check2, &Check3, &Check4, &Check5};
    for (int i = 0; i < 5; ++i) {
        *checks[i] = new QCheckBox(periods);
        (*checks[i])->setObjectName(QStringLiteral("Check%1").arg(i + 1));
    }
    // Qt emits clicked for the operator's click but not for setChecked, so loading a period shows
    // its stored ticks without these handlers changing them.
    connect(Check4, &QCheckBox::clicked, this, [this] { Check4_Click(); });
    connect(Check5, &QCheckBox::clicked, this, [this] { Check5_Click(); });
    Text1 = box(QStringLiteral("Text1"), 4, periods);
    Text5 = box(QStringLiteral("Text5"), 4, periods);
    Text6 = box(QStringLiteral("Text6"), 4, periods);
    // Text1 and Text6 take whole minutes; only Text5 takes a decimal, because it holds a share of
    // a workday such as 0.5.
    Filter_Keys(*Text1, kDigits);
    Filter_Keys(*Text5, kDecimal);
    Filter_Keys(*Text6, kDigits);
    // With no period at all these stay until Add empties them.
    Text5->setText(QStringLiteral("1"));
    Text6->setText(QStringLiteral("480"));
    Text1->setText(QStringLiteral("30"));
    Text3 = box(QStringLiteral("Text3"), 32767, periods);
    Text4 = box(QStringLiteral("Text4"), 32767, periods);
    Filter_Keys(*Text3, kDigits);
    Filter_Keys(*Text4, kDigits);
    Text3->setText(QStringLiteral("60"));
    Text4->setText(QStringLiteral("60"));
    DTPicker1 = timePicker(QStringLiteral("DTPicker1"), periods);
    for (QWidget* hidden : std::initializer_list<QWidget*>{Text3, Text4, DTPicker1, Label[12], Label[13], Label[14]})
        hidden->hide();

    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    editor->addWidget(Label[0], 0, 0, right);
    editor->addWidget(Text2, 0, 1, 1, 3);
    editor->addWidget(Label[1], 1, 0, right);
    editor->addWidget(DTPicker2, 1, 1);
    editor->addWidget(Label[2], 1, 2, right);
    editor->addWidget(DTPicker3, 1, 3);
    editor->addWidget(Label[3], 2, 0, right);
    editor->addWidget(DTPicker4, 2, 1);
    editor->addWidget(Label[4], 2, 2, right);
    editor->addWidget(DTPicker5, 2, 3);
    editor->addWidget(Label[5], 3, 0, right);
    editor->addWidget(DTPicker6, 3, 1);
    editor->addWidget(Label[6], 3, 2, right);
    editor->addWidget(DTPicker7, 3, 3);
    auto* checkRow = new QHBoxLayout;
    for (QCheckBox* c : {Check1, Check2, Check3, Check4, Check5}) checkRow->addWidget(c);
    checkRow->addStretch(1);
    editor->addLayout(checkRow, 4, 0, 1, 4);
    // Places one caption, box and unit in a row. The unit is null for the workday, which has no
    // minutes label behind it.
    auto numberRow = [&](int row, QLabel* caption, QLineEdit* b, QLabel* unit) {
        editor->addWidget(caption, row, 0, right);
        b->setFixedWidth(70);
        editor->addWidget(b, row, 1);
        if (unit) editor->addWidget(unit, row, 2, Qt::AlignLeft | Qt::AlignVCenter);
    };
    numberRow(5, Label[7], Text1, Label[8]);
    numberRow(6, Label[9], Text6, Label[10]);
    numberRow(7, Label[11], Text5, nullptr);
    editor->setRowStretch(8, 1);
    SSTab1->addTab(periods, QString());

    // Shifts tab.
    auto* shifts = new QWidget;
    auto* sv = new QVBoxLayout(shifts);
    sv->setContentsMargins(4, 4, 4, 4);
    Toolbar2 = new Indexed_Toolbar(8, {1, 5, 8}, [this](int i) { Toolbar2_ButtonClick(i); }, shifts);
    Toolbar2->setObjectName(QStringLiteral("Toolbar2"));
    toolbarIcons(*Toolbar2);
    sv->addWidget(Toolbar2);
    auto* sh = new QHBoxLayout;
    sv->addLayout(sh, 1);
    Grid2 = listGrid(QStringLiteral("Grid2"), shifts);
    sh->addWidget(Grid2, 1);
    auto* shiftEditor = new QGridLayout;
    shiftEditor->setVerticalSpacing(10);
    sh->addLayout(shiftEditor);
    for (size_t i = 0; i < Label_Shift.size(); ++i) {
        Label_Shift[i] = new QLabel(shifts);
        // The names start at Label20, apart from those given to the labels of the first tab.
        Label_Shift[i]->setObjectName(QStringLiteral("Label%1").arg(i + 20));
        shiftEditor->addWidget(Label_Shift[i], static_cast<int>(i), 0, right);
    }
    Text11 = box(QStringLiteral("Text11"), 30, shifts);
    Text11->setFixedWidth(280);
    shiftEditor->addWidget(Text11, 0, 1);
    QComboBox** combos[] = {&Combo1, &Combo2, &Combo3};
    for (int i = 0; i < 3; ++i) {
        *combos[i] = new QComboBox(shifts);
        (*combos[i])->setObjectName(QStringLiteral("Combo%1").arg(i + 1));
        (*combos[i])->setFixedWidth(280);
        // Row 0 belongs to the shift name, so list i stands in row i + 1 beside its own caption.
        shiftEditor->addWidget(*combos[i], i + 1, 1);
    }
    shiftEditor->setRowStretch(4, 1);
    SSTab1->addTab(shifts, QString());

    connect(Grid1, &grid::FlexGrid::cellClicked, this, [this](int row, int) { Grid1_Click(row); });
    connect(Grid2, &grid::FlexGrid::cellClicked, this, [this](int row, int) { Grid2_Click(row); });
    // A row reached by keys is shown as a clicked one: the editor never shows another row than
    // the one Modify and Delete act on.
    connect(Grid1, &grid::FlexGrid::currentCellMoved, this, [this](int row) { Grid1_Click(row); });
    connect(Grid2, &grid::FlexGrid::currentCellMoved, this, [this](int row) { Grid2_Click(row); });
    resize(960, 520);
    Form_Load();
}

// Shows either add, modify and delete or save and cancel. The click handlers ignore a hidden
// button, so this choice also decides which actions can run.
void TA_Shift_Set::setBrowsing(Indexed_Toolbar& bar, bool browsing)
{
    for (int i : {2, 3, 4}) bar.setButtonVisible(i, browsing);
    for (int i : {6, 7}) bar.setButtonVisible(i, !browsing);
}

void TA_Shift_Set::setCaptions()
{
    const Texts& t = texts();
    setWindowTitle(u8(t.caption));
    SSTab1->setTabText(0, u8(t.tab[0]));
    SSTab1->setTabText(1, u8(t.tab[1]));
    // Positions 1 and 5 are skipped: caption 3, Save, goes to position 6.
    const int positions[] = {2, 3, 4, 6, 7};
    for (int k = 0; k < 5; ++k) {
        Toolbar1->setCaption(positions[k], u8(t.periodButtons[k]));
        Toolbar2->setCaption(positions[k], u8(t.shiftButtons[k]));
    }
    for (size_t i = 0; i < Label.size(); ++i) Label[i]->setText(u8(t.labels[i]));
    QCheckBox* checks[] = {Check1, Check2, Check3, Check4, Check5};
    for (int i = 0; i < 5; ++i) checks[i]->setText(u8(t.checks[i]));
    for (size_t i = 0; i < Label_Shift.size(); ++i) Label_Shift[i]->setText(u8(t.shiftHeads[i]));
}

// Puts both tabs back to browsing and loads the first row of each. It also runs after a successful
// save and after a refused write, so whatever was being entered on the other tab is given up too.
void TA_Shift_Set::Form_Load()
{
    Apply_Main_Icon(*this);
    setMode(*Toolbar1, *Grid1, periodMode_, Mode::Browsing);
    setMode(*Toolbar2, *Grid2, shiftMode_, Mode::Browsing);
    setCaptions();
    // This also fills the period lists, which must be ready before Grid2_Click below looks up a
    // shift's periods in them.
    fillPeriods();
    fillShifts();
    for (QComboBox* c : {Combo1, Combo2, Combo3})
        if (c->count() > 0) c->setCurrentIndex(0);
    // Row numbers and snapshots belong to the previous fill. With an empty snapshot checkLoaded
    // refuses any write until a row has been loaded again.
    periodRow_ = shiftRow_ = 0;
    periodLoaded_ = shiftLoaded_ = {};
    // The lists have just been read without deleted periods, so saveShift has nothing left to pass
    // over.
    periodsDeletedHere_.clear();
    if (Grid1->rows() > 1) Grid1_Click(1);
    if (Grid2->rows() > 1) Grid2_Click(1);
    SSTab1->setCurrentIndex(0);
}

void TA_Shift_Set::reloadOnTab(int tab)
{
    // The shift or period and the lists as stored now, for the operator to choose again.
    Form_Load();
    // Form_Load ends on the first tab, so the tab the operator was working on has to be chosen
    // afterwards.
    SSTab1->setCurrentIndex(tab);
}

void TA_Shift_Set::fillPeriods()
{
    const Texts& t = texts();
    // Keeps the operator from clicking into a half-filled grid; the window is enabled again at the
    // end.
    setEnabled(false);
    Grid1->setRedraw(false);
    Grid1->setRows(1);
    Grid1->setCols(5);
    Grid1->setText(0, 1, QString());
    for (int k = 0; k < 3; ++k) Grid1->setText(0, k + 2, u8(t.periodHeads[k]));
    // Done outside the guarded query, so that after a failed read the lists still hold their first
    // item and index 0 keeps its meaning.
    clearLists();
    // Guarded comes back after a failure as well, so the lines below switch the redraw and the
    // window on again in either case.
    Guarded(this, [&] {
        const db::Recordset rs = Cn().query(QStringLiteral(
            "SELECT BD_ID, BD_Name, SB_Time, XB_Time FROM TA_TimeTable WHERE Be_Del = 0 ORDER BY BD_Name"));
        for (int r = 0; r < rs.recordCount(); ++r) {
            const auto& row = rs.row(r);
            // The first five characters are the hours and minutes: 08:30:00 is listed as 08:30.
            Grid1->addRow({row.at(0).toString(), row.at(1).toString(), row.at(2).toString().left(5),
                           row.at(3).toString().left(5)});
        }
        addToLists(rs);
    });
    Grid1->fitAllColumns();
    // The key in column 1 is hidden, not removed: loading, saving and deleting all read it from
    // the grid. Set after the fitting, which would otherwise give the column a width again.
    Grid1->setColumnWidth(1, 0);
    Grid1->setRedraw(true);
    setEnabled(true);
}

void TA_Shift_Set::clearLists()
{
    for (QComboBox* c : {Combo1, Combo2, Combo3}) {
        c->clear();
        // Added without data, so its key converts to 0, and added first, so index 0 means no
        // period wherever these lists are read.
        c->addItem(u8(texts().none));
    }
}

void TA_Shift_Set::addToLists(const db::Recordset& periods)
{
    // Each item carries its period's key: a save writes the period shown, or none.
    for (int r = 0; r < periods.recordCount(); ++r)
        for (QComboBox* c : {Combo1, Combo2, Combo3})
            c->addItem(periods.row(r).at(1).toString(), periods.row(r).at(0).toLongLong());
}

void TA_Shift_Set::fillShifts()
{
    const Texts& t = texts();
    setEnabled(false);
    Grid2->setRedraw(false);
    Grid2->setRows(1);
    Grid2->setCols(6);
    Grid2->setText(0, 1, QString());
    for (int k = 0; k < 4; ++k) Grid2->setText(0, k + 2, u8(t.shiftHeads[k]));
    Guarded(this, [&] {
        db::Connection& c = Cn();
        // Every period, live or deleted: a shift keeps showing a period deleted since.
        std::map<qint64, QString> names;
        const db::Recordset periods = c.query(QStringLiteral("SELECT BD_ID, BD_Name FROM TA_TimeTable"));
        for (int r = 0; r < periods.recordCount(); ++r)
            names[periods.row(r).at(0).toLongLong()] = periods.row(r).at(1).toString();
        const db::Recordset rs = c.query(
            QStringLiteral("SELECT ID, BC_Name, BD_1, BD_2, BD_3 FROM TA_Shift WHERE Be_Del = 0 ORDER BY BC_Name"));
        for (int r = 0; r < rs.recordCount(); ++r) {
            const auto& row = rs.row(r);
            QStringList fields{row.at(0).toString(), row.at(1).toString()};
            for (int k = 2; k <= 4; ++k) {
                const auto it = names.find(row.at(k).toLongLong());
                // A place holding 0 is empty and shows blank, as does a key that has no period
                // row. A shift with 4, 0, 0 thus shows one name and two blanks.
                fields << (row.at(k).toLongLong() != 0 && it != names.end() ? it->second : QString());
            }
            Grid2->addRow(fields);
        }
    });
    Grid2->fitAllColumns();
    Grid2->setColumnWidth(1, 0);
    Grid2->setRedraw(true);
    setEnabled(true);
}

namespace {
// Gives 0 for the heading, for no active row and for a row past the end, so callers need one test
// for "nothing selected".
int currentDataRow(const grid::FlexGrid& grid)
{
    const int row = grid.activeRow();
    return row >= 1 && row < grid.rows() ? row : 0;
}
} // namespace

int TA_Shift_Set::Period_Row() const { return currentDataRow(*Grid1); }
int TA_Shift_Set::Shift_Row() const { return currentDataRow(*Grid2); }

// A row of 0 or past the end clears the selection, so callers can pass periodRow_ or shiftRow_
// without testing it first.
void TA_Shift_Set::selectRow(grid::FlexGrid& grid, int row)
{
    if (row < 1 || row >= grid.rows()) return clearSelection(grid);
    // currentCellMoved is connected to the click handlers, which call this method again. Leaving a
    // row alone that is already active keeps the two from calling each other in turn.
    if (grid.activeRow() != row) grid.setActiveCell(row, 0);
    grid.selectRange(row, 0, row, grid.cols() - 1);
}

void TA_Shift_Set::clearSelection(grid::FlexGrid& grid)
{
    // With the heading active, currentDataRow gives 0, so Modify and Delete ask for a selection
    // and do not act on some leftover row.
    grid.setActiveCell(0, 0);
    grid.selectRange(0, 0, 0, 0);
    grid.view()->clearSelection();
}

void TA_Shift_Set::Grid1_Click(int row)
{
    // A click on the heading or outside the data goes back to the row loaded last.
    if (row < 1 || row >= Grid1->rows()) return selectRow(*Grid1, periodRow_);
    bool found = false;
    Guarded(this, [&] {
        // Read afresh by key: the grid holds only a few of the fields and may be out of date. This
        // snapshot is also what a later save or delete compares with the stored row.
        const db::Loaded_Row loaded = db::Loaded_Row::read(Cn(), QStringLiteral("TA_TimeTable"), QStringLiteral("BD_ID"),
                                                           Grid1->text(row, 1).toLongLong(), kPeriodColumns,
                                                           QStringLiteral("Be_Del = 0"));
        if (loaded.empty()) return;
        found = true;
        // Row number and snapshot change together, because a save takes the key from the grid's
        // row and checks it against the snapshot.
        periodRow_ = row;
        periodLoaded_ = loaded;
        selectRow(*Grid1, row);
        // Positions follow kPeriodColumns: 0 is the name, 1 to 6 the times in the order of
        // DTPicker2 to DTPicker7, 7 to 11 the ticks and 12 to 14 the numbers. Inserting a column
        // there shifts the numbers used here.
        auto v = [&](int k) { return loaded.value(kPeriodColumns.at(k)); };
        Text2->setText(v(0).toString());
        QTimeEdit* pickers[] = {DTPicker2, DTPicker3, DTPicker4, DTPicker5, DTPicker6, DTPicker7};
        for (int k = 0; k < 6; ++k) showTime(*pickers[k], v(1 + k).toString());
        QCheckBox* checks[] = {Check1, Check2, Check3, Check4, Check5};
        for (int k = 0; k < 5; ++k) checks[k]->setChecked(v(7 + k).toInt() == 1);
        // The workday is stored in hundredths, as savePeriod writes it, so a stored 50 stands for
        // half a day.
        Text5->setText(Two_Decimals(v(12).toLongLong()));
        Text6->setText(v(13).toString());
        Text1->setText(v(14).toString());
    });
    // A key without a live row (or a failed read) leaves the selection where it was.
    if (!found) selectRow(*Grid1, periodRow_);
}

void TA_Shift_Set::Grid2_Click(int row)
{
    if (row < 1 || row >= Grid2->rows()) return selectRow(*Grid2, shiftRow_);
    bool found = false;
    Guarded(this, [&] {
        db::Connection& c = Cn();
        const db::Loaded_Row loaded = db::Loaded_Row::read(c, QStringLiteral("TA_Shift"), QStringLiteral("ID"),
                                                           Grid2->text(row, 1).toLongLong(), kShiftColumns,
                                                           QStringLiteral("Be_Del = 0"));
        if (loaded.empty()) return;
        found = true;
        shiftRow_ = row;
        shiftLoaded_ = loaded;
        selectRow(*Grid2, row);
        Text11->setText(loaded.value(kShiftColumns.at(0)).toString());
        // The shift's live periods with their names now. A period another station added or
        // renamed since the lists were filled is not in them as it is: the lists are filled
        // afresh, so that the editor shows, and a save keeps, every period the shift has.
        QComboBox* combos[] = {Combo1, Combo2, Combo3};
        // A 0 marks a place without a live period. It is shown as none, even if the shift still
        // refers to a deleted period, and the next save then leaves that period out.
        std::array<qint64, 3> live{};
        bool stale = false;
        for (int k = 0; k < 3; ++k) {
            const qint64 id = loaded.value(kShiftColumns.at(1 + k)).toLongLong();
            if (id <= 0) continue;
            const db::Recordset p =
                c.query(QStringLiteral("SELECT BD_Name FROM TA_TimeTable WHERE Be_Del = 0 AND BD_ID = ?"), {id});
            if (p.isEmpty()) continue;
            live[k] = id;
            const int index = combos[k]->findData(id);
            // findData gives -1 for an unknown key and index 0 is the item for none, so anything
            // below 1 means the period is missing from the list. A different text means it was
            // renamed.
            if (index < 1 || combos[k]->itemText(index) != p.row(0).at(0).toString()) stale = true;
        }
        if (stale) {
            const db::Recordset periods =
                c.query(QStringLiteral("SELECT BD_ID, BD_Name FROM TA_TimeTable WHERE Be_Del = 0 ORDER BY BD_Name"));
            clearLists();
            addToLists(periods);
        }
        // Chosen only after the possible refill, which would have thrown away an index set in the
        // loop above. The max turns a key that is still not found, -1, into the item for none.
        for (int k = 0; k < 3; ++k) combos[k]->setCurrentIndex(live[k] > 0 ? std::max(0, combos[k]->findData(live[k])) : 0);
    });
    if (!found) selectRow(*Grid2, shiftRow_);
}

// Forced and free overtime exclude each other, but both may be off: ticking one clears the other,
// and unticking changes nothing else.
void TA_Shift_Set::Check4_Click()
{
    if (Check4->isChecked()) Check5->setChecked(false);
}

void TA_Shift_Set::Check5_Click()
{
    // setChecked does not emit clicked, so clearing the other box does not call its handler in
    // return.
    if (Check5->isChecked()) Check4->setChecked(false);
}

void TA_Shift_Set::Toolbar1_ButtonClick(int index)
{
    // Only the buttons the mode shows act.
    if (!Toolbar1->isButtonVisible(index)) return;
    switch (index) {
    case 2: addPeriod(); break;
    case 3: modifyPeriod(); break;
    case 4: deletePeriod(); break;
    case 6: savePeriod(); break;
    case 7: cancelPeriod(); break;
    default: break;
    }
}

void TA_Shift_Set::Toolbar2_ButtonClick(int index)
{
    if (!Toolbar2->isButtonVisible(index)) return;
    switch (index) {
    case 2: addShift(); break;
    case 3: modifyShift(); break;
    case 4: deleteShift(); break;
    case 6: saveShift(); break;
    case 7: cancelShift(); break;
    default: break;
    }
}

// --- Periods ---------------------------------------------------------------------------------

void TA_Shift_Set::addPeriod()
{
    // The grid keeps its selected row, but savePeriod works with key 0 while adding, so that row
    // is not touched.
    setMode(*Toolbar1, *Grid1, periodMode_, Mode::Adding);
    Text2->clear();
    Text1->clear();
    Text5->clear();
    Text6->clear();
    for (QTimeEdit* p : {DTPicker2, DTPicker3, DTPicker4, DTPicker5, DTPicker6, DTPicker7}) p->setTime(QTime(0, 0));
    // A new period starts with both sign-in and sign-out required and with no kind of overtime.
    Check1->setChecked(true);
    Check2->setChecked(true);
    Check3->setChecked(false);
    Check4->setChecked(false);
    Check5->setChecked(false);
    Text2->setFocus();
}

void TA_Shift_Set::modifyPeriod()
{
    if (Period_Row() < 1) return warn(this, texts().selectModifyPeriod);
    // The editor already holds the row since the last Grid1_Click, so only the mode changes and
    // nothing is read again.
    setMode(*Toolbar1, *Grid1, periodMode_, Mode::Modifying);
    DTPicker2->setFocus();
}

// Keeps the key of a period deleted here. The shift lists still show it, and saveShift uses the
// key to leave it out, where its name check would otherwise refuse the save.
void TA_Shift_Set::deletePeriod()
{
    // The lists keep offering it until the window reloads.
    if (const qint64 id = softDelete(*Grid1, periodRow_, texts().selectDeletePeriod, QStringLiteral("TA_TimeTable"),
                                     QStringLiteral("BD_ID"), periodLoaded_, 0))
        periodsDeletedHere_.insert(id);
}

// Shared by both tabs. It returns the deleted key, or 0 if no row was selected, the operator
// declined or the write failed. The argument shown is the tab's own periodRow_ or shiftRow_, reset
// here through the reference.
qint64 TA_Shift_Set::softDelete(grid::FlexGrid& grid, int& shown, const char* selectText, const QString& table,
                                const QString& key, const db::Loaded_Row& loaded, int tab)
{
    const Texts& t = texts();
    const int row = currentDataRow(grid);
    if (row < 1) return warn(this, selectText), 0;
    if (!ui::prompts().confirm(u8(t.askDelete), ui::Icon::Question, this)) return 0;
    const qint64 id = grid.text(row, 1).toLongLong();
    if (!Guarded(this, [&] {
            db::Connection& c = Cn();
            db::Transaction tx(c, db::WriteLock::Setup, core::Station_Wait_Notice(this));
            // The row as the editor shows it: one another station changed since is not deleted unseen.
            checkLoaded(c, loaded, id);
            // With Be_Del = 0 in the condition, a row already marked as deleted is not updated,
            // and requireOneRow does not take that for a success.
            db::requireOneRow(
                c.execute(QStringLiteral("UPDATE %1 SET Be_Del = 1 WHERE %2 = ? AND Be_Del = 0").arg(table, key), {id}));
            tx.commit();
        }, [&] { reloadOnTab(tab); }))
        return 0;
    // Reached only after a successful commit. The grid is not read again, so the rows below move
    // up by one.
    grid.removeRow(row);
    // No row stays selected: the editor still shows the deleted item, and a Modify then Save
    // would write it over the row that moved up.
    shown = 0;
    clearSelection(grid);
    ui::prompts().message(u8(t.deleted), ui::Icon::Information, ui::Buttons::Ok, this);
    return id;
}

// Mode, buttons and grid change together. The disabled grid holds the selection still while the
// editor is open, so a save goes to the row that Modify started from.
void TA_Shift_Set::setMode(Indexed_Toolbar& bar, grid::FlexGrid& grid, Mode& mode, Mode to)
{
    mode = to;
    setBrowsing(bar, to == Mode::Browsing);
    grid.setEnabled(to == Mode::Browsing);
}

// Stops at the first box that fails, shows its message and puts the focus there. The free overtime
// minutes are required even when free overtime is not ticked. A workday of exactly 1 is accepted.
bool TA_Shift_Set::checkPeriod()
{
    const Texts& t = texts();
    if (Blank_Trimmed(Text2->text()).isEmpty()) return warn(this, t.periodChecks[0], Text2), false;
    if (Blank_Trimmed(Text5->text()).isEmpty()) return warn(this, t.periodChecks[1], Text5), false;
    if (Greater_Than_One(Text5->text())) return warn(this, t.periodChecks[2], Text5), false;
    if (Blank_Trimmed(Text6->text()).isEmpty()) return warn(this, t.periodChecks[3], Text6), false;
    if (Blank_Trimmed(Text1->text()).isEmpty()) return warn(this, t.periodChecks[4], Text1), false;
    return true;
}

void TA_Shift_Set::savePeriod()
{
    const Texts& t = texts();
    if (!checkPeriod()) return;
    // The times are passed in the order of a working day, not of the picker numbers: sign-in
    // opens, on duty, sign-in closes, sign-out opens, off duty, sign-out closes.
    const int kuaTian = calc::KuaTian::toValue(seconds(*DTPicker4), seconds(*DTPicker2), seconds(*DTPicker5),
                                               seconds(*DTPicker6), seconds(*DTPicker3), seconds(*DTPicker7));
    const std::int64_t minutes = Whole_Value(Text6->text());
    // Hours in hundredths: 480 minutes give 48000 / 60 = 800, which is 8.00 hours, and 50 minutes
    // give 83. The wider type keeps the multiplication by 100 from overflowing.
    const std::int64_t hours = calc::roundHalfEven(static_cast<__int128>(minutes) * 100, 60);
    // Hundredths again, so 0.5 typed in the box is stored as 50.
    const std::int64_t days = Hundredths(Text5->text());
    const std::int64_t jiaTime = Whole_Value(Text1->text());
    const QString name = Text2->text();
    const bool adding = periodMode_ == Mode::Adding;
    // While modifying, the period's own key keeps it from clashing with its own name in the test
    // below. While adding there is no such row, and 0 stands for none.
    const qint64 self = adding ? 0 : Grid1->text(Period_Row(), 1).toLongLong();
    // The guarded part can end in three ways: saved, name taken, or failed, in which case both
    // stay false and the method ends without a further message of its own.
    bool saved = false, taken = false;
    Guarded(this, [&] {
        db::Connection& c = Cn();
        // The name test and the write under one lock: two stations saving one name store it once.
        db::Transaction tx(c, db::WriteLock::Setup, core::Station_Wait_Notice(this));
        if (!adding) checkLoaded(c, periodLoaded_, self);
        // Case and outer blanks do not count: with "Day" stored, " day " is refused. Deleted
        // periods are passed over, so their names can be used again.
        if (!c.query(QStringLiteral("SELECT BD_ID FROM TA_TimeTable WHERE Be_Del = 0 AND LOWER(TRIM(BD_Name)) = LOWER(?) "
                                    "AND BD_ID <> ?"),
                     {Blank_Trimmed(name), self})
                 .isEmpty()) {
            // Leaving here skips the commit, so nothing is written. The message waits until the
            // block has ended and tx is destroyed, so that no transaction stays open while the
            // operator reads it.
            taken = true;
            return;
        }
        // Must match the column list below one for one, 18 values for 18 columns. DTPicker3
        // appears twice on purpose of the columns: XB_Time and Jia_Begin both take the off-duty
        // time.
        const QVariantList values{name,
                                  kuaTian,
                                  hms(*DTPicker2),
                                  hms(*DTPicker3),
                                  hms(*DTPicker4),
                                  hms(*DTPicker5),
                                  hms(*DTPicker6),
                                  hms(*DTPicker7),
                                  Check1->isChecked() ? 1 : 0,
                                  Check2->isChecked() ? 1 : 0,
                                  Check3->isChecked() ? 1 : 0,
                                  Check4->isChecked() ? 1 : 0,
                                  Check5->isChecked() ? 1 : 0,
                                  static_cast<qlonglong>(jiaTime),
                                  hms(*DTPicker3),
                                  static_cast<qlonglong>(minutes),
                                  static_cast<qlonglong>(hours),
                                  static_cast<qlonglong>(days)};
        const QString columns = QStringLiteral(
            "BD_Name, BD_KuaTian, SB_Time, XB_Time, SB_Begin, ChiDao_K, ZaoTui_K, XB_End, SB_ShuaKa, XB_ShuaKa, Be_JiaBan, "
            "Be_JiaBan_Xian, BD_ZD_Jia, Jia_Time, Jia_Begin, Work_Time_M, Work_Time_H, Work_Time_D");
        if (adding) {
            // Becomes VALUES (0, ?, ?, ...) with one mark per value. The leading 0 is for
            // BD_KuaTian_S, which is set on insert only and which the update leaves alone.
            c.execute(QStringLiteral("INSERT INTO TA_TimeTable (BD_KuaTian_S, %1) VALUES (0%2)")
                          .arg(columns, QStringLiteral(", ?").repeated(values.size())),
                      values);
        } else {
            QVariantList v = values;
            // The key goes last because its mark is in the WHERE, after all the assignments.
            v << self;
            // Splitting and joining turns "A, B" into "A = ?, B", and the " = ?" in the pattern
            // completes the last column.
            db::requireOneRow(c.execute(QStringLiteral("UPDATE TA_TimeTable SET %1 = ? WHERE BD_ID = ? AND Be_Del = 0")
                                            .arg(columns.split(QStringLiteral(", ")).join(QStringLiteral(" = ?, "))),
                                        v));
        }
        tx.commit();
        // Set after the commit, so a commit that fails does not count as saved.
        saved = true;
    }, [this] { reloadOnTab(0); });
    // The mode and the editor stay as they are, so the operator can change the name and save
    // again.
    if (taken) return warn(this, t.periodExists);
    if (!saved) return;
    ui::prompts().message(u8(t.done), ui::Icon::Information, ui::Buttons::Ok, this);
    Grid1->setEnabled(true);
    // The new name may sort elsewhere in the list, so everything is read again; the first row is
    // then the one shown, not necessarily the saved one.
    Form_Load();
}

void TA_Shift_Set::cancelPeriod() { setMode(*Toolbar1, *Grid1, periodMode_, Mode::Browsing); }

// --- Shifts ----------------------------------------------------------------------------------

void TA_Shift_Set::addShift()
{
    setMode(*Toolbar2, *Grid2, shiftMode_, Mode::Adding);
    Text11->clear();
    // Index 0 is the item for none, so a new shift starts without periods.
    for (QComboBox* c : {Combo1, Combo2, Combo3}) c->setCurrentIndex(0);
    Text11->setFocus();
}

void TA_Shift_Set::modifyShift()
{
    if (Shift_Row() < 1) return warn(this, texts().selectModifyShift);
    // Text11 and the lists already show the shift loaded by Grid2_Click; only the mode changes.
    setMode(*Toolbar2, *Grid2, shiftMode_, Mode::Modifying);
    Text11->setFocus();
}

// A deleted shift is not offered in any list of this window, so unlike a period's key the returned
// one is not kept.
void TA_Shift_Set::deleteShift()
{
    softDelete(*Grid2, shiftRow_, texts().selectDeleteShift, QStringLiteral("TA_Shift"), QStringLiteral("ID"), shiftLoaded_,
               1);
}

void TA_Shift_Set::saveShift()
{
    const Texts& t = texts();
    if (Blank_Trimmed(Text11->text()).isEmpty()) return warn(this, t.shiftChecks[0], Text11);
    const int i1 = Combo1->currentIndex(), i2 = Combo2->currentIndex(), i3 = Combo3->currentIndex();
    // Index 0 is none and -1 is no selection at all, so only an index above 0 counts as a chosen
    // period.
    if (i1 <= 0 && i2 <= 0 && i3 <= 0) return warn(this, t.shiftChecks[1]);
    // Comparing indexes is enough because the three lists are filled with the same items in the
    // same order. The test for above 0 lets none repeat: 2, 0, 0 passes while 2, 0, 2 is refused.
    if (i1 > 0 && i1 == i2) return warn(this, t.shiftChecks[2]);
    if (i3 > 0 && i3 == i2) return warn(this, t.shiftChecks[3]);
    if (i1 > 0 && i1 == i3) return warn(this, t.shiftChecks[4]);
    const QString name = Text11->text();
    const bool adding = shiftMode_ == Mode::Adding;
    const qint64 self = adding ? 0 : Grid2->text(Shift_Row(), 1).toLongLong();
    // The periods as the lists show them. One this window deleted on its periods tab contributes
    // nothing; any other must still be live under the name shown.
    std::vector<db::Shown_Name> shown;
    for (QComboBox* combo : {Combo1, Combo2, Combo3}) {
        if (combo->currentIndex() <= 0) continue;
        const qint64 id = combo->currentData().toLongLong();
        if (!periodsDeletedHere_.contains(id)) shown.push_back({id, combo->currentText()});
    }
    bool saved = false, taken = false;
    Guarded(this, [&] {
        db::Connection& c = Cn();
        // The periods, the name test and the write under one lock: two stations saving one name
        // store it once, and no period is taken that another station has just deleted.
        db::Transaction tx(c, db::WriteLock::Setup, core::Station_Wait_Notice(this));
        if (!adding) checkLoaded(c, shiftLoaded_, self);
        // Done under the lock and before the start times are read, so the periods sorted below are
        // the ones the operator saw by name.
        db::checkShownNames(c, QStringLiteral("TA_TimeTable"), QStringLiteral("BD_ID"), QStringLiteral("BD_Name"), shown,
                            QStringLiteral("Be_Del = 0"));
        // The chosen periods in ascending order of their on-duty text, equal times in list
        // order. Ordered here rather than through a shared scratch table, so that two operators
        // saving shifts at once cannot mix their periods.
        struct Chosen {
            qint64 id;
            QString onDuty;
        };
        std::vector<Chosen> chosen;
        for (const db::Shown_Name& period : shown) {
            // Takes a key once only, so that one period cannot fill two places.
            if (std::any_of(chosen.begin(), chosen.end(), [&](const Chosen& k) { return k.id == period.id; })) continue;
            const db::Recordset p =
                c.query(QStringLiteral("SELECT SB_Time FROM TA_TimeTable WHERE BD_ID = ?"), {period.id});
            if (p.isEmpty()) db::throwChanged();
            chosen.push_back({period.id, p.row(0).at(0).toString()});
        }
        // Text order is time order here because the stored times have leading zeros: 08:00:00
        // comes before 13:30:00, so a shift chosen as afternoon then morning is stored morning
        // first.
        std::stable_sort(chosen.begin(), chosen.end(), [](const Chosen& a, const Chosen& b) { return a.onDuty < b.onDuty; });
        // One entry for each of BD_1 to BD_5, with 0 for an empty place. There are three lists, so
        // the last two are written as 0. Gaps close up: keys 7 and 4 with none between them give
        // 7, 4, 0, 0, 0 if 7 starts earlier.
        std::array<qint64, 5> places{};
        for (size_t k = 0; k < chosen.size() && k < 3; ++k) places[k] = chosen[k].id;

        // The same rule as for period names: case and outer blanks are ignored, the shift's own
        // row is left out by its key, and deleted shifts do not block a name.
        if (!c.query(QStringLiteral("SELECT ID FROM TA_Shift WHERE Be_Del = 0 AND LOWER(TRIM(BC_Name)) = LOWER(?) AND ID <> ?"),
                     {Blank_Trimmed(name), self})
                 .isEmpty()) {
            taken = true;
            return;
        }
        // The order is the name, then the five places, and for the update the key last; both
        // statements below rely on it.
        QVariantList values{name};
        for (qint64 p : places) values << p;
        if (adding) {
            c.execute(QStringLiteral("INSERT INTO TA_Shift (BC_Name, BD_1, BD_2, BD_3, BD_4, BD_5) VALUES (?, ?, ?, ?, ?, ?)"),
                      values);
        } else {
            values << self;
            db::requireOneRow(c.execute(QStringLiteral("UPDATE TA_Shift SET BC_Name = ?, BD_1 = ?, BD_2 = ?, BD_3 = ?, "
                                                       "BD_4 = ?, BD_5 = ? WHERE ID = ? AND Be_Del = 0"),
                                        values));
        }
        tx.commit();
        saved = true;
    }, [this] { reloadOnTab(1); });
    if (taken) return warn(this, t.shiftExists);
    if (!saved) return;
    ui::prompts().message(u8(t.done), ui::Icon::Information, ui::Buttons::Ok, this);
    Grid2->setEnabled(true);
    Form_Load();
    // The reload leaves the first tab in front, so the shifts tab is chosen again.
    SSTab1->setCurrentIndex(1);
}

void TA_Shift_Set::cancelShift() { setMode(*Toolbar2, *Grid2, shiftMode_, Mode::Browsing); }

} // namespace tessaly::setup
