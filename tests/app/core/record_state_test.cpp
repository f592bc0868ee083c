// The punch classifier on the shared connection, on both engines: the schedule, shift and
// period rows it loads decide the class; anything missing or broken gives 0.

#include "app/core/record_state.h"
#include "core_test_support.h"

using namespace tessaly;
using namespace tessaly::core;
using tessaly::testing::CoreFixture;
using tessaly::testing::TestDatabase;

namespace {

class RecordStateTest : public ::testing::TestWithParam<db::Engine>, public CoreFixture {
protected:
    void SetUp() override
    {
        db = TestDatabase::create(GetParam());
        // Day period 08:00-17:00 (shift 1) and a night period 22:00-06:00 (shift 2, deleted).
        c().execute("INSERT INTO TA_TimeTable (BD_Name, BD_KuaTian, SB_Begin, SB_Time, ChiDao_K, ZaoTui_K, XB_Time, XB_End) "
                    "VALUES ('Day', 1000000, '07:00:00', '08:00:00', '09:00:00', '16:00:00', '17:00:00', '18:00:00')");
        c().execute("INSERT INTO TA_TimeTable (BD_Name, BD_KuaTian, SB_Begin, SB_Time, ChiDao_K, ZaoTui_K, XB_Time, XB_End, Be_Del) "
                    "VALUES ('Night', 1100001, '21:00:00', '22:00:00', '23:00:00', '05:00:00', '06:00:00', '07:00:00', 1)");
        c().execute("INSERT INTO TA_Shift (BC_Name, BD_1) VALUES ('Day shift', 1)");
        c().execute("INSERT INTO TA_Shift (BC_Name, BD_1, Be_Del) VALUES ('Night shift', 2, 1)");
        c().execute("INSERT INTO HR_Personnel (Per_Name, Per_Code) VALUES ('A', 1)");
        // March 2024: day shift on the 4th, night shift on the 31st; April: nothing; other employee on the 5th.
        c().execute("INSERT INTO TA_PaiBan (User_ID, PB_Nian, PB_Yue, PB_4, PB_5, PB_6, PB_31) VALUES (1, 2024, 3, 1, -1, -5, 2)");
        c().execute("INSERT INTO TA_PaiBan (User_ID, PB_Nian, PB_Yue, PB_5) VALUES (2, 2024, 3, 1)");
        openMain(*db);
    }
    db::Connection& c() { return db->conn(); }
    std::unique_ptr<TestDatabase> db;
};

INSTANTIATE_TEST_SUITE_P(Engines, RecordStateTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

TEST_P(RecordStateTest, ClassifiesAgainstTheStoredSchedule)
{
    struct Case {
        int employee;
        const char* time;
        int expected;
    };
    const Case cases[] = {
        {1, "2024-03-04 07:30:00", 1}, {1, "2024-03-04 08:00:00", 1}, {1, "2024-03-04 08:20:00", 7},
        {1, "2024-03-04 12:00:00", 0}, {1, "2024-03-04 16:30:00", 8}, {1, "2024-03-04 17:00:00", 8},
        {1, "2024-03-04 17:30:00", 2}, {1, "2024-03-04 18:30:00", 0},
        // rest day and keys day codes, another employee's row, no row for the month
        {1, "2024-03-05 08:00:00", 0}, {1, "2024-03-06 08:00:00", 0}, {2, "2024-03-04 08:00:00", 0},
        {1, "2024-05-04 08:00:00", 0},
        // a night period of a deleted shift, found from the day after across the month end
        {1, "2024-03-31 21:30:00", 1}, {1, "2024-04-01 05:30:00", 8}, {1, "2024-04-01 06:30:00", 2},
        {1, "not a time", 0}, {1, "", 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Record_State(k.employee, QString::fromLatin1(k.time)), k.expected) << k.employee << " " << k.time;
}

TEST_P(RecordStateTest, BrokenPeriodOrMissingConnectionGivesZero)
{
    c().execute("UPDATE TA_TimeTable SET SB_Time = 'xx' WHERE BD_ID = 1");
    EXPECT_EQ(Record_State(1, "2024-03-04 08:20:00"), 0);
    state().Cn_Main.reset();
    EXPECT_EQ(Record_State(1, "2024-03-04 08:20:00"), 0);
}

} // namespace
