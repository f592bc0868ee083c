#include "bounds.h"

#include <string>

namespace tessaly::calc {

KuaTian KuaTian::fromValue(int value) {
  const std::string digits = std::to_string(value);
  auto digit = [&](std::size_t n) { return digits.size() >= n && digits[n - 1] == '1'; };
  KuaTian k;
  k.offNextDay = digit(2);
  k.beginDayBefore = digit(3);
  k.lateEndNextDay = digit(4);
  k.earlyStartDayBefore = digit(5);
  k.outEndDayAfter = digit(6);
  return k;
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
