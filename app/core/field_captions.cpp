/*
 * Turns a stored field's table and column into the words the operator knows it by, in Chinese or
 * English. A custom staff column is tried first and named from a small array that callers fill at
 * run time. Other fields are looked up in a fixed table through a hash built on first use. The
 * hash is only read once built, while the array can change at any moment and is touched only under
 * its mutex.
 */
#include "app/core/field_captions.h"

#include <QHash>

#include <array>
#include <mutex>

namespace tessaly::core {

namespace {

// Table and column are read as Latin-1 and must stay plain ASCII; both captions are decoded as
// UTF-8.
struct Caption {
    const char* table;
    const char* column;
    const char* chinese;
    const char* english;
};

// Each field a window lets the operator type or choose, by the label of its box (or the heading
// of its grid column) in that window. Copies of a field kept elsewhere take its caption.
const Caption kCaptions[] = {
    // Departments, the company, staff.
    {"HR_Dept", "Dept_Name", "部门名称", "department name"},
    {"Sys_Info", "Unit_Name", "公司名称", "company name"},
    {"HR_Personnel", "Per_Name", "姓名", "name"},
    {"HR_Personnel", "Per_Code", "工号", "staff number"},
    {"HR_Personnel", "Dept_Name", "部门名称", "department name"},
    {"HR_Custom_Main", "Custom_Name", "员工信息的名称", "name of the staff info"},
    // Operators.
    {"Sys_Operator", "Op_Name", "管理员名称", "administrator name"},
    {"Sys_Operator", "Op_PassWord", "管理员密码", "administrator password"},
    // Time periods, shifts, rules, leave types, holidays.
    {"TA_TimeTable", "BD_Name", "时间段名称", "timetable name"},
    {"TA_TimeTable", "Jia_Time", "自由加班最少时间", "free OT minimum time"},
    {"TA_TimeTable", "Work_Time_M", "记多少工作时长", "work time counted"},
    {"TA_TimeTable", "Work_Time_H", "记多少工作时长", "work time counted"},
    {"TA_TimeTable", "Work_Time_D", "记多少工作日", "workdays counted"},
    {"TA_Shift", "BC_Name", "班次名称", "shift name"},
    {"TA_Sys", "TA_Record", "重复刷卡的分钟数", "minutes within which punches count once"},
    {"TA_Sys", "TA_Jia_Ping", "平日加班倍率", "overtime rate of workdays"},
    {"TA_Sys", "TA_Jia_Xiu", "假日加班倍率", "overtime rate of rest days"},
    {"TA_Sys", "TA_Jia_Jie", "节日加班倍率", "overtime rate of holidays"},
    {"TA_QJ_Type", "QJ_Name", "假类名称", "leave type name"},
    {"TA_Pub_JieRi", "Pub_JieRi_Name", "节假日名称", "holiday name"},
    // Leave and business trips registered.
    {"TA_Qing_DengJi", "Type_Zi", "假类名称", "leave type name"},
    {"TA_Qing_DengJi", "Type_Say", "请假原因", "reason"},
    {"TA_Qing_DengJi", "Sum_XS_M", "折合分钟", "amount in minutes"},
    {"TA_Qing_DengJi", "Sum_XS_D", "折合工作日", "amount in workdays"},
    // Terminals.
    {"Mach_Info", "Mach_Name", "机器编号", "terminal number"},
    {"Mach_Info", "Com_Num", "通讯端口", "COM port"},
    {"Mach_Info", "Com_Bo", "波特率", "baud rate"},
    {"Mach_Info", "Com_TX", "TCP/IP端口", "TCP/IP port"},
    {"Mach_Info", "Com_Password", "TCP/IP通讯密码", "communication password"},
    {"Mach_Info", "Com_IP", "IP地址", "IP address"},
    {"Mach_Info", "Com_Telephone", "电话号码", "telephone number"},
    {"Mach_Info", "Mach_Wait", "拨号时间(秒)", "dial time"},
    {"Mach_Info", "Mach_Remark", "备注", "remark"},
    // The settings database: the database settings and the collection schedule.
    {"Connect_Tabel", "Acc_Path", "数据库路径", "database path"},
    {"Connect_Tabel", "Acc_Name", "数据库路径", "database path"},
    {"Connect_Tabel", "SQL_Server", "服务器名称", "server name"},
    {"Connect_Tabel", "SQL_Name", "数据库名称", "database name"},
    {"Connect_Tabel", "SQL_User", "数据库登陆名称", "database login name"},
    {"Connect_Tabel", "SQL_Password", "数据库登陆密码", "database login password"},
    {"Collect_Time", "Collect_Time", "采集时间", "collection time"},
};

// Both filling and looking up go through this one form, which is what makes names match without
// case: "HR_Dept" and "Dept_Name" give "hr_dept.dept_name".
QString key(const QString& table, const QString& column) { return (table + QLatin1Char('.') + column).toLower(); }

const QHash<QString, const Caption*>& captions()
{
    // Initialised once even if several threads arrive together, so no lock is needed here. The
    // values point into kCaptions, which lasts as long as the program.
    static const QHash<QString, const Caption*> map = [] {
        QHash<QString, const Caption*> m;
        // With two rows for the same field the later one would win, since insert replaces.
        for (const Caption& c : kCaptions) m.insert(key(QLatin1String(c.table), QLatin1String(c.column)), &c);
        return m;
    }();
    return map;
}

constexpr int kCustomFields = 20;
std::mutex customLock;
// Field n sits at index n - 1; an empty entry means no name is remembered.
std::array<QString, kCustomFields> customNames;

// The slot of a column Custom_1 .. Custom_20 of the staff table; 0 for any other.
int customSlot(const QString& table, const QString& column)
{
    if (table.compare(QLatin1String("HR_Personnel"), Qt::CaseInsensitive) != 0 ||
        !column.startsWith(QLatin1String("Custom_"), Qt::CaseInsensitive))
        return 0;
    bool ok = false;
    // Seven characters is the length of "Custom_". "Custom_12" gives 12, while "Custom_Name" fails
    // to convert and "Custom_21" is out of range, so both give 0.
    const int n = column.mid(7).toInt(&ok);
    return ok && n >= 1 && n <= kCustomFields ? n : 0;
}

} // namespace

QString Field_Caption(const QString& table, const QString& column, bool chinese)
{
    // Slot 0 counts as false and falls through to the fixed table.
    if (const int slot = customSlot(table, column)) {
        QString name;
        {
            // The name is copied out under the lock and formatted after it is released.
            std::lock_guard lock(customLock);
            name = customNames[static_cast<size_t>(slot - 1)];
        }
        // A name of blanks alone counts as missing, so slot 3 becomes "staff info 3"; any other
        // name is shown untrimmed.
        if (name.trimmed().isEmpty())
            return chinese ? QString::fromUtf8("第 %1 项员工信息").arg(slot) : QStringLiteral("staff info %1").arg(slot);
        return chinese ? QString::fromUtf8("“%1”").arg(name) : QStringLiteral("staff info \"%1\"").arg(name);
    }
    // A field not in the table yields a null pointer here, and so the empty text.
    const Caption* c = captions().value(key(table, column));
    if (!c) return {};
    return QString::fromUtf8(chinese ? c->chinese : c->english);
}

void Remember_Custom_Field_Name(int customNo, const QString& name)
{
    // Keeps the index below inside the array; a number outside 1 to 20 is ignored.
    if (customNo < 1 || customNo > kCustomFields) return;
    std::lock_guard lock(customLock);
    customNames[static_cast<size_t>(customNo - 1)] = name;
}

void Forget_Custom_Field_Names()
{
    std::lock_guard lock(customLock);
    // From here on custom fields get their numbered phrases until names are remembered again.
    customNames.fill(QString());
}

} // namespace tessaly::core
