/*
 * Sets up one employee's day codes, overtime slots, period rules and clock punches in March 2009,
 * runs the calculation over a range of days and compares the text of chosen result columns. The
 * tests share the tables, schedules and punches of MonthTest, so every setting has to be made
 * before run(), which returns separate row lists: cq, qq and jb for the details of a day and sum
 * for its totals. A parameter table covers a single period on a single day. The tests after it
 * cover merged rows, split shifts, a missing schedule, keys days and holidays.
 */
#include "month_fixture.h"

namespace tessaly::calc::testing {
namespace {

// One day, one period slot: the expected cells of the day's rows after the calculation.
struct CalcCase {
  const char* label;
  int periodId;
  std::vector<const char*> punchTimes;   // on 2009-03-02
  std::vector<std::pair<int, const char*>> cq;   // Grid_CQ column -> text
  // With 0 the qq list below is not looked at, so expectations written there would go untested.
  int qqRows;
  std::vector<std::pair<int, const char*>> qq;   // the Grid_QQ row, when there is one
  std::vector<std::pair<int, const char*>> sum;  // Grid_Sum column -> text
  int jbRows = 0;
  // Percentage applied to overtime minutes: at 150, 45 minutes become 67.5 and are expected as 68.
  int ping = 100;
  // Goes into BD_ZD_Jia, which credits time after the planned off-duty time as overtime although
  // no overtime period is planned.
  bool freeOvertime = false;
  // With 0 a missing clock-in is filled with the planned 08:00 and costs nothing, but a real punch
  // at 08:05 still counts as 5 minutes late.
  int sbShuaKa = 1;
};

// MonthTest is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second ::testing::Test base.
class CalcEngineCalculators : public MonthTest, public ::testing::WithParamInterface<CalcCase> {};

TEST_P(CalcEngineCalculators, WritesTheRowsOfTheWorkedExample) {
  const CalcCase& c = GetParam();
  tables.rules.TA_Jia_Ping = c.ping;
  period(c.periodId).BD_ZD_Jia = c.freeOvertime ? 1 : 0;
  period(c.periodId).SB_ShuaKa = c.sbShuaKa;
  // Day 2 gets no shift code here, so the period under test reaches the day through this slot,
  // even when it is a regular or forced one.
  overtimeSlot("2009-03-02", c.periodId);
  for (const char* t : c.punchTimes) punch(std::string("2009-03-02 ") + t);
  const auto r = run(2, 2);
  // An ASSERT, because the next line indexes the first row and must not run on an empty list.
  ASSERT_EQ(r.cq.size(), 1u) << c.label;
  for (auto [n, text] : c.cq) EXPECT_EQ(col(r.cq[0], n), text) << c.label << " Grid_CQ column " << n;
  ASSERT_EQ(static_cast<int>(r.qq.size()), c.qqRows) << c.label;
  if (c.qqRows) {
    for (auto [n, text] : c.qq) EXPECT_EQ(col(r.qq[0], n), text) << c.label << " Grid_QQ column " << n;
  }
  ASSERT_EQ(r.sum.size(), 1u);
  for (auto [n, text] : c.sum) EXPECT_EQ(col(r.sum[0], n), text) << c.label << " Grid_Sum column " << n;
  EXPECT_EQ(static_cast<int>(r.jb.size()), c.jbRows) << c.label;
}

// The Day period runs from 08:00 to 17:00 and is worth 480 minutes, so a clock-in at 08:20 leaves
// 460, and leaving at 16:50 costs 10. If a required punch is missing, the whole 480 is absent, yet
// the lateness or early leaving of the other punch is still shown. Free overtime counts from 30
// minutes: 17:29 gives none, 17:30 gives 30. The forced day counts from the planned 08:00 and not
// from the 07:55 punch, so 16:40 makes 520 of 540.
INSTANTIATE_TEST_SUITE_P(
    Table, CalcEngineCalculators,
    ::testing::Values(
        CalcCase{"regular late-out", kDay, {"08:20:00", "17:05:00"},
                 {{7, "Day"}, {9, "08:20"}, {11, "17:05"}, {14, "460"}, {15, ""}, {16, "20"}, {17, "20"}}, 1,
                 {{9, "08:20"}, {11, "17:05"}, {12, "20"}, {13, ""}, {14, ""}},
                 {{9, "480"}, {10, "460"}, {12, "20"}, {15, ""}}},
        CalcCase{"free overtime 45 minutes at 150", kDay, {"08:20:00", "17:45:00"},
                 {{14, "460"}, {15, "68"}}, 1, {}, {{15, "68"}}, 1, 150, true},
        CalcCase{"free overtime below its minimum", kDay, {"08:20:00", "17:29:00"},
                 {{15, ""}}, 1, {}, {{15, ""}}, 0, 150, true},
        CalcCase{"free overtime at exactly its minimum", kDay, {"07:55:00", "17:30:00"},
                 {{14, "480"}, {15, "30"}}, 0, {}, {{10, "480"}, {15, "30"}}, 1, 100, true},
        CalcCase{"regular none-out without free overtime", kDay, {"17:05:00"},
                 {{9, ""}, {11, "17:05"}, {15, ""}, {16, "480"}, {19, "480"}}, 1, {{11, "17:05"}, {14, "480"}},
                 {{9, "480"}, {11, "480"}}},
        CalcCase{"regular no punch", kDay, {}, {{16, "480"}, {19, "480"}}, 1, {{14, "480"}},
                 {{9, "480"}, {10, ""}, {11, "480"}}},
        CalcCase{"clock-in not required", kDay, {"17:05:00"}, {{9, "08:00"}, {11, "17:05"}, {14, "480"}}, 0, {},
                 {{10, "480"}}, 0, 100, false, 0},
        CalcCase{"late stays late when clock-in not required", kDay, {"08:05:00", "17:05:00"},
                 {{9, "08:05"}, {14, "475"}, {17, "5"}}, 1, {{12, "5"}}, {{12, "5"}}, 0, 100, false, 0},
        CalcCase{"regular in-early", kDay, {"07:55:00", "16:50:00"},
                 {{14, "470"}, {16, "10"}, {18, "10"}}, 1, {{9, "07:55"}, {11, "16:50"}, {13, "10"}},
                 {{10, "470"}, {13, "10"}}},
        CalcCase{"regular late-early", kDay, {"08:05:00", "16:50:00"},
                 {{14, "465"}, {16, "15"}, {17, "5"}, {18, "10"}}, 1, {{12, "5"}, {13, "10"}},
                 {{10, "465"}, {12, "5"}, {13, "10"}}},
        CalcCase{"regular late-none", kDay, {"08:05:00"},
                 {{9, "08:05"}, {16, "480"}, {17, "5"}, {19, "480"}}, 1, {{9, "08:05"}, {12, "5"}, {14, "480"}},
                 {{11, "480"}, {12, "5"}}},
        CalcCase{"regular none-early", kDay, {"16:50:00"},
                 {{11, "16:50"}, {16, "480"}, {18, "10"}, {19, "480"}}, 1, {{11, "16:50"}, {13, "10"}, {14, "480"}},
                 {{11, "480"}, {13, "10"}}},
        CalcCase{"forced overtime without punches", kForcedOt, {}, {{16, "120"}, {19, "120"}}, 1,
                 {{9, ""}, {11, ""}, {14, "120"}}, {{9, "120"}, {11, "120"}}},
        CalcCase{"forced in-early from the planned start", kForcedDay, {"07:55:00", "16:40:00"},
                 {{9, ""}, {11, ""}, {12, "07:55"}, {13, "16:40"}, {14, ""}, {15, "520"}, {18, "20"}}, 1,
                 {{9, "07:55"}, {11, "16:40"}, {13, "20"}}, {{9, "540"}, {10, "520"}, {13, "20"}, {14, "520"}}, 1},
        CalcCase{"forced in-out counts its worth", kForcedOt, {"17:40:00", "20:40:00"},
                 {{12, "17:40"}, {13, "20:40"}, {15, "120"}}, 0, {}, {{9, "120"}, {10, "120"}, {14, "120"}}, 1},
        CalcCase{"optional in-out weighted", kOt, {"17:50:00", "20:30:00"}, {{12, "17:50"}, {13, "20:30"}, {15, "180"}},
                 0, {}, {{9, ""}, {14, "180"}}, 1, 150},
        CalcCase{"optional late-out counts the span", kOt, {"18:10:00", "20:30:00"}, {{15, "110"}}, 0, {},
                 {{12, ""}, {14, "110"}}, 1},
        CalcCase{"optional with only a clock-in", kOt, {"17:50:00"}, {{8, "2009-03-02 18:01:00"}, {9, ""}, {12, "17:50"}, {15, ""}},
                 0, {}, {{14, ""}}, 0}));

// An optional period that nobody worked is no absence: the row keeps its weekday, the period name
// stays blank, and neither qq nor jb gets a row. The forced period without punches in the table
// above books 120 minutes absent instead.
TEST_F(MonthTest, CalcEngineOptionalWithoutPunchesLeavesOnlyTheBareRow) {
  overtimeSlot("2009-03-02", kOt);
  const auto r = run(2, 2);
  ASSERT_EQ(r.cq.size(), 1u);
  EXPECT_EQ(cells(r.cq[0]).size(), 20u);
  EXPECT_EQ(col(r.cq[0], 7), "");
  EXPECT_EQ(col(r.cq[0], 5), "Monday");
  EXPECT_TRUE(r.qq.empty());
  EXPECT_TRUE(r.jb.empty());
}

TEST_F(MonthTest, CalcEngineOptionalOvertimeMergesIntoTheRegularRow) {
  code(2, kDayShift);
  period(kDay).BD_ZD_Jia = 1;
  overtimeSlot("2009-03-02", kOt);
  punch("2009-03-02 07:55:00");
  punch("2009-03-02 17:35:00");  // the regular clock-out, 35 minutes of free overtime
  punch("2009-03-02 18:00:00");
  punch("2009-03-02 20:30:00");
  const auto r = run(2, 2);
  ASSERT_EQ(r.cq.size(), 1u);
  EXPECT_EQ(col(r.cq[0], 7), "Day+OT");
  EXPECT_EQ(col(r.cq[0], 11), "17:35");
  EXPECT_EQ(col(r.cq[0], 12), "18:00");
  EXPECT_EQ(col(r.cq[0], 13), "20:30");
  EXPECT_EQ(col(r.cq[0], 15), "155");  // 35 free + 120 of the overtime period
  // Only the day's own row adds the minutes up. The 35 and the 120 stay apart as two overtime
  // rows, and as columns 15 and 14 of the totals.
  ASSERT_EQ(r.jb.size(), 2u);
  EXPECT_EQ(col(r.jb[0], 11), "0");
  EXPECT_EQ(col(r.jb[1], 11), "1");
  EXPECT_EQ(col(r.sum[0], 14), "120");
  EXPECT_EQ(col(r.sum[0], 15), "35");
}

// Slot 1 an optional period without punches writes nothing; the punched optional period in
// slot 2 must get a row of its own instead of changing the previous day's row.
TEST_F(MonthTest, CalcEngineMergeNeverTouchesAnotherDaysRow) {
  // Day 1 gets a complete regular row first, so that a wrong merge would have a row to land in.
  code(1, kDayShift);
  // A copy, so that kOt itself stays as it is for slot 1. Fields not overwritten below carry over,
  // which is why the result is 120 minutes although 22:00 to 23:30 is only 90.
  TA_TimeTable late = period(kOt);
  late.BD_ID = 20;
  late.BD_Name = "LateOT";
  late.SB_Begin = "21:30:00";
  late.SB_Time = "22:00:00";
  late.ChiDao_K = "22:30:00";
  late.ZaoTui_K = "23:00:00";
  late.XB_Time = late.Jia_Begin = "23:30:00";
  late.XB_End = "23:50:00";
  tables.periods.push_back(late);
  tables.shifts.push_back({30, "Two overtimes", {kOt, 20, 0, 0, 0}, 0});
  code(2, 30);
  punch("2009-03-01 07:55:00");
  punch("2009-03-01 17:05:00");
  punch("2009-03-02 21:50:00");
  punch("2009-03-02 23:40:00");
  const auto r = run(1, 2);
  ASSERT_EQ(r.cq.size(), 2u);
  EXPECT_EQ(col(r.cq[0], 7), "Day");
  // Column 12 takes the overtime clock-in; 21:50 here would mean that the punch of day 2 had
  // leaked into day 1.
  EXPECT_EQ(col(r.cq[0], 12), "");
  EXPECT_EQ(col(r.cq[1], 7), "LateOT");
  EXPECT_EQ(col(r.cq[1], 4), "2009-03-02");
  EXPECT_EQ(col(r.cq[1], 12), "21:50");
  EXPECT_EQ(col(r.cq[1], 15), "120");
}

// Without punches both regular periods are absent in full: 480 for Day and 240 for Afternoon make
// 720. Counting the repeated kDay slot as well would give 1200.
TEST_F(MonthTest, CalcEngineShiftDaysAndSlots) {
  code(2, kSplitShift);
  overtimeSlot("2009-03-02", kOt);
  overtimeSlot("2009-03-02", kDay);  // the shift has it already: nothing is added
  const auto r = run(2, 2);
  ASSERT_EQ(r.cq.size(), 2u);  // two regular rows; the optional period left no trace
  EXPECT_EQ(col(r.cq[1], 7), "Afternoon");
  EXPECT_EQ(col(r.sum[0], 9), "720");
  EXPECT_EQ(col(r.sum[0], 11), "720");
}

// Days without a schedule are still written, one row each in cq and sum, with the day code and the
// planned minutes left blank.
TEST_F(MonthTest, CalcEngineNoScheduleGivesBareRows) {
  schedules.clear();
  const auto r = run(1, 31);
  ASSERT_EQ(r.cq.size(), 31u);
  ASSERT_EQ(r.sum.size(), 31u);
  EXPECT_EQ(col(r.cq[0], 6), "");
  EXPECT_EQ(col(r.sum[0], 9), "");
  EXPECT_EQ(cells(r.sum[0]).size(), 18u);  // 17 fixed columns less the row number, two leave types
}

// Work up to 480 minutes is normal time and the rest is overtime. On day 2, 08:00 to 17:20 is 560
// minutes, so 80 are left over and weigh 120 at 150 percent. Day 3 makes exactly 480 and has no
// overtime. Day 4 has no clock-out, so nothing is counted as worked and all 480 are absent.
TEST_F(MonthTest, CalcEngineKeysDays) {
  tables.rules.TA_Jia_Ping = 150;
  code(2, -5);
  punch("2009-03-02 08:00:00", 1);
  punch("2009-03-02 17:20:00", 2);
  code(3, -5);
  punch("2009-03-03 08:00:00", 1);
  punch("2009-03-03 16:00:00", 2);
  code(4, -5);
  punch("2009-03-04 08:00:00", 1);
  const auto r = run(1, 31);
  // auto copies the row, so it outlives the list returned by on(), and at() throws if the day has
  // no row.
  const auto d2 = on(r.cq, 2).at(0);
  EXPECT_EQ(col(d2, 14), "480");
  EXPECT_EQ(col(d2, 15), "120");
  EXPECT_EQ(col(d2, 19), "");
  EXPECT_EQ(col(on(r.sum, 2).at(0), 9), "480");
  EXPECT_EQ(col(on(r.sum, 2).at(0), 10), "480");
  EXPECT_EQ(col(on(r.jb, 2).at(0), 11), "0");
  const auto d3 = on(r.cq, 3).at(0);
  EXPECT_EQ(col(d3, 14), "480");
  EXPECT_EQ(col(d3, 15), "");
  EXPECT_EQ(col(d3, 19), "");
  const auto d4 = on(r.cq, 4).at(0);
  EXPECT_EQ(col(d4, 14), "");
  EXPECT_EQ(col(d4, 16), "480");
  EXPECT_EQ(col(d4, 19), "480");
  ASSERT_EQ(on(r.qq, 4).size(), 1u);
  EXPECT_EQ(col(on(r.qq, 4)[0], 9), "08:00");
  EXPECT_EQ(col(on(r.qq, 4)[0], 14), "480");
  EXPECT_EQ(col(on(r.sum, 4).at(0), 11), "480");
}

// 08:00 to 16:01 is one minute over 480, and 1 at 40 percent is 0.4, which rounds to 0. Such an
// excess leaves blank cells and no overtime row, not a row of zero minutes.
TEST_F(MonthTest, CalcEngineKeysDayExcessWeighingToZero) {
  tables.rules.TA_Jia_Ping = 40;
  code(2, -5);
  punch("2009-03-02 08:00:00", 1);
  punch("2009-03-02 16:01:00", 2);
  const auto r = run(2, 2);
  EXPECT_EQ(col(r.cq.at(0), 14), "480");
  EXPECT_EQ(col(r.cq.at(0), 15), "");
  EXPECT_TRUE(r.jb.empty());
  EXPECT_EQ(col(r.sum.at(0), 15), "");
}

// The planned worth of a keys day follows TA_ChiDao_Num and needs no punches: 500 / 60 is 8.33 in
// the unit chosen here.
TEST_F(MonthTest, CalcEngineKeysDayWorthInEveryUnit) {
  tables.rules.TA_ChiDao_Num = 500;
  units(Normal, 1, 2, 0);
  code(2, -5);
  const auto r = run(2, 2);
  EXPECT_EQ(col(r.sum.at(0), 9), "8.33");
}

// Work on a holiday is paid as overtime at 300 percent. Day 2 has one punch, which is shown as an
// overtime clock-in but earns nothing. On day 3 the overtime period's 120 minutes become 360, and
// on day 5 the hour from 10:00 to 11:00 becomes 180. Day 5 also shows that the holiday replaces
// the code -5 by -2 in column 6 and leaves no planned minutes.
TEST_F(MonthTest, CalcEngineHolidays) {
  tables.rules.TA_Jia_Jie = 300;
  tables.holidays = {{"May Day", "2009-03-02"}, {"Other", "2009-03-03"}, {"Third", "2009-03-04"}, {"Keys", "2009-03-05"}};
  code(2, kDayShift);
  punch("2009-03-02 09:00:00");  // a single punch
  code(3, -2);  // coded as a public holiday: not marked, its overtime slot is a period
  overtimeSlot("2009-03-03", kOt);
  punch("2009-03-03 17:50:00");
  punch("2009-03-03 20:10:00");
  code(4, -1);  // a marked rest day without periods
  code(5, -5);  // keys day that is a marked holiday
  punch("2009-03-05 10:00:00", 1);
  punch("2009-03-05 11:00:00", 2);
  const auto r = run(1, 31);
  const auto d2 = on(r.cq, 2).at(0);
  EXPECT_EQ(col(d2, 12), "09:00");
  EXPECT_EQ(col(d2, 15), "");
  EXPECT_TRUE(on(r.jb, 2).empty());
  const auto d3 = on(r.cq, 3).at(0);
  EXPECT_EQ(col(d3, 7), "OT");
  EXPECT_EQ(col(d3, 15), "360");
  const auto d4 = on(r.cq, 4).at(0);
  EXPECT_EQ(col(d4, 7), "");
  EXPECT_EQ(col(on(r.sum, 4).at(0), 5), "-1");
  const auto d5 = on(r.cq, 5).at(0);
  EXPECT_EQ(col(d5, 6), "-2");
  EXPECT_EQ(col(d5, 7), "Keys");
  EXPECT_EQ(col(d5, 8), "");
  EXPECT_EQ(col(d5, 15), "180");
  EXPECT_EQ(col(on(r.sum, 5).at(0), 9), "");
}

}  // namespace
}  // namespace tessaly::calc::testing
