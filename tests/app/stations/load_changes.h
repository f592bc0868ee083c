#pragma once
// A window's save while another station changes what the window loaded. The station (a program
// process of its own, driving the real window) loads, then its save waits for the lock this test
// holds; the other station's change commits; then the save goes on. A case says what must come of
// it: the save refused with the changed-row text, nothing stored, and the window showing what is
// stored now; or the save written exactly as the window showed it.
//
//   const Load_Change changes[] = {
//       {"renumbered", {"UPDATE Mach_Info SET Mach_Name = 5 WHERE Mach_Name = 1"}, Outcome::Refused},
//       {"added", {"INSERT INTO ..."}, Outcome::Written, "SELECT COUNT(*) FROM ...", "3"},
//   };
//   Expect_Each_Change(company, {"add-operator", "Clerk", "1"}, changes, {"Sys_OP_Mach"},
//                      [](db::Connection& c) { return Column_Texts(c, "SELECT ..."); });

#include "company.h"
#include "platform/db/loaded_row.h"
#include "platform/db/write_lock.h"
#include "station_process.h"
#include "tests/support/db/test_database.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace tessaly::testing {

// What a station said after its save went on.
struct Station_Outcome {
    QString result;    // its last line: "done" or "failed: ..."
    QStringList lines; // every line it printed
    QString said;      // the lines joined, for failure messages
};

// Runs `work` on a station of the database behind `mainText`; between the window's load and its
// save, another station (a connection of this test, holding the Everything lock, which every
// save's lock waits for) runs `theirs` and commits. A save that takes no lock never shows the
// wait: the test then fails with what the station said.
inline Station_Outcome Change_Between_Load_And_Save(const QString& mainText, const QStringList& work,
                                                    const QStringList& theirs)
{
    db::Connection other;
    other.open(mainText);
    other.beginLockedTransaction(db::WriteLock::Everything);
    Station_Process station(mainText, work);
    const bool waited = station.saw("waiting");
    EXPECT_TRUE(waited) << work.join(' ').toStdString() << " never waited for the lock: " << station.said().toStdString();
    if (waited)
        for (const QString& sql : theirs) other.execute(sql);
    other.commit();
    Station_Outcome out;
    out.result = station.result();
    out.lines = station.lines();
    out.said = station.said();
    return out;
}

// The first column of each row of a query, as texts.
inline QStringList Column_Texts(db::Connection& c, const QString& sql)
{
    QStringList out;
    const db::Recordset rs = c.query(sql);
    for (int r = 0; r < rs.recordCount(); ++r) out << rs.row(r).at(0).toString();
    return out;
}

// The rows of the tables, without their keys (Table_Rows).
inline QStringList Rows_Of(db::Connection& c, const QStringList& tables)
{
    QStringList out;
    for (const QString& table : tables) out << Table_Rows(c, table);
    return out;
}

enum class Outcome {
    Refused, // the changed-row text, nothing stored, the window reloaded
    Written, // done, and the rows are what the window showed
};

// One change another station makes between the window's load and its save.
struct Load_Change {
    const char* how;     // "renamed", "renumbered", "deleted and added again", "swapped", "added", ...
    QStringList theirs;  // the other station's statements
    Outcome outcome = Outcome::Refused;
    QString check;       // Written: a query over the rows afterwards ...
    QString expected;    // ... and its answer, its first column's rows joined with '|'
};

// Each change in turn, each on a copy of the database `company` builds:
// - Refused: the station fails with exactly the changed-row text; the `tables` hold exactly what
//   the other station's change alone leaves; and, when `shownNow` is given, the station printed
//   "shown: " + shownNow(the database afterwards) joined with '|' (what the reloaded window shows).
// - Written: the station is done and `check` answers `expected`.
inline void Expect_Each_Change(const std::function<std::unique_ptr<TestDatabase>()>& company, const QStringList& work,
                               const std::vector<Load_Change>& changes, const QStringList& tables,
                               const std::function<QStringList(db::Connection&)>& shownNow = {})
{
    // Built once, then copied for each run: a copy costs a fraction of building it again.
    const std::unique_ptr<TestDatabase> built = company();
    for (const Load_Change& change : changes) {
        SCOPED_TRACE(work.join(' ').toStdString() + ", meanwhile " + change.how);
        QStringList alone;
        if (change.outcome == Outcome::Refused) {
            auto db = TestDatabase::copyOf(*built);
            for (const QString& sql : change.theirs) db->conn().execute(sql);
            alone = Rows_Of(db->conn(), tables);
        }
        auto db = TestDatabase::copyOf(*built);
        const Station_Outcome out = Change_Between_Load_And_Save(db->connectionText(), work, change.theirs);
        if (change.outcome == Outcome::Refused) {
            EXPECT_EQ(out.result, "failed: " + db::changedRowText()) << out.said.toStdString();
            EXPECT_EQ(Rows_Of(db->conn(), tables), alone);
            if (shownNow) {
                const QString shown = "shown: " + shownNow(db->conn()).join('|');
                EXPECT_TRUE(out.lines.contains(shown)) << "expected " << shown.toStdString() << " in " << out.said.toStdString();
            }
        } else {
            EXPECT_EQ(out.result, "done") << out.said.toStdString();
            EXPECT_EQ(Column_Texts(db->conn(), change.check).join('|'), change.expected) << change.check.toStdString();
        }
    }
}

} // namespace tessaly::testing
