/*
 * Checks how minutes become the figures and texts shown in cells, and how dates are parsed,
 * formatted and compared. The unit tests build a SumSet through oneItem, so one item's unit,
 * precision and rounding can be varied alone. Figures are whole hundredths throughout, which is
 * what lets rounded values be added without drift. The remaining tests call the text, weighting
 * and date functions directly with fixed inputs.
 */
#include "datetime.h"
#include "figures.h"

#include <gtest/gtest.h>

namespace tessaly::calc {
namespace {

// Fills nine rows but sets just the wanted one. Items count from 1, so item must lie between 1 and
// 9 to stay inside the vector.
SumSet oneItem(int item, int unit, int precision, int rounding) {
  SumSet set;
  std::vector<TA_Sys_Sum> rows(9);
  rows[static_cast<std::size_t>(item - 1)] = {item, "", unit, precision, rounding};
  return SumSet::fromRows(rows);
}

// The last two fields are the period's length in minutes and its worth in hundredths of a day.
// They matter for the workday unit and default to 480 minutes worth 1.00.
struct UnitCase {
  int unit, precision, rounding;
  int minutes;
  const char* text;
  int workTimeM = 480, workTimeD = 100;
};

class CalcEngineUnits : public ::testing::TestWithParam<UnitCase> {};

TEST_P(CalcEngineUnits, RendersFigureText) {
  const UnitCase& c = GetParam();
  const SumSet set = oneItem(Normal, c.unit, c.precision, c.rounding);
  EXPECT_EQ(Sum_Unit_Text(set, Normal, c.minutes, c.workTimeM, c.workTimeD), c.text)
      << "unit " << c.unit << " precision " << c.precision << " rounding " << c.rounding << " minutes "
      << c.minutes;
}

// Halves are treated differently by unit. In minutes a half step goes down, so 90 at a step of 60
// gives 60, while in hours it goes to the even digit, so both 90 and 150 minutes give 2. Rounding
// 0 is nearest, 1 down and 2 up, and a result of zero is an empty text. Workdays scale by the
// period's worth: 240 of 480 minutes at 50 hundredths is 0.25, and a period of zero length gives
// an empty text instead of a division by zero.
INSTANTIATE_TEST_SUITE_P(
    Table, CalcEngineUnits,
    ::testing::Values(
        // minutes to a step
        UnitCase{0, 15, 0, 7, ""}, UnitCase{0, 15, 0, 8, "15"}, UnitCase{0, 15, 0, 22, "15"},
        UnitCase{0, 15, 0, 23, "30"}, UnitCase{0, 2, 0, 3, "2"}, UnitCase{0, 60, 0, 90, "60"},
        UnitCase{0, 60, 0, 91, "120"}, UnitCase{0, 15, 1, 29, "15"}, UnitCase{0, 15, 2, 15, "15"},
        UnitCase{0, 15, 2, 16, "30"}, UnitCase{0, 15, 2, 0, ""}, UnitCase{0, 0, 0, 7, "7"},
        UnitCase{0, 1, 0, 480, "480"}, UnitCase{0, 1, 3, 480, ""},
        // hours, to nearest with ties to even
        UnitCase{1, 0, 0, 30, ""}, UnitCase{1, 0, 0, 90, "2"}, UnitCase{1, 0, 0, 150, "2"},
        UnitCase{1, 1, 0, 3, ""}, UnitCase{1, 1, 0, 9, "0.2"}, UnitCase{1, 1, 0, 15, "0.2"},
        UnitCase{1, 1, 0, 21, "0.4"}, UnitCase{1, 2, 0, 50, "0.83"},
        // hours, down
        UnitCase{1, 2, 1, 50, "0.83"}, UnitCase{1, 1, 1, 50, "0.8"}, UnitCase{1, 0, 1, 50, ""},
        UnitCase{1, 3, 1, 50, ""},
        // hours, up
        UnitCase{1, 2, 2, 50, "0.84"}, UnitCase{1, 1, 2, 50, "0.9"}, UnitCase{1, 0, 2, 50, "1"},
        UnitCase{1, 2, 2, 3, "0.05"}, UnitCase{1, 2, 2, 1, "0.02"}, UnitCase{1, 0, 2, 60, "1"},
        UnitCase{1, 0, 2, 61, "2"}, UnitCase{1, 0, 0, 480, "8"}, UnitCase{1, 2, 0, 500, "8.33"},
        // count in minutes: always the minutes with the step the set-up stores
        UnitCase{2, 1, 2, 485, "485"}, UnitCase{2, 0, 1, 7, "7"},
        // workdays
        UnitCase{3, 1, 0, 240, "0.5"}, UnitCase{3, 0, 0, 240, ""}, UnitCase{3, 1, 0, 360, "0.8"},
        UnitCase{3, 0, 0, 360, "1"}, UnitCase{3, 2, 1, 100, "0.2"}, UnitCase{3, 1, 2, 240, "0.5"},
        UnitCase{3, 0, 2, 360, "1"}, UnitCase{3, 2, 0, 480, "1"}, UnitCase{3, 2, 0, 240, "0.25", 480, 50},
        UnitCase{3, 2, 0, 100, "", 0, 100},
        // units and roundings outside the lists
        UnitCase{4, 1, 0, 60, ""}, UnitCase{3, 1, 5, 60, ""}));

// The argument is in hundredths, so 725 reads 7.25. Beyond fifteen significant digits the value is
// rounded and padded with a zero: 1234567890123456.78 becomes 1234567890123460.
TEST(CalcEngineFigures, NumberTextHasNoExponentNoTrailingZerosAtMostFifteenDigits) {
  EXPECT_EQ(numberText(48000), "480");
  EXPECT_EQ(numberText(50), "0.5");
  EXPECT_EQ(numberText(725), "7.25");
  EXPECT_EQ(numberText(-50), "-0.5");
  EXPECT_EQ(numberText(0), "0");
  EXPECT_EQ(numberText(100000000000000000), "1000000000000000");
  EXPECT_EQ(numberText(123456789012345678), "1234567890123460");
  EXPECT_EQ(figureText(std::nullopt), "");
}

TEST(CalcEngineFigures, SumsOfRoundedFiguresAreExact) {
  const SumSet set = oneItem(Normal, 1, 1, 0);
  std::int64_t total = 0;
  // Six minutes are 0.1 hour, held as 10 hundredths. Three of them make exactly 30, where adding
  // 0.1 three times in binary floating point would miss 0.3.
  for (int i = 0; i < 3; ++i) total += figureValue(Sum_Unit_Str(set, Normal, 6, 480, 100));
  EXPECT_EQ(numberText(total), "0.3");
}

// Texts that are not numbers, such as a subtotal label or an empty cell, give no value instead of
// zero, so a caller can tell them from a real 0.
TEST(CalcEngineFigures, ParseNumberReadsCellTexts) {
  EXPECT_EQ(parseNumber("480"), 48000);
  EXPECT_EQ(parseNumber("0.83"), 83);
  EXPECT_EQ(parseNumber("-1.5"), -150);
  EXPECT_EQ(parseNumber("小计"), std::nullopt);
  EXPECT_EQ(parseNumber(""), std::nullopt);
}

// Hours run on past 24 instead of wrapping, so 1505 minutes read 25:05. The cell version converts
// numeric texts and passes labels and empty cells through unchanged.
TEST(CalcEngineFigures, GetTimeShowsHoursAndMinutes) {
  const std::pair<int, const char*> cases[] = {
      {0, "00:00"}, {485, "08:05"}, {1439, "23:59"}, {1440, "24:00"}, {1505, "25:05"}, {6000, "100:00"}};
  for (auto [m, text] : cases) EXPECT_EQ(Get_Time(m), text) << m;
  EXPECT_EQ(Get_Time("480"), "08:00");
  EXPECT_EQ(minutesCellAsTime("480"), "08:00");
  EXPECT_EQ(minutesCellAsTime("1"), "00:01");
  EXPECT_EQ(minutesCellAsTime("合计"), "合计");
  EXPECT_EQ(minutesCellAsTime(""), "");
}

// The first argument is a percentage. 150 percent of 25 minutes is 37.5 and goes to 38, while 150
// percent of 15 is 22.5 and goes to 22, the even neighbour in both cases.
TEST(CalcEngineFigures, WeightedOvertimeRoundsHalvesToEven) {
  EXPECT_EQ(weighOvertime(150, 25), 38);
  EXPECT_EQ(weighOvertime(150, 15), 22);
  EXPECT_EQ(weighOvertime(150, 45), 68);
  EXPECT_EQ(weighOvertime(300, 390), 1170);
  EXPECT_EQ(weighOvertime(40, 1), 0);
  EXPECT_EQ(weighOvertime(100, 120), 120);
}

TEST(CalcEngineDates, ParsesFormatsAndCountsMinuteBoundaries) {
  const auto t = parseDateTime("2009-03-02 08:30:59");
  ASSERT_TRUE(t);
  EXPECT_EQ(formatDateTime(*t), "2009-03-02 08:30:59");
  EXPECT_EQ(Time_HM(*t), "08:30");
  // One second apart but across a minute mark, so the difference is 1: the seconds are dropped
  // before subtracting, not after.
  EXPECT_EQ(minutesBetween(*t, *parseDateTime("2009-03-02 08:31:00")), 1);
  EXPECT_EQ(minutesBetween(*parseDateTime("2009-03-02 08:31:00"), *t), -1);
  EXPECT_EQ(minutesBetween(*parseDateTime("2009-02-28 23:59:00"), *parseDateTime("2009-03-01 00:00:00")), 1);
  EXPECT_FALSE(parseDateTime("2009-02-29 08:00:00"));
  EXPECT_FALSE(parseDateTime("junk"));
  EXPECT_FALSE(parseDateTime("2009-03-02"));
  EXPECT_EQ(formatDate(makeDate(2000, 2, 29)), "2000-02-29");
  EXPECT_EQ(daysInMonth(2100, 2), 28);
  // The second argument selects the language, 1 for English and 0 for Chinese. Another value such
  // as 7 gives an empty name.
  EXPECT_EQ(Week_Name(makeDate(2009, 3, 2), 1), "Monday");
  EXPECT_EQ(Week_Name(makeDate(2009, 3, 1), 0), "星期日");
  EXPECT_EQ(Week_Name(makeDate(2009, 3, 1), 7), "");
}

}  // namespace
}  // namespace tessaly::calc
