#pragma once
// What one statistics run reads from the main database: the range's month parts and every
// input row of the calculation, read once and grouped by employee so that each month call is
// handed only its own employee's rows.

#include "app/calculation/engine/month.h"
#include "platform/db/connection.h"

#include <QDate>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tessaly::calculation {

struct Month_Part {
    int year = 0, month = 0, firstDay = 1, lastDay = 1;
    bool operator==(const Month_Part&) const = default;
};

enum class Range_Check { Ok, From_After_To, Too_Many_Months };

// The month parts of From..To: one when both lie in one month, two for adjacent months
// (December and January included); refused when From is after To or the range touches three
// or more calendar months.
Range_Check Month_Parts(const QDate& from, const QDate& to, std::vector<Month_Part>& parts);

class Run_Inputs {
public:
    // Reads the rows of the run on the main connection; dates and IDs bound as values. `staff`:
    // the IDs of the ticked employees, whose name, staff number and department are read here.
    static Run_Inputs load(db::Connection& cn, const QDate& from, const QDate& to,
                           const std::vector<Month_Part>& parts, const std::vector<qint32>& staff);

    calc::RunTables tables; // moved into the engine by the caller
    // The employee's rows of each table, in the order the reads gave them.
    calc::EmployeeRows rowsOf(int userId) const;
    // A ticked employee's name, staff number and department as stored when the run read; null
    // when he was deleted (or his ID was never listed among the live staff).
    const calc::Staff* staffOf(qint32 id) const;
    // The R_State each punch of the run holds now, as (ID, R_State) by ID (an update that changes
    // nothing is skipped).
    const std::vector<std::pair<int, int>>& storedStates() const { return storedStates_; }

private:
    struct Spans {
        std::pair<std::size_t, std::size_t> schedule, leave, overtime, punches;
    };
    std::vector<calc::TA_PaiBan> schedules_;
    std::vector<calc::TA_Qing_DengJi> leave_;
    std::vector<calc::TA_JiaBan> overtime_;
    std::vector<calc::TA_Record_Info> punches_;
    std::unordered_map<int, Spans> byEmployee_;
    std::unordered_map<qint32, calc::Staff> staff_;
    std::vector<std::pair<int, int>> storedStates_;
};

} // namespace tessaly::calculation
