#pragma once
// Real mouse clicks and key presses on the program's own widgets: a grid's cells and heading,
// a toolbar's buttons, tree nodes and list items. What a window does with the selection, with
// Enter and with the focus is tested through these, never by calling its handlers.

#include "app/core/window_helpers.h"
#include "tessaly/grid/flex_grid.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QListWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace tessaly::testing {

// Shows the window and waits until it can take input.
inline void showForInput(QWidget& w)
{
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QApplication::setActiveWindow(&w);
    QApplication::processEvents();
}

// A click on a grid cell: on the heading rows' own view for a heading row.
inline void clickCell(grid::FlexGrid& g, int row, int col)
{
    QTableView* v = g.view();
    if (row < g.fixedRows())
        if (auto* heading = v->findChild<QTableView*>("FlexGridHeading")) v = heading;
    const QRect r = v->visualRect(v->model()->index(row, col));
    ASSERT_TRUE(r.isValid()) << "cell " << row << "," << col << " is not in view";
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, r.center());
}

inline void gridKey(grid::FlexGrid& g, Qt::Key key, Qt::KeyboardModifiers mods = {})
{
    QTest::keyClick(g.view(), key, mods);
}

// A click on the toolbar button at that position.
inline void clickButton(core::Indexed_Toolbar& bar, int index)
{
    QAction* a = bar.button(index);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isVisible()) << "button " << index << " is hidden";
    QWidget* w = bar.widgetForAction(a);
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton);
}

inline void clickNode(QTreeWidget& tree, QTreeWidgetItem* node)
{
    ASSERT_NE(node, nullptr);
    tree.scrollToItem(node);
    const QRect r = tree.visualItemRect(node);
    ASSERT_TRUE(r.isValid());
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, r.center());
}

inline void clickItem(QListWidget& list, QListWidgetItem* item)
{
    ASSERT_NE(item, nullptr);
    const QRect r = list.visualItemRect(item);
    ASSERT_TRUE(r.isValid());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, r.center());
}

} // namespace tessaly::testing
