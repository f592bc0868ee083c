// The collection schedule window: loading, the option and box rules, saving both modes, the
// interval checks that change nothing, and a failing settings database.

#include "app/terminals/fg_settime.h"
#include "terminals_test_support.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimeEdit>

using namespace tessaly;
using namespace tessaly::terminals;
using tessaly::testing::TerminalsTest;

namespace {

// Each test runs once per engine. On top of what TerminalsTest sets up, the fixture makes a second
// database for the settings and hands its connection text to the window through
// core::state().Conn_Set. The tests then drive the window's boxes and handlers and compare three
// results: the stored rows, the copy in core::state(), and the prompts shown.
class SetTimeTest : public TerminalsTest {
public:
    void SetUp() override
    {
        TerminalsTest::SetUp();
        settings = tessaly::testing::TestDatabase::create(GetParam(), db::settingsTables());
        core::state().Conn_Set = settings->connectionText();
    }
    db::Connection& s() { return settings->conn(); }
    // Folds the whole table into one string, such as "1=08:30,11=60", so one comparison also
    // catches a missing or extra row. An empty table gives an empty string.
    QString rows()
    {
        const db::Recordset rs = s().query("SELECT Collect_No, Collect_Time FROM Collect_Time ORDER BY Collect_No");
        QStringList out;
        for (int r = 0; r < rs.recordCount(); ++r) out << rs.row(r).at(0).toString() + "=" + rs.row(r).at(1).toString();
        return out.join(",");
    }
    std::unique_ptr<tessaly::testing::TestDatabase> settings;
};

INSTANTIATE_TEST_SUITE_P(Engines, SetTimeTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

TEST_P(SetTimeTest, LoadFillsTheBoxesFromTheStoredSchedule)
{
    {
        Fg_SetTime empty(*main);
        for (int k = 0; k < 4; ++k) {
            EXPECT_FALSE(empty.Check1[k]->isChecked());
            EXPECT_FALSE(empty.DTPicker1[k]->isEnabled());
        }
        EXPECT_TRUE(empty.Option1->isChecked());
        EXPECT_EQ(empty.Text1->text(), "");
        EXPECT_FALSE(empty.Text1->isEnabled());
    }
    // Collect_No counts from 1 and the box arrays from 0, so row 3 lands in Check1[2]. Row 11 is
    // not a time of day but the interval shown in Text1.
    s().execute("INSERT INTO Collect_Time (Collect_No, Collect_Time) VALUES (3, '12:15'), (11, '30')");
    // The mode is taken from the process state, not from the table; 1 selects Option2.
    core::state().Collect_By_Interval = 1;
    Fg_SetTime w(*main);
    EXPECT_TRUE(w.Check1[2]->isChecked());
    EXPECT_EQ(w.DTPicker1[2]->time(), QTime(12, 15));
    EXPECT_FALSE(w.Check1[0]->isChecked());
    EXPECT_EQ(w.Text1->text(), "30");
    EXPECT_TRUE(w.Option2->isChecked());
    EXPECT_FALSE(w.Option1->isChecked());
    EXPECT_TRUE(w.Text1->isEnabled());
    EXPECT_FALSE(w.Check1[2]->isEnabled());
    EXPECT_FALSE(w.DTPicker1[2]->isEnabled());
    // Going back to fixed times enables the boxes, but a time picker only where its box is ticked:
    // picker 2 opens, picker 0 waits for the click below.
    w.Option1_Click();
    EXPECT_TRUE(w.Check1[2]->isEnabled());
    EXPECT_TRUE(w.DTPicker1[2]->isEnabled());
    EXPECT_FALSE(w.DTPicker1[0]->isEnabled());
    EXPECT_FALSE(w.Text1->isEnabled());
    w.Check1[0]->click();
    EXPECT_TRUE(w.DTPicker1[0]->isEnabled());
}

TEST_P(SetTimeTest, SavingStoresTheTicksInBothModesAndCopiesThemToTheProcess)
{
    auto& st = core::state();
    // A nonzero value, so a save that reset the running count would show.
    st.Collect_Ticks = 7;
    // Stopped here so that the active timer checked below must have been started by the save.
    main->Timer_Auto.stop();
    Fg_SetTime w(*main);
    w.Check1[0]->setChecked(true);
    // The seconds show the two formats: the table keeps 08:30, the process copy 08:30:45.
    w.DTPicker1[0]->setTime(QTime(8, 30, 45));
    w.Check1[2]->setChecked(true);
    w.DTPicker1[2]->setTime(QTime(17, 5));
    // Interval mode does not drop the ticked times; they are saved beside row 11.
    w.Option2_Click();
    w.Text1->setText(" 60 ");
    w.Command1_Click();
    EXPECT_EQ(prompts.messages(), QStringList{"OK"});
    EXPECT_EQ(rows(), "1=08:30,3=17:05,11=60");
    EXPECT_EQ(st.Collect_Times[1], "08:30:45");
    EXPECT_EQ(st.Collect_Times[2], "");
    EXPECT_EQ(st.Collect_Times[3], "17:05:00");
    EXPECT_EQ(st.Collect_Times[11], "60");
    EXPECT_EQ(st.Collect_By_Interval, 1);
    EXPECT_EQ(st.Collect_Ticks, 7);
    EXPECT_TRUE(main->Timer_Auto.isActive());
    EXPECT_EQ(main->Timer_Auto.interval(), 50000);
    EXPECT_EQ(w.result(), QDialog::Accepted);

    // This window loads what the first one saved, so box 3 is ticked without being set here.
    // Saving in fixed mode removes row 11, and the unticked box loses its row 1.
    Fg_SetTime fixed(*main);
    fixed.Option1_Click();
    fixed.Check1[0]->setChecked(false);
    fixed.Command1_Click();
    EXPECT_EQ(rows(), "3=17:05");
    EXPECT_EQ(st.Collect_By_Interval, 0);
    EXPECT_EQ(st.Collect_Times[1], "");
    EXPECT_EQ(st.Collect_Times[11], "");
}

TEST_P(SetTimeTest, ARefusedIntervalChangesNothing)
{
    s().execute("INSERT INTO Collect_Time (Collect_No, Collect_Time) VALUES (2, '09:00')");
    auto& st = core::state();
    st.Collect_Times[2] = "09:00:00";
    // The accepted range is 10 to 480 with both ends included; 9 and 481 sit just outside it.
    const std::pair<const char*, bool> cases[] = {{"9", false},  {"481", false}, {"abc", false},
                                                  {"", false},   {"10", true},   {"480", true}};
    for (const auto& [text, accepted] : cases) {
        prompts.clear();
        Fg_SetTime w(*main);
        // A new tick next to a bad interval: a partial save would leave a row 1 or fill
        // Collect_Times[1].
        w.Check1[0]->setChecked(true);
        w.Option2_Click();
        w.Text1->setText(text);
        w.Command1_Click();
        if (accepted) {
            EXPECT_EQ(prompts.messages(), QStringList{"OK"}) << text;
            EXPECT_EQ(st.Collect_Times[11], text);
            // Back to the state before for the next case.
            s().execute("DELETE FROM Collect_Time");
            s().execute("INSERT INTO Collect_Time (Collect_No, Collect_Time) VALUES (2, '09:00')");
            st.Collect_Times = {};
            st.Collect_Times[2] = "09:00:00";
            st.Collect_By_Interval = 0;
        } else {
            EXPECT_EQ(prompts.messages(), QStringList{"Please input the Larger than 10 of number!"}) << text;
            EXPECT_EQ(rows(), "2=09:00") << text;
            EXPECT_EQ(st.Collect_Times[1], "") << text;
            EXPECT_EQ(st.Collect_Times[2], "09:00:00") << text;
            EXPECT_EQ(st.Collect_By_Interval, 0) << text;
            EXPECT_NE(w.result(), QDialog::Accepted) << text;
        }
    }
}

TEST_P(SetTimeTest, AFailingSettingsDatabaseIsReportedAndTheScheduleKept)
{
    auto& st = core::state();
    // Built before the database is broken, so loading succeeds and the failure falls on the save.
    Fg_SetTime w(*main);
    st.Conn_Set = st.Conn_Set + (GetParam() == db::Engine::Sqlite ? "x" : ""); // a file that is not there
    if (GetParam() == db::Engine::Postgres) s().execute("DROP TABLE Collect_Time");
    w.Check1[0]->setChecked(true);
    w.Command1_Click();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].icon, ui::Icon::Critical);
    EXPECT_EQ(st.Collect_Times[1], "");
    EXPECT_NE(w.result(), QDialog::Accepted);
    // The shared settings connection must not stay set after a failed save.
    EXPECT_EQ(st.Cn_Set, nullptr);
}

} // namespace
