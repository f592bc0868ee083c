// The database settings window on a real settings database: what it shows of the stored row,
// what a save stores or refuses, and that the program ends only after a stored change.

#include "app/core/admin/sys_db_manage.h"
#include "app/core/pause_pump.h"
#include "admin_test_support.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <unistd.h>

using namespace tessaly;
using tessaly::admin::Sys_DB_Manage;

namespace {

// Cases run on the base fixture's settings database, and the pause pump is replaced so that waits
// are recorded instead of slept. The helpers are public because the case tables hold lambdas that
// reach them through a DbManageTest&: each test body is a class derived from this one, and C++
// does not let it use protected members through a reference to the base.
class DbManageTest : public tessaly::testing::SettingsTest {
protected:
    // The lambda keeps a pointer to this fixture, so it must not outlive the test; TearDown
    // replaces it with an empty function for that reason.
    void SetUp() override { core::setPausePumpForTests([this](int ms) { pauses.push_back(ms); }); }
    void TearDown() override { core::setPausePumpForTests({}); }

public:
    void row(const QString& type, const QString& path, const QString& name, const QString& server,
             const QString& database, const QString& login, const QString& user, const QString& password)
    {
        // The eight parameters are bound in column order, with DB_Name, Acc_Password and
        // Run_Language fixed. The fixed Acc_Password lets a test see what a save does to that
        // column: the expected rows show it emptied by an Access save and kept by an SQL one.
        folder.settings("INSERT INTO Connect_Tabel (DB_Name, DB_Type, Acc_Path, Acc_Name, Acc_Password, SQL_Server, "
                        "SQL_Name, SQL_Login, SQL_User, SQL_Password, Run_Language) "
                        "VALUES ('Main_Data', ?, ?, ?, 'copperfield', ?, ?, ?, ?, ?, 1)",
                        {type, path, name, server, database, login, user, password});
    }
    // The baseline for the save tests. Its path and file name differ from what the cases type, so
    // an untouched row cannot be mistaken for a stored one.
    void accessRow() { row("access", "/old/", "Old.mdb", "", "", "1", "", ""); }
    // The stored row as "DB_Type|Acc_Path|Acc_Name|Acc_Password|SQL_Server|SQL_Name|SQL_Login|SQL_User|SQL_Password".
    QString stored()
    {
        // Only the first row by rowid is read, so callers keep at most one row in the table.
        // "(none)" tells an empty table apart from a row of empty fields, which would read as
        // eight bars.
        const db::Recordset rs = folder.settings("SELECT * FROM Connect_Tabel ORDER BY rowid");
        if (rs.isEmpty()) return "(none)";
        QStringList out;
        for (const char* f : {"DB_Type", "Acc_Path", "Acc_Name", "Acc_Password", "SQL_Server", "SQL_Name", "SQL_Login",
                              "SQL_User", "SQL_Password"})
            out << rs.text(f);
        return out.join("|");
    }
    // The requested pauses in milliseconds, in the order they were asked for.
    std::vector<int> pauses;
};

TEST_F(DbManageTest, LoadShowsTheStoredRowAndNeverThePassword)
{
    struct Case {
        const char* name;
        std::function<void(DbManageTest&)> setup;
        // frame1 and frame2 say whether the frame is shown. integrated covers three checks at
        // once: the first login option is chosen, and the login name box and Label5 are hidden.
        bool sqlChosen, frame1, frame2, integrated;
        const char* text1;
        const char* text2;
        const char* text3;
        const char* text4;
        bool storedPassword;
    };
    // The rows pin how stored text is read. " sql " is trimmed and selects the SQL side, "0" in
    // SQL_Login selects integrated security, and an empty database name becomes "Main_Data". The
    // comparison is case-sensitive: "Access" matches neither type, so both frames stay visible,
    // just as with no row. Folder and file name are joined for the path box, "/a/" and "b.mdb"
    // giving "/a/b.mdb".
    const Case cases[] = {
        {"no row", [](DbManageTest&) {}, false, true, true, false, "", "", "Main_Data", "", false},
        {"access", [](DbManageTest& t) { t.row("access", "/srv/ta/", "Main.mdb", "s", "n", "1", "u", "p"); },
         false, true, false, false, "/srv/ta/Main.mdb", "s", "n", "u", true},
        {"sql with blanks",
         [](DbManageTest& t) { t.row(" sql ", "", "", "  db-host  ", "", "0", " sa ", "secret"); },
         true, false, true, true, "", "db-host", "Main_Data", "sa", true},
        {"another type", [](DbManageTest& t) { t.row("Access", "/a/", "b.mdb", "", "x", "1", "", ""); },
         false, true, true, false, "/a/b.mdb", "", "x", "", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        folder.settings("DELETE FROM Connect_Tabel");
        // The row has to be in place before the window is built, because the constructor does the
        // loading.
        k.setup(*this);
        Sys_DB_Manage w;
        EXPECT_EQ(w.windowTitle(), "Set Database Connection");
        EXPECT_EQ(w.Option1[1]->isChecked(), k.sqlChosen);
        // isHidden() is asked, not isVisible(): the window is never shown here, and a child of an
        // unshown window is not visible whatever its own setting.
        EXPECT_EQ(!w.Frame1->isHidden(), k.frame1);
        EXPECT_EQ(!w.Frame2->isHidden(), k.frame2);
        EXPECT_EQ(w.Option2[0]->isChecked(), k.integrated);
        EXPECT_EQ(w.Text4->isHidden(), k.integrated);
        EXPECT_EQ(w.Label5->isHidden(), k.integrated);
        EXPECT_EQ(w.Text1->text(), k.text1);
        EXPECT_EQ(w.Text2->text(), k.text2);
        EXPECT_EQ(w.Text3->text(), k.text3);
        EXPECT_EQ(w.Text4->text(), k.text4);
        // The box stays empty even where a password is stored; Has_Stored_Password() carries that
        // fact, which a later save relies on when the box is left blank.
        EXPECT_EQ(w.Text5->text(), "");
        EXPECT_EQ(w.Text5->echoMode(), QLineEdit::Password);
        EXPECT_EQ(w.Has_Stored_Password(), k.storedPassword);
        // Loading must leave no shared settings connection behind.
        EXPECT_TRUE(core::state().Cn_Set == nullptr);
    }
}

TEST_F(DbManageTest, OptionsShowTheirFramesAndTheLoginBoxes)
{
    Sys_DB_Manage w;
    // The click handlers take the index of the option: for Option1, 0 is Access and 1 is SQL; for
    // Option2, 0 is integrated security and 1 is a login with name and password.
    w.Option1_Click(1);
    EXPECT_TRUE(w.Frame1->isHidden());
    EXPECT_FALSE(w.Frame2->isHidden());
    w.Option2_Click(0);
    // The casts give the braced list one element type; labels and line edits would not deduce to a
    // common one.
    for (QWidget* x : {(QWidget*)w.Label4, (QWidget*)w.Text4, (QWidget*)w.Label5, (QWidget*)w.Text5})
        EXPECT_TRUE(x->isHidden());
    w.Option2_Click(1);
    EXPECT_FALSE(w.Text5->isHidden());
    w.Option1_Click(0);
    EXPECT_FALSE(w.Frame1->isHidden());
    EXPECT_TRUE(w.Frame2->isHidden());
}

TEST_F(DbManageTest, BrowseTakesAChosenFileOnly)
{
    Sys_DB_Manage w;
    w.Text1->setText("/kept.mdb");
    // std::nullopt stands for a cancelled dialog. The next answer, "Main_Data", is the same text
    // the dialog was opened with and has no folder, so it does not replace the path either.
    prompts.answerFile(std::nullopt);
    w.Command3_Click();
    EXPECT_EQ(w.Text1->text(), "/kept.mdb");
    prompts.answerFile(QString("Main_Data"));
    w.Command3_Click();
    EXPECT_EQ(w.Text1->text(), "/kept.mdb");
    prompts.answerFile(QString("/srv/ta/New.mdb"));
    w.Command3_Click();
    EXPECT_EQ(w.Text1->text(), "/srv/ta/New.mdb");
    EXPECT_EQ(prompts.last().kind, ui::ScriptedPrompts::Kind::OpenFile);
    EXPECT_EQ(prompts.last().title, "Please select ACCESS database");
    EXPECT_EQ(prompts.last().text, "ACCESS database file(*mdb)");
    EXPECT_EQ(prompts.lastInitialPath, "Main_Data");
}

TEST_F(DbManageTest, SavesStoreOrRefuseAsTheRulesSay)
{
    const QString done = "Operation done,system will be opened, pls run system again.";
    struct Case {
        const char* name;
        std::function<void(DbManageTest&)> setup; // before the window opens
        std::function<void(Sys_DB_Manage&)> type;
        // Exactly one of message and row is set in each case: a message means the save is refused,
        // a row means it is stored.
        const char* message;
        const char* row; // expected stored row; nullptr: unchanged
    };
    // A path is split after its last separator, whether slash or backslash, and the separator
    // stays with the folder: "D:\TA/sub\x.mdb" gives "D:\TA/sub\" and "x.mdb". An empty or blank
    // part after it counts as no file. SQL input is checked in the order server, database, login
    // name, password, so each refusal case fills in what the checks before it need. An SQL save
    // leaves the Acc_ columns as they were.
    const Case cases[] = {
        {"unix path", {}, [](Sys_DB_Manage& w) { w.Text1->setText("/srv/data/Main.mdb"); }, nullptr,
         "access|/srv/data/|Main.mdb||||1||"},
        {"windows path", {}, [](Sys_DB_Manage& w) { w.Text1->setText("C:\\TA\\Main_Data.mdb"); }, nullptr,
         "access|C:\\TA\\|Main_Data.mdb||||1||"},
        {"mixed separators", {}, [](Sys_DB_Manage& w) { w.Text1->setText("D:\\TA/sub\\x.mdb"); }, nullptr,
         "access|D:\\TA/sub\\|x.mdb||||1||"},
        {"no separator", {}, [](Sys_DB_Manage& w) { w.Text1->setText("Main.mdb"); }, "Please select ACCESS database file!",
         nullptr},
        {"no file name", {}, [](Sys_DB_Manage& w) { w.Text1->setText("/srv/data/"); }, "Please select ACCESS database file!",
         nullptr},
        {"blank file name", {}, [](Sys_DB_Manage& w) { w.Text1->setText("C:\\TA\\  "); },
         "Please select ACCESS database file!", nullptr},
        {"empty path", {}, [](Sys_DB_Manage& w) { w.Text1->setText("   "); }, "Please select ACCESS database file!",
         nullptr},
        {"no server",
         {},
         [](Sys_DB_Manage& w) {
             w.Option1_Click(1);
             w.Text2->setText(" ");
         },
         "Please input SQL2000 server name!", nullptr},
        {"no database name",
         {},
         [](Sys_DB_Manage& w) {
             w.Option1_Click(1);
             w.Text2->setText("srv");
             // Cleared by hand because loading has put "Main_Data" here; the cases that follow
             // depend on that default to get past this check.
             w.Text3->setText("");
         },
         "Please input SQL2000 database name!", nullptr},
        {"no login name",
         {},
         [](Sys_DB_Manage& w) {
             w.Option1_Click(1);
             w.Text2->setText("srv");
         },
         "Please input SQL2000 database login name!", nullptr},
        {"no password and none stored",
         {},
         [](Sys_DB_Manage& w) {
             w.Option1_Click(1);
             w.Text2->setText("srv");
             w.Text4->setText("sa");
         },
         "Please input SQL2000 database login password!", nullptr},
        {"no password but one stored",
         [](DbManageTest& t) {
             // Stored before the window opens, since the window learns at load whether a password
             // exists. A blank box then keeps the stored one, so the expected row ends in
             // "kept;pw".
             t.folder.settings("UPDATE Connect_Tabel SET SQL_Password = 'kept;pw'");
         },
         [](Sys_DB_Manage& w) {
             w.Option1_Click(1);
             w.Text2->setText("srv");
             w.Text4->setText("sa");
         },
         nullptr, "sql|/old/|Old.mdb|copperfield|srv|Main_Data|1|sa|kept;pw"},
        {"integrated security with empty boxes",
         {},
         [](Sys_DB_Manage& w) {
             w.Option1_Click(1);
             // With integrated security neither login name nor password is asked for; the row gets
             // login "0" and empty user and password columns.
             w.Option2_Click(0);
             w.Text2->setText("(local)");
             w.Text3->setText("Tess");
         },
         nullptr, "sql|/old/|Old.mdb|copperfield|(local)|Tess|0||"},
        {"a password holding ; and =",
         {},
         [](Sys_DB_Manage& w) {
             w.Option1_Click(1);
             w.Text2->setText("db,5433");
             w.Text4->setText("clerk");
             // Semicolon, equals sign and quote have a meaning in connection strings, so the
             // column must hold the password exactly as typed, neither cut nor quoted.
             w.Text5->setText("a;b=c\"d");
         },
         nullptr, "sql|/old/|Old.mdb|copperfield|db,5433|Main_Data|1|clerk|a;b=c\"d"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        folder.settings("DELETE FROM Connect_Tabel");
        accessRow();
        if (k.setup) k.setup(*this);
        // Read after setup, which may itself change the row.
        const QString before = stored();
        prompts.clear();
        pauses.clear();
        // ended counts how often the program was told to end; it is reset with prompts and pauses
        // so that each case sees only its own effects.
        ended = 0;
        Sys_DB_Manage w;
        k.type(w);
        w.Command1_Click();
        if (k.row) {
            EXPECT_EQ(stored(), k.row);
            EXPECT_EQ(lastMessage(), done);
            EXPECT_EQ(prompts.last().icon, ui::Icon::Information);
            EXPECT_EQ(ended, 1);
            // The order counts as well as the values: the pump is asked for 1000 ms first, then
            // 500 ms.
            EXPECT_EQ(pauses, (std::vector<int>{1000, 500}));
        } else {
            EXPECT_EQ(stored(), before);
            EXPECT_EQ(lastMessage(), k.message);
            EXPECT_EQ(prompts.last().icon, ui::Icon::Warning);
            EXPECT_EQ(ended, 0);
        }
    }
}

TEST_F(DbManageTest, ASaveThatStoresNothingSaysSoAndKeepsTheProgramRunning)
{
    struct Case {
        const char* name;
        // Runs between load and save, so the window opens normally and only the store fails.
        std::function<void(DbManageTest&)> spoil; // after the window loaded
        const char* says;
    };
    // The first two cases make the update match no row, which raises no database error, so the
    // save has to notice that nothing changed. The trigger gives a real engine error, whose text
    // must follow "Save failed: ". The last message is compared only up to its fixed beginning.
    const Case cases[] = {
        {"rowless", [](DbManageTest& t) { t.folder.settings("DELETE FROM Connect_Tabel"); },
         "Save failed: the settings database holds no connection setting [ Main_Data ]; nothing was saved!"},
        {"another row only",
         [](DbManageTest& t) { t.folder.settings("UPDATE Connect_Tabel SET DB_Name = 'Other'"); },
         "Save failed: the settings database holds no connection setting [ Main_Data ]; nothing was saved!"},
        {"update refused",
         [](DbManageTest& t) {
             t.folder.settings("CREATE TRIGGER ro BEFORE UPDATE ON Connect_Tabel BEGIN SELECT RAISE(ABORT, "
                               "'attempt to write a readonly database'); END");
         },
         "Save failed: attempt to write a readonly database"},
        {"settings database missing", [](DbManageTest& t) { QFile::remove(t.folder.path("Connect_Data.mdb")); },
         "Save failed: The database file"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Recreates the file if an earlier case removed it, so the cases do not depend on their
        // order. Dropping the trigger serves the same end: otherwise later cases would fail for
        // its reason and not their own.
        if (!QFile::exists(folder.path("Connect_Data.mdb")))
            db::createSqliteFile(folder.path("Connect_Data.mdb"), db::settingsTables());
        folder.settings("DROP TRIGGER IF EXISTS ro");
        folder.settings("DELETE FROM Connect_Tabel");
        accessRow();
        prompts.clear();
        ended = 0;
        Sys_DB_Manage w;
        k.spoil(*this);
        w.Text1->setText("/srv/new/Main.mdb");
        w.Command1_Click();
        EXPECT_TRUE(lastMessage().startsWith(k.says)) << lastMessage().toStdString();
        EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
        EXPECT_EQ(ended, 0);
        // Looks at every message of the case, not just the last, so a success text shown before
        // the failure would be caught.
        EXPECT_FALSE(prompts.messages().contains("Operation done,system will be opened, pls run system again."));
        EXPECT_TRUE(core::state().Cn_Set == nullptr);
    }
}

TEST_F(DbManageTest, AReadOnlySettingsFileStoresNothingAndKeepsTheProgramRunning)
{
    if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files; the refused update is tested above";
    accessRow();
    Sys_DB_Manage w;
    // Made read-only after the window has loaded, so that the store is what meets the restriction.
    QFile::setPermissions(folder.path("Connect_Data.mdb"), QFile::ReadOwner);
    w.Text1->setText("/srv/new/Main.mdb");
    w.Command1_Click();
    // Write permission comes back before stored() goes through the settings helper again.
    QFile::setPermissions(folder.path("Connect_Data.mdb"), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_TRUE(lastMessage().startsWith("Save failed: ")) << lastMessage().toStdString();
    EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(stored(), "access|/old/|Old.mdb|copperfield|||1||");
}

TEST_F(DbManageTest, ChineseTextsAndCancelStoresNothing)
{
    // Set before the window is built, because its captions are checked straight afterwards; the
    // refusal on saving uses the same setting.
    core::state().Language_No = 0;
    accessRow();
    Sys_DB_Manage w;
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("设置数据库连接"));
    EXPECT_EQ(w.Command5->text(), QString::fromUtf8("在本计算机创建SQL2000数据库"));
    // The baseline row has an empty server name, so the save stops at the first SQL check.
    w.Option1_Click(1);
    w.Command1_Click();
    EXPECT_EQ(lastMessage(), QString::fromUtf8("请输入SQL2000服务器名称!"));
    w.Command2_Click();
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_EQ(stored(), "access|/old/|Old.mdb|copperfield|||1||"); // nothing written
    EXPECT_EQ(ended, 0);
}

TEST_F(DbManageTest, StartUpQuestionsAndTheSystemEntryOpenTheWindow)
{
    // The factory the program registers gives this window; start-up's OK opens it modally.
    core::setDbManageFactory([] { return std::make_unique<Sys_DB_Manage>(); });
    accessRow();
    // The folder is real but the file in it is not, so opening the main database fails and
    // start-up comes to the settings window.
    folder.settings("UPDATE Connect_Tabel SET Acc_Path = ?, Acc_Name = 'missing.mdb'", {folder.appDir()});
    bool shown = false;
    prompts.onModal([&](QDialog& d) {
        shown = d.objectName() == "Sys_DB_Manage";
        EXPECT_EQ(static_cast<Sys_DB_Manage&>(d).Text1->text(), folder.appDir() + "missing.mdb");
    });
    // The outcome is still Connect_Failed after the window has been shown, as nothing was saved in
    // it.
    EXPECT_EQ(core::Main_From(folder.program()), core::Start_Outcome::Connect_Failed);
    EXPECT_TRUE(shown);
}

} // namespace
