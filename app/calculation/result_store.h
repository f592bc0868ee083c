#pragma once
// The steps after the calculation of a statistics run: the daily report derived from Grid_CQ,
// the stored leave and daily results, the per-employee summary regrouped through the settings
// database's scratch tables, the finished grids, and the hours:minutes pass.
//
// Figures are summed in exact hundredths (calc::parseNumber / calc::numberText); stored figures
// are the value x 100 with halves to even. Date cells carry their ISO date as cell data; every
// stored or sorted date is taken from there, never parsed back from the shown short form.

#include "app/calculation/engine/figures.h"
#include "platform/db/connection.h"

#include <QDate>
#include <array>
#include <cstdint>
#include <QString>
#include <functional>
#include <vector>

namespace tessaly::grid {
class FlexGrid;
}

namespace tessaly::calculation {

class TA_End_View;

// The progress of the window: restart(maximum), then step() per unit of work.
struct Run_Progress {
    std::function<void(int maximum)> restart;
    std::function<void()> step;
};

struct Store_Context {
    db::Connection* main = nullptr; // Cn_Main, inside the run's transaction
    db::Connection* set = nullptr;  // Cn_Set, inside its own transaction
    QDate from, to;
    std::vector<qint64> staffNumbers; // of the ticked employees
    QString subtotal, total;          // "小计:" / "Subtotal", "合计:" / "Total"
    int languageNo = 0;
    Run_Progress progress;
};

// The system's short date form of a date (the default locale's short format).
QString Short_Date(const QDate& d);
// Writes a date cell: the short form shown, the ISO date as cell data.
void Set_Date_Cell(grid::FlexGrid& g, int row, int col, const QDate& d);
// The ISO date of a date cell, from its cell data; throws when the cell holds no date.
QString Iso_Date_Of(const grid::FlexGrid& g, int row, int col);

// The running sums of Grid_CQ: an employee's 小计 row and the 合计 row.
using Figure_Sums = std::array<std::int64_t, 7>;
void Append_Subtotal_Row(grid::FlexGrid& cq, const QString& label, const Figure_Sums& sums);
void Append_Total_Row(grid::FlexGrid& cq, const QString& label, const Figure_Sums& sums);

void Build_Day_Report(TA_End_View& v, Store_Context& ctx);
void Store_Leave_Results(TA_End_View& v, Store_Context& ctx);
void Store_Day_Results(TA_End_View& v, Store_Context& ctx);
void Rebuild_Summary(TA_End_View& v, Store_Context& ctx);
void Finish_Result_Grids(TA_End_View& v, Store_Context& ctx, int nameWidth);
// Rewrites the figures of every unit-2 statistic as hours:minutes, reading each key's
// TA_Sys_Sum row afresh.
void Shu_Min_Time(TA_End_View& v, db::Connection& main);

// A stored figure: the cell's number x 100, halves to even; an empty cell is 0.
std::int64_t Stored_Figure(const QString& cell);

} // namespace tessaly::calculation
