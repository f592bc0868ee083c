/*
 * Parses, formats and computes dates and times by integer arithmetic alone, without time zones or
 * the C library's calendar. A date is a count of days from 1970-01-01 and a DateTime a count of
 * seconds. The parsers take a text apart from the front with small helpers that consume what they
 * recognize, and refuse it if something is left over.
 */
#include "datetime.h"

#include <cstdio>

namespace tessaly::calc {

namespace {

// Days from civil date, proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // The year is taken to begin in March, which puts the leap day at its end; January and February
  // belong to the year before.
  y -= m <= 2;
  // Division truncates towards zero, so negative years are moved down first to land in the right
  // 400-year era.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days. For 1970-01-01 the year is 1969, era 4, doy 306 and doe 135080, and 4
  // * 146097 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Reads 1..maxDigits decimal digits from the front of s.
bool takeNumber(std::string_view& s, int minDigits, int maxDigits, int& out) {
  int n = 0, v = 0;
  while (n < maxDigits && n < static_cast<int>(s.size()) && s[n] >= '0' && s[n] <= '9') {
    v = v * 10 + (s[n] - '0');
    ++n;
  }
  // On failure neither s nor out has been changed.
  if (n < minDigits) return false;
  s.remove_prefix(n);
  out = v;
  return true;
}

bool takeChar(std::string_view& s, char c) {
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}

std::optional<Date> takeDate(std::string_view& s) {
  int y, m, d;
  if (!takeNumber(s, 4, 4, y) || !takeChar(s, '-') || !takeNumber(s, 1, 2, m) || !takeChar(s, '-') ||
      !takeNumber(s, 1, 2, d))
    return std::nullopt;
  // The month is checked before daysInMonth, which uses it as an index.
  if (m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return std::nullopt;
  return makeDate(y, m, d);
}

// Gives seconds since midnight: "8:05" is 29100. Seconds may be left out, but a second colon must
// be followed by two digits, and 24:00 is refused.
std::optional<int> takeTime(std::string_view& s) {
  int h, mi, se = 0;
  if (!takeNumber(s, 1, 2, h) || !takeChar(s, ':') || !takeNumber(s, 2, 2, mi)) return std::nullopt;
  if (takeChar(s, ':') && !takeNumber(s, 2, 2, se)) return std::nullopt;
  if (h > 23 || mi > 59 || se > 59) return std::nullopt;
  return h * 3600 + mi * 60 + se;
}

// Writes two digits; v must lie in 0..99.
void put2(char* p, int v) {
  p[0] = static_cast<char>('0' + v / 10);
  p[1] = static_cast<char>('0' + v % 10);
}

}  // namespace

Date makeDate(int year, int month, int day) {
  return static_cast<Date>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)));
}

// Inverse of daysFromCivil. Day 0 gives era 4, yoe 369, doy 306 and mp 10, hence January 1, and
// the year goes from 1969 to 1970 because January ends the March-based year.
void splitDate(Date dd, int& year, int& month, int& day) {
  std::int64_t z = std::int64_t(dd) + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

// The month must be 1..12. By the century rule 1900 has 28 days in February and 2000 has 29.
int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  return kDays[month - 1];
}

std::optional<Date> parseDate(std::string_view text) {
  std::string_view s = trimmed(text);
  auto d = takeDate(s);
  if (!d || !s.empty()) return std::nullopt;
  return d;
}

std::optional<int> parseTimeOfDay(std::string_view text) {
  std::string_view s = trimmed(text);
  auto t = takeTime(s);
  if (!t || !s.empty()) return std::nullopt;
  return t;
}

std::optional<DateTime> parseDateTime(std::string_view text) {
  std::string_view s = trimmed(text);
  auto d = takeDate(s);
  // A date without a time is refused, as is a "T" between them; further blanks after the first
  // space are skipped.
  if (!d || s.empty() || s.front() != ' ') return std::nullopt;
  s = trimmed(s);
  auto t = takeTime(s);
  if (!t || !s.empty()) return std::nullopt;
  return atMidnight(*d) + *t;
}

std::string formatDate(Date d) {
  int y, m, day;
  splitDate(d, y, m, day);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, day);
  return buf;
}

std::string formatDateTime(DateTime t) {
  const Date d = dateOf(t);
  const int sec = static_cast<int>(t - atMidnight(d));
  std::string out = formatDate(d);
  char buf[9] = {' ', 0, 0, ':', 0, 0, ':', 0, 0};
  put2(buf + 1, sec / 3600);
  put2(buf + 4, sec / 60 % 60);
  put2(buf + 7, sec % 60);
  out.append(buf, 9);
  return out;
}

// Both ends are cut to their minute before subtracting, so 08:00:59 to 08:01:00 is 1 and 08:00:00
// to 08:00:59 is 0. Times before 1970 round down as well: -1 belongs to minute -1.
std::int64_t minutesBetween(DateTime a, DateTime b) {
  auto floorMinute = [](DateTime t) { return t >= 0 ? t / 60 : (t - 59) / 60; };
  return floorMinute(b) - floorMinute(a);
}

// Seconds are cut off, not rounded.
std::string Time_HM(DateTime t) {
  const int sec = static_cast<int>(t - atMidnight(dateOf(t)));
  char buf[5] = {0, 0, ':', 0, 0};
  put2(buf, sec / 3600);
  put2(buf + 3, sec / 60 % 60);
  return std::string(buf, 5);
}

std::string Week_Name(Date d, int languageNo) {
  static constexpr const char* kChinese[] = {"星期日", "星期一", "星期二", "星期三",
                                             "星期四", "星期五", "星期六"};
  static constexpr const char* kEnglish[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                             "Thursday", "Friday", "Saturday"};
  // 1970-01-01 was a Thursday.
  const int wd = static_cast<int>(((std::int64_t(d) % 7) + 7 + 4) % 7);
  if (languageNo == 0) return kChinese[wd];
  if (languageNo == 1) return kEnglish[wd];
  // Language numbers other than 0 and 1 get an empty name.
  return {};
}

}  // namespace tessaly::calc
