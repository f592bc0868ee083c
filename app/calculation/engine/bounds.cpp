/*
 * Converts between a period's times of day and their places on the calendar. The day-crossing
 * flags are unpacked from a decimal number, kept with the parsed times in PeriodTimes, and applied
 * by dateBounds to one scheduled day.
 */
#include "bounds.h"

#include <string>

namespace tessaly::calc {

namespace {

// Positions of the flags in the decimal text, counted from the left; digit 1 is always "1".
enum Digit : std::size_t {
  OffNextDay = 2, BeginDayBefore = 3, LateEndNextDay = 4, EarlyStartDayBefore = 5, OutEndDayAfter = 6,
  LateEndAfterEarlyStart = 7, Digits = 7,
};

}  // namespace

KuaTian KuaTian::fromValue(int value) {
  const std::string digits = std::to_string(value);
  // A number too short to have the digit reads as not set.
  auto digit = [&](std::size_t n) { return digits.size() >= n && digits[n - 1] == '1'; };
  KuaTian k;
  k.offNextDay = digit(OffNextDay);
  k.beginDayBefore = digit(BeginDayBefore);
  k.lateEndNextDay = digit(LateEndNextDay);
  k.earlyStartDayBefore = digit(EarlyStartDayBefore);
  k.outEndDayAfter = digit(OutEndDayAfter);
  return k;
}

// A night period of 21:00, 22:00, 22:30, 05:30, 06:00, 07:00 (in parameter order) sets digits 2
// and 7 and gives 1100001.
int KuaTian::toValue(int sbBegin, int sb, int chiDao, int zaoTui, int xb, int xbEnd) {
  std::string digits(Digits, '0');
  digits[0] = '1';
  auto set = [&](std::size_t n, bool on) { digits[n - 1] = on ? '1' : '0'; };
  set(OffNextDay, sb >= xb);  // equal times make a 24-hour period
  set(BeginDayBefore, sbBegin > sb);
  set(LateEndNextDay, sb > chiDao);
  set(EarlyStartDayBefore, zaoTui > xb);
  set(OutEndDayAfter, xb > xbEnd);
  set(LateEndAfterEarlyStart, chiDao > zaoTui);
  return std::stoi(digits);
}

PeriodTimes PeriodTimes::fromRow(const TA_TimeTable& row) {
  PeriodTimes t;
  t.sbBegin = parseTimeOfDay(row.SB_Begin);
  t.sb = parseTimeOfDay(row.SB_Time);
  t.chiDao = parseTimeOfDay(row.ChiDao_K);
  t.zaoTui = parseTimeOfDay(row.ZaoTui_K);
  t.xb = parseTimeOfDay(row.XB_Time);
  t.xbEnd = parseTimeOfDay(row.XB_End);
  t.jiaBegin = parseTimeOfDay(row.Jia_Begin);
  t.kuaTian = KuaTian::fromValue(row.BD_KuaTian);
  return t;
}

// Early and late bounds at the end of the period count from the off-duty day, not from `day`: with
// offNextDay and earlyStartDayBefore both set, zaoTui falls back on `day` itself. A time that did
// not parse stays empty.
DatedBounds dateBounds(Date day, const PeriodTimes& t) {
  const KuaTian& k = t.kuaTian;
  const Date offDay = day + (k.offNextDay ? 1 : 0);
  auto at = [](Date d, const std::optional<int>& sec) -> std::optional<DateTime> {
    if (!sec) return std::nullopt;
    return atMidnight(d) + *sec;
  };
  DatedBounds b;
  b.sbBegin = at(day - (k.beginDayBefore ? 1 : 0), t.sbBegin);
  b.sb = at(day, t.sb);
  b.chiDao = at(day + (k.lateEndNextDay ? 1 : 0), t.chiDao);
  b.xb = at(offDay, t.xb);
  b.zaoTui = at(offDay - (k.earlyStartDayBefore ? 1 : 0), t.zaoTui);
  b.xbEnd = at(offDay + (k.outEndDayAfter ? 1 : 0), t.xbEnd);
  b.jiaBegin = at(offDay, t.jiaBegin);
  return b;
}

}  // namespace tessaly::calc
