/*
 * Answers what the logged-in operator may open, see or use, from his grade and the grant tables,
 * and builds the SQL conditions that narrow lists to granted departments. The checks read the
 * database afresh, with the grade coming from gradeById, so a changed grant counts from the next
 * call. Grade 0 needs no grant row, though Dept_Tree_Filter still checks the department itself. An
 * exception in a check becomes a refusal: 0, false, hidden, or the condition from
 * Dept_Condition::noRow.
 */
#include "app/core/rights.h"
#include "app/core/state.h"

#include <QRegularExpression>
#include <optional>

namespace tessaly::core {
namespace {

// The live operator's grade, by Login_ID; nullopt when there is no live row. Throws on a
// database failure (every caller turns that into a refusal).
std::optional<qint64> gradeById()
{
    State& s = state();
    if (!s.Cn_Main) throw db::DbError(db::notOpenText());
    const db::Recordset rs = s.Cn_Main->query(
        QStringLiteral("SELECT Op_Grade FROM Sys_Operator WHERE ID = ? AND Be_Delete = 0 ORDER BY ID"), {s.Login_ID});
    // No live row must stay distinct from grade 0, which passes the checks without a grant;
    // returning 0 here would give a deleted operator full rights.
    if (rs.isEmpty()) return std::nullopt;
    return rs.number(QStringLiteral("Op_Grade"));
}

bool validColumn(const QString& column)
{
    // A column name cannot be bound as a parameter and is joined into the SQL text, so it has to
    // be one identifier or two with a dot between: Dept_ID and R.Dept_ID pass, a text with a blank
    // or a bracket inside does not.
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"));
    return ident.match(column).hasMatch();
}

// The granted departments of the logged-in operator, as a sub-query bound to its ID.
const QString kGrantedDepts =
    QStringLiteral("SELECT Department_ID FROM Sys_OP_Department WHERE OP_ID = ? AND Be_Power = 1");

} // namespace

const std::vector<Right_Group>& Right_Groups()
{
    static const std::vector<Right_Group> groups = {
        {"A_1", "系统管理", "System Management"},     {"B_1", "人事管理", "HR Management"},
        {"C_1", "考勤管理", "Attendance Management"}, {"D_1", "异常处理", "Exception Management"},
        {"E_1", "连接考勤机", "Connection"},          {"F_1", "考勤屏", "T&A Screen"},
    };
    return groups;
}

const std::vector<Right_Key>& Right_Keys()
{
    static const std::vector<Right_Key> keys = {
        {"A_1", "A_1_1", "设置数据库连接", "Set Database Connection", "Sys_DB_Manage"},
        {"A_1", "A_1_2", "管理员设置", "Administrators", "Sys_Op_Manage"},
        {"A_1", "A_1_3", "备份数据库", "Backup Database", "Backup_DB"},
        {"A_1", "A_1_4", "恢复数据库", "Recover Database", "Restore_DB"},
        {"A_1", "A_1_5", "压缩和修复数据库", "Compress Database", "Compact_DB"},
        {"A_1", "A_1_6", "清除过期数据", "Clear Obsolete Data", "Sys_Clear_Record"},
        {"A_1", "A_1_7", "初始化系统", "Initialize System", "Init_DB"},
        {"B_1", "B_1_1", "设置部门", "Set Department", "HR_Dept"},
        {"B_1", "B_1_2", "员工信息参数定义", "Staff Info Definition", "HR_Emp_System"},
        {"B_1", "B_1_3", "员工管理", "Staff Management", "HR_Employee"},
        {"C_1", "C_1_1", "考勤参数定义", "Parameter Set", "TA_Sys_Set"},
        {"C_1", "C_1_2", "节假日设定", "Holiday List", "TA_GongZhong"},
        {"C_1", "C_1_3", "班次设定", "Shift Set", "TA_Shift_Set"},
        {"C_1", "C_1_4", "员工排班", "Staff Schedule", "Ta_PaiBan"},
        {"C_1", "C_1_5", "出勤记录", "Attendance Log", "TA_Record"},
        {"C_1", "C_1_6", "考勤统计报表", "Attendance Stat. Report", "TA_End"},
        {"D_1", "D_1_1", "员工公出/请假", "Away on Business/Leave", "TA_Qing_DengJi"},
        {"D_1", "D_1_2", "忘记签到/签退处理", "Forget to Clock In/Out", "TA_QianKa"},
        {"D_1", "D_1_3", "员工加班登记", "Overtime Register", "TA_JiaBan"},
        {"E_1", "E_1_1", "连接考勤机", "Connect To Terminal", "Fg_Mach"},
        {"F_1", "F_1_1", "考勤屏", "T&A Screen", "Fg_Record"},
    };
    return keys;
}

QString Right_Caption(const QString& key)
{
    const bool zh = state().Language_No == 0;
    // Entries are searched before groups, and a key found in neither gives a null QString.
    for (const Right_Key& k : Right_Keys())
        if (key == QLatin1String(k.key)) return QString::fromUtf8(zh ? k.caption_zh : k.caption_en);
    for (const Right_Group& g : Right_Groups())
        if (key == QLatin1String(g.key)) return QString::fromUtf8(zh ? g.caption_zh : g.caption_en);
    return {};
}

namespace {

// The Be_Power of the operator's Sys_OP_Menu row for the key; nullopt when there is none.
std::optional<qint64> menuRow(const QString& key)
{
    // Cn_Main is used here without a test, so gradeById has to run first; it throws when there is
    // no connection.
    State& s = state();
    const db::Recordset rs = s.Cn_Main->query(
        QStringLiteral("SELECT Be_Power FROM Sys_OP_Menu WHERE Menu_Name = ? AND OP_ID = ? ORDER BY ID"),
        {key, s.Login_ID});
    if (rs.isEmpty()) return std::nullopt;
    return rs.number(QStringLiteral("Be_Power"));
}

} // namespace

qint32 Menu_Power(const QString& key)
{
    try {
        const auto grade = gradeById();
        if (!grade) return 0;
        // Tested before the key, so grade 0 gets 1 even for a blank or unknown key.
        if (*grade == 0) return 1;
        if (key.trimmed().isEmpty()) return 0;
        const auto power = menuRow(key);
        if (!power) return 0;
        // A power outside the 32-bit range becomes 1, because a plain cast could turn a grant into
        // a refusal: 4294967296 has 32 zero low bits and would come out as 0. Values inside the
        // range are returned as stored, so the result can be other than 0 or 1.
        return *power == 0 ? 0 : (*power < INT32_MIN || *power > INT32_MAX ? 1 : static_cast<qint32>(*power));
    } catch (...) {
        return 0;
    }
}

bool Menu_Hide(const QString& key)
{
    try {
        const auto grade = gradeById();
        if (!grade) return true;
        if (*grade == 0) return false;
        if (key.trimmed().isEmpty()) return true;
        const auto power = menuRow(key);
        // Just the value 1 shows the entry: for a row holding 2, Menu_Power returns 2 while this
        // still returns true.
        return !(power && *power == 1);
    } catch (...) {
        return true;
    }
}

qint32 Dept_Power(const QString& deptName)
{
    try {
        State& s = state();
        const auto grade = gradeById();
        if (grade && *grade == 0) return 1;
        if (deptName.trimmed().isEmpty()) return 1;
        // Departments of the same name: the live one decides, and among rows that disagree the
        // refusal wins.
        const db::Recordset rs = s.Cn_Main->query(
            QStringLiteral("SELECT R.Be_Power AS P FROM Sys_OP_Department R, HR_Dept D "
                           "WHERE R.OP_ID = ? AND R.Department_ID = D.ID AND D.Dept_Name = ? "
                           "ORDER BY D.Be_Power, R.Be_Power, R.ID"),
            {s.Login_ID, deptName});
        if (rs.isEmpty()) return 0;
        // Only the first row is read, so the sort order makes the decision: with D.Be_Power equal,
        // an R.Be_Power of 0 sorts before 1 and refuses.
        return rs.number(QStringLiteral("P")) == 1 ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

Dept_Condition Dept_Filter(const QString& column)
{
    try {
        const auto grade = gradeById();
        if (grade && *grade == 0) return Dept_Condition::none();
        if (column.trimmed().isEmpty()) return Dept_Condition::none();
        if (!validColumn(column)) return Dept_Condition::noRow();
        // The sub-query holds one placeholder, so the condition carries one parameter, the
        // operator's ID, which must be bound at the place where the text is inserted.
        return {Dept_Condition::Kind::Restrict, column + QStringLiteral(" IN (") + kGrantedDepts + QStringLiteral(")"),
                {state().Login_ID}};
    } catch (...) {
        return Dept_Condition::noRow();
    }
}

qint32 Dept_Power(qint64 deptId)
{
    try {
        State& s = state();
        const auto grade = gradeById();
        if (grade && *grade == 0) return 1;
        // The company node stands for no department, like a blank name.
        if (deptId <= 0) return 1;
        const db::Recordset rs = s.Cn_Main->query(
            QStringLiteral("SELECT Be_Power FROM Sys_OP_Department WHERE OP_ID = ? AND Department_ID = ? "
                           "ORDER BY Be_Power, ID"),
            {s.Login_ID, deptId});
        // Duplicate rows are sorted by Be_Power, so a 0 comes before a 1 and the refusal wins here
        // too.
        if (rs.isEmpty()) return 0;
        return rs.number(QStringLiteral("Be_Power")) == 1 ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

Dept_Condition Dept_Tree_Filter(const QString& column, qint64 deptId, const std::array<int, 4>& codes,
                                const QString& shownName)
{
    try {
        State& s = state();
        if (!validColumn(column)) return Dept_Condition::noRow();
        const auto grade = gradeById();
        const bool super = grade && *grade == 0;
        const db::Recordset dept = s.Cn_Main->query(
            QStringLiteral("SELECT Dept_Name, Dept_Level, One_No, Two_No, Three_No, Four_No FROM HR_Dept "
                           "WHERE ID = ? AND Be_Power = 0"),
            {deptId});
        // A node that is gone, renamed or moved since it was shown gives changed(), kept apart
        // from noRow(), which stands for a bad column, a bad level or a failure.
        if (dept.isEmpty()) return Dept_Condition::changed();
        static const char* const kCodes[] = {"One_No", "Two_No", "Three_No", "Four_No"};
        // The name as stored, byte for byte, at the place the node showed.
        if (dept.text(QStringLiteral("Dept_Name")) != shownName) return Dept_Condition::changed();
        for (int l = 0; l < 4; ++l)
            if (dept.number(QString::fromLatin1(kCodes[l])) != codes[static_cast<size_t>(l)])
                return Dept_Condition::changed();
        const qint64 level = dept.number(QStringLiteral("Dept_Level"));
        // The level is also the number of codes compared below, so this range keeps the index
        // inside the four entries of kCodes.
        if (level < 1 || level > 4) return Dept_Condition::noRow();
        QString sub = QStringLiteral("SELECT ID FROM HR_Dept WHERE Be_Power = 0");
        QVariantList params;
        // Level 2 with codes 3, 5, 0, 0 adds One_No = 3 and Two_No = 5, which selects the
        // department and those sharing its first two codes, whatever their Three_No and Four_No.
        // Level 4 compares all four codes.
        for (int l = 0; l < level; ++l) {
            sub += QStringLiteral(" AND %1 = ?").arg(QLatin1String(kCodes[l]));
            params << codes[static_cast<size_t>(l)];
        }
        // Login_ID is appended after the codes because its placeholder comes last in the text; the
        // parameters must keep that order.
        if (!super) {
            sub += QStringLiteral(" AND ID IN (") + kGrantedDepts + QStringLiteral(")");
            params << s.Login_ID;
        }
        return {Dept_Condition::Kind::Restrict, column + QStringLiteral(" IN (") + sub + QStringLiteral(")"), params};
    } catch (...) {
        return Dept_Condition::noRow();
    }
}

bool Mach_Power(qint32 terminal, int mode)
{
    try {
        State& s = state();
        if (!s.Cn_Main) return false;
        // By the logged-in operator's ID: after another station renamed him, or gave his old name
        // to a new operator, his terminals stay his own.
        const auto grade = gradeById();
        if (!grade) return false;
        // Only grade 1 is held to the terminal grants; any other grade of a live operator passes
        // here.
        if (*grade != 1) return true;
        qint64 machId = terminal;
        // In mode 2 the number is matched against Mach_Name and replaced by the ID of the first
        // match; in other modes it is taken as the Mach_ID directly.
        if (mode == 2) {
            const db::Recordset m = s.Cn_Main->query(
                QStringLiteral("SELECT ID FROM Mach_Info WHERE Be_Power = 0 AND Mach_Type = 0 AND Mach_Name = ? "
                               "ORDER BY ID"),
                {terminal});
            if (m.isEmpty()) return false;
            machId = m.number(QStringLiteral("ID"));
        }
        const db::Recordset r = s.Cn_Main->query(
            QStringLiteral("SELECT Be_Power FROM Sys_OP_Mach WHERE OP_ID = ? AND Mach_ID = ? ORDER BY ID"),
            {s.Login_ID, machId});
        if (r.isEmpty()) return false;
        // Any value but 0 grants the terminal, unlike Dept_Power, which asks for exactly 1. With
        // duplicate rows the lowest ID decides.
        return r.number(QStringLiteral("Be_Power")) != 0;
    } catch (...) {
        return false;
    }
}

} // namespace tessaly::core
