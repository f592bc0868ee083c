// The texts the program composes itself, in the operator's language: in the Chinese interface
// none carries a Latin letter but the values put into it (files, servers, names, numbers) and
// the engine's or system's own words in brackets; a field is named by the caption its window
// shows, never by table and column.

#include "app/calculation/calc_error_text.h"
#include "app/core/field_captions.h"
#include "app/core/file_refusal.h"
#include "app/core/helpers.h"
#include "app/core/install_settings.h"
#include "app/core/state.h"
#include "platform/db/bulk_write.h"
#include "platform/db/loaded_row.h"
#include "platform/db/sqlite_file.h"
#include "tessaly/workbook/workbook.h"
#include "tests/support/db/test_database.h"
#include "tests/support/message_shot.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

// Checks the wording of messages by building each one in both languages under one shared setting,
// Language_No: 0 for Chinese, 1 for English. One test runs a table of builders, which either call
// a text function directly or provoke a failure through failureOf, and passes the Chinese result
// to latinLeft, which must leave nothing. The other gives constraint names to describeConstraint,
// first against exact sentences, then for the limits in both databases' table definitions. PrintTo
// stands outside every namespace because GoogleTest finds it by argument-dependent lookup, which
// for QString means the global namespace.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace tessaly;
using std::chrono::milliseconds;

namespace {

// Words of the program's own Chinese captions and units that are Latin in the windows too.
const QStringList kChineseLatinWords{"TCP/IP", "IP", "Excel", "MB"};

// The file name goes through quoteConnectionValue because a bare semicolon or quote in a path
// would otherwise be read as part of the connection text's own syntax.
QString jet(const QString& file) { return "PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + db::quoteConnectionValue(file) + ";"; }

// The text of the failure `action` throws, as the operator sees it.
QString failureOf(const std::function<void()>& action)
{
    // The description is taken inside the handler, while the language chosen by the caller is
    // still set. An exception of another type is not caught here; it leaves the builder and fails
    // the test.
    try {
        action();
    } catch (const db::DbError& e) {
        return e.description();
    } catch (const core::AppError& e) {
        return e.description();
    } catch (const workbook::Error& e) {
        return e.description();
    }
    // An action that throws nothing gives this marker instead of an empty text, which would pass
    // the Latin letter check unnoticed.
    return QStringLiteral("(nothing thrown)");
}

// The Latin letters of a Chinese text once the parts that may hold them are taken out: the
// values put in, and (engineWords) the engine's or system's words in the last brackets.
QString latinLeft(QString text, const QStringList& values, bool engineWords)
{
    // Must come before the values are taken out: a value that holds a bracket, or stands inside
    // the engine's words, would otherwise change what the brackets enclose.
    if (engineWords) {
        const qsizetype open = text.indexOf(QLatin1Char('('));
        const qsizetype close = text.lastIndexOf(QLatin1Char(')'));
        // Cuts from the first opening bracket to the last closing one, so engine words with
        // brackets of their own go whole: "X(a (b) c)Y" becomes "XY". Without a pair in that order
        // the text stays as it is, and its letters are counted.
        if (open >= 0 && close > open) text.remove(open, close - open + 1);
    }
    // Takes out every occurrence, with case respected: the value "a" removes "a" but leaves "A" to
    // be reported.
    for (const QString& v : values) text.remove(v);
    // The order of the list matters here. "TCP/IP" comes before "IP"; the other way round, "IP"
    // would be cut out of it first and "TCP" would be left over as a finding.
    for (const QString& w : kChineseLatinWords) text.remove(w);
    QString left;
    // Collects the offending letters instead of returning a yes or no, so a failed comparison
    // prints them. Only A to Z in either case count; digits, punctuation and accented letters
    // pass.
    for (const QChar c : text)
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))) left += c;
    return left;
}

// Gives each test a fresh program state that starts in Chinese. The tests change the language as
// they go, and TearDown resets it so that the last choice does not reach the next test.
class ComposedTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        core::Reset_State();
        core::state().Language_No = 0;
        // The workbook reader takes its language from this function, not from a fixed value. The
        // function reads the state whenever it is called, so changing Language_No in the middle of
        // a test also changes the reader's messages.
        workbook::setMessageLanguage([] { return core::state().Language_No; });
    }
    void TearDown() override
    {
        // The function is set for the whole process and would stay in place after this fixture, so
        // an empty one replaces it.
        workbook::setMessageLanguage({});
        core::Reset_State();
    }
    // Lives as long as the fixture object, and the folder is deleted with it. The cases can
    // therefore leave their files and subfolders behind.
    QTemporaryDir dir;
};

// One message and what its Chinese form may contain. The builder runs twice, once for each
// language, so it has to be repeatable: whatever it sets, opens or creates must not spoil the
// second run or a later case.
struct Composed {
    const char* name;
    std::function<QString()> build;
    QStringList values;       // what was put in
    bool engineWords = false; // the last brackets hold the engine's or system's words
};

TEST_F(ComposedTexts, CarryNoLatinLettersInTheChineseInterfaceButTheirValues)
{
    // Never created in this test. Some cases only put the name into a message, and "missing file"
    // relies on nothing being there when it opens it.
    const QString file = dir.filePath("Main_Data.mdb");
    const QString folder = dir.filePath("folder");
    // This one has to exist, because several cases hand it over where a file is expected. If it
    // were missing they would meet the wrong failure, so the test stops here.
    ASSERT_TRUE(QDir().mkpath(folder));
    // Only the department table is needed by the cases that use this connection. The builders hold
    // references to the connection and to the paths above, so they may run only inside this test.
    auto sqlite = tessaly::testing::TestDatabase::create(db::Engine::Sqlite, {*db::findTable(db::mainTables(), "HR_Dept")});
    db::Connection& cn = sqlite->conn();
    // The first row of a new table, which the loaded row case below reads as ID 1.
    cn.execute("INSERT INTO HR_Dept (Dept_Name) VALUES ('Sales')");
    // Host and port are separated by a comma, as SQL Server's connection texts write them. Port 1
    // on the local machine is chosen as one where no server is expected to answer, so opening it
    // fails without any outside network.
    const QString server = "127.0.0.1,1";
    const QString unreachable =
        "Provider=SQLOLEDB.1;Password=x;User ID=u;Initial Catalog=Main_Data;Data Source=" + server;

    const Composed cases[] = {
        // The database layer: waits, lost connections, changed rows.
        {"waiting", [] { return db::waitingText(); }, {}},
        {"lock time-out", [] { return db::lockTimeoutText(milliseconds(60000)); }, {}},
        {"no database", [&] { return db::notDatabaseText(file); }, {file}},
        {"changed row", [] { return db::changedRowText(); }, {}},
        {"lost", [] { return db::lostConnectionText("db1", "Main_Data"); }, {"db1", "Main_Data"}},
        {"unanswered", [] { return db::lostConnectionText("db1", "Main_Data", milliseconds(60000)); }, {"db1", "Main_Data"}},
        {"no reconnection", [] { return db::reconnectFailedText("db1", "Main_Data", "connection refused"); },
         {"db1", "Main_Data"}, true},
        {"own session", [] { return db::ownSessionText("db1", "Main_Data", 4242); }, {"db1", "Main_Data"}},
        {"own session ended", [] { return db::ownSessionEndedText("db1", "Main_Data", 4242); }, {"db1", "Main_Data"}},
        {"work still held",
         [] { return db::lostConnectionText("db1", "Main_Data", milliseconds(60000), db::Lost_Work::StillHeld); },
         {"db1", "Main_Data"}},
        {"work not known",
         [] { return db::lostConnectionText("db1", "Main_Data", {}, db::Lost_Work::Unknown, "connection refused"); },
         {"db1", "Main_Data"}, true},
        {"waiting for a station",
         [] {
             // The holder being waited for is shared state that waitingText reads. The text is
             // therefore taken while the holder is set, and the holder is cleared before
             // returning, or the next waiting text would still name this station.
             db::setWaitingFor({db::Lock_Holder::Who::Station, "FRONT-DESK"});
             const QString t = db::waitingText();
             db::setWaitingFor({});
             return t;
         },
         {"FRONT-DESK"}},
        {"waiting for an earlier session",
         [] {
             // This kind of holder comes without a name, so the list of values is empty and the
             // Chinese text must have no Latin letter at all.
             db::setWaitingFor({db::Lock_Holder::Who::Own_Session, {}});
             const QString t = db::waitingText();
             db::setWaitingFor({});
             return t;
         },
         {}},
        {"lock time-out, a station named",
         [] { return db::lockTimeoutText(milliseconds(60000), {db::Lock_Holder::Who::Station, "FRONT-DESK"}); },
         {"FRONT-DESK"}},
        {"busy row, a station named",
         [] { return db::engineFailure(db::Engine::Postgres, "55P03", "canceling statement due to lock timeout",
                                       "Main_Data", "FRONT-DESK").description(); },
         {"Main_Data", "FRONT-DESK"}, true},
        {"not open", [] { return db::notOpenText(); }, {}},
        // The engines' failures by their codes.
        {"busy file", [&] { return db::engineFailure(db::Engine::Sqlite, "5", "database is locked", file).description(); },
         {file}, true},
        {"damaged file",
         [&] { return db::engineFailure(db::Engine::Sqlite, "11", "database disk image is malformed", file).description(); },
         {file}, true},
        {"full disk", [&] { return db::engineFailure(db::Engine::Sqlite, "13", "database or disk is full", file).description(); },
         {file}, true},
        {"read-only file", [&] { return db::engineFailure(db::Engine::Sqlite, "8", "readonly", file).description(); },
         {file}, true},
        {"disk fault", [&] { return db::engineFailure(db::Engine::Sqlite, "10", "disk I/O error", file).description(); },
         {file}, true},
        {"serialization", [] { return db::engineFailure(db::Engine::Postgres, "40001", "could not serialize", "D").description(); },
         {"D"}, true},
        {"server disk full", [] { return db::engineFailure(db::Engine::Postgres, "53100", "could not extend", "D").description(); },
         {"D"}, true},
        {"read-only server", [] { return db::engineFailure(db::Engine::Postgres, "25006", "read-only", "D").description(); },
         {"D"}, true},
        {"server disk fault", [] { return db::engineFailure(db::Engine::Postgres, "58030", "could not read", "D").description(); },
         {"D"}, true},
        {"number out of range", [] { return db::engineFailure(db::Engine::Postgres, "22003", "integer out of range", "D").description(); },
         {}, true},
        // The limits of the fields: a field the operator types, and one only the program writes.
        {"department name too long",
         [] {
             // 275 is SQLite's extended code for a failed CHECK: 19 for a constraint, plus 1 times
             // 256. The case allows neither values nor engine words, so the Chinese text may show
             // neither the file name "f" nor any part of the engine's message or the constraint's
             // name.
             return db::engineFailure(db::Engine::Sqlite, "275", "CHECK constraint failed: width_HR_Dept_Dept_Name", "f")
                 .description();
         },
         {}},
        {"terminal number out of range", [] { return db::describeConstraint("range_Mach_Info_Mach_Name"); }, {}},
        {"unnamed text too long", [] { return db::describeConstraint("width_Temp_1_T_1"); }, {}},
        {"unnamed number out of range", [] { return db::describeConstraint("range_TA_Record_Info_R_State"); }, {}},
        // Opening databases.
        {"missing file", [&] { return failureOf([&] { db::Connection().open(jet(file)); }); },
         {file}},
        {"folder for a file", [&] { return failureOf([&] { db::Connection().open(jet(folder)); }); },
         {folder}},
        {"server unreachable", [&] { return failureOf([&] { db::Connection().open(unreachable); }); },
         {"Main_Data", "127.0.0.1"}, true},
        {"file not created", [&] { return failureOf([&] { db::createSqliteFile(folder + "/no/x.mdb", {}); }); },
         {folder + "/no/x.mdb"}, true},
        // Connection texts.
        {"empty connection text", [] { return failureOf([] { db::parseConnectionText(" "); }); }, {}},
        {"part without a value", [] { return failureOf([] { db::parseConnectionText("Provider=X;stray"); }); }, {"stray"}},
        {"value without a name", [] { return failureOf([] { db::parseConnectionText("=1"); }); }, {}},
        {"unclosed quote", [] { return failureOf([] { db::parseConnectionText("Data Source=\"x"); }); }, {}},
        {"text after a quote", [] { return failureOf([] { db::parseConnectionText("Data Source=\"x\" y"); }); }, {}},
        {"named twice", [] { return failureOf([] { db::parseConnectionText("a=1;A=2"); }); }, {"a"}},
        {"no file", [] { return failureOf([] { db::parseConnectionText("Provider=Microsoft.Jet.OLEDB.4.0"); }); }, {}},
        {"bad port",
         [] { return failureOf([] { db::parseConnectionText("Provider=SQLOLEDB.1;Data Source=h,x;Initial Catalog=d"); }); },
         {"h,x"}},
        {"no database", [] { return failureOf([] { db::parseConnectionText("Provider=SQLOLEDB.1;Data Source=h"); }); }, {}},
        {"no provider", [] { return failureOf([] { db::parseConnectionText("Data Source=h"); }); }, {}},
        {"unknown provider", [] { return failureOf([] { db::parseConnectionText("Provider=Foo"); }); }, {"Foo"}},
        // Record sets, transactions, bulk writes, loaded rows, file maintenance.
        {"no such field", [&] { return failureOf([&] { cn.query("SELECT 1 AS A").value("B"); }); }, {"B"}},
        {"no such field number", [&] { return failureOf([&] { cn.query("SELECT 1 AS A").value(3); }); }, {}},
        {"no current record",
         [&] {
             // The query gives one row, so a single moveNext passes the end, and reading column 0
             // then has no record to read from.
             return failureOf([&] {
                 db::Recordset rs = cn.query("SELECT 1 AS A");
                 rs.moveNext();
                 rs.value(0);
             });
         },
         {}},
        {"not a number", [&] { return failureOf([&] { cn.query("SELECT 'x' AS A").number("A"); }); }, {"x", "A"}},
        {"no transaction", [&] { return failureOf([&] { cn.commit(); }); }, {}},
        {"transaction running",
         [&] {
             return failureOf([&] {
                 // Still alive when the second transaction is asked for on the same connection.
                 // The exception unwinds it, so the English run can begin its own.
                 db::Transaction t(cn);
                 db::Transaction again(cn);
             });
         },
         {}},
        {"values for another insert",
         [&] {
             return failureOf([&] {
                 // Two columns are announced but only one value is bound below, so the row does
                 // not fit the insert.
                 db::BulkInsert insert(cn, "HR_Dept", {"Dept_Name", "One_No"});
                 insert.add(db::BoundValues().number(1));
             });
         },
         {}},
        {"loaded row without the column",
         [&] {
             return failureOf([&] {
                 // Only Dept_Name is asked for, so the row loads properly and the failure comes
                 // from asking it for a column it was not loaded with.
                 const db::Loaded_Row row = db::Loaded_Row::read(cn, "HR_Dept", "ID", 1, {"Dept_Name"});
                 row.value("Nope");
             });
         },
         {"Nope"}},
        {"compaction inside a transaction",
         [&] {
             return failureOf([&] {
                 // Holds a transaction open on the connection that is to be compacted; the
                 // exception ends its scope before the next run.
                 db::Transaction t(cn);
                 db::compactInPlace(cn);
             });
         },
         {}},
        // The program's own: files refused, installation settings, the calculation's data.
        {"folder refused", [&] { return core::File_Refusal_Text(winapi::readSettingsFile(folder.toStdString())); }, {}},
        {"unreadable", [] { winapi::SettingsFile f; f.refusal = winapi::SettingsFile::Refusal::Unreadable; f.error = EACCES; return core::File_Refusal_Text(f); },
         {}, true},
        {"too large", [] { winapi::SettingsFile f; f.refusal = winapi::SettingsFile::Refusal::TooLarge; f.limit = 4096; return core::File_Refusal_Text(f); },
         {}},
        {"text file refused", [&] { return failureOf([&] { core::Open_Txt_Read(folder); }); }, {folder}},
        {"settings line without =", [] { return failureOf([] { core::Parse_Install_Settings("junk\n", "/p/Install.ini"); }); },
         {"/p/Install.ini"}},
        {"unknown setting", [] { return failureOf([] { core::Parse_Install_Settings("Colour=red\n", "/p/Install.ini"); }); },
         {"/p/Install.ini", "Colour"}},
        {"settings open to others",
         [&] {
             QFile f(dir.filePath("Install.ini"));
             f.open(QIODevice::WriteOnly);
             // Reading by others is what this case is about. The owner keeps the right to write
             // because the English run opens the same file for writing again.
             f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
             f.close();
             return failureOf([&] { core::Read_Install_Settings(dir.path() + "/"); });
         },
         {dir.filePath("Install.ini")}, true},
        {"settings file a folder",
         [&] {
             // Placed under the subfolder because the case before has already made a plain file
             // called Install.ini in the main one. In the second run the folder exists already,
             // which mkpath accepts.
             QDir().mkpath(folder + "/Install.ini");
             return failureOf([&] { core::Read_Install_Settings(folder + "/"); });
         },
         {folder + "/Install.ini"}},
        {"punch time", [] { return calculation::Calc_Error_Text(calc::CalcError(calc::CalcError::Kind::PunchTime, 12, "xx")); },
         {"xx"}},
        {"period gone", [] { return calculation::Calc_Error_Text(calc::CalcError(calc::CalcError::Kind::PeriodMissing, 3)); }, {}},
        {"period times", [] { return calculation::Calc_Error_Text(calc::CalcError(calc::CalcError::Kind::PeriodTimes, 3)); }, {}},
        {"free overtime start",
         [] { return calculation::Calc_Error_Text(calc::CalcError(calc::CalcError::Kind::PeriodFreeOvertime, 3)); }, {}},
        {"leave times", [] { return calculation::Calc_Error_Text(calc::CalcError(calc::CalcError::Kind::LeaveTimes, 9)); }, {}},
        // The staff import's workbook reader.
        {"no workbook", [] { return failureOf([] { workbook::Workbook::fromBytes("Name,Code\n"); }); }, {}},
        {"damaged workbook", [] { return failureOf([] { workbook::Workbook::fromBytes(QByteArray("PK\x03\x04", 4) + "junk"); }); },
         {}},
        {"workbook missing", [&] { return failureOf([&] { workbook::Workbook::open(dir.filePath("staff.xlsx")); }); },
         {"staff.xlsx"}, true},
        {"workbook a folder", [&] { return failureOf([&] { workbook::Workbook::open(folder); }); }, {"folder"}},
    };
    // Each case is built in Chinese and then in English before anything is compared. The trace
    // adds the case's name to a failure, since all cases share the same checks.
    for (const Composed& k : cases) {
        SCOPED_TRACE(k.name);
        core::state().Language_No = 0;
        const QString chinese = k.build();
        core::state().Language_No = 1;
        const QString english = k.build();
        // A text that ignores the language comes out the same twice and fails here, even when it
        // holds no Latin letters and would pass the next check.
        EXPECT_NE(chinese, english);
        EXPECT_EQ(latinLeft(chinese, k.values, k.engineWords), "") << chinese.toStdString();
        // Needed besides the letter check: the marker stands wholly in brackets, so for a case
        // with engine words latinLeft would cut it away and report nothing.
        EXPECT_FALSE(chinese.contains("(nothing thrown)"));
        // "lost" becomes "composed-lost", and spaces turn into hyphens: "full disk" gives
        // "composed-full-disk". The endings -0 and -1 follow the language numbers. Case names
        // should stay distinct, because each pair of shots is named after its case.
        const QString shot = QString("composed-%1").arg(QString(k.name).replace(' ', '-'));
        tessaly::testing::Message_Shot(chinese, ui::Icon::Critical, ui::Buttons::Ok, shot + "-0");
        tessaly::testing::Message_Shot(english, ui::Icon::Critical, ui::Buttons::Ok, shot + "-1");
    }
}

// Each field that a window lets the operator type into, named as the window names it.
TEST_F(ComposedTexts, LimitsNameTheFieldByItsCaptionInBothLanguages)
{
    // A constraint's name is made of the kind of limit, the table and the column. Tables and
    // columns contain underscores themselves, as in HR_Personnel and Custom_3, so the name cannot
    // simply be split at them.
    struct Case {
        const char* constraint;
        const char* english;
        const char* chinese;
    };
    // The entry in capitals shows that the lookup ignores case. The limits quoted are those of the
    // column: 30 characters for a department name, the span of a signed 32-bit integer for the
    // staff number, 0 to 255 for a single byte.
    const Case cases[] = {
        {"width_HR_Dept_Dept_Name", "The department name may hold at most 30 characters.", "部门名称最多 30 个字符。"},
        {"WIDTH_HR_PERSONNEL_PER_NAME", "The name may hold at most 30 characters.", "姓名最多 30 个字符。"},
        {"range_HR_Personnel_Per_Code", "The staff number must lie between -2147483648 and 2147483647.",
         "工号须在 -2147483648 到 2147483647 之间。"},
        {"width_TA_QJ_Type_QJ_Name", "The leave type name may hold at most 50 characters.", "假类名称最多 50 个字符。"},
        {"width_Mach_Info_Mach_Remark", "The remark may hold at most 200 characters.", "备注最多 200 个字符。"},
        {"width_Sys_Info_Unit_Name", "The company name may hold at most 50 characters.", "公司名称最多 50 个字符。"},
        // A custom field by the name the editor showed, or by its place before any showed it.
        {"width_HR_Personnel_Custom_3", "The staff info \"Blood type\" may hold at most 50 characters.",
         "“Blood type”最多 50 个字符。"},
        {"width_HR_Personnel_Custom_4", "The staff info 4 may hold at most 50 characters.", "第 4 项员工信息最多 50 个字符。"},
        // Written only by the program: no caption, and neither table nor column.
        {"width_TA_QJ_End_QJ_Unit", "A text is longer than its place allows (at most 20 characters).",
         "输入的内容超出了长度限制(最多 20 个字符)。"},
        {"range_TA_Record_Info_R_State", "A number is outside the range its place allows (0 to 255).",
         "输入的数字超出了允许的范围(0 到 255)。"},
    };
    // Has to come before the loop. Only field 3 is given a name, so the cases show both forms:
    // field 3 by "Blood type", field 4 by its number. The name is still remembered in the sweep
    // further down.
    core::Remember_Custom_Field_Name(3, "Blood type");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.constraint);
        core::state().Language_No = 1;
        EXPECT_EQ(db::describeConstraint(k.constraint), k.english);
        core::state().Language_No = 0;
        EXPECT_EQ(db::describeConstraint(k.constraint), QString::fromUtf8(k.chinese));
    }
    // The table exists but the column does not. The answer is an empty text, not a general
    // sentence, so a caller can tell that the name is not a known limit.
    EXPECT_EQ(db::describeConstraint("width_HR_Dept_Nothing"), "");

    // Every limit of both databases: never a table or column name, never English in Chinese.
    for (const auto* list : {&db::mainTables(), &db::settingsTables()}) {
        // Goes through the table definitions themselves, so a column added there is checked
        // without a new entry in this test.
        for (const db::Table& t : *list) {
            for (const db::Column& c : t.columns) {
                // Text columns are limited by width and the others by range, and each kind has its
                // own form of constraint name.
                const QString name = c.type == db::ColumnType::NVarChar ? db::widthConstraintName(t, c)
                                                                        : db::rangeConstraintName(t, c);
                // Identity and image columns are left out; no limit text is expected for them.
                if (c.type == db::ColumnType::Identity || c.type == db::ColumnType::Image) continue;
                SCOPED_TRACE(name.toStdString());
                for (int language : {0, 1}) {
                    core::state().Language_No = language;
                    const QString text = db::describeConstraint(name);
                    // Must come before the checks below, which an empty text would pass: it
                    // contains no table name, no column name and no Latin letter.
                    ASSERT_FALSE(text.isEmpty());
                    // Case is ignored so that a name leaking in another spelling, such as all
                    // capitals, is found as well.
                    EXPECT_FALSE(text.contains(t.name, Qt::CaseInsensitive)) << text.toStdString();
                    EXPECT_FALSE(text.contains(c.name, Qt::CaseInsensitive)) << text.toStdString();
                    // "Blood type" is allowed because the name remembered for custom field 3 above
                    // appears in that field's text. No other value is put into these sentences, so
                    // any other Latin letter is a failure.
                    if (language == 0) EXPECT_EQ(latinLeft(text, {"Blood type"}, false), "") << text.toStdString();
                }
            }
        }
    }
}

} // namespace
