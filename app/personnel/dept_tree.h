#pragma once
// The department tree: node keys that carry a department's position, and the filling of a
// window's tree control TV_D from HR_Dept.
//
//   Load_Dept_Tree(*TV_D, /*prune=*/true);         // staff-picking windows
//   const QString key = Node_Key(TV_D->currentItem()); // "u" for the company node
//   const Dept_Codes c = Key_Codes(key);             // {2, 1, 0, 0}: level 2

#include <QString>
#include <array>

class QTreeWidget;
class QTreeWidgetItem;

namespace tessaly::personnel {

// The four position codes One_No .. Four_No; a department of level n has nonzero codes at
// levels 1..n and 0 below.
using Dept_Codes = std::array<int, 4>;

// The highest code a level can hold: the key writes each code with three digits.
inline constexpr int kMaxDeptCode = 999;

// "u" + each code as three digits followed by "u": u002u001u000u000u. The root's key is "u".
QString Dept_Key(int one, int two, int three, int four);
QString Dept_Key(const Dept_Codes& codes);
// The codes read from a key by character position; the root ("u") and anything that is no
// department key give all zeros.
Dept_Codes Key_Codes(const QString& key);
// 1..4 for a department key, 0 for the root.
int Key_Level(const QString& key);
// The key of the node above: the own code and those below it become "000"; "u" for level 1.
QString Parent_Key(const QString& key);

// The key a node carries (data role of column 0); "" for none.
QString Node_Key(const QTreeWidgetItem* node);
// The department's HR_Dept ID a node carries (another data role of column 0); 0 for the company
// node. A write by a node uses it, never the node's text.
qint64 Node_Dept_ID(const QTreeWidgetItem* node);
// The node of a key, or nullptr.
QTreeWidgetItem* Find_Node(const QTreeWidget& tree, const QString& key);

// Empties the tree, adds the company node "u" (text Company_Name) and every live department
// under its parent, in code order. With prune, a department the logged-in operator may not see
// (by its ID) is removed unless a visible department lies below it. The root ends expanded and current;
// the tree's signals stay blocked while it is filled.
// A failure stops the filling where it happened (the nodes so far stay), shows its description
// with the critical icon and answers false.
bool Load_Dept_Tree(QTreeWidget& tree, bool prune);

} // namespace tessaly::personnel
