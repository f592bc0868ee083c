// The windows whose writes wait for another station: the statistics window and the collection
// window, each beside a second station (a connection of its own) that holds the write lock of
// the same kind and stores what its own run of the same work would. The window shows the wait in
// the operator's language; the other station ends its write once the wait shows; the window
// then ends with exactly the rows of running after it.

#include "app/calculation/ta_end.h"
#include "app/calculation/ta_end_view.h"
#include "app/terminals/fg_record.h"
#include "company.h"
#include "platform/db/session_name.h"
#include "tests/support/message_shot.h"
#include "tests/support/wait_watch.h"
#include "tessaly/components/records.h"
#include "tessaly/grid/flex_grid.h"
#include "tests/app/terminals/terminals_test_support.h"
#include "tests/app/terminals/window_shots.h"

#include <QDateEdit>
#include <QLocale>

using namespace tessaly;
using namespace std::chrono_literals;
using tessaly::testing::Fill_Company;
using tessaly::testing::Stored_Rows;
using tessaly::testing::TestDatabase;
using tessaly::testing::Wait_Watch;

namespace {

struct Language_Case {
    int language;
    const char* waiting;
};
const Language_Case kLanguages[] = {{0, "正在等待其他工作站..."}, {1, "Waiting for another station..."}};

class StatisticsWaitTest : public ::testing::TestWithParam<db::Engine> {
protected:
    void SetUp() override
    {
        core::Reset_State();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        db::setWaitLimits({10000ms, 5000ms, 10ms});
        db = TestDatabase::create(GetParam());
        Fill_Company(db->conn());
        settings = TestDatabase::create(db::Engine::Sqlite, db::settingsTables());
        auto& s = core::state();
        s.Company_Name = "Acme Works";
        s.Login_ID = 1;
        s.Login_Name = "Admin";
        s.Conn_Main = db->connectionText();
        s.Conn_Set = settings->connectionText();
        s.Cn_Main = std::make_unique<db::Connection>();
        s.Cn_Main->open(db->connectionText());
    }
    void TearDown() override
    {
        core::Reset_State();
        db::setWaitLimits({});
        QLocale::setDefault(QLocale::system());
    }
    void run(calculation::TA_End& w)
    {
        // For a picture the window shows under its wait.
        if (!qgetenv("TESSALY_SHOT_DIR").isEmpty()) w.show();
        w.Show_Viewer = [](calculation::TA_End_View&) {};
        w.DTPicker1->setDate(QDate(2024, 3, 1));
        w.DTPicker2->setDate(QDate(2024, 3, 10));
        for (int r = 1; r < w.Grid1->rows(); ++r) w.Grid1->setText(r, 2, "1");
        w.Stat_Run();
    }
    std::unique_ptr<TestDatabase> db, settings;
    ui::ScriptedPrompts prompts;
    ui::ScopedPrompts use{prompts};
};

INSTANTIATE_TEST_SUITE_P(Engines, StatisticsWaitTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

} // namespace

TEST_P(StatisticsWaitTest, TheRunWaitsForAnotherStationsRunAndStoresAfterIt)
{
    // The rows of this run alone, as the other station's run stores them too.
    {
        calculation::TA_End w;
        run(w);
        ASSERT_TRUE(prompts.messages().isEmpty()) << prompts.messages().join('|').toStdString();
    }
    const QStringList alone = Stored_Rows(db->conn());
    for (const Language_Case& k : kLanguages) {
        SCOPED_TRACE(k.language);
        core::state().Language_No = k.language;
        db::Connection other;
        other.open(db->connectionText());
        other.beginLockedTransaction(db::WriteLock::Results);
        // The other station's run empties the range and stores its rows: here a copy of them.
        other.execute("INSERT INTO TA_QJ_End (Dept_Name, Per_Name, Per_Code, QJ_Date, QJ_Type, QJ_Unit, Time_B, Time_E, ZH_Time) "
                      "SELECT Dept_Name, Per_Name, Per_Code, QJ_Date, QJ_Type, QJ_Unit, Time_B, Time_E, ZH_Time FROM TA_QJ_End");
        Wait_Watch watch([&] { other.commit(); }, QString("statistics-wait-%1").arg(k.language));
        calculation::TA_End w;
        run(w);
        EXPECT_EQ(watch.text, QString::fromUtf8(k.waiting));
        EXPECT_TRUE(prompts.messages().isEmpty()) << prompts.messages().join('|').toStdString();
        EXPECT_EQ(Stored_Rows(db->conn()), alone);
    }
}

// On a server the wait names the station that holds the lock, by its computer's name.
TEST_P(StatisticsWaitTest, TheWaitNamesTheStationThatHoldsTheLock)
{
    if (GetParam() != db::Engine::Postgres) GTEST_SKIP() << "an SQLite file cannot tell who holds it";
    const Language_Case named[] = {{0, "正在等待工作站 FRONT-DESK..."}, {1, "Waiting for the station FRONT-DESK..."}};
    for (const Language_Case& k : named) {
        SCOPED_TRACE(k.language);
        core::state().Language_No = k.language;
        db::Connection other;
        db::setProcessIdentity(db::Process_Identity{"FRONT-DESK", "0badc0de", 4242, "00c0ffee"});
        other.open(db->connectionText());
        db::setProcessIdentity(std::nullopt);
        other.beginLockedTransaction(db::WriteLock::Results);
        Wait_Watch watch([&] { other.commit(); }, QString("statistics-wait-named-%1").arg(k.language));
        calculation::TA_End w;
        run(w);
        EXPECT_EQ(watch.text, QString::fromUtf8(k.waiting));
        EXPECT_TRUE(prompts.messages().isEmpty()) << prompts.messages().join('|').toStdString();
    }
}

TEST_P(StatisticsWaitTest, TheRunGivesUpAfterTheTimeOutAndStoresNothing)
{
    db::setWaitLimits({200ms, 5000ms, 10ms});
    const QStringList before = Stored_Rows(db->conn());
    db::Connection other;
    other.open(db->connectionText());
    other.beginLockedTransaction(db::WriteLock::Everything);
    for (const Language_Case& k : kLanguages) {
        core::state().Language_No = k.language;
        prompts.clear();
        calculation::TA_End w;
        run(w);
        ASSERT_EQ(prompts.messages().size(), 1);
        EXPECT_EQ(prompts.messages()[0], db::lockTimeoutText(200ms));
        EXPECT_EQ(prompts.shown[0].icon, ui::Icon::Critical);
        tessaly::testing::Message_Shot(prompts.shown[0].text, prompts.shown[0].icon, prompts.shown[0].buttons,
                                       QString("statistics-timeout-%1").arg(k.language));
    }
    other.commit();
    EXPECT_EQ(Stored_Rows(db->conn()), before);
}

namespace {

sim::Bytes glog(int enroll, int day, int h, int mi)
{
    return tessaly::testing::Punch_Log(enroll, 1, 1, components::LogDate{2024, 5, day, h, mi});
}

class CollectionWaitTest : public tessaly::testing::TerminalsTest {
protected:
    void SetUp() override
    {
        TerminalsTest::SetUp();
        db::setWaitLimits({10000ms, 5000ms, 10ms});
        c().execute("INSERT INTO HR_Personnel (Per_Name, Per_Code, Dept_Name, Be_Power) VALUES ('Ann', 101, 'Works', 0)");
    }
    void TearDown() override
    {
        db::setWaitLimits({});
        TerminalsTest::TearDown();
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, CollectionWaitTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

} // namespace

TEST_P(CollectionWaitTest, TheCollectionWaitsForAnotherStationsCollectionAndStoresEachPunchOnce)
{
    tcpMach(1);
    for (const Language_Case& k : kLanguages) {
        SCOPED_TRACE(k.language);
        core::state().Language_No = k.language;
        const int day = 10 + k.language;
        terminals.with(1, [&](sim::tq710b::Model& m) {
            m.generalLogs.push_back(glog(101, day, 7, 55));
            m.generalLogs.push_back(glog(101, day, 17, 5));
        });
        // The window is open when the other station starts collecting the same punches from a
        // terminal of its own.
        auto w = std::make_unique<terminals::Fg_Record>(*main);
        if (!qgetenv("TESSALY_SHOT_DIR").isEmpty()) w->show();
        db::Connection other;
        other.open(db->connectionText());
        other.beginLockedTransaction(db::WriteLock::Punches);
        for (const char* time : {"07:55:00", "17:05:00"})
            other.execute("INSERT INTO TA_Record_Info (Mach_Name, Per_ID, Per_Code, Date_Time) VALUES (2, -1, 101, ?)",
                          {QString("2024-05-%1 %2").arg(day).arg(time)});
        Wait_Watch watch([&] { other.commit(); }, QString("collection-wait-%1").arg(k.language));
        w->Tick_All(true);
        w->Toolbar1_ButtonClick(2);
        EXPECT_EQ(watch.text, QString::fromUtf8(k.waiting));
        EXPECT_FALSE(other.inTransaction());
        // Each punch once: the collection's duplicate test saw the other station's rows.
        EXPECT_EQ(number("SELECT COUNT(*) AS N FROM TA_Record_Info WHERE Date_Time LIKE ?", {QString("2024-05-%1 %").arg(day)}), 2);
        EXPECT_EQ(number("SELECT COUNT(*) AS N FROM (SELECT Per_Code, Date_Time FROM TA_Record_Info "
                         "GROUP BY Per_Code, Date_Time HAVING COUNT(*) > 1) d"),
                  0);
    }
}
