// A window that shows rows by name and writes them later, while another station renames, swaps,
// deletes or re-adds those names in between. Each station is a program process of its own driving
// the real window: it loads, then its save waits for the lock this test holds; the other station's
// change commits; the save must then be refused with the changed-row text, store nothing, and
// the window must show the rows as they are now.

#include "load_changes.h"

#include <gtest/gtest.h>
#include <memory>

using namespace tessaly;
using tessaly::testing::Change_Between_Load_And_Save;
using tessaly::testing::Fill_Company;
using tessaly::testing::Station_Outcome;
using tessaly::testing::TestDatabase;

namespace {

// What these windows write or name, without keys.
QStringList Rows(db::Connection& c)
{
    QStringList out;
    for (const char* table : {"TA_TimeTable", "TA_Shift", "TA_PaiBan", "TA_JiaBan", "HR_Dept", "HR_Personnel",
                              "Sys_Operator", "Sys_OP_Menu", "Sys_OP_Mach", "Sys_OP_Department"})
        out << tessaly::testing::Table_Rows(c, table);
    return out;
}

// A window, and the named row (`name`) its save acts on; `other` is a second live row of that kind.
struct Window {
    const char* what;
    QStringList work;
    QStringList prepare;   // run on the company first
    const char* table;     // the named rows' table ...
    const char* column;    // ... their name ...
    const char* deleted;   // ... what marks one deleted ...
    const char* name;
    const char* other;
    QString readd;         // ... and a new live row named `name`
    QStringList shownFirst; // what the window shows after the reload: these ...
    const char* shown;      // ... then the rows of this query (none when null)
};

const char* const kTree = "SELECT Dept_Name FROM HR_Dept WHERE Be_Power = 0 ORDER BY One_No, Two_No, Three_No, Four_No, ID";
const char* const kClerk = "INSERT INTO Sys_Operator (Op_Name, Op_Grade, Be_Delete) VALUES ('Clerk', 1, 0)";
const char* const kClerkAssembly =
    "INSERT INTO Sys_OP_Department (OP_ID, Department_ID, Be_Power) SELECT O.ID, D.ID, 1 FROM Sys_Operator O, HR_Dept D "
    "WHERE O.Op_Name = 'Clerk' AND D.Dept_Name = 'Assembly'";
// Periods with every time the editor shows.
const char* const kLate = "INSERT INTO TA_TimeTable (BD_Name, SB_Time, XB_Time, SB_Begin, ChiDao_K, ZaoTui_K, XB_End, Be_Del) "
                          "VALUES ('Late', '12:00:00', '20:00:00', '11:00:00', '12:10:00', '19:50:00', '21:00:00', 0)";
const char* const kEarlyDay = "INSERT INTO TA_TimeTable (BD_Name, SB_Time, XB_Time, SB_Begin, ChiDao_K, ZaoTui_K, XB_End, "
                              "Be_Del) VALUES ('Day', '06:00:00', '14:00:00', '05:00:00', '06:10:00', '13:50:00', '15:00:00', 0)";
const char* const kOvertime =
    "INSERT INTO TA_TimeTable (BD_Name, SB_Time, XB_Time, Be_JiaBan, Be_Del) VALUES ('%1', '18:00:00', '20:00:00', 1, 0)";

const Window kWindows[] = {
    {"shift modified", {"modify-shift", "Day"},
     {kLate},
     "TA_TimeTable", "BD_Name", "Be_Del = 1", "Day", "Late",
     kEarlyDay,
     {"None"}, "SELECT BD_Name FROM TA_TimeTable WHERE Be_Del = 0 ORDER BY BD_Name"},
    {"shift added", {"add-shift", "Office", "Day"},
     {kLate},
     "TA_TimeTable", "BD_Name", "Be_Del = 1", "Day", "Late",
     kEarlyDay,
     {"None"}, "SELECT BD_Name FROM TA_TimeTable WHERE Be_Del = 0 ORDER BY BD_Name"},
    {"operator's departments modified", {"modify-operator", "Clerk"}, {kClerk, kClerkAssembly},
     "HR_Dept", "Dept_Name", "Be_Power = 1", "Assembly", "Paint",
     "INSERT INTO HR_Dept (Dept_Name, One_No, Dept_Level, Be_Power) VALUES ('Assembly', 3, 1, 0)",
     {"Acme Works"}, kTree},
    {"operator added with every department", {"add-operator", "Keeper"}, {},
     "HR_Dept", "Dept_Name", "Be_Power = 1", "Assembly", "Paint",
     "INSERT INTO HR_Dept (Dept_Name, One_No, Dept_Level, Be_Power) VALUES ('Assembly', 3, 1, 0)",
     {"Acme Works"}, kTree},
    {"operator deleted", {"delete-operator", "Clerk"},
     {kClerk, kClerkAssembly, "INSERT INTO Sys_Operator (Op_Name, Op_Grade, Be_Delete) VALUES ('Boss', 1, 0)"},
     "Sys_Operator", "Op_Name", "Be_Delete = 1", "Clerk", "Boss", kClerk,
     {}, "SELECT Op_Name FROM Sys_Operator WHERE Be_Delete = 0 ORDER BY ID"},
    {"employee added", {"add-staff", "Dan", "77", "Assembly"}, {},
     "HR_Dept", "Dept_Name", "Be_Power = 1", "Assembly", "Paint",
     "INSERT INTO HR_Dept (Dept_Name, One_No, Dept_Level, Be_Power) VALUES ('Assembly', 3, 1, 0)",
     {"Acme Works"}, kTree},
    {"overtime registered", {"overtime", "2024-03-04", "2024-03-08", "OT A"},
     {QString(kOvertime).arg("OT A"), QString(kOvertime).arg("OT B")},
     "TA_TimeTable", "BD_Name", "Be_Del = 1", "OT A", "OT B", QString(kOvertime).arg("OT A"),
     {}, "SELECT BD_Name FROM TA_TimeTable WHERE Be_Del = 0 AND Be_JiaBan = 1 ORDER BY BD_ID"},
    {"schedules generated", {"generate", "2024-03-04", "2024-03-10", "Day"},
     {"INSERT INTO TA_Shift (BC_Name, BD_1, Be_Del) VALUES ('Late', 0, 0)"},
     "TA_Shift", "BC_Name", "Be_Del = 1", "Day", "Late", "INSERT INTO TA_Shift (BC_Name, BD_1, Be_Del) VALUES ('Day', 0, 0)",
     {"", "", "", "", "", "", ""}, nullptr},
    {"schedule cell chosen", {"schedule-cell", "2024-03-09", "1", "Late"},
     {"INSERT INTO TA_Shift (BC_Name, BD_1, Be_Del) VALUES ('Late', 0, 0)"},
     "TA_Shift", "BC_Name", "Be_Del = 1", "Late", "Day", "INSERT INTO TA_Shift (BC_Name, BD_1, Be_Del) VALUES ('Late', 0, 0)",
     {"Staff 1", ""}, nullptr},
};

// What the other station does to the named row between the window's load and its save.
enum class Change { Rename, Swap, Delete, DeleteAndReadd, RenameAndReadd };
const std::pair<Change, const char*> kChanges[] = {{Change::Rename, "renamed"},
                                                    {Change::Swap, "name swapped with another"},
                                                    {Change::Delete, "deleted"},
                                                    {Change::DeleteAndReadd, "deleted and its name added again"},
                                                    {Change::RenameAndReadd, "renamed and its name added again"}};

QStringList statements(const Window& w, Change change)
{
    const QString t = w.table, n = w.column, name = w.name, other = w.other;
    const QString rename = QString("UPDATE %1 SET %2 = '%3 old' WHERE %2 = '%3'").arg(t, n, name);
    const QString remove = QString("UPDATE %1 SET %2 WHERE %3 = '%4'").arg(t, w.deleted, n, name);
    switch (change) {
    case Change::Rename: return {rename};
    case Change::Swap:
        return {rename, QString("UPDATE %1 SET %2 = '%3' WHERE %2 = '%4'").arg(t, n, name, other),
                QString("UPDATE %1 SET %2 = '%3' WHERE %2 = '%4 old'").arg(t, n, other, name)};
    case Change::Delete: return {remove};
    case Change::DeleteAndReadd: return {remove, w.readd};
    case Change::RenameAndReadd: return {rename, w.readd};
    }
    return {};
}

class NamesStationsTest : public ::testing::TestWithParam<db::Engine> {
protected:
    std::unique_ptr<TestDatabase> company(const Window& w)
    {
        auto db = TestDatabase::create(GetParam());
        Fill_Company(db->conn());
        for (const QString& sql : w.prepare) db->conn().execute(sql);
        return db;
    }
    // Every change of the named row between the window's load and its save: refused, nothing
    // stored, and the window showing the rows as they are now.
    void refusedAndReloaded(const char* what)
    {
        for (const Window& w : kWindows) {
            if (QString(w.what) != what) continue;
            const std::unique_ptr<TestDatabase> built = company(w);
            for (const auto& [change, how] : kChanges) {
                SCOPED_TRACE(std::string(w.what) + ", its " + w.table + " row " + how);
                const QStringList theirs = statements(w, change);
                // What the other station's change alone leaves.
                QStringList expected;
                {
                    auto db = TestDatabase::copyOf(*built);
                    for (const QString& sql : theirs) db->conn().execute(sql);
                    expected = Rows(db->conn());
                }
                auto db = TestDatabase::copyOf(*built);
                const Station_Outcome out = Change_Between_Load_And_Save(db->connectionText(), w.work, theirs);
                EXPECT_EQ(out.result, "failed: " + db::changedRowText()) << out.said.toStdString();
                EXPECT_EQ(Rows(db->conn()), expected);
                QStringList shown = w.shownFirst;
                if (w.shown) shown << tessaly::testing::Column_Texts(db->conn(), w.shown);
                EXPECT_TRUE(out.lines.contains("shown: " + shown.join('|'))) << out.said.toStdString();
            }
            return;
        }
        FAIL() << "no window " << what;
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, NamesStationsTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

} // namespace

TEST_P(NamesStationsTest, AShiftSavedWithAPeriodChangedMeanwhile)
{
    refusedAndReloaded("shift modified");
    refusedAndReloaded("shift added");
}

TEST_P(NamesStationsTest, AnOperatorsDepartmentRightsSavedOverADepartmentChangedMeanwhile)
{
    refusedAndReloaded("operator's departments modified");
    refusedAndReloaded("operator added with every department");
}

TEST_P(NamesStationsTest, AnOperatorDeletedAfterAnotherStationChangedItsName)
{
    refusedAndReloaded("operator deleted");
}

TEST_P(NamesStationsTest, AnEmployeeAddedToADepartmentChangedMeanwhile)
{
    refusedAndReloaded("employee added");
}

TEST_P(NamesStationsTest, OvertimeRegisteredForAPeriodChangedMeanwhile)
{
    refusedAndReloaded("overtime registered");
}

TEST_P(NamesStationsTest, SchedulesWrittenWithAShiftChangedMeanwhile)
{
    refusedAndReloaded("schedules generated");
    refusedAndReloaded("schedule cell chosen");
}
