#pragma once
// FenXi_Month: one employee's month part, from the loaded rows of the run to the rows of the
// result grids and the punch states to write back.

#include <span>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "bounds.h"
#include "figures.h"
#include "rows.h"
#include "tables.h"

namespace tessaly::calc {

// Rows loaded once per run and shared by every employee.
struct RunTables {
  std::vector<TA_TimeTable> periods;  // all rows, deleted ones included
  std::vector<TA_Shift> shifts;       // all rows, deleted ones included
  TA_Sys rules;
  std::vector<TA_Sys_Sum> sumRows;      // ascending ID
  std::vector<TA_Pub_JieRi> holidays;   // date -> name
  std::vector<std::string> leaveTypes;  // QJ_Name of TA_QJ_Type in ID order
};

// One employee's rows of the run (rows of other employees are ignored).
struct EmployeeRows {
  std::span<const TA_PaiBan> schedules;
  std::span<const TA_Qing_DengJi> leave;    // newest DJ_Date first
  std::span<const TA_JiaBan> overtime;      // set order
  std::span<const TA_Record_Info> punches;  // ascending Date_Time
};

struct MonthCall {
  int userId = 0;
  int year = 0, month = 0;
  int firstDay = 1, lastDay = 1;
  Staff staff;
};

// Stored data the calculation cannot work with (a period key without a period row, a time
// that is no time); the run reports it and stops, as for any failed read.
class CalcError : public std::runtime_error {
 public:
  // What is unusable, for a text in the operator's language: a punch's date-time, a period key
  // without its row, a period's on- or off-duty time, its free overtime start, a leave
  // registration's begin or end.
  enum class Kind { PunchTime, PeriodMissing, PeriodTimes, PeriodFreeOvertime, LeaveTimes };

  CalcError(Kind kind, std::int64_t id, std::string value = {});
  Kind kind() const { return kind_; }
  std::int64_t id() const { return id_; }          // the row's key
  const std::string& value() const { return value_; } // the stored text that is unusable, where one is

 private:
  Kind kind_;
  std::int64_t id_;
  std::string value_;
};

class MonthEngine {
 public:
  explicit MonthEngine(RunTables tables);

  // Calculates days firstDay..lastDay of (year, month). Throws CalcError on unusable data and
  // std::invalid_argument on a day range outside the month.
  MonthResult FenXi_Month(const MonthCall& call, const EmployeeRows& rows) const;

  const SumSet& sumSet() const { return sumSet_; }
  const TA_Sys& rules() const { return rules_; }
  const std::vector<std::string>& leaveTypes() const { return leaveTypes_; }

  struct Period {
    TA_TimeTable row;
    PeriodTimes times;
  };
  const Period* period(int bdId) const;
  const TA_Shift* shift(int id) const;
  const std::string* holiday(Date d) const;

 private:
  std::vector<Period> periods_;
  std::unordered_map<int, std::size_t> periodIndex_;
  std::vector<TA_Shift> shifts_;
  std::unordered_map<int, std::size_t> shiftIndex_;
  TA_Sys rules_;
  SumSet sumSet_;
  std::unordered_map<Date, std::string> holidays_;
  std::vector<std::string> leaveTypes_;
};

}  // namespace tessaly::calc
