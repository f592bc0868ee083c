// The fixed columns of a grid stay over their rows while the data scrolls sideways, as the fixed
// rows stay over their columns while it scrolls down; the scroll bar steps by whole columns, and
// the cell the keys move to is never one hidden under the fixed strips.

#include "tessaly/grid/flex_grid.h"
#include "tests/support/fixed_strips.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace tessaly::grid;
using tessaly::testing::clickTrough;
using tessaly::testing::kScrollFullyRight;
using tessaly::testing::Scroll_Way;

namespace {

constexpr int kDays = 31;
constexpr int kStaff = 40;

// A month-view shaped grid: two fixed rows (weekday, day) over 31 day columns, far wider than
// the window, and more staff rows than it shows. With one fixed column only the row numbers stay;
// with two, the staff number in column 1 stays too.
struct WideGrid {
    FlexGrid grid;
    QTableView* view = nullptr;
    QTableView* columns = nullptr;
    QTableView* corner = nullptr;

    explicit WideGrid(int fixedCols)
    {
        grid.resize(700, 400);
        grid.setRedraw(false);
        grid.setCols(5 + kDays);
        grid.setRows(2);
        grid.setFixedRows(2);
        grid.setFixedCols(fixedCols);
        grid.setText(1, 1, "Staff No");
        grid.setText(1, 2, "Name");
        for (int k = 0; k < kDays; ++k) {
            grid.setText(0, 5 + k, "Wednesday");
            grid.setText(1, 5 + k, QString("%1 Dec").arg(k + 1));
        }
        for (int i = 0; i < kStaff; ++i) {
            QStringList row{QString("%1").arg(100 + i), QString("Worker %1").arg(i), "Sales", "x"};
            for (int k = 0; k < kDays; ++k) row << QString("day %1").arg(k + 1);
            grid.addRow(row);
        }
        grid.fitAllColumns();
        if (fixedCols == 1)
            grid.setColumnWidth(1, 0); // the hidden key column of the month view
        grid.setRedraw(true);
        grid.show();
        view = grid.view();
        columns = view->findChild<QTableView*>("FlexGridFixedColumns");
        corner = view->findChild<QTableView*>("FlexGridCorner");
    }
    QScrollBar* across() const { return view->horizontalScrollBar(); }
    QScrollBar* down() const { return view->verticalScrollBar(); }
    QModelIndex index(int row, int col) const { return view->model()->index(row, col); }
    int fixedWidth() const { return tessaly::testing::fixedWidthOf(grid); }
    int headingHeight() const { return tessaly::testing::fixedHeightOf(grid); }
    // The first scrolling column whose cells show right of the fixed columns.
    int firstShownColumn() const
    {
        for (int c = grid.fixedCols(); c < grid.cols(); ++c)
            if (!view->isColumnHidden(c) && view->visualRect(index(2, c)).right() >= fixedWidth())
                return c;
        return -1;
    }
};

// What the clerk sees of the fixed columns, and the corner's first cell.
void expectFixedColumnsOverTheirRows(const WideGrid& g)
{
    tessaly::testing::expectFixedColumnsOverTheirRows(g.grid);
    EXPECT_EQ(g.corner->indexAt(QPoint(2, 2)), g.index(0, 0));
    EXPECT_EQ(g.columns->indexAt(QPoint(2, g.headingHeight() + 2)).data().toString(),
              g.grid.text(g.view->rowAt(g.headingHeight() + 2), 0));
}

TEST(FlexGridFixedColumns, ScrolledFullyRightTheFixedColumnsStayOverTheirRows)
{
    for (const int fixedCols : {1, 2}) {
        for (const Scroll_Way& way : kScrollFullyRight) {
            SCOPED_TRACE(std::string(way.name) + ", fixed columns " + std::to_string(fixedCols));
            WideGrid g(fixedCols);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&g.grid));
            ASSERT_NE(g.columns, nullptr);
            ASSERT_NE(g.corner, nullptr);
            g.grid.setActiveCell(2, 5);
            ASSERT_GT(g.across()->maximum(), 0);
            way.scroll(g.grid);
            QApplication::processEvents();
            ASSERT_EQ(g.across()->value(), g.across()->maximum());
            expectFixedColumnsOverTheirRows(g);
            // The last day shows whole, right of the fixed columns.
            const QRect last = g.view->visualRect(g.index(2, g.grid.cols() - 1));
            EXPECT_LE(last.right(), g.view->viewport()->width());
            // Scrolled down as well, the row numbers go with their rows.
            g.view->setFocus();
            QTest::keyClick(g.view, Qt::Key_End, Qt::ControlModifier);
            QApplication::processEvents();
            ASSERT_GT(g.down()->value(), 0);
            expectFixedColumnsOverTheirRows(g);
            // A wider window keeps them in place.
            g.grid.resize(900, 400);
            QApplication::processEvents();
            expectFixedColumnsOverTheirRows(g);
        }
    }
}

TEST(FlexGridFixedColumns, EachStepOfTheScrollBarShowsAWholeColumnAtTheFixedEdge)
{
    WideGrid g(1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g.grid));
    QScrollBar* bar = g.across();
    const QPoint rightArrow(bar->width() - 4, bar->height() / 2);
    const QPoint leftArrow(4, bar->height() / 2);
    ASSERT_EQ(g.firstShownColumn(), 2); // column 1 is hidden
    for (const int expected : {3, 4, 5, 6}) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, rightArrow);
        EXPECT_EQ(g.firstShownColumn(), expected);
        EXPECT_EQ(g.view->visualRect(g.index(2, expected)).left(), g.fixedWidth());
    }
    QTest::mouseClick(bar, Qt::LeftButton, {}, leftArrow);
    EXPECT_EQ(g.firstShownColumn(), 5);
    EXPECT_EQ(g.view->visualRect(g.index(2, 5)).left(), g.fixedWidth());
    // A page across the trough: the column at the fixed edge still starts there, and one the
    // page had in view is still in view.
    const int before = g.firstShownColumn();
    clickTrough(bar);
    const int first = g.firstShownColumn();
    EXPECT_GT(first, before + 1);
    if (bar->value() < bar->maximum())
        EXPECT_EQ(g.view->visualRect(g.index(2, first)).left(), g.fixedWidth());
}

TEST(FlexGridFixedColumns, TheCurrentCellNeverHidesUnderTheFixedStrips)
{
    WideGrid g(1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g.grid));
    g.grid.setActiveCell(2, 5);
    g.view->setFocus();
    QTest::keyClick(g.view, Qt::Key_End);
    QTest::keyClick(g.view, Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
    ASSERT_EQ(g.across()->value(), g.across()->maximum());
    ASSERT_EQ(g.down()->value(), g.down()->maximum());
    const QRect viewport = g.view->viewport()->rect();
    // Back to the first day and up to the first row, key by key: the current cell shows whole,
    // right of the row numbers and under the headings, at every step.
    while (g.grid.activeCol() > 5) {
        QTest::keyClick(g.view, Qt::Key_Left);
        const QRect cell = g.view->visualRect(g.view->currentIndex());
        EXPECT_GE(cell.left(), g.fixedWidth()) << "column " << g.grid.activeCol();
        EXPECT_LE(cell.right(), viewport.right() + 1) << "column " << g.grid.activeCol();
    }
    while (g.grid.activeRow() > 2) {
        QTest::keyClick(g.view, Qt::Key_Up);
        const QRect cell = g.view->visualRect(g.view->currentIndex());
        EXPECT_GE(cell.top(), g.headingHeight()) << "row " << g.grid.activeRow();
    }
    EXPECT_EQ(g.grid.activeCol(), 5);
    EXPECT_EQ(g.grid.activeRow(), 2);
}

TEST(FlexGridFixedColumns, TheFixedStripsLeaveTheDataWhereItIs)
{
    WideGrid g(1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g.grid));
    g.view->setFocus();
    QTest::keyClick(g.view, Qt::Key_End);
    QTest::keyClick(g.view, Qt::Key_PageDown);
    QApplication::processEvents();
    const int across = g.across()->value();
    const int down = g.down()->value();
    ASSERT_GT(across, 0);
    ASSERT_GT(down, 0);
    // A click on a row number makes that row current without scrolling back to the left.
    const int row = g.view->rowAt(g.headingHeight() + 30);
    const QRect number = g.columns->visualRect(g.index(row, 0));
    QTest::mouseClick(g.columns->viewport(), Qt::LeftButton, {}, number.center());
    EXPECT_EQ(g.grid.activeRow(), row);
    EXPECT_EQ(g.across()->value(), across);
    EXPECT_EQ(g.down()->value(), down);
    // The wheel turned over the row numbers scrolls the data, and the numbers with it.
    const QPoint at = number.center();
    QWheelEvent wheel(at, g.columns->viewport()->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(g.columns->viewport(), &wheel);
    QApplication::processEvents();
    EXPECT_GT(g.down()->value(), down);
    expectFixedColumnsOverTheirRows(g);
}

} // namespace

namespace {

TEST(FlexGridFixedColumns, AKeyTypedAfterTheScrollBarTookTheDataAwayBringsTheCurrentCellBack)
{
    for (const Qt::Key start : {Qt::Key_L, Qt::Key_F2}) {
        WideGrid g(1);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&g.grid));
        QApplication::setActiveWindow(&g.grid);
        g.grid.setActiveCell(3, 6);
        g.view->setFocus();
        for (int n = 0; n < 100 && g.across()->value() < g.across()->maximum(); ++n) tessaly::testing::clickTrough(g.across());
        ASSERT_LT(g.view->visualRect(g.index(3, 6)).right(), g.fixedWidth()); // gone under the row numbers
        QTest::keyClick(g.view, start);
        const QRect cell = g.view->visualRect(g.index(3, 6));
        EXPECT_GE(cell.left(), g.fixedWidth());
        QWidget* editor = g.view->indexWidget(g.index(3, 6));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->geometry().left(), cell.left());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(g.grid.text(3, 6), "day 2");
    }
}

} // namespace
