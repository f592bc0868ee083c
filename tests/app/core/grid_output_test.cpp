/*
 * Checks how a grid is set up for printing and how it is exported to a spreadsheet file. The print
 * test sets language and operator in the shared core state and fixes the clock, then compares the
 * page setup that comes back. The export test scripts the answer of the file prompt and reads
 * which message, if any, the export showed.
 */
#include "app/core/grid_output.h"
#include "app/core/state.h"
#include "platform/ui/scripted_prompts.h"

#include "tessaly/grid/flex_grid.h"
#include "tessaly/grid/grid_print.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessaly;
using tessaly::ui::ScriptedPrompts;

namespace {

// footerText keeps %1 open for the date, which the test fills in at run time.
struct FooterCase {
    int language;
    const char* footerText;
    const char* footerTemplate;
};

class GridOutputFooter : public ::testing::TestWithParam<FooterCase> {};

TEST_P(GridOutputFooter, CarriesOperatorDateAndPageTemplate)
{
    core::state().Language_No = GetParam().language;
    core::state().Login_Name = QStringLiteral("Admin");
    // A fixed clock makes the printed date predictable; it is handed back at the end of the test.
    core::setNowForTests([] { return QDateTime(QDate(2024, 3, 5), QTime(9, 7, 4)); });
    grid::FlexGrid g;
    g.setCols(3);
    g.setRows(2);
    g.setColumnWidth(0, 400);
    g.setColumnWidth(1, 400);
    const grid::PageSetup s = core::Grid_Print_Setup(g, QStringLiteral("ACME    ------    Sum"), core::Preview_Margins::Result_View);
    // Formatted with the system locale, as the footer is expected to be, so the test holds on
    // machines with other date formats.
    const QString date = QLocale::system().toString(QDate(2024, 3, 5), QLocale::ShortFormat);
    EXPECT_EQ(s.header, QStringLiteral("ACME    ------    Sum"));
    EXPECT_EQ(s.footerText, QString::fromUtf8(GetParam().footerText).arg(date));
    EXPECT_EQ(s.footerTemplate, QString::fromUtf8(GetParam().footerTemplate));
    EXPECT_EQ(s.orientation, QPageLayout::Landscape);
    core::setNowForTests({});
}

// &P and &N must come through unreplaced, because the setup carries a template and not finished
// page numbers.
INSTANTIATE_TEST_SUITE_P(Languages, GridOutputFooter,
                         ::testing::Values(FooterCase{0, "打印人:Admin           打印日期 : %1            ", "第 &P 页;共 &N 页"},
                                           FooterCase{1, "PRN staff:Admin           Date : %1            ", " &P Page; &N Page"}));

TEST(GridOutput, ExportReportsDoneFailedAndStaysSilentOnCancel)
{
    ScriptedPrompts p;
    ui::ScopedPrompts use(p);
    grid::FlexGrid g;
    g.setCols(2);
    g.setRows(2);
    g.setText(1, 1, QStringLiteral("x"));
    QTemporaryDir dir;

    p.answerFile(dir.filePath(QStringLiteral("out.xlsx")));
    core::Grid_Excel_Export(g, QStringLiteral("ok"), QStringLiteral("bad"), nullptr);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("out.xlsx"))));
    EXPECT_EQ(p.last().text, QStringLiteral("ok"));
    EXPECT_EQ(p.last().icon, ui::Icon::Information);

    p.clear();
    // The folder "missing" is never created, so the file cannot be written and the failure text
    // must appear as a warning.
    p.answerFile(dir.filePath(QStringLiteral("missing/out.xlsx")));
    core::Grid_Excel_Export(g, QStringLiteral("ok"), QStringLiteral("bad"), nullptr);
    EXPECT_EQ(p.last().text, QStringLiteral("bad"));
    EXPECT_EQ(p.last().icon, ui::Icon::Warning);

    p.clear();
    // An empty answer stands for a cancelled file prompt. The clear before it matters: without it
    // the message of the failed export would still be listed.
    p.answerFile(std::nullopt);
    core::Grid_Excel_Export(g, QStringLiteral("ok"), QStringLiteral("bad"), nullptr);
    EXPECT_TRUE(p.messages().isEmpty());
}

} // namespace
