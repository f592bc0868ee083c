// The heading rows of a grid stay over their columns however the data is scrolled, down, across
// or both, with the corner over the fixed columns and one scroll bar each way; the keys never
// leave the current cell on a fixed row or column, and Home and Ctrl+Home bring the data back
// to its start.

#include "tessaly/grid/flex_grid.h"
#include "tests/support/fixed_strips.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace tessaly::grid;
using namespace tessaly::testing;

namespace {

constexpr int kCols = 30;
constexpr int kDataRows = 60;

// A result-shaped grid far wider and longer than its window: `fixedRows` heading rows (the
// second one of units, one heading merged over both) and `fixedCols` fixed columns. One data
// column is hidden, as in the result grids; with one fixed column the first data column is
// hidden too, as the month view hides its key column.
struct Frozen_Grid {
    FlexGrid grid;
    QTableView* view = nullptr;

    Frozen_Grid(int fixedRows, int fixedCols)
    {
        grid.resize(600, 360);
        grid.setRedraw(false);
        grid.setCols(kCols);
        grid.setRows(fixedRows);
        grid.setFixedRows(fixedRows);
        grid.setFixedCols(fixedCols);
        for (int c = 1; c < kCols; ++c) {
            grid.setText(0, c, QString("Heading %1").arg(c));
            if (fixedRows > 1)
                grid.setText(1, c, "Minute(s)");
        }
        if (fixedRows > 1)
            grid.merge(0, 3, 1, 3);
        for (int i = 0; i < kDataRows; ++i) {
            QStringList row;
            for (int c = 1; c < kCols; ++c) row << QString("r%1 c%2").arg(i).arg(c);
            const int r = grid.addRow(row);
            grid.setText(r, 0, QString::number(i + 1));
        }
        grid.fitAllColumns();
        grid.setColumnWidth(8, 0);
        if (fixedCols == 1)
            grid.setColumnWidth(1, 0);
        grid.setRedraw(true);
        grid.show();
        view = grid.view();
    }
    QScrollBar* across() const { return view->horizontalScrollBar(); }
    QScrollBar* down() const { return view->verticalScrollBar(); }
    int firstRow() const { return grid.fixedRows(); }
    int firstCol() const
    {
        int c = grid.fixedCols();
        while (grid.columnWidth(c) == 0) ++c;
        return c;
    }
    // Everything the clerk must see, wherever the data is scrolled to.
    void expectStripsInPlace() const
    {
        expectFixedRowsOverTheirColumns(grid);
        if (grid.fixedCols() > 0)
            expectFixedColumnsOverTheirRows(grid);
        expectOneScrollBarEachWay(grid);
    }
};

struct Shape {
    int fixedRows;
    int fixedCols;
};
const Shape kShapes[] = {{1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}};

std::string shapeName(const Shape& s)
{
    return "fixed rows " + std::to_string(s.fixedRows) + ", fixed columns " + std::to_string(s.fixedCols);
}

void acrossByTheTrough(FlexGrid& g)
{
    QScrollBar* bar = g.view()->horizontalScrollBar();
    for (int n = 0; n < 100 && bar->value() < bar->maximum(); ++n) clickTrough(bar);
}

} // namespace

TEST(FlexGridFixedRows, HeadingsStayOverTheirColumnsScrolledDownAcrossOrBoth)
{
    struct Way {
        const char* name;
        std::vector<void (*)(FlexGrid&)> steps;
        bool down;
        bool across;
    };
    std::vector<Way> ways;
    for (const Scroll_Way& d : kScrollDown) ways.push_back({d.name, {d.scroll}, true, false});
    ways.push_back({"the wheel turned sideways", {[](FlexGrid& g) { turnWheel(g, QPoint(-3, 0)); }}, false, true});
    ways.push_back({"across by the trough, then down by the wheel", {acrossByTheTrough, kScrollDown[1].scroll}, true, true});
    ways.push_back({"Page Down, then End", {kScrollDown[0].scroll, [](FlexGrid& g) { QTest::keyClick(g.view(), Qt::Key_End); }},
                    true, true});
    ways.push_back({"the down arrow of the scroll bar, then the sideways wheel",
                    {kScrollDown[3].scroll, [](FlexGrid& g) { turnWheel(g, QPoint(-3, 0)); }}, true, true});
    for (const Shape& shape : kShapes) {
        for (const Way& way : ways) {
            SCOPED_TRACE(shapeName(shape) + ", " + way.name);
            Frozen_Grid f(shape.fixedRows, shape.fixedCols);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.grid));
            f.grid.setActiveCell(f.firstRow(), f.firstCol());
            for (auto step : way.steps) {
                step(f.grid);
                QApplication::processEvents();
                f.expectStripsInPlace();
                expectCurrentCellIsData(f.grid);
            }
            if (way.down) {
                EXPECT_GT(f.down()->value(), 0);
            }
            if (way.across) {
                EXPECT_GT(f.across()->value(), 0);
            }
            // A repaint and a wider window keep them in place.
            f.grid.repaint();
            f.grid.resize(760, 400);
            QApplication::processEvents();
            f.expectStripsInPlace();
        }
    }
}

TEST(FlexGridFixedRows, KeysKeepTheCurrentCellOnTheDataAndHomeBringsItsStartBack)
{
    // Start and end cells count from the first data row and column; -1 leaves that unchecked.
    struct Key_Case {
        const char* name;
        int fromRow, fromCol;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int toRow, toCol;
        bool acrossAtStart, downAtStart;
        bool shown = true; // the current cell shows whole afterwards
    };
    const int last = kCols; // stands for the last column
    const Key_Case cases[] = {
        {"Home", 30, 12, Qt::Key_Home, {}, 30, 0, true, false},
        {"Ctrl+Home", 40, 12, Qt::Key_Home, Qt::ControlModifier, 0, 0, true, true},
        // Without fixed columns the key moves nothing, and so scrolls nothing.
        {"Left on the first data column", 30, 0, Qt::Key_Left, {}, 30, 0, false, false, false},
        {"Up on the first data row", 0, 12, Qt::Key_Up, {}, 0, 12, false, true},
        {"Page Up near the top", 3, 12, Qt::Key_PageUp, {}, 0, 12, false, true},
        {"Tab at the end of a row", 30, last, Qt::Key_Tab, {}, 31, 0, true, false},
        {"Shift+Tab on the first data column", 30, 0, Qt::Key_Backtab, {}, -1, -1, false, false},
        {"Page Down", 0, 12, Qt::Key_PageDown, {}, -1, 12, false, false},
        {"Ctrl+End", 0, 0, Qt::Key_End, Qt::ControlModifier, kDataRows - 1, last, false, false},
    };
    for (const Shape& shape : kShapes) {
        Frozen_Grid f(shape.fixedRows, shape.fixedCols);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.grid));
        QApplication::setActiveWindow(&f.grid);
        f.view->setFocus();
        const auto col = [&](int c) { return c == last ? kCols - 1 : f.firstCol() + c; };
        for (const Key_Case& k : cases) {
            SCOPED_TRACE(shapeName(shape) + ", " + k.name);
            // The data scrolled away from its start first, by the scroll bars.
            f.grid.setActiveCell(f.firstRow() + k.fromRow, col(k.fromCol));
            acrossByTheTrough(f.grid);
            clickTrough(f.down());
            QApplication::processEvents();
            ASSERT_GT(f.across()->value(), 0);
            ASSERT_GT(f.down()->value(), 0);
            QTest::keyClick(f.view, k.key, k.mods);
            QApplication::processEvents();
            expectCurrentCellIsData(f.grid);
            if (k.toRow >= 0) {
                EXPECT_EQ(f.grid.activeRow(), f.firstRow() + k.toRow);
            }
            if (k.toCol >= 0) {
                EXPECT_EQ(f.grid.activeCol(), col(k.toCol));
            }
            if (k.acrossAtStart) {
                EXPECT_EQ(f.across()->value(), f.across()->minimum());
            }
            if (k.downAtStart) {
                EXPECT_EQ(f.down()->value(), f.down()->minimum());
            }
            // The current cell shows whole, right of the fixed columns and under the headings.
            const QRect cell = f.view->visualRect(f.view->currentIndex());
            if (k.shown || shape.fixedCols > 0) {
                EXPECT_GE(cell.left(), fixedWidthOf(f.grid));
                EXPECT_LE(cell.right(), f.view->viewport()->width());
                EXPECT_GE(cell.top(), fixedHeightOf(f.grid));
                EXPECT_LE(cell.bottom(), f.view->viewport()->height());
            }
            f.expectStripsInPlace();
        }
        // After a click on a row number, the next key goes on in the data.
        if (shape.fixedCols > 0) {
            SCOPED_TRACE(shapeName(shape) + ", Down after a click on a row number");
            QTableView* columns = fixedColumnsOf(f.grid);
            const int row = f.view->rowAt(fixedHeightOf(f.grid) + 30);
            QTest::mouseClick(columns->viewport(), Qt::LeftButton, {}, columns->visualRect(f.view->model()->index(row, 0)).center());
            EXPECT_EQ(f.grid.activeRow(), row);
            QTest::keyClick(f.view, Qt::Key_Down);
            EXPECT_EQ(f.grid.activeRow(), row + 1);
            expectCurrentCellIsData(f.grid);
        }
    }
}

TEST(FlexGridFixedRows, ADragPastTheFixedStripsEndsOnTheDataAndKeepsWhatItSwept)
{
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shapeName(shape));
        Frozen_Grid f(shape.fixedRows, shape.fixedCols);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.grid));
        QWidget* vp = f.view->viewport();
        const QModelIndex from = f.view->model()->index(f.firstRow() + 3, f.firstCol() + 3);
        const QPoint start = f.view->visualRect(from).center();
        const QPoint corner(3, 3); // over the corner: the headings and the fixed columns
        QTest::mousePress(vp, Qt::LeftButton, {}, start);
        for (int n = 1; n <= 4; ++n) {
            const QPoint at = start + (corner - start) * n / 4;
            QMouseEvent move(QEvent::MouseMove, at, vp->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &move);
        }
        QTest::mouseRelease(vp, Qt::LeftButton, {}, corner);
        QApplication::processEvents();
        expectCurrentCellIsData(f.grid);
        EXPECT_EQ(f.grid.activeRow(), f.firstRow());
        EXPECT_EQ(f.grid.activeCol(), f.firstCol());
        QItemSelectionModel* selection = f.view->selectionModel();
        EXPECT_TRUE(selection->isSelected(from));
        EXPECT_TRUE(selection->isSelected(f.view->currentIndex()));
    }
}
