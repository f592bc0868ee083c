#pragma once
// The punch classifier: which window of the employee's scheduled periods a punch lies in.
// A pure function over rows the caller has loaded; the database step only loads them.

#include <span>
#include <string_view>

#include "tables.h"

namespace tessaly::calc {

enum PunchClass : int { Unclassified = 0, ClockIn = 1, ClockOut = 2, LateIn = 7, EarlyOut = 8 };

// punchTime: "yyyy-mm-dd hh:mm:ss". schedules: the employee's TA_PaiBan rows of the months of
// the day before, the day and the day after the punch, in ID order (rows of other employees
// are ignored). shifts and periods: TA_Shift and TA_TimeTable rows, deleted ones included.
// Returns 1, 7, 8, 2 or 0; 0 also when the punch or a period time is no date-time.
int Record_State(int userId, std::string_view punchTime, std::span<const TA_PaiBan> schedules,
                 std::span<const TA_Shift> shifts, std::span<const TA_TimeTable> periods);

}  // namespace tessaly::calc
