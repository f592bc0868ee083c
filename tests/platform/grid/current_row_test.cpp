// The grid's current cell as the user moves it: keys and the mouse report each move once,
// after the view has selected for it; keys stop at the first row under the headings; the
// grid's own calls report nothing.

#include "tessaly/grid/flex_grid.h"

#include <QAbstractItemModel>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace tessaly::grid;

namespace {

constexpr int kLast = 40; // data rows 1..40 under one heading row

struct CurrentRow : ::testing::Test {
    FlexGrid grid;
    void SetUp() override
    {
        grid.resize(500, 300); // about a dozen rows in view
        grid.setReadOnly(true);
        grid.setRows(1);
        grid.setCols(3);
        grid.setText(0, 1, "Name");
        for (int r = 1; r <= kLast; ++r) grid.addRow({QString("P%1").arg(r), "x"});
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }
    QRect cell(QTableView* v, int row, int col) const { return v->visualRect(v->model()->index(row, col)); }
    void click(int row, int col) { QTest::mouseClick(grid.view()->viewport(), Qt::LeftButton, {}, cell(grid.view(), row, col).center()); }
    int viewRow() const { return grid.view()->currentIndex().row(); }
};

} // namespace

TEST_F(CurrentRow, KeysMoveTheCurrentCellAndReportEachMoveOnce)
{
    struct Case {
        const char* name;
        int from;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int to;        // -1: somewhere below `from`
        bool reported; // false: the key moved nothing
    };
    const Case cases[] = {
        {"Down", 5, Qt::Key_Down, {}, 6, true},
        {"Up", 5, Qt::Key_Up, {}, 4, true},
        {"Up on the first row stays", 1, Qt::Key_Up, {}, 1, true},
        {"PageUp near the top stops at the first row", 3, Qt::Key_PageUp, {}, 1, true},
        {"Ctrl+Home", 20, Qt::Key_Home, Qt::ControlModifier, 1, true},
        {"Ctrl+End", 2, Qt::Key_End, Qt::ControlModifier, kLast, true},
        {"Home keeps the row", 7, Qt::Key_Home, {}, 7, true},
        {"End keeps the row", 7, Qt::Key_End, {}, 7, true},
        {"PageDown", 1, Qt::Key_PageDown, {}, -1, true},
        {"Down on the last row", kLast, Qt::Key_Down, {}, kLast, false},
    };
    // What a window does in reply: select the row whole.
    QObject::connect(&grid, &FlexGrid::currentCellMoved, &grid, [this](int row) { grid.selectRange(row, 0, row, 2); });
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        click(k.from, 1);
        ASSERT_EQ(grid.activeRow(), k.from);
        QSignalSpy moved(&grid, &FlexGrid::currentCellMoved);
        QTest::keyClick(grid.view(), k.key, k.mods);
        const int to = k.to < 0 ? grid.activeRow() : k.to;
        if (k.to < 0) EXPECT_GT(to, k.from + 3);
        EXPECT_EQ(grid.activeRow(), to);
        EXPECT_EQ(viewRow(), to); // what the grid reports is what the view shows
        ASSERT_EQ(moved.count(), k.reported ? 1 : 0);
        if (k.reported) {
            EXPECT_EQ(moved.at(0).at(0).toInt(), to);
            EXPECT_EQ(moved.at(0).at(1).toInt(), grid.view()->currentIndex().column());
        }
        // The reply's selection stands: the view selected for the key before it was reported.
        const auto selected = grid.view()->selectionModel()->selectedIndexes();
        EXPECT_EQ(selected.size(), 3);
        for (const QModelIndex& i : selected) EXPECT_EQ(i.row(), to);
    }
}

TEST_F(CurrentRow, TheMouseReportsTheRowItPressesAndDragsTo)
{
    QSignalSpy moved(&grid, &FlexGrid::currentCellMoved);
    QSignalSpy clicked(&grid, &FlexGrid::cellClicked);
    click(4, 2);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.at(0).at(0).toInt(), 4);
    EXPECT_EQ(clicked.count(), 1);
    click(4, 1); // the same row again: a move within the row and a click
    EXPECT_EQ(moved.count(), 2);
    EXPECT_EQ(moved.at(1).at(1).toInt(), 1);
    EXPECT_EQ(clicked.count(), 2);
    click(4, 1); // the same cell: only the click
    EXPECT_EQ(moved.count(), 2);
    EXPECT_EQ(clicked.count(), 3);

    // Pressed on one row and released on another: no click, but the grid and its window learn
    // of the row the current cell ends on.
    QWidget* vp = grid.view()->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, cell(grid.view(), 6, 1).center());
    QTest::mouseMove(vp, cell(grid.view(), 8, 1).center());
    QTest::mouseRelease(vp, Qt::LeftButton, {}, cell(grid.view(), 8, 1).center());
    EXPECT_EQ(clicked.count(), 3);
    EXPECT_EQ(grid.activeRow(), 8);
    ASSERT_GE(moved.count(), 4);
    EXPECT_EQ(moved.last().at(0).toInt(), 8);

    // A click on the heading row reaches it: the window decides what that does.
    auto* heading = grid.view()->findChild<QTableView*>("FlexGridHeading");
    ASSERT_NE(heading, nullptr);
    QTest::mouseClick(heading->viewport(), Qt::LeftButton, {}, cell(heading, 0, 1).center());
    EXPECT_EQ(clicked.last().at(0).toInt(), 0);
    EXPECT_EQ(grid.activeRow(), 0);
    // The next key goes on under the heading.
    QTest::keyClick(grid.view(), Qt::Key_Down);
    EXPECT_EQ(grid.activeRow(), 1);
    EXPECT_EQ(moved.last().at(0).toInt(), 1);
}

TEST_F(CurrentRow, TheGridsOwnCallsReportNothing)
{
    click(10, 1);
    QSignalSpy moved(&grid, &FlexGrid::currentCellMoved);
    grid.setActiveCell(12, 1);
    grid.userClick(3, 2);
    grid.removeRow(3);          // the view moves its current cell off the removed row
    grid.addRow({"P99", "x"});
    grid.setRedraw(false);
    grid.setRows(5);
    grid.setRedraw(true);
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(grid.activeRow(), viewRow());
    // Without rows under the heading a key has nowhere to go.
    grid.setRows(1);
    QTest::keyClick(grid.view(), Qt::Key_Down);
    QTest::keyClick(grid.view(), Qt::Key_Up);
    EXPECT_EQ(grid.activeRow(), 0);
}

