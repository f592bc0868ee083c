#pragma once
// What keys and the mouse do alike in every window.
//
// Enter belongs to the box or list that has the focus: no push button of a window is its
// default or auto-default button, so Enter in a tree, grid or list never presses one. Only the
// login gives Enter a meaning of its own (its own key handling, no push button).
//
//   No_Default_Buttons(*this);              // last line of a window's constructor
//
// A window that shows or acts on the selected node or item follows the selection by every
// route: a click (also on the node already current), arrow keys, Home/End, pages, typing a
// name's first letters, a drag. The node is reported once it is both current and selected, so
// the handler may read the view's selection. Changes made while the view's signals are blocked
// (a refill) are not reported.
//
//   On_Node_Selected(*TV_D, [this](QTreeWidgetItem* n) { TV_D_NodeClick(n); });

#include <functional>

class QListWidget;
class QListWidgetItem;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace tessaly::core {

// Clears the default and auto-default flags of every push button in the window, now and
// whenever the window is shown again (buttons added later included).
void No_Default_Buttons(QWidget& window);

void On_Node_Selected(QTreeWidget& tree, std::function<void(QTreeWidgetItem*)> selected);
void On_Item_Selected(QListWidget& list, std::function<void(QListWidgetItem*)> selected);

} // namespace tessaly::core
