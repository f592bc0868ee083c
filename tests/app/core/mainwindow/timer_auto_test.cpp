// The automatic-collection timer with a fixed clock and a counting collect step: thresholds of
// the interval mode, the fixed times of day (the minute after, across midnight, twice in one
// minute), schedules that are no schedule, the terminal guard and an open transaction of the main
// connection holding a collection back, and the timer around the step.

#include "app/core/mainwindow/sys_main.h"
#include "app/core/mainwindow/window_registry.h"
#include "app/core/state.h"
#include "app/core/terminal_guard.h"
#include "app/core/timer_auto.h"
#include "platform/db/connection.h"
#include "tests/support/db/test_database.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>

using namespace tessaly::core;

namespace {

class TimerAutoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Reset_State();
        Reset_Timer_Auto_Pending();
        state().Language_No = 1;
        setNowForTests([this] { return now; });
        main = std::make_unique<Sys_Main>();
        Set_Timer_Auto_Work([this](Sys_Main& m) {
            ++collections;
            activeDuring = m.Timer_Auto.isActive();
            if (holdDuringCollect) {
                guardInStep.emplace();
                EXPECT_TRUE(guardInStep->held());
            }
            if (failing) throw std::runtime_error("terminal gone");
        });
    }
    void TearDown() override
    {
        Set_Timer_Auto_Work({});
        main.reset();
        guardInStep.reset();
        setNowForTests({});
        Reset_Timer_Auto_Pending();
        Reset_State();
    }
    void intervalMode(const QString& minutes)
    {
        state().Collect_By_Interval = 1;
        state().Collect_Times[11] = minutes;
    }
    void fixedTimes(std::initializer_list<const char*> times)
    {
        state().Collect_By_Interval = 0;
        int n = 1;
        for (const char* t : times) state().Collect_Times[n++] = QString::fromLatin1(t);
    }
    // A tick at the time of day hh:mm:ss; the collections it made.
    int tickAt(int h, int m, int s)
    {
        now = QDateTime(QDate(2009, 3, 2), QTime(h, m, s));
        const int before = collections;
        main->Timer_Auto_Timer();
        return collections - before;
    }
    int ticks(int n)
    {
        const int before = collections;
        for (int k = 0; k < n; ++k) main->Timer_Auto_Timer();
        return collections - before;
    }

    QDateTime now{QDate(2009, 3, 2), QTime(9, 0)};
    std::unique_ptr<Sys_Main> main;
    int collections = 0;
    bool activeDuring = true;
    bool failing = false;
    bool holdDuringCollect = false;
    std::optional<Terminal_Guard> guardInStep;
};

TEST(TimerAutoThreshold, WholeMinutesTimesOnePointTwoRounded)
{
    const std::pair<const char*, int> cases[] = {
        {"10", 12}, {"11", 13}, {"14", 17}, {"15", 18}, {"480", 576}, {" 10 ", 12}, {"10.4", 12}, {"10.5", 12},
    };
    for (const auto& [text, expected] : cases) {
        int ticks = -1;
        ASSERT_TRUE(Timer_Auto_Threshold(QString::fromLatin1(text), ticks)) << text;
        EXPECT_EQ(ticks, expected) << text;
    }
    for (const char* text : {"", "ten", "10 min", "1,0"}) {
        int ticks = -1;
        EXPECT_FALSE(Timer_Auto_Threshold(QString::fromLatin1(text), ticks)) << text;
    }
}

TEST_F(TimerAutoTest, IntervalCollectsEveryThresholdTicksAndALoweredIntervalAtTheNextTick)
{
    intervalMode("10");
    EXPECT_EQ(ticks(11), 0);
    EXPECT_EQ(ticks(1), 1);
    EXPECT_EQ(state().Collect_Ticks, 0);
    EXPECT_EQ(ticks(12), 1);

    EXPECT_EQ(ticks(8), 0);
    EXPECT_EQ(state().Collect_Ticks, 8);
    intervalMode("5"); // 6 ticks, fewer than counted
    EXPECT_EQ(ticks(1), 1);
    EXPECT_EQ(state().Collect_Ticks, 0);
}

TEST_F(TimerAutoTest, AnIntervalThatIsNoNumberNeverCollects)
{
    intervalMode("abc");
    EXPECT_EQ(ticks(700), 0);
    EXPECT_EQ(state().Collect_Ticks, 700);
}

struct FixedCase {
    const char* name;
    std::vector<const char*> times;
    std::vector<QTime> tickTimes;
    std::vector<int> collected; // per tick
};

class FixedTimes : public TimerAutoTest, public ::testing::WithParamInterface<FixedCase> {};

TEST_P(FixedTimes, CollectOnTicksInTheMinuteAfter)
{
    const FixedCase& c = GetParam();
    state().Collect_By_Interval = 0;
    for (size_t n = 0; n < c.times.size(); ++n) state().Collect_Times[n + 1] = QString::fromLatin1(c.times[n]);
    for (size_t k = 0; k < c.tickTimes.size(); ++k) {
        const QTime t = c.tickTimes[k];
        EXPECT_EQ(tickAt(t.hour(), t.minute(), t.second()), c.collected[k]) << "tick " << k;
    }
}

const FixedCase kFixed[] = {
    // The first collection takes 5 s, so the next tick comes after 08:32:00.
    {"FiveSecondCollection", {"08:30:00"}, {QTime(8, 31, 5), QTime(8, 32, 0)}, {1, 0}},
    {"TwoSecondCollection", {"08:30:00"}, {QTime(8, 31, 1), QTime(8, 31, 53)}, {1, 1}},
    {"NotBeforeTheMinuteAfter", {"08:30:00"}, {QTime(8, 30, 59), QTime(8, 31, 49)}, {0, 1}},
    {"AcrossMidnight", {"23:59:00"}, {QTime(23, 59, 40), QTime(0, 0, 30), QTime(0, 1, 20)}, {0, 1, 0}},
    {"TwoEqualTimes", {"08:30:00", "", "08:30:00"}, {QTime(8, 31, 10)}, {2}},
    {"EmptyAndNoTimesSkipped", {"", "half past", "25:00", "07:15:00"}, {QTime(7, 16, 0)}, {1}},
};

INSTANTIATE_TEST_SUITE_P(Schedules, FixedTimes, ::testing::ValuesIn(kFixed), [](const auto& i) { return std::string(i.param.name); });

TEST_F(TimerAutoTest, TheGuardHoldsCollectionsBackUntilTheFirstFreeTick)
{
    intervalMode("10");
    {
        Terminal_Guard busy;
        ASSERT_TRUE(busy.held());
        EXPECT_EQ(ticks(14), 0);
        EXPECT_EQ(state().Collect_Ticks, 14);
    }
    EXPECT_EQ(ticks(1), 1);
    EXPECT_EQ(state().Collect_Ticks, 0);

    fixedTimes({"08:30:00"});
    {
        Terminal_Guard busy;
        EXPECT_EQ(tickAt(8, 31, 5), 0);
        EXPECT_EQ(tickAt(8, 31, 55), 0);
    }
    EXPECT_EQ(tickAt(8, 32, 45), 1); // once, though two ticks fell due
    EXPECT_EQ(tickAt(8, 33, 35), 0);
}

TEST_F(TimerAutoTest, TheTimerRestsDuringTheStepAndRunsAfterItAlsoWhenItFails)
{
    intervalMode("10");
    state().Collect_Ticks = 11;
    holdDuringCollect = true; // the step takes the guard, as a real collection does
    EXPECT_EQ(ticks(1), 1);
    EXPECT_FALSE(activeDuring);
    EXPECT_TRUE(main->Timer_Auto.isActive());
    guardInStep.reset();

    holdDuringCollect = false;
    failing = true;
    state().Collect_Ticks = 11;
    EXPECT_EQ(ticks(1), 1);
    EXPECT_EQ(state().Collect_Ticks, 0);
    EXPECT_TRUE(main->Timer_Auto.isActive());

    // A failing step of the fixed times does not keep the next due time from its collection.
    fixedTimes({"08:30:00", "08:30:00"});
    EXPECT_EQ(tickAt(8, 31, 0), 2);
    EXPECT_TRUE(main->Timer_Auto.isActive());
}

// A statistics run holds the main connection's transaction from its reads to its commit and
// lets timers through meanwhile: a collection due then waits for the first tick after it.
TEST_F(TimerAutoTest, AnOpenTransactionOnTheMainConnectionHoldsCollectionsBack)
{
    const auto database = tessaly::testing::TestDatabase::create(tessaly::db::Engine::Sqlite);
    state().Cn_Main = std::make_unique<tessaly::db::Connection>();
    state().Cn_Main->open(database->connectionText());

    intervalMode("10");
    {
        tessaly::db::Transaction run(*state().Cn_Main);
        EXPECT_EQ(ticks(14), 0);
        EXPECT_EQ(state().Collect_Ticks, 14);
        run.commit();
    }
    EXPECT_EQ(ticks(1), 1);

    fixedTimes({"08:30:00"});
    {
        tessaly::db::Transaction run(*state().Cn_Main);
        EXPECT_EQ(tickAt(8, 31, 5), 0);
        // rolled back, as a failed run is
    }
    EXPECT_EQ(tickAt(8, 31, 55), 1);
    EXPECT_EQ(tickAt(8, 32, 45), 0);
    state().Cn_Main.reset();
}

TEST_F(TimerAutoTest, ALayoutSwitchKeepsOneTimerAndTheCount)
{
    intervalMode("10");
    main->show();
    EXPECT_EQ(ticks(5), 0);
    main->Form_DblClick();
    ASSERT_NE(main->layout1024(), nullptr);
    main->layout1024()->Form_DblClick();
    main->Form_DblClick();
    EXPECT_EQ(state().Collect_Ticks, 5);
    for (QTimer* t : main->layout1024()->findChildren<QTimer*>()) EXPECT_NE(t->interval(), 50000);
    EXPECT_TRUE(main->Timer_Auto.isActive());
    EXPECT_EQ(ticks(7), 1);
}

} // namespace
