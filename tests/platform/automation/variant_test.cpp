/*
 * Pins down the value type of the automation layer: conversion between calendar time and OLE
 * dates, coercion of a Variant to I4, Bool, text and date, and access to arrays. The tables hold a
 * source value next to its expected results, and a conversion that is impossible yields an empty
 * optional or a null pointer instead of an error. References are followed for one step only, in
 * coercion and array access alike.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tessaly/automation/variant.h"

using namespace tessaly::automation;

namespace {

struct DateCase {
  CivilTime civil;
  // Days since 30 December 1899, with the time of day as the fraction.
  double ole;
  int weekday;  // 0 = Sunday
};

// For -1.25 the whole part gives the day before the epoch and .25 gives 06:00, so the value is not
// simply a quarter day earlier than -1. In 36526.75 the .75 is 18:00. The last row is the earliest
// date accepted.
const DateCase kDates[] = {
    {{1899, 12, 30, 0, 0, 0}, 0.0, 6},
    {{1900, 1, 1, 0, 0, 0}, 2.0, 1},
    {{1899, 12, 29, 6, 0, 0}, -1.25, 5},   // before the epoch the fraction counts forward
    {{1899, 12, 30, 12, 0, 0}, 0.5, 6},
    {{1945, 1, 1, 0, 0, 0}, 16438.0, 1},
    {{1970, 1, 1, 0, 0, 0}, 25569.0, 4},
    {{2000, 1, 1, 18, 0, 0}, 36526.75, 6},
    {{2000, 2, 29, 0, 0, 0}, 36585.0, 2},
    {{100, 1, 1, 0, 0, 0}, -657434.0, 5},
};

TEST(OleDate, ConvertsBothWaysAndKnowsTheWeekday) {
  for (const auto& c : kDates) {
    SCOPED_TRACE(c.ole);
    auto ole = toOleDate(c.civil);
    ASSERT_TRUE(ole);
    EXPECT_DOUBLE_EQ(*ole, c.ole);
    auto back = fromOleDate(c.ole);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c.civil);
    // Day 0 is a Saturday, 6, so day 2 gives (6 + 2) mod 7 = 1, a Monday. Before the epoch the
    // whole part counts: -1.25 is day -1, a Friday.
    EXPECT_EQ(oleWeekday(c.ole), c.weekday);
  }
}

TEST(OleDate, SecondsSurviveTheRoundTripAndCarryIntoTheNextDay) {
  const CivilTime last{9999, 12, 31, 23, 59, 59};
  auto ole = toOleDate(last);
  ASSERT_TRUE(ole);
  // Near day 2958465 neighbouring doubles lie about 40 microseconds apart, so the second comes
  // back only by rounding, and that rounding must not carry past the last valid day.
  EXPECT_EQ(fromOleDate(*ole), last);
  // 23:59:59.6 rounds to midnight of the next day.
  auto t = fromOleDate(36526.0 + 86399.6 / 86400.0);
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, (CivilTime{2000, 1, 2, 0, 0, 0}));
}

TEST(OleDate, RefusesImpossibleDates) {
  // In order: no leap year, no 13th month, no 31 April, no hour 24, then the years just outside
  // the range 100 to 9999.
  const CivilTime bad[] = {{2001, 2, 29, 0, 0, 0}, {2000, 13, 1, 0, 0, 0}, {2000, 4, 31, 0, 0, 0},
                           {2000, 1, 1, 24, 0, 0}, {99, 12, 31, 0, 0, 0},  {10000, 1, 1, 0, 0, 0}};
  for (const auto& c : bad) EXPECT_FALSE(toOleDate(c)) << c.year << "-" << c.month << "-" << c.day;
  // Day 3000000 lies after the end of 9999, which is day 2958465, and -700000 before the first
  // day, -657434. NaN compares false with every limit, so it needs a range check that refuses it.
  EXPECT_FALSE(fromOleDate(3000000.0));
  EXPECT_FALSE(fromOleDate(-700000.0));
  EXPECT_FALSE(fromOleDate(std::nan("")));
}

// Every coercion: source value -> I4, Bool, BStr, Date (nullopt = type mismatch).
struct CoerceCase {
  const char* label;
  Variant source;
  std::optional<int32_t> i4;
  std::optional<bool> boolean;
  std::optional<std::string> text;
  std::optional<double> date;
};

TEST(VariantCoercion, FollowsTheAutomationRules) {
  // Some rows are easy to break. Spaces around a number are ignored for I4 but kept in the text.
  // 2147483648 is one above the I4 maximum, and then it is no Bool either. Dates round to the
  // nearest day, ties to even: 36526.75 gives 36527, 2.5 gives 2. A date of 3e9 has no I4 and no
  // text, yet it is still true and returns its own number.
  const CoerceCase cases[] = {
      {"empty", Variant(), 0, false, "", 0.0},
      {"i4", Variant::i4(-7), -7, true, "-7", -7.0},
      {"i4 zero", Variant::i4(0), 0, false, "0", 0.0},
      {"bool true", Variant::boolean(true), 1, true, "True", 1.0},
      {"bool false", Variant::boolean(false), 0, false, "False", 0.0},
      {"text number", Variant::bstr(" 42 "), 42, true, " 42 ", std::nullopt},
      {"text true", Variant::bstr("TRUE"), std::nullopt, true, "TRUE", std::nullopt},
      {"text date", Variant::bstr("2000-01-01 18:00:00"), std::nullopt, std::nullopt,
       "2000-01-01 18:00:00", 36526.75},
      {"text short date", Variant::bstr("1945-01-01"), std::nullopt, std::nullopt, "1945-01-01", 16438.0},
      {"text overflow", Variant::bstr("2147483648"), std::nullopt, std::nullopt, "2147483648", std::nullopt},
      {"text junk", Variant::bstr("12ab"), std::nullopt, std::nullopt, "12ab", std::nullopt},
      {"date", Variant::date(36526.75), 36527, true, "2000-01-01 18:00:00", 36526.75},
      {"date half to even", Variant::date(2.5), 2, true, "1900-01-01 12:00:00", 2.5},
      {"date too big", Variant::date(3e9), std::nullopt, true, std::nullopt, 3e9},
      {"array", Variant::i4Array({1, 2}), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.source.toI4(), c.i4);
    EXPECT_EQ(c.source.toBool(), c.boolean);
    EXPECT_EQ(c.source.toBStr(), c.text);
    EXPECT_EQ(c.source.toDate(), c.date);
  }
}

TEST(VariantCoercion, ReadsThroughReferences) {
  int32_t n = 9;
  // True is stored as -1 behind the pointer but reads as 1 through I4, the same as a direct Bool.
  int32_t flag = -1;
  std::string s = "abc";
  double d = 0.5;
  Variant inner = Variant::i4(3);
  EXPECT_EQ(Variant::refI4(&n).toI4(), 9);
  EXPECT_EQ(Variant::refBool(&flag).toI4(), 1);
  EXPECT_EQ(Variant::refBStr(&s).toBStr(), "abc");
  EXPECT_EQ(Variant::refDate(&d).toDate(), 0.5);
  EXPECT_EQ(Variant::refVariant(&inner).toI4(), 3);
  // A dangling or chained reference is a mismatch, never a crash.
  EXPECT_FALSE(Variant::refI4(nullptr).toI4());
  Variant chained = Variant::refVariant(&inner);
  EXPECT_FALSE(Variant::refVariant(&chained).toI4());
}

TEST(VariantArrays, OnlyOneDimensionalI4ArraysAreVectors) {
  Variant direct = Variant::i4Array({1, 2, 3});
  ASSERT_NE(direct.i4VectorOrNull(), nullptr);
  EXPECT_EQ(direct.i4VectorOrNull()->bounds[0].lowerBound, 0);
  EXPECT_EQ(direct.i4VectorOrNull()->elements.size(), 3u);

  Variant byRef = Variant::refVariant(&direct);
  // Equal pointers show that the reference hands out the original array and not a copy.
  EXPECT_EQ(byRef.i4VectorOrNull(), direct.i4VectorOrNull());

  SafeArray matrix;
  // Two dimensions of 2 elements need 2 x 2 = 4 values; the I4 type is right here, so only the
  // second dimension causes the refusal.
  matrix.bounds = {{2, 0}, {2, 0}};
  matrix.elements = {1, 2, 3, 4};
  EXPECT_EQ(Variant::array(matrix).i4VectorOrNull(), nullptr);
  SafeArray bytes = SafeArray::i4({1, 2});
  // One dimension but another element type: both conditions have to hold.
  bytes.elementType = ElementType::UI1;
  EXPECT_EQ(Variant::array(bytes).i4VectorOrNull(), nullptr);
  EXPECT_EQ(Variant::i4(5).i4VectorOrNull(), nullptr);
  // One step from ref2 reaches byRef, itself a reference, so the array behind it is not found.
  Variant ref2 = Variant::refVariant(&byRef);
  EXPECT_EQ(ref2.i4VectorOrNull(), nullptr);
}

}  // namespace
