#pragma once
// How each bound of a period is placed on the calendar. The day-crossing digits of
// BD_KuaTian are read as characters of its decimal text, digit 1 being the leading "1".
// The month calculation and the punch classifier both date periods with dateBounds.

#include <optional>

#include "datetime.h"
#include "tables.h"

namespace tessaly::calc {

struct KuaTian {
  bool offNextDay = false;          // digit 2: off-duty time and Jia_Begin on the next day
  bool beginDayBefore = false;      // digit 3: SB_Begin on the day before
  bool lateEndNextDay = false;      // digit 4: ChiDao_K on the next day
  bool earlyStartDayBefore = false; // digit 5: ZaoTui_K one day before the off-duty day
  bool outEndDayAfter = false;      // digit 6: XB_End one day after the off-duty day

  static KuaTian fromValue(int BD_KuaTian);
  // The value a period editor stores for its six times of day (seconds since midnight):
  // "1" followed by the six comparisons, 1000000 .. 1111111. Digit 7 (ChiDao_K after
  // ZaoTui_K) is written but read by nobody.
  static int toValue(int sbBegin, int sb, int chiDao, int zaoTui, int xb, int xbEnd);
};

// A period's times of day (seconds), parsed once; a time that does not parse stays empty.
struct PeriodTimes {
  std::optional<int> sbBegin, sb, chiDao, zaoTui, xb, xbEnd, jiaBegin;
  KuaTian kuaTian;

  static PeriodTimes fromRow(const TA_TimeTable& row);
};

// The period's bounds on real dates for a scheduled day, as configured (no minute added).
struct DatedBounds {
  std::optional<DateTime> sbBegin, sb, chiDao, zaoTui, xb, xbEnd, jiaBegin;
  bool complete() const { return sbBegin && sb && chiDao && zaoTui && xb && xbEnd; }
};

DatedBounds dateBounds(Date day, const PeriodTimes& times);

}  // namespace tessaly::calc
