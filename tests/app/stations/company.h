#pragma once
// A small company that several stations share, on either engine: departments "Assembly" (staff
// numbers 1 to 3) and "Paint" (4 to 6), all on the day shift from March 4th to 8th, 2024 (the 4th
// is a Monday), with punches on each of those days but the 8th for 1 and 4, a sick day for 2 and
// 5 (rows of TA_QJ_End) and the operator "Admin". Built the same way each time, so two databases hold the same keys.

#include "platform/db/connection.h"

#include <QString>
#include <QStringList>
#include <algorithm>

namespace tessaly::testing {

inline void Fill_Company(db::Connection& c)
{
    c.execute("INSERT INTO Sys_Info (Unit_Name, Pay_Decimal, TA_Repeat) VALUES ('Acme Works', 2, 1)");
    c.execute("INSERT INTO Sys_Operator (Op_Name, Op_Grade, Be_Delete) VALUES ('Admin', 0, 0)");
    c.execute("INSERT INTO TA_Sys (TA_Record, TA_ChiDao_Num, TA_Jia_Ping, TA_Jia_Xiu, TA_Jia_Jie) VALUES (1, 480, 100, 100, 100)");
    for (const char* t : {"Normal", "ChiDao", "ZaoTui", "GongChu", "QingJia", "KuanGong", "WaiChu", "JiaBan", "ZY_JiaBan"})
        c.execute("INSERT INTO TA_Sys_Sum (Sum_Type, Sum_Unit, Sum_Min, Sum_Ctrl) VALUES (?, 0, 1, 0)", {QString(t)});
    c.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('Sick')");
    c.execute("INSERT INTO TA_TimeTable (BD_Name, BD_KuaTian, SB_Time, XB_Time, SB_ShuaKa, XB_ShuaKa, SB_Begin, XB_End, "
              "ChiDao_K, ZaoTui_K, BD_ZD_Jia, Jia_Time, Jia_Begin, Work_Time_M, Work_Time_H, Work_Time_D, Be_JiaBan, "
              "Be_JiaBan_Xian, Be_Del) VALUES ('Day', 1000000, '08:00:00', '17:00:00', 1, 1, '07:00:00', '20:00:00', "
              "'09:00:00', '16:00:00', 0, 30, '17:00:00', 480, 800, 100, 0, 0, 0)");
    const qint64 period = c.query("SELECT MAX(BD_ID) AS M FROM TA_TimeTable").number("M");
    c.execute("INSERT INTO TA_Shift (BC_Name, BD_1, Be_Del) VALUES ('Day', ?, 0)", {period});
    const qint64 shift = c.query("SELECT MAX(ID) AS M FROM TA_Shift").number("M");
    for (int d = 0; d < 2; ++d) {
        const QString dept = d == 0 ? "Assembly" : "Paint";
        c.execute("INSERT INTO HR_Dept (Dept_Name, One_No, Dept_Level, Be_Power) VALUES (?, ?, 1, 0)", {dept, d + 1});
        const qint64 deptId = c.query("SELECT MAX(ID) AS M FROM HR_Dept").number("M");
        for (int k = 1; k <= 3; ++k) {
            const int code = d * 3 + k;
            c.execute("INSERT INTO HR_Personnel (Dept_ID, Dept_Name, Per_Name, Per_Code, Be_Power) VALUES (?, ?, ?, ?, 0)",
                      {deptId, dept, QString("Staff %1").arg(code), code});
            const qint64 user = c.query("SELECT MAX(ID) AS M FROM HR_Personnel").number("M");
            c.execute("INSERT INTO TA_PaiBan (User_ID, PB_Nian, PB_Yue, PB_4, PB_5, PB_6, PB_7, PB_8) "
                      "VALUES (?, 2024, 3, ?, ?, ?, ?, ?)",
                      {user, shift, shift, shift, shift, shift});
            for (int day = 4; day <= 8; ++day) {
                if (code % 3 == 2 && day == 6) continue; // the sick day
                if (code % 3 == 1 && day == 8) continue; // their terminal not collected yet
                // Minutes vary by staff, so one staff number's rows never match another's.
                const QString date = QString("2024-03-%1 ").arg(day, 2, 10, QChar('0'));
                for (const QString& time : {QString("07:5%1:00").arg(code), QString("17:0%1:00").arg(code)})
                    c.execute("INSERT INTO TA_Record_Info (Per_ID, Per_Code, Date_Time, In_Out, R_State, TA_OR_AT) "
                              "VALUES (?, ?, ?, 0, 99, 0)",
                              {user, code, date + time});
            }
            if (code % 3 == 2)
                c.execute("INSERT INTO TA_Qing_DengJi (User_ID, Type_Main, Type_Zi, Type_JS, Date_B, Time_B, Time_E, "
                          "Type_Say, DJ_Date) VALUES (?, 1, 'Sick', 0, '2024-03-06', ?, ?, 'flu', '2024-03-01 09:00:00')",
                          {user, QString(), QString()});
        }
    }
}

// The rows of a table without its keys (two stations may hand keys out in either order), sorted,
// each as "TABLE: field|field|..."; the columns named in `skip` are left out too.
inline QStringList Table_Rows(db::Connection& c, const QString& table, const QStringList& skip = {})
{
    const db::Recordset rs = c.query(QString("SELECT * FROM %1").arg(table));
    QStringList rows;
    for (int r = 0; r < rs.recordCount(); ++r) {
        QStringList fields;
        for (int f = 0; f < rs.fieldCount(); ++f) {
            const QString name = rs.fieldName(f);
            if (name.compare("ID", Qt::CaseInsensitive) == 0 || skip.contains(name, Qt::CaseInsensitive)) continue;
            fields << rs.row(r).at(static_cast<std::size_t>(f)).toString();
        }
        rows << table + ": " + fields.join('|');
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The rows of the tables the statistics run and the collection write (Table_Rows).
inline QStringList Stored_Rows(db::Connection& c)
{
    QStringList out;
    for (const char* table : {"TA_QJ_End", "TA_Day_End", "TA_Record_Info"}) out << Table_Rows(c, table);
    return out;
}

} // namespace tessaly::testing
