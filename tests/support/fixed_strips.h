#pragma once
// A grid scrolled the ways a clerk scrolls it, and what the clerk must then see: the fixed
// columns down the left of the data, each row's fixed cells level with its data, the heading
// rows over their columns, the corner over both, and one scroll bar each way.

#include "tessaly/grid/flex_grid.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>

namespace tessaly::testing {

inline QTableView* fixedColumnsOf(const grid::FlexGrid& g) { return g.view()->findChild<QTableView*>("FlexGridFixedColumns"); }
inline QTableView* fixedCornerOf(const grid::FlexGrid& g) { return g.view()->findChild<QTableView*>("FlexGridCorner"); }
inline QTableView* headingOf(const grid::FlexGrid& g) { return g.view()->findChild<QTableView*>("FlexGridHeading"); }

// The view that paints a point of the data's viewport: the topmost of the data view and the
// fixed strips over it.
inline QTableView* stripAt(const grid::FlexGrid& g, QPoint inViewport)
{
    QTableView* view = g.view();
    QWidget* w = view->childAt(view->viewport()->mapTo(view, inViewport));
    while (w && !qobject_cast<QTableView*>(w)) w = w->parentWidget();
    return qobject_cast<QTableView*>(w);
}

// Whether the cell a view shows at `at` is (row, col) or a merge that covers it.
inline bool covers(const QTableView* v, const QModelIndex& at, int row, int col)
{
    return at.isValid() && at.row() <= row && row < at.row() + v->rowSpan(at.row(), at.column()) &&
           at.column() <= col && col < at.column() + v->columnSpan(at.row(), at.column());
}

inline int fixedWidthOf(const grid::FlexGrid& g)
{
    int w = 0;
    for (int c = 0; c < g.fixedCols(); ++c) w += g.columnWidth(c);
    return w;
}

inline int fixedHeightOf(const grid::FlexGrid& g)
{
    int h = 0;
    for (int r = 0; r < g.fixedRows(); ++r) h += g.rowHeight(r);
    return h;
}

// A click in the scroll bar's trough beyond the handle, wherever the handle is.
inline void clickTrough(QScrollBar* bar, bool forward = true)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    const QRect trough = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                      forward ? QStyle::SC_ScrollBarAddPage : QStyle::SC_ScrollBarSubPage, bar);
    QTest::mouseClick(bar, Qt::LeftButton, {}, trough.center());
}

// The ways to scroll a grid fully right.
struct Scroll_Way {
    const char* name;
    void (*scroll)(grid::FlexGrid&);
};

// A wheel turned over the data by `notches`; down and right are negative, as the wheel reports.
inline void turnWheel(grid::FlexGrid& g, QPoint notches)
{
    QWidget* vp = g.view()->viewport();
    const QPointF at = QRectF(vp->rect()).center();
    QWheelEvent wheel(at, vp->mapToGlobal(at), {}, notches * 120, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(vp, &wheel);
    QApplication::processEvents();
}

// The ways to scroll a grid down, a page or a few rows.
inline const Scroll_Way kScrollDown[] = {
    {"Page Down pressed in the grid", [](grid::FlexGrid& g) {
         g.view()->setFocus();
         QTest::keyClick(g.view(), Qt::Key_PageDown);
     }},
    {"the wheel turned over the data", [](grid::FlexGrid& g) { turnWheel(g, QPoint(0, -2)); }},
    {"the scroll bar's trough", [](grid::FlexGrid& g) { clickTrough(g.view()->verticalScrollBar()); }},
    {"the scroll bar's down arrow", [](grid::FlexGrid& g) {
         QScrollBar* bar = g.view()->verticalScrollBar();
         for (int n = 0; n < 5; ++n) QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 4));
     }},
};

inline const Scroll_Way kScrollFullyRight[] = {
    {"the scroll bar's right arrow", [](grid::FlexGrid& g) {
         QScrollBar* bar = g.view()->horizontalScrollBar();
         for (int n = 0; n < 200 && bar->value() < bar->maximum(); ++n)
             QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 4, bar->height() / 2));
     }},
    {"the scroll bar's trough", [](grid::FlexGrid& g) {
         QScrollBar* bar = g.view()->horizontalScrollBar();
         for (int n = 0; n < 200 && bar->value() < bar->maximum(); ++n) clickTrough(bar);
     }},
    {"End pressed in the grid", [](grid::FlexGrid& g) {
         g.view()->setFocus();
         QTest::keyClick(g.view(), Qt::Key_End);
     }},
    {"the right arrow key held", [](grid::FlexGrid& g) {
         g.view()->setFocus();
         for (int n = 0; n < g.cols(); ++n) QTest::keyClick(g.view(), Qt::Key_Right);
     }},
};

// What a person sees of the fixed columns, checked on the data rows in view.
inline void expectFixedColumnsOverTheirRows(const grid::FlexGrid& g)
{
    QTableView* view = g.view();
    QTableView* columns = fixedColumnsOf(g);
    QTableView* corner = fixedCornerOf(g);
    ASSERT_NE(columns, nullptr);
    ASSERT_NE(corner, nullptr);
    const QRect viewport = view->viewport()->geometry();
    const int width = fixedWidthOf(g);
    const int height = fixedHeightOf(g);
    ASSERT_TRUE(columns->isVisible());
    EXPECT_EQ(columns->geometry(), QRect(viewport.topLeft(), QSize(width, viewport.height())));
    if (height > 0) {
        ASSERT_TRUE(corner->isVisible());
        EXPECT_EQ(corner->geometry(), QRect(viewport.topLeft(), QSize(width, height)));
    }
    // The data's last column, wherever the data is scrolled to.
    int dataColumn = g.cols() - 1;
    while (dataColumn > g.fixedCols() && view->isColumnHidden(dataColumn)) --dataColumn;
    const auto index = [&](int r, int c) { return view->model()->index(r, c); };
    int rows = 0;
    for (int r = g.fixedRows(); r < g.rows(); ++r) {
        const QRect data = view->visualRect(index(r, dataColumn));
        if (data.top() < height || data.bottom() >= viewport.height() || data.height() == 0)
            continue;
        for (int c = 0; c < g.fixedCols(); ++c) {
            if (g.columnWidth(c) == 0)
                continue;
            const QRect fixed = columns->visualRect(index(r, c));
            EXPECT_EQ(fixed.top(), data.top()) << "row " << r << " column " << c;
            EXPECT_EQ(fixed.bottom(), data.bottom()) << "row " << r << " column " << c;
            EXPECT_EQ(columns->indexAt(fixed.center()), index(r, c)) << "row " << r << " column " << c;
            EXPECT_GE(fixed.left(), 0);
            EXPECT_LE(fixed.right(), width);
        }
        ++rows;
    }
    EXPECT_GT(rows, 0);
}

// What a person sees of the fixed rows: the heading strip over the top of the data, each data
// column in view with its own heading cells over it, the corner over the fixed columns, and the
// data's rows starting under the headings.
inline void expectFixedRowsOverTheirColumns(const grid::FlexGrid& g)
{
    QTableView* view = g.view();
    QTableView* heading = headingOf(g);
    QTableView* corner = fixedCornerOf(g);
    ASSERT_NE(heading, nullptr);
    ASSERT_NE(corner, nullptr);
    const QRect viewport = view->viewport()->geometry();
    const int width = fixedWidthOf(g);
    const int height = fixedHeightOf(g);
    ASSERT_GT(height, 0);
    ASSERT_LT(height, viewport.height());
    ASSERT_TRUE(heading->isVisible());
    EXPECT_EQ(heading->geometry(), QRect(viewport.topLeft(), QSize(viewport.width(), height)));
    const auto index = [&](int r, int c) { return view->model()->index(r, c); };
    int columns = 0;
    int top = 0;
    for (int r = 0; r < g.fixedRows(); top += g.rowHeight(r), ++r) {
        if (g.rowHeight(r) == 0)
            continue;
        const int y = top + g.rowHeight(r) / 2;
        int left = 0;
        for (int c = 0; c < g.fixedCols(); left += g.columnWidth(c), ++c) {
            if (g.columnWidth(c) == 0)
                continue;
            const QPoint at(left + g.columnWidth(c) / 2, y);
            EXPECT_EQ(stripAt(g, at), corner) << "corner cell " << r << "," << c;
            EXPECT_TRUE(covers(corner, corner->indexAt(at), r, c)) << "corner cell " << r << "," << c;
        }
        for (int c = g.fixedCols(); c < g.cols(); ++c) {
            if (view->isColumnHidden(c))
                continue;
            const QRect data = view->visualRect(index(g.fixedRows(), c));
            const int x1 = std::max(data.left(), width);
            const int x2 = std::min(data.right(), viewport.width() - 1);
            if (x1 > x2)
                continue; // scrolled out of view, or under the fixed columns
            const QPoint at((x1 + x2) / 2, y);
            EXPECT_EQ(stripAt(g, at), heading) << "heading " << r << " of column " << c;
            const QModelIndex shown = heading->indexAt(at);
            EXPECT_TRUE(covers(heading, shown, r, c))
                << "heading " << r << " of column " << c << " shows " << shown.row() << "," << shown.column();
            if (heading->rowSpan(r, c) == 1 && heading->columnSpan(r, c) == 1) {
                const QRect head = heading->visualRect(index(r, c));
                EXPECT_EQ(head.left(), data.left()) << "heading " << r << " of column " << c;
                EXPECT_EQ(head.right(), data.right()) << "heading " << r << " of column " << c;
                EXPECT_EQ(head.top(), top) << "heading " << r << " of column " << c;
            }
            if (r == 0)
                ++columns;
        }
    }
    EXPECT_GT(columns, 0);
    // Right under the headings the data shows, and the fixed columns beside it.
    const int below = height + 1;
    const int dataX = std::min(viewport.width() - 1, width + 4);
    EXPECT_EQ(stripAt(g, QPoint(dataX, below)), view);
    EXPECT_GE(view->rowAt(below), g.fixedRows());
    if (width > 0) {
        EXPECT_EQ(stripAt(g, QPoint(width / 2, below)), fixedColumnsOf(g));
    }
}

// One scroll bar each way at most, and that one the data's.
inline void expectOneScrollBarEachWay(const grid::FlexGrid& g)
{
    for (const Qt::Orientation way : {Qt::Vertical, Qt::Horizontal}) {
        int shown = 0;
        for (const QScrollBar* bar : g.findChildren<QScrollBar*>())
            if (bar->orientation() == way && bar->isVisible()) {
                ++shown;
                EXPECT_TRUE(bar == g.view()->verticalScrollBar() || bar == g.view()->horizontalScrollBar());
            }
        EXPECT_LE(shown, 1) << (way == Qt::Vertical ? "vertical" : "horizontal");
    }
}

// The current cell is a data cell whenever there is one.
inline void expectCurrentCellIsData(const grid::FlexGrid& g)
{
    EXPECT_GE(g.activeRow(), g.fixedRows());
    EXPECT_GE(g.activeCol(), g.fixedCols());
    EXPECT_EQ(g.view()->currentIndex().row(), g.activeRow());
    EXPECT_EQ(g.view()->currentIndex().column(), g.activeCol());
}

} // namespace tessaly::testing
