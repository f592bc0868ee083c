/*
 * Drives FlexGrid through its own calls, its view's model and mouse and key events, and checks
 * texts, edits, merges, formats, fitted widths and the heading strip. Grid rows and columns are
 * the model's rows and columns: the heading rows come first, column 0 holds the row numbers, and
 * addRow fills from column 1. Tests that need real geometry or an open editor show the grid and
 * wait for its window before they send events. A spy or counter on cellEdited tells a user's edit
 * from a change made by the program.
 */
#include "tessaly/grid/flex_grid.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QDate>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <cmath>

using namespace tessaly::grid;

namespace {

// A staff-list shaped grid: heading row, hidden key column, tick column, name, staff number.
struct FlexGridStaff : ::testing::Test {
    FlexGrid grid;
    // Data rows are 1 to 3; columns are 0 row number, 1 key, 2 tick, 3 name, 4 staff number. The
    // ASSERT at the end keeps the test body from running if the window never appears, since clicks
    // need laid-out cells.
    void SetUp() override
    {
        grid.resize(600, 400);
        grid.setRows(1);
        grid.setCols(5);
        grid.setText(0, 2, "Select");
        grid.setText(0, 3, "Name");
        grid.setText(0, 4, "Staff No");
        grid.setColumnCellType(2, CellType::CheckBox);
        // The tick column stores its state as text: "0" is unticked and "1" is ticked.
        grid.addRow({"11", "0", "Ann", "0007"});
        grid.addRow({"12", "0", "Bob", "0008"});
        grid.addRow({"13", "0", "Cid", "0009"});
        grid.setColumnWidth(1, 0);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }
    // visualRect answers in viewport coordinates, so the click has to go to the viewport and not
    // to the view around it.
    void click(int row, int col)
    {
        const QRect rect = grid.view()->visualRect(grid.view()->model()->index(row, col));
        QTest::mouseClick(grid.view()->viewport(), Qt::LeftButton, {}, rect.center());
    }
};

// One click is a press and a release, and a flip on both would cancel out. Row 2 therefore goes
// from "0" to "1" with one edit signal, and the second click takes it back to "0" with a second
// signal.
TEST_F(FlexGridStaff, CheckBoxClickFlipsOnceAndTwiceRestores)
{
    QSignalSpy edits(&grid, &FlexGrid::cellEdited);
    QSignalSpy clicks(&grid, &FlexGrid::cellClicked);
    click(2, 2);
    EXPECT_EQ(grid.text(2, 2), "1");
    EXPECT_EQ(edits.count(), 1);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(grid.activeRow(), 2);
    click(2, 2);
    EXPECT_EQ(grid.text(2, 2), "0");
    EXPECT_EQ(edits.count(), 2);
    // The other rows are untouched.
    EXPECT_EQ(grid.text(1, 2), "0");
    EXPECT_EQ(grid.text(3, 2), "0");
}

// A host can fill and correct the grid without its own changes coming back to it as edits, even in
// the tick column.
TEST_F(FlexGridStaff, ProgrammaticChangeIsNeverAUserEdit)
{
    QSignalSpy edits(&grid, &FlexGrid::cellEdited);
    grid.setText(1, 2, "1");
    grid.setText(1, 3, "Anna");
    grid.addRow({"14", "1", "Dan", "0010"});
    // The row added just above: the heading is row 0, the first three data rows are 1 to 3, so the
    // new one is 4.
    grid.removeRow(4);
    EXPECT_EQ(edits.count(), 0);
    EXPECT_EQ(grid.text(1, 2), "1");
}

TEST_F(FlexGridStaff, ReadOnlyGridLeavesTheTickToTheHostHandler)
{
    // The staff picker flips the tick in its click handler: together it must flip exactly once.
    grid.setReadOnly(true);
    QObject::connect(&grid, &FlexGrid::cellClicked, [this](int row, int) {
        // Keeps headings out of the flip: for row 0 the lines below would find "Select", which is
        // not "1", and overwrite it with "1".
        if (row < grid.fixedRows())
            return;
        grid.selectRange(row, 0, row, grid.cols() - 1);
        grid.setText(row, 2, grid.text(row, 2) == "1" ? "0" : "1");
    });
    QSignalSpy edits(&grid, &FlexGrid::cellEdited);
    // The handler ignores the column, so a click on the name ticks the row as well.
    click(1, 3);
    EXPECT_EQ(grid.text(1, 2), "1");
    // This click hits the tick itself. If the grid flipped it too, the two flips would cancel and
    // leave "1" instead of "0".
    click(1, 2);
    EXPECT_EQ(grid.text(1, 2), "0");
    // The handler flips through setText, which counts as a change by the program and so gives no
    // edit signal.
    EXPECT_EQ(edits.count(), 0);
    EXPECT_EQ(grid.selection(), (CellRange{1, 0, 1, 4}));
    click(0, 3); // heading row: nothing
    EXPECT_EQ(grid.text(0, 2), "Select");
}

// Writes through the model are what an editor would do. They succeed only for an ordinary data
// cell; a locked column, a heading row and a read-only grid each refuse with false and leave the
// text as it was.
TEST_F(FlexGridStaff, EditsReachOnlyUnlockedDataCells)
{
    QSignalSpy edits(&grid, &FlexGrid::cellEdited);
    QAbstractItemModel* m = grid.view()->model();
    grid.setColumnLocked(4, true);
    EXPECT_TRUE(m->setData(m->index(2, 3), "Bert", Qt::EditRole));
    EXPECT_FALSE(m->setData(m->index(2, 4), "9999", Qt::EditRole));
    EXPECT_FALSE(m->setData(m->index(0, 3), "Heading", Qt::EditRole));
    EXPECT_FALSE(m->flags(m->index(2, 2)) & Qt::ItemIsEditable); // ticks flip by click only
    grid.setReadOnly(true);
    EXPECT_FALSE(m->setData(m->index(3, 3), "Carl", Qt::EditRole));
    EXPECT_EQ(grid.text(2, 3), "Bert");
    EXPECT_EQ(grid.text(2, 4), "0008");
    EXPECT_EQ(grid.text(3, 3), "Cid");
    // One signal for four attempts: refused writes stay silent. It has to be an ASSERT because the
    // next lines index the first signal, whose arguments are row and column.
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits[0][0].toInt(), 2);
    EXPECT_EQ(edits[0][1].toInt(), 3);
}

TEST_F(FlexGridStaff, ComboCellOffersTheColumnList)
{
    grid.setColumnCellType(3, CellType::ComboBox);
    grid.setComboList(3, {"---Rest---", "---Keys---", "Day"});
    QTableView* v = grid.view();
    // Opens the editor as the view would; the delegate's combo box is then found among the view's
    // children.
    v->edit(v->model()->index(1, 3));
    auto* box = v->findChild<QComboBox*>();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(1), "---Keys---");
    // Attached after the editor is open, so it counts only what committing the choice causes.
    QSignalSpy edits(&grid, &FlexGrid::cellEdited);
    box->setCurrentIndex(2);
    // Commits through the delegate directly, without needing a key press or a change of focus to
    // end the edit.
    v->itemDelegate()->setModelData(box, v->model(), v->model()->index(1, 3));
    EXPECT_EQ(grid.text(1, 3), "Day");
    EXPECT_EQ(edits.count(), 1);
}

// An editor with a changed, uncommitted text is still open when the grid goes. Tearing down the
// view must not commit that text, as the host would then get a signal from a grid that is being
// destroyed.
TEST(FlexGridLifetime, DestroyedWithAnEditorOpenDropsTheEditQuietly)
{
    for (CellType type : {CellType::Text, CellType::ComboBox}) {
        // Allocated by hand so that the test decides when the grid is destroyed, and can look at
        // the counter afterwards.
        auto* grid = new FlexGrid;
        grid->setRows(1);
        grid->setCols(3);
        grid->setColumnCellType(2, type);
        grid->setComboList(2, {"A", "B"});
        grid->addRow({"1", "x"});
        grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid));
        QTableView* v = grid->view();
        v->edit(v->model()->index(1, 2));
        // The combo box is looked for first because an editable one contains a line edit of its
        // own, which the second search would find.
        if (auto* box = v->findChild<QComboBox*>())
            box->setCurrentIndex(1);
        else if (auto* line = v->findChild<QLineEdit*>())
            line->setText("changed");
        else
            FAIL() << "no editor open";
        int edits = 0;
        QObject::connect(grid, &FlexGrid::cellEdited, [&edits] { ++edits; });
        delete grid;
        EXPECT_EQ(edits, 0) << int(type);
    }
}

// What lies below a removed row moves up as a whole: texts, merges and the view's spans. The merge
// in row 3 becomes row 2, and column 0 counts 1, 2 again without a gap.
TEST_F(FlexGridStaff, RemovingARowRenumbersColumnZero)
{
    grid.merge(3, 3, 3, 4);
    grid.removeRow(1);
    ASSERT_EQ(grid.rows(), 3);
    EXPECT_EQ(grid.text(1, 0), "1");
    EXPECT_EQ(grid.text(2, 0), "2");
    EXPECT_EQ(grid.text(1, 3), "Bob");
    EXPECT_EQ(grid.text(2, 3), "Cid");
    ASSERT_EQ(grid.data().merges().size(), 1u);
    EXPECT_EQ(grid.data().merges()[0], (CellRange{2, 3, 2, 4}));
    EXPECT_EQ(grid.view()->columnSpan(2, 3), 2);
    // The model must give the new number too, since the view draws from it.
    EXPECT_EQ(grid.view()->model()->data(grid.view()->model()->index(2, 0)).toString(), "2");
}

// A width or height of zero is how a column or row is hidden. Fitting skips cells that are part of
// a merge across columns, because their text has more room than the one column.
TEST_F(FlexGridStaff, WidthZeroHidesAndFitIgnoresMergedCells)
{
    EXPECT_TRUE(grid.view()->isColumnHidden(1));
    grid.setRowHeight(2, 0);
    EXPECT_TRUE(grid.view()->isRowHidden(2));
    grid.fitColumn(3);
    const int fitted = grid.columnWidth(3);
    grid.addRow({"15", "0", "A very long caption that spans three columns", "", ""});
    // Row 4 is the row just added; its long caption now covers columns 3 and 4.
    grid.merge(4, 3, 4, 4);
    grid.fitColumn(3);
    EXPECT_EQ(grid.columnWidth(3), fitted);
    grid.unmerge(4, 3, 4, 4);
    grid.fitColumn(3);
    // With the merge gone the caption counts again, so the same call now widens the column by far
    // more than rounding could explain.
    EXPECT_GT(grid.columnWidth(3), fitted + 100);
    EXPECT_FALSE(grid.view()->isColumnHidden(3));
}

// Each field is one cell, so a tab inside it splits nothing. With four columns there is room for
// fields in columns 1 to 3: the fourth field is dropped, and a row with too few fields leaves the
// rest empty.
TEST(FlexGrid, FieldsStayWholeAndExtraFieldsAreDropped)
{
    FlexGrid grid;
    grid.setRows(1);
    grid.setCols(4);
    grid.addRow({"a\tb", "c", "d", "overflow"});
    grid.addRow({"only"});
    EXPECT_EQ(grid.text(1, 1), "a\tb");
    EXPECT_EQ(grid.text(1, 2), "c");
    EXPECT_EQ(grid.text(1, 3), "d");
    EXPECT_EQ(grid.text(2, 1), "only");
    EXPECT_EQ(grid.text(2, 2), "");
    EXPECT_EQ(grid.text(1, 0), "1");
    EXPECT_EQ(grid.text(2, 0), "2");
}

// Six added rows make seven with the heading. Cutting to four keeps rows 0 to 3, so merges are
// clipped at row 3, and one that shrinks to a single cell is no longer a merge.
TEST(FlexGrid, TrimmingRowsDropsSpansAndFormats)
{
    FlexGrid grid;
    grid.setRows(1);
    grid.setCols(5);
    for (int i = 0; i < 6; ++i)
        grid.addRow({QString::number(i), "x", "y", "z"});
    grid.merge(5, 1, 5, 3);   // wholly removed
    grid.merge(2, 1, 4, 1);   // cut down to rows 2-3
    grid.merge(3, 2, 4, 2);   // cut down to a single cell: gone
    grid.setBackColor(5, 1, 6, 4, Qt::yellow);
    grid.setBold(5, 1, 5, 1, true);
    grid.setRows(4);
    ASSERT_EQ(grid.data().merges().size(), 1u);
    EXPECT_EQ(grid.data().merges()[0], (CellRange{2, 1, 3, 1}));
    // Growing again brings back row numbers that existed before. They must start empty and
    // unformatted, not with the yellow and bold of the removed rows.
    grid.setRows(7);
    EXPECT_FALSE(grid.data().format(5, 1).hasBack);
    EXPECT_FALSE(grid.data().format(5, 1).bold);
    EXPECT_EQ(grid.text(5, 1), "");
    EXPECT_EQ(grid.view()->rowSpan(2, 1), 2);
    // A span of 1 means that the view has forgotten the merge that used to stand in row 5.
    EXPECT_EQ(grid.view()->columnSpan(5, 1), 1);
}

// While redraw is off the grid's own data changes at once, but the view's model keeps reporting
// the old state: 502 rows against 2. Switching it on publishes rows, hidden columns and merges
// together.
TEST(FlexGrid, RedrawOffHidesChangesUntilSwitchedOn)
{
    FlexGrid grid;
    grid.setRows(2);
    grid.setFixedRows(2);
    grid.setCols(3);
    grid.setRedraw(false);
    for (int i = 0; i < 500; ++i)
        grid.addRow({QString::number(i), "v"});
    grid.setColumnWidth(2, 0);
    grid.merge(0, 1, 1, 1);
    EXPECT_EQ(grid.view()->model()->rowCount(), 2);
    EXPECT_EQ(grid.rows(), 502);
    grid.setRedraw(true);
    EXPECT_EQ(grid.view()->model()->rowCount(), 502);
    EXPECT_TRUE(grid.view()->isColumnHidden(2));
    EXPECT_EQ(grid.view()->rowSpan(0, 1), 2);
    EXPECT_EQ(grid.text(2, 0), "2"); // the grid's own numbering: row index
}

// Formats reach the view only as answers to the model's roles. Alignment is tested by both routes:
// column 1 gets it from the column, cell (1, 2) from the cell itself.
TEST(FlexGrid, FormatsShowThroughTheModel)
{
    FlexGrid grid;
    grid.setRows(1);
    grid.setCols(4);
    grid.addRow({"a", "b", "c"});
    grid.registerImage("Mach_1", QImage(16, 12, QImage::Format_RGB32));
    grid.setCellType(1, 3, 1, 3, CellType::Image);
    // The text of an image cell is the name the image was registered under.
    grid.setText(1, 3, "Mach_1");
    grid.setBackColor(1, 1, 1, 2, QColor(255, 0, 0));
    grid.setForeColor(1, 2, 1, 2, QColor(0, 0, 255));
    grid.setColumnAlignment(1, Align::Center);
    grid.setAlignment(1, 2, 1, 2, Align::Right);
    grid.setBold(1, 1, 1, 1, true);
    QAbstractItemModel* m = grid.view()->model();
    EXPECT_EQ(m->data(m->index(1, 1), Qt::BackgroundRole).value<QColor>(), QColor(255, 0, 0));
    EXPECT_EQ(m->data(m->index(1, 2), Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 255));
    // The mask drops the vertical part of the alignment, which this test does not fix.
    EXPECT_EQ(m->data(m->index(1, 1), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
    EXPECT_EQ(m->data(m->index(1, 2), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    EXPECT_TRUE(m->data(m->index(1, 1), Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(m->data(m->index(1, 3), Qt::DecorationRole).isNull());
    // No display text, so the name is not drawn beside the picture, while text() still returns it.
    EXPECT_TRUE(m->data(m->index(1, 3), Qt::DisplayRole).isNull());
    EXPECT_EQ(grid.text(1, 3), "Mach_1");
    grid.fitColumn(3);
    // The registered image is 16 pixels wide, so a fitted column may not be narrower.
    EXPECT_GE(grid.columnWidth(3), 16);
}

} // namespace

namespace {

// The headings are drawn by a second table view laid over the top of the data. The test scrolls
// far down and then asks both views which row is at the same height.
TEST(FlexGrid, HeadingRowsStayInViewWhileDataScrolls)
{
    FlexGrid grid;
    grid.resize(400, 300);
    grid.setRows(2);
    grid.setFixedRows(2);
    grid.setCols(4);
    grid.setText(0, 1, "Name");
    grid.setText(1, 2, "Minute(s)");
    grid.merge(0, 1, 1, 1);
    for (int i = 0; i < 300; ++i)
        grid.addRow({QString("P%1").arg(i), "8"});
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.setActiveCell(250, 1);
    grid.view()->scrollTo(grid.view()->model()->index(250, 1));
    QApplication::processEvents();

    auto* heading = grid.view()->findChild<QTableView*>("FlexGridHeading");
    ASSERT_NE(heading, nullptr);
    EXPECT_TRUE(heading->isVisible());
    // Exactly as tall as the two fixed rows: taller would cover data, shorter would cut off a
    // heading.
    EXPECT_EQ(heading->height(), grid.rowHeight(0) + grid.rowHeight(1));
    EXPECT_EQ(heading->geometry().top(), grid.view()->viewport()->geometry().top());
    EXPECT_EQ(heading->rowAt(1), 0);        // still the heading rows, not the scrolled data
    EXPECT_GT(grid.view()->rowAt(1), 100);  // while the data below has scrolled
    EXPECT_EQ(heading->rowSpan(0, 1), 2);
}

} // namespace

namespace {

// The width a cell's text is fitted to, measured one text at a time through the font: the sum of
// the fractional character advances for Latin-1 texts, the shaped width otherwise, rounded up,
// plus the padding of 8.
int measuredWidth(const QFont& font, const QString& text, bool bold)
{
    QFont f = font;
    f.setBold(bold);
    const QFontMetricsF m(f);
    qreal w = 0;
    // A single character above 255 sends the whole text to the shaped measurement, Latin letters
    // included, so "休息日 Rest" is measured in one piece.
    for (QChar ch : text) {
        if (ch.unicode() > 255)
            return static_cast<int>(std::ceil(m.horizontalAdvance(text))) + 8;
        // Fractions are kept until the end. Two advances of 5.4 make 10.8, rounded up to 11 and 19
        // with the padding; rounding each one first would give 5 + 5 = 10, too narrow for the
        // text.
        w += m.horizontalAdvance(ch);
    }
    return static_cast<int>(std::ceil(w)) + 8;
}

// Fitting all columns in one pass must give the same widths as fitting them singly, and both must
// agree with the plain measurement above, however often a text repeats.
TEST(FlexGrid, FittedWidthsMatchTheTextsMeasuredOneByOne)
{
    struct Case {
        QString text;
        bool bold;
    };
    const Case cases[] = {
        {"0", false},          {"12.5", false},        {"2024-03-04", false}, {"Émile Zoë", false},
        {"工作日", false},     {"工作日", true},       {"休息日 Rest", false}, {"Assembly", true},
        {"a\tb", false},       {"没有排班", false},    {"WWWWWWWW", false},   {"", false},
    };
    // One case per column, each text in many rows (repeated texts are measured once), plus a
    // column of row numbers and one whose only wide text lies under a merge across columns.
    const int n = static_cast<int>(std::size(cases));
    FlexGrid grid;
    grid.setRows(1);
    // Column 0 holds the row numbers, 1 to n the cases, and n + 1 and n + 2 the pair for the
    // merge.
    grid.setCols(n + 3);
    for (int r = 0; r < 1200; ++r) {
        QStringList row;
        for (const Case& k : cases) row << k.text;
        // Column n + 1 stays empty throughout; column n + 2 holds "x" except for the one caption
        // that is covered by the merge below.
        row << QString() << (r == 700 ? "A caption spanning two columns" : "x");
        grid.addRow(row);
    }
    for (int c = 0; c < n; ++c)
        if (cases[c].bold)
            grid.setBold(1, c + 1, grid.rows() - 1, c + 1, true);
    grid.merge(701, n + 1, 701, n + 2); // data row r lies in grid row r + 1

    const std::vector<int> all = grid.data().fitWidths();
    ASSERT_EQ(static_cast<int>(all.size()), grid.cols());
    for (int c = 0; c < grid.cols(); ++c)
        EXPECT_EQ(all[static_cast<std::size_t>(c)], grid.data().fitWidth(c)) << "column " << c;
    for (int c = 0; c < n; ++c)
        EXPECT_EQ(all[static_cast<std::size_t>(c + 1)],
                  cases[c].text.isEmpty() ? 8 : measuredWidth(grid.data().font(), cases[c].text, cases[c].bold))
            << cases[c].text.toStdString();
    // The widest number is found by measuring them all, as the one with the most digits need not
    // be the widest in a font with uneven digits.
    int numbers = 0;
    for (int r = 1; r < grid.rows(); ++r)
        numbers = std::max(numbers, measuredWidth(grid.data().font(), QString::number(r), false));
    EXPECT_EQ(all[0], numbers);
    // Only "x" counts: the caption lies under a merge across columns and is left out.
    EXPECT_EQ(all[static_cast<std::size_t>(n + 2)], measuredWidth(grid.data().font(), "x", false));
}

} // namespace

namespace {

TEST(FlexGrid, AFittedColumnShowsItsTextWhole)
{
    // One text to a column, plain then bold; some have rounded character advances adding up to
    // less than the drawn text.
    const QStringList texts{"Nadia Okafor", "Bob Carter", "Attendance Date", "Night Shift", "Émile Zoë", "李明 Li Ming"};
    const int n = static_cast<int>(texts.size());
    FlexGrid grid;
    grid.resize(1200, 200);
    grid.setRows(1);
    // With six texts that is 13 columns: 0 for the row number, 1 to 6 plain and 7 to 12 bold.
    grid.setCols(2 * n + 1);
    grid.addRow(texts + texts);
    grid.setBold(1, n + 1, 1, 2 * n, true);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.fitAllColumns();
    for (int c = 1; c < grid.cols(); ++c) {
        // Read before the view resizes the same column to its own measure, so the two widths can
        // be compared.
        const int fitted = grid.columnWidth(c);
        grid.view()->resizeColumnToContents(c); // the width the view's own drawing needs
        EXPECT_GE(fitted, grid.view()->columnWidth(c)) << grid.text(1, c).toStdString() << (c > n ? " (bold)" : "");
    }
}

} // namespace

namespace {

// ---- typing into a cell ----

// Keys go where a person's keyboard sends them: to whichever widget has the focus.
void typeKeys(const QString& text)
{
    // The focus is looked up again for each character because the first one may open an editor.
    // With "Late", the "L" goes to the view and "ate" to the editor that took the focus.
    for (QChar ch : text) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClicks(target, QString(ch));
    }
}

void pressKey(Qt::Key key)
{
    QWidget* target = QApplication::focusWidget();
    // A failed ASSERT leaves only this helper; the calling test goes on to its own checks.
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key);
    QApplication::processEvents(); // the editor commits its text once the loop runs again
}

// How editing begins, which decides whether the old text is replaced or kept.
enum class Start { Typing, F2, DoubleClick };

// One run of the typing test: the way in, the keys typed, the key that ends the edit, and the text
// the cell must hold afterwards.
struct TypingCase {
    const char* name;
    CellType type;
    Start start;
    const char* keys;
    Qt::Key finish;
    const char* expected;
};

// Typing straight away replaces "---Rest---" with "Late"; F2 and a double click open the old text
// with the cursor at its end, so "X" gives "---Rest---X". Escape restores the old text. Text and
// combo cells must behave alike.
TEST(FlexGridTyping, TypingStartsAFreshTextWhileF2AndDoubleClickEditTheOldOne)
{
    const TypingCase cases[] = {
        {"typed into a text cell", CellType::Text, Start::Typing, "Late", Qt::Key_Return, "Late"},
        {"typed into a combo cell", CellType::ComboBox, Start::Typing, "Late", Qt::Key_Return, "Late"},
        {"typed, then Escape", CellType::Text, Start::Typing, "Late", Qt::Key_Escape, "---Rest---"},
        {"typed into a combo, then Escape", CellType::ComboBox, Start::Typing, "Late", Qt::Key_Escape, "---Rest---"},
        {"F2 in a text cell", CellType::Text, Start::F2, "X", Qt::Key_Return, "---Rest---X"},
        {"F2 in a combo cell", CellType::ComboBox, Start::F2, "X", Qt::Key_Return, "---Rest---X"},
        {"double click on a text cell", CellType::Text, Start::DoubleClick, "X", Qt::Key_Return, "---Rest---X"},
        {"double click on a combo cell", CellType::ComboBox, Start::DoubleClick, "X", Qt::Key_Return, "---Rest---X"},
    };
    for (const TypingCase& k : cases) {
        SCOPED_TRACE(k.name);
        FlexGrid grid;
        grid.resize(400, 200);
        grid.setRows(1);
        grid.setCols(3);
        grid.setColumnCellType(2, k.type);
        grid.setComboList(2, {"---Rest---", "---Keys---", "Early", "Late"});
        grid.addRow({"Ann", "---Rest---"});
        grid.addRow({"Bob", "Early"});
        grid.show();
        // The key helpers ask for the focus widget, and there is none until one of the
        // application's windows is active.
        QApplication::setActiveWindow(&grid);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
        QSignalSpy edits(&grid, &FlexGrid::cellEdited);
        QTableView* v = grid.view();
        const QRect cell = v->visualRect(v->model()->index(1, 2));
        // Makes the cell current first, so that the typed keys and F2 apply to it.
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_EQ(grid.activeRow(), 1);
        ASSERT_EQ(grid.activeCol(), 2);
        switch (k.start) {
        case Start::Typing: break;
        case Start::F2: pressKey(Qt::Key_F2); break;
        case Start::DoubleClick: // its second press arrives as the double click
            QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, cell.center());
            break;
        }
        typeKeys(QString::fromLatin1(k.keys));
        pressKey(k.finish);
        EXPECT_EQ(grid.text(1, 2).toStdString(), k.expected);
        // An expected text equal to the old one means the edit was abandoned, and then no signal
        // may come; otherwise there is exactly one, however many keys were typed.
        EXPECT_EQ(edits.count(), std::string(k.expected) == "---Rest---" ? 0 : 1);
        EXPECT_EQ(grid.text(2, 2).toStdString(), "Early");
    }
}

} // namespace

namespace {

// ---- heading rows over a grid scrolled sideways ----

// A month-view shaped grid: two heading rows (weekday, day) over 31 day columns, far wider
// than the window, and enough rows for a vertical scroll bar. The data cells name their day.
struct MonthGrid {
    FlexGrid grid;
    QTableView* heading = nullptr;
    // Columns 1 to 4 describe the worker and column 5 + k holds day k + 1, so the last day is
    // column 35. The grid is filled with redraw off and shown from here, so a test only has to
    // wait for its window.
    MonthGrid()
    {
        grid.resize(700, 400);
        grid.setRedraw(false);
        grid.setCols(5 + 31);
        grid.setRows(2);
        grid.setFixedRows(2);
        grid.setText(1, 2, "Name");
        for (int k = 0; k < 31; ++k) {
            const QDate day(2020, 12, k + 1);
            grid.setText(0, 5 + k, day.toString("dddd"));
            grid.setText(1, 5 + k, day.toString("d MMM"));
            grid.merge(0, 5 + k, 0, 5 + k); // a single cell merges nothing
        }
        grid.merge(0, 1, 1, 4); // the fixed rows' merged corner
        for (int i = 0; i < 40; ++i) {
            QStringList row{QString::number(i), QString("Worker %1").arg(i), "0001", "Sales"};
            for (int k = 0; k < 31; ++k) row << QString("day %1").arg(k + 1);
            grid.addRow(row);
        }
        grid.fitAllColumns();
        // After the fitting, so that the zero width stands and column 1 stays hidden.
        grid.setColumnWidth(1, 0);
        grid.setRedraw(true);
        grid.show();
        // Null if the view has no such child; the test asserts on it before using it.
        heading = grid.view()->findChild<QTableView*>("FlexGridHeading");
    }
    QScrollBar* bar() const { return grid.view()->horizontalScrollBar(); }
};

// What a person sees: the heading strip covers the data's width, and every column whose data
// shows has its own two heading cells standing exactly over it.
void expectHeadingsOverTheirColumns(const MonthGrid& m)
{
    // Positions are compared for data row 2, the first below the headings; a column's left and
    // right edges are the same in whichever row they are taken.
    QTableView* view = m.grid.view();
    const QRect viewport = view->viewport()->geometry();
    EXPECT_EQ(m.heading->geometry().left(), viewport.left());
    EXPECT_EQ(m.heading->geometry().width(), viewport.width());
    int checked = 0;
    for (int c = 5; c < m.grid.cols(); ++c) {
        const QRect data = view->visualRect(view->model()->index(2, c));
        // Columns wholly outside the viewport are passed over; one that is cut off at an edge is
        // still checked.
        if (data.right() < 0 || data.left() >= view->viewport()->width())
            continue;
        for (int r = 0; r < 2; ++r) {
            const QRect head = m.heading->visualRect(view->model()->index(r, c));
            EXPECT_EQ(head.left(), data.left()) << "column " << c << " heading row " << r;
            EXPECT_EQ(head.right(), data.right()) << "column " << c << " heading row " << r;
        }
        // The opposite question: the heading is asked which column stands over the middle of the
        // data, which also catches a strip that draws in the right place but answers for another
        // column.
        const int x = data.center().x();
        EXPECT_EQ(m.heading->columnAt(x), c);
        ++checked;
    }
    // Without this the loop could skip all columns and the check would pass having compared
    // nothing.
    EXPECT_GT(checked, 3);
}

// A named way to reach the right end; the name shows up in the failure trace. The function is a
// plain pointer, so the lambdas given for it cannot capture anything.
struct ScrollWay {
    const char* name;
    void (*scroll)(MonthGrid&);
};

void clickUntilTheEnd(QScrollBar* bar, QPoint at)
{
    // The limit of 100 clicks ends the loop even if the bar does not move; the caller then finds
    // that the maximum was not reached.
    for (int n = 0; n < 100 && bar->value() < bar->maximum(); ++n)
        QTest::mouseClick(bar, Qt::LeftButton, {}, at);
}

// The heading strip scrolls separately from the data and has to end at the same offset. The right
// end is where a difference in their ranges would show, so each way of getting there is tried on a
// fresh, unscrolled grid.
TEST(FlexGridHeading, ScrolledFullyRightEachHeadingStandsOverItsOwnColumn)
{
    const ScrollWay ways[] = {
        {"the scroll bar's right arrow", [](MonthGrid& m) {
             clickUntilTheEnd(m.bar(), QPoint(m.bar()->width() - 4, m.bar()->height() / 2));
         }},
        {"the scroll bar's trough", [](MonthGrid& m) {
             // 30 pixels from the end is left of the arrow button, so the click falls in the
             // trough and moves by a page.
             clickUntilTheEnd(m.bar(), QPoint(m.bar()->width() - 30, m.bar()->height() / 2));
         }},
        {"the handle dragged to the right end", [](MonthGrid& m) {
             QScrollBar* bar = m.bar();
             const int y = bar->height() / 2;
             QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(30, y));
             // The event names the left button as held, which makes the move a drag. It goes 50
             // pixels past the end of the bar, and the value stops at the maximum.
             QMouseEvent move(QEvent::MouseMove, QPointF(bar->width() + 50, y), bar->mapToGlobal(QPointF(bar->width() + 50, y)),
                              Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(bar, &move);
             QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() + 50, y));
         }},
        {"End pressed in the grid", [](MonthGrid& m) {
             m.grid.view()->setFocus();
             QTest::keyClick(m.grid.view(), Qt::Key_End);
         }},
    };
    for (const ScrollWay& way : ways) {
        SCOPED_TRACE(way.name);
        MonthGrid m;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m.grid));
        ASSERT_NE(m.heading, nullptr);
        // With nothing to scroll, the later check that the value equals the maximum would hold
        // trivially.
        ASSERT_GT(m.bar()->maximum(), 0);
        way.scroll(m);
        QApplication::processEvents();
        ASSERT_EQ(m.bar()->value(), m.bar()->maximum());
        expectHeadingsOverTheirColumns(m);
        // A repaint, and a step back and forth, keep them in place.
        m.grid.repaint();
        QApplication::processEvents();
        expectHeadingsOverTheirColumns(m);
        // A step left by the arrow, then one right, which must land on the maximum again.
        QTest::mouseClick(m.bar(), Qt::LeftButton, {}, QPoint(4, m.bar()->height() / 2));
        expectHeadingsOverTheirColumns(m);
        QTest::mouseClick(m.bar(), Qt::LeftButton, {}, QPoint(m.bar()->width() - 4, m.bar()->height() / 2));
        ASSERT_EQ(m.bar()->value(), m.bar()->maximum());
        expectHeadingsOverTheirColumns(m);
        // So does a wider window, which changes how far the end is.
        m.grid.resize(900, 400);
        // The new size has to be processed first, because the maximum read on the next line
        // depends on it.
        QApplication::processEvents();
        m.bar()->setValue(m.bar()->maximum());
        expectHeadingsOverTheirColumns(m);
    }
}

} // namespace
