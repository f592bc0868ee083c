/*
 * Brings the program from its file path to an open login window, or to a Start_Outcome that tells
 * which stage failed. Main_From runs the stages in a fixed order because each feeds a later one:
 * the folder locates the language file, the language selects the message texts, the settings
 * database yields Conn_Main, and Init_Data works on the connection opened with it. Results pass
 * between the stages through the shared state(). The settings readers report a bad value by
 * throwing, and Main_From and Init_Data turn database errors and AppError into a failed outcome.
 * End_Program closes what the start opened.
 */
#include "app/core/startup.h"
#include "app/core/helpers.h"
#include "app/core/install_settings.h"
#include "app/core/field_captions.h"
#include "app/core/password.h"
#include "app/core/qt_language.h"
#include "app/core/single_instance.h"
#include "app/core/state.h"
#include "app/core/station_wait.h"
#include "app/core/sys_login.h"
#include "app/core/windows.h"
#include "platform/db/connection_text.h"
#include "platform/ui/prompts.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <chrono>
#include <functional>
#include <thread>

namespace tessaly::core {

using db::quoteConnectionValue;
using ui::Answer;
using ui::Buttons;
using ui::Icon;
using ui::prompts;

const QString kConnectFailedText =
    QStringLiteral("Connect to data failed: connect to data failed! Can't find the valid data!\r\n"
                   "Are you sure to confirgue data connection again?");
const QString kDefaultRowsFailedText =
    QStringLiteral("Connect to data failed: connect to data failed! It is possible that data was juggled!\r\n"
                   "Are your sure to configure data connection?");

// The language comes in as a number, so the text does not depend on state(): 0 gives Chinese, any
// other number English.
QString Second_Instance_Text(qint32 languageNo)
{
    return languageNo == 0 ? QStringLiteral("提示:本程序已打开,不能重复打开!")
                           : QStringLiteral("The program has been opening, pls don't open again!");
}

// appDir must end in a separator, because the file name is joined to it directly: "/opt/app/"
// gives "/opt/app/Connect_Data.mdb". Main_From adds that slash before it calls this.
QString Settings_Connection_Text(const QString& appDir, const QString& password)
{
    return QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=") +
           quoteConnectionValue(appDir + QStringLiteral("Connect_Data.mdb")) + QStringLiteral(";") +
           QStringLiteral(" Jet OLEDB:Database Password=") + quoteConnectionValue(password) + QStringLiteral(";");
}

QString Access_Connection_Text(const QString& accDir, const QString& accFile, const QString& password)
{
    // Folders kept in the settings may end in a backslash; no separator is added otherwise.
    QString folder = accDir;
    // Just the last character changes: the folder "D:\data\" with the file "Main_Data.mdb" gives
    // "D:\data/Main_Data.mdb". Inner backslashes stay, and an empty folder leaves the bare file
    // name.
    if (folder.endsWith(QLatin1Char('\\'))) folder[folder.size() - 1] = QLatin1Char('/');
    return QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=") + quoteConnectionValue(folder + accFile) +
           QStringLiteral(";") + QStringLiteral("Jet OLEDB:Database Password=") + quoteConnectionValue(password) +
           QStringLiteral(";");
}

QString Sql_Connection_Text(bool sqlLogin, const QString& user, const QString& password, const QString& database,
                            const QString& server)
{
    // The values are quoted one by one, because ';' separates the parts of the text and may also
    // occur inside a password or a name.
    if (sqlLogin)
        return QStringLiteral("Provider=SQLOLEDB.1;Password=") + quoteConnectionValue(password) +
               QStringLiteral(";") + QStringLiteral("Persist Security Info=True;User ID=") +
               quoteConnectionValue(user) + QStringLiteral(";") + QStringLiteral("Initial Catalog=") +
               quoteConnectionValue(database) + QStringLiteral(";Data Source=") + quoteConnectionValue(server);
    // With integrated security the account running the process signs in, so user and password are
    // ignored here.
    return QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;") +
           QStringLiteral("Initial Catalog=") + quoteConnectionValue(database) + QStringLiteral(";Data Source=") +
           quoteConnectionValue(server);
}

qint32 Get_Language()
{
    // 1 is the answer unless the first line holds a usable number: an empty file, text that is not
    // a number, or a value such as 3 all leave it. The line "2" does return 2, which Main_From
    // then turns into 1.
    qint32 result = 1;
    try {
        Open_Txt_Read(state().App_Dir + QStringLiteral("Language.dat"));
        if (!Txt_EOF()) {
            double v = 0;
            if (Parse_Number(Read_Txt_Line(), v)) {
                const qint32 n = To_Lng(QString::number(v, 'f', 6));
                if (n >= 0 && n <= 2) result = n;
            }
        }
    } catch (...) {
        result = 1;
    }
    // Stands after the try block so that it runs on success and on failure alike. The helpers have
    // one open text file for the whole program (Txt_File_No), so it must not stay open.
    Close_Txt();
    return result;
}

namespace {

// A stored setting as the window that keeps it names it; one that no window shows is "a setting".
QString settingName(const QString& table, const QString& field)
{
    // The caption is looked up in the operator's language, and the English one gets an article so
    // that it fits into a sentence.
    const bool zh = state().Language_No == 0;
    const QString caption = Field_Caption(table, field, zh);
    if (!caption.isEmpty()) return zh ? caption : QStringLiteral("the ") + caption;
    return Own_Text("一项设置", "a setting");
}

// A column read into text where text is needed: Null is a failure.
QString needText(const db::Recordset& rs, const QString& table, const QString& field)
{
    // The failure is an AppError, which Main_From shows to the operator while reading the
    // settings, but which Init_Data turns into a plain false.
    if (rs.isNull(field))
        throw AppError(Own_Text("保存的设置中缺少%1,请重新设置!", "Invalid use of Null: %1 is missing from the stored settings.")
                           .arg(settingName(table, field)));
    return rs.text(field);
}

// Tries the direct integer conversion first. Text such as "2.0" fails that one in Qt, so it gets a
// second try through Parse_Number and To_Lng before it is reported as not a number.
qint64 needNumber(const db::Recordset& rs, const QString& table, const QString& field)
{
    if (rs.isNull(field)) needText(rs, table, field); // throws the missing setting
    const QVariant v = rs.value(field);
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (ok) return n;
    double d = 0;
    if (Parse_Number(v.toString(), d)) return To_Lng(v.toString());
    throw AppError(Own_Text("保存的设置中%1 \"%2\" 不是数字。", "Type mismatch: %1 \"%2\" in the stored settings is not a number.")
                       .arg(settingName(table, field), v.toString()));
}

// Fills the main database's fields of the state from the first settings row. The type must be
// exactly "access" or "sql", in lower case; with Null or any other text DB_Kind and Conn_Main keep
// the values they had, which are empty in a fresh state.
void readConnectTable(State& s)
{
    db::Connection& cn = *s.Cn_Set;
    // The settings tables have no key column: their first row is the first stored.
    db::Recordset rs = cn.query(QStringLiteral("SELECT * FROM Connect_Tabel ORDER BY rowid"));
    const QString mainPassword = installSettings().Main_DB_Password;
    // An empty table means a first start: the defaults place Main_Data.mdb in the program's
    // folder, and the same choice is stored so that the next start finds a row. App_Dir already
    // ends in "/", as Access_Connection_Text needs.
    if (rs.isEmpty()) {
        s.Acc_Dir = s.App_Dir;
        s.Acc_File = QStringLiteral("Main_Data.mdb");
        s.Acc_Local = true;
        s.DB_Kind = QStringLiteral("access");
        // The settings row does not keep the main database's password: nothing reads it.
        cn.execute(QStringLiteral("INSERT INTO Connect_Tabel (DB_Name, DB_Type, Acc_Path, Acc_Password, Acc_Name, "
                                  "SQL_Login, Run_Language) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {QStringLiteral("Main_Data"), QStringLiteral("access"), s.App_Dir, QString(""),
                    QStringLiteral("Main_Data.mdb"), QStringLiteral("1"), 1});
        s.Conn_Main = Access_Connection_Text(s.Acc_Dir, s.Acc_File, mainPassword);
        return;
    }
    const QString type = rs.text(QStringLiteral("DB_Type"));
    if (!rs.isNull(QStringLiteral("DB_Type")) && type == QLatin1String("access")) {
        s.Acc_Dir = needText(rs, QStringLiteral("Connect_Tabel"), QStringLiteral("Acc_Path"));
        // Decided by the prefix alone: "\\server\share\" and "//server/share/" count as network
        // folders, every other path as local, also one on a mapped drive letter.
        s.Acc_Local = !(s.Acc_Dir.startsWith(QLatin1String("\\\\")) || s.Acc_Dir.startsWith(QLatin1String("//")));
        s.Acc_File = needText(rs, QStringLiteral("Connect_Tabel"), QStringLiteral("Acc_Name"));
        s.DB_Kind = type;
        s.Conn_Main = Access_Connection_Text(s.Acc_Dir, s.Acc_File, mainPassword);
    } else if (!rs.isNull(QStringLiteral("DB_Type")) && type == QLatin1String("sql")) {
        s.Acc_Local = false;
        s.DB_Kind = type;
        bool sqlLogin = false;
        // Null means integrated security. A number selects the SQL login when it equals 1, so 0
        // and 2 also mean integrated security, while text that is no number stops the start with a
        // message.
        if (!rs.isNull(QStringLiteral("SQL_Login"))) {
            double v = 0;
            if (!Parse_Number(rs.text(QStringLiteral("SQL_Login")), v))
                throw AppError(Own_Text("保存的设置中登陆方式 \"%1\" 不是数字。",
                                        "Type mismatch: the login choice \"%1\" in the stored settings is not a number.")
                                   .arg(rs.text(QStringLiteral("SQL_Login"))));
            sqlLogin = v == 1.0;
        }
        s.Conn_Main = Sql_Connection_Text(sqlLogin, rs.text(QStringLiteral("SQL_User")),
                                          rs.text(QStringLiteral("SQL_Password")),
                                          rs.text(QStringLiteral("SQL_Name")), rs.text(QStringLiteral("SQL_Server")));
    }
}

// Row 11 decides the mode by its mere presence: with it the program collects by interval, without
// it at the fixed times in rows 1 to 4. Must run while Cn_Set is open.
void readCollectTimes(State& s)
{
    db::Connection& cn = *s.Cn_Set;
    auto row = [&](int no) {
        return cn.query(QStringLiteral("SELECT Collect_Time FROM Collect_Time WHERE Collect_No = ? ORDER BY rowid"),
                        {no});
    };
    db::Recordset interval = row(11);
    if (interval.isEmpty()) {
        s.Collect_By_Interval = 0;
        s.Collect_Times[11].clear();
    } else {
        s.Collect_By_Interval = 1;
        // The interval is kept as text and merely trimmed; whether it is a number is not tested
        // here.
        s.Collect_Times[11] = needText(interval, QStringLiteral("Collect_Time"), QStringLiteral("Collect_Time")).trimmed();
    }
    // In interval mode the fixed times are not read, so entries 1 to 4 keep what they held before.
    if (s.Collect_By_Interval != 0) return;
    for (int n = 1; n <= 4; ++n) {
        db::Recordset rs = row(n);
        if (rs.isEmpty()) {
            s.Collect_Times[n].clear();
            continue;
        }
        const QString text = needText(rs, QStringLiteral("Collect_Time"), QStringLiteral("Collect_Time"));
        const QTime t = Parse_Time(text);
        // An invalid time ends the whole settings stage, whereas a missing row just leaves its
        // entry empty. The arguments go in by number, not by position: the text fills %1 and the
        // row number %2, although the Chinese sentence has %2 first.
        if (!t.isValid())
            throw AppError(Own_Text("保存的第 %2 个采集时间 \"%1\" 不是有效的时间。",
                                    "Type mismatch: the collection time \"%1\" (number %2) is not a time of day.")
                               .arg(text)
                               .arg(n));
        // Stored in one fixed form whatever the settings held: a time parsed as five past eight in
        // the morning becomes "08:05:00".
        s.Collect_Times[n] = t.toString(QStringLiteral("HH:mm:ss"));
    }
}

// Accepts an empty pointer and leaves it empty in every case. Errors of close() are swallowed
// because this also runs inside catch blocks, where a second exception would replace the failure
// being reported.
void closeQuietly(std::unique_ptr<db::Connection>& cn)
{
    if (!cn) return;
    try {
        cn->close();
    } catch (...) {
    }
    cn.reset();
}

// The operator's choice after a failure of the main database: the settings window or the end.
Start_Outcome offerSettingsWindow(const QString& question, Start_Outcome outcome)
{
    State& s = state();
    // The connection is dropped before the question appears, so the settings window opens with
    // Cn_Main empty.
    closeQuietly(s.Cn_Main);
    // The answer does not change the outcome: even after OK the start counts as failed, and new
    // settings are read at the next start.
    if (prompts().message(question, Icon::Critical, Buttons::OkCancel) == Answer::Ok) Show_DB_Manage();
    return outcome;
}

} // namespace

// Needs the QCoreApplication to exist, since Qt takes the file path from it.
Start_Outcome Main() { return Main_From(QCoreApplication::applicationFilePath()); }

Start_Outcome Main_From(const QString& programFile)
{
    State& s = state();
    // 1. The program's folder.
    s.App_Dir = QFileInfo(programFile).absolutePath();
    // absolutePath() gives no trailing slash except for the root folder, where "/" must not become
    // "//". Later code joins file names to App_Dir directly.
    if (!s.App_Dir.endsWith(QLatin1Char('/'))) s.App_Dir += QLatin1Char('/');
    // 2. The language.
    s.Language_No = Get_Language();
    // Get_Language can return 2, but from here on the program knows 0 and 1, so 2 becomes English.
    if (s.Language_No > 1 || s.Language_No < 0) s.Language_No = 1;
    Load_Qt_Translation(s.Language_No);
    Set_Program_Locale(s.Language_No);
    // 3. One instance per program file and user; nothing else has been touched yet.
    if (!Take_Instance_Lock(programFile)) {
        prompts().message(Second_Instance_Text(s.Language_No), Icon::Warning, Buttons::Ok);
        return Start_Outcome::Second_Instance;
    }
    // 4 to 9. The settings: installation file and settings database.
    try {
        // The installation settings come first: they hold the password for the settings database
        // opened next, and the main database's password that readConnectTable builds into
        // Conn_Main.
        setInstallSettings(Read_Install_Settings(s.App_Dir));
        s.Conn_Set = Settings_Connection_Text(s.App_Dir, installSettings().Settings_DB_Password);
        s.Cn_Set = std::make_unique<db::Connection>();
        s.Cn_Set->open(s.Conn_Set);
        readConnectTable(s);
        readCollectTimes(s);
        closeQuietly(s.Cn_Set);
    } catch (const db::DbError& e) {
        // Closed before the message, so that the settings database is not kept open while the
        // operator reads it.
        closeQuietly(s.Cn_Set);
        prompts().message(e.description(), Icon::Critical, Buttons::Ok);
        return Start_Outcome::Settings_Failed;
    } catch (const AppError& e) {
        closeQuietly(s.Cn_Set);
        prompts().message(e.description(), Icon::Critical, Buttons::Ok);
        return Start_Outcome::Settings_Failed;
    }
    // 10 and 11. The one shared connection to the main database, and the default rows. A database
    // another station is writing is waited for, the wait shown, up to the lock time-out, and then
    // reported as in use; only a broken one gets the question.
    {
        const db::Wait_Limits limits = db::waitLimits();
        const auto started = std::chrono::steady_clock::now();
        const db::WaitNotice notice = Station_Wait_Notice(nullptr);
        // Remembers that the wait notice is showing, so that each way out of the loop can take it
        // down and a start without waiting never touches it.
        bool waiting = false;
        for (;;) {
            const auto tried = std::chrono::steady_clock::now();
            std::optional<db::DbError> failure;
            // Tells the two failures apart: false means the connection itself failed, true that
            // Init_Data did. They lead to different questions and outcomes below.
            bool opened = false;
            try {
                s.Cn_Main = std::make_unique<db::Connection>();
                s.Cn_Main->open(s.Conn_Main);
                opened = true;
            } catch (const db::DbError& e) {
                failure = e;
            }
            // Init_Data is skipped when opening failed. When it fails on an AppError, failure
            // stays empty, so the case counts as neither busy nor damaged and ends at the default
            // rows question.
            if (opened && Init_Data(&failure)) break;
            const auto now = std::chrono::steady_clock::now();
            // The limit is tested before the pause, so the last attempt may start a little after
            // it: with a limit of 30 s, a failure at 29.9 s still leads to one more try.
            if (failure && failure->busy() && now - started < limits.lock) {
                closeQuietly(s.Cn_Main);
                waiting = true;
                notice(true);
                // The time the attempt itself took counts towards the pause: with a poll of 500
                // ms, a try that lasted 120 ms is followed by 380 ms of sleep, and one that lasted
                // 600 ms by none.
                if (now - tried < limits.poll) std::this_thread::sleep_for(limits.poll - (now - tried));
                continue;
            }
            if (waiting) notice(false);
            if (failure && failure->busy()) {
                closeQuietly(s.Cn_Main);
                prompts().message(failure->description(), Icon::Critical, Buttons::Ok);
                return Start_Outcome::Connect_Failed;
            }
            // A damaged file is named with its advice; the settings window may then point at a
            // restored copy.
            if (failure && failure->damaged()) prompts().message(failure->description(), Icon::Critical, Buttons::Ok);
            if (!opened) return offerSettingsWindow(kConnectFailedText, Start_Outcome::Connect_Failed);
            return offerSettingsWindow(kDefaultRowsFailedText, Start_Outcome::Default_Rows_Failed);
        }
        if (waiting) notice(false);
    }
    // 12. The login window.
    try {
        if (!Show_Login_Window()) return Start_Outcome::Connect_Failed; // its load failed and said why
    } catch (const std::exception&) {
        // An exception from the login window is treated like a failed connection, unlike the false
        // above, which ends the start without a further question.
        return offerSettingsWindow(kConnectFailedText, Start_Outcome::Connect_Failed);
    }
    return Start_Outcome::Login_Shown;
}

bool Init_Data(std::optional<db::DbError>* failure)
{
    State& s = state();
    // Returns false with *failure untouched, since no database error took place.
    if (!s.Cn_Main) return false;
    db::Connection& cn = *s.Cn_Main;
    // The table name is put into the SQL text itself, as a placeholder cannot stand for a table,
    // so pass fixed names and never input.
    auto isEmpty = [&](const char* table) {
        return cn.query(QStringLiteral("SELECT COUNT(*) AS N FROM %1").arg(QLatin1String(table))).number(QStringLiteral("N")) == 0;
    };
    // A step's test is made first without a lock (a database in use passes every test), then
    // again with its insert under the set-up lock, so that stations starting together on a new
    // database write each default row once. Each step commits on its own: a failure keeps the
    // steps before it.
    const db::WaitNotice notice = Station_Wait_Notice(nullptr);
    auto writeWhen = [&](const std::function<bool()>& missing, const std::function<void()>& write) {
        if (!missing()) return;
        db::Transaction t(cn, db::WriteLock::Setup, notice);
        // Of two stations that both found a table empty, the first to get the lock inserts; the
        // second then sees the rows here and leaves without writing.
        if (!missing()) return;
        write();
        t.commit();
    };
    try {
        // 1. The operator "Admin", unless one exists, live or deleted.
        writeWhen(
            [&] { return cn.query(QStringLiteral("SELECT ID FROM Sys_Operator WHERE Op_Name = ?"), {QStringLiteral("Admin")}).isEmpty(); },
            [&] {
                // Grade 0 holds every right without any grants, so a new database has an operator
                // who can set up the others. The password passes through Password_Store_Form
                // before it is stored.
                cn.execute(QStringLiteral("INSERT INTO Sys_Operator (Op_Name, Op_Grade, Op_PassWord, Be_Delete) "
                                          "VALUES (?, 0, ?, 0)"),
                           {QStringLiteral("Admin"), Password_Store_Form(installSettings().Initial_Admin_Password)});
            });
        // 2. The system row, and the company name.
        db::Recordset info;
        bool written = false;
        writeWhen(
            [&] {
                // Each test refills info, so when another station wrote the row between the two
                // tests, info holds that station's row afterwards.
                info = cn.query(QStringLiteral("SELECT * FROM Sys_Info ORDER BY ID"));
                return info.isEmpty();
            },
            [&] {
                cn.execute(QStringLiteral("INSERT INTO Sys_Info (Unit_Name, Pay_Decimal, TA_Repeat) VALUES (?, 2, 1)"),
                           {QStringLiteral("Unit")});
                written = true;
            });
        // After an insert of our own, info is still the empty result of the test, so the name must
        // come from the constant.
        if (written) {
            s.Company_Name = QStringLiteral("Unit");
        } else {
            const QString name = needText(info, QStringLiteral("Sys_Info"), QStringLiteral("Unit_Name"));
            // Called for their exceptions alone: a missing or non-numeric value makes Init_Data
            // fail. Company_Name is set after both checks, so a failure leaves it as it was.
            needNumber(info, QStringLiteral("Sys_Info"), QStringLiteral("Pay_Decimal"));
            needNumber(info, QStringLiteral("Sys_Info"), QStringLiteral("TA_Repeat"));
            s.Company_Name = name;
        }
        // 3 to 6. The rows of one table go in together, so that a failure never leaves a table
        // part-filled (a part-filled table would never be completed).
        writeWhen([&] { return isEmpty("HR_Custom_Main"); },
                  [&] {
                      // Twenty closed fields named "Empty1" to "Empty20", each sorted by its own
                      // number in all four orders.
                      for (int n = 1; n <= 20; ++n)
                          cn.execute(QStringLiteral("INSERT INTO HR_Custom_Main (Custom_No, Custom_Name, Sort_HR, Sort_TA, "
                                                    "Sort_AC, Sort_Pay, Be_Open) VALUES (?, ?, ?, ?, ?, ?, 0)"),
                                     {n, QStringLiteral("Empty%1").arg(n), n, n, n, n});
                  });
        writeWhen([&] { return isEmpty("Pay_Custom_Main"); },
                  [&] {
                      for (int n = 1; n <= 20; ++n)
                          cn.execute(QStringLiteral("INSERT INTO Pay_Custom_Main (Custom_No, Custom_Name, Sort_Pay, Be_Open) "
                                                    "VALUES (?, ?, ?, 0)"),
                                     {n, QStringLiteral("Empty%1").arg(n), n});
                  });
        writeWhen([&] { return isEmpty("TA_Sys"); },
                  [&] {
                      cn.execute(QStringLiteral("INSERT INTO TA_Sys (TA_Record, TA_ChiDao, TA_ChiDao_Num, TA_ZaoTui, "
                                                "TA_ZaoTui_Num, TA_Jia_Ping, TA_Jia_Xiu, TA_Jia_Jie) "
                                                "VALUES (1, 0, 480, 0, 60, 100, 100, 100)"));
                  });
        writeWhen([&] { return isEmpty("TA_Sys_Sum"); },
                  [&] {
                      // The rows are written just when the table is empty, so a type added to this
                      // list does not reach a database that already has some of them.
                      for (const char* type :
                           {"Normal", "ChiDao", "ZaoTui", "GongChu", "QingJia", "KuanGong", "WaiChu", "JiaBan", "ZY_JiaBan"})
                          cn.execute(QStringLiteral("INSERT INTO TA_Sys_Sum (Sum_Type, Sum_Unit, Sum_Min, Sum_Ctrl) "
                                                    "VALUES (?, 1, 2, 0)"),
                                     {QString::fromLatin1(type)});
                  });
    } catch (const db::DbError& e) {
        if (failure) *failure = e;
        return false;
    } catch (const AppError&) {
        // An AppError leaves *failure empty, so the caller sees a failure that is not a database
        // error.
        return false;
    }
    return true;
}

// The instance lock is not released here; the system frees it when the process ends.
void End_Program()
{
    State& s = state();
    closeQuietly(s.Cn_Set);
    closeQuietly(s.Cn_Main);
    End_Program_Now();
}

} // namespace tessaly::core
