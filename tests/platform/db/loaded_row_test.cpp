// A save over a row a window loaded earlier: refused when another station changed or deleted the
// row since, allowed when only other rows or other columns changed.

#include "platform/db/loaded_row.h"
#include "tests/support/db/test_database.h"

#include <gtest/gtest.h>

using namespace tessaly::db;
using tessaly::testing::TestDatabase;

namespace {

// Checks that a save is refused when the row a window loaded is no longer what it was. The fixture
// opens two connections to one database: c() is the window's and other is the second station's. A
// test loads a row through load(), may change it from the other side, then calls checkUnchanged()
// and looks at whether it throws.
class LoadedRowTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        db = TestDatabase::create(GetParam());
        other.open(db->connectionText());
        c().execute("INSERT INTO Mach_Info (Mach_Name, Mach_Remark, Be_Power) VALUES (1, 'Gate', 0)");
        c().execute("INSERT INTO Mach_Info (Mach_Name, Mach_Remark, Be_Power) VALUES (2, 'Yard', 0)");
        // The lowest key belongs to the "Gate" row inserted first; "Yard" is there to be the other
        // row.
        id = c().query("SELECT MIN(ID) AS M FROM Mach_Info").number("M");
    }
    Connection& c() { return db->conn(); }
    Loaded_Row load()
    {
        // The last argument is the condition for a live row, so a row with Be_Power = 1 is not
        // found.
        return Loaded_Row::read(c(), "Mach_Info", "ID", id, {"Mach_Name", "Mach_Remark"}, "Be_Power = 0");
    }
    std::unique_ptr<TestDatabase> db;
    Connection other;
    qint64 id = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, LoadedRowTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         tessaly::testing::engineName);

} // namespace

TEST_P(LoadedRowTest, ASaveIsRefusedOnlyWhenTheLoadedRowChangedOrWentAway)
{
    struct Case {
        const char* what;
        const char* otherStation; // what the other station did after the window loaded the row
        bool refused;
    };
    const Case cases[] = {
        {"nothing", nullptr, false},
        {"another row", "UPDATE Mach_Info SET Mach_Remark = 'Dock' WHERE ID <> ?", false},
        {"a column not loaded", "UPDATE Mach_Info SET Mach_Type = 3 WHERE ID = ?", false},
        {"the remark", "UPDATE Mach_Info SET Mach_Remark = 'Door' WHERE ID = ?", true},
        {"only the case of the remark", "UPDATE Mach_Info SET Mach_Remark = 'GATE' WHERE ID = ?", true},
        {"deleted (soft)", "UPDATE Mach_Info SET Be_Power = 1 WHERE ID = ?", true},
        {"deleted", "DELETE FROM Mach_Info WHERE ID = ?", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Puts back a fresh "Gate" row, since earlier cases changed or deleted it. The new row has
        // a new key, so id is read again.
        c().execute("DELETE FROM Mach_Info WHERE ID = ?", {id});
        c().execute("INSERT INTO Mach_Info (Mach_Name, Mach_Remark, Be_Power) VALUES (1, 'Gate', 0)");
        id = c().query("SELECT MAX(ID) AS M FROM Mach_Info WHERE Mach_Name = 1").number("M");
        const Loaded_Row row = load();
        ASSERT_FALSE(row.empty());
        EXPECT_EQ(row.value("mach_remark").toString(), "Gate");
        // Runs before the transaction below takes its lock, so the two connections do not wait for
        // each other.
        if (k.otherStation) other.execute(k.otherStation, {id});
        // Left uncommitted, so it rolls back and frees the lock at the end of the pass, before the
        // next case writes.
        Transaction tx(c(), WriteLock::Setup);
        try {
            row.checkUnchanged(c());
            // Reached when the check did not throw, so a case marked refused fails here.
            EXPECT_FALSE(k.refused);
        } catch (const DbError& e) {
            EXPECT_TRUE(k.refused) << e.description().toStdString();
            EXPECT_TRUE(e.changed());
            EXPECT_EQ(e.description(), changedRowText());
        }
    }
}

TEST_P(LoadedRowTest, ARowNotLiveWhenLoadedReadsAsEmptyAndIsNeverSavedOver)
{
    c().execute("UPDATE Mach_Info SET Be_Power = 1 WHERE ID = ?", {id});
    const Loaded_Row row = load();
    EXPECT_TRUE(row.empty());
    EXPECT_THROW(row.checkUnchanged(c()), DbError);
    // A default-built row counts as empty too, and is refused in the same way.
    EXPECT_THROW(Loaded_Row().checkUnchanged(c()), DbError);
    // Takes the number of rows a save touched: 0 means the row was gone.
    EXPECT_THROW(requireOneRow(0), DbError);
    EXPECT_NO_THROW(requireOneRow(1));
}
