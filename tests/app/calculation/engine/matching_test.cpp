/*
 * Checks which punch is taken as clock-in or clock-out of which period, and the state each punch
 * ends up with. Tests add punches through the fixture, keep the returned ids, call run and look
 * the ids up with stateOf. States 1 and 2 are an ordinary clock-in and clock-out, 7 and 8 a late
 * and an early one, and 0 a punch that is not used as one of these. The order runs from single
 * punches to repeats and ties, then night shifts, keys days and holidays.
 */
#include "month_fixture.h"

namespace tessaly::calc::testing {
namespace {

struct SingleCase {
  const char* time;
  int state;
};

class CalcEngineSinglePunch : public MonthTest, public ::testing::WithParamInterface<SingleCase> {};

// Each punch alone on the empty 08:00-17:00 period (window 07:00..09:00, 16:00..20:00).
TEST_P(CalcEngineSinglePunch, ClassOnTheDayPeriod) {
  code(2, kDayShift);
  const int id = punch(std::string("2009-03-02 ") + GetParam().time);
  EXPECT_EQ(stateOf(run(1, 31), id), GetParam().state) << GetParam().time;
}

// The limits work in whole minutes and are not symmetric. 08:00 is still on time and 08:01 is
// late, but 17:00 is still early and only 17:01 is a normal clock-out. The late limit of 09:00 and
// the end at 20:00 admit one more minute, and the early window opens at 15:59, one minute before
// its mark.
INSTANTIATE_TEST_SUITE_P(Table, CalcEngineSinglePunch,
                         ::testing::Values(SingleCase{"07:00:00", 1}, SingleCase{"08:00:00", 1}, SingleCase{"06:59:00", 0},
                                           SingleCase{"08:01:00", 7}, SingleCase{"09:01:00", 7}, SingleCase{"09:02:00", 0},
                                           SingleCase{"15:59:00", 8}, SingleCase{"17:00:00", 8}, SingleCase{"15:58:00", 0},
                                           SingleCase{"17:01:00", 2}, SingleCase{"20:01:00", 2}, SingleCase{"20:02:00", 0}));

// Overtime periods have states of their own: 3 and 4 for in and out, 9 for a late and 10 for an
// early one. They parallel 1, 2, 7 and 8 of ordinary periods.
TEST_F(MonthTest, CalcEngineOvertimePeriodClassesFollowThePeriod) {
  overtimeSlot("2009-03-02", kOt);
  const int in = punch("2009-03-02 17:50:00"), late = punch("2009-03-03 18:10:00");
  overtimeSlot("2009-03-03", kOt);
  const int early = punch("2009-03-02 19:40:00"), out = punch("2009-03-03 20:30:00");
  // The punches were added out of time order, and the run expects them ascending. Sorting is
  // harmless to the checks because they go by id.
  std::sort(punches.begin(), punches.end(), [](auto& a, auto& b) { return a.Date_Time < b.Date_Time; });
  const auto r = run(1, 31);
  EXPECT_EQ(stateOf(r, in), 3);
  EXPECT_EQ(stateOf(r, early), 10);
  EXPECT_EQ(stateOf(r, late), 9);
  EXPECT_EQ(stateOf(r, out), 4);
}

// One state is expected for each time, in the same order, so the two lists must be equally long.
struct RepeatCase {
  int window;
  std::vector<const char*> times;
  std::vector<int> states;
};

class CalcEngineRepeats : public MonthTest, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(CalcEngineRepeats, ChainsOfClosePunchesCountOnce) {
  code(2, kDayShift);
  tables.rules.TA_Record = GetParam().window;
  std::vector<int> ids;
  for (const char* t : GetParam().times) ids.push_back(punch(t));
  const auto r = run(1, 31);
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(stateOf(r, ids[i]), GetParam().states[i]) << i;
}

// A repeat is measured from the punch just before it, not from the first of the chain. With a
// window of 5, 08:03 is eight minutes after 07:55 but four after 07:59, so it is dropped as well.
// A window of 0 turns this off, and two punches of the same second both keep state 8.
INSTANTIATE_TEST_SUITE_P(
    Table, CalcEngineRepeats,
    ::testing::Values(RepeatCase{1, {"2009-03-02 07:50:00", "2009-03-02 07:50:40"}, {1, 0}},
                      RepeatCase{1, {"2009-03-02 07:50:00", "2009-03-02 08:20:00", "2009-03-02 08:20:59", "2009-03-02 17:05:00"}, {1, 0, 0, 2}},
                      RepeatCase{5, {"2009-03-02 07:55:00", "2009-03-02 07:59:00", "2009-03-02 08:03:00"}, {1, 0, 0}},
                      RepeatCase{5, {"2009-03-02 08:20:00", "2009-03-02 08:24:00", "2009-03-02 08:28:00"}, {7, 0, 0}},
                      RepeatCase{0, {"2009-03-02 16:30:00", "2009-03-02 16:30:00"}, {8, 8}}));

TEST_F(MonthTest, CalcEngineTieBreaksWithinAPeriod) {
  code(2, kDayShift);
  code(3, kDayShift);
  code(4, kDayShift);
  const int in1 = punch("2009-03-02 07:50:00"), in2 = punch("2009-03-02 07:55:00");
  const int out1 = punch("2009-03-02 17:10:00"), out2 = punch("2009-03-02 17:40:00");
  const int a = punch("2009-03-03 07:55:00"), lateAfterIn = punch("2009-03-03 08:20:00");
  const int e = punch("2009-03-03 16:30:00"), o = punch("2009-03-03 17:10:00");
  const auto r = run(1, 31);
  EXPECT_EQ(stateOf(r, in1), 1);
  // The first clock-in wins and a later one is dropped to 0. Clock-outs go the other way: both
  // keep state 2 and the row shows the last, 17:40.
  EXPECT_EQ(stateOf(r, in2), 0);
  EXPECT_EQ(stateOf(r, out1), 2);
  EXPECT_EQ(stateOf(r, out2), 2);
  EXPECT_EQ(stateOf(r, a), 1);
  EXPECT_EQ(stateOf(r, lateAfterIn), 0);
  // The early punch keeps its state 8 although the row ignores it in favour of the clock-out at
  // 17:10, so a punch's state alone does not tell whether the row used it.
  EXPECT_EQ(stateOf(r, e), 8);
  EXPECT_EQ(stateOf(r, o), 2);
  const auto d2 = on(r.cq, 2);
  ASSERT_EQ(d2.size(), 1u);
  EXPECT_EQ(col(d2[0], 9), "07:50");
  EXPECT_EQ(col(d2[0], 11), "17:40");
  // in, early and out: the clock-out counts and the early clock-out is ignored
  const auto d3 = on(r.cq, 3);
  ASSERT_EQ(d3.size(), 1u);
  EXPECT_EQ(col(d3[0], 11), "17:10");
  EXPECT_EQ(col(d3[0], 14), "480");
  EXPECT_EQ(col(d3[0], 18), "");
}

TEST_F(MonthTest, CalcEngineNightPeriodOnConsecutiveDays) {
  code(2, kNightShift);
  code(3, kNightShift);
  punch("2009-03-02 21:50:00");
  const int out = punch("2009-03-03 06:05:00");
  const auto r = run(1, 31);
  EXPECT_EQ(stateOf(r, out), 2);
  const auto d2 = on(r.cq, 2);
  ASSERT_EQ(d2.size(), 1u);
  // The on-duty cell shows one minute after the start at 22:00, the first minute that counts as
  // late. The off-duty cell carries the next day's date because the period crosses midnight.
  EXPECT_EQ(col(d2[0], 8), "2009-03-02 22:01:00");
  EXPECT_EQ(col(d2[0], 10), "2009-03-03 06:00:00");
  EXPECT_EQ(col(d2[0], 11), "06:05");
  EXPECT_EQ(col(d2[0], 14), "480");
}

// The night period keeps its clock-out whatever the next day holds, and a clock-in whose window
// opens the day before keeps its clock-in whatever that day holds.
struct NightCase {
  const char* label;
  int nextDayCode;
  int first, last;
};

class CalcEngineNightNeighbours : public MonthTest, public ::testing::WithParamInterface<NightCase> {};

TEST_P(CalcEngineNightNeighbours, ClockOutStaysWithTheNightPeriod) {
  const NightCase& c = GetParam();
  code(15, kNightShift);
  code(16, c.nextDayCode);
  punch("2009-03-15 21:55:00");
  const int out = punch("2009-03-16 06:10:00");
  // In the case that ends on day 15 the clock-out lies a day past the run, yet it must still be
  // found for the night that started inside it.
  const auto r = run(c.first, c.last);
  EXPECT_EQ(stateOf(r, out), 2) << c.label;
  const auto d15 = on(r.cq, 15);
  ASSERT_EQ(d15.size(), 1u);
  EXPECT_EQ(col(d15[0], 11), "06:10") << c.label;
  EXPECT_EQ(col(d15[0], 19), "") << c.label;
}

INSTANTIATE_TEST_SUITE_P(Table, CalcEngineNightNeighbours,
                         ::testing::Values(NightCase{"same shift", kNightShift, 1, 31},
                                           NightCase{"rest day", -1, 1, 31},
                                           NightCase{"day shift", kDayShift, 1, 31},
                                           NightCase{"nothing scheduled", 0, 1, 31},
                                           NightCase{"after the run", kNightShift, 1, 15}));

// The rest day before must not claim the punch at 23:45 on the 9th. It becomes the clock-in of the
// 10th, and the row shows it there with the full 480 minutes.
TEST_F(MonthTest, CalcEngineClockInWindowOpeningTheDayBefore) {
  code(9, -1);
  code(10, kEarlyShift);
  const int in = punch("2009-03-09 23:45:00");
  punch("2009-03-10 08:35:00");
  const auto r = run(1, 31);
  EXPECT_EQ(stateOf(r, in), 1);
  const auto d10 = on(r.cq, 10);
  ASSERT_EQ(d10.size(), 1u);
  EXPECT_EQ(col(d10[0], 9), "23:45");
  EXPECT_EQ(col(d10[0], 14), "480");
}

// With nights on all days of March, the last one can be closed only by a punch from April,
// although the run ends on the 31st.
TEST_F(MonthTest, CalcEngineNightPeriodAtTheEndOfTheMonth) {
  codeAll(kNightShift);
  punch("2009-03-31 21:55:00");
  const int out = punch("2009-04-01 06:05:00");
  const auto r = run(1, 31);
  EXPECT_EQ(stateOf(r, out), 2);
  EXPECT_EQ(col(on(r.cq, 31).at(0), 11), "06:05");
}

// Two punches on one morning go to different days: 06:05 closes the night of the 2nd and 07:30
// opens the day shift of the 3rd. Were 06:05 taken by the day shift, the night would lose its
// clock-out.
TEST_F(MonthTest, CalcEngineNightShiftFollowedByADayShift) {
  code(2, kNightShift);
  code(3, kDayShift);
  punch("2009-03-02 21:55:00");
  const int out = punch("2009-03-03 06:05:00");
  const int in = punch("2009-03-03 07:30:00");
  punch("2009-03-03 17:05:00");
  const auto r = run(1, 31);
  EXPECT_EQ(stateOf(r, out), 2);
  EXPECT_EQ(stateOf(r, in), 1);
  EXPECT_EQ(col(on(r.cq, 3).at(0), 14), "480");
}

TEST_F(MonthTest, CalcEngineKeysDayTakesInAndOutKeys) {
  code(2, -5);
  const int a = punch("2009-03-02 08:00:00", 1), b = punch("2009-03-02 08:05:00", 1);
  punch("2009-03-02 17:00:00", 2);
  punch("2009-03-02 17:30:00", 2);
  code(4, kDayShift);
  code(5, -5);
  punch("2009-03-04 08:00:00", 1);  // a day shift left open ...
  const int closer = punch("2009-03-05 06:00:00", 2);  // ... is closed by the keys day's out key
  tables.rules.TA_Jia_Ping = 150;
  const auto r = run(1, 31);
  // Punches placed by the keys rule keep state 0 even where the row shows them, as with 08:00
  // here.
  EXPECT_EQ(stateOf(r, a), 0);
  EXPECT_EQ(stateOf(r, b), 0);
  EXPECT_EQ(stateOf(r, closer), 0);
  const auto row = on(r.cq, 2).at(0);
  EXPECT_EQ(col(row, 9), "08:00");
  // The first in key and the last out key count. From 08:00 to 17:30 is 570 minutes: 480 are
  // normal time and the other 90 are overtime, weighted below.
  EXPECT_EQ(col(row, 11), "17:30");
  EXPECT_EQ(col(row, 14), "480");
  EXPECT_EQ(col(row, 15), "135");  // 90 minutes at 150
  const auto d4 = on(r.cq, 4).at(0);
  EXPECT_EQ(col(d4, 11), "06:00");
}

// The holiday table overrides the day shift, so the day gets code -2 and no due time, and the time
// present is all overtime. From 09:00 to 15:30 is 390 minutes, which at 300 percent makes 1170;
// the punch at 12:00 plays no part.
TEST_F(MonthTest, CalcEngineMarkedHolidayTakesFirstAndLastPunch) {
  code(2, kDayShift);
  tables.holidays = {{"Spring", "2009-03-02"}};
  tables.rules.TA_Jia_Jie = 300;
  punch("2009-03-02 09:00:00");
  punch("2009-03-02 12:00:00");
  punch("2009-03-02 15:30:00");
  const auto r = run(1, 31);
  const auto row = on(r.cq, 2).at(0);
  EXPECT_EQ(col(row, 6), "-2");
  EXPECT_EQ(col(row, 7), "Spring");
  EXPECT_EQ(col(row, 12), "09:00");
  EXPECT_EQ(col(row, 13), "15:30");
  EXPECT_EQ(col(row, 15), "1170");
  ASSERT_EQ(on(r.jb, 2).size(), 1u);
  EXPECT_EQ(col(on(r.jb, 2)[0], 11), "1");
  const auto sum = on(r.sum, 2).at(0);
  EXPECT_EQ(col(sum, 5), "-2");
  EXPECT_EQ(col(sum, 9), "");
  EXPECT_EQ(col(sum, 14), "1170");
}

// Both days are keys days, so it is the month of the run alone that keeps the April key from being
// placed. It goes unreported, and 31 March shows no clock-in.
TEST_F(MonthTest, CalcEnginePunchInAnotherMonthMeetsOnlyWindows) {
  code(31, -5, 2009, 3);
  code(1, -5, 2009, 4);
  // An in key on 1 April: the run covers March only, so no keys-day rule places it.
  const int id = punch("2009-04-01 08:00:00", 1);
  const auto r = run(1, 31);
  EXPECT_EQ(stateOf(r, id), -1);
  EXPECT_EQ(col(on(r.cq, 31).at(0), 9), "");
}

}  // namespace
}  // namespace tessaly::calc::testing
