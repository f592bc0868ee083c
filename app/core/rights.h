#pragma once
// Operator rights of the logged-in operator (Login_ID). Nothing is cached: every
// call reads the operator's live row again through Cn_Main, so a change in the operator manager
// applies at the next test. A failing query refuses. Grade 0 has every right; grade 1 has what
// Sys_OP_Menu, Sys_OP_Department and Sys_OP_Mach grant (Be_Power = 1).
//
//   if (!Menu_Power("C_1_5")) { ...refusal message...; return; }
//   Dept_Condition c = Dept_Filter("Dept_ID");
//   QString sql = "SELECT ... FROM HR_Personnel WHERE Be_Power = 0" + c.andClause();
//   QVariantList params = {...own values...};  params += c.params;
//   if (!Mach_Power(machineNumber, 2)) ...
//
// A tree node names its department by the ID it carries, never by its text:
//   Dept_Condition c = Dept_Tree_Filter("Dept_ID", Node_Dept_ID(n), Key_Codes(Node_Key(n)), n->text(0));
//   if (c.kind == Dept_Condition::Kind::Changed) ...the tree is out of date: say so, load it again...

#include <QString>
#include <QVariantList>
#include <array>
#include <vector>

namespace tessaly::core {

// A restriction of one column of the caller's query to departments: none, a set of department
// IDs given as a sub-query with bound values, or a condition that matches no row (also when the
// department a tree node showed changed since: Changed).
struct Dept_Condition {
    enum class Kind { None, Restrict, No_Row, Changed };
    Kind kind = Kind::None;
    QString sql;         // the condition, with '?' placeholders (empty for None)
    QVariantList params; // values for the placeholders, in order

    bool isEmpty() const { return kind == Kind::None; }
    // " AND (<condition>)" to append to the caller's own conditions; "" when empty.
    QString andClause() const { return isEmpty() ? QString() : QStringLiteral(" AND (") + sql + QStringLiteral(")"); }
    static Dept_Condition none() { return {}; }
    static Dept_Condition noRow() { return {Kind::No_Row, QStringLiteral("1 = 0"), {}}; }
    static Dept_Condition changed() { return {Kind::Changed, QStringLiteral("1 = 0"), {}}; }
};

// A right key and its captions in the operator manager's function tree.
struct Right_Key {
    const char* group; // group key, "A_1" .. "F_1"
    const char* key;   // right key, "A_1_1" .. "F_1_1"
    const char* caption_zh;
    const char* caption_en;
    const char* guards; // the window or action it guards
};
struct Right_Group {
    const char* key;
    const char* caption_zh;
    const char* caption_en;
};
// The 21 right keys and 6 group keys, in the order of the function tree.
const std::vector<Right_Key>& Right_Keys();
const std::vector<Right_Group>& Right_Groups();
// The caption of a right key or group key in the current language; "" for an unknown key.
QString Right_Caption(const QString& key);

// 0 denied, any other value granted (1 as written).
qint32 Menu_Power(const QString& key);
// True: draw the popup entry as a blank separator.
bool Menu_Hide(const QString& key);
// 1 when the operator may see the department of that name (also for a blank name), 0 not.
qint32 Dept_Power(const QString& deptName);
// 1 when the operator may see the department of that HR_Dept ID, 0 not. A tree node is tested by
// the ID it carries: a department of the same name (a deleted one, one added since) lends none of
// its rights.
qint32 Dept_Power(qint64 deptId);
// The employees' department column limited to the granted departments. column is a fixed
// identifier of the caller's query (such as "Dept_ID" or "P.Dept_ID"), never typed input.
Dept_Condition Dept_Filter(const QString& column);
// The column limited to the live subtree of the department `deptId` (for grade 1, its granted
// part), as a tree node showed it: at the place of `codes` (One_No .. Four_No) under the name
// `shownName`. A department that is no longer live there under that name (another station
// deleted, renamed or moved it since the tree was filled) gives Changed, which matches no row:
// the list shows nothing rather than what another department holds.
Dept_Condition Dept_Tree_Filter(const QString& column, qint64 deptId, const std::array<int, 4>& codes,
                                const QString& shownName);
// True when the operator may act on the terminal: mode 2 gives the terminal number
// (Mach_Name), any other mode the Mach_Info ID. The operator is the one logged in (Login_ID),
// whatever name he has now, like every other right.
bool Mach_Power(qint32 terminal, int mode);

} // namespace tessaly::core
