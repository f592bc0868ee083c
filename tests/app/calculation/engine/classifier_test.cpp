/*
 * Checks how the clock times of a period are turned into dated bounds and how a single punch is
 * classified against them. The digits of BD_KuaTian say which bounds fall on a neighbouring day:
 * KuaTian reads or builds that number, and dateBounds applies it to a given day. Record_State is
 * then tested from the outside, through an employee's schedule, the shift coded for the day and
 * the periods of that shift. It returns 1 or 7 around the on-duty time, 8 or 2 around the off-duty
 * time, and 0 when nothing fits.
 */
#include "bounds.h"
#include "classifier.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaly::calc {
namespace {

// Jia_Begin is set to the off-duty time, so in the tests below its date has to follow the off-duty
// date.
TA_TimeTable period(int id, const char* sbBegin, const char* sb, const char* chiDao, const char* zaoTui,
                    const char* xb, const char* xbEnd, int kuaTian) {
  TA_TimeTable p;
  p.BD_ID = id;
  p.BD_Name = "P" + std::to_string(id);
  p.SB_Begin = sbBegin;
  p.SB_Time = sb;
  p.ChiDao_K = chiDao;
  p.ZaoTui_K = zaoTui;
  p.XB_Time = xb;
  p.XB_End = xbEnd;
  p.Jia_Begin = xb;
  p.BD_KuaTian = kuaTian;
  return p;
}

// A bound that could not be dated prints as a dash, so a comparison fails with readable text
// instead of dereferencing an empty optional.
std::string at(const std::optional<DateTime>& t) { return t ? formatDateTime(*t) : "-"; }

// Digits are counted from the left, and the first is 1 in every row. Period 3 has 1100101: digit 2
// moves off-duty 06:00 to 3 March, and digit 5 takes the early window back one day from there, to
// 23:00 on 2 March. In period 5, digit 4 moves 00:30 and digit 6 moves 01:00 to 3 March. The last
// digit shifts none of the expected dates.
TEST(CalcEngineBounds, DatesEachBoundByItsDigit) {
  struct Case {
    TA_TimeTable p;
    const char *sbBegin, *sb, *chiDao, *zaoTui, *xb, *xbEnd, *jiaBegin;
  } cases[] = {
      {period(1, "07:00:00", "08:00:00", "09:00:00", "16:00:00", "17:00:00", "18:00:00", 1000000),
       "2009-03-02 07:00:00", "2009-03-02 08:00:00", "2009-03-02 09:00:00", "2009-03-02 16:00:00",
       "2009-03-02 17:00:00", "2009-03-02 18:00:00", "2009-03-02 17:00:00"},
      // night period: off-duty, its window and Jia_Begin on the next day
      {period(2, "21:00:00", "22:00:00", "22:30:00", "05:30:00", "06:00:00", "07:00:00", 1100001),
       "2009-03-02 21:00:00", "2009-03-02 22:00:00", "2009-03-02 22:30:00", "2009-03-03 05:30:00",
       "2009-03-03 06:00:00", "2009-03-03 07:00:00", "2009-03-03 06:00:00"},
      // digit 5: the early window opens on the day before the off-duty day
      {period(3, "21:00:00", "22:00:00", "22:30:00", "23:00:00", "06:00:00", "07:00:00", 1100101),
       "2009-03-02 21:00:00", "2009-03-02 22:00:00", "2009-03-02 22:30:00", "2009-03-02 23:00:00",
       "2009-03-03 06:00:00", "2009-03-03 07:00:00", "2009-03-03 06:00:00"},
      // digit 3: the clock-in window opens on the day before
      {period(4, "23:30:00", "00:30:00", "01:00:00", "08:00:00", "08:30:00", "09:30:00", 1010000),
       "2009-03-01 23:30:00", "2009-03-02 00:30:00", "2009-03-02 01:00:00", "2009-03-02 08:00:00",
       "2009-03-02 08:30:00", "2009-03-02 09:30:00", "2009-03-02 08:30:00"},
      // digits 4 and 6
      {period(5, "19:00:00", "20:00:00", "00:30:00", "23:00:00", "23:30:00", "01:00:00", 1001011),
       "2009-03-02 19:00:00", "2009-03-02 20:00:00", "2009-03-03 00:30:00", "2009-03-02 23:00:00",
       "2009-03-02 23:30:00", "2009-03-03 01:00:00", "2009-03-02 23:30:00"},
  };
  const Date day = makeDate(2009, 3, 2);
  for (const auto& c : cases) {
    const DatedBounds b = dateBounds(day, PeriodTimes::fromRow(c.p));
    EXPECT_EQ(at(b.sbBegin), c.sbBegin) << c.p.BD_ID;
    EXPECT_EQ(at(b.sb), c.sb) << c.p.BD_ID;
    EXPECT_EQ(at(b.chiDao), c.chiDao) << c.p.BD_ID;
    EXPECT_EQ(at(b.zaoTui), c.zaoTui) << c.p.BD_ID;
    EXPECT_EQ(at(b.xb), c.xb) << c.p.BD_ID;
    EXPECT_EQ(at(b.xbEnd), c.xbEnd) << c.p.BD_ID;
    EXPECT_EQ(at(b.jiaBegin), c.jiaBegin) << c.p.BD_ID;
  }
}

// In 1011111 the second character is 0, so off-duty stays on the same day, while the sixth is 1
// and moves the end of the clock-out window.
TEST(CalcEngineBounds, ReadsDigitsAsCharactersOfTheNumber) {
  EXPECT_TRUE(KuaTian::fromValue(1100001).offNextDay);
  EXPECT_FALSE(KuaTian::fromValue(1011111).offNextDay);
  EXPECT_TRUE(KuaTian::fromValue(1011111).outEndDayAfter);
  // values shorter than seven digits have no day crossings beyond their length
  const KuaTian shortValue = KuaTian::fromValue(5);
  EXPECT_FALSE(shortValue.offNextDay || shortValue.beginDayBefore || shortValue.outEndDayAfter);
}

// The editor's value of the six times, dated back by dateBounds: every bound lands in time order.
TEST(CalcEngineBounds, EncodesTheSixTimesSoThatTheyDateInOrder) {
  struct Case {
    const char *sbBegin, *sb, *chiDao, *zaoTui, *xb, *xbEnd;
    int value;
  } cases[] = {
      {"07:00:00", "08:00:00", "09:00:00", "16:00:00", "17:00:00", "18:00:00", 1000000},
      {"21:00:00", "22:00:00", "22:30:00", "05:30:00", "06:00:00", "07:00:00", 1100001},
      // equal on- and off-duty times: a 24-hour period
      {"07:00:00", "08:00:00", "09:00:00", "07:00:00", "08:00:00", "09:00:00", 1100001},
      {"23:30:00", "00:30:00", "01:00:00", "08:00:00", "08:30:00", "09:30:00", 1010000},
      {"19:00:00", "20:00:00", "00:30:00", "23:00:00", "23:30:00", "01:00:00", 1001010},
      {"21:00:00", "22:00:00", "22:30:00", "23:00:00", "06:00:00", "07:00:00", 1100100},
  };
  const Date day = makeDate(2009, 3, 2);
  for (const auto& c : cases) {
    // The 0 is only a placeholder, because toValue works from the six times alone. The row is
    // built again below with the computed number, which completes the round trip.
    const PeriodTimes t = PeriodTimes::fromRow(period(1, c.sbBegin, c.sb, c.chiDao, c.zaoTui, c.xb, c.xbEnd, 0));
    const int value = KuaTian::toValue(*t.sbBegin, *t.sb, *t.chiDao, *t.zaoTui, *t.xb, *t.xbEnd);
    EXPECT_EQ(value, c.value) << c.sb << "-" << c.xb;
    const DatedBounds b = dateBounds(day, PeriodTimes::fromRow(period(1, c.sbBegin, c.sb, c.chiDao, c.zaoTui, c.xb,
                                                                      c.xbEnd, value)));
    // Has to pass before the bounds are dereferenced below.
    ASSERT_TRUE(b.complete());
    EXPECT_LE(*b.sbBegin, *b.sb) << c.sb;
    EXPECT_LE(*b.sb, *b.chiDao) << c.sb;
    // Strict, unlike its neighbours: with 08:00 for both on- and off-duty, the off-duty time must
    // land a full day later and not on the same instant. The late and early limits are not
    // compared with each other, since in the 20:00 to 23:30 row the late limit, 00:30 on the next
    // day, comes after the early one at 23:00.
    EXPECT_LT(*b.sb, *b.xb) << c.sb;
    EXPECT_LE(*b.zaoTui, *b.xb) << c.sb;
    EXPECT_LE(*b.xb, *b.xbEnd) << c.sb;
    // On-duty is the anchor: it stays on the given day, and the other bounds move around it.
    EXPECT_EQ(*b.sb, atMidnight(day) + *t.sb) << c.sb;
  }
}

// One employee (ID 7) with a shift per day code; the fixture's schedule covers March 2009.
class CalcEngineRecordState : public ::testing::Test {
 protected:
  void SetUp() override {
    periods = {period(1, "07:00:00", "08:00:00", "09:00:00", "16:00:00", "17:00:00", "18:00:00", 1000000),
               period(2, "21:00:00", "22:00:00", "22:30:00", "05:30:00", "06:00:00", "07:00:00", 1100001),
               period(3, "12:00:00", "13:00:00", "13:30:00", "19:00:00", "20:00:00", "20:30:00", 1000000)};
    // The five numbers are period IDs, with 0 for an unused slot. Shift 12 therefore has periods 1
    // and 3.
    shifts = {{10, "Day", {1, 0, 0, 0, 0}, 0}, {11, "Night", {2, 0, 0, 0, 0}, 0}, {12, "Split", {1, 3, 0, 0, 0}, 1}};
    TA_PaiBan mar;
    mar.ID = 1;
    mar.User_ID = 7;
    mar.PB_Nian = 2009;
    mar.PB_Yue = 3;
    schedules = {mar};
  }
  // Days count from 1 and PB from 0. Only the first schedule is changed, so March has to stay at
  // the front of the list.
  void code(int day, int value) { schedules[0].PB[static_cast<std::size_t>(day - 1)] = value; }
  int classify(const char* t) { return Record_State(7, t, schedules, shifts, periods); }

  std::vector<TA_TimeTable> periods;
  std::vector<TA_Shift> shifts;
  std::vector<TA_PaiBan> schedules;
};

// The on-duty and off-duty instants belong to the window before them: 08:00:00 is still 1 and
// 08:20 is 7, 17:00:00 is still 8 and 17:30 is 2. Times between the windows, outside them or
// unreadable give 0.
TEST_F(CalcEngineRecordState, DayPeriodWindows) {
  code(2, 10);
  const std::pair<const char*, int> cases[] = {
      {"2009-03-02 07:30:00", 1}, {"2009-03-02 08:00:00", 1}, {"2009-03-02 08:20:00", 7},
      {"2009-03-02 12:00:00", 0}, {"2009-03-02 16:30:00", 8}, {"2009-03-02 17:00:00", 8},
      {"2009-03-02 17:30:00", 2}, {"2009-03-02 18:30:00", 0}, {"2009-03-02 06:59:59", 0},
      {"not a time", 0},
  };
  for (auto [t, expected] : cases) EXPECT_EQ(classify(t), expected) << t;
}

TEST_F(CalcEngineRecordState, NoShiftMeansUnclassified) {
  // None of these codes is the ID of a shift in the fixture, so there is no period to test the
  // punch against.
  for (int c : {0, -1, -2, -5, 99}) {
    code(2, c);
    EXPECT_EQ(classify("2009-03-02 08:00:00"), 0) << c;
  }
  EXPECT_EQ(Record_State(8, "2009-03-02 08:00:00", schedules, shifts, periods), 0);
}

// Each of these punches lies outside the windows of period 1, so the result can only come from
// period 3 in the second slot.
TEST_F(CalcEngineRecordState, SecondPeriodOfAShiftAndDeletedShifts) {
  code(2, 12);
  EXPECT_EQ(classify("2009-03-02 12:30:00"), 1);
  EXPECT_EQ(classify("2009-03-02 19:30:00"), 8);
  EXPECT_EQ(classify("2009-03-02 20:10:00"), 2);
}

TEST_F(CalcEngineRecordState, NightPeriodIsDatedByItsDigits) {
  code(2, 11);
  code(3, -1);  // the next day is a rest day: the clock-out still belongs to day 2
  EXPECT_EQ(classify("2009-03-02 21:30:00"), 1);
  EXPECT_EQ(classify("2009-03-02 22:10:00"), 7);
  EXPECT_EQ(classify("2009-03-03 05:45:00"), 8);
  EXPECT_EQ(classify("2009-03-03 06:05:00"), 2);
  EXPECT_EQ(classify("2009-03-03 07:01:00"), 0);
}

TEST_F(CalcEngineRecordState, PunchOnTheFirstOfAMonthTestsThePreviousMonthFirst) {
  TA_PaiBan feb;
  feb.ID = 2;
  feb.User_ID = 7;
  feb.PB_Nian = 2009;
  feb.PB_Yue = 2;
  feb.PB[27] = 11;  // night shift on 28 February
  code(1, 10);
  // Added after code(), and behind March, so that code(1, 10) has set 1 March. At 06:05 the window
  // of that day, which opens at 07:00, is still closed, so the 2 comes from the night shift of 28
  // February.
  schedules.push_back(feb);
  EXPECT_EQ(classify("2009-03-01 06:05:00"), 2);
  EXPECT_EQ(classify("2009-03-01 08:10:00"), 7);
  schedules.pop_back();  // a missing row only skips that day
  EXPECT_EQ(classify("2009-03-01 06:05:00"), 0);
  EXPECT_EQ(classify("2009-03-01 08:10:00"), 7);
}

// 07:30 lies in the clock-in window, which ZaoTui_K does not limit, and would normally give 1. One
// unusable time is enough to rule out the whole period.
TEST_F(CalcEngineRecordState, BadPeriodTimeGivesZero) {
  periods[0].ZaoTui_K = "";
  code(2, 10);
  EXPECT_EQ(classify("2009-03-02 07:30:00"), 0);
}

}  // namespace
}  // namespace tessaly::calc
