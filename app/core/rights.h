#pragma once
// Operator rights of the logged-in operator (Login_ID, Login_Name). Nothing is cached: every
// call reads the operator's live row again through Cn_Main, so a change in the operator manager
// applies at the next test. A failing query refuses. Grade 0 has every right; grade 1 has what
// Sys_OP_Menu, Sys_OP_Department and Sys_OP_Mach grant (Be_Power = 1).
//
//   if (!Menu_Power("C_1_5")) { ...refusal message...; return; }
//   Dept_Condition c = Dept_Filter("Dept_ID");
//   QString sql = "SELECT ... FROM HR_Personnel WHERE Be_Power = 0" + c.andClause();
//   QVariantList params = {...own values...};  params += c.params;
//   if (!Mach_Power(machineNumber, 2)) ...

#include <QString>
#include <QVariantList>
#include <vector>

namespace tessaly::core {

// A restriction of one column of the caller's query to departments: none, a set of department
// IDs given as a sub-query with bound values, or a condition that matches no row.
struct Dept_Condition {
    enum class Kind { None, Restrict, No_Row };
    Kind kind = Kind::None;
    QString sql;         // the condition, with '?' placeholders (empty for None)
    QVariantList params; // values for the placeholders, in order

    bool isEmpty() const { return kind == Kind::None; }
    // " AND (<condition>)" to append to the caller's own conditions; "" when empty.
    QString andClause() const { return isEmpty() ? QString() : QStringLiteral(" AND (") + sql + QStringLiteral(")"); }
    static Dept_Condition none() { return {}; }
    static Dept_Condition noRow() { return {Kind::No_Row, QStringLiteral("1 = 0"), {}}; }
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
// The employees' department column limited to the granted departments. column is a fixed
// identifier of the caller's query (such as "Dept_ID" or "P.Dept_ID"), never typed input.
Dept_Condition Dept_Filter(const QString& column);
// The column limited to the live subtree of the named department (for grade 1, its granted
// part).
Dept_Condition Dept_Tree_Filter(const QString& column, const QString& deptName);
// True when the operator may act on the terminal: mode 2 gives the terminal number
// (Mach_Name), any other mode the Mach_Info ID.
bool Mach_Power(qint32 terminal, int mode);

} // namespace tessaly::core
