/*
 * Runs the month engine over a generated company and checks properties that must hold for any
 * data, instead of fixed expected cells. runEmployee makes the two monthly calls for one employee,
 * and rendered flattens their results to text so whole runs can be compared. The tests share one
 * company, built once for the suite, so they must leave it unchanged. Each test makes its own
 * engine from the company's tables.
 */
#include "company.h"

#include <gtest/gtest.h>

#include <map>

namespace tessaly::calc {
namespace {

// Every row of one employee's run, as the grids would receive it.
std::vector<std::string> rendered(const std::vector<MonthResult>& parts) {
  // One fixed style for all grids, so two renderings can differ only through the results. Rows
  // keep the order the engine gave them, which makes a changed order count as a difference too.
  const CellStyle style{1, {}};
  std::vector<std::string> out;
  auto add = [&](const char* grid, const std::vector<std::string>& cells) {
    std::string line = grid;
    for (const auto& c : cells) line += "\t" + c;
    out.push_back(line);
  };
  for (const auto& r : parts) {
    for (const auto& x : r.cq) add("CQ", x.cells(style));
    for (const auto& x : r.qq) add("QQ", x.cells(style));
    for (const auto& x : r.jb) add("JB", x.cells(style));
    for (const auto& x : r.qj) add("QJ", x.cells(style));
    for (const auto& x : r.sum) add("SUM", x.cells(style));
    for (const auto& s : r.states) out.push_back("R\t" + std::to_string(s.ID) + "\t" + std::to_string(s.R_State));
  }
  return out;
}

// Both calls get the employee's full rows, not just those of their month. A night shift on 31
// March needs its clock-out of 1 April, and it is left to the engine to decide which call owns a
// punch.
std::vector<MonthResult> runEmployee(const MonthEngine& engine, const company::Company& c, const company::Employee& e) {
  std::vector<MonthResult> parts;
  for (int m = 0; m < 2; ++m) {
    MonthCall call{e.id, c.year, c.month + m, 1, daysInMonth(c.year, c.month + m), e.staff};
    parts.push_back(engine.FenXi_Month(call, e.rows()));
  }
  return parts;
}

class CalcEngineInvariants : public ::testing::Test {
 protected:
  // Sixty employees give twenty for each of the three shifts. The seed is fixed, so a failure can
  // be reproduced.
  static void SetUpTestSuite() { company_ = new company::Company(company::generate(60, 20090301)); }
  static void TearDownTestSuite() { delete company_; }
  static company::Company* company_;
};
company::Company* CalcEngineInvariants::company_ = nullptr;

// Each day's totals equal the sums of its period rows, figure by figure, in every unit.
TEST_F(CalcEngineInvariants, DayTotalsEqualTheSumOfTheirRows) {
  const MonthEngine engine(company_->tables);
  int daysChecked = 0, rowsWithFigures = 0;
  for (const auto& e : company_->staff) {
    for (const auto& r : runEmployee(engine, *company_, e)) {
      // Totals are kept in integer hundredths, so the comparisons below can be exact in each unit.
      struct Sums { std::int64_t late = 0, early = 0, absent = 0, overtime = 0, leave = 0, jb1 = 0, jb0 = 0; };
      std::map<Date, Sums> byDay;
      for (const auto& row : r.cq) {
        Sums& s = byDay[row.date];
        s.late += figureValue(row.late);
        s.early += figureValue(row.early);
        s.absent += figureValue(row.absent);
        s.overtime += figureValue(row.overtime);
        s.leave += figureValue(row.leave);
        if (row.late || row.absent || row.overtime || row.leave) ++rowsWithFigures;
      }
      // The conditional picks which of the two sums to add to: type 1 is compared with the day's
      // overtime, the others with its free overtime.
      for (const auto& row : r.jb) (row.otType == 1 ? byDay[row.date].jb1 : byDay[row.date].jb0) += figureValue(row.overtime);
      for (const auto& sum : r.sum) {
        const Sums& s = byDay[sum.date];
        const std::string at = e.staff.name + " " + formatDate(sum.date);
        EXPECT_EQ(figureValue(sum.late), s.late) << at;
        EXPECT_EQ(figureValue(sum.early), s.early) << at;
        EXPECT_EQ(figureValue(sum.absent), s.absent) << at;
        // A period row has a single overtime figure, while the day splits it in two, so the parts
        // are added back together here and checked one by one against the overtime grid below.
        EXPECT_EQ(figureValue(sum.overtime) + figureValue(sum.freeOvertime), s.overtime) << at;
        EXPECT_EQ(figureValue(sum.overtime), s.jb1) << at;
        EXPECT_EQ(figureValue(sum.freeOvertime), s.jb0) << at;
        std::int64_t leave = 0;
        // The day has one column per leave type where a period row has one leave figure, so the
        // columns are added up first.
        for (const auto& f : sum.leave) leave += figureValue(f);
        EXPECT_EQ(leave, s.leave) << at;
        ++daysChecked;
      }
      // one Grid_Sum row and at least one Grid_CQ row per day
      EXPECT_EQ(byDay.size(), r.sum.size());
    }
  }
  // March has 31 days and April 30, so each of the sixty employees must have 61 day totals.
  EXPECT_EQ(daysChecked, 60 * 61);
  // Guards against passing on empty output, since sums of nothing would agree as well.
  EXPECT_GT(rowsWithFigures, 500);
}

// One engine serves both passes, so anything it carried over from one employee to the next would
// show up as a difference. The maps are keyed by employee id, which makes the comparison itself
// independent of the visiting order.
TEST_F(CalcEngineInvariants, OutputDoesNotDependOnTheOrderOfEmployees) {
  const MonthEngine engine(company_->tables);
  std::map<int, std::vector<std::string>> forward, backward;
  for (const auto& e : company_->staff) forward[e.id] = rendered(runEmployee(engine, *company_, e));
  for (auto it = company_->staff.rbegin(); it != company_->staff.rend(); ++it)
    backward[it->id] = rendered(runEmployee(engine, *company_, *it));
  EXPECT_EQ(forward, backward);
}

TEST_F(CalcEngineInvariants, EveryPunchGetsOneStateFromTheRun) {
  // Across the two calls each punch of the run is reported once, by the part that owns it.
  const MonthEngine engine(company_->tables);
  for (const auto& e : company_->staff) {
    std::map<int, int> reported;
    for (const auto& r : runEmployee(engine, *company_, e))
      for (const auto& s : r.states) ++reported[s.ID];
    for (const auto& p : e.punches) {
      const Date d = dateOf(*parseDateTime(p.Date_Time));
      // Night shifts of 30 April leave punches on 1 May, which neither call has to report. The
      // dates repeat the generator's two months and must change with them.
      const bool inRun = d >= makeDate(2009, 3, 1) && d <= makeDate(2009, 4, 30);
      if (inRun) {
        // A punch that was not reported reads as 0 from the map and fails here, just as one
        // reported twice does.
        EXPECT_EQ(reported[p.ID], 1) << p.Date_Time;
      }
    }
  }
}

}  // namespace
}  // namespace tessaly::calc
