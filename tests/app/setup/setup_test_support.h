#pragma once
// Fixtures of the set-up tests: the personnel fixture's database (both engines, scripted
// prompts, a logged-in operator) with the default rows start-up writes, a fixed clock, and
// builders for periods, shifts, schedule rows and holidays.

#include "app/core/startup.h"
#include "tests/app/personnel/personnel_test_support.h"
#include "tests/support/db/fault_trigger.h"

#include <QDateTime>

namespace tessaly::testing {

class SetupTest : public PersonnelTest {
protected:
    void SetUp() override
    {
        PersonnelTest::SetUp();
        ASSERT_TRUE(core::Init_Data());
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
    // A period from on-duty to off-duty with its windows an hour around them.
    qint64 period(const QString& name, const QString& on, const QString& off, int deleted = 0)
    {
        const QTime a = QTime::fromString(on, "HH:mm"), b = QTime::fromString(off, "HH:mm");
        auto t = [](QTime x) { return x.toString("HH:mm:ss"); };
        c().execute("INSERT INTO TA_TimeTable (BD_Name, BD_KuaTian_S, BD_KuaTian, SB_Time, XB_Time, SB_ShuaKa, XB_ShuaKa, "
                    "SB_Begin, XB_End, ChiDao_K, ZaoTui_K, BD_ZD_Jia, Jia_Time, Jia_Begin, Work_Time_M, Work_Time_H, "
                    "Work_Time_D, Be_JiaBan, Be_JiaBan_Xian, Be_Del) "
                    "VALUES (?, 0, 1000000, ?, ?, 1, 1, ?, ?, ?, ?, 0, 30, ?, 480, 800, 100, 0, 0, ?)",
                    {name, t(a), t(b), t(a.addSecs(-3600)), t(b.addSecs(3600)), t(a.addSecs(3600)), t(b.addSecs(-3600)),
                     t(b), deleted});
        return c().query("SELECT MAX(BD_ID) AS M FROM TA_TimeTable").number("M");
    }
    qint64 shift(const QString& name, qint64 p1, qint64 p2 = 0, qint64 p3 = 0, int deleted = 0)
    {
        c().execute("INSERT INTO TA_Shift (BC_Name, BD_1, BD_2, BD_3, BD_4, BD_5, Be_Del) VALUES (?, ?, ?, ?, 0, 0, ?)",
                    {name, p1, p2, p3, deleted});
        return c().query("SELECT MAX(ID) AS M FROM TA_Shift").number("M");
    }
    // One row of a query as texts joined by " ".
    QString rowText(const QString& sql, const QVariantList& params = {})
    {
        const db::Recordset rs = c().query(sql, params);
        if (rs.isEmpty()) return "none";
        QStringList out;
        for (const QVariant& v : rs.row(0)) out << v.toString();
        return out.join(" ");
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
    // The codes of days first..last joined by blanks.
    QString codes(qint64 user, int year, int month, int first, int last)
    {
        QStringList out;
        for (int d = first; d <= last; ++d) out << code(user, year, month, d);
        return out.join(' ');
    }
    bool isPostgres() const { return GetParam() == db::Engine::Postgres; }
};

} // namespace tessaly::testing
