// Month calculation over a generated company: 5,000 employees x 2 months on one core.
#include "company.h"

#include <chrono>
#include <cstdio>

using namespace tessaly::calc;

int main(int argc, char** argv) {
  // Text that does not start with a number makes atoi return 0, which gives a run over no
  // employees.
  const int employees = argc > 1 ? std::atoi(argv[1]) : 5000;
  const auto t0 = std::chrono::steady_clock::now();
  const company::Company c = company::generate(employees, 42);
  const auto t1 = std::chrono::steady_clock::now();
  std::size_t punches = 0;
  for (const auto& e : c.staff) punches += e.punches.size();
  std::printf("company: %d employees, %zu punches, generated in %.2f s\n", employees, punches,
              std::chrono::duration<double>(t1 - t0).count());

  const MonthEngine engine(c.tables);
  const CellStyle style{1, {}};
  double best = 0, bestWithCells = 0;
  std::size_t rows = 0, cells = 0;
  // Each round times the calculation without and then with cell texts, and the fastest pass of
  // each kind is kept, which damps disturbance from other load.
  for (int round = 0; round < 3; ++round) {
    for (bool render : {false, true}) {
      const auto a = std::chrono::steady_clock::now();
      std::size_t months = 0;
      // Reset for each pass, so the printed counts describe one pass and not the sum of six. The
      // rendering pass comes last, so cells does not end at 0.
      rows = cells = 0;
      for (const auto& e : c.staff) {
        for (int m = 0; m < 2; ++m) {
          // The month is not carried into the next year: with m up to 1, the company's first month
          // must be 11 or earlier.
          MonthCall call{e.id, c.year, c.month + m, 1, daysInMonth(c.year, c.month + m), e.staff};
          const MonthResult r = engine.FenXi_Month(call, e.rows());
          rows += r.cq.size() + r.qq.size() + r.jb.size() + r.qj.size() + r.sum.size();
          if (render) {
            // What the statistics window does next: every row as the grid's cell texts.
            for (const auto& x : r.cq) cells += x.cells(style).size();
            for (const auto& x : r.qq) cells += x.cells(style).size();
            for (const auto& x : r.jb) cells += x.cells(style).size();
            for (const auto& x : r.qj) cells += x.cells(style).size();
            for (const auto& x : r.sum) cells += x.cells(style).size();
          }
          ++months;
        }
      }
      const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
      // An employee-month is one FenXi_Month call: 5,000 employees over two months make 10,000, so
      // a pass of 2 s gives 5,000 per second.
      const double rate = static_cast<double>(months) / secs;
      if (render) bestWithCells = std::max(bestWithCells, rate);
      else best = std::max(best, rate);
    }
  }
  std::printf("rows per run: %zu, cell texts per run: %zu\n", rows, cells);
  std::printf("calculation only: %.0f employee-months/s\n", best);
  std::printf("calculation and cell texts: %.0f employee-months/s\n", bestWithCells);
  // The closing figure repeats the rate that includes the cell texts, not the calculation-only
  // one.
  std::printf("calculation: %.0f employee-months/s\n", bestWithCells);
  return 0;
}
