// Start-up: language file, second instance, the settings database's rows and the failure
// routes, the default rows of the main database on both engines, and shutdown.

#include "app/core/helpers.h"
#include "app/core/password.h"
#include "app/core/single_instance.h"
#include "app/core/sys_login.h"
#include "core_test_support.h"
#include "tests/support/message_shot.h"
#include "tests/support/wait_watch.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace tessaly;
using namespace tessaly::core;
using tessaly::testing::CoreFixture;
using tessaly::testing::ProgramFolder;
using tessaly::testing::TestDatabase;
using ui::Answer;
using ui::Buttons;
using ui::Icon;

namespace {

// Runs the whole start-up on a temporary program folder and compares the outcome, the prompts
// shown and the state left behind. Answers to prompts are queued before the start, because
// start-up asks in the middle of its run. A test that starts more than once has to drop the login
// window, reset the state and clear the prompts in between, or one run would be seen in the next.
// InitDataTest further down checks the default rows on both engines, partly by calling Init_Data
// directly and partly through Main_From.
class StartupTest : public ::testing::Test, public CoreFixture {
protected:
    // When start-up ended before the login window there is nothing to delete, and deleting a null
    // pointer does nothing.
    void TearDown() override { delete loginWindow(); }
    Start_Outcome start() { return Main_From(folder.program()); }
    ProgramFolder folder;
};

} // namespace

TEST_F(StartupTest, LanguageFileGivesTheLanguageAndAMissingFileIsCreatedEmpty)
{
    struct Case {
        const char* contents; // nullptr: no file
        qint32 language;
    };
    // Only the first line counts, trimmed and rounded: " 0 " gives 0, "0.4" gives 0 and "1.5"
    // gives 2. Numbers outside 0 to 2, text, an empty first line and a missing file fall back to
    // 1. The case without a file must stay last, as the size check after the loop looks at the
    // file it leaves.
    const Case cases[] = {
        {"0", 0},    {"1", 1},    {"2", 2},    {"7", 1},        {"-1", 1}, {"abc", 1}, {"", 1},
        {" 0 \r\nignored", 0}, {"0.4", 0}, {"1.5", 2}, {"\r\n0", 1}, {nullptr, 1},
    };
    // Get_Language is called directly here, so the folder that start-up would have set has to be
    // given by hand.
    state().App_Dir = folder.appDir();
    for (const Case& c : cases) {
        QFile::remove(folder.path("Language.dat"));
        if (c.contents) folder.write("Language.dat", c.contents);
        EXPECT_EQ(Get_Language(), c.language) << (c.contents ? c.contents : "<none>");
        // The file number must be back at 0 after each read, whether or not there was a file.
        EXPECT_EQ(state().Txt_File_No, 0);
        ASSERT_TRUE(QFile::exists(folder.path("Language.dat")));
    }
    // The file left is the one Get_Language created for the last case, where none existed.
    EXPECT_EQ(QFileInfo(folder.path("Language.dat")).size(), 0);
}

TEST_F(StartupTest, SecondInstanceIsWarnedInTheFileLanguageAndTouchesNoDatabase)
{
    struct Case {
        const char* language;
        const char* text;
    };
    const Case cases[] = {{"0", "提示:本程序已打开,不能重复打开!"},
                          {"2", "The program has been opening, pls don't open again!"}};
    for (const Case& c : cases) {
        Reset_State();
        prompts.clear();
        folder.write("Language.dat", c.language);
        const QString lock = Instance_Lock_Path(folder.program());
        const int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT, 0600);
        // The test plays the first instance by holding the lock itself. A flock lock belongs to
        // the opened file, so a second open within the same process is refused as it would be from
        // another one. LOCK_NB makes this call fail at once rather than hang if the lock is taken.
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        EXPECT_EQ(start(), Start_Outcome::Second_Instance);
        ::close(fd);
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0].text, QString::fromUtf8(c.text));
        EXPECT_EQ(prompts.shown[0].icon, Icon::Warning);
        EXPECT_EQ(prompts.shown[0].buttons, Buttons::Ok);
        // A normal start would have written a default row into this empty table, so 0 shows that
        // start-up stopped before the settings were touched.
        EXPECT_EQ(folder.settings("SELECT COUNT(*) AS N FROM Connect_Tabel").number("N"), 0);
        EXPECT_FALSE(state().Cn_Main);
        // Not even the connection text for the settings database has been built at this point.
        EXPECT_TRUE(state().Conn_Set.isEmpty());
    }
}

TEST_F(StartupTest, EmptyConnectTableGetsTheDefaultRowAndOpensMainDataInTheProgramFolder)
{
    folder.makeMainFile();
    ASSERT_EQ(start(), Start_Outcome::Login_Shown) << prompts.messages().join("|").toStdString();
    EXPECT_TRUE(prompts.shown.empty());
    const State& s = state();
    EXPECT_EQ(s.App_Dir, folder.appDir());
    EXPECT_EQ(s.DB_Kind, "access");
    EXPECT_TRUE(s.Acc_Local);
    EXPECT_EQ(s.Acc_Dir, folder.appDir());
    EXPECT_EQ(s.Acc_File, "Main_Data.mdb");
    // The texts are compared in full, down to the blank before "Jet", which the settings text
    // below has and this one does not.
    EXPECT_EQ(s.Conn_Main, "PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + folder.appDir() +
                               "Main_Data.mdb;Jet OLEDB:Database Password=copperfield;");
    EXPECT_EQ(s.Conn_Set, "PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + folder.appDir() +
                              "Connect_Data.mdb; Jet OLEDB:Database Password=brisklane;");
    // The settings connection is needed during start-up only and must be closed by the time the
    // login window shows.
    EXPECT_FALSE(s.Cn_Set);
    ASSERT_TRUE(s.Cn_Main && s.Cn_Main->isOpen());
    // The main file had no company row, so this name comes from the default row that start-up
    // wrote.
    EXPECT_EQ(s.Company_Name, "Unit");
    ASSERT_TRUE(loginWindow());
    EXPECT_TRUE(loginWindow()->isVisible());

    db::Recordset row = folder.settings("SELECT * FROM Connect_Tabel");
    ASSERT_EQ(row.recordCount(), 1);
    EXPECT_EQ(row.text("DB_Name"), "Main_Data");
    EXPECT_EQ(row.text("DB_Type"), "access");
    EXPECT_EQ(row.text("Acc_Path"), folder.appDir());
    EXPECT_EQ(row.text("Acc_Name"), "Main_Data.mdb");
    EXPECT_EQ(row.text("Acc_Password"), ""); // the secret is not copied into the settings row
    EXPECT_EQ(row.text("SQL_Login"), "1");
    EXPECT_EQ(row.number("Run_Language"), 1);
    // The server column does not apply to a file database and is left null rather than empty.
    EXPECT_TRUE(row.isNull("SQL_Server"));
}

TEST_F(StartupTest, ConnectTableRowsGiveKindConnectionTextOrFailureRoute)
{
    struct Case {
        const char* name;
        const char* type;
        const char* accPath;
        const char* sqlLogin;
        Start_Outcome outcome;
        const char* kind;
        bool local;
        const char* connMain; // exact text, or nullptr when not checked
    };
    // The kind is matched exactly: "Access" with a capital is no known kind, so the kind and the
    // connection text stay empty. SQL_Login chooses between a text with user and password (1) and
    // one with integrated security (0). A path that starts with two slashes or backslashes is not
    // local, and its closing backslash becomes a slash before the file name.
    const Case cases[] = {
        {"capital A", "Access", "/x/", "1", Start_Outcome::Connect_Failed, "", false, ""},
        {"sql login", "sql", nullptr, "1", Start_Outcome::Connect_Failed, "sql", false,
         "Provider=SQLOLEDB.1;Password=p w;Persist Security Info=True;User ID=u1;Initial Catalog=Main_Data;"
         "Data Source=127.0.0.1,1"},
        {"sql integrated", "sql", nullptr, "0", Start_Outcome::Connect_Failed, "sql", false,
         "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;Initial Catalog=Main_Data;"
         "Data Source=127.0.0.1,1"},
        {"sql login not a number", "sql", nullptr, "abc", Start_Outcome::Settings_Failed, "", false, nullptr},
        {"network path", "access", "\\\\server\\share\\", "1", Start_Outcome::Connect_Failed, "access", false,
         "PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=\\\\server\\share/Main_Data.mdb;"
         "Jet OLEDB:Database Password=copperfield;"},
        {"network path with slashes", "access", "//server/share/", "1", Start_Outcome::Connect_Failed, "access", false,
         nullptr},
        {"missing local file", "access", "/nonexistent/", "1", Start_Outcome::Connect_Failed, "access", true,
         "PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=/nonexistent/Main_Data.mdb;"
         "Jet OLEDB:Database Password=copperfield;"},
    };
    for (const Case& c : cases) {
        // Each row is started twice, because the answer to the failure question decides whether
        // the settings window opens.
        for (const Answer answer : {Answer::Cancel, Answer::Ok}) {
            SCOPED_TRACE(std::string(c.name) + (answer == Answer::Ok ? " / OK" : " / Cancel"));
            Reset_State();
            prompts.clear();
            dbManageShown = 0;
            folder.settings("DELETE FROM Connect_Tabel");
            folder.settings("INSERT INTO Connect_Tabel (DB_Name, DB_Type, Acc_Path, Acc_Name, SQL_Login, SQL_User, "
                            "SQL_Password, SQL_Name, SQL_Server) VALUES ('Main_Data', ?, ?, 'Main_Data.mdb', ?, 'u1', "
                            "'p w', 'Main_Data', '127.0.0.1,1')",
                            {c.type, c.accPath ? QVariant(QString::fromUtf8(c.accPath)) : QVariant(), c.sqlLogin});
            // Queued before the start; a row that fails on its settings shows no question, and the
            // answer then has no effect on what is checked.
            prompts.answer(answer);
            EXPECT_EQ(start(), c.outcome);
            // The settings connection must be closed on the failure routes too.
            EXPECT_FALSE(state().Cn_Set);
            // Counts messages() rather than shown, which after OK also holds an entry for the
            // settings window.
            ASSERT_EQ(prompts.messages().size(), 1);
            EXPECT_EQ(prompts.shown[0].icon, Icon::Critical);
            // A login choice that cannot be read is reported with a mere OK and leads to no
            // settings window; the checks below it apply to failed connections only.
            if (c.outcome == Start_Outcome::Settings_Failed) {
                EXPECT_EQ(prompts.shown[0].buttons, Buttons::Ok);
                EXPECT_EQ(prompts.shown[0].text, "Type mismatch: the login choice \"abc\" in the stored settings is not a number.");
                EXPECT_EQ(dbManageShown, 0);
                continue;
            }
            EXPECT_EQ(prompts.shown[0].text, kConnectFailedText);
            EXPECT_EQ(prompts.shown[0].buttons, Buttons::OkCancel);
            // OK leads to the settings window once, Cancel ends without it.
            EXPECT_EQ(dbManageShown, answer == Answer::Ok ? 1 : 0);
            EXPECT_EQ(state().DB_Kind, c.kind);
            EXPECT_EQ(state().Acc_Local, c.local);
            if (c.connMain) {
                EXPECT_EQ(state().Conn_Main, c.connMain);
            }
        }
    }
}

TEST_F(StartupTest, CollectTimeRowsGiveTheSchedule)
{
    folder.makeMainFile();
    struct Case {
        const char* name;
        // Pairs of entry number and text; entry 11 is the interval, entries 1 to 4 are fixed
        // times.
        std::vector<std::pair<int, const char*>> rows;
        bool fails;
        qint16 byInterval;
        std::array<const char*, 5> times; // entries 1..4 and 11
    };
    // With an interval the fixed times are not read at all: "xx" in entry 3 does no harm there,
    // and " 30 " is stored as "30". Without one, times are brought to full form, "8:05" becoming
    // "08:05:00", and a single unreadable entry fails the start even when the entry before it was
    // good.
    const Case cases[] = {
        {"none", {}, false, 0, {"", "", "", "", ""}},
        {"interval wins over times", {{1, "08:30"}, {11, " 30 "}, {2, "09:00"}, {3, "xx"}}, false, 1, {"", "", "", "", "30"}},
        {"fixed times", {{1, "08:30"}, {3, "8:05"}, {4, "23:59"}}, false, 0, {"08:30:00", "", "08:05:00", "23:59:00", ""}},
        {"not a time", {{1, "08:30"}, {2, "xx"}}, true, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window from the previous case goes first, before the state it was opened with is
        // reset.
        delete loginWindow();
        Reset_State();
        prompts.clear();
        folder.settings("DELETE FROM Collect_Time");
        for (const auto& [no, text] : c.rows)
            folder.settings("INSERT INTO Collect_Time (Collect_No, Collect_Time) VALUES (?, ?)", {no, text});
        const Start_Outcome got = start();
        if (c.fails) {
            EXPECT_EQ(got, Start_Outcome::Settings_Failed);
            ASSERT_EQ(prompts.shown.size(), 1u);
            EXPECT_TRUE(prompts.shown[0].text.contains("\"xx\"")) << prompts.shown[0].text.toStdString();
            EXPECT_EQ(prompts.shown[0].icon, Icon::Critical);
            // The schedule is read before the main database is opened, so a bad entry leaves no
            // main connection behind.
            EXPECT_FALSE(state().Cn_Main);
            continue;
        }
        EXPECT_EQ(got, Start_Outcome::Login_Shown);
        EXPECT_EQ(state().Collect_By_Interval, c.byInterval);
        // Maps the five expected texts to their entries: the fifth, at position 4, is entry 11.
        const int index[] = {1, 2, 3, 4, 11};
        for (int k = 0; k < 5; ++k) EXPECT_EQ(state().Collect_Times[index[k]], c.times[k]) << index[k];
    }
}

TEST_F(StartupTest, InstallSettingsGiveTheAdminPasswordAndARelaxedFileModeIsRefused)
{
    folder.makeMainFile();
    // Readable and writable by the owner alone, the mode that start-up accepts for this file.
    folder.write("Install.ini", "Initial_Admin_Password=Start#1\n", QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_EQ(start(), Start_Outcome::Login_Shown);
    const db::Recordset rs = state().Cn_Main->query("SELECT Op_PassWord FROM Sys_Operator WHERE Op_Name = 'Admin'");
    // The password must not be stored as it was typed; Password_Matches is the way to compare it.
    EXPECT_NE(rs.text("Op_PassWord"), "Start#1");
    EXPECT_TRUE(Password_Matches(rs.text("Op_PassWord"), "Start#1"));

    delete loginWindow();
    Reset_State();
    prompts.clear();
    // The same contents, now readable by others as well. The Admin row already exists from the
    // first start, yet the file is still refused because of its mode.
    folder.write("Install.ini", "Initial_Admin_Password=Start#1\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    EXPECT_EQ(start(), Start_Outcome::Settings_Failed);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_TRUE(prompts.shown[0].text.contains("chmod 600"));
}

TEST_F(StartupTest, EndProgramClosesBothConnectionsAndEnds)
{
    folder.makeMainFile();
    ASSERT_EQ(start(), Start_Outcome::Login_Shown);
    End_Program();
    EXPECT_FALSE(state().Cn_Main);
    EXPECT_FALSE(state().Cn_Set);
    // The end of the program is counted rather than carried out, so the checks after End_Program
    // can run.
    EXPECT_EQ(ended, 1);
}

namespace {

QString jetFile(const QString& file) { return "PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + file + ";"; }

} // namespace

TEST_F(StartupTest, AMainDatabaseAnotherStationHoldsIsWaitedForThenReportedInUseNotBroken)
{
    using namespace std::chrono_literals;
    struct Case {
        const char* language;
        // Also decides the expected end: released leads to the login window, not released to a
        // message.
        bool released; // the other station ends its write while start-up waits
        const char* waiting;
        const char* says; // nullptr: no message, the login window shows
    };
    const Case cases[] = {
        {"1", false, "Waiting for another station...", "is in use by another station"},
        {"0", false, "正在等待其他工作站...", "正被其他工作站使用"},
        {"1", true, "Waiting for another station...", nullptr},
    };
    folder.makeMainFile();
    const QString main = folder.path("Main_Data.mdb");
    // Short limits, so that the case in which the lock is never released ends quickly. They hold
    // beyond one start and are set back to the defaults after the loop.
    db::setWaitLimits({300ms, 30ms, 10ms});
    for (const Case& k : cases) {
        SCOPED_TRACE(k.language);
        Reset_State();
        prompts.clear();
        folder.write("Language.dat", k.language);
        db::Connection other;
        other.open(jetFile(main));
        // An exclusive transaction on the SQLite file plays another station in the middle of a
        // write; it lasts until the ROLLBACK.
        other.execute("BEGIN EXCLUSIVE");
        // Watches for the waiting text while start-up is blocked and runs the given step then.
        // Start-up occupies this thread, so the lock could not be released by a statement after
        // start().
        tessaly::testing::Wait_Watch seen([&] {
            if (k.released) other.execute("ROLLBACK");
        }, QString("startup-wait-%1").arg(k.language));
        const Start_Outcome outcome = start();
        EXPECT_EQ(seen.text, QString::fromUtf8(k.waiting));
        if (k.says) {
            EXPECT_EQ(outcome, Start_Outcome::Connect_Failed);
            ASSERT_EQ(prompts.shown.size(), 1u) << prompts.messages().join("|").toStdString();
            EXPECT_TRUE(prompts.shown[0].text.contains(QString::fromUtf8(k.says))) << prompts.shown[0].text.toStdString();
            EXPECT_TRUE(prompts.shown[0].text.contains(main)) << prompts.shown[0].text.toStdString();
            EXPECT_EQ(prompts.shown[0].icon, Icon::Critical);
            // A busy file gets a plain OK and no offer to change the connection, since the
            // settings are right and the database is merely in use.
            EXPECT_EQ(prompts.shown[0].buttons, Buttons::Ok);
            EXPECT_EQ(dbManageShown, 0);
            EXPECT_FALSE(state().Cn_Main);
            tessaly::testing::Message_Shot(prompts.shown[0].text, prompts.shown[0].icon, prompts.shown[0].buttons,
                                           QString("startup-busy-%1").arg(k.language));
            // Ends the transaction that was kept through the whole start, before the next case
            // opens the same file.
            other.execute("ROLLBACK");
        } else {
            EXPECT_EQ(outcome, Start_Outcome::Login_Shown) << prompts.messages().join("|").toStdString();
            EXPECT_TRUE(prompts.shown.empty());
            ASSERT_TRUE(state().Cn_Main && state().Cn_Main->isOpen());
            delete loginWindow();
        }
    }
    db::setWaitLimits({});
}

TEST_F(StartupTest, ADamagedMainFileIsNamedWithItsAdviceAndOnlyThenTheQuestionFollows)
{
    struct Case {
        const char* name;
        // Receives the path of the main file, which the loop has removed beforehand, so each case
        // builds its file from nothing.
        std::function<void(const QString& file)> spoil;
        bool damaged;
        const QString* question;
        Start_Outcome outcome;
    };
    // A file of 4096 letters is no database at all and brings only the question, without advice to
    // restore a backup. The damaged cases start from a good file.
    const Case cases[] = {
        {"not a database", [&](const QString&) { folder.write("Main_Data.mdb", QByteArray(4096, 'z')); }, false,
         &kConnectFailedText, Start_Outcome::Connect_Failed},
        {"its list of tables damaged",
         [&](const QString& file) {
             folder.makeMainFile();
             // The first page of a SQLite file starts with a header of 100 bytes, followed by the
             // list of tables. Damage from there on leaves a file that is still recognised as a
             // database.
             tessaly::testing::damageSqlitePage(file, 1, 100);
         },
         true, &kConnectFailedText, Start_Outcome::Connect_Failed},
        {"its operator table damaged",
         [&](const QString& file) {
             folder.makeMainFile();
             // Here the list of tables is intact, so the connection opens and the damage is met
             // only when the default rows are checked; that is why the other question and outcome
             // are expected.
             tessaly::testing::damageSqlitePage(file, tessaly::testing::sqliteRootPage(file, "Sys_Operator"));
         },
         true, &kDefaultRowsFailedText, Start_Outcome::Default_Rows_Failed},
    };
    const QString main = folder.path("Main_Data.mdb");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Reset_State();
        prompts.clear();
        QFile::remove(main);
        k.spoil(main);
        // The answers are used in order: OK for the message about the damage, then Cancel for the
        // question. An undamaged case shows the question alone and needs just the Cancel.
        if (k.damaged) prompts.answer(Answer::Ok);
        prompts.answer(Answer::Cancel);
        EXPECT_EQ(start(), k.outcome);
        EXPECT_EQ(dbManageShown, 0);
        if (k.damaged) {
            ASSERT_EQ(prompts.shown.size(), 2u) << prompts.messages().join("|").toStdString();
            EXPECT_TRUE(prompts.shown[0].text.contains(main)) << prompts.shown[0].text.toStdString();
            EXPECT_TRUE(prompts.shown[0].text.contains("Please restore a backup of it.")) << prompts.shown[0].text.toStdString();
            EXPECT_EQ(prompts.shown[0].icon, Icon::Critical);
            tessaly::testing::Message_Shot(prompts.shown[0].text, prompts.shown[0].icon, prompts.shown[0].buttons,
                                           "startup-damaged-1");
        } else {
            ASSERT_EQ(prompts.shown.size(), 1u) << prompts.messages().join("|").toStdString();
        }
        // The last prompt is the question in each case, whether or not a damage message came
        // before it.
        EXPECT_EQ(prompts.shown.back().text, *k.question);
        EXPECT_EQ(prompts.shown.back().buttons, Buttons::OkCancel);
    }
}

// ---- on both engines ----

namespace {

// Gives each test an empty main database on the engine under test, already open as the main
// connection, so Init_Data can be called without the rest of start-up.
class InitDataTest : public ::testing::TestWithParam<db::Engine>, public CoreFixture {
protected:
    void SetUp() override
    {
        db = TestDatabase::create(GetParam());
        openMain(*db);
    }
    void TearDown() override { delete loginWindow(); }
    db::Connection& c() { return db->conn(); }
    // Gives the first column of each row as text, so numbers are compared as strings, for example
    // with numbered("", 20).
    QStringList column(const QString& sql)
    {
        QStringList out;
        const db::Recordset rs = c().query(sql);
        for (int r = 0; r < rs.recordCount(); ++r) out << rs.row(r).at(0).toString();
        return out;
    }
    qint64 count(const QString& table) { return c().query("SELECT COUNT(*) AS N FROM " + table).number("N"); }
    std::unique_ptr<TestDatabase> db;
};

INSTANTIATE_TEST_SUITE_P(Engines, InitDataTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

// Counts from 1: numbered("Empty", 3) would give Empty1, Empty2, Empty3, and an empty prefix the
// bare numbers.
QStringList numbered(const char* prefix, int n)
{
    QStringList out;
    for (int k = 1; k <= n; ++k) out << QString::fromLatin1(prefix) + QString::number(k);
    return out;
}

} // namespace

TEST_P(InitDataTest, StartOnThisEngineWritesTheDefaultRowsInIdOrder)
{
    ProgramFolder folder;
    // Makes the folder's settings name this test's database, so that the start-up route reaches
    // the same tables that c() reads.
    folder.pointAt(*db);
    Reset_State(); // start-up opens its own connection
    ASSERT_EQ(Main_From(folder.program()), Start_Outcome::Login_Shown) << prompts.messages().join("|").toStdString();
    EXPECT_EQ(state().DB_Kind, GetParam() == db::Engine::Sqlite ? "access" : "sql");
    EXPECT_EQ(state().Company_Name, "Unit");

    EXPECT_EQ(column("SELECT Op_Name FROM Sys_Operator ORDER BY ID"), QStringList{"Admin"});
    const db::Recordset admin = c().query("SELECT * FROM Sys_Operator");
    EXPECT_EQ(admin.number("Op_Grade"), 0);
    EXPECT_EQ(admin.number("Be_Delete"), 0);
    EXPECT_EQ(admin.text("Op_PassWord"), ""); // Initial_Admin_Password empty by default
    const db::Recordset info = c().query("SELECT * FROM Sys_Info");
    ASSERT_EQ(info.recordCount(), 1);
    EXPECT_EQ(info.text("Unit_Name"), "Unit");
    EXPECT_EQ(info.number("Pay_Decimal"), 2);
    EXPECT_EQ(info.number("TA_Repeat"), 1);
    EXPECT_EQ(column("SELECT Custom_Name FROM HR_Custom_Main ORDER BY ID"), numbered("Empty", 20));
    // Ordered by ID and compared with 1 to 20, which checks the order of insertion as well as the
    // values.
    EXPECT_EQ(column("SELECT Custom_No FROM HR_Custom_Main ORDER BY ID"), numbered("", 20));
    EXPECT_EQ(column("SELECT Sort_TA FROM HR_Custom_Main ORDER BY ID"), numbered("", 20));
    EXPECT_EQ(column("SELECT Be_Open FROM HR_Custom_Main WHERE Be_Open <> 0"), QStringList{});
    EXPECT_EQ(column("SELECT Custom_Name FROM Pay_Custom_Main ORDER BY ID"), numbered("Empty", 20));
    EXPECT_EQ(column("SELECT Sort_Pay FROM Pay_Custom_Main ORDER BY ID"), numbered("", 20));
    const db::Recordset ta = c().query("SELECT * FROM TA_Sys");
    ASSERT_EQ(ta.recordCount(), 1);
    for (const auto& [col, v] : std::vector<std::pair<const char*, int>>{{"TA_Record", 1},      {"TA_ChiDao", 0},
                                                                         {"TA_ChiDao_Num", 480}, {"TA_ZaoTui", 0},
                                                                         {"TA_ZaoTui_Num", 60},  {"TA_Jia_Ping", 100},
                                                                         {"TA_Jia_Xiu", 100},    {"TA_Jia_Jie", 100}})
        EXPECT_EQ(ta.number(col), v) << col;
    EXPECT_EQ(column("SELECT Sum_Type FROM TA_Sys_Sum ORDER BY ID"),
              (QStringList{"Normal", "ChiDao", "ZaoTui", "GongChu", "QingJia", "KuanGong", "WaiChu", "JiaBan", "ZY_JiaBan"}));
    // Grouping by the three values folds equal rows into one, so the single "1/2/0" shows that the
    // nine rows all carry the same settings.
    EXPECT_EQ(column("SELECT Sum_Unit || '/' || Sum_Min || '/' || Sum_Ctrl FROM TA_Sys_Sum GROUP BY Sum_Unit, Sum_Min, Sum_Ctrl"),
              QStringList{"1/2/0"});

    // A second start writes nothing more.
    delete loginWindow();
    // The database keeps its rows while the state is emptied, as it would be for a program started
    // again.
    Reset_State();
    ASSERT_EQ(Main_From(folder.program()), Start_Outcome::Login_Shown);
    EXPECT_EQ(count("Sys_Operator"), 1);
    EXPECT_EQ(count("HR_Custom_Main"), 20);
    EXPECT_EQ(count("TA_Sys_Sum"), 9);
}

TEST_P(InitDataTest, AHalfSeededDatabaseIsCompletedOnTheNextStart)
{
    c().execute("DROP TABLE Pay_Custom_Main"); // step 4 fails
    EXPECT_FALSE(Init_Data());
    // The steps before the failing one keep their rows and the later ones have not run, so a
    // failure does not undo what was already written.
    EXPECT_EQ(count("Sys_Operator"), 1);
    EXPECT_EQ(count("Sys_Info"), 1);
    EXPECT_EQ(count("HR_Custom_Main"), 20);
    EXPECT_EQ(count("TA_Sys"), 0);
    EXPECT_EQ(count("TA_Sys_Sum"), 0);
    // Kept to show later that the twenty rows are the same ones, not deleted and written anew.
    const QStringList ids = column("SELECT ID FROM HR_Custom_Main ORDER BY ID");

    // Brings back just the dropped table, empty, so the second run has that step and the later
    // ones left to do.
    db::createTables(c(), {*db::findTable(db::mainTables(), "Pay_Custom_Main")});
    EXPECT_TRUE(Init_Data());
    EXPECT_EQ(count("Sys_Operator"), 1);
    EXPECT_EQ(count("Sys_Info"), 1);
    EXPECT_EQ(column("SELECT ID FROM HR_Custom_Main ORDER BY ID"), ids);
    EXPECT_EQ(count("Pay_Custom_Main"), 20);
    EXPECT_EQ(count("TA_Sys"), 1);
    EXPECT_EQ(count("TA_Sys_Sum"), 9);
}

TEST_P(InitDataTest, AStartWhileAnotherStationWritesTheDefaultRowsWaitsAndAddsOnlyWhatIsStillMissing)
{
    // Long limits, so that the wait ends through the other station's commit and not by running out
    // of time.
    db::setWaitLimits({std::chrono::milliseconds(10000), std::chrono::milliseconds(5000), std::chrono::milliseconds(10)});
    db::Connection other;
    other.open(db->connectionText());
    // Holds the set-up lock that Init_Data has to wait for; the rows below are written but not yet
    // committed when it starts.
    other.beginLockedTransaction(db::WriteLock::Setup);
    other.execute("INSERT INTO Sys_Operator (Op_Name, Op_Grade, Be_Delete) VALUES ('Admin', 0, 0)");
    other.execute("INSERT INTO Sys_Info (Unit_Name, Pay_Decimal, TA_Repeat) VALUES ('Acme Works', 2, 1)");
    other.execute("INSERT INTO HR_Custom_Main (Custom_No, Custom_Name) VALUES (1, 'Badge')");
    // The commit happens while Init_Data waits. It must therefore look at the tables after it gets
    // the lock, or it would add a second Admin and a second company row.
    tessaly::testing::Wait_Watch watch([&] { other.commit(); });
    EXPECT_TRUE(Init_Data());
    db::setWaitLimits({});
    EXPECT_EQ(watch.text, db::waitingText());
    EXPECT_EQ(count("Sys_Operator"), 1);
    EXPECT_EQ(count("Sys_Info"), 1);
    EXPECT_EQ(state().Company_Name, "Acme Works");
    // One row is enough for a table to count as filled: it is not topped up to twenty, while the
    // empty tables below get their full sets.
    EXPECT_EQ(column("SELECT Custom_Name FROM HR_Custom_Main"), QStringList{"Badge"});
    EXPECT_EQ(count("Pay_Custom_Main"), 20);
    EXPECT_EQ(count("TA_Sys_Sum"), 9);
}

TEST_P(InitDataTest, ExistingRowsAreLeftAloneAndADeletedAdminIsNotCreatedAgain)
{
    // Differs from "Admin" in case, grade and deletion flag, and must still keep the default
    // operator from being added.
    c().execute("INSERT INTO Sys_Operator (Op_Name, Op_Grade, Be_Delete) VALUES ('ADMIN', 1, 1)");
    c().execute("INSERT INTO Sys_Info (Unit_Name, Pay_Decimal, TA_Repeat) VALUES ('Acme Works', 0, 0)");
    c().execute("INSERT INTO TA_Sys_Sum (Sum_Type) VALUES ('Normal')");
    EXPECT_TRUE(Init_Data());
    EXPECT_EQ(column("SELECT Op_Name FROM Sys_Operator"), QStringList{"ADMIN"});
    EXPECT_EQ(state().Company_Name, "Acme Works");
    EXPECT_EQ(count("TA_Sys_Sum"), 1);
}

TEST_P(InitDataTest, AnEmptyCompanyNameFailsAndTheDefaultRowsQuestionFollows)
{
    // Leaves Unit_Name null: the row exists, so no default row is written, but there is no company
    // name to load.
    c().execute("INSERT INTO Sys_Info (Pay_Decimal, TA_Repeat) VALUES (2, 1)");
    EXPECT_FALSE(Init_Data());
    // Init_Data stops at the company row, so the custom names that come after it are not written.
    EXPECT_EQ(count("HR_Custom_Main"), 0);

    // The same database is now started the regular way; its nameless company row is still there
    // and makes the start fail again.
    ProgramFolder folder;
    folder.pointAt(*db);
    Reset_State();
    // OK to the question must open the settings window; no login window may follow.
    prompts.answer(Answer::Ok);
    EXPECT_EQ(Main_From(folder.program()), Start_Outcome::Default_Rows_Failed);
    ASSERT_EQ(prompts.shown.size(), 2u); // the question, then the settings window
    EXPECT_EQ(prompts.shown[0].text, kDefaultRowsFailedText);
    EXPECT_EQ(prompts.shown[0].icon, Icon::Critical);
    EXPECT_EQ(prompts.shown[0].buttons, Buttons::OkCancel);
    EXPECT_EQ(prompts.shown[1].text, "Sys_DB_Manage");
    EXPECT_EQ(dbManageShown, 1);
    EXPECT_FALSE(loginWindow());
}
