/*
 * Gives each statistics test a filled main database on the engine under test and a SQLite settings
 * database, then points the program's shared state at both. Tests drive the window through run(),
 * which ticks staff, starts the statistics and copies the viewer's grids as plain text while the
 * viewer exists. What the run wrote is read back with stored() over the fixture's own connection,
 * apart from the one the program uses. The seeding order in SetUp matters, because later rows look
 * up the IDs of earlier ones.
 */
#pragma once
// A small company for the statistics window on either engine, with a settings database behind
// Conn_Set: departments "Assembly" (staff numbers 9 and 10, day shift) and "Paint" (11, night
// shift; 12, never ticked), a holiday, a keys day, whole-day and partial leave, overtime.
// March 2024: the 4th is a Monday.

#include "app/calculation/ta_end.h"
#include "app/calculation/ta_end_view.h"
#include "app/core/state.h"
#include "platform/ui/scripted_prompts.h"
#include "tessaly/grid/flex_grid.h"
#include "tests/support/db/test_database.h"

#include <QDateEdit>
#include <QLocale>
#include <gtest/gtest.h>

// Stands in the global namespace, where QString lives, because googletest finds PrintTo by
// argument-dependent lookup. Failed comparisons then show readable text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace tessaly::testing {

// The texts (and date cell data) of a grid, copied before the viewer closes.
struct Grid_Copy {
    std::vector<QStringList> rows;
    // One entry per row, so an index into rows fits here too.
    std::vector<QString> dates; // column 4's cell data
    int cols = 0;
    // A row out of range throws, while a column out of range gives an empty text.
    QString text(int r, int c) const { return rows.at(static_cast<std::size_t>(r)).value(c); }
    int count() const { return static_cast<int>(rows.size()); }
};
inline Grid_Copy copyOf(const grid::FlexGrid& g)
{
    Grid_Copy out;
    out.cols = g.cols();
    for (int r = 0; r < g.rows(); ++r) {
        QStringList row;
        for (int c = 0; c < g.cols(); ++c) row << g.text(r, c);
        out.rows.push_back(row);
        out.dates.push_back(g.cellData(r, 4));
    }
    return out;
}

// When the viewer is never offered, shown stays false and all six grids stay empty, which is how a
// test recognises a failed run.
struct Run_Copy {
    bool shown = false;
    Grid_Copy cq, qq, jb, qj, day, sum;
};

class StatisticsTest : public ::testing::TestWithParam<db::Engine> {
protected:
    void SetUp() override
    {
        // Clears what an earlier test in the same process may have left in the shared state.
        core::Reset_State();
        // Fixes the default locale so that formatted texts don't depend on the machine; TearDown
        // puts the system's back.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Must come before the first c(), which dereferences db.
        db = TestDatabase::create(GetParam());
        settings = TestDatabase::create(db::Engine::Sqlite, db::settingsTables());
        c().execute("INSERT INTO Sys_Info (Unit_Name, Pay_Decimal, TA_Repeat) VALUES ('Acme Works', 2, 1)");
        c().execute("INSERT INTO Sys_Operator (Op_Name, Op_Grade, Be_Delete) VALUES ('Admin', 0, 0)");
        c().execute("INSERT INTO TA_Sys (TA_Record, TA_ChiDao_Num, TA_Jia_Ping, TA_Jia_Xiu, TA_Jia_Jie) VALUES (1, 480, 100, 100, 100)");
        for (const char* t : {"Normal", "ChiDao", "ZaoTui", "GongChu", "QingJia", "KuanGong", "WaiChu", "JiaBan", "ZY_JiaBan"})
            c().execute("INSERT INTO TA_Sys_Sum (Sum_Type, Sum_Unit, Sum_Min, Sum_Ctrl) VALUES (?, 0, 1, 0)", {QString(t)});
        c().execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('Sick')");
        c().execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('Annual')");
        // The clock times rise through the period: for "Day", SB_Begin 07:00, SB_Time 08:00,
        // ChiDao_K 09:00, ZaoTui_K 16:00, XB_Time 17:00, XB_End 20:00. In "Night" they pass
        // midnight between 22:30 and 05:30.
        period("Day", "07:00:00", "08:00:00", "09:00:00", "16:00:00", "17:00:00", "20:00:00", 1000000, 0);
        period("Night", "21:00:00", "22:00:00", "22:30:00", "05:30:00", "06:00:00", "07:00:00", 1100001, 0);
        period("Evening OT", "17:30:00", "18:00:00", "18:30:00", "19:30:00", "20:00:00", "21:00:00", 1000000, 1);
        // The periods must already be stored, since a shift refers to its period by ID.
        dayShift = shift("Day", periodId("Day"));
        nightShift = shift("Night", periodId("Night"));
        // Both departments come before the staff, because staff() copies their IDs from these
        // fields.
        assembly = dept("Assembly", 1);
        paint = dept("Paint", 2);
        // Grid order (ID order): 10 first, then 9, 11, 12.
        ann = staff("Ann", 10, "Assembly");
        bob = staff("Bob", 9, "Assembly");
        cid = staff("Cid", 11, "Paint");
        dan = staff("Dan", 12, "Paint");
        c().execute("INSERT INTO TA_Pub_JieRi (Pub_JieRi_Name, Pub_JieRi_Date) VALUES ('Spring', '2024-03-05')");

        //            4          5   6   7   8
        schedule(ann, {dayShift, -2, -5, dayShift, dayShift});
        // Positive codes are TA_Shift IDs; the negative ones are literal codes, not IDs.
        schedule(bob, {dayShift, -2, dayShift, -1, dayShift});
        schedule(cid, {nightShift, -2, nightShift, nightShift, -1});
        schedule(dan, {dayShift, dayShift, dayShift, dayShift, dayShift});
        for (int d : {4, 8}) punchDay(ann, d, "07:55:00", "17:05:00");
        // These two punches are the only ones with a non-zero In_Out; the others use the default
        // 0.
        punch(ann, "2024-03-06 08:02:00", 1);
        punch(ann, "2024-03-06 17:01:00", 2);
        leave(ann, "Sick", 0, "2024-03-07");                        // whole day
        leave(ann, "Annual", 1, "2024-03-08", "09:00:00", "11:00:00"); // two hours
        // Bob's times sit around the "Day" limits: 08:10 is ten minutes after SB_Time but before
        // ChiDao_K at 09:00, and 16:30 on the 6th is half an hour before XB_Time but after
        // ZaoTui_K at 16:00.
        punchDay(bob, 4, "08:10:00", "17:00:00");
        punchDay(bob, 6, "07:50:00", "16:30:00");
        punchDay(bob, 8, "07:58:00", "20:05:00");
        c().execute("INSERT INTO TA_JiaBan (User_ID, Time_ID, Date_Time) VALUES (?, ?, '2024-03-08')", {bob, periodId("Evening OT")});
        // On the 8th Bob has three punches for two periods. 17:58 lies inside both the "Day" and
        // "Evening OT" windows, while 20:05 is past the "Day" end of 20:00 and fits only "Evening
        // OT", open until 21:00.
        punch(bob, "2024-03-08 17:58:00");
        // A night's two punches fall on consecutive dates, so punchDay, which uses one date, can't
        // write them. The night scheduled for the 7th gets no punches of its own.
        punch(cid, "2024-03-04 21:55:00");
        punch(cid, "2024-03-05 06:05:00");
        punch(cid, "2024-03-06 21:50:00");
        punch(cid, "2024-03-07 06:02:00");
        punchDay(dan, 4, "07:59:00", "17:00:00");

        auto& s = core::state();
        s.Language_No = 1;
        s.Company_Name = "Acme Works";
        s.Login_ID = 1;
        s.Login_Name = "Admin";
        s.Conn_Main = db->connectionText();
        s.Conn_Set = settings->connectionText();
        // A second connection to the same database, separate from c(). Tests rely on this to
        // change data or end the program's session while a run holds its transaction.
        s.Cn_Main = std::make_unique<db::Connection>();
        s.Cn_Main->open(db->connectionText());
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so both databases still exist while the
        // state is reset.
        core::Reset_State();
        QLocale::setDefault(QLocale::system());
    }

    db::Connection& c() { return db->conn(); }
    // Takes the highest ID as the newest, which holds while the fixture is the only writer. Names
    // can't be bound as parameters, so they are spliced into the text.
    qint64 lastId(const QString& table)
    {
        return c().query(QString("SELECT MAX(%1) AS M FROM %2").arg(table == "TA_TimeTable" ? "BD_ID" : "ID", table)).number("M");
    }
    // Arguments come in clock order, not column order, and xb fills both XB_Time and Jia_Begin.
    // The Work_Time values depend only on jiaBan (480, 800, 100 or 120, 200, 25), not on the clock
    // arguments.
    void period(const QString& name, const char* b, const char* sb, const char* chi, const char* zao, const char* xb,
                const char* e, int kua, int jiaBan)
    {
        c().execute("INSERT INTO TA_TimeTable (BD_Name, BD_KuaTian, SB_Time, XB_Time, SB_ShuaKa, XB_ShuaKa, SB_Begin, XB_End, "
                    "ChiDao_K, ZaoTui_K, BD_ZD_Jia, Jia_Time, Jia_Begin, Work_Time_M, Work_Time_H, Work_Time_D, Be_JiaBan, "
                    "Be_JiaBan_Xian, Be_Del) VALUES (?, ?, ?, ?, 1, 1, ?, ?, ?, ?, 0, 30, ?, ?, ?, ?, ?, 0, 0)",
                    {name, kua, sb, xb, b, e, chi, zao, xb, jiaBan ? 120 : 480, jiaBan ? 200 : 800, jiaBan ? 25 : 100, jiaBan});
    }
    qint64 periodId(const QString& name)
    {
        return c().query("SELECT BD_ID FROM TA_TimeTable WHERE BD_Name = ?", {name}).number("BD_ID");
    }
    qint64 shift(const QString& name, qint64 bd)
    {
        c().execute("INSERT INTO TA_Shift (BC_Name, BD_1, Be_Del) VALUES (?, ?, 0)", {name, bd});
        return lastId("TA_Shift");
    }
    qint64 dept(const QString& name, int one)
    {
        c().execute("INSERT INTO HR_Dept (Dept_Name, One_No, Dept_Level, Be_Power) VALUES (?, ?, 1, 0)", {name, one});
        return lastId("HR_Dept");
    }
    // Any department name other than "Assembly" gets Paint's ID, while the name is stored as
    // given.
    qint64 staff(const QString& name, int code, const QString& deptName)
    {
        c().execute("INSERT INTO HR_Personnel (Dept_ID, Dept_Name, Per_Name, Per_Code, Be_Power) VALUES (?, ?, ?, ?, 0)",
                    {deptName == "Assembly" ? assembly : paint, deptName, name, code});
        return lastId("HR_Personnel");
    }
    // Codes of March 4th to 8th, 2024.
    void schedule(qint64 user, const std::vector<qint64>& codes)
    {
        QString cols, marks;
        QVariantList params{user};
        for (std::size_t k = 0; k < codes.size(); ++k) {
            // The first code goes to PB_4, so five codes fill PB_4 to PB_8. Each column adds one
            // placeholder and one parameter, after the user's.
            cols += QString(", PB_%1").arg(4 + k);
            marks += ", ?";
            params << codes[k];
        }
        c().execute("INSERT INTO TA_PaiBan (User_ID, PB_Nian, PB_Yue" + cols + ") VALUES (?, 2024, 3" + marks + ")", params);
    }
    void punch(qint64 user, const QString& when, int inOut = 0)
    {
        // R_State starts at 99, so a punch whose state a run has written stands out in stored().
        c().execute("INSERT INTO TA_Record_Info (Per_ID, Date_Time, In_Out, R_State, TA_OR_AT) VALUES (?, ?, ?, 99, 0)",
                    {user, when, inOut});
    }
    void punchDay(qint64 user, int day, const char* in, const char* out)
    {
        // Pads the day to two digits: 4 gives "2024-03-04 ", ready for the time to be appended.
        const QString date = QString("2024-03-%1 ").arg(day, 2, 10, QChar('0'));
        punch(user, date + in);
        punch(user, date + out);
    }
    void leave(qint64 user, const QString& type, int js, const QString& date, const QString& b = {}, const QString& e = {})
    {
        c().execute("INSERT INTO TA_Qing_DengJi (User_ID, Type_Main, Type_Zi, Type_JS, Date_B, Time_B, Time_E, Type_Say, DJ_Date) "
                    "VALUES (?, 1, ?, ?, ?, ?, ?, 'flu', '2024-03-01 09:00:00')",
                    {user, type, js, date, b, e});
    }
    // Call it before run(). An unknown type matches no row and changes nothing.
    void setUnit(const QString& sumType, int unit)
    {
        c().execute("UPDATE TA_Sys_Sum SET Sum_Unit = ? WHERE Sum_Type = ?", {unit, sumType});
    }

    // Runs the window over from..to with the given staff numbers ticked; the viewer's grids are
    // copied when it would be shown.
    Run_Copy run(const QString& from, const QString& to, const QStringList& codes = {"10", "9", "11"})
    {
        calculation::TA_End w;
        return run(w, from, to, codes);
    }
    // Takes the window from the caller, so a test can run the same one again after a failure.
    Run_Copy run(calculation::TA_End& w, const QString& from, const QString& to, const QStringList& codes)
    {
        Run_Copy out;
        // Set anew on each run, because the lambda writes into this call's own result.
        w.Show_Viewer = [&](calculation::TA_End_View& v) {
            out.shown = true;
            out.cq = copyOf(*v.Grid_CQ);
            out.qq = copyOf(*v.Grid_QQ);
            out.jb = copyOf(*v.Grid_JB);
            out.qj = copyOf(*v.Grid_QJ);
            out.day = copyOf(*v.Grid_Day);
            out.sum = copyOf(*v.Grid_Sum);
            // Comes after the copies, so whatever the hook does to the viewer can't alter them.
            if (onViewer) onViewer(v);
        };
        w.DTPicker1->setDate(QDate::fromString(from, Qt::ISODate));
        w.DTPicker2->setDate(QDate::fromString(to, Qt::ISODate));
        // Writes every row's tick, "0" included, so none survives from an earlier run of the same
        // window. Column 4 holds the staff number, column 2 the tick.
        for (int r = 1; r < w.Grid1->rows(); ++r) w.Grid1->setText(r, 2, codes.contains(w.Grid1->text(r, 4)) ? "1" : "0");
        if (beforeRun) beforeRun();
        w.Stat_Run();
        return out;
    }
    // A query's rows as "a|b|c" texts.
    QStringList rowsOf(db::Connection& cn, const QString& sql)
    {
        const db::Recordset rs = cn.query(sql);
        QStringList out;
        for (int r = 0; r < rs.recordCount(); ++r) {
            QStringList f;
            // A NULL and an empty text both come out as an empty field.
            for (const QVariant& v : rs.row(r)) f << v.toString();
            out << f.join("|");
        }
        return out;
    }
    // Joins day results, leave results and punch states in one list, each sorted, so two runs
    // compare with a single equality. Reading through c() shows only what the run committed.
    QStringList stored()
    {
        return rowsOf(c(), "SELECT Per_Name, Per_Code, Dept_Name, QJ_Date, Sum_Type, Sum_GZ, Sum_Xiu, Sum_Jie, Sum_YD, Sum_SD, "
                           "Sum_Kuang, Sum_Chi, Sum_Tui, Sum_Jia, Sum_ZY_Jia, Sum_JiaLei_1, Sum_JiaLei_2, Sum_JiaLei_3 "
                           "FROM TA_Day_End ORDER BY Per_Code, QJ_Date") +
               rowsOf(c(), "SELECT Dept_Name, Per_Name, Per_Code, QJ_Date, QJ_Type, QJ_Unit, Time_B, Time_E, ZH_Time "
                           "FROM TA_QJ_End ORDER BY Per_Code, QJ_Date, QJ_Type") +
               rowsOf(c(), "SELECT ID, R_State FROM TA_Record_Info ORDER BY ID");
    }

    std::unique_ptr<TestDatabase> db, settings;
    qint64 dayShift = 0, nightShift = 0, assembly = 0, paint = 0, ann = 0, bob = 0, cid = 0, dan = 0;
    std::function<void(calculation::TA_End_View&)> onViewer;
    // Runs once the staff are ticked, before the run (another station's change, for example).
    std::function<void()> beforeRun;
    ui::ScriptedPrompts prompts;
    // Must follow prompts, since members are built in declaration order and this one is given a
    // reference to it.
    ui::ScopedPrompts use{prompts};
};

} // namespace tessaly::testing
