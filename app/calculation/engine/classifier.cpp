/*
 * Finds the state of a punch by going from the days around it to the employee's schedule, the
 * shift of that day and the shift's periods, and returns the first window that holds the punch.
 */
#include "classifier.h"

#include "bounds.h"

namespace tessaly::calc {

int Record_State(int userId, std::string_view punchTime, std::span<const TA_PaiBan> schedules,
                 std::span<const TA_Shift> shifts, std::span<const TA_TimeTable> periods) {
  const auto t = parseDateTime(punchTime);
  if (!t) return Unclassified;
  const Date punchDay = dateOf(*t);
  // A night period scheduled yesterday may end today, and one scheduled tomorrow may open today;
  // the earlier day wins.
  for (Date day = punchDay - 1; day <= punchDay + 1; ++day) {
    int y, m, d;
    splitDate(day, y, m, d);
    const TA_PaiBan* row = nullptr;
    for (const auto& s : schedules) {
      if (s.User_ID == userId && s.PB_Nian == y && s.PB_Yue == m) {
        row = &s;
        break;
      }
    }
    if (!row) continue;
    const int code = row->PB[static_cast<std::size_t>(d - 1)];
    if (code <= 0) continue;
    const TA_Shift* shift = nullptr;
    for (const auto& s : shifts) {
      if (s.ID == code) {
        shift = &s;
        break;
      }
    }
    if (!shift) continue;
    for (int bdId : shift->BD) {
      if (bdId <= 0) continue;
      const TA_TimeTable* period = nullptr;
      for (const auto& p : periods) {
        if (p.BD_ID == bdId) {
          period = &p;
          break;
        }
      }
      if (!period) continue;
      const DatedBounds b = dateBounds(day, PeriodTimes::fromRow(*period));
      // Ends the whole search, even if a later period would match.
      if (!b.complete()) return Unclassified;
      // Windows include both ends, so order decides: a punch exactly at sb is ClockIn, one exactly
      // at xb is EarlyOut.
      if (*b.sbBegin <= *t && *t <= *b.sb) return ClockIn;
      if (*b.sb <= *t && *t <= *b.chiDao) return LateIn;
      if (*b.zaoTui <= *t && *t <= *b.xb) return EarlyOut;
      if (*b.xb <= *t && *t <= *b.xbEnd) return ClockOut;
    }
  }
  return Unclassified;
}

}  // namespace tessaly::calc
