// Each save of the personnel windows while another station changes what the window loaded. The
// station (a program process of its own) loads the real window, its save waits for the lock this
// test holds, the other station renames, renumbers, deletes, deletes and re-adds, swaps, moves or
// adds, and commits; then the save goes on. A change the save depends on refuses it with the
// changed-row text, nothing stored, and the window shows what is stored now; a change beside it is
// written exactly as the window showed it. One table per window save (docs/loads.md, "Personnel").

#include "load_changes.h"

#include <gtest/gtest.h>
#include <memory>

using namespace tessaly;
using tessaly::testing::Column_Texts;
using tessaly::testing::Expect_Each_Change;
using tessaly::testing::Load_Change;
using tessaly::testing::Outcome;
using tessaly::testing::TestDatabase;

namespace {

const QString kBadgeSheet = QStringLiteral(IMPORT_FIXTURES "/badge.xlsx"); // Ida 301 Assembly B-301, Jan 302 Paint B-302

// What the personnel windows write.
const QStringList kTables = {"HR_Dept", "HR_Personnel", "HR_Custom_Main"};

// Departments Assembly (One_No 1, staff 1-3), Paint (2, staff 4-6) and the empty Stores (3); the
// fields Badge (slot 3, "B-" and the staff number for each employee) and Shoe (slot 5) open.
std::unique_ptr<TestDatabase> company(db::Engine engine)
{
    auto db = TestDatabase::create(engine);
    db::Connection& c = db->conn();
    tessaly::testing::Fill_Company(c);
    c.execute("INSERT INTO HR_Dept (Dept_Name, One_No, Dept_Level, Be_Power) VALUES ('Stores', 3, 1, 0)");
    for (int n = 1; n <= 20; ++n)
        c.execute("INSERT INTO HR_Custom_Main (Custom_No, Custom_Name, Sort_HR, Sort_TA, Sort_AC, Sort_Pay, Be_Open) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?)",
                  {n, n == 3 ? QString("Badge") : n == 5 ? QString("Shoe") : QString("Empty%1").arg(n), n, n, n, n,
                   n == 3 || n == 5 ? 1 : 0});
    c.execute("UPDATE HR_Personnel SET Custom_3 = 'B-' || Per_Code");
    return db;
}

// The other station's statements.
QStringList renameDept(const QString& from, const QString& to)
{
    return {QString("UPDATE HR_Dept SET Dept_Name = '%1' WHERE Dept_Name = '%2'").arg(to, from)};
}
QStringList deleteDept(const QString& name)
{
    return {QString("UPDATE HR_Dept SET Be_Power = 1 WHERE Dept_Name = '%1'").arg(name)};
}
// Deleted, and a new department of its name put at its place (level 1, its One_No).
QStringList readdDept(const QString& name, int one)
{
    return deleteDept(name) + QStringList{QString("INSERT INTO HR_Dept (Dept_Name, One_No, Dept_Level, Be_Power) "
                                                  "VALUES ('%1', %2, 1, 0)")
                                              .arg(name)
                                              .arg(one)};
}
QStringList swapDepts(const QString& a, const QString& b)
{
    return renameDept(a, "swapping") + renameDept(b, a) + renameDept("swapping", b);
}
QStringList moveDept(const QString& name)
{
    return {QString("UPDATE HR_Dept SET One_No = 7 WHERE Dept_Name = '%1'").arg(name)};
}
QStringList setField(int slot, int open, const QString& name)
{
    return {QString("UPDATE HR_Custom_Main SET Be_Open = %1, Custom_Name = '%2' WHERE Custom_No = %3").arg(open).arg(name).arg(slot)};
}
QStringList addStaff(const QString& name, int code, const QString& dept)
{
    return {QString("INSERT INTO HR_Personnel (Dept_ID, Dept_Name, Per_Name, Per_Code, Be_Power) "
                    "SELECT ID, Dept_Name, '%1', %2, 0 FROM HR_Dept WHERE Dept_Name = '%3' AND Be_Power = 0")
                .arg(name)
                .arg(code)
                .arg(dept)};
}
QStringList setStaff(int code, const QString& assignments)
{
    return {QString("UPDATE HR_Personnel SET %1 WHERE Per_Code = %2").arg(assignments).arg(code)};
}
// "Staff n" of Assembly deleted, and a new employee of his name and number added.
QStringList readdStaff(int code)
{
    return setStaff(code, "Be_Power = 1") + addStaff(QString("Staff %1").arg(code), code, "Assembly");
}
// "Staff a" and "Staff b" exchange their names and numbers.
QStringList swapStaff(int a, int b)
{
    return setStaff(a, "Per_Code = 0, Per_Name = 'x'") + setStaff(b, QString("Per_Code = %1, Per_Name = 'Staff %1'").arg(a)) +
           setStaff(0, QString("Per_Code = %1, Per_Name = 'Staff %1'").arg(b));
}

// What the reloaded windows show.
QStringList tree(db::Connection& c)
{
    return QStringList{"Acme Works"} +
           Column_Texts(c, "SELECT Dept_Name FROM HR_Dept WHERE Be_Power = 0 ORDER BY One_No, Two_No, Three_No, Four_No, ID");
}
QStringList slotNames(db::Connection& c)
{
    return Column_Texts(c, "SELECT CASE WHEN Be_Open = 1 THEN Custom_Name ELSE '' END FROM HR_Custom_Main ORDER BY Custom_No");
}
QStringList openFields(db::Connection& c)
{
    return Column_Texts(c, "SELECT Custom_Name FROM HR_Custom_Main WHERE Be_Open = 1 ORDER BY Custom_No");
}
QStringList staffList(db::Connection& c)
{
    return Column_Texts(c, "SELECT Per_Name || ':' || Per_Code || ':' || Dept_Name FROM HR_Personnel WHERE Be_Power = 0 "
                           "ORDER BY ID");
}
QStringList choices(db::Connection& c) { return QStringList{"Name", "Staff No", "Dept"} + openFields(c); }

class PersonnelLoadsTest : public ::testing::TestWithParam<db::Engine> {
protected:
    void expect(const QStringList& work, const std::vector<Load_Change>& changes,
                const std::function<QStringList(db::Connection&)>& shownNow)
    {
        Expect_Each_Change([this] { return company(GetParam()); }, work, changes, kTables, shownNow);
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, PersonnelLoadsTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

} // namespace

// HR_Dept's add under a department: its node's ID, place and name.
TEST_P(PersonnelLoadsTest, ADepartmentAddedUnderAParentRenamedOrDeletedMeanwhile)
{
    expect({"add-dept", "Welding", "Assembly"},
           {
               {"renamed", renameDept("Assembly", "Assembly old")},
               {"deleted", deleteDept("Assembly")},
               {"deleted and added again at its place", readdDept("Assembly", 1)},
           },
           tree);
}

TEST_P(PersonnelLoadsTest, ADepartmentAddedUnderAParentSwappedOrMovedMeanwhile)
{
    expect({"add-dept", "Welding", "Assembly"},
           {
               {"swapped names with another", swapDepts("Assembly", "Paint")},
               {"moved", moveDept("Assembly")},
               {"given another department below it",
                {"INSERT INTO HR_Dept (Dept_Name, One_No, Two_No, Dept_Level, Be_Power) VALUES ('Plating', 1, 1, 2, 0)"},
                Outcome::Written,
                "SELECT Dept_Name || ':' || Two_No FROM HR_Dept WHERE One_No = 1 AND Two_No > 0 ORDER BY Two_No",
                "Plating:1|Welding:2"},
           },
           tree);
}

// HR_Dept's rename: the node's department, and the employees' copies of its name.
TEST_P(PersonnelLoadsTest, ADepartmentRenamedAfterAnotherStationChangedIt)
{
    expect({"rename-dept", "Paint", "Coating"},
           {
               {"renamed", renameDept("Paint", "Paint old")},
               {"deleted and added again at its place", readdDept("Paint", 2)},
               {"swapped names with another", swapDepts("Paint", "Assembly")},
               {"given another employee", addStaff("Pia", 70, "Paint"), Outcome::Written,
                "SELECT Per_Name FROM HR_Personnel WHERE Dept_Name = 'Coating' ORDER BY ID",
                "Staff 4|Staff 5|Staff 6|Pia"},
           },
           tree);
}

// HR_Dept's delete: the node's department.
TEST_P(PersonnelLoadsTest, ADepartmentDeletedAfterAnotherStationChangedIt)
{
    expect({"delete-dept", "Stores"},
           {
               {"renamed", renameDept("Stores", "Stores old")},
               {"deleted and added again at its place", readdDept("Stores", 3)},
               {"swapped names with one that has staff", swapDepts("Stores", "Paint")},
               {"beside a department added",
                {"INSERT INTO HR_Dept (Dept_Name, One_No, Dept_Level, Be_Power) VALUES ('Depot', 4, 1, 0)"},
                Outcome::Written, "SELECT Dept_Name FROM HR_Dept WHERE Be_Power = 1 ORDER BY ID", "Stores"},
           },
           tree);
}

// HR_Emp_System: a slot opened as shown closed, a slot closed as shown open under its name.
TEST_P(PersonnelLoadsTest, ACustomFieldOpenedAfterAnotherStationChangedIt)
{
    expect({"open-field", "4", "Locker"},
           {
               {"opened", setField(4, 1, "Pass")},
               {"opened and closed again", setField(4, 1, "Pass") + setField(4, 0, ""), Outcome::Written,
                "SELECT Custom_Name FROM HR_Custom_Main WHERE Be_Open = 1 ORDER BY Custom_No", "Badge|Locker|Shoe"},
           },
           slotNames);
}

TEST_P(PersonnelLoadsTest, ACustomFieldClosedAfterAnotherStationChangedIt)
{
    expect({"close-field", "3"},
           {
               {"renamed", setField(3, 1, "Pass")},
               {"swapped names with another", setField(3, 1, "Shoe") + setField(5, 1, "Badge")},
               {"closed and opened again under its name", setField(3, 0, "") + setField(3, 1, "Badge"), Outcome::Written,
                "SELECT Be_Open || ':' || Custom_Name || ':' || (SELECT COUNT(*) FROM HR_Personnel WHERE Custom_3 <> '') "
                "FROM HR_Custom_Main WHERE Custom_No = 3",
                "0::0"},
           },
           slotNames);
}

// HR_Employee_A_U's add: the clicked department (its ID and name; where the tree shows it is not
// written) and the open fields the editor shows.
TEST_P(PersonnelLoadsTest, AnEmployeeAddedWhileAnotherStationChangedItsDepartmentOrFields)
{
    expect({"add-staff", "Zed", "50", "Assembly"},
           {
               {"a field renamed", setField(3, 1, "Pass")},
               {"a field opened", setField(6, 1, "Pass")},
               {"the department moved", moveDept("Assembly"), Outcome::Written,
                "SELECT Per_Name || ':' || Dept_ID || ':' || Dept_Name FROM HR_Personnel WHERE Per_Code = 50",
                "Zed:1:Assembly"},
               {"another employee added to the department", addStaff("Xia", 60, "Assembly"), Outcome::Written,
                "SELECT Per_Name FROM HR_Personnel WHERE Dept_Name = 'Assembly' ORDER BY ID",
                "Staff 1|Staff 2|Staff 3|Xia|Zed"},
           },
           openFields);
}

// HR_Employee's Modify, then the editor's save: the employee's row as the register listed it.
TEST_P(PersonnelLoadsTest, AnEmployeeModifiedAfterAnotherStationChangedHim)
{
    expect({"modify-staff", "2", "Stan"},
           {
               {"renamed", setStaff(2, "Per_Name = 'Sam'")},
               {"renumbered", setStaff(2, "Per_Code = 20")},
               {"moved to another department", setStaff(2, "Dept_ID = 2, Dept_Name = 'Paint'")},
               {"his field renamed", setField(3, 1, "Pass")},
           },
           staffList);
}

TEST_P(PersonnelLoadsTest, AnEmployeeModifiedAfterAnotherStationDeletedOrSwappedHim)
{
    expect({"modify-staff", "2", "Stan"},
           {
               {"deleted", setStaff(2, "Be_Power = 1")},
               {"deleted and added again", readdStaff(2)},
               {"swapped with another", swapStaff(2, 3)},
               {"beside another employee added", addStaff("Xia", 60, "Assembly"), Outcome::Written,
                "SELECT Per_Name || ':' || Custom_3 FROM HR_Personnel WHERE Per_Code = 2", "Stan:B-2"},
           },
           staffList);
}

// HR_Employee's Delete: the employee's row as the register listed it.
TEST_P(PersonnelLoadsTest, AnEmployeeDeletedAfterAnotherStationChangedHim)
{
    expect({"delete-staff", "2"},
           {
               {"renamed", setStaff(2, "Per_Name = 'Sam'")},
               {"renumbered", setStaff(2, "Per_Code = 20")},
               {"deleted and added again", readdStaff(2)},
           },
           staffList);
}

TEST_P(PersonnelLoadsTest, AnEmployeeDeletedAfterAnotherStationSwappedHim)
{
    expect({"delete-staff", "2"},
           {
               {"swapped with another", swapStaff(2, 3)},
               {"beside another employee added", addStaff("Xia", 60, "Assembly"), Outcome::Written,
                "SELECT Per_Name FROM HR_Personnel WHERE Be_Power = 1 ORDER BY ID", "Staff 2"},
           },
           staffList);
}

// HR_Employee_Load: the departments its check found for the sheet's rows.
TEST_P(PersonnelLoadsTest, StaffImportedAfterAnotherStationChangedTheirDepartments)
{
    expect({"import-staff", kBadgeSheet, "Badge"},
           {
               {"a department renamed", renameDept("Assembly", "Assembly old")},
               {"a department deleted and added again", readdDept("Assembly", 1)},
               {"two departments swapped names", swapDepts("Assembly", "Paint")},
               {"beside a department added",
                {"INSERT INTO HR_Dept (Dept_Name, One_No, Dept_Level, Be_Power) VALUES ('Depot', 4, 1, 0)"},
                Outcome::Written,
                "SELECT Per_Name || ':' || Dept_Name || ':' || Custom_3 FROM HR_Personnel WHERE Per_Code > 300 "
                "ORDER BY Per_Code",
                "Ida:Assembly:B-301|Jan:Paint:B-302"},
           },
           choices);
}

// HR_Employee_Load: the field its mapping list offered, by its slot.
TEST_P(PersonnelLoadsTest, StaffImportedAfterAnotherStationChangedTheMappedField)
{
    expect({"import-staff", kBadgeSheet, "Badge"},
           {
               {"the field renamed", setField(3, 1, "Pass")},
               {"the field closed", setField(3, 0, "")},
               {"the field moved to another slot", setField(3, 0, "") + setField(6, 1, "Badge")},
               {"beside a field opened", setField(6, 1, "Pass"), Outcome::Written,
                "SELECT Per_Name || ':' || Custom_3 || ':' || COALESCE(Custom_6, '') FROM HR_Personnel WHERE Per_Code > 300 "
                "ORDER BY Per_Code",
                "Ida:B-301:|Jan:B-302:"},
           },
           choices);
}
