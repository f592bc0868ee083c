// The record windows' saves while another station changes what the window loaded: the leave
// registration (its leave type and its ticked employees), the leave deletion, overtime, manual
// punches, and the deletions in the overtime and manual-punch views (the rows they listed and
// the employees they were listed under). Each station is a program process of its own driving
// the real window; between its load and its save the other station renames, renumbers, moves,
// deletes, deletes and re-adds, swaps or adds. Each case is refused with the changed-row text,
// nothing stored and the window (or view) showing what is stored now; or written exactly as the
// window showed it.

#include "load_changes.h"

#include <gtest/gtest.h>
#include <memory>

using namespace tessaly;
using tessaly::testing::Column_Texts;
using tessaly::testing::Expect_Each_Change;
using tessaly::testing::Fill_Company;
using tessaly::testing::Load_Change;
using tessaly::testing::Outcome;
using tessaly::testing::TestDatabase;

namespace {

const char* const kUser = "(SELECT ID FROM HR_Personnel WHERE Per_Code = %1)";

QString user(int code) { return QString(kUser).arg(code); }

Load_Change Refused(const char* how, const QStringList& theirs) { return {how, theirs, Outcome::Refused, {}, {}}; }
Load_Change Written(const char* how, const QStringList& theirs, const QString& check = {}, const QString& expected = {})
{
    return {how, theirs, Outcome::Written, check, expected};
}

// What the works need beyond the company: overtime periods, a second leave type, and for each
// employee leave on March 11th, overtime on the 4th and 5th and a manual punch on the 9th.
QStringList Prepared()
{
    QStringList sql;
    for (const char* name : {"OT A", "OT B"})
        sql << QString("INSERT INTO TA_TimeTable (BD_Name, SB_Time, XB_Time, Be_JiaBan, Be_Del) "
                       "VALUES ('%1', '18:00:00', '20:00:00', 1, 0)")
                   .arg(name);
    sql << "INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('Annual')";
    for (int code = 1; code <= 6; ++code) {
        sql << QString("INSERT INTO TA_Qing_DengJi (User_ID, Type_Main, Type_Zi, Type_JS, Date_B, Type_Say) "
                       "VALUES (%1, 1, 'Annual', 0, '2024-03-11', 'trip')")
                   .arg(user(code));
        for (const char* date : {"2024-03-04", "2024-03-05"})
            sql << QString("INSERT INTO TA_JiaBan (User_ID, Time_ID, Date_Time) "
                           "SELECT %1, BD_ID, '%2' FROM TA_TimeTable WHERE BD_Name = 'OT A'")
                       .arg(user(code), date);
        sql << QString("INSERT INTO TA_Record_Info (Mach_Name, Per_ID, Per_Code, Date_Time, R_State, In_Out, R_Qian, R_Qian_Type) "
                       "VALUES (0, %1, %2, '2024-03-09 08:30:00', 1, 1, 1, 1)")
                   .arg(user(code))
                   .arg(code);
    }
    return sql;
}

// The ticked employees of the window saves: every one but Staff 6.
const char* const kTicked = "1,2,3,4,5";

// What another station does to the ticked Staff 1 (staff number 1, "Assembly"), or beside it.
const Load_Change kRenamed = Refused("Staff 1 renamed", {"UPDATE HR_Personnel SET Per_Name = 'Staff 1 old' WHERE Per_Code = 1"});
const Load_Change kRenumbered = Refused("Staff 1 renumbered", {"UPDATE HR_Personnel SET Per_Code = 11 WHERE Per_Code = 1"});
const Load_Change kMoved = Refused("Staff 1 moved to another department",
                                   {"UPDATE HR_Personnel SET Dept_ID = (SELECT ID FROM HR_Dept WHERE Dept_Name = 'Paint'), "
                                    "Dept_Name = 'Paint' WHERE Per_Code = 1"});
const Load_Change kDeleted = Refused("Staff 1 deleted", {"UPDATE HR_Personnel SET Be_Power = 1 WHERE Per_Code = 1"});
const Load_Change kDeletedAndAdded =
    Refused("Staff 1 deleted and added again",
            {"UPDATE HR_Personnel SET Be_Power = 1 WHERE Per_Code = 1",
             "INSERT INTO HR_Personnel (Dept_ID, Dept_Name, Per_Name, Per_Code, Be_Power) "
             "SELECT Dept_ID, Dept_Name, Per_Name, Per_Code, 0 FROM HR_Personnel WHERE Per_Code = 1"});
const Load_Change kSwapped = Refused("Staff 1 and Staff 2 swap names and numbers",
                                     {"UPDATE HR_Personnel SET Per_Code = 0 - Per_Code WHERE Per_Code IN (1, 2)",
                                      "UPDATE HR_Personnel SET Per_Name = 'Staff 2', Per_Code = 2 WHERE Per_Code = -1",
                                      "UPDATE HR_Personnel SET Per_Name = 'Staff 1', Per_Code = 1 WHERE Per_Code = -2"});
const Load_Change kStaffAdded = Written("an employee added to a ticked one's department",
                                        {"INSERT INTO HR_Personnel (Dept_ID, Dept_Name, Per_Name, Per_Code, Be_Power) "
                                         "SELECT ID, Dept_Name, 'Staff 7', 7, 0 FROM HR_Dept WHERE Dept_Name = 'Assembly'"});
const Load_Change kOtherRenamed =
    Written("Staff 6, not ticked, renamed", {"UPDATE HR_Personnel SET Per_Name = 'Staff 6 old' WHERE Per_Code = 6"});

// Each change, a Written one checked by `check` and `expected`.
std::vector<Load_Change> Changes(std::initializer_list<Load_Change> changes, const QString& check, const QString& expected)
{
    std::vector<Load_Change> out(changes);
    for (Load_Change& c : out) {
        c.check = check;
        c.expected = expected;
    }
    return out;
}

// What the reloaded staff grid shows: every live employee.
QStringList Staff_Shown(db::Connection& c)
{
    return Column_Texts(c, "SELECT Per_Name || ' ' || Per_Code || ' ' || Dept_Name FROM HR_Personnel WHERE Be_Power = 0 ORDER BY ID");
}

// The window saves over the ticked employees: what each stores for them, and what the stored
// rows must then be.
struct Staff_Save {
    QStringList work;
    const char* table;
    const char* check;
    const char* expected;
};
const Staff_Save kLeave{{"leave", "Sick", "2024-03-12", "2024-03-12", kTicked},
                        "TA_Qing_DengJi",
                        "SELECT p.Per_Code || ' ' || q.Type_Zi FROM TA_Qing_DengJi q JOIN HR_Personnel p ON p.ID = q.User_ID "
                        "WHERE q.Date_B = '2024-03-12' ORDER BY p.ID",
                        "1 Sick|2 Sick|3 Sick|4 Sick|5 Sick"};
// Whatever another station registered on the day goes with the ticked employees' own: the
// deletion is by day, not by rows shown.
const Staff_Save kLeaveDelete{{"leave-delete", "2024-03-11", "2024-03-11", kTicked},
                              "TA_Qing_DengJi",
                              "SELECT p.Per_Code FROM TA_Qing_DengJi q JOIN HR_Personnel p ON p.ID = q.User_ID "
                              "WHERE q.Date_B = '2024-03-11' ORDER BY p.ID",
                              "6"};
const Staff_Save kOvertime{{"overtime", "2024-03-12", "2024-03-12", "OT A", kTicked},
                           "TA_JiaBan",
                           "SELECT p.Per_Code || ' ' || t.BD_Name FROM TA_JiaBan j JOIN HR_Personnel p ON p.ID = j.User_ID "
                           "JOIN TA_TimeTable t ON t.BD_ID = j.Time_ID WHERE j.Date_Time = '2024-03-12' ORDER BY p.ID",
                           "1 OT A|2 OT A|3 OT A|4 OT A|5 OT A"};
// Stored under the staff number shown: a renumbered employee's punch would count for whoever
// carries the old number.
const Staff_Save kPunch{{"punch", "2024-03-12", "08:30:00", kTicked},
                        "TA_Record_Info",
                        "SELECT r.Per_Code || ' ' || p.Per_Code FROM TA_Record_Info r JOIN HR_Personnel p ON p.ID = r.Per_ID "
                        "WHERE r.R_Qian = 1 AND r.Date_Time = '2024-03-12 08:30:00' ORDER BY p.ID",
                        "1 1|2 2|3 3|4 4|5 5"};

class RecordsLoadsStationsTest : public ::testing::TestWithParam<db::Engine> {
protected:
    std::function<std::unique_ptr<TestDatabase>()> company()
    {
        return [this] {
            auto db = TestDatabase::create(GetParam());
            Fill_Company(db->conn());
            for (const QString& sql : Prepared()) db->conn().execute(sql);
            return db;
        };
    }
    // The changes of the ticked employees: refused, the staff grid listing the staff again; or
    // written for the employees shown.
    void staffChanged(const Staff_Save& save, std::initializer_list<Load_Change> changes)
    {
        Expect_Each_Change(company(), save.work, Changes(changes, save.check, save.expected), {save.table}, Staff_Shown);
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, RecordsLoadsStationsTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

} // namespace

// Each save in two entries, so that none runs long.

TEST_P(RecordsLoadsStationsTest, LeaveRegisteredForAnEmployeeRenamedRenumberedOrMoved)
{
    staffChanged(kLeave, {kRenamed, kRenumbered, kMoved, kOtherRenamed});
}

TEST_P(RecordsLoadsStationsTest, LeaveRegisteredForAnEmployeeDeletedSwappedOrBesideOneAdded)
{
    staffChanged(kLeave, {kDeleted, kDeletedAndAdded, kSwapped, kStaffAdded});
}

// The month calculation finds a leave by its type's name byte for byte: a type renamed in case
// only, or deleted and added again in another case, left a registration of "Sick" counted under
// no type.
namespace {

class RecordsLeaveTypeStationsTest : public RecordsLoadsStationsTest {
protected:
    void typeChanged(std::initializer_list<Load_Change> changes)
    {
        Expect_Each_Change(company(), kLeave.work, Changes(changes, kLeave.check, kLeave.expected), {"TA_Qing_DengJi"},
                           [](db::Connection& c) {
                               return QStringList{"Business"} + Column_Texts(c, "SELECT QJ_Name FROM TA_QJ_Type ORDER BY ID");
                           });
    }
    const QString remove = "DELETE FROM TA_QJ_Type WHERE QJ_Name = 'Sick'";
};

INSTANTIATE_TEST_SUITE_P(Engines, RecordsLeaveTypeStationsTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

} // namespace

TEST_P(RecordsLeaveTypeStationsTest, RenamedSwappedOrBesideOneAdded)
{
    typeChanged({Refused("renamed in case only", {"UPDATE TA_QJ_Type SET QJ_Name = 'sick' WHERE QJ_Name = 'Sick'"}),
                 Refused("name swapped with another type",
                         {"UPDATE TA_QJ_Type SET QJ_Name = 'x' WHERE QJ_Name = 'Sick'",
                          "UPDATE TA_QJ_Type SET QJ_Name = 'Sick' WHERE QJ_Name = 'Annual'",
                          "UPDATE TA_QJ_Type SET QJ_Name = 'Annual' WHERE QJ_Name = 'x'"}),
                 Written("another type added", {"INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('Home')"})});
}

TEST_P(RecordsLeaveTypeStationsTest, DeletedOrDeletedAndAddedAgain)
{
    typeChanged({Refused("deleted", {remove}),
                 Refused("deleted and added again", {remove, "INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('Sick')"}),
                 Refused("deleted and added again in another case", {remove, "INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('SICK')"})});
}

TEST_P(RecordsLoadsStationsTest, LeaveDeletedForAnEmployeeRenamedRenumberedOrSwapped)
{
    staffChanged(kLeaveDelete,
                 {kRenamed, kRenumbered, kSwapped,
                  Written("leave registered for Staff 2 on the day",
                          {QString("INSERT INTO TA_Qing_DengJi (User_ID, Type_Main, Type_Zi, Type_JS, Date_B) "
                                   "VALUES (%1, 1, 'Sick', 0, '2024-03-11')")
                               .arg(user(2))})});
}

TEST_P(RecordsLoadsStationsTest, LeaveDeletedForAnEmployeeDeletedOrBesideOneAdded)
{
    staffChanged(kLeaveDelete, {kDeleted, kDeletedAndAdded, kStaffAdded});
}

TEST_P(RecordsLoadsStationsTest, OvertimeRegisteredForAnEmployeeRenamedRenumberedOrSwapped)
{
    // The period's own changes: names_stations_test.
    staffChanged(kOvertime, {kRenamed, kRenumbered, kSwapped,
                             Written("another overtime period added",
                                     {"INSERT INTO TA_TimeTable (BD_Name, Be_JiaBan, Be_Del) VALUES ('OT C', 1, 0)"})});
}

TEST_P(RecordsLoadsStationsTest, OvertimeRegisteredForAnEmployeeDeletedOrBesideOneAdded)
{
    staffChanged(kOvertime, {kDeleted, kDeletedAndAdded, kStaffAdded});
}

TEST_P(RecordsLoadsStationsTest, ManualPunchesForAnEmployeeRenamedRenumberedOrSwapped)
{
    staffChanged(kPunch, {kRenamed, kRenumbered, kSwapped});
}

TEST_P(RecordsLoadsStationsTest, ManualPunchesForAnEmployeeDeletedOrBesideOneAdded)
{
    staffChanged(kPunch, {kDeleted, kDeletedAndAdded, kStaffAdded});
}

namespace {

// The views list Staff 1's and Staff 4's rows (overtime of the 4th to the 6th; every manual
// punch) and delete them all. A refusal over a changed row lists the rows again; over a changed
// employee the view closes and the window lists its staff again.
struct View_Delete {
    QStringList work;
    const char* table;
    const char* shown; // what the view lists, as its rows are shown by the work
    const char* left;  // Staff 1's and Staff 4's rows afterwards
};
const View_Delete kOvertimeView{
    {"overtime-view-delete", "2024-03-04", "2024-03-06", "1,4"},
    "TA_JiaBan",
    "SELECT p.Per_Name || ' ' || j.Date_Time || ' ' || t.BD_Name FROM TA_JiaBan j JOIN TA_TimeTable t ON t.BD_ID = j.Time_ID "
    "JOIN HR_Personnel p ON p.ID = j.User_ID WHERE p.Per_Code IN (1, 4) AND j.Date_Time <= '2024-03-06' "
    "ORDER BY p.ID, j.Date_Time, j.ID",
    "SELECT p.Per_Code || ' ' || j.Date_Time FROM TA_JiaBan j JOIN HR_Personnel p ON p.ID = j.User_ID "
    "WHERE j.User_ID IN (SELECT ID FROM HR_Personnel WHERE Per_Code IN (1, 4)) ORDER BY p.ID, j.Date_Time"};
const View_Delete kPunchView{
    {"punch-view-delete", "1,4"},
    "TA_Record_Info",
    "SELECT p.Per_Name || ' ' || r.Date_Time FROM TA_Record_Info r JOIN HR_Personnel p ON p.ID = r.Per_ID "
    "WHERE r.R_Qian = 1 AND p.Per_Code IN (1, 4) ORDER BY p.ID, r.Date_Time, r.ID",
    "SELECT r.Per_Code || ' ' || r.Date_Time FROM TA_Record_Info r WHERE r.R_Qian = 1 "
    "AND r.Per_ID IN (SELECT ID FROM HR_Personnel WHERE Per_Code IN (1, 4)) ORDER BY r.Per_ID, r.Date_Time"};

class RecordsViewDeleteStationsTest : public RecordsLoadsStationsTest {
protected:
    // Changes of the listed rows; a written one leaves `left` for Staff 1 and Staff 4.
    void rowsChanged(const View_Delete& view, std::initializer_list<Load_Change> changes, const QString& left = {})
    {
        Expect_Each_Change(company(), view.work, Changes(changes, view.left, left), {view.table},
                           [&](db::Connection& c) { return Column_Texts(c, view.shown); });
    }
    void staffChanged(const View_Delete& view, std::initializer_list<Load_Change> changes)
    {
        Expect_Each_Change(company(), view.work, Changes(changes, view.left, ""), {view.table}, Staff_Shown);
    }
    const QString registration =
        "INSERT INTO TA_JiaBan (User_ID, Time_ID, Date_Time) SELECT %1, BD_ID, '%2' FROM TA_TimeTable WHERE BD_Name = '%3'";
    const QString overtime1 = QString("User_ID = %1 AND Date_Time = '2024-03-04'").arg(user(1));
    const QString punch = "INSERT INTO TA_Record_Info (Mach_Name, Per_ID, Per_Code, Date_Time, R_State, In_Out, R_Qian, "
                          "R_Qian_Type) VALUES (0, %1, 1, '%2', 1, 1, 1, 1)";
    const QString punch1 = "R_Qian = 1 AND Per_Code = 1";
};

INSTANTIATE_TEST_SUITE_P(Engines, RecordsViewDeleteStationsTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

} // namespace

TEST_P(RecordsViewDeleteStationsTest, OvertimeAfterAListedRegistrationWasDeletedOrReplaced)
{
    rowsChanged(kOvertimeView,
                {Refused("a listed registration deleted", {"DELETE FROM TA_JiaBan WHERE " + overtime1}),
                 Refused("a listed registration deleted and registered again",
                         {"DELETE FROM TA_JiaBan WHERE " + overtime1, registration.arg(user(1), "2024-03-04", "OT A")}),
                 Refused("a listed registration given another period",
                         {"UPDATE TA_JiaBan SET Time_ID = (SELECT BD_ID FROM TA_TimeTable WHERE BD_Name = 'OT B') WHERE " +
                          overtime1})});
}

TEST_P(RecordsViewDeleteStationsTest, OvertimeAfterItsPeriodWasRenamedOrARegistrationAdded)
{
    rowsChanged(kOvertimeView,
                {Refused("the listed period renamed", {"UPDATE TA_TimeTable SET BD_Name = 'OT A old' WHERE BD_Name = 'OT A'"}),
                 Written("a registration added in the range", {registration.arg(user(1), "2024-03-06", "OT B")})},
                "1 2024-03-06");
}

TEST_P(RecordsViewDeleteStationsTest, OvertimeAfterAnEmployeeChanged)
{
    staffChanged(kOvertimeView, {kRenamed, kRenumbered, kOtherRenamed});
}

TEST_P(RecordsViewDeleteStationsTest, ManualPunchesAfterAListedOneWasDeletedOrMoved)
{
    rowsChanged(kPunchView, {Refused("a listed punch deleted", {"DELETE FROM TA_Record_Info WHERE " + punch1}),
                             Refused("a listed punch deleted and added again",
                                     {"DELETE FROM TA_Record_Info WHERE " + punch1, punch.arg(user(1), "2024-03-09 08:30:00")}),
                             Refused("a listed punch moved to another time",
                                     {"UPDATE TA_Record_Info SET Date_Time = '2024-03-09 08:45:00' WHERE " + punch1})});
}

TEST_P(RecordsViewDeleteStationsTest, ManualPunchesAfterOneWasAddedOrAStateRewrittenOrAnEmployeeChanged)
{
    rowsChanged(kPunchView, {Written("a manual punch added", {punch.arg(user(1), "2024-03-10 08:30:00")})},
                "1 2024-03-10 08:30:00");
    // A statistics run rewrites punch states, which the view does not show.
    rowsChanged(kPunchView, {Written("a listed punch's state rewritten", {"UPDATE TA_Record_Info SET R_State = 5 WHERE " + punch1})});
    staffChanged(kPunchView, {kRenumbered});
}
