// The operators-and-terminals windows while another station changes what they loaded: between a
// window's load and its save (or its run on a terminal), the other station renumbers, relinks,
// deletes, deletes and adds again, or swaps a terminal, changes the staff listed, renames or
// deletes the operator whose password is changed, or adds a row. Each save is refused with the
// changed-row text, stores nothing and shows what is stored now, or is written exactly as the
// window showed it. Punches carry staff numbers from the terminal: each goes to the employee
// carrying its number when it is stored. Every station is a program process of its own
// driving the real window (works_admin.cpp); docs/loads.md lists what each save takes.

#include "app/terminals/pending_collection.h"
#include "load_changes.h"

#include <gtest/gtest.h>
#include <memory>

using namespace tessaly;
using tessaly::testing::Change_Between_Load_And_Save;
using tessaly::testing::Column_Texts;
using tessaly::testing::Expect_Each_Change;
using tessaly::testing::Fill_Company;
using tessaly::testing::Load_Change;
using tessaly::testing::Outcome;
using tessaly::testing::Station_Outcome;
using tessaly::testing::TestDatabase;

namespace {

// A live network terminal of that number; the stand-in terminal answers at any address.
QString terminal(int number, const char* remark)
{
    return QString("INSERT INTO Mach_Info (Mach_Name, Mach_Type, Mach_Model, Mach_Connent, Com_Num, Com_Bo, Com_TX, "
                   "Com_Password, Com_IP, Com_Telephone, Mach_Wait, Mach_Remark, Be_Power) "
                   "VALUES (%1, 0, 1, 2, '', '', '5005', '0', '127.0.0.1', '', '', '%2', 0)")
        .arg(number)
        .arg(remark);
}

// What another station does to terminal 1 ("Hall"; terminal 2 is "Gate").
const QString kRenumbered = "UPDATE Mach_Info SET Mach_Name = 5 WHERE Mach_Name = 1";
const QString kRemark = "UPDATE Mach_Info SET Mach_Remark = 'Lobby' WHERE Mach_Name = 1";
const QString kRelinked = "UPDATE Mach_Info SET Com_IP = '127.0.0.2' WHERE Mach_Name = 1";
const QString kDeleted = "UPDATE Mach_Info SET Be_Power = 1 WHERE Mach_Name = 1";
const QStringList kSwapped{"UPDATE Mach_Info SET Mach_Name = 9 WHERE Mach_Name = 1",
                           "UPDATE Mach_Info SET Mach_Name = 1 WHERE Mach_Name = 2",
                           "UPDATE Mach_Info SET Mach_Name = 2 WHERE Mach_Name = 9"};

// What the operator manager's terminal list, the register and the collection strip show.
const char* const kAllTerminals = "SELECT Mach_Name FROM Mach_Info WHERE Be_Power = 0 ORDER BY Mach_Name, ID";
// The terminals an operator holds a right to.
const char* const kRightsOf = "SELECT M.Mach_Name FROM Sys_OP_Mach R JOIN Mach_Info M ON M.ID = R.Mach_ID "
                              "JOIN Sys_Operator O ON O.ID = R.OP_ID WHERE O.Op_Name = '%1' ORDER BY M.Mach_Name";

const QStringList kOperatorTables{"Sys_Operator", "Sys_OP_Menu", "Sys_OP_Mach", "Sys_OP_Department"};

QStringList shownTerminals(db::Connection& c) { return Column_Texts(c, kAllTerminals); }

struct Staff_Change;

class AdminLoadsStationsTest : public ::testing::TestWithParam<db::Engine> {
protected:
    // Each change to staff 1 between the enrollment window's load and its run over staff 1.
    void expectStaffChanges(const std::vector<Staff_Change>& cases);
    // The company with terminals 1 "Hall" and 2 "Gate", then `prepare`.
    std::function<std::unique_ptr<TestDatabase>()> company(const QStringList& prepare = {})
    {
        return [this, prepare] {
            auto db = TestDatabase::create(GetParam());
            auto& c = db->conn();
            Fill_Company(c);
            c.execute(terminal(1, "Hall"));
            c.execute(terminal(2, "Gate"));
            terminals::Pending_Collections::Create_Table(c);
            for (const QString& sql : prepare) c.execute(sql);
            return db;
        };
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, AdminLoadsStationsTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

Load_Change refused(const char* how, const QStringList& theirs) { return {how, theirs, Outcome::Refused, {}, {}}; }
Load_Change written(const char* how, const QStringList& theirs, const QString& check, const QString& expected)
{
    return {how, theirs, Outcome::Written, check, expected};
}

} // namespace

TEST_P(AdminLoadsStationsTest, AnOperatorAddedWithATerminalRightChangedMeanwhile)
{
    Expect_Each_Change(company(), {"add-operator", "Keeper", "1"},
                       {
                           refused("terminal 1 renumbered", {kRenumbered}),
                           refused("terminals 1 and 2 swapped", kSwapped),
                           refused("terminal 1 deleted", {kDeleted}),
                           refused("terminal 1 deleted and its number added again", {kDeleted, terminal(1, "Hall")}),
                           written("terminal 3 added", {terminal(3, "Dock")}, QString(kRightsOf).arg("Keeper"), "1"),
                       },
                       kOperatorTables, shownTerminals);
}

TEST_P(AdminLoadsStationsTest, AnOperatorsTerminalRightsModifiedOverATerminalChangedMeanwhile)
{
    // Clerk holds terminal 1: the tick shown comes from that right, by the terminal's ID.
    const QStringList clerk{"INSERT INTO Sys_Operator (Op_Name, Op_Grade, Be_Delete) VALUES ('Clerk', 1, 0)",
                            "INSERT INTO Sys_OP_Mach (OP_ID, Mach_ID, Be_Power) SELECT O.ID, M.ID, 1 FROM Sys_Operator O, "
                            "Mach_Info M WHERE O.Op_Name = 'Clerk' AND M.Mach_Name = 1"};
    // The save writes the rights as the add does; these prove the ticks it starts from. The list
    // shows numbers only: a remark is no change to it.
    const QString rights = QString(kRightsOf).arg("Clerk");
    Expect_Each_Change(company(clerk), {"modify-operator", "Clerk"},
                       {
                           refused("terminal 1 renumbered", {kRenumbered}),
                           refused("terminal 1 deleted and its number added again", {kDeleted, terminal(1, "Hall")}),
                           written("terminal 1 given another remark", {kRemark}, rights, "1"),
                           written("terminal 3 added", {terminal(3, "Dock")}, rights, "1"),
                       },
                       kOperatorTables, shownTerminals);
}

TEST_P(AdminLoadsStationsTest, ATerminalModifiedAfterAnotherStationChangedIt)
{
    // Renumbered, deleted and relinked before a modify: AdminStationsTest.
    const char* const remarks = "SELECT Mach_Remark FROM Mach_Info WHERE Be_Power = 0 ORDER BY Mach_Name";
    Expect_Each_Change(company(), {"modify-terminal", "1", "Porch"},
                       {
                           refused("deleted and its number added again", {kDeleted, terminal(1, "Hall")}),
                           refused("swapped with terminal 2", kSwapped),
                           refused("given another remark", {kRemark}),
                           written("terminal 3 added", {terminal(3, "Dock")}, remarks, "Porch|Gate|Dock"),
                       },
                       {"Mach_Info"}, shownTerminals);
}

TEST_P(AdminLoadsStationsTest, ATerminalDeletedAfterAnotherStationChangedIt)
{
    // The delete acts on the row as the register shows it, its link settings included.
    const char* const live = "SELECT Mach_Name FROM Mach_Info WHERE Be_Power = 0 ORDER BY Mach_Name";
    Expect_Each_Change(company(), {"delete-terminal", "1"},
                       {
                           refused("renumbered", {kRenumbered}),
                           refused("relinked", {kRelinked}),
                           refused("deleted and its number added again", {kDeleted, terminal(1, "Hall")}),
                           refused("swapped with terminal 2", kSwapped),
                           written("terminal 3 added", {terminal(3, "Dock")}, live, "2|3"),
                       },
                       {"Mach_Info"}, shownTerminals);
}

TEST_P(AdminLoadsStationsTest, AnUploadFromATerminalAnotherStationChangedStoresNothing)
{
    // The header shows the number and the remark; the link settings are not shown.
    const char* const stored = "SELECT FP_1 FROM HR_Personnel WHERE Per_Code = 1";
    Expect_Each_Change(company(), {"fingers", "upload", "1", "1"},
                       {
                           refused("terminal renumbered", {kRenumbered}),
                           refused("terminal given another remark", {kRemark}),
                           refused("terminal deleted and its number added again", {kDeleted, terminal(1, "Hall")}),
                           refused("terminals 1 and 2 swapped", kSwapped),
                           written("terminal relinked", {kRelinked}, stored, "2"),
                       },
                       {"HR_Personnel"});
}

TEST_P(AdminLoadsStationsTest, ADownloadOrATerminalDeleteToATerminalAnotherStationChangedSendsNothing)
{
    // Nothing to store: a refused run is the changed-row text alone, before any terminal call. The
    // check is the upload's (above).
    const char* const live = "SELECT Mach_Name FROM Mach_Info WHERE Be_Power = 0 AND Com_IP = '127.0.0.2'";
    Expect_Each_Change(company(), {"fingers", "download", "1", "1"},
                       {
                           refused("terminal renumbered", {kRenumbered}),
                           refused("terminals 1 and 2 swapped", kSwapped),
                           written("terminal relinked", {kRelinked}, live, "1"),
                       },
                       {"HR_Personnel"});
    Expect_Each_Change(company(), {"fingers", "del-mach", "1", "1"}, {refused("terminal renumbered", {kRenumbered})},
                       {"HR_Personnel"});
}

namespace {

// The staff listed change: each employee is acted on only while still live and, for what the
// terminal files under the staff number, still carrying the number listed. The others are named.
struct Staff_Change {
    const char* op;
    const char* how;
    QStringList theirs;
    QString result;       // the station's last line
    const char* terminal; // "terminal: ..." a line the terminal said; else a call it must not have had
    const char* fp1;      // del-data: FP_1 of every row afterwards, by ID
};

const QString kNotSent = "Nothing was sent for staff No. 1: another station changed or deleted them after this list was "
                         "shown. Please list the staff again and retry.";
const QString kNotDeletedThere = "Nothing was deleted on the terminal for staff No. 1: another station changed or deleted "
                                 "them after this list was shown. Please list the staff again and retry.";
const QString kNotDeleted = "Nothing was deleted for staff No. 1: another station deleted them after this list was shown. "
                            "Please list the staff again and retry.";
const QString kStaffRenumbered = "UPDATE HR_Personnel SET Per_Code = 11 WHERE Per_Code = 1";
const QString kNumberMoved = "UPDATE HR_Personnel SET Per_Code = 1 WHERE Per_Code = 2";
const QString kStaffRenamed = "UPDATE HR_Personnel SET Per_Name = 'Ann' WHERE Per_Code = 1";
const QString kStaffDeleted = "UPDATE HR_Personnel SET Be_Power = 1 WHERE Per_Code = 1";

} // namespace

void AdminLoadsStationsTest::expectStaffChanges(const std::vector<Staff_Change>& cases)
{
    for (const Staff_Change& k : cases) {
        SCOPED_TRACE(std::string(k.op) + ", meanwhile staff 1 " + k.how);
        // Fingerprint 1 stands stored for everyone where only the database's presence is touched;
        // a download would need templates.
        const bool delData = QString(k.op) == "del-data";
        auto db = company(delData ? QStringList{"UPDATE HR_Personnel SET FP_1 = 2"} : QStringList{})();
        const Station_Outcome out = Change_Between_Load_And_Save(db->connectionText(), {"fingers", k.op, "1", "1"}, k.theirs);
        EXPECT_EQ(out.result, k.result) << out.said.toStdString();
        if (QString(k.terminal).startsWith("terminal: ")) {
            EXPECT_TRUE(out.lines.contains(k.terminal)) << out.said.toStdString();
        } else if (*k.terminal) {
            for (const QString& line : out.lines) EXPECT_FALSE(line.contains(k.terminal)) << out.said.toStdString();
        }
        if (k.fp1) {
            EXPECT_EQ(Column_Texts(db->conn(), "SELECT FP_1 FROM HR_Personnel ORDER BY ID").join('|'), k.fp1);
        }
    }
}

TEST_P(AdminLoadsStationsTest, EnrollmentsSentOrDeletedOnTheTerminalForStaffAnotherStationChanged)
{
    expectStaffChanges({
        {"download", "renumbered", {kStaffRenumbered}, kNotSent, "SetUserName", nullptr},
        {"download", "deleted", {kStaffDeleted}, kNotSent, "SetUserName", nullptr},
        // The name sent is the one stored now, read by the employee's ID.
        {"download", "renamed", {kStaffRenamed}, "done", "terminal: SetUserName 1 1", nullptr},
        {"del-mach", "renumbered", {kStaffRenumbered}, kNotDeletedThere, "DeleteEnrollData", nullptr},
        {"del-mach", "its number given to another", {kStaffRenumbered, kNumberMoved}, kNotDeletedThere, "DeleteEnrollData",
         nullptr},
        {"del-mach", "renamed", {kStaffRenamed}, "done", "terminal: DeleteEnrollData 1 1", nullptr},
    });
}

TEST_P(AdminLoadsStationsTest, EnrollmentsDeletedInTheDatabaseForStaffAnotherStationChanged)
{
    const QString readded = "INSERT INTO HR_Personnel (Dept_ID, Dept_Name, Per_Name, Per_Code, FP_1, Be_Power) "
                            "VALUES (1, 'Assembly', 'Staff 1', 1, 2, 0)";
    expectStaffChanges({
        {"del-data", "deleted", {kStaffDeleted}, kNotDeleted, "", "2|2|2|2|2|2"},
        {"del-data", "deleted and its number added again", {kStaffDeleted, readded}, kNotDeleted, "", "2|2|2|2|2|2|2"},
        // The employee as listed, by ID, whatever its number now.
        {"del-data", "renumbered", {kStaffRenumbered}, "done", "", "0|2|2|2|2|2"},
    });
}

TEST_P(AdminLoadsStationsTest, NewPunchesCollectedFromATerminalAnotherStationChangedMeanwhile)
{
    // The strip shows the number and the remark; the punch of terminal 1 is staff 1's at 08:01.
    const char* const stored = "SELECT Mach_Name FROM TA_Record_Info WHERE Per_Code = 1 AND Date_Time >= '2024-03-08'";
    Expect_Each_Change(company(), {"collect", "new", "1"},
                       {
                           refused("terminal renumbered", {kRenumbered}),
                           refused("terminal given another remark", {kRemark}),
                           refused("terminal deleted and its number added again", {kDeleted, terminal(1, "Hall")}),
                           refused("terminals 1 and 2 swapped", kSwapped),
                           written("terminal relinked", {kRelinked}, stored, "1"),
                           written("terminal 3 added", {terminal(3, "Dock")}, stored, "1"),
                       },
                       {"TA_Record_Info", "TA_Record_Pending"}, shownTerminals);
}

TEST_P(AdminLoadsStationsTest, AllPunchesCollectedFromATerminalAnotherStationChangedMeanwhile)
{
    const char* const stored = "SELECT Mach_Name FROM TA_Record_Info WHERE Per_Code = 1 AND Date_Time >= '2024-03-08'";
    Expect_Each_Change(company(), {"collect", "all", "1"},
                       {
                           refused("terminal renumbered", {kRenumbered}),
                           refused("terminals 1 and 2 swapped", kSwapped),
                           written("terminal 3 added", {terminal(3, "Dock")}, stored, "1"),
                       },
                       {"TA_Record_Info", "TA_Record_Pending"}, shownTerminals);
}

TEST_P(AdminLoadsStationsTest, ImportedPunchesGoToTheEmployeeCarryingTheirNumberWhenStored)
{
    // The file holds a punch of staff numbers 1, 2 and 7, nobody's when the import begins; its
    // storing waits while another station changes the staff. A number nobody carries stores the
    // punch unregistered; a deleted employee keeps the punches of a number no live one carries.
    struct Case {
        const char* how;
        QStringList theirs;
        QString owners; // "staff number:name" of each punch stored, as the list shows them
    };
    const QString added = "INSERT INTO HR_Personnel (Dept_ID, Dept_Name, Per_Name, Per_Code, Be_Power) "
                          "VALUES (1, 'Assembly', 'Staff %1', %2, 0)";
    const Case cases[] = {
        {"staff 1 renumbered", {kStaffRenumbered}, "1:|2:Staff 2|7:"},
        {"staff 1 and 2 swapped their numbers",
         {"UPDATE HR_Personnel SET Per_Code = 99 WHERE Per_Code = 1", kNumberMoved,
          "UPDATE HR_Personnel SET Per_Code = 2 WHERE Per_Code = 99"},
         "1:Staff 2|2:Staff 1|7:"},
        {"staff 1 deleted", {kStaffDeleted}, "1:Staff 1|2:Staff 2|7:"},
        {"staff 1 deleted and the number added again", {kStaffDeleted, added.arg("1b").arg(1)}, "1:Staff 1b|2:Staff 2|7:"},
        {"staff 7 added", {added.arg(7).arg(7)}, "1:Staff 1|2:Staff 2|7:Staff 7"},
    };
    const char* const owners = "SELECT CAST(r.Per_Code AS varchar(10)) || ':' || COALESCE(h.Per_Name, '') FROM TA_Record_Info r "
                               "LEFT JOIN HR_Personnel h ON h.ID = r.Per_ID WHERE r.Date_Time = '2024-03-08 07:40:00' "
                               "ORDER BY r.Per_Code";
    const std::unique_ptr<TestDatabase> built = company()();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.how);
        auto db = TestDatabase::copyOf(*built);
        const Station_Outcome out = Change_Between_Load_And_Save(db->connectionText(), {"import-punches", "1", "2", "7"}, k.theirs);
        EXPECT_EQ(out.result, "done") << out.said.toStdString();
        EXPECT_EQ(Column_Texts(db->conn(), owners).join('|').toStdString(), k.owners.toStdString());
        EXPECT_TRUE(out.lines.contains("shown: " + k.owners)) << out.said.toStdString();
    }
}

TEST_P(AdminLoadsStationsTest, APasswordChangedForAnOperatorAnotherStationChanged)
{
    // The window shows the operator's name; its grade and rights are not shown.
    const QStringList clerk{"INSERT INTO Sys_Operator (Op_Name, Op_PassWord, Op_Grade, Be_Delete) VALUES ('Clerk', 'old', 1, 0)"};
    const char* const password = "SELECT CASE WHEN Op_PassWord = 'old' THEN 'old' ELSE 'changed' END FROM Sys_Operator "
                                 "WHERE Op_Name = 'Clerk'";
    const QString deleted = "UPDATE Sys_Operator SET Be_Delete = 1 WHERE Op_Name = 'Clerk'";
    Expect_Each_Change(company(clerk), {"password", "Clerk", "old", "new"},
                       {
                           refused("deleted", {deleted}),
                           refused("renamed", {"UPDATE Sys_Operator SET Op_Name = 'Keeper' WHERE Op_Name = 'Clerk'"}),
                           refused("renamed in letter case only", {"UPDATE Sys_Operator SET Op_Name = 'CLERK' WHERE Op_Name = 'Clerk'"}),
                           refused("deleted and its name added again", {deleted, clerk[0]}),
                           written("given another grade", {"UPDATE Sys_Operator SET Op_Grade = 0 WHERE Op_Name = 'Clerk'"}, password,
                                   "changed"),
                       },
                       {"Sys_Operator"});
}
