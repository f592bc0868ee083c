#pragma once
// The scenario's data and the figures expected from it, worked out by hand from the rules.
// March 2024: the 1st is a Friday, the 4th a Monday.

#include "scenario.h"

#include <QDate>
#include <array>
#include <vector>

namespace tessaly::testing::expected {

inline const QDate kFirst(2024, 3, 4);
inline const QDate kLast(2024, 3, 8);

inline constexpr const char* kRepeatMinutes = "3";
inline constexpr const char* kLeaveType = "Sick";
inline constexpr const char* kHolidayName = "Founders Day";
inline constexpr const char* kHoliday = "2024-03-15";

struct Staff {
    const char* name;
    int code;
    const char* dept;
    const char* deptKey;
    bool imported; // from the workbook night_staff.xlsx, not typed in
};
inline const std::vector<Staff> kStaff{
    {"李明", 1, "Workshop", "u001u000u000u000u", false},
};

struct Period {
    const char* name;
    const char* begin;
    const char* on;
    const char* lateEnd;
    const char* earlyStart;
    const char* off;
    const char* end;
    const char* workdays;
    const char* minutes;
    bool overtime;
};
inline const std::array<Period, 1> kPeriods{{
    {"Day", "07:00", "08:00", "09:00", "16:00", "17:00", "20:00", "1", "480", false},
}};

struct Shift {
    const char* name;
    const char* period;
};
inline const std::array<Shift, 1> kShifts{{{"Day", "Day"}}};

// A punch the terminal holds, and the state the statistics run gives it.
struct Stated_Punch {
    Punch punch;
    int state;
};
inline const std::array<Stated_Punch, 9> kPunches{{
    {{1, 1, "2024-03-04 07:55"}, 1},
    {{1, 2, "2024-03-04 17:05"}, 2},
    {{1, 1, "2024-03-05 08:12"}, 7},
    {{1, 2, "2024-03-05 17:00"}, 8},
    {{1, 1, "2024-03-06 07:58"}, 1},
    {{1, 2, "2024-03-06 16:40"}, 8},
    {{1, 1, "2024-03-07 07:50"}, 1},
    {{1, 2, "2024-03-07 17:02"}, 2},
    {{1, 1, "2024-03-08 07:59"}, 1},
}};

// Punches of the second terminal, imported from its USB-disk export (terminal number 2).
inline const std::vector<Stated_Punch> kUsbPunches{};

// Leave typed into the leave window: a whole day, or hours with their amounts.
struct Leave {
    int code;
    const char* date;
    bool hours;
    const char* from;
    const char* to;
    const char* minutes;
    const char* workdays;
};
inline const std::vector<Leave> kLeaves{};

// Manual punches: R_Qian_Type (1 clock-in, 2 clock-out, ...).
struct Manual_Punch {
    int code;
    int state;
    const char* when;
};
inline const std::vector<Manual_Punch> kManualPunches{};

struct Overtime {
    int code;
    const char* date;
    const char* period;
};
inline const std::vector<Overtime> kOvertime{};

// One row per employee, day and period, as Grid_CQ shows it after the run (figures in the units
// of the rules: hours to two decimals, lateness in minutes). due: the period's due time, which only
// the stored day results show.
struct Day_Row {
    int code;
    const char* date;
    const char* type;
    const char* period;
    const char* in;
    const char* out;
    const char* otIn;
    const char* otOut;
    const char* work;
    const char* overtime;
    const char* shortTime;
    const char* late;
    const char* early;
    const char* absent;
    const char* leave;
    const char* due;
};
// clang-format off
inline const Day_Row kDays[] = {
//   no  date          type       period  in       out      OT in OT out work    OT  short late  early absent leave due
    {1, "2024-03-04", "Workday", "Day",  "07:55", "17:05", "",   "",    "8",    "", "",   "",   "",   "",    "",   "8"},
    {1, "2024-03-05", "Workday", "Day",  "08:12", "17:00", "",   "",    "7.8",  "", "0.2","0.2","",   "",    "",   "8"},
    {1, "2024-03-06", "Workday", "Day",  "07:58", "16:40", "",   "",    "7.67", "", "0.33","", "0.33","",    "",   "8"},
    {1, "2024-03-07", "Workday", "Day",  "07:50", "17:02", "",   "",    "8",    "", "",   "",   "",   "",    "",   "8"},
    {1, "2024-03-08", "Workday", "Day",  "07:59", "",      "",   "",    "",     "", "8",  "",   "",   "8",   "",   "8"},
};
// clang-format on

// Grid_Sum, one row per employee: work days, rest days, holidays, due, actual, absent, late,
// early, overtime, free overtime, business trips, then one column per leave type.
struct Sum_Row {
    int code;
    QStringList figures;
};
inline const Sum_Row kSums[] = {
    {1, {"5", "0", "0", "40", "31.47", "8", "0.2", "0.33", "0", "0", "0"}},
};

} // namespace tessaly::testing::expected
