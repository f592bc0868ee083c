#pragma once
// Fixtures of the set-up window tests: the personnel fixture plus builders for periods, shifts,
// schedule rows and holidays, and a fixed clock.

#include "tests/app/personnel/personnel_test_support.h"
#include "tests/support/db/fault_trigger.h"

#include <QDateTime>

namespace tessaly::testing {

class SetupTest : public PersonnelTest {
protected:
    void SetUp() override
    {
        PersonnelTest::SetUp();
        setToday(QDate(2024, 9, 15));
    }
    void TearDown() override
    {
        core::setNowForTests({});
        PersonnelTest::TearDown();
    }
    void setToday(const QDate& d)
    {
        core::setNowForTests([d] { return QDateTime(d, QTime(10, 0)); });
    }
    qint64 period(const QString& name)
    {
        c().execute("INSERT INTO TA_TimeTable (BD_Name, SB_Time, XB_Time) VALUES (?, '08:00', '17:00')", {name});
        return c().query("SELECT MAX(BD_ID) AS M FROM TA_TimeTable").number("M");
    }
    qint64 shift(const QString& name, qint64 bd1 = 0, qint64 bd2 = 0, int deleted = 0)
    {
        c().execute("INSERT INTO TA_Shift (BC_Name, BD_1, BD_2, Be_Del) VALUES (?, ?, ?, ?)", {name, bd1, bd2, deleted});
        return c().query("SELECT MAX(ID) AS M FROM TA_Shift").number("M");
    }
    void scheduleRow(qint64 user, int year, int month, int day = 0, int code = 0)
    {
        c().execute("INSERT INTO TA_PaiBan (User_ID, PB_Nian, PB_Yue) VALUES (?, ?, ?)", {user, year, month});
        if (day) c().execute(QString("UPDATE TA_PaiBan SET PB_%1 = ? WHERE User_ID = ? AND PB_Nian = ? AND PB_Yue = ?").arg(day),
                             {code, user, year, month});
    }
    void holiday(const QString& name, const QString& date)
    {
        c().execute("INSERT INTO TA_Pub_JieRi (Pub_JieRi_Name, Pub_JieRi_Date) VALUES (?, ?)", {name, date});
    }
    // PB_<day> of the employee's row for the month; "none" without a row.
    QString code(qint64 user, int year, int month, int day)
    {
        const db::Recordset rs = c().query(QString("SELECT PB_%1 FROM TA_PaiBan WHERE User_ID = ? AND PB_Nian = ? AND PB_Yue = ?").arg(day),
                                           {user, year, month});
        return rs.isEmpty() ? QStringLiteral("none") : rs.row(0).at(0).toString();
    }
    // The codes of days first..last as "d:code" joined by blanks.
    QString codes(qint64 user, int year, int month, int first, int last)
    {
        QStringList out;
        for (int d = first; d <= last; ++d) out << code(user, year, month, d);
        return out.join(' ');
    }
};

} // namespace tessaly::testing
