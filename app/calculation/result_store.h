#pragma once
// The steps after the calculation of a statistics run: the daily report derived from Grid_CQ,
// the stored leave and daily results, the per-employee summary regrouped through the settings
// database's scratch tables, the finished grids, and the hours:minutes pass.
//
// Figures are summed in exact hundredths (calc::parseNumber / calc::numberText); stored figures
// are the value x 100 with halves to even. Date cells carry their ISO date as cell data; every
// stored or sorted date is taken from there, never parsed back from the shown short form.

#include "app/calculation/engine/rows.h"
#include "platform/db/bulk_write.h"
#include "app/calculation/engine/figures.h"
#include "platform/db/connection.h"

#include <QDate>
#include <array>
#include <cstdint>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <QStringList>
#include <string>
#include <string_view>
#include <utility>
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

void Rebuild_Summary(TA_End_View& v, Store_Context& ctx);

// The steps in parts, so that the scratch tables can be written on a thread of their own (with a
// settings connection opened there) while the window's thread stores the results: rows are laid
// out where the employees are calculated, the grids filled on the window's thread only.
struct Table_Rows {
    QStringList columns;
    db::BoundValues values; // one row after another, a value per column
    std::size_t count = 0;  // rows
};
using Shared_Rows = std::shared_ptr<const Table_Rows>;
// A Temp_2 row read back: its sixteen texts and the figures of T_10 .. T_16.
struct Day_Line {
    std::array<QString, 16> texts;
    std::array<std::optional<std::int64_t>, 7> figures;
};
struct Day_Lines {
    std::vector<Day_Line> lines;      // in write order
    std::vector<std::uint32_t> order; // the lines in report order
};
// The scratch TA_Day_End rows read back, and their summary order.
struct Stored_Days {
    struct Day {
        QString name, dept, iso, type;
        qint64 code = 0;
    };
    std::vector<Day> days;                 // in key order
    int fields = 0;                        // the last field read: figures are fields 6 .. fields
    std::vector<std::int64_t> figures;     // fields - 5 per day
    std::vector<std::uint32_t> order;      // the days in summary order
};
// The cells of one result row by grid column (1 ..), with its ISO date: read from a grid, or
// the calculation's own texts before they become grid cells (the rows are then built on the
// threads that calculate).
class Row_Cells {
public:
    virtual ~Row_Cells() = default;
    virtual QString text(int col) const = 0;
    virtual std::string_view utf8(int col) const = 0; // valid while the row lives
    virtual QString iso() const = 0;
};
class Text_Row_Cells : public Row_Cells {
public:
    // cells[0] is column 1, as the grids take them.
    Text_Row_Cells(const std::vector<std::string>& cells, const QString& iso) : cells_(cells), iso_(iso) {}
    QString text(int col) const override { return QString::fromUtf8(utf8(col)); }
    std::string_view utf8(int col) const override
    {
        return col >= 1 && static_cast<std::size_t>(col) <= cells_.size() ? std::string_view(cells_[col - 1]) : std::string_view();
    }
    QString iso() const override { return iso_; }

private:
    const std::vector<std::string>& cells_;
    QString iso_;
};
// The Temp_2 columns, T_1 .. T_16.
QStringList Day_Report_Columns();
// Adds the Temp_2 row of a Grid_CQ row (none for a row without a staff number).
void Add_Day_Report_Row(Table_Rows& rows, const Row_Cells& cq);
// The TA_Day_End columns for a Grid_SUM of `columns` columns; throws beyond 14 leave types.
QStringList Day_Result_Columns(int columns, int languageNo);
// Adds the TA_Day_End row of a Grid_Sum row of `columns` columns.
void Add_Day_Result_Row(Table_Rows& rows, const Row_Cells& sum, int columns);

void Insert_Rows(db::Connection& cn, const QString& table, const Table_Rows& rows);

// The regrouping takes the scratch tables' rows as the tables hand them back: read back, or
// (what the run does) from the rows it writes there, decoded by the same code.
// Temp_2 read back in write order and ordered for the day report (`expected` rows, a hint).
Day_Lines Read_Day_Report(db::Connection& set, std::size_t expected);
// The same from the rows written, in write order.
Day_Lines Day_Lines_Of(const std::vector<Shared_Rows>& written);
void Fill_Day_Report(TA_End_View& v, Store_Context& ctx, const Day_Lines& lines);
// The rows of TA_QJ_End, from Grid_QJ.
Table_Rows Leave_Result_Rows(TA_End_View& v, Store_Context& ctx);
// The scratch TA_Day_End read back, fields up to `lastColumn` of Grid_Sum, and ordered for the
// summary; or the same from the rows written.
Stored_Days Read_Stored_Days(db::Connection& set, int lastColumn);
Stored_Days Stored_Days_Of(const std::vector<Shared_Rows>& written, int lastColumn);
void Fill_Summary(TA_End_View& v, Store_Context& ctx, const Stored_Days& days);
// The finishing of the result grids in two parts: the grids the calculation filled (once every
// row stored from them has been taken), then Grid_Day and Grid_Sum.
void Finish_Calculated_Grids(TA_End_View& v, Store_Context& ctx, int nameWidth);
void Finish_Regrouped_Grids(TA_End_View& v, Store_Context& ctx, int nameWidth);
// Rewrites the figures of every unit-2 statistic as hours:minutes, reading each key's
// TA_Sys_Sum row afresh.
void Shu_Min_Time(TA_End_View& v, db::Connection& main);

// Writes R_State for each punch, in call order (a later pair of the same punch wins); a punch
// whose stored state is already the new one is left alone.
// `stored` holds (ID, R_State) of the punches by ID.
void Update_Punch_States(db::Connection& cn, const std::vector<calc::PunchState>& states,
                         const std::vector<std::pair<int, int>>& stored);

// Deletes the rows of the staff numbers whose date column lies from..to (texts, both included).
void Delete_Staff_Range(db::Connection& cn, const QString& table, const QString& from, const QString& to,
                        const std::vector<qint64>& staffNumbers);

// A stored figure: the cell's number x 100, halves to even; an empty cell is 0.
std::int64_t Stored_Figure(const QString& cell);
std::int64_t Stored_Figure(std::string_view cell);

} // namespace tessaly::calculation
