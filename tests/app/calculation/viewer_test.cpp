// The result viewer: layouts and unit rows, the hours:minutes pass, the finished Grid_Sum,
// Excel export read back with openpyxl and a tab printed to PDF.

#include "app/calculation/result_store.h"
#include "app/core/grid_output.h"
#include "statistics_fixture.h"
#include "tessaly/grid/grid_print.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace tessaly;
using tessaly::testing::StatisticsTest;

namespace {

// Checks the attendance result viewer at two levels. Some tests build the viewer directly and look
// at its headers, totals or geometry. The others go through the fixture's run, which works over a
// date range and hands back the grids, while the onViewer hook reaches the live window for what
// needs one: column widths, export and printing. Units, language and leave types are set first,
// because a viewer takes its layout from them as it is built. The exported workbook and the PDF
// are judged by outside programs, and everything runs on Sqlite alone.
class ViewerTest : public StatisticsTest {};
INSTANTIATE_TEST_SUITE_P(Engines, ViewerTest, ::testing::Values(db::Engine::Sqlite), tessaly::testing::engineName);

// Joins standard output and standard error, so a Python traceback lands in the text that the
// failed checks print. The exit code is not looked at; a program that cannot start gives an empty
// string.
QString runProgram(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

} // namespace

TEST_P(ViewerTest, LeaveTypeColumnsAndUnitRows)
{
    {
        calculation::TA_End_View v;
        EXPECT_EQ(v.Grid_Sum->cols(), 19);
        EXPECT_EQ(v.Grid_Sum->text(0, 17), "Sick");
        EXPECT_EQ(v.Grid_Sum->text(0, 16), "Business");
        EXPECT_EQ(v.Grid_Sum->text(1, 17), "Minute(s)");
        EXPECT_EQ(v.Grid_Sum->text(1, 6), "Day(s)");
        EXPECT_EQ(v.SSTab1->tabText(5), "TA Collect Log");
        EXPECT_EQ(v.windowTitle(), "Search Attendance Result");
    }
    // The two leave types each own a column, so without them the 19 columns shrink to 17.
    c().execute("DELETE FROM TA_QJ_Type");
    {
        calculation::TA_End_View v;
        EXPECT_EQ(v.Grid_Sum->cols(), 17);
        for (auto* g : v.grids())
            for (int col = 0; col < g->cols(); ++col) EXPECT_NE(g->text(1, col), "Time(s)");
    }
    c().execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('Sick')");
    setUnit("QingJia", 2);
    setUnit("ZaoTui", 1);
    core::state().Language_No = 0;
    calculation::TA_End_View v;
    EXPECT_EQ(v.Grid_Sum->text(1, 17), QString::fromUtf8("次"));
    EXPECT_EQ(v.Grid_Sum->text(1, 13), QString::fromUtf8("小时")); // ZaoTui overwrote the leave unit
    EXPECT_EQ(v.Grid_Sum->text(1, 16), QString::fromUtf8("分钟"));
    EXPECT_EQ(v.windowTitle(), QString::fromUtf8("查看考勤结果"));
}

TEST_P(ViewerTest, FinishedGridsAfterARun)
{
    setUnit("QingJia", 2);
    setUnit("GongChu", 2);
    std::vector<int> qjWidths, sumWidths;
    // Widths belong to the live window, so the hook collects them during the run and they are
    // compared afterwards. A width of 0 means a hidden column.
    onViewer = [&](calculation::TA_End_View& v) {
        for (int c : {10, 11, 12}) qjWidths.push_back(v.Grid_QJ->columnWidth(c));
        for (int c : {0, 3, 4, 5}) sumWidths.push_back(v.Grid_Sum->columnWidth(c));
    };
    const auto out = run("2024-03-07", "2024-03-07", {"10"});
    ASSERT_TRUE(out.shown);
    EXPECT_EQ(out.sum.text(0, 16), "Business Leave");
    EXPECT_EQ(qjWidths, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(sumWidths, (std::vector<int>{0, 0, 0, 0}));
    // A whole-day leave counted as 1 in the count unit shows as one minute.
    EXPECT_EQ(out.sum.text(3, 17), "00:01");
    EXPECT_EQ(out.qj.text(1, 7), "Day");
    EXPECT_EQ(out.cq.text(2, 6), "Workday");
}

TEST_P(ViewerTest, HoursAndMinutesOnlyForTheCountUnit)
{
    const auto minutes = run("2024-03-04", "2024-03-04", {"9"});
    ASSERT_TRUE(minutes.shown);
    EXPECT_EQ(minutes.sum.text(3, 9), "480");
    setUnit("Normal", 2);
    const auto count = run("2024-03-04", "2024-03-04", {"9"});
    ASSERT_TRUE(count.shown);
    EXPECT_EQ(count.sum.text(3, 9), "08:00");
    // The expected text comes from the first run's cell put through Get_Time; a cell that was
    // empty in minutes must stay empty.
    EXPECT_EQ(count.cq.text(2, 14), minutes.cq.text(2, 14).isEmpty() ? "" : QString::fromStdString(calc::Get_Time(minutes.cq.text(2, 14).toStdString())));
}

TEST_P(ViewerTest, ExportAndPrintOfTheResultTabs)
{
    QTemporaryDir dir;
    const QString xlsx = dir.filePath("cq.xlsx");
    const QString pdf = dir.filePath("sum.pdf");
    onViewer = [&](calculation::TA_End_View& v) {
        // The file name is queued before the click, since the export asks for it during the call.
        // The export also comes before the change to tab 5, which is the tab that gets printed.
        prompts.answerFile(xlsx);
        v.Toolbar1_ButtonClick(8);
        v.SSTab1->setCurrentIndex(5);
        EXPECT_EQ(v.Print_Title(), "Acme Works    ------    TA Collect Log");
        const grid::PageSetup setup = core::Grid_Print_Setup(v.Current_Grid(), v.Print_Title(), core::Preview_Margins::Result_View);
        EXPECT_TRUE(grid::printToPdf(v.Current_Grid().data(), setup, pdf));
    };
    ASSERT_TRUE(run("2024-03-04", "2024-03-08").shown);
    EXPECT_EQ(prompts.messages(), QStringList{"Export to Excel successfully."});

    // QString::arg replaces only %1 here; the %d marks have no digit after the percent sign and
    // reach Python as they are.
    const QString script = QString(R"(
import openpyxl
ws = openpyxl.load_workbook(%1).active
merged = [str(r) for r in ws.merged_cells.ranges]
sub = [r for r in range(1, ws.max_row + 1) if ws.cell(r, 2).value == 'Subtotal']
print('subtotals', len(sub), all(('B%d:N%d' % (r, r)) in merged for r in sub))
print('numbers', all(isinstance(ws.cell(r, 15).value, (int, float)) for r in sub))
print('hidden', ws.column_dimensions['I'].hidden, ws.column_dimensions['K'].hidden)
)").arg("'" + xlsx + "'");
    const QString py = runProgram("/usr/bin/python3", {"-c", script});
    // Python's all() is true for an empty list, so the count of 3 is what gives the True results
    // on this line and the next their meaning.
    EXPECT_TRUE(py.contains("subtotals 3 True")) << py.toStdString();
    EXPECT_TRUE(py.contains("numbers True")) << py.toStdString();
    EXPECT_TRUE(py.contains("hidden True True")) << py.toStdString();

    // The -layout option keeps the cells of a row on one text line, which the Subtotal pattern
    // relies on; the final dash sends the text to standard output.
    const QString text = runProgram("pdftotext", {"-layout", pdf, "-"});
    EXPECT_TRUE(text.contains(QRegularExpression("Acme Works\\s+------\\s+TA Collect Log"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("Subtotal\\s+7\\s+1\\s+2"))) << text.toStdString();
    EXPECT_TRUE(text.contains("PRN staff:Admin")) << text.toStdString();
    EXPECT_TRUE(text.contains("1 Page; 1 Page")) << text.toStdString();
    EXPECT_FALSE(text.contains("&P")) << text.toStdString();
}

TEST_P(ViewerTest, SummaryBeyondTwoToTheThirtyFirst)
{
    db::Connection set;
    set.open(settings->connectionText());
    // Each stored value fits in 32 signed bits, but three add up to 6000000000, past 2147483647.
    // The grid shows a hundredth of what is stored: 20000000 for a person, 60000000 for the sum.
    for (int k = 0; k < 3; ++k)
        set.execute("INSERT INTO TA_Day_End (Per_Name, Per_Code, Dept_Name, QJ_Date, Sum_Type, Sum_YD) VALUES (?, ?, 'Assembly', "
                    "'2024-03-04', '1', 2000000000)",
                    {QString("P%1").arg(k), k + 1});
    calculation::TA_End_View v;
    calculation::Store_Context ctx;
    ctx.set = &set;
    ctx.from = ctx.to = QDate(2024, 3, 4);
    ctx.subtotal = "Subtotal";
    ctx.total = "Total";
    calculation::Rebuild_Summary(v, ctx);
    const int last = v.Grid_Sum->rows() - 1;
    EXPECT_EQ(v.Grid_Sum->text(last, 2), "Total");
    EXPECT_EQ(v.Grid_Sum->text(last, 9), "60000000");
    // All three people share one department, so its subtotal, just above the total, equals it.
    EXPECT_EQ(v.Grid_Sum->text(last - 1, 9), "60000000");
    EXPECT_EQ(v.Grid_Sum->text(3, 9), "20000000");
}

TEST_P(ViewerTest, SmallWindowKeepsThePreviousLayout)
{
    calculation::TA_End_View v;
    v.resize(900, 700);
    v.Form_Resize();
    const QRect large = v.SSTab1->geometry();
    // The offsets are in twips, 15 to a pixel, with integer division: 800 / 15 is 53, 100 / 15 is
    // 6 and 1200 / 15 is 80, giving a rectangle at (0, 53) of 894 by 620.
    EXPECT_EQ(large, QRect(0, 800 / 15, 900 - 100 / 15, 700 - 1200 / 15));
    v.resize(600, 400); // 9000 x 6000 twips
    v.Form_Resize();
    EXPECT_EQ(v.SSTab1->geometry(), large);
}
