/*
 * Defines the main window's menus as constant tables and derives captions, visible rows and
 * messages from them. An entry belongs to a popup by number, and its key ties it to the right
 * test. Popup_Rows turns one popup's entries into rows, asking the menuHide callback about each
 * keyed entry it could show; Refusal_Text later finds an entry by the same key to name what was
 * refused. Nothing here changes at run time, so spans and pointers into the tables stay valid
 * while the program runs.
 */
#include "app/core/mainwindow/menus.h"

#include <array>

namespace tessaly::core {
namespace {

using K = Menu_Kind;

// Captions are kept without their blanks; the blank counts beside them are part of the text.
constexpr std::array<Menu_Entry_Def, 32> kEntries{{
    {0, 1, "A_1_1", "设置数据库连接", 10, "Set Database Connection", 3, 1, K::Window, "Sys_DB_Manage"},
    {0, 2, "", "", 0, "", 0, 0, K::Separator, ""},
    {0, 3, "A_1_2", "管理员设置", 14, "Administrators", 12, 2, K::Window, "Sys_Op_Manage"},
    {0, 4, "", "管理员设置密码", 10, "Password Set", 10, 0, K::Window, "Sys_Op_PassWord"},
    {0, 5, "", "", 0, "", 0, 0, K::Separator, ""},
    {0, 6, "A_1_3", "备份数据库", 14, "Backup Database", 7, 3, K::Backup, "Backup_DB"},
    {0, 7, "A_1_4", "恢复数据库", 14, "Recover Database", 6, 0, K::Recover, "Restore_DB"},
    {0, 8, "A_1_5", "压缩和修复数据库", 8, "Compress Database", 5, 0, K::Compress, "Compact_DB"},
    {0, 9, "", "", 0, "", 0, 0, K::Separator, ""},
    {0, 10, "A_1_6", "清除过期数据", 12, "Clear Obsolete Data", 7, 4, K::Window, "Sys_Clear_Record"},
    {0, 11, "A_1_7", "初始化系统", 14, "Initialize System", 9, 0, K::Initialize, "Init_DB"},
    {0, 12, "", "", 0, "", 0, 0, K::Separator, ""},
    {0, 13, "", "退出系统", 16, "Exit System", 15, 5, K::Exit, ""},
    {1, 1, "B_1_1", "设置部门", 17, "Set Department", 11, 0, K::Window, "HR_Dept"},
    {1, 2, "", "", 0, "", 0, 0, K::Separator, ""},
    {1, 3, "B_1_2", "员工信息参数定义", 9, "Staff Info Definition", 4, 6, K::Window, "HR_Emp_System"},
    {1, 4, "B_1_3", "员工管理", 17, "Staff Management", 9, 7, K::Window, "HR_Employee"},
    {2, 1, "C_1_1", "考勤参数定义", 12, "Parameter Set", 7, 1, K::Window, "TA_Sys_Set"},
    {2, 2, "C_1_2", "节假日设定", 8, "Holiday List", 8, 0, K::Window, "TA_GongZhong"},
    {2, 3, "", "", 0, "", 0, 0, K::Separator, ""},
    {2, 4, "C_1_3", "班次设定", 12, "Shift Set", 11, 0, K::Window, "TA_Shift_Set"},
    {2, 5, "C_1_4", "员工排班", 12, "Staff Schedule", 6, 0, K::Window, "Ta_PaiBan"},
    {2, 6, "", "", 0, "", 0, 0, K::Separator, ""},
    {2, 7, "C_1_5", "出勤记录", 12, "Attendance Log", 6, 8, K::Window, "TA_Record"},
    {2, 8, "C_1_6", "考勤统计报表", 12, "Attendance Stat Report", 1, 9, K::Window, "TA_End"},
    {3, 1, "D_1_1", "员工公出/请假", 16, "Away on Business/Leave", 8, 11, K::Window, "TA_Qing_DengJi"},
    {3, 2, "", "", 0, "", 0, 0, K::Separator, ""},
    {3, 3, "D_1_2", "忘记签到/签退处理", 12, "Forget to Clock In/Out", 8, 12, K::Window, "TA_QianKa"},
    {3, 4, "", "", 0, "", 0, 0, K::Separator, ""},
    {3, 5, "D_1_3", "员工加班登记", 17, "Overtime Register", 13, 13, K::Window, "TA_JiaBan"},
    {4, 1, "E_1_1", "连接考勤机", 12, "Connect To Terminal", 3, 15, K::Window, "Fg_Mach"},
    {5, 1, "F_1_1", "考勤屏", 8, "TA Screen", 8, 14, K::Window, "Fg_Record"},
}};

const std::array<Menu_Entry_Def, 32>& allEntries() { return kEntries; }

// The number that starts each row is the one the entries above carry as their popup, so
// renumbering a popup means changing both tables.
constexpr std::array<Popup_Def, 6> kPopups{{
    {0, "系统管理", "System", "Menu_Main_0", "Menu_Sys", 1950},
    {1, "人事管理", "HR", "Menu_Main_1", "Menu_HR", 3100},
    {2, "考勤管理", "Attendance", "Menu_Main_2", "Menu_TA", 4300},
    {3, "异常处理", "Exception", "Menu_Main_3", "Menu_YC", 5450},
    {4, "连接考勤机", "Connection", "Menu_Main_4", "Menu_KQ_Ping", 6650},
    {5, "考勤屏", "TA Screen", "Menu_Main_5", "Menu_Out", 7800},
}};

// Each shortcut repeats the key and the window name of a menu entry: the first has "B_1_1" and
// "HR_Dept", as the department entry does. Keep the pairs equal when an entry changes, or the
// shortcut and the menu would go by different rights. The captions are shorter texts of their own.
constexpr std::array<Shortcut_Def, 6> kShortcuts{{
    {0, "设置部门", "Dept", "B_1_1", "HR_Dept"},
    {1, "员工管理", "Staff", "B_1_3", "HR_Employee"},
    {2, "班次设定", "Shift", "C_1_3", "TA_Shift_Set"},
    {3, "员工排班", "Schedule", "C_1_4", "Ta_PaiBan"},
    {4, "忘记考勤", "Forget", "D_1_2", "TA_QianKa"},
    {5, "员工请假", "Leave", "D_1_1", "TA_Qing_DengJi"},
}};

} // namespace

std::span<const Menu_Entry_Def> Menu_Entries() { return allEntries(); }
std::span<const Popup_Def> Popups() { return kPopups; }
std::span<const Shortcut_Def> Shortcuts() { return kShortcuts; }

// Positions start at 1 within a popup and count separators too: (0, 3) is the administrators
// entry, (0, 2) the separator before it. A pair that is not in the table gives null, so test the
// result before using it.
const Menu_Entry_Def* Find_Entry(int popup, int pos)
{
    for (const Menu_Entry_Def& e : allEntries())
        if (e.popup == popup && e.pos == pos) return &e;
    return nullptr;
}

int Popup_Of_Name(const QString& name)
{
    for (const Popup_Def& p : kPopups)
        if (name == QLatin1String(p.name)) return p.index;
    // No popup has this number, so it can stand for an unknown name.
    return -1;
}

QString Entry_Caption(const Menu_Entry_Def& e, qint32 languageNo)
{
    // The blanks are added here and not stored in the captions, so the bare text stays usable
    // elsewhere, as in Refusal_Text. The first entry gets 10 blanks in Chinese and 3 in English.
    if (languageNo == 0) return QString::fromUtf8(e.zh) + QString(e.zhBlanks, QLatin1Char(' '));
    return QString::fromUtf8(e.en) + QString(e.enBlanks, QLatin1Char(' '));
}

// Builds one row for each entry of the popup, in table order. A row that may not be used becomes a
// separator instead of being left out, so the row at index n still belongs to position n + 1;
// popup 0 has 13 rows for every user and database. An unknown popup gives an empty list.
std::vector<Menu_Row> Popup_Rows(int popup, qint32 languageNo, const std::function<bool(const QString&)>& menuHide,
                                 const QString& dbKind, bool accLocal)
{
    std::vector<Menu_Row> rows;
    // Both conditions must hold: an "access" database that is not local counts the same as another
    // kind.
    const bool accessLocal = dbKind == QLatin1String("access") && accLocal;
    for (const Menu_Entry_Def& e : allEntries()) {
        if (e.popup != popup) continue;
        Menu_Row row;
        // Positions 6 to 8 of popup 0 are backup, recovery and compression, offered only for a
        // local "access" database. The numbers are fixed here, so moving those entries in the
        // table means changing this test as well. menuHide is not asked about a row that ends in
        // this branch.
        if (e.kind == Menu_Kind::Separator || (popup == 0 && e.pos >= 6 && e.pos <= 8 && !accessLocal)) {
            row.bSeperator = true;
        } else {
            row.IconNum = e.icon;
            row.Text = Entry_Caption(e, languageNo);
            // An entry without a key, such as the password change or the exit, needs no right and
            // stays visible. One with a key is hidden when menuHide returns true, and also when no
            // menuHide was passed. Icon and text are already set by then, so a hidden row still
            // carries them.
            const QString key = QString::fromLatin1(e.key);
            // A failing right test counts as a refusal.
            row.bSeperator = !key.isEmpty() && (!menuHide || menuHide(key));
        }
        rows.push_back(row);
    }
    return rows;
}

QString Refusal_Text(const QString& key, qint32 languageNo)
{
    // The English message names no function, so the key matters only for the Chinese text. There a
    // key missing from the table is shown itself in place of the caption.
    if (languageNo != 0) return QStringLiteral("Right Limited!");
    for (const Menu_Entry_Def& e : allEntries())
        if (key == QLatin1String(e.key))
            return QStringLiteral("你没有使用 [ ") + QString::fromUtf8(e.zh) + QStringLiteral(" ] 的权限!");
    return QStringLiteral("你没有使用 [ ") + key + QStringLiteral(" ] 的权限!");
}

QString Menu_Text_Of(Menu_Text which, qint32 languageNo)
{
    struct Pair {
        const char* zh;
        const char* en;
    };
    // The value of Menu_Text is the index into this table, so the pairs must stand in the order of
    // its enumerators. A text inserted in only one of the two places would shift the later
    // messages, and a value past the end would read outside the table.
    static constexpr Pair texts[] = {
        {"确定要恢复数据库吗?", "Are you sure to recover database?"},
        {"恢复数据库将令目前的数据丢失,建议先备份目前的数据库再来恢复数据库.确定要现在恢复修复数据库吗?",
         "The current data will be lost because of Recover Database. Note: Backup in advance and then recover "
         "database. Are you sure to recover database now?"},
        {"确定要压缩修复数据库吗?", "Are you sure to compress database?"},
        {"压缩修复数据库具有一定的风险,建议先备份数据库再来压缩修复数据库.确定要现在压缩修复数据库吗?",
         "Note: Backup in advance and then compress database. Are you sure to compress database now?"},
        {"请输入密码:", "Password:"},
        {"密码错误,不能初始化系统!", "Password Wrong!"},
        {"确定要初始化系统吗?", "Are you sure to initialize system?"},
        {"初始化系统将清空所有记录,确定要进行吗?", "Initialization system will clear all log, Initialize now?"},
        {"确定要退出本程序吗?", "Are you sure to exit system?"},
    };
    const Pair& p = texts[static_cast<int>(which)];
    return QString::fromUtf8(languageNo == 0 ? p.zh : p.en);
}

} // namespace tessaly::core
