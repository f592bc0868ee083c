/*
 * Checks which cell texts are exported as numbers and that a grid written to an .xlsx workbook
 * reads back with its contents and looks intact. The fixture builds one grid and one temporary
 * folder afresh for each test; the tests hand grid.data() to exportToExcel, either with a path or
 * with a function that asks for one. The first export test reads the workbook back as JSON through
 * grid_test::readWorkbook, and the others look at the returned ExportResult and at what lies on
 * disk.
 */
#include "grid_test_support.h"
#include "tessaly/grid/excel_export.h"
#include "tessaly/grid/flex_grid.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace tessaly::grid;

namespace {

// A text counts as a number only if the number would print as the same text: "1.50" would lose its
// zero and "0007" its leading ones. The limit lies between 15 digits, which pass, and 16, which do
// not.
TEST(GridExcelNumbers, OnlyPlainDecimalsThatPrintBackBecomeNumbers)
{
    struct Case {
        const char* text;
        bool number;
    };
    const Case cases[] = {
        {"0", true},        {"12", true},         {"-3", true},          {"1.5", true},
        {"0.25", true},     {"0.00001", true},    {"123456789012345", true}, {"1234567890123456", false},
        {"0007", false},    {"00.5", false},      {"1.50", false},       {"1.", false},
        {".5", false},      {"+1", false},        {"-0", false},         {" 7", false},
        {"7 ", false},      {"1e5", false},       {"1,000", false},      {"", false},
        {"2024-01-05", false}, {"08:30", false},  {"١٢", false},          {"-", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isPlainNumber(QString::fromUtf8(c.text)), c.number) << c.text;
    double v = 0;
    ASSERT_TRUE(isPlainNumber("-12.75", &v));
    EXPECT_DOUBLE_EQ(v, -12.75);
}

// A result grid shaped like the on-duty log: two heading rows, merged headings, a unit row, data,
// a subtotal row whose label spans several columns, a hidden column.
struct GridExcelExport : ::testing::Test {
    FlexGrid grid;
    // Removed with its contents when the fixture is destroyed, so no test sees another's files.
    QTemporaryDir dir;

    void SetUp() override
    {
        grid.setRedraw(false);
        grid.setRows(2);
        grid.setFixedRows(2);
        grid.setCols(6);
        const QStringList headings{"", "姓名", "工号", "Hidden", "Note", "工作时间"};
        for (int c = 1; c < 6; ++c)
            grid.setText(0, c, headings[c]);
        // Columns 1 to 4 have one heading over both rows; column 5 stays unmerged because its
        // second row holds the unit.
        for (int c = 1; c < 5; ++c)
            grid.merge(0, c, 1, c);
        grid.setText(1, 5, "Hour(s)");
        grid.setColumnAlignment(5, Align::Center);
        // Fields fill from column 1, so "Ann" lands in grid cell (2, 1), which is B3 in the
        // workbook.
        grid.addRow({"Ann", "0007", "x", "a\tb", "7.5"});
        grid.addRow({"Bob", "12", "y", "1.50", "-3"});
        grid.addRow({"Cid", "1e5", "z", "2024-01-05", "0.25"});
        grid.addRow({"", "", "", "小计", "15"});
        grid.merge(5, 1, 5, 4);
        // The label is set in the first cell of the merge as well, since the workbook is expected
        // to hold it in B6.
        grid.setText(5, 1, "小计");
        grid.setAlignment(5, 1, 5, 4, Align::Right);
        grid.setBackColor(3, 1, 3, 2, QColor(255, 255, 0));
        grid.setForeColor(4, 5, 4, 5, QColor(255, 0, 0));
        grid.fitAllColumns();
        // Set after the fitting, so that zero is the last word on this column's width.
        grid.setColumnWidth(3, 0);
        grid.setRedraw(true);
    }
};

TEST_F(GridExcelExport, WorkbookReadsBackWithValuesMergesFillsAndHiddenColumns)
{
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("result");
    QString error;
    ASSERT_EQ(exportToExcel(grid.data(), path, &error), ExportResult::Done) << error.toStdString();
    ASSERT_TRUE(QFile::exists(path + ".xlsx"));

    QString failure;
    const QJsonObject wb = grid_test::readWorkbook(path + ".xlsx", &failure);
    ASSERT_FALSE(wb.isEmpty()) << failure.toStdString();
    const QJsonObject cells = wb["cells"].toObject();
    // A cell that is absent from the JSON gives an empty type here, which matches neither "n" nor
    // "s".
    auto type = [&](const char* a1) { return cells.value(a1).toObject().value("t").toString(); };
    auto value = [&](const char* a1) { return cells.value(a1).toObject().value("v"); };

    // Headings and every data row, the row-number column included.
    EXPECT_EQ(value("B1").toString(), "姓名");
    EXPECT_EQ(value("F2").toString(), "Hour(s)");
    EXPECT_EQ(wb["max_row"].toInt(), 6);
    EXPECT_EQ(type("A3"), "n");
    EXPECT_EQ(value("A3").toDouble(), 2);

    struct Expect {
        const char* cell;
        const char* type;
        QJsonValue value;
    };
    // Grid cell (r, c) is row r + 1 under the letter counted from A = column 0: (2, 2) is C3. D3
    // shows that the hidden column still has its values written.
    const Expect expected[] = {
        {"C3", "s", "0007"}, {"C4", "n", 12},   {"C5", "s", "1e5"},        {"E3", "s", "a\tb"},
        {"E4", "s", "1.50"}, {"F3", "n", 7.5},  {"F4", "n", -3},           {"E5", "s", "2024-01-05"},
        {"F5", "n", 0.25},   {"D3", "s", "x"},  {"B6", "s", "小计"},        {"F6", "n", 15},
    };
    for (const Expect& e : expected) {
        EXPECT_EQ(type(e.cell), e.type) << e.cell;
        EXPECT_EQ(value(e.cell), e.value) << e.cell;
    }

    QStringList merges;
    for (const QJsonValue& m : wb["merges"].toArray())
        merges << m.toString();
    // The list comparison depends on order, and this is text order: "B6:E6" comes before "C1:C2".
    EXPECT_EQ(merges, (QStringList{"B1:B2", "B6:E6", "C1:C2", "D1:D2", "E1:E2"}));

    const QJsonObject fills = wb["fills"].toObject();
    // Colours read back as alpha, red, green, blue, so opaque yellow (255, 255, 0) is FFFFFF00.
    EXPECT_EQ(fills["B4"].toString(), "FFFFFF00");
    EXPECT_EQ(fills["C4"].toString(), "FFFFFF00");
    EXPECT_FALSE(fills.contains("B3"));
    EXPECT_EQ(wb.value("font_colors").toObject().value("F5").toString(), "FFFF0000");

    const QJsonArray bold = wb["bold"].toArray();
    EXPECT_TRUE(bold.contains("B1"));
    EXPECT_TRUE(bold.contains("F2"));
    EXPECT_FALSE(bold.contains("B3"));
    EXPECT_EQ(wb.value("align").toObject().value("F3").toString(), "center");
    EXPECT_EQ(wb.value("align").toObject().value("B6").toString(), "right");

    EXPECT_EQ(wb["hidden_cols"].toArray(), QJsonArray({"D"}));
    // A3 is the first cell below the frozen part: two heading rows are frozen and no column.
    EXPECT_EQ(wb["freeze"].toString(), "A3");
}

TEST_F(GridExcelExport, ResultIsDoneCancelledOrFailed)
{
    ASSERT_TRUE(dir.isValid());
    // Cancelled file dialog: nothing written.
    int asked = 0;
    EXPECT_EQ(exportToExcel(grid.data(), [&]() -> std::optional<QString> { ++asked; return std::nullopt; }),
              ExportResult::Cancelled);
    EXPECT_EQ(asked, 1);
    // Must run before the exports below put files into the folder.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    // A chosen name keeps an extension in any case and gets one when it has none.
    EXPECT_EQ(exportToExcel(grid.data(), [&]() -> std::optional<QString> { return dir.filePath("A.XLSX"); }),
              ExportResult::Done);
    EXPECT_TRUE(QFile::exists(dir.filePath("A.XLSX")));
    EXPECT_FALSE(QFile::exists(dir.filePath("A.XLSX.xlsx")));

    // A missing folder, and a "folder" that is a file.
    QFile plain(dir.filePath("plain"));
    // Opening for writing and closing at once leaves an empty file, used below as if it were a
    // folder.
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    QString error;
    EXPECT_EQ(exportToExcel(grid.data(), dir.filePath("missing/out.xlsx"), &error), ExportResult::Failed);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(exportToExcel(grid.data(), dir.filePath("plain/out.xlsx")), ExportResult::Failed);
    EXPECT_EQ(exportToExcel(grid.data(), QString()), ExportResult::Failed);
}

TEST_F(GridExcelExport, ReadOnlyFolderFails)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    ASSERT_TRUE(dir.isValid());
    const QString ro = dir.filePath("ro");
    ASSERT_TRUE(QDir().mkdir(ro));
    // Without the write permission no file can be created inside; the execute permission still
    // lets the exists check below look into the folder.
    QFile::setPermissions(ro, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // EXPECT rather than ASSERT, so that a failure still reaches the line that restores the
    // permissions.
    EXPECT_EQ(exportToExcel(grid.data(), ro + "/out.xlsx"), ExportResult::Failed);
    EXPECT_FALSE(QFile::exists(ro + "/out.xlsx"));
    QFile::setPermissions(ro, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace
