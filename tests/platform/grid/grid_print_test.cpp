/*
 * Checks the printed form of a grid by writing real PDF files and reading them back with the
 * poppler command-line tools, so page counts, page sizes and text come from an independent reader.
 * The fixture's fill builds the list and the page setup together; tests then adjust widths, merges
 * or orientation before printing. Some tests also call paginate directly on a printer given the
 * same setup, and compare its rows per page with the PDF or the preview. The footer template is
 * tested without a grid.
 */
#include "grid_test_support.h"
#include "tessaly/grid/flex_grid.h"
#include "tessaly/grid/grid_print.h"

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessaly::grid;

namespace {

// Returns -1 when pdfinfo fails or its output has no page count, so a caller's lower bound or
// exact count fails instead of passing on a bad file.
int pdfPages(const QString& pdf)
{
    bool ok = false;
    const QString info = grid_test::run("pdfinfo", {pdf}, &ok);
    const auto m = QRegularExpression(R"(Pages:\s+(\d+))").match(info);
    return ok && m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Gives the text "width x height" as pdfinfo prints it, or an empty string when nothing matches;
// the caller notices that because splitting it does not yield two parts.
QString pdfPageSize(const QString& pdf)
{
    const QString info = grid_test::run("pdfinfo", {pdf});
    const auto m = QRegularExpression(R"(Page size:\s+([\d.]+ x [\d.]+))").match(info);
    return m.captured(1);
}

QString pdfText(const QString& pdf, int page)
{
    // The same number for first and last limits the output to one page, and "-" sends the text to
    // standard output, where run collects it.
    return grid_test::run("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
}

// An on-duty style list: two heading rows with merged headings, a hidden key column.
struct GridPrint : ::testing::Test {
    FlexGrid grid;
    QTemporaryDir dir;
    PageSetup setup;

    // Can be called again in one test: the row count goes back to the two headings before data
    // rows are added. The orientation is computed last because it depends on the final widths.
    void fill(int dataRows)
    {
        grid.setRedraw(false);
        grid.setRows(2);
        grid.setFixedRows(2);
        grid.setCols(5);
        grid.setText(0, 1, "Key");
        grid.setText(0, 2, "姓名");
        grid.setText(0, 3, "Staff No");
        grid.setText(0, 4, "Work");
        grid.setText(1, 4, "Hour(s)");
        // Key, name and staff number each span both heading rows; column 4 stays unmerged since it
        // has different text in each.
        for (int c = 1; c <= 3; ++c)
            grid.merge(0, c, 1, c);
        for (int i = 0; i < dataRows; ++i)
            grid.addRow({QString("SECRETKEY%1").arg(i), QString("Person%1x").arg(i, 4, 10, QChar('0')),
                         QString("%1").arg(1000 + i), "8"});
        grid.fitAllColumns();
        // Hides the key column. This comes after the fitting, which would otherwise have the last
        // word on its width.
        grid.setColumnWidth(1, 0);
        grid.setRedraw(true);
        setup.header = "ACME &P Works    ------    On Duty Log";
        // The "&P&N" here is literal text; only the template below carries codes to be replaced.
        setup.footerText = "PRN staff:op&P&N           Date : 2024-01-05            ";
        setup.footerTemplate = " &P Page; &N Page";
        setup.orientation = PageSetup::orientationFor(grid.totalColumnWidth());
    }
};

TEST_F(GridPrint, EveryPageRepeatsHeaderHeadingsAndNumberedFooter)
{
    fill(150);
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath("list.pdf");
    ASSERT_TRUE(printToPdf(grid.data(), setup, pdf));
    const int pages = pdfPages(pdf);
    ASSERT_GE(pages, 3);

    // A second printer with the same setup must give the same number of pages as the PDF just
    // written.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    applyPageSetup(setup, printer);
    const auto layout = paginate(grid.data(), setup, printer);
    ASSERT_EQ(static_cast<int>(layout.size()), pages);

    // One counter per data row, so a row lost at a page break shows as 0 and a repeated one as 2
    // or more.
    std::vector<int> seen(150, 0);
    for (int p = 1; p <= pages; ++p) {
        const QString text = pdfText(pdf, p);
        SCOPED_TRACE(p);
        EXPECT_TRUE(text.contains("ACME &P Works    ------    On Duty Log") || text.contains("ACME &P Works"));
        EXPECT_EQ(text.count("姓名"), 1); // merged heading drawn once per page
        EXPECT_TRUE(text.contains("Hour(s)"));
        // The start or whitespace before the number keeps page 1 from matching inside "11 Page".
        EXPECT_TRUE(text.contains(QRegularExpression(QString(R"((^|\s)%1 Page; %2 Page)").arg(p).arg(pages))))
            << text.toStdString();
        EXPECT_TRUE(text.contains("PRN staff:op&P&N")); // a name's own "&P" is not a page number
        EXPECT_FALSE(text.contains("SECRETKEY"));       // hidden column
        // Names are padded to four digits, so row 7 is "Person0007x" and is captured as 7.
        for (const auto& m : QRegularExpression(R"(Person(\d{4})x)").globalMatch(text))
            ++seen[static_cast<std::size_t>(m.captured(1).toInt())];
    }
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(seen[static_cast<std::size_t>(i)], 1) << "row " << i;
}

TEST_F(GridPrint, OrientationFollowsTheSummedWidths)
{
    struct Case {
        int total;
        bool landscape;
    };
    // 700 and 701 sit on either side of the switch to landscape.
    for (const Case c : {Case{700, false}, Case{701, true}, Case{500, false}}) {
        fill(3);
        // Column 0, the hidden key column and the rest add up to the total.
        grid.setColumnWidth(0, 40);
        grid.setColumnWidth(1, 0);
        grid.setColumnWidth(2, 200);
        grid.setColumnWidth(3, 200);
        // The other columns take 40 + 0 + 200 + 200 = 440, so a total of 701 leaves 261 here.
        grid.setColumnWidth(4, c.total - 440);
        ASSERT_EQ(grid.totalColumnWidth(), c.total);
        // fill chose an orientation from the fitted widths, which have since been replaced.
        setup.orientation = PageSetup::orientationFor(grid.totalColumnWidth());
        const QString pdf = dir.filePath(QString("o%1.pdf").arg(c.total));
        ASSERT_TRUE(printToPdf(grid.data(), setup, pdf));
        const QStringList size = pdfPageSize(pdf).split(" x ");
        ASSERT_EQ(size.size(), 2) << c.total;
        EXPECT_EQ(size[0].toDouble() > size[1].toDouble(), c.landscape) << c.total;
    }
}

TEST_F(GridPrint, TooWideForThePageShrinksToItsWidth)
{
    grid.setRows(1);
    grid.setCols(31);
    for (int c = 1; c <= 30; ++c) {
        grid.setText(0, c, QString("H%1").arg(c));
        grid.setColumnWidth(c, 100);
    }
    grid.addRow({"a"});
    setup.orientation = PageSetup::orientationFor(grid.totalColumnWidth());
    ASSERT_EQ(setup.orientation, QPageLayout::Landscape);
    const QString pdf = dir.filePath("wide.pdf");
    ASSERT_TRUE(printToPdf(grid.data(), setup, pdf));
    // Thirty columns of 100 must share one page rather than spill sideways onto others.
    EXPECT_EQ(pdfPages(pdf), 1);
    const QString text = pdfText(pdf, 1);
    EXPECT_TRUE(text.contains("H1")) << text.toStdString();
    EXPECT_TRUE(text.contains("H30")) << text.toStdString();
}

TEST_F(GridPrint, RowsJoinedByAMergeStayOnOnePage)
{
    fill(120);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    applyPageSetup(setup, printer);
    const auto before = paginate(grid.data(), setup, printer);
    ASSERT_GE(before.size(), 2u);
    // Merge the last row of page 1 with the first two of page 2: the three move together.
    const int last = before[0].back();
    grid.merge(last, 2, last + 2, 2);
    const auto after = paginate(grid.data(), setup, printer);
    bool together = false;
    for (const auto& page : after) {
        const bool hasFirst = std::find(page.begin(), page.end(), last) != page.end();
        const bool hasLast = std::find(page.begin(), page.end(), last + 2) != page.end();
        // A page holds both ends of the merge or neither; the flag then proves that some page
        // really holds both.
        EXPECT_EQ(hasFirst, hasLast);
        together = together || (hasFirst && hasLast);
    }
    EXPECT_TRUE(together);
    // If page 1 ended at row 40, rows 40 to 42 move on and it now ends at 39.
    EXPECT_EQ(after[0].back(), last - 1);
}

TEST(GridPrintFooter, OnlyTheTemplatesCodesAreReplaced)
{
    struct Case {
        const char* pattern;
        const char* expected;
    };
    // With page 2 of 7, a code is the "&" and one letter, so "&PP&NN" keeps its second P and N.
    // Unknown codes and a lone "&" stay as they are.
    const Case cases[] = {
        {" &P Page; &N Page", " 2 Page; 7 Page"},
        {"第 &P 页;共 &N 页", "第 2 页;共 7 页"},
        {"&PP&NN", "2P7N"},
        {"&X & &", "&X & &"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expandFooterTemplate(QString::fromUtf8(c.pattern), 2, 7), QString::fromUtf8(c.expected))
            << c.pattern;
}

TEST_F(GridPrint, PreviewShowsEveryPageAtTheAskedZoom)
{
    fill(150);
    // Replaces the orientation fill derived from the widths, so the last check tests a known
    // value.
    setup.orientation = QPageLayout::Landscape;
    auto dialog = createPrintPreview(grid.data(), setup, 100);
    dialog->show();
    // Lets the shown dialog handle its pending events before the preview is asked for its pages.
    QApplication::processEvents();
    auto* preview = dialog->findChild<QPrintPreviewWidget*>();
    ASSERT_NE(preview, nullptr);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    applyPageSetup(setup, printer);
    EXPECT_EQ(preview->pageCount(), static_cast<int>(paginate(grid.data(), setup, printer).size()));
    EXPECT_GT(preview->pageCount(), 1);
    // The 100 passed in is a percentage, while the widget reports a factor.
    EXPECT_DOUBLE_EQ(preview->zoomFactor(), 1.0);
    EXPECT_EQ(preview->orientation(), QPageLayout::Landscape);
    dialog->close();
}

} // namespace
