/*
 * Builds employees and rule tables from a head count and a seed, so the same two arguments give
 * the same company. generate fills the shared tables first, then walks each employee through the
 * days of two months, choosing a day code, overtime, leave and punches in that order. Every random
 * choice advances one generator, so adding, removing or reordering a draw changes all that is
 * generated after it. Employee::rows then bundles the employee's four row sets for the engine.
 */
#pragma once
// A generated company for invariants and the benchmark: day, split and night shifts, overtime
// registrations, whole-day and partial leave, keys days, a holiday and about four punches a day.

#include "month.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tessaly::calc::company {

struct Employee {
  int id = 0;
  Staff staff;
  std::vector<TA_PaiBan> schedules;
  std::vector<TA_Qing_DengJi> leave;
  std::vector<TA_JiaBan> overtime;
  std::vector<TA_Record_Info> punches;
  EmployeeRows rows() const { return {schedules, leave, overtime, punches}; }
};

struct Company {
  RunTables tables;
  std::vector<Employee> staff;
  int year = 2009, month = 3;  // the run covers this month and the next
};

// SplitMix64: the state advances by a fixed odd step and the result is mixed from it. Unsigned
// 64-bit arithmetic wraps by definition, so a seed gives the same sequence on each platform, which
// the standard distributions do not promise.
class Random {
 public:
  explicit Random(std::uint64_t seed) : s_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (s_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1, so below(12) == 0 is a one in twelve chance. n must be above zero, since the
  // remainder by zero is undefined.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

 private:
  std::uint64_t s_;
};

inline TA_TimeTable periodRow(int id, const char* name, const char* sbBegin, const char* sb, const char* chiDao,
                              const char* zaoTui, const char* xb, const char* xbEnd, int kuaTian, int workM,
                              int jiaBan = 0, int xian = 0, int zd = 0) {
  TA_TimeTable p;
  p.BD_ID = id;
  p.BD_Name = name;
  p.SB_Begin = sbBegin;
  p.SB_Time = sb;
  p.ChiDao_K = chiDao;
  p.ZaoTui_K = zaoTui;
  p.XB_Time = xb;
  p.XB_End = xbEnd;
  p.Jia_Begin = xb;
  p.BD_KuaTian = kuaTian;
  p.SB_ShuaKa = p.XB_ShuaKa = 1;
  p.Jia_Time = 30;
  p.BD_ZD_Jia = zd;
  p.Work_Time_M = workM;
  // Hundredths of an hour: 480 minutes become 48000 / 60 = 800, that is 8.00. The wide type keeps
  // the product from overflowing.
  p.Work_Time_H = static_cast<int>(roundHalfEven(__int128(workM) * 100, 60));
  // Hundredths of a day: 480 minutes or more count as 1.00 and anything shorter as 0.50, the
  // 120-minute overtime periods included.
  p.Work_Time_D = workM >= 480 ? 100 : 50;
  p.Be_JiaBan = jiaBan;
  p.Be_JiaBan_Xian = xian;
  return p;
}

// The seconds depend on the minute alone and reach at most 30, so the stamp stays within its
// minute: 480 % 7 is 4, giving 08:00:20.
inline std::string stamp(Date d, int minuteOfDay) {
  return formatDateTime(atMidnight(d) + DateTime(minuteOfDay) * 60 + (minuteOfDay % 7) * 5);
}

inline Company generate(int employees, std::uint64_t seed) {
  Company c;
  RunTables& t = c.tables;
  t.periods = {
      periodRow(1, "Day", "07:00:00", "08:00:00", "09:00:00", "16:00:00", "17:00:00", "20:00:00", 1000000, 480, 0, 0, 1),
      periodRow(2, "Morning", "07:00:00", "08:00:00", "09:00:00", "11:00:00", "12:00:00", "12:30:00", 1000000, 240),
      periodRow(3, "Afternoon", "12:31:00", "13:00:00", "14:00:00", "16:00:00", "17:00:00", "18:00:00", 1000000, 240, 0, 0, 1),
      periodRow(4, "Night", "21:00:00", "22:00:00", "22:30:00", "05:30:00", "06:00:00", "07:00:00", 1100001, 480),
      periodRow(5, "Evening OT", "17:30:00", "18:00:00", "18:30:00", "19:30:00", "20:00:00", "21:00:00", 1000000, 120, 1, 0),
      periodRow(6, "Forced OT", "17:30:00", "18:00:00", "18:30:00", "19:30:00", "20:00:00", "21:00:00", 1000000, 120, 1, 1),
  };
  // The ids 10 to 12 must match the shift computed per employee below, and the slots hold period
  // ids from the list above, with 0 for an empty slot.
  t.shifts = {{10, "Day", {1, 0, 0, 0, 0}, 0}, {11, "Split", {2, 3, 0, 0, 0}, 0}, {12, "Night", {4, 0, 0, 0, 0}, 0}};
  t.rules.TA_Record = 2;
  t.rules.TA_Jia_Ping = 150;
  t.rules.TA_Jia_Xiu = 200;
  t.rules.TA_Jia_Jie = 300;
  // Hours with two decimals for the regular figures, minutes to 15 for overtime.
  t.sumRows = {{1, "Normal", 1, 2, 0},  {2, "ChiDao", 0, 1, 0}, {3, "ZaoTui", 0, 1, 0},
               {4, "GongChu", 1, 2, 0}, {5, "QingJia", 1, 2, 0}, {6, "KuanGong", 1, 1, 2},
               {7, "WaiChu", 0, 1, 0},  {8, "JiaBan", 0, 15, 0}, {9, "ZY_JiaBan", 0, 15, 0}};
  t.holidays = {{"Spring", "2009-04-06"}};
  t.leaveTypes = {"Sick", "Annual", "Personal"};

  Random rnd(seed);
  const Date first = makeDate(c.year, c.month, 1);
  const Date last = makeDate(c.year, c.month + 1, daysInMonth(c.year, c.month + 1));
  c.staff.reserve(static_cast<std::size_t>(employees));
  int punchId = 1, leaveId = 1, otId = 1;
  for (int e = 0; e < employees; ++e) {
    Employee emp;
    emp.id = e + 1;
    emp.staff = {"Emp" + std::to_string(e + 1), std::to_string(10000 + e), "Dept" + std::to_string(e % 17)};
    const int shift = 10 + e % 3;
    for (int m = 0; m < 2; ++m) {
      TA_PaiBan row;
      // Two ids per employee without overlap: employee 1 gets 2 and 3, employee 2 gets 4 and 5.
      row.ID = emp.id * 2 + m;
      row.User_ID = emp.id;
      row.PB_Nian = c.year;
      row.PB_Yue = c.month + m;
      emp.schedules.push_back(row);
    }
    for (Date d = first; d <= last; ++d) {
      int y, mo, day;
      splitDate(d, y, mo, day);
      // The month offset picks the schedule row, 0 for March and 1 for April. This holds only
      // while both months lie in one year, so c.month may be 11 at most.
      TA_PaiBan& row = emp.schedules[static_cast<std::size_t>(mo - c.month)];
      // Day 0 gives 11 % 7 = 4, a Thursday, as 1970-01-01 was. Adding 11 also keeps the result
      // from going negative for earlier dates.
      const int weekday = static_cast<int>(((std::int64_t(d) % 7) + 11) % 7);  // 0 Sunday
      int code = shift;
      if (weekday == 0 || weekday == 6) code = -1;
      // Drawn after the weekend test, so a keys day can replace a rest day as well as a shift.
      if (rnd.below(40) == 0) code = -5;
      row.PB[static_cast<std::size_t>(day - 1)] = code;

      const std::string date = formatDate(d);
      if (code > 0 && rnd.below(12) == 0)
        emp.overtime.push_back({otId++, emp.id, rnd.below(3) == 0 ? 6 : 5, date});
      // Rest days get no leave, and because of the short circuit they use up no draw here either.
      // One leave in four is of kind 2.
      if (code != -1 && rnd.below(30) == 0) {
        emp.leave.push_back({leaveId++, emp.id, rnd.below(4) == 0 ? 2 : 1, "Annual", 0, date, "", "", "away",
                             "2009-02-20 09:00:00"});
        // A day of whole-day leave has no punches, though an overtime registration made just above
        // stays in place.
        continue;
      }
      if (code > 0 && rnd.below(15) == 0)
        emp.leave.push_back({leaveId++, emp.id, 1, "Sick", 1, date, "09:00:00", "11:30:00", "doctor",
                             "2009-02-21 09:00:00"});

      // Uniform over around - spread to around + spread, both ends included: jitter(480, 20) lies
      // between 08:00 minus and plus 20 minutes.
      auto jitter = [&](int around, int spread) { return around + rnd.below(2 * spread + 1) - spread; };
      // The id is taken after the chance of a forgotten punch, so ids have no gaps. The minute is
      // drawn by the caller before that, so a forgotten punch still uses its draw.
      auto add = [&](Date dd, int minute, int inOut) {
        if (rnd.below(25) == 0) return;  // a forgotten punch
        emp.punches.push_back({punchId++, emp.id, stamp(dd, minute), inOut});
      };
      if (code == -5) {
        // Keys days carry explicit keys, 1 for in and 2 for out, while the shift punches below all
        // carry 0.
        add(d, jitter(480, 20), 1);
        add(d, jitter(1030, 40), 2);
      } else if (shift == 10 && code > 0) {
        add(d, jitter(475, 15), 0);
        add(d, jitter(720, 10), 0);
        add(d, jitter(780, 10), 0);
        add(d, jitter(1030, 30), 0);
      } else if (shift == 11 && code > 0) {
        add(d, jitter(475, 15), 0);
        add(d, jitter(725, 6), 0);
        add(d, jitter(775, 6), 0);
        add(d, jitter(1030, 30), 0);
      } else if (shift == 12 && code > 0) {
        add(d, jitter(1310, 20), 0);
        // About 02:00 on the morning of the same date, some twenty hours before this night's
        // clock-in, so it is added out of time order.
        add(d, jitter(120, 15), 0);
        // The night ends on the next date. For the last day of the run these two punches fall on 1
        // May, outside both months.
        add(d + 1, jitter(370, 15), 0);
        add(d + 1, jitter(375, 2), 0);
      }
      // The last registration bears this date only if one was drawn today. Its punches lie around
      // 17:55 and 20:10, close to the 18:00 to 20:00 overtime period.
      if (!emp.overtime.empty() && emp.overtime.back().Date_Time == date) {
        add(d, jitter(1075, 10), 0);
        add(d, jitter(1210, 20), 0);
      }
    }
    // The run's punch set is in ascending time; punches of one day were added out of order.
    std::stable_sort(emp.punches.begin(), emp.punches.end(),
                     [](const TA_Record_Info& a, const TA_Record_Info& b) { return a.Date_Time < b.Date_Time; });
    // The leave set holds the newest registration first.
    std::stable_sort(emp.leave.begin(), emp.leave.end(),
                     [](const TA_Qing_DengJi& a, const TA_Qing_DengJi& b) { return a.DJ_Date > b.DJ_Date; });
    c.staff.push_back(std::move(emp));
  }
  return c;
}

}  // namespace tessaly::calc::company
