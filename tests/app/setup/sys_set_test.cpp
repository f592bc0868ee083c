// The rules window on both engines: precision rules, what Save stores per item and rule box,
// Exit, leave types with their limit, and failures that leave everything as it was.

#include "app/core/window_helpers.h"
#include "app/setup/ta_sys_set.h"
#include "setup_test_support.h"
#include "tests/app/core/input_events.h"
#include "tests/app/terminals/window_shots.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace tessaly;
using namespace tessaly::setup;
using tessaly::testing::SetupTest;
using ui::Icon;

namespace {

// Drives TA_Sys_Set through its own widgets and click handlers against a database, then reads the
// tables back to see what was stored. A typical test writes rows by SQL, opens the window so that
// it loads them, edits or picks, and presses toolbar button 6 to save or 7 to exit. The helpers
// turn rows into short strings, so a whole record is compared in one line. Answers to the window's
// questions must be queued in prompts before the click that asks them, and prompts also keeps what
// was shown. Rows changed by SQL after the window opened play the part of another station.
class SysSetTest : public SetupTest {
protected:
    // Selects an item, then optionally picks a unit and types a precision, as the operator would.
    static void pick(TA_Sys_Set& w, int item, int unit = -1, const char* precision = nullptr)
    {
        // The handlers are called outright because Qt signals no change when the same row or unit
        // is set again, and choosing the same unit again has an effect of its own that a test
        // below checks.
        w.List1->setCurrentRow(item);
        w.List1_Click();
        if (unit >= 0) {
            w.Combo1->setCurrentIndex(unit);
            w.Combo1_Click();
        }
        if (precision) {
            w.Text7->setText(precision);
            w.Text7_Change();
        }
    }
    QString sums()
    {
        // The order by ID keeps the string the same from one read to the next, so two snapshots
        // differ only when a setting does. One item reads like Normal=1,2,0.
        const db::Recordset rs = c().query("SELECT Sum_Type, Sum_Unit, Sum_Min, Sum_Ctrl FROM TA_Sys_Sum ORDER BY ID");
        QStringList out;
        for (int r = 0; r < rs.recordCount(); ++r)
            out << QString("%1=%2,%3,%4").arg(rs.row(r).at(0).toString(), rs.row(r).at(1).toString(),
                                              rs.row(r).at(2).toString(), rs.row(r).at(3).toString());
        return out.join(" ");
    }
    // Gives unit, precision and rounding of one item parted by blanks: "0 15 0" is minutes in
    // steps of 15 with rounding 0.
    QString sum(const QString& type)
    {
        return rowText("SELECT Sum_Unit, Sum_Min, Sum_Ctrl FROM TA_Sys_Sum WHERE Sum_Type = ?", {type});
    }
    QString rules()
    {
        // The expected strings in the tests follow this column order. In "3 0 450 0 60 150 200 50"
        // the 450 is TA_ChiDao_Num, the 60 is TA_ZaoTui_Num, and the last three are the rates in
        // hundredths.
        return rowText("SELECT TA_Record, TA_ChiDao, TA_ChiDao_Num, TA_ZaoTui, TA_ZaoTui_Num, TA_Jia_Ping, TA_Jia_Xiu, "
                       "TA_Jia_Jie FROM TA_Sys");
    }
    void addType(const QString& name) { c().execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES (?)", {name}); }
    // A registration refers to its leave type by name, in Type_Zi, and not by the type's ID.
    // Deleting a type therefore has to find its registrations by that name.
    void registerLeave(const QString& type)
    {
        c().execute("INSERT INTO TA_Qing_DengJi (User_ID, Type_Main, Type_Zi, Type_JS, Date_B) VALUES (1, 1, ?, 0, '2009-03-02')",
                    {type});
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, SysSetTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

} // namespace

TEST_P(SysSetTest, OpensWithTheStoredRulesAndSettings)
{
    core::state().Language_No = 0;
    // Rates are stored as whole hundredths, so 150 must show as 1.50 in Text5.
    c().execute("UPDATE TA_Sys SET TA_Jia_Xiu = 150");
    // Gives the second item another unit than the first, so that selecting it further down has to
    // change the combo, the precision and the label.
    c().execute("UPDATE TA_Sys_Sum SET Sum_Unit = 0, Sum_Min = 15 WHERE Sum_Type = 'ChiDao'");
    addType("Sick");
    addType("Annual");
    TA_Sys_Set w;
    EXPECT_EQ(w.windowTitle(), "考勤参数定义");
    EXPECT_EQ(w.Toolbar1->caption(6), "          确定          ");
    EXPECT_EQ(w.Text1->text(), "1");
    EXPECT_EQ(w.Text2->text(), "480");
    EXPECT_EQ(w.Text4->text(), "1.00");
    EXPECT_EQ(w.Text5->text(), "1.50");
    EXPECT_EQ(w.List1->count(), 9);
    EXPECT_EQ(w.List1->item(8)->text(), "自由加班");
    EXPECT_EQ(w.Combo1->itemText(3), "工作日");
    EXPECT_EQ(w.Combo1->currentIndex(), 1);
    // Label8 follows the unit: with hours the number means decimal places, and after the pick of
    // an item in minutes it means the smallest number of minutes.
    EXPECT_EQ(w.Label8->text(), "小数点位数");
    EXPECT_EQ(w.List2->count(), 2);
    EXPECT_EQ(w.List2->item(0)->text(), "Sick");
    pick(w, 1);
    EXPECT_EQ(w.Combo1->currentIndex(), 0);
    EXPECT_EQ(w.Text7->text(), "15");
    EXPECT_EQ(w.Label8->text(), "最少分钟数");
    EXPECT_TRUE(w.Loaded());
}

// Each case starts from hours with 2 decimals and checks one stored row after Save. The units are
// 0 minutes, 1 hours, 2 times and 3 workdays. What is typed is not always what is stored: 15 typed
// under minutes stays in the box when hours is chosen, yet Save writes 2 decimals, while text that
// is no number gives 1. Times always store precision 1 here, even with 7 typed.
TEST_P(SysSetTest, SaveStoresEachItemByItsRules)
{
    // Some items do not take workdays: late and early (rows 1 and 2) are stored as times with
    // precision 1, and overtime (row 7) as hours with 2 decimals. Two items copy another one: row
    // 3 is stored as row 4 is, so its own choice of times gives way to "0 30 0", and row 8 is
    // stored as row 7 is, so its 30 minutes become "1 2 0".
    struct Case {
        const char* what;
        std::function<void(TA_Sys_Set&)> drive;
        const char* type;
        const char* stored; // unit precision rounding
    } cases[] = {
        {"step 15 in minutes, selected again", [](TA_Sys_Set& w) { pick(w, 0, 0, "15"); pick(w, 1); pick(w, 0); EXPECT_EQ(w.Text7->text(), "15"); },
         "Normal", "0 15 0"},
        {"minutes chosen again resets the step", [](TA_Sys_Set& w) { pick(w, 0, 0, "15"); pick(w, 0, 0); EXPECT_EQ(w.Text7->text(), "1"); },
         "Normal", "0 1 0"},
        {"15 then hours", [](TA_Sys_Set& w) { pick(w, 5, 0, "15"); pick(w, 5, 1); EXPECT_EQ(w.Text7->text(), "15"); },
         "KuanGong", "1 2 0"},
        {"5 with hours", [](TA_Sys_Set& w) { pick(w, 5, 1, "5"); }, "KuanGong", "1 2 0"},
        {"1 with workdays", [](TA_Sys_Set& w) { pick(w, 5, 3, "1"); }, "KuanGong", "3 1 0"},
        {"not a number", [](TA_Sys_Set& w) { pick(w, 6, 1, "x"); }, "WaiChu", "1 1 0"},
        {"times", [](TA_Sys_Set& w) { pick(w, 6, 2, "7"); }, "WaiChu", "2 1 0"},
        {"minutes above 999 after a reload", [](TA_Sys_Set& w) { pick(w, 6, 0, "999"); }, "WaiChu", "0 999 0"},
        {"late in workdays", [](TA_Sys_Set& w) { pick(w, 1, 3, "2"); }, "ChiDao", "2 1 0"},
        {"early in workdays", [](TA_Sys_Set& w) { pick(w, 2, 3); }, "ZaoTui", "2 1 0"},
        {"overtime in workdays", [](TA_Sys_Set& w) { pick(w, 7, 3, "0"); }, "JiaBan", "1 2 0"},
        {"free overtime follows overtime", [](TA_Sys_Set& w) { pick(w, 8, 0, "30"); pick(w, 7, 3, "0"); }, "ZY_JiaBan", "1 2 0"},
        {"business trips follow leave", [](TA_Sys_Set& w) { pick(w, 3, 2); pick(w, 4, 0, "30"); }, "GongChu", "0 30 0"},
        {"leave itself", [](TA_Sys_Set& w) { pick(w, 3, 2); pick(w, 4, 0, "30"); }, "QingJia", "0 30 0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Resets all items, because the saves of earlier cases stay in the database. A case
        // expecting "1 2 0" thus expects the starting values again.
        c().execute("UPDATE TA_Sys_Sum SET Sum_Unit = 1, Sum_Min = 2, Sum_Ctrl = 0");
        TA_Sys_Set w;
        k.drive(w);
        // Drops whatever was shown while picking, so that the list compared below holds the
        // messages of the save alone.
        prompts.clear();
        w.Toolbar1_ButtonClick(6);
        EXPECT_EQ(prompts.messages(), QStringList{"Operation done!"});
        EXPECT_EQ(w.result(), QDialog::Accepted);
        EXPECT_EQ(sum(k.type), k.stored);
    }
}

// Values outside the ranges can stand in the table already. Loading shows them as they are, and
// only Save corrects them, including items never selected in the window.
TEST_P(SysSetTest, SaveBringsStoredValuesIntoRange)
{
    c().execute("UPDATE TA_Sys_Sum SET Sum_Unit = 7, Sum_Min = 9, Sum_Ctrl = 5 WHERE Sum_Type = 'Normal'");
    c().execute("UPDATE TA_Sys_Sum SET Sum_Unit = 0, Sum_Min = 1500, Sum_Ctrl = -1 WHERE Sum_Type = 'KuanGong'");
    c().execute("UPDATE TA_Sys_Sum SET Sum_Unit = 2, Sum_Min = 5, Sum_Ctrl = 1 WHERE Sum_Type = 'WaiChu'");
    TA_Sys_Set w;
    pick(w, 5); // shown, not changed
    EXPECT_EQ(w.Text7->text(), "1500");
    w.Toolbar1_ButtonClick(6);
    // Unit 7 does not exist and becomes 1 (hours), 9 decimals become 2, and rounding 5 becomes 2.
    EXPECT_EQ(sum("Normal"), "1 2 2");
    // Minutes are a valid unit and stay, but a step of 1500 falls back to 60 and rounding -1 to 2.
    EXPECT_EQ(sum("KuanGong"), "0 60 2");
    // Times allow precision 1 only, so the 5 is replaced, while rounding 1 is in range and is
    // kept.
    EXPECT_EQ(sum("WaiChu"), "2 1 1");
}

// A box that is empty or holds no number stops the save with a warning, puts the focus into that
// box and stores nothing. Accepted rates are multiplied by 100 and rounded with halves going to
// the even number: 1.005 gives 100 and 1.015 gives 102.
TEST_P(SysSetTest, RuleBoxesAreCheckedAndStored)
{
    // The null pointers mark what does not apply: focus is null for a case that saves, stored and
    // shown are null for one that is refused. The loop picks its branch by message, so a new case
    // must fill in the fields its branch reads.
    struct Case {
        const char *record, *keys, *ping, *xiu, *jie;
        const char* message; // empty: saved
        const char* focus;
        const char* stored;
        const char* shown; // the three rate boxes when the window opens again
    } cases[] = {
        {"3", "450", "1.5", "2", ".5", "", nullptr, "3 0 450 0 60 150 200 50", "1.50 2.00 0.50"},
        {"2", "480", "1.005", "1.015", "1", "", nullptr, "2 0 480 0 60 100 102 100", "1.00 1.02 1.00"},
        {"", "480", "1", "1", "1", "Please write down!", "Text1", nullptr, nullptr},
        {"1", "48a", "1", "1", "1", "Please write down!", "Text2", nullptr, nullptr},
        {"1", "480", "1", "", "1", "Please write down!", "Text5", nullptr, nullptr},
        {"1", "480", "1", "1", "1.2.3", "Please write down!", "Text6", nullptr, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.record) + "/" + k.ping + "/" + k.xiu);
        // Sets back only the columns that the boxes write. The flags and TA_ZaoTui_Num keep their
        // first values, which appear as 0, 0 and 60 in the stored strings.
        c().execute("UPDATE TA_Sys SET TA_Record = 1, TA_ChiDao_Num = 480, TA_Jia_Ping = 100, TA_Jia_Xiu = 100, TA_Jia_Jie = 100");
        const QString before = rules();
        TA_Sys_Set w;
        w.Text1->setText(k.record);
        w.Text2->setText(k.keys);
        w.Text4->setText(k.ping);
        w.Text5->setText(k.xiu);
        w.Text6->setText(k.jie);
        prompts.clear();
        w.Toolbar1_ButtonClick(6);
        if (*k.message) {
            EXPECT_EQ(prompts.messages(), QStringList{k.message});
            EXPECT_EQ(prompts.last().icon, Icon::Warning);
            // This has to be an ASSERT, since the next line goes through the pointer.
            ASSERT_NE(w.focusWidget(), nullptr);
            EXPECT_EQ(w.focusWidget()->objectName(), k.focus);
            EXPECT_EQ(rules(), before);
            EXPECT_NE(w.result(), QDialog::Accepted);
            continue;
        }
        EXPECT_EQ(rules(), k.stored);
        // A second window reads the stored hundredths back, which shows that .5 comes out as 0.50
        // and 1.015 as 1.02.
        TA_Sys_Set again;
        EXPECT_EQ(again.Text4->text() + " " + again.Text5->text() + " " + again.Text6->text(), k.shown);
    }
}

// Save writes the whole rule row. Columns without a box of their own must carry the loaded values
// through, or a save with no edits would wipe them.
TEST_P(SysSetTest, FlagsAndTheHiddenMinutesAreWrittenBackAsLoaded)
{
    c().execute("UPDATE TA_Sys SET TA_ChiDao = 1, TA_ZaoTui = 1, TA_ZaoTui_Num = 75");
    TA_Sys_Set w;
    w.Toolbar1_ButtonClick(6);
    EXPECT_EQ(rules(), "1 1 480 1 75 100 100 100");
}

TEST_P(SysSetTest, ExitWritesNothing)
{
    const QString rulesBefore = rules(), sumsBefore = sums();
    TA_Sys_Set w;
    // Both an item and a rule box are edited first, so that unchanged tables prove the edits were
    // dropped.
    pick(w, 0, 0, "15");
    w.Text1->setText("9");
    w.Toolbar1_ButtonClick(7);
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_TRUE(prompts.messages().isEmpty());
    EXPECT_EQ(rules(), rulesBefore);
    EXPECT_EQ(sums(), sumsBefore);
}

// A cancelled question and a name of blanks alone count as no name. Names are compared without
// regard to case but with their blanks, so SICK clashes with Sick while " Sick " is a new name and
// is stored untrimmed. The cases share one window and one table, so their order matters.
TEST_P(SysSetTest, AppendingLeaveTypes)
{
    addType("Sick");
    struct Case {
        std::optional<QString> typed;
        const char* message;
    } cases[] = {
        {std::nullopt, "Failed: Please Name!"},
        {QString("   "), "Failed: Please Name!"},
        {QString("Sick"), "Failed: Please don't use the existent name!"},
        {QString("SICK"), "Failed: Please don't use the existent name!"},
        {QString(" Sick "), "OK!"},
        {QString("Annual"), "OK!"},
    };
    TA_Sys_Set w;
    for (const Case& k : cases) {
        prompts.clear();
        // The answer is queued first because the click does not return until the question has been
        // answered.
        prompts.answerInput(k.typed);
        w.Command1_Click();
        EXPECT_EQ(prompts.messages(), QStringList{k.message}) << k.typed.value_or("(cancel)").toStdString();
        EXPECT_EQ(prompts.last().icon, QString(k.message) == "OK!" ? Icon::Information : Icon::Warning);
    }
    // The prompts were cleared at each turn, so this is the name question of the last case. It
    // appears in shown but not in messages(), which is why the loop could expect a single message.
    EXPECT_EQ(prompts.shown.front().text, "Name:");
    EXPECT_EQ(prompts.shown.front().title, "Name:");
    // The column is joined by bare commas, so the blanks around the second Sick belong to the
    // stored name.
    EXPECT_EQ(column("SELECT QJ_Name FROM TA_QJ_Type ORDER BY ID"), "Sick, Sick ,Annual");
    ASSERT_EQ(w.List2->count(), 3);
    EXPECT_EQ(w.List2->item(1)->text(), " Sick ");
}

TEST_P(SysSetTest, TheFifteenthLeaveTypeIsRefusedBeforeTheNameIsAsked)
{
    core::state().Language_No = 0;
    // Thirteen types leave room for one more: T14 is accepted and brings the table to the limit of
    // 14, and T15 is turned away.
    for (int n = 1; n <= 13; ++n) addType(QString("T%1").arg(n));
    TA_Sys_Set w;
    prompts.answerInput(QString("T14"));
    w.Command1_Click();
    EXPECT_EQ(prompts.messages(), QStringList{"添加完成!"});
    prompts.clear();
    prompts.answerInput(QString("T15"));
    w.Command1_Click();
    // One prompt in total means the refusal came without the name question, and the queued T15 was
    // never taken.
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.last().text, "添加失败:假类最多只能有 14 种!");
    EXPECT_EQ(prompts.last().icon, Icon::Warning);
    EXPECT_EQ(column("SELECT COUNT(*) FROM TA_QJ_Type"), "14");
    EXPECT_EQ(w.List2->count(), 14);
}

// A type without registrations takes one question, a type in use takes a second one. Agreeing to
// both deletes the type and its registrations, and cancelling at either keeps both.
TEST_P(SysSetTest, DeletingLeaveTypes)
{
    struct Case {
        const char* what;
        bool used;
        std::vector<ui::Answer> answers;
        int questions;
        bool deleted;
    } cases[] = {
        {"unused", false, {ui::Answer::Ok}, 1, true},
        {"unused, cancelled", false, {ui::Answer::Cancel}, 1, false},
        {"used", true, {ui::Answer::Ok, ui::Answer::Ok}, 2, true},
        {"used, cancelled at the second question", true, {ui::Answer::Ok, ui::Answer::Cancel}, 2, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c().execute("DELETE FROM TA_QJ_Type");
        c().execute("DELETE FROM TA_Qing_DengJi");
        addType("Sick");
        addType("Annual");
        // A registration of the other type stands in each case, to show that a delete removes only
        // those carrying the deleted name.
        registerLeave("Annual");
        if (k.used) {
            registerLeave("Sick");
            registerLeave("Sick");
        }
        TA_Sys_Set w;
        prompts.clear();
        // With no row selected the click must end before the first question, as no answer is
        // queued yet.
        w.Command2_Click(); // nothing selected
        EXPECT_TRUE(prompts.shown.empty());
        w.List2->setCurrentRow(0);
        for (ui::Answer a : k.answers) prompts.answer(a);
        w.Command2_Click();
        QStringList expected{"Are you sure to delete?"};
        if (k.questions == 2) expected << "Are you sure to delete the using one?";
        if (k.deleted) expected << "Deletion done!";
        EXPECT_EQ(prompts.messages(), expected);
        EXPECT_EQ(prompts.shown.front().icon, Icon::None);
        EXPECT_EQ(column("SELECT QJ_Name FROM TA_QJ_Type ORDER BY ID"), k.deleted ? "Annual" : "Sick,Annual");
        // Sick has two registrations when used. They go with the type, so 2 remains only where a
        // used type was kept.
        EXPECT_EQ(column("SELECT COUNT(*) FROM TA_Qing_DengJi WHERE Type_Zi = 'Sick'"), k.deleted || !k.used ? "0" : "2");
        EXPECT_EQ(column("SELECT COUNT(*) FROM TA_Qing_DengJi WHERE Type_Zi = 'Annual'"), "1");
        EXPECT_EQ(w.List2->count(), k.deleted ? 1 : 2);
    }
}

TEST_P(SysSetTest, ChineseQuestionNamesTheLeaveType)
{
    core::state().Language_No = 0;
    addType("病假");
    TA_Sys_Set w;
    w.List2->setCurrentRow(0);
    prompts.answer(ui::Answer::Cancel);
    w.Command2_Click();
    EXPECT_EQ(prompts.messages(), QStringList{"确定要删除 [ 病假 ] 吗?"});
}

// Makes the database refuse one row in the middle of a save. The rules and the items have to be
// stored in one transaction, or the updates that did succeed would remain.
TEST_P(SysSetTest, AFailingSettingsUpdateLeavesEveryRuleAndSetting)
{
    if (isPostgres()) {
        // PostgreSQL needs a function behind the trigger, and its RETURN NEW lets the updates of
        // the other items pass. SQLite puts the condition and the RAISE into the trigger itself.
        c().execute("CREATE FUNCTION refuse_waichu() RETURNS trigger AS $$ BEGIN "
                    "IF OLD.Sum_Type = 'WaiChu' THEN RAISE EXCEPTION 'WaiChu refused'; END IF; RETURN NEW; END $$ "
                    "LANGUAGE plpgsql");
        c().execute("CREATE TRIGGER refuse_waichu BEFORE UPDATE ON TA_Sys_Sum FOR EACH ROW EXECUTE FUNCTION refuse_waichu()");
    } else {
        c().execute("CREATE TRIGGER refuse_waichu BEFORE UPDATE ON TA_Sys_Sum WHEN OLD.Sum_Type = 'WaiChu' "
                    "BEGIN SELECT RAISE(ABORT, 'WaiChu refused'); END");
    }
    const QString rulesBefore = rules(), sumsBefore = sums();
    TA_Sys_Set w;
    w.Text1->setText("5");
    // WaiChu is not among the items picked. The save still meets its trigger, because unchanged
    // items are written too.
    pick(w, 4, 0, "30");
    pick(w, 0, 2);
    w.Toolbar1_ButtonClick(6);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.last().icon, Icon::Critical);
    EXPECT_TRUE(prompts.last().text.contains("WaiChu refused")) << prompts.last().text.toStdString();
    EXPECT_NE(w.result(), QDialog::Accepted);
    EXPECT_EQ(rules(), rulesBefore);
    EXPECT_EQ(sums(), sumsBefore);
}

// The type is in use, so its registrations are at stake as well. If they were deleted separately
// from the type, the failure would leave a type without them.
TEST_P(SysSetTest, AFailingTypeDeleteKeepsTypeAndRegistrations)
{
    addType("Sick");
    registerLeave("Sick");
    TA_Sys_Set w;
    w.List2->setCurrentRow(0);
    // Renamed only after the window has filled its list, so that opening succeeds and the delete
    // is what fails.
    c().execute("ALTER TABLE TA_QJ_Type RENAME TO TA_QJ_Type_Gone");
    prompts.answer(ui::Answer::Ok);
    prompts.answer(ui::Answer::Ok);
    w.Command2_Click();
    // The name has to be back before the checks below can read the table.
    c().execute("ALTER TABLE TA_QJ_Type_Gone RENAME TO TA_QJ_Type");
    EXPECT_EQ(prompts.last().icon, Icon::Critical);
    EXPECT_EQ(column("SELECT QJ_Name FROM TA_QJ_Type"), "Sick");
    EXPECT_EQ(column("SELECT COUNT(*) FROM TA_Qing_DengJi WHERE Type_Zi = 'Sick'"), "1");
    EXPECT_EQ(w.List2->count(), 1);
}

// In a list view the current item and the selected item can differ. The delete must go by the
// selection the operator sees, and Enter must not reach a button by way of Qt's default-button
// handling.
TEST_P(SysSetTest, DeleteTakesTheLeaveTypeTheListShowsSelectedAndEnterPressesNoButton)
{
    c().execute("DELETE FROM TA_QJ_Type");
    for (const char* name : {"Sick", "Annual", "Trip"}) addType(name);
    TA_Sys_Set w;
    tessaly::testing::showForInput(w);
    for (QPushButton* b : w.findChildren<QPushButton*>()) EXPECT_FALSE(b->isDefault() || b->autoDefault());
    // The focus brought in by the keyboard makes an item current without selecting it.
    w.List2->setFocus(Qt::TabFocusReason);
    prompts.clear();
    // The list has a current row here but no selection, so the click must not even ask.
    QTest::mouseClick(w.Command2, Qt::LeftButton);
    EXPECT_TRUE(prompts.shown.empty());
    // Enter in the list presses neither button.
    QTest::keyClick(w.List2, Qt::Key_Return);
    EXPECT_TRUE(prompts.shown.empty());

    // End selects Trip, the last of three, and Up moves to Annual. Annual is the type deleted, and
    // Sick and Trip stay.
    QTest::keyClick(w.List2, Qt::Key_End);
    QTest::keyClick(w.List2, Qt::Key_Up);
    prompts.answer(ui::Answer::Ok);
    QTest::mouseClick(w.Command2, Qt::LeftButton);
    EXPECT_EQ(prompts.messages(), (QStringList{"Are you sure to delete?", "Deletion done!"}));
    EXPECT_EQ(column("SELECT QJ_Name FROM TA_QJ_Type ORDER BY ID"), "Sick,Trip");
}


// Save compares what the window loaded with what is stored now, and refuses if a rule or a setting
// differs. The fields edited here are not the ones the other station changed, so it is no matter
// of two people editing the same box.
TEST_P(SysSetTest, ASaveOverAnotherStationsSaveSinceTheWindowOpenedIsRefused)
{
    struct Case {
        const char* name;
        const char* other; // another station's save, committed after this window loaded
    } cases[] = {
        {"a rule", "UPDATE TA_Sys SET TA_Record = TA_Record + 1"},
        {"an overtime rate", "UPDATE TA_Sys SET TA_Jia_Jie = 300"},
        {"a statistic setting", "UPDATE TA_Sys_Sum SET Sum_Min = 15, Sum_Unit = 0 WHERE Sum_Type = 'KuanGong'"},
        {"the same values again", nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new window for each case loads what the earlier cases left behind, so only the change
        // made after this line counts as foreign.
        TA_Sys_Set w;
        if (k.other) c().execute(k.other);
        // Taken after the other station's write: a refused save must leave that station's values,
        // not the ones this window loaded.
        const QString theirs = rules() + " / " + sums();
        prompts.clear();
        w.Text2->setText("400");
        pick(w, 7, 0, "30");
        w.Toolbar1_ButtonClick(6);
        // Without a write in between the same edits are stored, which shows that the refusals come
        // from the change and not from the edits.
        if (!k.other) {
            EXPECT_EQ(prompts.messages(), QStringList{"Operation done!"});
            EXPECT_EQ(w.result(), QDialog::Accepted);
            continue;
        }
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.last().text, db::changedRowText());
        EXPECT_EQ(prompts.last().icon, Icon::Critical);
        EXPECT_NE(w.result(), QDialog::Accepted);
        EXPECT_EQ(rules() + " / " + sums(), theirs);
    }
}

// The selected row must still be the one the list was filled from, by identity and by exact name.
// When it is not, the window reports it, deletes neither type nor registrations, and fills the
// list anew.
TEST_P(SysSetTest, DeletingALeaveTypeAnotherStationChangedFirstIsToldAndTheListReloaded)
{
    struct Case {
        const char* name;
        const char* other; // another station, after the list was filled
        const char* stored; // the types afterwards, as the list then shows them
    } cases[] = {
        {"deleted", "DELETE FROM TA_QJ_Type WHERE QJ_Name = 'Annual'", "Sick"},
        // Names compare without case: the type added again under another case is another row.
        {"deleted and added again in other case",
         "DELETE FROM TA_QJ_Type WHERE QJ_Name = 'Annual';INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('ANNUAL')", "Sick,ANNUAL"},
        {"renamed", "UPDATE TA_QJ_Type SET QJ_Name = 'Holiday' WHERE QJ_Name = 'Annual'", "Sick,Holiday"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Compares the pointers, so only the first case runs in Chinese. The pictures taken at the
        // end of the loop then cover both languages.
        core::state().Language_No = k.other == cases[0].other ? 0 : 1;
        c().execute("DELETE FROM TA_QJ_Type");
        c().execute("DELETE FROM TA_Qing_DengJi");
        addType("Sick");
        addType("Annual");
        registerLeave("Annual");
        TA_Sys_Set w;
        w.List2->setCurrentRow(1);
        // One case holds two statements, which are run one at a time.
        for (const QString& sql : QString(k.other).split(';')) c().execute(sql);
        // Adds a second registration under the old name after the window loaded. The count of 2
        // below shows that neither it nor the earlier one was removed.
        c().execute("INSERT INTO TA_Qing_DengJi (User_ID, Type_Main, Type_Zi, Type_JS, Date_B) VALUES (2, 1, 'Annual', 0, '2009-03-03')");
        prompts.clear();
        prompts.answer(ui::Answer::Ok);
        prompts.answer(ui::Answer::Ok);
        w.Command2_Click();
        EXPECT_EQ(prompts.last().text, db::changedRowText());
        EXPECT_EQ(prompts.last().icon, Icon::Critical);
        // Nothing was deleted: the registrations stay with the type's name.
        EXPECT_EQ(column("SELECT QJ_Name FROM TA_QJ_Type ORDER BY ID"), k.stored);
        EXPECT_EQ(column("SELECT COUNT(*) FROM TA_Qing_DengJi WHERE Type_Zi = 'Annual'"), "2");
        QStringList listed;
        for (int r = 0; r < w.List2->count(); ++r) listed << w.List2->item(r)->text();
        // The list is compared with the table's new contents, so leaving the old Annual row on
        // display would fail here.
        EXPECT_EQ(listed.join(','), k.stored);
        tessaly::testing::Window_Shot(w, QString("sys-set-leave-reloaded-%1").arg(core::state().Language_No == 0 ? "zh" : "en"));
    }
}
