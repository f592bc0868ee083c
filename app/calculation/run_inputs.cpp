/*
 * Checks a date range and splits it by month, then reads from the database what a statistics run
 * needs, so the calculation can work from memory. The rule tables are kept in key order, while
 * schedules, leave, overtime and punches are sorted so that each employee's rows lie side by side.
 * load fills these vectors first and then records each employee's place in them as index ranges.
 * staffOf and rowsOf look up one employee in the loaded object and hand out a pointer or spans
 * into it, so what they return is valid only while that object lives and its vectors stay
 * unchanged.
 */
#include "app/calculation/run_inputs.h"
#include "platform/db/bulk_write.h"
#include "platform/db/text_order.h"

#include <algorithm>
#include <set>

namespace tessaly::calculation {
namespace {

// Zero-padded year, month and day make text comparison follow date order, which the range
// conditions below rely on when they compare date columns with these texts.
QString iso(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// Field positions of a record set, looked up once per read.
class Fields {
public:
    explicit Fields(const db::Recordset& rs) : rs_(rs) {}
    // Throws for a missing column instead of returning a negative position, which number and text
    // would turn into a huge index.
    int at(const char* name) const
    {
        const int k = rs_.fieldIndex(QString::fromLatin1(name));
        if (k < 0)
            throw db::DbError(db::messageText("查询结果中没有 \"%1\" 列。", "The record set has no field \"%1\".")
                                  .arg(QLatin1String(name)));
        return k;
    }
    // A null counts as 0. A value that does not convert directly is tried again as trimmed text,
    // and if that fails too the load stops with the value and column named, so bad data never
    // enters the calculation as a zero.
    int number(int row, int field) const
    {
        const QVariant& v = rs_.row(row)[static_cast<std::size_t>(field)];
        if (v.isNull()) return 0;
        bool ok = false;
        const int n = v.toInt(&ok);
        if (ok) return n;
        const int m = v.toString().trimmed().toInt(&ok);
        if (!ok)
            throw db::DbError(db::messageText("\"%2\" 列的值 \"%1\" 不是数字。", "The value \"%1\" of field \"%2\" is not a number.")
                                  .arg(v.toString(), rs_.fieldName(field)));
        return m;
    }
    // Null and empty text both come out as an empty string, in UTF-8; later code cannot tell them
    // apart.
    std::string text(int row, int field) const
    {
        const QVariant& v = rs_.row(row)[static_cast<std::size_t>(field)];
        return v.isNull() ? std::string() : v.toString().toStdString();
    }

private:
    // Held by reference, so the record set must outlive this object; each block of load declares
    // the set first for that reason.
    const db::Recordset& rs_;
};

// Stable grouping by employee: each employee's rows become one contiguous span, in read order.
template <typename Row, typename Key>
void group(std::vector<Row>& rows, Key key, std::unordered_map<int, std::pair<std::size_t, std::size_t>>& spans)
{
    // Stability matters: rows of one employee keep the order their query gave them, such as newest
    // DJ_Date first for leave.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) { return key(a) < key(b); });
    for (std::size_t k = 0; k < rows.size();) {
        // Finds the end of the run of equal keys. Keys 3, 3, 7 give the half-open ranges {0, 2}
        // for 3 and {2, 3} for 7.
        std::size_t e = k;
        while (e < rows.size() && key(rows[e]) == key(rows[k])) ++e;
        // Indexes rather than pointers, so the ranges stay right when the vectors are moved along
        // with their owner. After the sort a key forms a single run, so no entry is overwritten
        // within one call.
        spans[key(rows[k])] = {k, e};
        k = e;
    }
}

} // namespace

// Accepts a range that touches one or two calendar months. The parts are emptied first, so a
// refused range leaves none behind.
Range_Check Month_Parts(const QDate& from, const QDate& to, std::vector<Month_Part>& parts)
{
    parts.clear();
    if (from > to) return Range_Check::From_After_To;
    // Counts month borders crossed, not days: 2024-12-20 to 2025-01-10 is 12 + 1 - 12 = 1 and
    // passes, while 2024-01-31 to 2024-03-01 is 2 and is refused although it spans barely a month.
    const int boundaries = (to.year() - from.year()) * 12 + to.month() - from.month();
    if (boundaries >= 2) return Range_Check::Too_Many_Months;
    if (boundaries == 0) {
        parts.push_back({from.year(), from.month(), from.day(), to.day()});
    } else {
        // The first part runs to the end of its month and the second starts on day 1: 2024-12-20
        // to 2025-01-10 gives days 20 to 31 of December and 1 to 10 of January.
        parts.push_back({from.year(), from.month(), from.day(), from.daysInMonth()});
        parts.push_back({to.year(), to.month(), 1, to.day()});
    }
    return Range_Check::Ok;
}

// The month parts only widen the choice of schedule months; leave, overtime and punches are
// bounded by from and to. A failed read or conversion throws, so no half-filled object is
// returned.
Run_Inputs Run_Inputs::load(db::Connection& cn, const QDate& from, const QDate& to, const std::vector<Month_Part>& parts,
                            const std::vector<qint32>& staff)
{
    Run_Inputs in;
    calc::RunTables& t = in.tables;

    // The ticked employees by ID, live ones only: the run stores and shows each under the name,
    // number and department he has now, whatever another station changed since the picker listed
    // him, so it never deletes or replaces the results of the employee who took his number.
    {
        const std::vector<qint64> ids(staff.begin(), staff.end());
        // An ID that is gone or has Be_Power other than 0 gets no entry here, and staffOf then
        // returns null for it.
        db::runForKeys(cn, QStringLiteral("SELECT ID, Per_Name, Per_Code, Dept_Name FROM HR_Personnel "
                                          "WHERE Be_Power = 0 AND ID IN (%1)"),
                       {}, ids, 1024, [&](const db::RowReader& r) {
                           in.staff_[static_cast<qint32>(r.integer(0))] = {r.utf8(1), r.utf8(2), r.utf8(3)};
                       });
    }

    {
        const db::Recordset rs = cn.query(QStringLiteral("SELECT * FROM TA_TimeTable ORDER BY BD_ID"));
        const Fields f(rs);
        // Positions are looked up before the loop, so a missing column is reported even when the
        // table is empty.
        const int id = f.at("BD_ID"), name = f.at("BD_Name"), kua = f.at("BD_KuaTian"), sb = f.at("SB_Time"),
                  xb = f.at("XB_Time"), sbk = f.at("SB_ShuaKa"), xbk = f.at("XB_ShuaKa"), sbb = f.at("SB_Begin"),
                  xbe = f.at("XB_End"), chi = f.at("ChiDao_K"), zao = f.at("ZaoTui_K"), zd = f.at("BD_ZD_Jia"),
                  jt = f.at("Jia_Time"), jb = f.at("Jia_Begin"), wm = f.at("Work_Time_M"), wh = f.at("Work_Time_H"),
                  wd = f.at("Work_Time_D"), bj = f.at("Be_JiaBan"), bx = f.at("Be_JiaBan_Xian"), del = f.at("Be_Del");
        for (int r = 0; r < rs.recordCount(); ++r) {
            calc::TA_TimeTable p;
            p.BD_ID = f.number(r, id);
            p.BD_Name = f.text(r, name);
            p.BD_KuaTian = f.number(r, kua);
            p.SB_Time = f.text(r, sb);
            p.XB_Time = f.text(r, xb);
            p.SB_ShuaKa = f.number(r, sbk);
            p.XB_ShuaKa = f.number(r, xbk);
            p.SB_Begin = f.text(r, sbb);
            p.XB_End = f.text(r, xbe);
            p.ChiDao_K = f.text(r, chi);
            p.ZaoTui_K = f.text(r, zao);
            p.BD_ZD_Jia = f.number(r, zd);
            p.Jia_Time = f.number(r, jt);
            p.Jia_Begin = f.text(r, jb);
            p.Work_Time_M = f.number(r, wm);
            p.Work_Time_H = f.number(r, wh);
            p.Work_Time_D = f.number(r, wd);
            p.Be_JiaBan = f.number(r, bj);
            p.Be_JiaBan_Xian = f.number(r, bx);
            // Rows are not filtered on Be_Del; the flag travels with the period, and whoever uses
            // the list has to look at it.
            p.Be_Del = f.number(r, del);
            t.periods.push_back(std::move(p));
        }
    }
    {
        const db::Recordset rs = cn.query(QStringLiteral("SELECT * FROM TA_Shift ORDER BY ID"));
        const Fields f(rs);
        const int id = f.at("ID"), name = f.at("BC_Name"), del = f.at("Be_Del");
        int bd[5];
        // Columns count from 1 and the array from 0, so BD_1 lands in BD[0]. The temporary string
        // lives until the call has returned, which keeps its c_str valid.
        for (int k = 0; k < 5; ++k) bd[k] = f.at(("BD_" + std::to_string(k + 1)).c_str());
        for (int r = 0; r < rs.recordCount(); ++r) {
            calc::TA_Shift s;
            s.ID = f.number(r, id);
            s.BC_Name = f.text(r, name);
            for (int k = 0; k < 5; ++k) s.BD[static_cast<std::size_t>(k)] = f.number(r, bd[k]);
            s.Be_Del = f.number(r, del);
            t.shifts.push_back(std::move(s));
        }
    }
    {
        const db::Recordset rs = cn.query(QStringLiteral("SELECT * FROM TA_Sys ORDER BY ID"));
        // Only the row with the lowest ID is used. With an empty table the rules keep the values
        // they were constructed with.
        if (!rs.isEmpty()) {
            const Fields f(rs);
            t.rules.TA_Record = f.number(0, f.at("TA_Record"));
            t.rules.TA_ChiDao_Num = f.number(0, f.at("TA_ChiDao_Num"));
            t.rules.TA_Jia_Ping = f.number(0, f.at("TA_Jia_Ping"));
            t.rules.TA_Jia_Xiu = f.number(0, f.at("TA_Jia_Xiu"));
            t.rules.TA_Jia_Jie = f.number(0, f.at("TA_Jia_Jie"));
        }
    }
    {
        const db::Recordset rs = cn.query(QStringLiteral("SELECT * FROM TA_Sys_Sum ORDER BY ID"));
        const Fields f(rs);
        const int id = f.at("ID"), type = f.at("Sum_Type"), unit = f.at("Sum_Unit"), min = f.at("Sum_Min"),
                  ctrl = f.at("Sum_Ctrl");
        for (int r = 0; r < rs.recordCount(); ++r)
            t.sumRows.push_back({f.number(r, id), f.text(r, type), f.number(r, unit), f.number(r, min), f.number(r, ctrl)});
    }
    {
        const db::Recordset rs = cn.query(QStringLiteral("SELECT QJ_Name FROM TA_QJ_Type ORDER BY ID"));
        const Fields f(rs);
        for (int r = 0; r < rs.recordCount(); ++r) t.leaveTypes.push_back(f.text(r, 0));
    }
    {
        const db::Recordset rs = cn.query(QStringLiteral("SELECT * FROM TA_Pub_JieRi ORDER BY ID"));
        const Fields f(rs);
        const int name = f.at("Pub_JieRi_Name"), date = f.at("Pub_JieRi_Date");
        for (int r = 0; r < rs.recordCount(); ++r) t.holidays.push_back({f.text(r, name), f.text(r, date)});
    }

    // Schedules of the month parts and of the neighbouring days' months: a night period is
    // matched against the days before and after the range by their own codes.
    {
        // A set, because the parts and the neighbouring days often name the same month, and each
        // should give one condition.
        std::set<std::pair<int, int>> months;
        for (const Month_Part& p : parts) months.insert({p.year, p.month});
        // For 2024-03-01 to 2024-03-31 this adds February and April; for a range inside the month
        // it adds nothing new. It also means the WHERE clause below always has a condition.
        for (const QDate& d : {from.addDays(-1), to.addDays(1)}) months.insert({d.year(), d.month()});
        QStringList terms;
        QVariantList params;
        for (const auto& [y, m] : months) {
            terms << QStringLiteral("(PB_Nian = ? AND PB_Yue = ?)");
            // Year then month, matching the placeholders of the term just added; the two lists
            // must grow together.
            params << y << m;
        }
        const db::Recordset rs =
            cn.query(QStringLiteral("SELECT * FROM TA_PaiBan WHERE ") + terms.join(QStringLiteral(" OR ")) +
                         QStringLiteral(" ORDER BY ID"),
                     params);
        const Fields f(rs);
        const int id = f.at("ID"), user = f.at("User_ID"), y = f.at("PB_Nian"), m = f.at("PB_Yue");
        int pb[31];
        // Day d of the month is column PB_d and element d - 1.
        for (int k = 0; k < 31; ++k) pb[k] = f.at(("PB_" + std::to_string(k + 1)).c_str());
        in.schedules_.reserve(static_cast<std::size_t>(rs.recordCount()));
        for (int r = 0; r < rs.recordCount(); ++r) {
            calc::TA_PaiBan s;
            s.ID = f.number(r, id);
            s.User_ID = f.number(r, user);
            s.PB_Nian = f.number(r, y);
            s.PB_Yue = f.number(r, m);
            for (int k = 0; k < 31; ++k) s.PB[static_cast<std::size_t>(k)] = f.number(r, pb[k]);
            in.schedules_.push_back(std::move(s));
        }
    }
    {
        // Latest DJ_Date first, with ID settling ties; the grouping below preserves this order
        // within each employee.
        const db::Recordset rs = cn.query(
            QStringLiteral("SELECT * FROM TA_Qing_DengJi WHERE Date_B >= ? AND Date_B <= ? ORDER BY DJ_Date DESC, ID"),
            {iso(from), iso(to)});
        const Fields f(rs);
        const int id = f.at("ID"), user = f.at("User_ID"), main = f.at("Type_Main"), zi = f.at("Type_Zi"),
                  js = f.at("Type_JS"), db_ = f.at("Date_B"), tb = f.at("Time_B"), te = f.at("Time_E"),
                  say = f.at("Type_Say"), dj = f.at("DJ_Date");
        for (int r = 0; r < rs.recordCount(); ++r)
            in.leave_.push_back({f.number(r, id), f.number(r, user), f.number(r, main), f.text(r, zi), f.number(r, js),
                                 f.text(r, db_), f.text(r, tb), f.text(r, te), f.text(r, say), f.text(r, dj)});
    }
    {
        const db::Recordset rs = cn.query(
            QStringLiteral("SELECT * FROM TA_JiaBan WHERE Date_Time >= ? AND Date_Time <= ? ORDER BY ID"),
            {iso(from), iso(to)});
        const Fields f(rs);
        const int id = f.at("ID"), user = f.at("User_ID"), time = f.at("Time_ID"), date = f.at("Date_Time");
        for (int r = 0; r < rs.recordCount(); ++r)
            in.overtime_.push_back({f.number(r, id), f.number(r, user), f.number(r, time), f.text(r, date)});
    }
    {
        // The largest read of the run: rows go straight from the engine into the punch list, in
        // key order, which costs the engine no sort. The punches are then ordered by employee,
        // Date_Time (as the column orders its texts) and key, the order of a read by Date_Time
        // and ID grouped by employee, in a fraction of the engine's time.
        const QVariantList bounds{iso(from.addDays(-1)) + QStringLiteral(" 00:00:00"), iso(to.addDays(1)) + QStringLiteral(" 23:59:59")};
        // Reads one whole day more on each side: for 5 to 7 March, from 4 March 00:00:00 to 8
        // March 23:59:59.
        db::Statement read(cn, QStringLiteral("SELECT ID, Per_ID, Date_Time, In_Out, R_State FROM TA_Record_Info "
                                          "WHERE TA_OR_AT = 0 AND Date_Time >= ? AND Date_Time <= ? ORDER BY ID"));
        read.run(bounds, [&](const db::RowReader& r) {
            const int id = static_cast<int>(r.integer(0));
            in.punches_.push_back({id, static_cast<int>(r.integer(1)), r.utf8(2), static_cast<int>(r.integer(3))});
            // The state is kept beside the punch list as (ID, R_State), the form in which
            // Update_Punch_States takes the stored states.
            in.storedStates_.emplace_back(id, static_cast<int>(r.integer(4)));
        });
        // Read by ID; kept so whatever the engine hands back.
        if (!std::is_sorted(in.storedStates_.begin(), in.storedStates_.end()))
            std::sort(in.storedStates_.begin(), in.storedStates_.end());
        // ID is not compared: the rows arrive in ID order and the sort is stable, so punches of
        // one employee at the same time stay in that order.
        std::stable_sort(in.punches_.begin(), in.punches_.end(), [](const calc::TA_Record_Info& a, const calc::TA_Record_Info& b) {
            if (a.Per_ID != b.Per_ID) return a.Per_ID < b.Per_ID;
            return db::textOrder(a.Date_Time, b.Date_Time) < 0;
        });
    }

    // Reused for the four groupings and cleared between them; otherwise an employee's range in one
    // vector would be taken for a range in the next.
    std::unordered_map<int, std::pair<std::size_t, std::size_t>> spans;
    group(in.schedules_, [](const calc::TA_PaiBan& r) { return r.User_ID; }, spans);
    // Creates the employee's entry when needed. A kind of row he lacks keeps the range {0, 0},
    // which rowsOf turns into an empty span.
    for (auto& [id, s] : spans) in.byEmployee_[id].schedule = s;
    spans.clear();
    group(in.leave_, [](const calc::TA_Qing_DengJi& r) { return r.User_ID; }, spans);
    for (auto& [id, s] : spans) in.byEmployee_[id].leave = s;
    spans.clear();
    group(in.overtime_, [](const calc::TA_JiaBan& r) { return r.User_ID; }, spans);
    for (auto& [id, s] : spans) in.byEmployee_[id].overtime = s;
    spans.clear();
    // The punches are already sorted by employee, so this only finds the ranges and leaves their
    // time order intact.
    group(in.punches_, [](const calc::TA_Record_Info& r) { return r.Per_ID; }, spans);
    for (auto& [id, s] : spans) in.byEmployee_[id].punches = s;
    return in;
}

// Null means the employee was not among the IDs asked for or was not live at the time of loading;
// callers must check.
const calc::Staff* Run_Inputs::staffOf(qint32 id) const
{
    const auto it = staff_.find(id);
    return it == staff_.end() ? nullptr : &it->second;
}

// Copies no rows. An employee without rows of any kind gets empty spans, not an error.
calc::EmployeeRows Run_Inputs::rowsOf(int userId) const
{
    const auto it = byEmployee_.find(userId);
    if (it == byEmployee_.end()) return {};
    const Spans& s = it->second;
    auto span = [](const auto& v, const std::pair<std::size_t, std::size_t>& r) {
        // Start plus length from a half-open range: {2, 5} covers the three elements 2, 3 and 4.
        return std::span(v.data() + r.first, r.second - r.first);
    };
    // Filled by position, so this order has to follow the member order of EmployeeRows.
    return {span(schedules_, s.schedule), span(leave_, s.leave), span(overtime_, s.overtime), span(punches_, s.punches)};
}

} // namespace tessaly::calculation
