/*
 * Checks how registered leave changes a day's rows, totals and leave list. Each test sets day
 * codes, punches and leave through the fixture, calls run for a span of days and reads cells with
 * col, which counts columns from 1. Whole-day leave comes first, then leave for part of a day,
 * first as a table of overlaps and then over two periods, in hours and across a month's end. The
 * last test covers data the engine refuses.
 */
#include "month_fixture.h"

namespace tessaly::calc::testing {
namespace {

TEST_F(MonthTest, CalcEngineWholeDayLeaveReplacesTheDay) {
  code(2, kSplitShift);
  overtimeSlot("2009-03-02", kOt);
  punch("2009-03-02 07:55:00");
  leaveDay("2009-03-02", "Annual", 1, "older", "2009-02-01 10:00:00");
  // Put at the front because the engine expects the newest registration first. With two whole-day
  // leaves on one date the newer one, Sick, is the one applied.
  leave.insert(leave.begin(), TA_Qing_DengJi{9, kUser, 1, "Sick", 0, "2009-03-02", "", "", "newer", "2009-02-05 10:00:00"});
  const auto r = run(2, 2);
  ASSERT_EQ(r.cq.size(), 1u);
  EXPECT_EQ(col(r.cq[0], 7), "Sick");
  EXPECT_EQ(col(r.cq[0], 20), "840");  // 480 + 240 + the overtime slot's 120
  EXPECT_EQ(col(r.cq[0], 9), "");
  ASSERT_EQ(r.sum.size(), 1u);
  // The due time counts the two scheduled periods, 480 + 240, and leaves out the overtime slot
  // that the leave amount above includes.
  EXPECT_EQ(col(r.sum[0], 9), "720");
  EXPECT_EQ(col(r.sum[0], 17), "840");
  EXPECT_EQ(col(r.sum[0], 18), "");
  ASSERT_EQ(r.qj.size(), 1u);
  const std::vector<std::string> expected = {"Ann", "1001", "Works", "2009-03-02", "Monday", "Sick", "Day", "", "",
                                             "840", "840", "840", "newer", "2009-02-05 10:00:00"};
  EXPECT_EQ(cells(r.qj[0]), expected);
}

TEST_F(MonthTest, CalcEngineWholeDayLeaveIgnoredOnRestDaysAndHolidays) {
  code(2, -1);
  code(3, -2);
  overtimeSlot("2009-03-03", kOt);
  punch("2009-03-03 17:50:00");
  punch("2009-03-03 20:10:00");
  code(4, 0);
  code(5, -5);
  for (const char* d : {"2009-03-02", "2009-03-03", "2009-03-04", "2009-03-05"}) leaveDay(d, "Annual");
  const auto r = run(2, 5);
  // Four leaves are registered but just two listed: the rest day and the holiday drop theirs,
  // while the unscheduled day and the keys day keep them. The holiday still shows its overtime
  // period.
  EXPECT_EQ(r.qj.size(), 2u);
  EXPECT_EQ(col(on(r.cq, 3).at(0), 7), "OT");
  EXPECT_EQ(col(on(r.cq, 4).at(0), 7), "Annual");
  EXPECT_EQ(col(on(r.cq, 4).at(0), 20), "");  // no period: nothing in minutes
  EXPECT_EQ(col(on(r.sum, 4).at(0), 9), "");
  EXPECT_EQ(col(on(r.cq, 5).at(0), 20), "480");  // a keys day counts its due minutes
}

// In workdays a whole day counts as 1 even where no period is scheduled, unlike in minutes, where
// the same day gives an empty cell.
TEST_F(MonthTest, CalcEngineWholeDayLeaveInDaysCountsOne) {
  units(QingJia, 3, 2, 0);
  units(GongChu, 3, 2, 0);
  code(4, 0);
  leaveDay("2009-03-04", "Annual");
  const auto r = run(4, 4);
  EXPECT_EQ(col(r.cq.at(0), 20), "1");
  EXPECT_EQ(col(r.sum.at(0), 18), "1");
}

TEST_F(MonthTest, CalcEngineBusinessTripIsToldByItsKind) {
  code(2, kDayShift);
  code(3, kDayShift);
  leaveDay("2009-03-02", "出差", 2);      // a business trip, captioned in another language
  leaveDay("2009-03-03", "Late", 1);      // a type named like a figure column: no leave column
  const auto r = run(2, 3);
  // Kind 2 goes to the business trip column whatever the caption says, so the kind decides and not
  // the text.
  EXPECT_EQ(col(on(r.sum, 2).at(0), 16), "480");
  const auto s3 = on(r.sum, 3).at(0);
  // Only the due time may be filled. A leave type missing from the configured ones must not land
  // in the lateness column that happens to share its name.
  for (int c = 9; c <= 18; ++c) EXPECT_EQ(col(s3, c), c == 9 ? "480" : "") << c;
  EXPECT_EQ(col(on(r.cq, 3).at(0), 20), "");
}

// One span of leave against the 08:00 to 17:00 period, with the cells expected for that day. An
// empty amount means the leave has no effect, and then no leave row is expected either.
struct PartialCase {
  const char* label;
  const char* begin;
  const char* end;
  std::vector<const char*> punchTimes;  // on 2009-03-02
  const char* amount;
  const char* cqLate;
  const char* cqEarly;
  const char* cqAbsent;
  int qqRows;
  const char* qjBegin;
  const char* qjEnd;
  const char* sumLate = "";
};

class CalcEnginePartialLeave : public MonthTest, public ::testing::WithParamInterface<PartialCase> {};

TEST_P(CalcEnginePartialLeave, CasesAToD) {
  const PartialCase& c = GetParam();
  code(2, kDayShift);
  for (const char* t : c.punchTimes) punch(std::string("2009-03-02 ") + t);
  leaveSpan("2009-03-02", c.begin, c.end);
  const auto r = run(1, 31);
  const auto row = on(r.cq, 2).at(0);
  EXPECT_EQ(col(row, 20), c.amount) << c.label;
  EXPECT_EQ(col(row, 17), c.cqLate) << c.label;
  EXPECT_EQ(col(row, 18), c.cqEarly) << c.label;
  EXPECT_EQ(col(row, 19), c.cqAbsent) << c.label;
  EXPECT_EQ(static_cast<int>(on(r.qq, 2).size()), c.qqRows) << c.label;
  const auto sum = on(r.sum, 2).at(0);
  EXPECT_EQ(col(sum, 17), c.amount) << c.label;
  // An excused lateness leaves "0" in the day's total, while a day that had none stays empty. That
  // is why the case clocked in at 08:15 under a covering leave expects "0" and the one clocked in
  // at 07:55 expects an empty text.
  EXPECT_EQ(col(sum, 12), c.sumLate) << c.label;
  if (*c.amount) {
    ASSERT_EQ(r.qj.size(), 1u) << c.label;
    EXPECT_EQ(col(r.qj[0], 7), "Hour");
    EXPECT_EQ(col(r.qj[0], 8), c.qjBegin) << c.label;
    EXPECT_EQ(col(r.qj[0], 9), c.qjEnd) << c.label;
  } else {
    EXPECT_TRUE(r.qj.empty()) << c.label;
  }
}

// Leave counts only where it overlaps the period, so 07:00 to 18:00 is cut to 08:00 to 17:00, or
// 480 minutes. It excuses lateness when it covers the start and an early leave when it covers the
// end, so 09:00 to 10:00 keeps the 15 minutes late. A start of 08:01 still counts from 08:00.
// Without punches, anything short of the whole period leaves the absence of 480 in place and no
// leave is counted.
INSTANTIATE_TEST_SUITE_P(
    Table, CalcEnginePartialLeave,
    ::testing::Values(
        PartialCase{"A covers the period", "07:00:00", "18:00:00", {"08:15:00", "16:50:00"}, "480", "", "", "", 0,
                    "08:00", "17:00", "0"},
        PartialCase{"B covers the start", "08:00:00", "10:00:00", {"08:15:00", "17:05:00"}, "120", "", "", "", 0,
                    "08:00", "10:00", "0"},
        PartialCase{"B keeps the early leave", "08:00:00", "10:00:00", {"08:15:00", "16:50:00"}, "120", "", "10", "", 1,
                    "08:00", "10:00", "0"},
        PartialCase{"C covers the end", "15:00:00", "17:00:00", {"07:55:00", "16:50:00"}, "120", "", "", "", 0,
                    "15:00", "17:00"},
        PartialCase{"D inside the period", "09:00:00", "10:00:00", {"08:15:00", "17:05:00"}, "60", "15", "", "", 1,
                    "09:00", "10:00", "15"},
        PartialCase{"from the on-duty mark counts from the start", "08:01:00", "18:00:00", {}, "480", "", "", "", 0,
                    "08:00", "17:00"},
        PartialCase{"absent period takes only a whole cover", "09:00:00", "10:00:00", {}, "", "", "", "480", 1, "", ""},
        PartialCase{"no overlap", "17:00:00", "18:00:00", {"08:15:00", "17:05:00"}, "", "15", "", "", 1, "", "", "15"}));

// A lookup by name would find the first entry and count 300 minutes, so 480 shows that the
// period's id was used.
TEST_F(MonthTest, CalcEnginePartialLeaveFindsThePeriodByItsKey) {
  // A deleted period of the same name, listed first, is worth less.
  TA_TimeTable old = period(kDay);
  old.BD_ID = 40;
  old.Work_Time_M = 300;
  old.Be_Del = 1;
  tables.periods.insert(tables.periods.begin(), old);
  code(2, kDayShift);
  leaveSpan("2009-03-02", "07:00:00", "18:00:00");
  const auto r = run(2, 2);
  EXPECT_EQ(col(r.cq.at(0), 20), "480");
}

// A span over the break between two periods meets the end of one and the start of the other.
TEST_F(MonthTest, CalcEnginePartialLeaveOverTwoPeriods) {
  tables.periods.push_back(makePeriod(50, "Morning", "07:00:00", "08:00:00", "09:00:00", "11:00:00", "12:00:00", "12:30:00", 1000000, 240));
  tables.periods.push_back(makePeriod(51, "PM", "12:30:00", "13:00:00", "13:30:00", "16:30:00", "17:00:00", "17:30:00", 1000000, 240));
  tables.shifts.push_back({31, "Two halves", {50, 51, 0, 0, 0}, 0});
  code(2, 31);
  for (const char* t : {"07:55:00", "11:30:00", "13:20:00", "17:05:00"}) punch(std::string("2009-03-02 ") + t);
  // The leave overlaps the morning from 11:00 to 12:00 and the afternoon from 13:00 to 14:00. The
  // break between is not counted, so the day gets 120 minutes and not 180.
  leaveSpan("2009-03-02", "11:00:00", "14:00:00");
  const auto r = run(2, 2);
  ASSERT_EQ(r.cq.size(), 2u);
  EXPECT_EQ(col(r.cq[0], 18), "");    // the early leave of the morning is excused (case C)
  EXPECT_EQ(col(r.cq[0], 20), "60");  // counted from the leave's start, not the early clock-out
  EXPECT_EQ(col(r.cq[1], 17), "");    // the lateness of the afternoon is excused (case B)
  EXPECT_EQ(col(r.cq[1], 20), "60");
  ASSERT_EQ(r.qj.size(), 2u);
  EXPECT_TRUE(r.qq.empty());
  const auto sum = r.sum.at(0);
  EXPECT_EQ(col(sum, 12), "0");
  EXPECT_EQ(col(sum, 13), "0");
  EXPECT_EQ(col(sum, 17), "120");
}

TEST_F(MonthTest, CalcEnginePartialLeaveInHours) {
  units(QingJia, 1, 2, 0);
  code(2, kDayShift);
  punch("2009-03-02 07:55:00");
  punch("2009-03-02 17:05:00");
  leaveSpan("2009-03-02", "09:00:00", "09:50:00");
  leaveSpan("2009-03-02", "10:00:00", "10:50:00");
  const auto r = run(2, 2);
  // Each 50 minutes is rounded to 0.83 hour before adding, which gives 1.66. Rounding the joint
  // 100 minutes would give 1.67.
  EXPECT_EQ(col(r.cq.at(0), 20), "1.66");
  EXPECT_EQ(col(r.sum.at(0), 17), "1.66");
}

// A run over two months: each call reports only its own punches, and a leave at the boundary
// applies once, to the night period it overlaps.
TEST_F(MonthTest, CalcEngineTwoMonthRun) {
  code(31, kNightShift, 2009, 3);
  code(1, kDayShift, 2009, 4);
  const int in = punch("2009-03-31 21:55:00");
  const int out = punch("2009-04-01 06:05:00");
  const int aprilIn = punch("2009-04-01 07:55:00");
  const int aprilOut = punch("2009-04-01 17:05:00");
  // Dated 1 April but inside the night that began on 31 March, so its 240 minutes belong to the
  // March call. The April call must not count them again for the day shift.
  leaveSpan("2009-04-01", "01:00:00", "05:00:00");
  const auto march = run(31, 31, 2009, 3);
  const auto april = run(1, 1, 2009, 4);
  EXPECT_EQ(stateOf(march, in), 1);
  EXPECT_EQ(stateOf(march, out), 2);
  EXPECT_EQ(stateOf(march, aprilIn), -1);
  EXPECT_EQ(stateOf(april, aprilIn), 1);
  EXPECT_EQ(stateOf(april, aprilOut), 2);
  EXPECT_EQ(stateOf(april, in), -1);
  EXPECT_EQ(stateOf(april, out), -1);  // the first part placed it: the second leaves it alone
  EXPECT_EQ(march.qj.size(), 1u);
  EXPECT_EQ(col(march.cq.at(0), 20), "240");
  EXPECT_TRUE(april.qj.empty());
  EXPECT_EQ(col(april.cq.at(0), 20), "");
}

TEST_F(MonthTest, CalcEngineUnusableDataIsReported) {
  code(2, kDayShift);
  punch("yesterday");
  EXPECT_THROW(run(2, 2), CalcError);
  // The bad punch has to go first, otherwise the next throw could still come from it and would say
  // nothing about the missing period.
  punches.clear();
  tables.shifts[0].BD[0] = 99;  // no such period
  EXPECT_THROW(run(2, 2), CalcError);
  // Days outside the month are an error of the caller, so they raise a different exception from
  // unusable data.
  EXPECT_THROW(run(0, 2), std::invalid_argument);
  EXPECT_THROW(run(1, 32), std::invalid_argument);
}

}  // namespace
}  // namespace tessaly::calc::testing
