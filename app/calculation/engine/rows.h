#pragma once
// Result rows of the month calculation, one struct per grid. Members are typed; cells()
// gives the texts of columns 1.. in the grid's column order, ready to append as a row.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "datetime.h"
#include "figures.h"

namespace tessaly::calc {

// How dates and weekdays are written into the grids.
struct CellStyle {
  int languageNo = 0;
  // The system's short date text; ISO "yyyy-mm-dd" unless the caller supplies its own.
  std::function<std::string(Date)> shortDate;
  std::string dateText(Date d) const { return shortDate ? shortDate(d) : formatDate(d); }
};

// The employee as every result row names it.
struct Staff {
  std::string name, staffNo, deptName;
};

using DayType = std::optional<int>;  // PB_Code; empty without a schedule row
std::string dayTypeText(const DayType& t);

// Grid_CQ: one row per day and period (or leave, or holiday, or a bare day).
struct CqRow {
  Staff staff;
  Date date = 0;
  DayType dayType;
  std::string period;                 // column 7
  std::optional<int> periodKey;       // BD_ID of the row's own period; not shown
  std::optional<DateTime> sbAt;       // column 8, on-duty time plus one minute
  std::optional<DateTime> in;         // column 9
  std::optional<DateTime> xbAt;       // column 10
  std::optional<DateTime> out;        // column 11
  std::optional<DateTime> otIn, otOut;  // columns 12, 13
  Figure work, overtime, shortTime, late, early, absent, leave;  // columns 14 .. 20

  std::vector<std::string> cells(const CellStyle& style) const;
};

// Grid_QQ: one row per period with lateness, early leave or absence.
struct QqRow {
  Staff staff;
  Date date = 0;
  DayType dayType;
  std::string period;
  std::optional<int> periodKey;
  std::optional<DateTime> sbAt, in, xbAt, out;  // columns 8 .. 11
  Figure late, early, absent;                   // columns 12 .. 14

  std::vector<std::string> cells(const CellStyle& style) const;
};

// Grid_JB: one row per overtime period and per free-overtime stretch.
struct JbRow {
  Staff staff;
  Date date = 0;
  DayType dayType;
  std::string period;
  std::optional<DateTime> otIn, otOut;  // columns 8, 9
  Figure overtime;                      // column 10
  int otType = 1;                       // column 11: 1 overtime period or holiday, 0 free overtime

  std::vector<std::string> cells(const CellStyle& style) const;
};

// Grid_QJ: one row per applied leave or business trip.
struct QjRow {
  Staff staff;
  Date date = 0;
  std::string leaveType;  // Type_Zi
  bool wholeDay = true;   // unit word "Day" or "Hour"
  std::optional<DateTime> begin, end;
  Figure amount;  // columns 10, 11 and 12
  std::string reason;
  std::string registered;  // DJ_Date as stored

  std::vector<std::string> cells(const CellStyle& style) const;
};

// Grid_Sum during the calculation: one row per day.
struct SumRow {
  Staff staff;
  Date date = 0;
  DayType dayType;
  Figure work, rest, holiday;  // columns 6 .. 8, left to the run's regrouping
  Figure due, actual, absent, late, early, overtime, freeOvertime;  // columns 9 .. 15
  std::vector<Figure> leave;  // column 16 business trip, 17.. one per leave type

  std::vector<std::string> cells(const CellStyle& style) const;
};

// R_State to write back for one punch.
struct PunchState {
  int ID = 0;
  int R_State = 0;
  bool operator==(const PunchState&) const = default;
};

struct MonthResult {
  std::vector<CqRow> cq;
  std::vector<QqRow> qq;
  std::vector<JbRow> jb;
  std::vector<QjRow> qj;
  std::vector<SumRow> sum;
  std::vector<PunchState> states;
};

}  // namespace tessaly::calc
