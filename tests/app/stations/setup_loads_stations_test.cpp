// Every set-up save while another station changes what its window loaded: between the window's
// load and its save (the save waits for the lock this test holds), the other station renames,
// renumbers, deletes, deletes and re-adds, swaps or adds the rows the save takes from the load.
// Each case is refused with the changed-row text, stores nothing and leaves the window showing
// what is stored now; or it is written exactly as the window showed it. One table per save.

#include "load_changes.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace tessaly;
using tessaly::testing::Column_Texts;
using tessaly::testing::Expect_Each_Change;
using tessaly::testing::Fill_Company;
using tessaly::testing::Load_Change;
using tessaly::testing::Outcome;
using tessaly::testing::TestDatabase;

namespace {

// Beyond the company: a second period and shift "Late" (keys 2), a second leave type "Annual",
// and two holidays.
void Fill_Setup(db::Connection& c)
{
    c.execute("INSERT INTO TA_TimeTable (BD_Name, SB_Time, XB_Time, SB_Begin, ChiDao_K, ZaoTui_K, XB_End, Be_Del) "
              "VALUES ('Late', '12:00:00', '20:00:00', '11:00:00', '12:10:00', '19:50:00', '21:00:00', 0)");
    c.execute("INSERT INTO TA_Shift (BC_Name, BD_1, Be_Del) VALUES ('Late', 2, 0)");
    c.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('Annual')");
    c.execute("INSERT INTO TA_Pub_JieRi (Pub_JieRi_Name, Pub_JieRi_Date) VALUES ('Founders Day', '2024-03-06')");
    c.execute("INSERT INTO TA_Pub_JieRi (Pub_JieRi_Name, Pub_JieRi_Date) VALUES ('Spring Day', '2024-03-07')");
}

// Each row of a query, its columns joined by commas (a null as the empty text).
QStringList Joined(db::Connection& c, const QString& sql)
{
    QStringList out;
    const db::Recordset rs = c.query(sql);
    for (int r = 0; r < rs.recordCount(); ++r) {
        QStringList fields;
        for (const QVariant& v : rs.row(r)) fields << (v.isNull() ? QString() : v.toString());
        out << fields.join(',');
    }
    return out;
}

// A rename of `name` in `table`'s `column` to its swap with `other`, as three statements.
QStringList Swapped(const QString& table, const QString& column, const QString& name, const QString& other)
{
    return {QString("UPDATE %1 SET %2 = 'swap' WHERE %2 = '%3'").arg(table, column, name),
            QString("UPDATE %1 SET %2 = '%3' WHERE %2 = '%4'").arg(table, column, name, other),
            QString("UPDATE %1 SET %2 = '%3' WHERE %2 = 'swap'").arg(table, column, other)};
}

// What the reloaded windows show, from the database as it is now.
QStringList Periods_Shown(db::Connection& c)
{
    QStringList out;
    const db::Recordset rs = c.query("SELECT BD_Name, SB_Time, XB_Time FROM TA_TimeTable WHERE Be_Del = 0 ORDER BY BD_Name");
    for (int r = 0; r < rs.recordCount(); ++r)
        out << QString("%1,%2,%3").arg(rs.row(r).at(0).toString(), rs.row(r).at(1).toString().left(5),
                                       rs.row(r).at(2).toString().left(5));
    return out;
}
QStringList Shifts_Shown(db::Connection& c)
{
    return Joined(c, "SELECT S.BC_Name, P1.BD_Name, P2.BD_Name, P3.BD_Name FROM TA_Shift S "
                     "LEFT JOIN TA_TimeTable P1 ON P1.BD_ID = S.BD_1 LEFT JOIN TA_TimeTable P2 ON P2.BD_ID = S.BD_2 "
                     "LEFT JOIN TA_TimeTable P3 ON P3.BD_ID = S.BD_3 WHERE S.Be_Del = 0 ORDER BY S.BC_Name");
}
QStringList Rules_Shown(db::Connection& c)
{
    const db::Recordset rs = c.query("SELECT TA_Record, TA_ChiDao_Num, TA_Jia_Ping, TA_Jia_Xiu, TA_Jia_Jie FROM TA_Sys");
    QStringList out{rs.row(0).at(0).toString(), rs.row(0).at(1).toString()};
    for (int k = 2; k <= 4; ++k) out << QString::number(rs.row(0).at(static_cast<size_t>(k)).toLongLong() / 100.0, 'f', 2);
    return out;
}
QStringList Leave_Types_Shown(db::Connection& c) { return Column_Texts(c, "SELECT QJ_Name FROM TA_QJ_Type ORDER BY ID"); }
QStringList Holidays_Shown(db::Connection& c)
{
    QStringList out;
    const db::Recordset rs = c.query("SELECT Pub_JieRi_Date, Pub_JieRi_Name FROM TA_Pub_JieRi ORDER BY Pub_JieRi_Date, ID");
    for (int r = 0; r < rs.recordCount(); ++r) out << rs.row(r).at(0).toString() + "=" + rs.row(r).at(1).toString();
    return out;
}
// The schedule window's staff grid, loaded again: every live employee.
QStringList Staff_Shown(db::Connection& c)
{
    return Joined(c, "SELECT Per_Name, Per_Code, Dept_Name FROM HR_Personnel WHERE Be_Power = 0 ORDER BY ID");
}
// The month view, loaded again: the employees it opened with (keys 1 to 6) that are still live.
QStringList Month_Staff_Shown(db::Connection& c)
{
    return Joined(c, "SELECT Per_Name, Per_Code, Dept_Name FROM HR_Personnel WHERE Be_Power = 0 AND ID <= 6 ORDER BY ID");
}

const char* const kLiveShifts = "SELECT BC_Name FROM TA_Shift WHERE Be_Del = 0 ORDER BY ID";
const char* const kLivePeriods = "SELECT BD_Name FROM TA_TimeTable WHERE Be_Del = 0 ORDER BY BD_ID";
const QString kNight = "INSERT INTO TA_TimeTable (BD_Name, SB_Time, XB_Time, SB_Begin, ChiDao_K, ZaoTui_K, XB_End, Be_Del) "
                       "VALUES ('Night', '22:00:00', '06:00:00', '21:00:00', '22:10:00', '05:50:00', '07:00:00', 0)";

// The period "Day" (key 1) changed; `added` is what the live periods read after a save over an
// addition elsewhere.
std::vector<Load_Change> Period_Changes(const QString& added)
{
    const QString day = "INSERT INTO TA_TimeTable (BD_Name, SB_Time, XB_Time, SB_Begin, ChiDao_K, ZaoTui_K, XB_End, Be_Del) "
                        "VALUES ('Day', '08:00:00', '17:00:00', '07:00:00', '09:00:00', '16:00:00', '20:00:00', 0)";
    return {
        {"renamed", {"UPDATE TA_TimeTable SET BD_Name = 'Day old' WHERE BD_ID = 1"}},
        {"given other times", {"UPDATE TA_TimeTable SET SB_Time = '09:00:00' WHERE BD_ID = 1"}},
        {"deleted", {"UPDATE TA_TimeTable SET Be_Del = 1 WHERE BD_ID = 1"}},
        {"deleted and added again", {"UPDATE TA_TimeTable SET Be_Del = 1 WHERE BD_ID = 1", day}},
        {"name swapped with another", Swapped("TA_TimeTable", "BD_Name", "Day", "Late")},
        {"another added", {kNight}, Outcome::Written, kLivePeriods, added},
    };
}

// The shift "Day" (key 1, period 1) changed; `renamedPeriod` and `added` are the outcomes of a
// rename of its period and of another shift added.
std::vector<Load_Change> Shift_Changes(const Load_Change& renamedPeriod, const QString& added)
{
    const QString day = "INSERT INTO TA_Shift (BC_Name, BD_1, Be_Del) VALUES ('Day', 1, 0)";
    return {
        {"renamed", {"UPDATE TA_Shift SET BC_Name = 'Day old' WHERE ID = 1"}},
        {"given another period", {"UPDATE TA_Shift SET BD_1 = 2 WHERE ID = 1"}},
        {"deleted", {"UPDATE TA_Shift SET Be_Del = 1 WHERE ID = 1"}},
        {"deleted and added again", {"UPDATE TA_Shift SET Be_Del = 1 WHERE ID = 1", day}},
        {"name swapped with another", Swapped("TA_Shift", "BC_Name", "Day", "Late")},
        renamedPeriod,
        {"another added", {"INSERT INTO TA_Shift (BC_Name, BD_1, Be_Del) VALUES ('Night', 2, 0)"}, Outcome::Written,
         kLiveShifts, added},
    };
}

// Staff number 1 (key 1, "Staff 1" of "Assembly") changed: who the employee is (`identity`), or
// else where and whether; then the changes elsewhere, `written`, that must not refuse the save.
std::vector<Load_Change> Staff_Changes(bool identity, const std::vector<Load_Change>& written)
{
    if (identity)
        return {
            {"renamed", {"UPDATE HR_Personnel SET Per_Name = 'Staff one' WHERE ID = 1"}},
            {"renamed in case only", {"UPDATE HR_Personnel SET Per_Name = 'STAFF 1' WHERE ID = 1"}},
            {"renumbered", {"UPDATE HR_Personnel SET Per_Code = 11 WHERE ID = 1"}},
            {"staff number swapped with another",
             {"UPDATE HR_Personnel SET Per_Code = 99 WHERE ID = 1", "UPDATE HR_Personnel SET Per_Code = 1 WHERE ID = 2",
              "UPDATE HR_Personnel SET Per_Code = 2 WHERE ID = 1"}},
        };
    std::vector<Load_Change> changes{
        {"moved to another department", {"UPDATE HR_Personnel SET Dept_ID = 2, Dept_Name = 'Paint' WHERE ID = 1"}},
        {"deleted", {"UPDATE HR_Personnel SET Be_Power = 1 WHERE ID = 1"}},
        {"deleted and added again",
         {"UPDATE HR_Personnel SET Be_Power = 1 WHERE ID = 1",
          "INSERT INTO HR_Personnel (Dept_ID, Dept_Name, Per_Name, Per_Code, Be_Power) VALUES (1, 'Assembly', 'Staff 1', 1, 0)"}},
    };
    changes.insert(changes.end(), written.begin(), written.end());
    return changes;
}
const QString kStaff7 = "INSERT INTO HR_Personnel (Dept_ID, Dept_Name, Per_Name, Per_Code, Be_Power) "
                        "VALUES (1, 'Assembly', 'Staff 7', 7, 0)";
const QStringList kScheduleTables{"TA_PaiBan", "HR_Personnel"};
const QStringList kGenerate{"generate", "2024-03-04", "2024-03-10", "Day"};
// Every employee is ticked; a new one is not, and gets no month row.
const std::vector<Load_Change> kGenerateWritten{
    {"another employee added", {kStaff7}, Outcome::Written,
     "SELECT COUNT(*) FROM TA_PaiBan WHERE PB_Nian = 2024 AND PB_Yue = 3 AND PB_9 = 1", "6"},
};
const QStringList kCell{"schedule-cell", "2024-03-09", "1", "Day"};
const QString kCellCode = "SELECT PB_9 FROM TA_PaiBan WHERE User_ID = 1 AND PB_Nian = 2024 AND PB_Yue = 3";
const std::vector<Load_Change> kCellWritten{
    {"another employee renamed", {"UPDATE HR_Personnel SET Per_Name = 'Staff two' WHERE ID = 2"}, Outcome::Written,
     kCellCode, "1"},
    {"another employee added", {kStaff7}, Outcome::Written, kCellCode, "1"},
};
const QString kHolidayNames = "SELECT Pub_JieRi_Name FROM TA_Pub_JieRi ORDER BY Pub_JieRi_Date";

class SetupLoadsStationsTest : public ::testing::TestWithParam<db::Engine> {
protected:
    std::function<std::unique_ptr<TestDatabase>()> company()
    {
        return [engine = GetParam()] {
            auto db = TestDatabase::create(engine);
            Fill_Company(db->conn());
            Fill_Setup(db->conn());
            return db;
        };
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, SetupLoadsStationsTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

const QStringList kShiftTables{"TA_TimeTable", "TA_Shift"};

} // namespace

TEST_P(SetupLoadsStationsTest, APeriodModifiedAsShown)
{
    Expect_Each_Change(company(), {"modify-period", "Day"}, Period_Changes("Day|Late|Night"), kShiftTables, Periods_Shown);
}

TEST_P(SetupLoadsStationsTest, APeriodDeleted)
{
    Expect_Each_Change(company(), {"delete-period", "Day"}, Period_Changes("Late|Night"), kShiftTables, Periods_Shown);
}

TEST_P(SetupLoadsStationsTest, AShiftModifiedAsShown)
{
    // The lists showed its period under the old name.
    const Load_Change renamedPeriod{"its period renamed", {"UPDATE TA_TimeTable SET BD_Name = 'Early' WHERE BD_ID = 1"}};
    Expect_Each_Change(company(), {"save-shift", "Day"}, Shift_Changes(renamedPeriod, "Day|Late|Night"), kShiftTables,
                       Shifts_Shown);
}

TEST_P(SetupLoadsStationsTest, AShiftDeleted)
{
    // The deletion takes nothing of its periods.
    const Load_Change renamedPeriod{"its period renamed", {"UPDATE TA_TimeTable SET BD_Name = 'Early' WHERE BD_ID = 1"},
                                    Outcome::Written, kLiveShifts, "Late"};
    Expect_Each_Change(company(), {"delete-shift", "Day"}, Shift_Changes(renamedPeriod, "Late|Night"), kShiftTables,
                       Shifts_Shown);
}

TEST_P(SetupLoadsStationsTest, AShiftShownAfterAnotherStationChangedItsPeriodsIsSavedWithThem)
{
    // Between the window's load and the click on the shift: the lists never held what it has now.
    const QString periods = "SELECT P.BD_Name FROM TA_Shift S, TA_TimeTable P WHERE S.BC_Name = 'Day 2' AND S.Be_Del = 0 "
                            "AND P.BD_ID IN (S.BD_1, S.BD_2, S.BD_3) ORDER BY P.SB_Time";
    const std::vector<Load_Change> changes{
        {"a period added and given to it",
         {kNight, "UPDATE TA_Shift SET BD_2 = (SELECT MAX(BD_ID) FROM TA_TimeTable) WHERE ID = 1"},
         Outcome::Written, periods, "Day|Night"},
        {"its period renamed", {"UPDATE TA_TimeTable SET BD_Name = 'Early' WHERE BD_ID = 1"}, Outcome::Written, periods,
         "Early"},
        {"given another listed period", {"UPDATE TA_Shift SET BD_1 = 2 WHERE ID = 1"}, Outcome::Written, periods, "Late"},
    };
    Expect_Each_Change(company(), {"shift-after-change", "Day", "Day 2"}, changes, kShiftTables);
}

TEST_P(SetupLoadsStationsTest, TheRulesSavedAndALeaveTypeAdded)
{
    const std::vector<Load_Change> rules{
        {"a rule changed", {"UPDATE TA_Sys SET TA_ChiDao_Num = 400"}},
        {"a rate changed", {"UPDATE TA_Sys SET TA_Jia_Jie = 300"}},
        {"a statistic setting changed", {"UPDATE TA_Sys_Sum SET Sum_Min = 15, Sum_Unit = 0 WHERE Sum_Type = 'KuanGong'"}},
        {"a leave type added", {"INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('Trip')"}, Outcome::Written,
         "SELECT TA_Record FROM TA_Sys", "5"},
    };
    Expect_Each_Change(company(), {"save-rules", "5"}, rules, {"TA_Sys", "TA_Sys_Sum", "TA_QJ_Type"}, Rules_Shown);

    // An addition takes nothing from the list it adds to.
    const QString types = "SELECT QJ_Name FROM TA_QJ_Type ORDER BY ID";
    const std::vector<Load_Change> added{
        {"another type deleted", {"DELETE FROM TA_QJ_Type WHERE QJ_Name = 'Annual'"}, Outcome::Written, types, "Sick|Trip"},
        {"another type added", {"INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('Flu')"}, Outcome::Written, types,
         "Sick|Annual|Flu|Trip"},
    };
    Expect_Each_Change(company(), {"add-leave-type", "Trip"}, added, {"TA_QJ_Type"});
}

TEST_P(SetupLoadsStationsTest, ALeaveTypeDeleted)
{
    // "Sick" (key 1) has two registrations; names compare without case, so the type added again in
    // another case is another row.
    const std::vector<Load_Change> changes{
        {"renamed", {"UPDATE TA_QJ_Type SET QJ_Name = 'Flu' WHERE ID = 1"}},
        {"renamed in case only", {"UPDATE TA_QJ_Type SET QJ_Name = 'SICK' WHERE ID = 1"}},
        {"deleted", {"DELETE FROM TA_QJ_Type WHERE ID = 1"}},
        {"deleted and added again in other case",
         {"DELETE FROM TA_QJ_Type WHERE ID = 1", "INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('sick')"}},
        {"name swapped with another", Swapped("TA_QJ_Type", "QJ_Name", "Sick", "Annual")},
        {"another added", {"INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('Trip')"}, Outcome::Written,
         "SELECT QJ_Name FROM TA_QJ_Type ORDER BY ID", "Annual|Trip"},
    };
    Expect_Each_Change(company(), {"delete-leave-type", "Sick"}, changes, {"TA_QJ_Type", "TA_Qing_DengJi"},
                       Leave_Types_Shown);
}

TEST_P(SetupLoadsStationsTest, AHolidayDeleted)
{
    const std::vector<Load_Change> changes{
        {"renamed", {"UPDATE TA_Pub_JieRi SET Pub_JieRi_Name = 'Founding Day' WHERE ID = 1"}},
        {"renamed in case only", {"UPDATE TA_Pub_JieRi SET Pub_JieRi_Name = 'FOUNDERS DAY' WHERE ID = 1"}},
        {"moved to another day", {"UPDATE TA_Pub_JieRi SET Pub_JieRi_Date = '2024-03-08' WHERE ID = 1"}},
        {"deleted", {"DELETE FROM TA_Pub_JieRi WHERE ID = 1"}},
        {"registered again",
         {"DELETE FROM TA_Pub_JieRi WHERE ID = 1",
          "INSERT INTO TA_Pub_JieRi (Pub_JieRi_Name, Pub_JieRi_Date) VALUES ('Founders Day', '2024-03-06')"}},
        {"name swapped with another", Swapped("TA_Pub_JieRi", "Pub_JieRi_Name", "Founders Day", "Spring Day")},
        {"another added", {"INSERT INTO TA_Pub_JieRi (Pub_JieRi_Name, Pub_JieRi_Date) VALUES ('Leap Day', '2024-02-29')"},
         Outcome::Written, kHolidayNames, "Leap Day|Spring Day"},
    };
    Expect_Each_Change(company(), {"delete-holiday", "2024-03-06"}, changes, {"TA_Pub_JieRi", "TA_PaiBan"}, Holidays_Shown);
}

TEST_P(SetupLoadsStationsTest, AHolidayRegistered)
{
    // A registration takes nothing from the list: it replaces the day's holiday and marks every
    // month row there is when it writes.
    const std::vector<Load_Change> changes{
        {"the day registered meanwhile",
         {"INSERT INTO TA_Pub_JieRi (Pub_JieRi_Name, Pub_JieRi_Date) VALUES ('Other Day', '2024-03-08')"}, Outcome::Written,
         kHolidayNames, "Founders Day|Spring Day|Womens Day"},
        {"a month row added meanwhile", {"INSERT INTO TA_PaiBan (User_ID, PB_Nian, PB_Yue) VALUES (7, 2024, 3)"},
         Outcome::Written, "SELECT COUNT(*) FROM TA_PaiBan WHERE PB_8 = -2", "7"},
    };
    Expect_Each_Change(company(), {"holiday", "2024-03-08", "Womens Day"}, changes, {"TA_Pub_JieRi", "TA_PaiBan"});
}

// The generation (every employee ticked) and the month view's cell of staff number 1: who the
// employee is (name, staff number), then where and whether (department, deletion, additions).
TEST_P(SetupLoadsStationsTest, SchedulesGeneratedForStaffRenamedOrRenumbered)
{
    Expect_Each_Change(company(), kGenerate, Staff_Changes(true, kGenerateWritten), kScheduleTables, Staff_Shown);
}

TEST_P(SetupLoadsStationsTest, SchedulesGeneratedForStaffMovedDeletedOrAdded)
{
    Expect_Each_Change(company(), kGenerate, Staff_Changes(false, kGenerateWritten), kScheduleTables, Staff_Shown);
}

TEST_P(SetupLoadsStationsTest, AScheduleCellChosenForAnEmployeeRenamedOrRenumbered)
{
    Expect_Each_Change(company(), kCell, Staff_Changes(true, kCellWritten), kScheduleTables, Month_Staff_Shown);
}

TEST_P(SetupLoadsStationsTest, AScheduleCellChosenForAnEmployeeMovedDeletedOrAdded)
{
    Expect_Each_Change(company(), kCell, Staff_Changes(false, kCellWritten), kScheduleTables, Month_Staff_Shown);
}
