// The login window and the password window, driven offscreen with scripted prompts, on both
// engines (name matching follows each engine's case-insensitive text comparison).

#include "app/core/helpers.h"
#include "app/core/password.h"
#include "app/core/sys_login.h"
#include "app/core/sys_op_password.h"
#include "core_test_support.h"
#include "platform/db/write_lock.h"
#include "tests/support/message_shot.h"
#include "tests/support/screen_shots.h"
#include "tests/support/wait_watch.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace tessaly;
using namespace tessaly::core;
using tessaly::testing::CoreFixture;
using tessaly::testing::TestDatabase;
using ui::Icon;

namespace {

// Runs the login and password windows against a freshly seeded database, once per engine, with
// their prompts recorded for the test to read. SetUp fills the operator table, opens the main
// connection and registers a counting main window. Each test then fills a window's boxes, fires a
// key or click, and compares the recorded prompts, the shared state(), the stored Op_PassWord and
// the counters. Prompts and state() outlast a single window, so tests that loop over cases reset
// what they check.
class LoginTest : public ::testing::TestWithParam<db::Engine>, public CoreFixture {
protected:
    void SetUp() override
    {
        db = TestDatabase::create(GetParam());
        // Each row gives the name, the stored password and the deleted flag. The rows cover a
        // password in the stored form, a Null one (bob), one in clear (carol) and a deleted
        // operator (gone). Their order matters: the list test expects the live names in this same
        // order.
        const std::vector<std::tuple<const char*, QVariant, int>> ops = {
            {"Admin", QString(""), 0},
            {"alice", Password_Store_Form("abc"), 0},
            {"bob", QVariant(), 0},
            {"O'Hara", Password_Store_Form("it's"), 0},
            {"gone", QString(""), 1},
            {"carol", QString("pw"), 0}, // kept in clear by an older database
        };
        // Bound values carry the quote in O'Hara and bob's Null without any escaping. The grade is
        // 1 for everyone, which is what the login test expects in Login_Grade.
        for (const auto& [name, pwd, deleted] : ops)
            c().execute("INSERT INTO Sys_Operator (Op_Name, Op_PassWord, Op_Grade, Be_Delete) VALUES (?, ?, 1, ?)",
                        {name, pwd, deleted});
        openMain(*db);
        // English is the starting language because most expected texts below are English; tests
        // that check Chinese set 0 before they build a window.
        state().Language_No = 1;
        // A plain widget takes the place of the main window, and counting the calls shows whether
        // a login really opened it.
        setMainWindowFactory([this] {
            auto* w = new QWidget;
            w->setObjectName("Sys_Main");
            ++mainShown;
            return w;
        });
    }
    // A login leaves its main window to the test. Deleting null does nothing, so tests that never
    // log in need no special case, but mainWindow() has to be null again once a test has deleted
    // the window itself.
    void TearDown() override { delete mainWindow(); }
    db::Connection& c() { return db->conn(); }
    // Reads the column straight from the table, so a check sees what was written and not what a
    // window believes. Pass the name as it is spelled in the table.
    QString stored(const QString& name)
    {
        return c().query("SELECT Op_PassWord FROM Sys_Operator WHERE Op_Name = ?", {name}).text("Op_PassWord");
    }
    std::unique_ptr<TestDatabase> db;
    int mainShown = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, LoginTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

} // namespace

TEST_P(LoginTest, NamesAndPasswordsAreCheckedAsTheRulesSay)
{
    struct Case {
        const char* name;
        const char* password;
        const char* warning; // nullptr: logs in
        const char* loginName;
    };
    // A name matches whatever its case, and the login takes the stored spelling: "ALICE" gives
    // "alice". Spaces in a name count, so " alice" is unknown and its message shows two spaces
    // after the bracket, while a name of spaces only counts as none typed. Passwords keep case and
    // leading spaces: "ABC" and " abc" both fail for "abc".
    const Case cases[] = {
        {"ALICE", "abc", nullptr, "alice"},
        {"alice", "ABC", "Wrong password!", nullptr},
        {"alice", " abc", "Wrong password!", nullptr},
        {"alice", "", "Wrong password!", nullptr},
        {"Admin", "", nullptr, "Admin"},
        {"admin", "   ", nullptr, "Admin"},
        {"Admin", "x", "Wrong password!", nullptr},
        {"bob", "", nullptr, "bob"},
        {"gone", "", "No [ gone ] of administrator/operator!", nullptr},
        {" alice", "abc", "No [  alice ] of administrator/operator!", nullptr},
        {"  ", "", "Please input user name!", nullptr},
        {"o'hara", "it's", nullptr, "O'Hara"},
        {"carol", "pw", nullptr, "carol"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.name) + " / " + k.password);
        // Left over from the previous case, these would spoil the checks: a refusal must show
        // exactly one prompt and leave Login_ID at 0.
        prompts.clear();
        state().Login_ID = 0;
        state().Login_Name.clear();
        Sys_Login w;
        w.show();
        w.Combo1->setEditText(k.name);
        w.PassTxt->setText(k.password);
        QTest::keyClick(w.PassTxt, Qt::Key_Return); // Enter in the password box logs in
        if (k.warning) {
            // Stops here on a wrong count, since the next lines index the first prompt.
            ASSERT_EQ(prompts.shown.size(), 1u);
            EXPECT_EQ(prompts.shown[0].text, k.warning);
            EXPECT_EQ(prompts.shown[0].icon, Icon::Warning);
            EXPECT_TRUE(w.Login_Pending());
            EXPECT_TRUE(w.isVisible());
            EXPECT_EQ(w.PassTxt->text(), k.password); // the typed text stays
            EXPECT_EQ(state().Login_ID, 0);
            continue;
        }
        EXPECT_TRUE(prompts.shown.empty()) << prompts.messages().join("|").toStdString();
        EXPECT_EQ(state().Login_Name, k.loginName);
        // The database assigns the IDs, so the expected one is looked up by the stored name.
        EXPECT_EQ(state().Login_ID, c().query("SELECT ID FROM Sys_Operator WHERE Op_Name = ?", {k.loginName}).number("ID"));
        EXPECT_EQ(state().Login_Grade, 1);
        EXPECT_FALSE(w.Login_Pending());
        EXPECT_FALSE(w.isVisible());
        ASSERT_TRUE(mainWindow());
        EXPECT_TRUE(mainWindow()->isVisible());
        // Removes this case's main window, so that the next case's check can only be met by a
        // window of its own.
        delete mainWindow();
    }
    // Neither a refused login nor a successful one may end the program, over all the cases
    // together.
    EXPECT_EQ(ended, 0);
    // The older clear-text password was stored hashed at its login.
    EXPECT_TRUE(Password_Is_Hash(stored("carol")));
    EXPECT_TRUE(Password_Matches(stored("carol"), "pw"));
}

TEST_P(LoginTest, ChineseMessagesNameTheOperatorTyped)
{
    state().Language_No = 0;
    Sys_Login w;
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("欢迎"));
    EXPECT_EQ(w.Label1->text(), QString::fromUtf8("登陆名称:"));
    w.Combo1->setEditText("nobody");
    // A refusal returns false and leaves the window usable, so the same window is tried twice and
    // both messages are compared in order at the end.
    EXPECT_FALSE(w.Label4_Click());
    w.Combo1->setEditText("alice");
    w.PassTxt->setText("x");
    EXPECT_FALSE(w.Label4_Click());
    EXPECT_EQ(prompts.messages(), (QStringList{QString::fromUtf8("没有登陆名称为 [ nobody ] 的管理员!"),
                                               QString::fromUtf8("登陆密码错误!")}));
}

TEST_P(LoginTest, ListShowsLiveOperatorsAndChoosingOneEmptiesThePassword)
{
    Sys_Login w;
    QStringList listed;
    for (int k = 0; k < w.Combo1->count(); ++k) listed << w.Combo1->itemText(k);
    // "gone" is missing because its Be_Delete is 1.
    EXPECT_EQ(listed, (QStringList{"Admin", "alice", "bob", "O'Hara", "carol"}));
    EXPECT_EQ(w.Combo1->currentText(), "Admin");
    EXPECT_EQ(w.windowTitle(), "WELCOME");
    EXPECT_EQ(w.Label2->text(), "PASSWORD:");
    EXPECT_EQ(w.size(), QSize(378, 222));
    w.show();
    w.PassTxt->setText("secret");
    w.Combo1->setEditText("typed");
    EXPECT_EQ(w.PassTxt->text(), "secret"); // typing a name keeps it
    // Setting the edit text does not emit activated, which is how typing and choosing differ. The
    // signal is emitted by hand with index 2, the third entry, "bob".
    emit w.Combo1->activated(2);
    EXPECT_EQ(w.PassTxt->text(), "");
}

TEST_P(LoginTest, ClosingBeforeALoginEndsTheProgramAndAfterItDoesNothingMore)
{
    {
        Sys_Login w;
        w.show();
        w.close();
        EXPECT_EQ(ended, 1);
        EXPECT_FALSE(state().Cn_Main);
    }
    // Closing the first window dropped state().Cn_Main, so the second one needs the connection
    // opened again.
    openMain(*db);
    Sys_Login w;
    w.show();
    w.Combo1->setEditText("bob");
    // bob's password is Null, so the untouched password box is accepted.
    ASSERT_TRUE(w.Label4_Click());
    w.close();
    // The count still stands at 1 from the first block; a second ending would make it 2.
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(state().Cn_Main);
    EXPECT_EQ(mainShown, 1);
}

TEST_P(LoginTest, ADatabaseErrorAtLoginShowsItsTextAndEndsTheProgram)
{
    Sys_Login w;
    // Closed only after the window is built, because the constructor already reads the operators
    // for its list. The failure then falls in the login's own query.
    state().Cn_Main->close();
    w.Combo1->setEditText("alice");
    w.PassTxt->setText("abc");
    EXPECT_FALSE(w.Label4_Click());
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].icon, Icon::Critical);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(mainShown, 0);
}

TEST_P(LoginTest, PasswordChangeFollowsTheRulesAndNeverStoresTheTypedText)
{
    struct Case {
        const char* op;
        const char* oldTyped;
        const char* newTyped;
        const char* confirm;
        const char* message;
        bool changed;
    };
    // The cases run in order on one database. The first sets alice's password to "n3w", so the
    // next two fail on a trailing space and on case, and the fourth passes the old-password check
    // but fails on "x" against "X". Unlike the login, which accepts three spaces for Admin, this
    // window refuses a single space as the old password.
    const Case cases[] = {
        {"alice", "abc", "n3w", "n3w", "Operation done!", true},
        {"alice", "n3w ", "x", "x", "Modify password unsuccessfully: Old password is wrong!", false},
        {"alice", "N3W", "x", "x", "Modify password unsuccessfully: Old password is wrong!", false},
        {"alice", "n3w", "x", "X", "Modify password unsuccessfully: Different password!", false},
        {"bob", "", "b", "b", "Operation done!", true},                       // Null: empty box
        {"Admin", " ", "b", "b", "Modify password unsuccessfully: Old password is wrong!", false},
        {"Admin", "", "   ", "   ", "Operation done!", true},                // spaces store the empty text
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.op) + " " + k.oldTyped + " -> " + k.newTyped);
        prompts.clear();
        // The window takes its operator from these two state fields, so setting them replaces a
        // real login.
        state().Login_ID = static_cast<qint32>(c().query("SELECT ID FROM Sys_Operator WHERE Op_Name = ?", {k.op}).number("ID"));
        state().Login_Name = k.op;
        const QString before = stored(k.op);
        Sys_Op_PassWord w;
        EXPECT_EQ(w.Text1->text(), k.op);
        EXPECT_FALSE(w.Text1->isEnabled());
        // The script has to be registered before showModal, which returns only when the dialog has
        // ended; button 1 is pressed from inside it.
        prompts.onModal([&](QDialog&) {
            w.Text2->setText(k.oldTyped);
            w.Text3->setText(k.newTyped);
            w.Text4->setText(k.confirm);
            w.Toolbar1_ButtonClick(1);
        });
        const int rc = ui::prompts().showModal(w);
        EXPECT_EQ(prompts.messages(), QStringList{k.message});
        EXPECT_EQ(rc, k.changed ? QDialog::Accepted : QDialog::Rejected);
        const QString after = stored(k.op);
        if (!k.changed) {
            EXPECT_EQ(after, before);
            continue;
        }
        if (QString(k.newTyped).trimmed().isEmpty()) {
            EXPECT_EQ(after, "");
        } else {
            // The stored text must differ from the typed one and still match it as a password.
            EXPECT_NE(after, k.newTyped);
            EXPECT_TRUE(Password_Matches(after, k.newTyped));
        }
    }
    // Admin's password of spaces became no password: the login needs a blank box.
    Sys_Login w;
    w.Combo1->setEditText("Admin");
    w.PassTxt->setText("   ");
    EXPECT_TRUE(w.Label4_Click());
}

TEST_P(LoginTest, PasswordWritesWaitForAnotherStationAndNeverOverwriteThePasswordItSet)
{
    db::setWaitLimits({std::chrono::milliseconds(10000), std::chrono::milliseconds(5000), std::chrono::milliseconds(10)});
    // Made once, because the checks below compare the stored text itself with this value.
    const QString theirs = Password_Store_Form("theirs");
    // Another station changes the password while this one waits to write its own.
    const auto otherStation = [&](const char* op) {
        // Shared, because the callback handed to Wait_Watch still needs the connection after this
        // lambda has returned.
        auto other = std::make_shared<db::Connection>();
        other->open(db->connectionText());
        // The lock is held and the update left uncommitted until the callback commits. Until then
        // the window still reads the old password, and its own write has to wait.
        other->beginLockedTransaction(db::WriteLock::Setup);
        other->execute("UPDATE Sys_Operator SET Op_PassWord = ? WHERE Op_Name = ?", {theirs, QString(op)});
        return std::make_unique<tessaly::testing::Wait_Watch>([other] { other->commit(); });
    };
    {
        // The old password typed was right when read, but not when the change would be written.
        state().Login_ID = static_cast<qint32>(c().query("SELECT ID FROM Sys_Operator WHERE Op_Name = 'alice'").number("ID"));
        state().Login_Name = "alice";
        Sys_Op_PassWord w;
        w.Text2->setText("abc");
        w.Text3->setText("mine");
        w.Text4->setText("mine");
        // Starts the other station just before the click, so "abc" is right when first read. After
        // the wait the password is checked again, now against "theirs", and the change is refused.
        const auto watch = otherStation("alice");
        w.Toolbar1_ButtonClick(1);
        EXPECT_EQ(watch->text, "Waiting for another station...");
        EXPECT_EQ(prompts.messages(), QStringList{"Modify password unsuccessfully: Old password is wrong!"});
        EXPECT_EQ(stored("alice"), theirs);
    }
    {
        // A login keeps a clear password hashed only while no other station changed it.
        prompts.clear();
        Sys_Login w;
        w.Combo1->setEditText("carol");
        w.PassTxt->setText("pw");
        const auto watch = otherStation("carol");
        // The login still succeeds, since "pw" was right when it was read; only the rewrite of the
        // clear password gives way to the other station's value.
        EXPECT_TRUE(w.Label4_Click());
        EXPECT_EQ(watch->text, "Waiting for another station...");
        EXPECT_EQ(stored("carol"), theirs);
    }
    // The limits are set through a free function and not on a connection of this test, so they are
    // put back for the tests that follow.
    db::setWaitLimits({});
}

// The window shows the operator by the name the login stored; another station deleted or renamed
// the operator since: refused with the changed-row text, nothing stored, the window stays open.
// Pictures of the window and its box in both languages.
TEST_P(LoginTest, APasswordChangeForAnOperatorDeletedOrRenamedElsewhereIsRefused)
{
    // The row is followed by ID because one of the changes alters its name.
    const qint32 alice = static_cast<qint32>(c().query("SELECT ID FROM Sys_Operator WHERE Op_Name = 'alice'").number("ID"));
    const QString before = stored("alice");
    const struct {
        const char* how;
        // The rename alters only the case, from 'alice' to 'Alice', and must still be refused
        // although names match without case at login.
        const char* change;
    } changes[] = {{"deleted", "UPDATE Sys_Operator SET Be_Delete = 1 WHERE ID = ?"},
                   {"renamed", "UPDATE Sys_Operator SET Op_Name = 'Alice' WHERE ID = ?"}};
    for (qint32 language : {0, 1})
        for (const auto& k : changes) {
            SCOPED_TRACE(std::string(k.how) + " " + std::to_string(language));
            // Undoes the previous round's deletion or rename, so each of the four rounds starts
            // with a live 'alice'.
            c().execute("UPDATE Sys_Operator SET Op_Name = 'alice', Be_Delete = 0 WHERE ID = ?", {alice});
            state().Language_No = language;
            state().Login_ID = alice;
            state().Login_Name = "alice";
            prompts.clear();
            Sys_Op_PassWord w;
            w.show();
            QTest::keyClicks(w.Text2, "abc");
            QTest::keyClicks(w.Text3, "n3w");
            QTest::keyClicks(w.Text4, "n3w");
            // Made after the window has been opened and filled but before the click, so only a
            // check at the time of writing can notice it.
            c().execute(k.change, {alice});
            w.Toolbar1_ButtonClick(1);
            ASSERT_EQ(prompts.shown.size(), 1u);
            EXPECT_EQ(prompts.shown[0].text, db::changedRowText());
            EXPECT_EQ(prompts.shown[0].icon, Icon::Critical);
            EXPECT_TRUE(w.isVisible());
            EXPECT_EQ(c().query("SELECT Op_PassWord FROM Sys_Operator WHERE ID = ?", {alice}).text("Op_PassWord"), before);
            tessaly::testing::Grab_Shot(w, QString("password-refused-%1").arg(language));
            tessaly::testing::Message_Shot(prompts.shown[0].text, prompts.shown[0].icon, prompts.shown[0].buttons,
                                           QString("password-refused-box-%1").arg(language));
        }
}

TEST_P(LoginTest, PasswordWindowShowsErrorsAndStaysOpen)
{
    // An ID that none of the six seeded operators is expected to have, so the change finds no row
    // to work on.
    state().Login_ID = 999;
    state().Language_No = 0;
    Sys_Op_PassWord w;
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("管理员密码修改"));
    w.show();
    w.Toolbar1_ButtonClick(1);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].icon, Icon::Critical);
    EXPECT_TRUE(w.isVisible());
    // Button 2 closes the window without a change, which the caller sees as Rejected.
    w.Toolbar1_ButtonClick(2);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Rejected);
}

TEST_P(LoginTest, PasswordWindowCaptionsShowWholeInBothLanguages)
{
    for (qint32 language : {0, 1}) {
        state().Language_No = language;
        Sys_Op_PassWord w;
        w.show();
        for (QLabel* label : w.Label1) {
            // A caption is cut off when its text, measured in the label's own font, is wider than
            // the label.
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << label->text().toStdString();
            EXPECT_GE(label->x(), 0);
        }
        for (QLineEdit* box : {w.Text1, w.Text2, w.Text3, w.Text4}) {
            // All four boxes are held to the right edge of the fourth caption, and each must end
            // within the window.
            EXPECT_GT(box->x(), w.Label1[3]->geometry().right());
            EXPECT_LE(box->geometry().right(), w.width());
        }
    }
}

TEST_P(LoginTest, LoginAndMainWindowClocksShareOneFormatThatFollowsTheLanguage)
{
    // The month, day, hour and second have one digit each, so the expected "2009-03-02 08:30:05"
    // also checks the leading zeros.
    const QDateTime when(QDate(2009, 3, 2), QTime(8, 30, 5));
    setNowForTests([when] { return when; });
    for (qint32 language : {0, 1}) {
        state().Language_No = language;
        Sys_Login w;
        // Called directly, so the test need not wait for the timer to fire.
        w.Timer1_Timer();
        EXPECT_EQ(w.Label3->text(), Clock_Line(when));
        // The line above ties the label to the shared Clock_Line; this one fixes the format
        // itself, with two spaces after a week name that follows the language.
        EXPECT_EQ(w.Label3->text(), Week_Name(when.date()) + "  2009-03-02 08:30:05");
    }
    // Takes the fixed time away again, so that it does not reach later tests.
    setNowForTests({});
}
