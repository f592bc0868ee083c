/*
 * Builds the input of a month calculation in memory and runs the engine on it, so a test needs no
 * database. The constructor fills the period, shift and leave-type tables and adds a March 2009
 * schedule. A test then adds day codes, punches, overtime and leave through the helpers, which
 * append to shared lists. run() hands everything collected so far to a new engine, so input must
 * be added before that call. The static helpers pick cells, rows and punch states out of the
 * returned result.
 */
#pragma once
// A small company for month-calculation tests: one employee (ID 7) scheduled in March 2009,
// periods and shifts by name, all figures in whole minutes unless a test changes Sum_Set.

#include "month.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaly::calc::testing {

inline TA_TimeTable makePeriod(int id, std::string name, const char* sbBegin, const char* sb, const char* chiDao,
                               const char* zaoTui, const char* xb, const char* xbEnd, int kuaTian, int workM) {
  TA_TimeTable p;
  p.BD_ID = id;
  p.BD_Name = std::move(name);
  p.SB_Begin = sbBegin;
  p.SB_Time = sb;
  p.ChiDao_K = chiDao;
  p.ZaoTui_K = zaoTui;
  p.XB_Time = xb;
  p.XB_End = xbEnd;
  p.Jia_Begin = xb;
  p.BD_KuaTian = kuaTian;
  p.SB_ShuaKa = 1;
  p.XB_ShuaKa = 1;
  p.Jia_Time = 30;
  p.Work_Time_M = workM;
  // Hundredths of an hour, halves to even: 480 minutes give 48000 / 60 = 800, and 120 minutes give
  // 200. The product is formed in 128 bits so that it cannot overflow.
  p.Work_Time_H = static_cast<int>(roundHalfEven(__int128(workM) * 100, 60));
  p.Work_Time_D = 100;
  return p;
}

enum PeriodId { kDay = 1, kNight = 2, kOt = 3, kForcedOt = 4, kEarlyMorning = 5, kAfternoon = 6, kForcedDay = 7 };
enum ShiftId { kDayShift = 10, kNightShift = 11, kEarlyShift = 12, kSplitShift = 13 };

class MonthTest : public ::testing::Test {
 protected:
  static constexpr int kUser = 7;

  MonthTest() {
    tables.periods = {
        makePeriod(kDay, "Day", "07:00:00", "08:00:00", "09:00:00", "16:00:00", "17:00:00", "20:00:00", 1000000, 480),
        makePeriod(kNight, "Night", "21:00:00", "22:00:00", "22:30:00", "05:30:00", "06:00:00", "07:00:00", 1100001, 480),
        makePeriod(kOt, "OT", "17:30:00", "18:00:00", "18:30:00", "19:30:00", "20:00:00", "21:00:00", 1000000, 120),
        makePeriod(kForcedOt, "ForcedOT", "17:30:00", "18:00:00", "18:30:00", "19:30:00", "20:00:00", "21:00:00", 1000000, 120),
        makePeriod(kEarlyMorning, "Early", "23:30:00", "00:30:00", "01:00:00", "08:00:00", "08:30:00", "09:30:00", 1010000, 480),
        makePeriod(kAfternoon, "Afternoon", "12:30:00", "13:00:00", "13:30:00", "16:30:00", "17:00:00", "17:30:00", 1000000, 240),
        makePeriod(kForcedDay, "ForcedDay", "07:00:00", "08:00:00", "09:00:00", "16:00:00", "17:00:00", "20:00:00", 1000000, 540),
    };
    // period() searches tables.periods, so these flags can only be set after the list above is
    // filled; earlier the lookup would throw.
    for (int id : {kOt, kForcedOt, kForcedDay}) period(id).Be_JiaBan = 1;
    period(kForcedOt).Be_JiaBan_Xian = 1;
    period(kForcedDay).Be_JiaBan_Xian = 1;
    // Each shift has five period slots, and 0 marks an unused one. Only the split shift fills two.
    tables.shifts = {{kDayShift, "Day", {kDay, 0, 0, 0, 0}, 0},
                     {kNightShift, "Night", {kNight, 0, 0, 0, 0}, 0},
                     {kEarlyShift, "Early", {kEarlyMorning, 0, 0, 0, 0}, 0},
                     {kSplitShift, "Split", {kDay, kAfternoon, 0, 0, 0}, 0}};
    tables.sumRows.resize(9);
    tables.leaveTypes = {"Sick", "Annual"};
    schedule(2009, 3);
  }

  // The reference points into tables.periods, so a change made through it reaches the next run. An
  // unknown ID throws instead of yielding a blank period.
  TA_TimeTable& period(int id) {
    for (auto& p : tables.periods)
      if (p.BD_ID == id) return p;
    throw std::logic_error("no period");
  }
  // Finds the month's schedule or adds one, so code() may name a new month directly. Adding a
  // month can move the vector's elements, so don't keep the reference across calls for other
  // months.
  TA_PaiBan& schedule(int year, int month) {
    for (auto& s : schedules)
      if (s.PB_Nian == year && s.PB_Yue == month) return s;
    TA_PaiBan s;
    s.ID = static_cast<int>(schedules.size()) + 1;
    s.User_ID = kUser;
    s.PB_Nian = year;
    s.PB_Yue = month;
    schedules.push_back(s);
    return schedules.back();
  }
  void code(int day, int value, int year = 2009, int month = 3) {
    schedule(year, month).PB[static_cast<std::size_t>(day - 1)] = value;
  }
  void codeAll(int value, int year = 2009, int month = 3) {
    for (int d = 1; d <= daysInMonth(year, month); ++d) code(d, value, year, month);
  }
  // IDs count up from 100 in the order of the calls. Keep the returned ID to look the punch up
  // with stateOf().
  int punch(const std::string& t, int inOut = 0) {
    const int id = static_cast<int>(punches.size()) + 100;
    punches.push_back({id, kUser, t, inOut});
    return id;
  }
  void overtimeSlot(const std::string& date, int period) {
    overtime.push_back({static_cast<int>(overtime.size()) + 1, kUser, period, date});
  }
  // A whole day is stored with 0 after the type and blank times; leaveSpan() stores 1 there with
  // both times.
  void leaveDay(const std::string& date, const std::string& type, int typeMain = 1, std::string say = "r",
                std::string dj = "2009-02-01 10:00:00") {
    leave.push_back({static_cast<int>(leave.size()) + 1, kUser, typeMain, type, 0, date, "", "", say, dj});
  }
  void leaveSpan(const std::string& date, const std::string& b, const std::string& e, const std::string& type = "Sick",
                 int typeMain = 1) {
    leave.push_back({static_cast<int>(leave.size()) + 1, kUser, typeMain, type, 1, date, b, e, "r", "2009-02-01 10:00:00"});
  }
  // Items count from 1 and must stay within the nine rows the constructor made, since the index is
  // not checked.
  void units(int item, int unit, int precision, int rounding) {
    tables.sumRows[static_cast<std::size_t>(item - 1)] = {item, "", unit, precision, rounding};
  }

  // Days first to last are both day numbers of the month. No schedule is added here: for a month
  // other than March 2009, call code() or schedule() first.
  MonthResult run(int first, int last, int year = 2009, int month = 3) {
    MonthEngine engine(tables);
    MonthCall call{kUser, year, month, first, last, {"Ann", "1001", "Works"}};
    return engine.FenXi_Month(call, {schedules, leave, overtime, punches});
  }

  static std::vector<std::string> cells(const auto& row) { return row.cells(CellStyle{1, {}}); }
  static std::string col(const auto& row, int n) { return cells(row).at(static_cast<std::size_t>(n - 1)); }
  static int stateOf(const MonthResult& r, int id) {
    for (const auto& s : r.states)
      if (s.ID == id) return s.R_State;
    return -1;  // not reported
  }
  // The rows of one date.
  template <class Row>
  static std::vector<Row> on(const std::vector<Row>& rows, int day, int month = 3, int year = 2009) {
    std::vector<Row> out;
    for (const auto& r : rows)
      if (r.date == makeDate(year, month, day)) out.push_back(r);
    return out;
  }

  RunTables tables;
  std::vector<TA_PaiBan> schedules;
  std::vector<TA_Qing_DengJi> leave;
  std::vector<TA_JiaBan> overtime;
  std::vector<TA_Record_Info> punches;
};

}  // namespace tessaly::calc::testing
