// The statistics run while another station changes the employees its picker listed. The station
// ticks Staff 1 and Staff 2 by the numbers its picker shows, then its run waits for the lock this
// test holds; the other station renames, renumbers, moves, swaps, deletes or adds staff and
// commits. The run stores each ticked employee under the name, number and department he has now,
// and replaces only the results stored under his number now: the results under another employee's
// number stay. A ticked employee deleted meanwhile refuses the run: nothing is stored and the
// picker lists the staff as they are now.

#include "load_changes.h"

#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Texts as texts in the failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace tessaly;
using tessaly::testing::Expect_Each_Change;
using tessaly::testing::Fill_Company;
using tessaly::testing::Load_Change;
using tessaly::testing::Outcome;
using tessaly::testing::TestDatabase;

namespace {

const QStringList kRun{"statistics", "2024-03-04", "2024-03-08", "1,2"};
const QStringList kTables{"TA_QJ_End", "TA_Day_End", "TA_Record_Info"};

// The stored results, one line per employee and kind: "D" the days of TA_Day_End, "Q" the rows of
// TA_QJ_End; each with its name, number, department, whether an earlier run stored it ("old") or
// this one ("new"), and how many rows.
const char* const kResults =
    "SELECT k || ' ' || r || ' x' || CAST(COUNT(*) AS VARCHAR(10)) FROM ("
    " SELECT 'D' AS k, Per_Name || ' ' || CAST(Per_Code AS VARCHAR(10)) || ' ' || Dept_Name || ' ' ||"
    "  CASE WHEN Sum_Type = 'old' THEN 'old' ELSE 'new' END AS r FROM TA_Day_End"
    " UNION ALL"
    " SELECT 'Q', Per_Name || ' ' || CAST(Per_Code AS VARCHAR(10)) || ' ' || Dept_Name || ' ' ||"
    "  CASE WHEN QJ_Type = 'old' THEN 'old' ELSE 'new' END FROM TA_QJ_End"
    ") t GROUP BY k, r ORDER BY k, r";

// Results as an earlier run stored them for every employee: five days each and a leave row.
void Store_Earlier_Results(db::Connection& c)
{
    const db::Recordset staff = c.query("SELECT Per_Name, Per_Code, Dept_Name FROM HR_Personnel ORDER BY ID");
    for (int r = 0; r < staff.recordCount(); ++r) {
        const QVariantList who{staff.row(r).at(0), staff.row(r).at(1), staff.row(r).at(2)};
        for (int d = 4; d <= 8; ++d)
            c.execute("INSERT INTO TA_Day_End (Per_Name, Per_Code, Dept_Name, QJ_Date, Sum_Type) VALUES (?, ?, ?, ?, 'old')",
                      who + QVariantList{QString("2024-03-0%1").arg(d)});
        c.execute("INSERT INTO TA_QJ_End (Per_Name, Per_Code, Dept_Name, QJ_Date, QJ_Type, QJ_Unit) "
                  "VALUES (?, ?, ?, '2024-03-06', 'old', 'Day')",
                  who);
    }
}

// The results (kResults) after a run over the staff as the picker showed them, without the
// lines `gone` and with the lines `added`: Staff 1 and Staff 2 new, Staff 2's sick day the only
// leave row, the earlier rows of everyone else kept.
QString Results(const QStringList& gone = {}, const QStringList& added = {})
{
    QStringList all{"D Staff 1 1 Assembly new x5", "D Staff 2 2 Assembly new x5", "D Staff 3 3 Assembly old x5",
                    "D Staff 4 4 Paint old x5",    "D Staff 5 5 Paint old x5",    "D Staff 6 6 Paint old x5",
                    "Q Staff 2 2 Assembly new x1", "Q Staff 3 3 Assembly old x1", "Q Staff 4 4 Paint old x1",
                    "Q Staff 5 5 Paint old x1",    "Q Staff 6 6 Paint old x1"};
    for (const QString& line : gone) EXPECT_TRUE(all.removeOne(line)) << line.toStdString();
    all << added;
    all.sort();
    return all.join('|');
}

class StatisticsLoadsStationsTest : public ::testing::TestWithParam<db::Engine> {
protected:
    std::unique_ptr<TestDatabase> company()
    {
        auto db = TestDatabase::create(GetParam());
        Fill_Company(db->conn());
        Store_Earlier_Results(db->conn());
        return db;
    }
    void expect(const std::vector<Load_Change>& changes)
    {
        Expect_Each_Change([this] { return company(); }, kRun, changes, kTables, [](db::Connection& c) {
            return tessaly::testing::Column_Texts(
                c, "SELECT Per_Name || ' ' || CAST(Per_Code AS VARCHAR(10)) || ' ' || Dept_Name FROM HR_Personnel "
                   "WHERE Be_Power = 0 ORDER BY ID");
        });
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, StatisticsLoadsStationsTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

} // namespace

// A ticked employee renamed, renumbered or moved is stored and shown as he is now; the results
// stored under his old number are no longer his to replace.
TEST_P(StatisticsLoadsStationsTest, RenamedRenumberedOrMovedIsStoredAsItIsNow)
{
    expect({
        {"nothing", {}, Outcome::Written, kResults, Results()},
        {"Staff 1 renamed", {"UPDATE HR_Personnel SET Per_Name = 'Staff 1b' WHERE Per_Name = 'Staff 1'"}, Outcome::Written,
         kResults, Results({"D Staff 1 1 Assembly new x5"}, {"D Staff 1b 1 Assembly new x5"})},
        {"Staff 1 renumbered", {"UPDATE HR_Personnel SET Per_Code = 7 WHERE Per_Name = 'Staff 1'"}, Outcome::Written, kResults,
         Results({"D Staff 1 1 Assembly new x5"},
                 {"D Staff 1 1 Assembly old x5", "D Staff 1 7 Assembly new x5", "Q Staff 1 1 Assembly old x1"})},
        {"Staff 1 moved to Paint",
         {"UPDATE HR_Personnel SET Dept_Name = 'Paint', Dept_ID = (SELECT ID FROM HR_Dept WHERE Dept_Name = 'Paint') "
          "WHERE Per_Name = 'Staff 1'"},
         Outcome::Written, kResults, Results({"D Staff 1 1 Assembly new x5"}, {"D Staff 1 1 Paint new x5"})},
    });
}

// Two employees exchange their numbers: each ticked one is stored under the number he has now,
// and the results under the number of the one not ticked stay. Added staff, or another
// employee's new name, change nothing of the run.
TEST_P(StatisticsLoadsStationsTest, SwappedOrAddedIsStoredAsItIsNow)
{
    expect({
        {"numbers of Staff 1 and Staff 4 swapped",
         {"UPDATE HR_Personnel SET Per_Code = 99 WHERE Per_Name = 'Staff 1'",
          "UPDATE HR_Personnel SET Per_Code = 1 WHERE Per_Name = 'Staff 4'",
          "UPDATE HR_Personnel SET Per_Code = 4 WHERE Per_Name = 'Staff 1'"},
         Outcome::Written, kResults,
         Results({"D Staff 1 1 Assembly new x5", "D Staff 4 4 Paint old x5", "Q Staff 4 4 Paint old x1"},
                 {"D Staff 1 1 Assembly old x5", "D Staff 1 4 Assembly new x5", "Q Staff 1 1 Assembly old x1"})},
        {"numbers of the ticked Staff 1 and Staff 2 swapped",
         {"UPDATE HR_Personnel SET Per_Code = 99 WHERE Per_Name = 'Staff 1'",
          "UPDATE HR_Personnel SET Per_Code = 1 WHERE Per_Name = 'Staff 2'",
          "UPDATE HR_Personnel SET Per_Code = 2 WHERE Per_Name = 'Staff 1'"},
         Outcome::Written, kResults,
         Results({"D Staff 1 1 Assembly new x5", "D Staff 2 2 Assembly new x5", "Q Staff 2 2 Assembly new x1"},
                 {"D Staff 2 1 Assembly new x5", "D Staff 1 2 Assembly new x5", "Q Staff 2 1 Assembly new x1"})},
        {"Staff 8 added to Assembly",
         {"INSERT INTO HR_Personnel (Dept_ID, Dept_Name, Per_Name, Per_Code, Be_Power) "
          "SELECT ID, Dept_Name, 'Staff 8', 8, 0 FROM HR_Dept WHERE Dept_Name = 'Assembly'"},
         Outcome::Written, kResults, Results()},
        {"Staff 3 renamed", {"UPDATE HR_Personnel SET Per_Name = 'Staff 3b' WHERE Per_Name = 'Staff 3'"}, Outcome::Written,
         kResults, Results()},
    });
}

// A ticked employee deleted, or deleted and his number given to a new employee: the run is
// refused, stores nothing, and the picker lists the staff as they are now.
TEST_P(StatisticsLoadsStationsTest, DeletedIsRefusedAndThePickerReloaded)
{
    expect({
        {"Staff 1 deleted", {"UPDATE HR_Personnel SET Be_Power = 1 WHERE Per_Name = 'Staff 1'"}, Outcome::Refused, {}, {}},
        {"Staff 1 deleted and his number given to Staff 9",
         {"UPDATE HR_Personnel SET Be_Power = 1 WHERE Per_Name = 'Staff 1'",
          "INSERT INTO HR_Personnel (Dept_ID, Dept_Name, Per_Name, Per_Code, Be_Power) "
          "SELECT ID, Dept_Name, 'Staff 9', 1, 0 FROM HR_Dept WHERE Dept_Name = 'Assembly'"},
         Outcome::Refused, {}, {}},
    });
}
