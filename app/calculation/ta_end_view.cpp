/*
 * Builds the result window's six grids from column tables, writes their headings and unit words in
 * the chosen language, and hides or fits columns once a run has filled them. The constructor
 * creates the widgets and calls Form_Load, which lays out each grid, widens Grid_Sum by the leave
 * types and then writes the units, so Cn_Main must be set beforehand. Drawing is switched off in
 * that load and comes back grid by grid in Finish_Grid. The tab index ties everything together:
 * captions, layouts and grids share one order, and export and print act on the grid of the current
 * tab.
 */
#include "app/calculation/ta_end_view.h"
#include "app/core/grid_output.h"
#include "app/core/state.h"
#include "platform/ui/prompts.h"
#include "tessaly/grid/flex_grid.h"

#include <QApplication>
#include <QResizeEvent>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace tessaly::calculation {

using core::u8;
using grid::Align;
using grid::FlexGrid;

namespace {

// Twips to pixels at 15 to the pixel, the fraction dropped: tw(11400) is 760 and tw(100) is 6.
int tw(int twips) { return twips / 15; }
const QColor kBack(235, 236, 229);

struct Heading {
    const char* zh;
    const char* en;
};

// Heading k belongs to grid column k + 1, because column 0 is a fixed column without a heading.
// `merged` counts only when fixedRows is 2; the second row then holds the unit words of the
// columns left unmerged.
struct Grid_Layout {
    const char* object;
    Heading caption;
    int fixedRows;
    std::vector<Heading> headings; // columns 1..
    std::vector<int> merged;       // columns whose rows 0 and 1 form one heading
    std::vector<int> figures;      // centred columns
};

// Columns 0 to `last` inclusive, then the extras. For Grid_JB, upTo(9, {11}) skips 10, so that
// column keeps a separate second row for its unit.
std::vector<int> upTo(int last, std::vector<int> more = {})
{
    std::vector<int> v;
    for (int c = 0; c <= last; ++c) v.push_back(c);
    v.insert(v.end(), more.begin(), more.end());
    return v;
}
std::vector<int> range(int a, int b)
{
    std::vector<int> v;
    for (int c = a; c <= b; ++c) v.push_back(c);
    return v;
}

// Built on first use and kept for the whole program, in tab order. The column numbers that follow
// from these headings are repeated in unitColumns() and Finish_Grid, so inserting or removing a
// heading means adjusting both.
const std::vector<Grid_Layout>& layouts()
{
    static const std::vector<Grid_Layout> l = {
        {"Grid_CQ", {"出勤记录", "On Duty Log"}, 2,
         {{"姓名", "Name"}, {"工号", "Staff No"}, {"部门", "Dept"}, {"日期", "Date"}, {"星期", "Week"}, {"类型", "Type"},
          {"时间段", "Timetable"}, {"", ""}, {"上班", "In"}, {"", ""}, {"下班", "Out"}, {"加班入", "OT In"},
          {"加班出", "OT Out"}, {"工作时间", "Work"}, {"加班时间", "Overtime"}, {"不足时间", "Short"}, {"迟到", "Late"},
          {"早退", "Early"}, {"旷工", "Absent"}, {"请假", "Leave"}},
         upTo(13), range(14, 20)},
        {"Grid_QQ", {"缺勤记录", "Exception Log"}, 2,
         {{"姓名", "Name"}, {"工号", "Staff No"}, {"部门", "Dept"}, {"考勤日期", "Attendance Date"}, {"星期", "Week"},
          {"类型", "Type"}, {"时间段", "Timetable"}, {"上班时间", "In Time"}, {"上班", "In"}, {"下班时间", "Out Time"},
          {"下班", "Out"}, {"迟到", "Late"}, {"早退", "Early"}, {"旷工", "Absent"}},
         upTo(11), range(12, 14)},
        {"Grid_JB", {"加班记录", "Overtime Log"}, 2,
         {{"姓名", "Name"}, {"工号", "Staff No"}, {"部门", "Dept"}, {"考勤日期", "Attendance Date"}, {"星期", "Week"},
          {"类型", "Type"}, {"时间段", "Timetable"}, {"加班入", "OT In"}, {"加班出", "OT Out"}, {"加班时间", "Overtime"},
          {"加班类型", "OT Type"}},
         upTo(9, {11}), {10}},
        {"Grid_QJ", {"公出/请假记录", "Business/Leave Log"}, 1,
         {{"姓名", "Name"}, {"工号", "Staff No"}, {"部门", "Dept"}, {"日期", "Date"}, {"星期", "Week"},
          {"请假类型", "Leave Type"}, {"请假单位", "Leave Unit"}, {"开始时间", "Begin"}, {"结束时间", "End"},
          {"折合分钟", "Amount to minute(s)"}, {"折合小时", "Amount to hour(s)"}, {"折合工作日", "Amount to workday(s)"},
          {"请假原因", "Leave Reason"}, {"登记日期", "Register Date"}},
         {}, range(10, 12)},
        {"Grid_Day", {"每日考勤表", "Daily TA Report"}, 2,
         {{"姓名", "Name"}, {"工号", "Staff No"}, {"时间段", "Timetable"}, {"上班", "In"}, {"下班", "Out"},
          {"加班入", "OT In"}, {"加班出", "OT Out"}, {"工作时间", "Work"}, {"加班时间", "Overtime"}, {"不足时间", "Short"},
          {"迟到", "Late"}, {"早退", "Early"}, {"旷工", "Absent"}, {"请假", "Leave"}},
         upTo(7), range(8, 14)},
        {"Grid_Sum", {"考勤汇总记录", "TA Collect Log"}, 2,
         {{"姓名", "Name"}, {"工号", "Staff No"}, {"部门", "Dept"}, {"日期", "Date"}, {"工作类型", "Work Type"},
          {"工作", "Work"}, {"休息", "Break"}, {"假日", "Holiday"}, {"应到", "Due"}, {"实到", "Total"}, {"旷工", "Absent"},
          {"迟到", "Late"}, {"早退", "Early"}, {"加班", "Overtime"}, {"自由加班", "Free Overtime"}, {"公出", "Business"}},
         upTo(5), range(6, 16)},
    };
    return l;
}

// Which statistic gives each figure column its unit word, in the order the rows are read.
struct Unit_Columns {
    const char* sumType;
    std::vector<int> cq, qq, jb, day, sum; // sum {-1}: 13 to the last column
};
// The order matters: QingJia fills Grid_Sum from column 13 to the end, and the later entries then
// overwrite 13 to 16 with their own units. Moved further down, QingJia would wipe those out.
const std::vector<Unit_Columns>& unitColumns()
{
    static const std::vector<Unit_Columns> u = {
        {"QingJia", {}, {}, {}, {}, {-1}},
        {"Normal", {14, 16}, {}, {}, {8, 10}, {9, 10}},
        {"ChiDao", {17}, {12}, {}, {11}, {12}},
        {"ZaoTui", {18}, {13}, {}, {12}, {13}},
        {"GongChu", {20}, {}, {}, {14}, {16}},
        {"KuanGong", {19}, {14}, {}, {13}, {11}},
        {"JiaBan", {15}, {}, {10}, {9}, {14, 15}},
    };
    return u;
}

} // namespace

// The range check guards the array index. Language 0 gives the Chinese word, any other number the
// English one.
QString Unit_Word(int unit, int languageNo)
{
    static const char* zh[] = {"分钟", "小时", "次", "日"};
    static const char* en[] = {"Minute(s)", "Hour(s)", "Time(s)", "Day(s)"};
    if (unit < 0 || unit > 3) return {};
    return languageNo == 0 ? u8(zh[unit]) : QString::fromLatin1(en[unit]);
}

// The window gets its size before the children, whose geometry is worked out from width() and
// height(). Qt holds back the resize event of a hidden window until it is shown, so Form_Resize
// finds the toolbar and the tab control already built.
TA_End_View::TA_End_View(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("TA_End_View"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBack);
    setPalette(pal);
    setFont(QFont(QStringLiteral("Microsoft Sans Serif"), 9));
    resize(tw(11400), tw(7800));

    Toolbar1 = new core::Indexed_Toolbar(13, {1, 5, 7, 10, 13}, [this](int i) { Toolbar1_ButtonClick(i); }, this);
    Toolbar1->setGeometry(0, 0, width(), tw(765));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Only the two positions that Toolbar1_ButtonClick answers are shown.
    for (int i = 1; i <= 13; ++i) Toolbar1->setButtonVisible(i, i == 8 || i == 9);
    const QStyle* st = QApplication::style();
    Toolbar1->setButtonIcon(8, st->standardIcon(QStyle::SP_DialogSaveButton));
    Toolbar1->setButtonIcon(9, st->standardIcon(QStyle::SP_FileDialogContentsView));

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    SSTab1->setGeometry(0, tw(795), width() - tw(100), height() - tw(1200));
    // Addresses of the grid members, in the order of layouts() and grids(); slot k must match tab
    // k, or a grid would get another one's headings.
    FlexGrid** gridSlots[] = {&Grid_CQ, &Grid_QQ, &Grid_JB, &Grid_QJ, &Grid_Day, &Grid_Sum};
    for (int k = 0; k < 6; ++k) {
        auto* page = new QWidget(SSTab1);
        auto* g = new FlexGrid(page);
        // Each grid fills its tab with a small margin, whatever the tab control's size.
        auto* box = new QVBoxLayout(page);
        box->setContentsMargins(tw(50), tw(50), tw(50), tw(50));
        box->addWidget(g);
        g->setObjectName(QString::fromLatin1(layouts()[static_cast<std::size_t>(k)].object));
        g->setReadOnly(true);
        g->setGridFont(QFont(QStringLiteral("Microsoft Sans Serif"), 9));
        *gridSlots[k] = g;
        // The caption stays empty here; Form_Load sets it by language.
        SSTab1->addTab(page, QString());
    }
    Form_Load();
    setWindowState(Qt::WindowMaximized);
}

void TA_End_View::Form_Load()
{
    const int lang = core::state().Language_No;
    core::Apply_Main_Icon(*this);
    setWindowTitle(lang == 0 ? u8("查看考勤结果") : QStringLiteral("Search Attendance Result"));
    Toolbar1->setCaption(8, lang == 0 ? u8("导出Excel") : QStringLiteral("Export Excel"));
    Toolbar1->setCaption(9, lang == 0 ? u8("打印") : QStringLiteral("Print"));
    for (int k = 0; k < 6; ++k) {
        const Heading& c = layouts()[static_cast<std::size_t>(k)].caption;
        SSTab1->setTabText(k, lang == 0 ? u8(c.zh) : QString::fromUtf8(c.en));
    }
    // Must come before the leave types: loadGrid sets Grid_Sum back to its 17 fixed columns.
    for (int k = 0; k < 6; ++k) loadGrid(k);

    // One column per leave type after the 17 fixed columns of Grid_Sum.
    const db::Recordset types = core::state().Cn_Main->query(QStringLiteral("SELECT QJ_Name FROM TA_QJ_Type ORDER BY ID"));
    Grid_Sum->setCols(17 + types.recordCount());
    for (int r = 0; r < types.recordCount(); ++r) {
        const int col = 17 + r;
        Grid_Sum->setText(0, col, types.row(r).at(0).toString());
        Grid_Sum->setColumnAlignment(col, Align::Center);
    }
    // Runs after the leave columns exist, since the leave unit is written up to the grid's last
    // column. With three leave types Grid_Sum has 20 columns, and 17 to 19 get their unit here.
    loadUnits();
    SSTab1->setCurrentIndex(0);
}

void TA_End_View::loadGrid(int tab)
{
    const Grid_Layout& l = layouts()[static_cast<std::size_t>(tab)];
    FlexGrid& g = *grids()[static_cast<std::size_t>(tab)];
    const bool chinese = core::state().Language_No == 0;
    // Stays off after this method returns, so that filling the grid does not repaint it row by
    // row; Finish_Grid switches it on again.
    g.setRedraw(false);
    g.setRows(l.fixedRows);
    g.setFixedRows(l.fixedRows);
    g.setFixedCols(1);
    // One more than the headings, for column 0: the 20 headings of Grid_CQ make 21 columns.
    g.setCols(static_cast<int>(l.headings.size()) + 1);
    for (std::size_t c = 0; c < l.headings.size(); ++c)
        g.setText(0, static_cast<int>(c) + 1, chinese ? u8(l.headings[c].zh) : QString::fromUtf8(l.headings[c].en));
    if (l.fixedRows == 2)
        for (int c : l.merged) g.merge(0, c, 1, c);
    for (int c : l.figures) g.setColumnAlignment(c, Align::Center);
}

void TA_End_View::loadUnits()
{
    const int lang = core::state().Language_No;
    auto& cn = *core::state().Cn_Main;
    // Work, break and holiday are always in days, whatever TA_Sys_Sum holds.
    for (int c = 6; c <= 8; ++c) Grid_Sum->setText(1, c, Unit_Word(3, lang));
    for (const Unit_Columns& u : unitColumns()) {
        const db::Recordset rs =
            cn.query(QStringLiteral("SELECT Sum_Unit FROM TA_Sys_Sum WHERE Sum_Type = ? ORDER BY ID"), {QString::fromLatin1(u.sumType)});
        if (rs.isEmpty()) continue; // a missing row leaves its unit cells empty
        const int unit = static_cast<int>(rs.number(QStringLiteral("Sum_Unit")));
        const QString word = Unit_Word(unit, lang);
        // Kept for Finish_Grid, which picks the visible amount column of Grid_QJ by it.
        if (QLatin1String(u.sumType) == QLatin1String("QingJia")) qingJiaUnit_ = unit;
        auto put = [&](FlexGrid* g, const std::vector<int>& cols) {
            for (int c : cols) {
                if (c == -1)
                    for (int k = 13; k < g->cols(); ++k) g->setText(1, k, word);
                else
                    g->setText(1, c, word);
            }
        };
        put(Grid_CQ, u.cq);
        put(Grid_QQ, u.qq);
        put(Grid_JB, u.jb);
        put(Grid_Day, u.day);
        put(Grid_Sum, u.sum);
    }
}

// Fitting comes first because it sets the width of all columns; done after the hiding, it would
// bring the zero-width columns back. Grid_JB needs nothing beyond the fit.
void TA_End_View::Finish_Grid(FlexGrid& g, int nameWidth)
{
    // rows() includes the heading rows: with two of them, 997 result rows still get the display
    // settings and 998 do not.
    if (g.rows() < 1000) g.applyListDisplay(2);
    g.fitAllColumns();
    if (&g == Grid_CQ || &g == Grid_QQ) {
        // Width 0 hides a column while its cells keep their text. In Grid_CQ columns 8 and 10 have
        // no heading; in Grid_QQ they are the timetable's in and out times.
        g.setColumnWidth(8, 0);
        g.setColumnWidth(10, 0);
    } else if (&g == Grid_QJ) {
        // The same leave amount stands in minutes, hours and workdays. All three are hidden, then
        // the one in the configured unit is fitted back: unit 1 shows column 11. Unit 2, or -1
        // when no unit was read, leaves all three hidden.
        for (int c : {10, 11, 12}) g.setColumnWidth(c, 0);
        switch (qingJiaUnit_) {
        case 0: g.fitColumn(10); break;
        case 1: g.fitColumn(11); break;
        case 3: g.fitColumn(12); break;
        default: break;
        }
    } else if (&g == Grid_Day) {
        g.setColumnWidth(1, nameWidth);
    } else if (&g == Grid_Sum) {
        g.setColumnWidth(1, nameWidth);
        for (int c : {0, 3, 4, 5}) g.setColumnWidth(c, 0);
    }
    g.setRedraw(true);
}

// Clamped because a tab control without a current tab reports -1, which would index outside the
// array.
FlexGrid& TA_End_View::Current_Grid() const
{
    const int k = std::clamp(SSTab1->currentIndex(), 0, 5);
    return *grids()[static_cast<std::size_t>(k)];
}

QString TA_End_View::Print_Title() const
{
    return core::state().Company_Name + QStringLiteral("    ------    ") + SSTab1->tabText(SSTab1->currentIndex());
}

void TA_End_View::Toolbar1_ButtonClick(int index)
{
    const bool chinese = core::state().Language_No == 0;
    if (index == 8)
        core::Grid_Excel_Export(Current_Grid(), chinese ? u8("输出Excel成功.") : QStringLiteral("Export to Excel successfully."),
                                chinese ? u8("输出Excel失败.") : QStringLiteral("Export to Excel unsuccessfully"), this);
    else if (index == 9)
        core::Grid_Print_Preview(Current_Grid(), Print_Title(), core::Preview_Margins::Result_View, this);
}

// Either side at or below its limit, 600 or 400 pixels, keeps the old layout. At 760 x 520 the tab
// control starts at 53 and is 754 wide and 440 high, which leaves 27 pixels free below it.
void TA_End_View::Form_Resize()
{
    if (width() <= tw(9000) || height() <= tw(6000)) return;
    Toolbar1->setGeometry(0, 0, width(), tw(765));
    SSTab1->setGeometry(0, tw(800), width() - tw(100), height() - tw(1200));
}

void TA_End_View::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    Form_Resize();
}

} // namespace tessaly::calculation
