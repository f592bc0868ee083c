#pragma once
// Calendar dates and date-times of the calculation, counted as whole days and seconds
// since 1970-01-01 so that the window arithmetic is plain integer arithmetic.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly::calc {

using Date = std::int32_t;      // days since 1970-01-01
using DateTime = std::int64_t;  // seconds since 1970-01-01 00:00:00

Date makeDate(int year, int month, int day);
void splitDate(Date d, int& year, int& month, int& day);
int daysInMonth(int year, int month);
constexpr DateTime atMidnight(Date d) { return DateTime(d) * 86400; }
constexpr Date dateOf(DateTime t) { return Date(t >= 0 ? t / 86400 : (t - 86399) / 86400); }

// "yyyy-mm-dd"; month and day may have one digit. Blanks around the text are ignored.
std::optional<Date> parseDate(std::string_view text);
// "hh:mm:ss" or "hh:mm" -> seconds of the day.
std::optional<int> parseTimeOfDay(std::string_view text);
// "yyyy-mm-dd hh:mm:ss" (seconds optional).
std::optional<DateTime> parseDateTime(std::string_view text);

std::string formatDate(Date d);           // yyyy-mm-dd
std::string formatDateTime(DateTime t);   // yyyy-mm-dd hh:mm:ss

// Minute boundaries passed from a to b: both cut to the minute, then subtracted.
std::int64_t minutesBetween(DateTime a, DateTime b);

// Time of day without seconds, 24-hour form ("08:05").
std::string Time_HM(DateTime t);
// Weekday name in the interface language: 0 Chinese, 1 English, anything else empty.
std::string Week_Name(Date d, int languageNo);

}  // namespace tessaly::calc
