#pragma once
// A grid scrolled the ways a clerk scrolls it, and what the clerk must then see: the fixed
// columns down the left of the data, each row's fixed cells level with its data, and the corner
// over the fixed rows.

#include "tessaly/grid/flex_grid.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace tessaly::testing {

inline QTableView* fixedColumnsOf(const grid::FlexGrid& g) { return g.view()->findChild<QTableView*>("FlexGridFixedColumns"); }
inline QTableView* fixedCornerOf(const grid::FlexGrid& g) { return g.view()->findChild<QTableView*>("FlexGridCorner"); }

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

} // namespace tessaly::testing
