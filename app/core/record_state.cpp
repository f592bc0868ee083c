/*
 * Classifies one punch by reading the employee's schedule, the shifts and the periods from the
 * shared connection into plain structs and passing them to calc::Record_State. The tables are read
 * afresh for a call and nothing is kept afterwards. A missing or closed connection, an unusable
 * date, no schedule rows and an exception all end in 0, so a caller cannot tell these from a punch
 * that fits no window.
 */
#include "app/core/record_state.h"

#include "app/calculation/engine/classifier.h"
#include "app/core/state.h"

#include <QDate>
#include <vector>

namespace tessaly::core {

namespace {

std::string text(const db::Recordset& rs, const char* field)
{
    return rs.text(QLatin1String(field)).toStdString();
}

int number(const db::Recordset& rs, const QString& field)
{
    return static_cast<int>(rs.number(field));
}

} // namespace

qint32 Record_State(qint32 employeeId, const QString& punchTime)
{
    try {
        db::Connection* cn = state().Cn_Main.get();
        if (!cn || !cn->isOpen()) return 0;
        const QDate day = QDate::fromString(punchTime.left(10), QStringLiteral("yyyy-MM-dd"));
        // Just the first ten characters are checked here; the time part goes unparsed to the
        // classifier.
        if (!day.isValid()) return 0;

        // The schedule rows of the months of the day before, the day and the day after.
        const QDate before = day.addDays(-1), after = day.addDays(1);
        // For a punch on 2024-03-01 the pairs are 2024/2, 2024/3 and 2024/3; a month named twice
        // still yields its rows once, since the pairs are joined by OR. On 2024-12-31 the last
        // pair is 2025/1, which is why the year travels with the month.
        db::Recordset pb = cn->query(
            QStringLiteral("SELECT * FROM TA_PaiBan WHERE User_ID = ? AND ("
                           "(PB_Nian = ? AND PB_Yue = ?) OR (PB_Nian = ? AND PB_Yue = ?) OR "
                           "(PB_Nian = ? AND PB_Yue = ?)) ORDER BY ID"),
            {employeeId, before.year(), before.month(), day.year(), day.month(), after.year(), after.month()});
        std::vector<calc::TA_PaiBan> schedules;
        for (pb.moveFirst(); !pb.eof(); pb.moveNext()) {
            calc::TA_PaiBan row;
            row.ID = number(pb, QStringLiteral("ID"));
            row.User_ID = number(pb, QStringLiteral("User_ID"));
            row.PB_Nian = number(pb, QStringLiteral("PB_Nian"));
            row.PB_Yue = number(pb, QStringLiteral("PB_Yue"));
            // Column PB_1 lands in PB[0] and PB_31 in PB[30]; all 31 columns are read in short
            // months too.
            for (int d = 1; d <= 31; ++d) row.PB[d - 1] = number(pb, QStringLiteral("PB_%1").arg(d));
            schedules.push_back(row);
        }
        // Without a schedule there is nothing to classify against, so the shift and period queries
        // are skipped.
        if (schedules.empty()) return 0;

        // Deleted shifts and periods count too: a schedule keeps pointing at them.
        db::Recordset sh = cn->query(QStringLiteral("SELECT ID, BD_1, BD_2, BD_3, BD_4, BD_5, Be_Del FROM TA_Shift ORDER BY ID"));
        std::vector<calc::TA_Shift> shifts;
        for (sh.moveFirst(); !sh.eof(); sh.moveNext()) {
            calc::TA_Shift row;
            row.ID = number(sh, QStringLiteral("ID"));
            for (int k = 1; k <= 5; ++k) row.BD[k - 1] = number(sh, QStringLiteral("BD_%1").arg(k));
            row.Be_Del = number(sh, QStringLiteral("Be_Del"));
            shifts.push_back(row);
        }

        db::Recordset tt = cn->query(QStringLiteral(
            "SELECT BD_ID, BD_KuaTian, SB_Begin, SB_Time, ChiDao_K, ZaoTui_K, XB_Time, XB_End, Be_Del "
            "FROM TA_TimeTable ORDER BY BD_ID"));
        std::vector<calc::TA_TimeTable> periods;
        for (tt.moveFirst(); !tt.eof(); tt.moveNext()) {
            calc::TA_TimeTable row;
            row.BD_ID = number(tt, QStringLiteral("BD_ID"));
            row.BD_KuaTian = number(tt, QStringLiteral("BD_KuaTian"));
            row.SB_Begin = text(tt, "SB_Begin");
            row.SB_Time = text(tt, "SB_Time");
            row.ChiDao_K = text(tt, "ChiDao_K");
            row.ZaoTui_K = text(tt, "ZaoTui_K");
            row.XB_Time = text(tt, "XB_Time");
            row.XB_End = text(tt, "XB_End");
            row.Be_Del = number(tt, QStringLiteral("Be_Del"));
            periods.push_back(row);
        }
        const std::string punch = punchTime.toStdString();
        return calc::Record_State(employeeId, punch, schedules, shifts, periods);
    } catch (...) {
        // A failing query or a value that is no number: unclassified, nothing reported.
        return 0;
    }
}

} // namespace tessaly::core
