// Two stations at once on the terminal register, the operator manager, the start-up's default
// rows and the enrollment window, each station a program process of its own. The test holds the
// database-wide lock until the stations show that they wait, then lets them go (or writes as a
// third station first): each pair ends with the rows of one work after the other, or with one
// clear refusal, and nothing a station said it stored is missing.

#include "app/core/password.h"
#include "app/terminals/packed_template.h"
#include "company.h"
#include "platform/db/write_lock.h"
#include "station_process.h"
#include "tests/support/db/test_database.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace tessaly;
using tessaly::testing::Fill_Company;
using tessaly::testing::Station_Process;
using tessaly::testing::TestDatabase;

namespace {

// The test's own connection holding every kind of write lock, as a station writing meanwhile.
struct Other_Station {
    explicit Other_Station(const QString& text)
    {
        cn.open(text);
        cn.beginLockedTransaction(db::WriteLock::Everything);
    }
    db::Connection cn;
};

// Both stations wait while the other station writes; then both go at once.
void waitThenRelease(Other_Station& other, Station_Process& one, Station_Process& two)
{
    ASSERT_TRUE(one.saw("waiting")) << one.said().toStdString() << " " << one.result().toStdString();
    ASSERT_TRUE(two.saw("waiting")) << two.said().toStdString() << " " << two.result().toStdString();
    other.cn.commit();
}

class AdminStationsTest : public ::testing::TestWithParam<db::Engine> {
protected:
    std::unique_ptr<TestDatabase> company()
    {
        auto db = TestDatabase::create(GetParam());
        Fill_Company(db->conn());
        return db;
    }
    // A live network terminal of that number on model 1; returns its ID.
    static qint64 terminal(db::Connection& c, int number, const QString& remark = "Hall")
    {
        c.execute("INSERT INTO Mach_Info (Mach_Name, Mach_Type, Mach_Model, Mach_Connent, Com_Num, Com_Bo, Com_TX, "
                  "Com_Password, Com_IP, Com_Telephone, Mach_Wait, Mach_Remark, Be_Power) "
                  "VALUES (?, 0, 1, 2, '', '', '5005', '0', '127.0.0.1', '', '', ?, 0)",
                  {number, remark});
        return c.query("SELECT MAX(ID) AS M FROM Mach_Info").number("M");
    }
    static qint64 count(db::Connection& c, const QString& sql, const QVariantList& params = {})
    {
        return c.query(sql, params).number("N");
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, AdminStationsTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

} // namespace

TEST_P(AdminStationsTest, TwoAddsOfOneTerminalNumberStoreItOnceAndRefuseTheOther)
{
    auto db = company();
    // A deleted terminal of the number, which an add replaces.
    terminal(db->conn(), 7, "Old");
    db->conn().execute("UPDATE Mach_Info SET Be_Power = 1");
    Other_Station other(db->connectionText());
    Station_Process hall(db->connectionText(), {"add-terminal", "7", "Hall"});
    Station_Process gate(db->connectionText(), {"add-terminal", "7", "Gate"});
    waitThenRelease(other, hall, gate);
    const QString a = hall.result(), b = gate.result();
    const QString refused = "failed: The terminal is existent.";
    ASSERT_TRUE((a == "done" && b == refused) || (a == refused && b == "done")) << a.toStdString() << " / " << b.toStdString();
    Station_Process& stored = a == "done" ? hall : gate;
    EXPECT_TRUE(stored.lines().contains("said: Append successfully!")) << stored.said().toStdString();
    EXPECT_EQ(tessaly::testing::Table_Rows(db->conn(), "Mach_Info", {"Com_Num", "Com_Bo", "Com_TX", "Com_Password", "Com_IP"}),
              QStringList{QString("Mach_Info: 7|0|0|0|||%1|0").arg(a == "done" ? "Hall" : "Gate")});
}

TEST_P(AdminStationsTest, AModifyOfATerminalAnotherStationDeletedOrChangedIsRefused)
{
    struct Case {
        const char* name;
        const char* other; // what the other station writes while this one waits
        const char* after; // Be_Power and remark afterwards
    };
    const Case cases[] = {
        {"deleted", "UPDATE Mach_Info SET Be_Power = 1", "1|Hall"},
        {"given another number", "UPDATE Mach_Info SET Mach_Name = 8", "0|Hall"},
        {"given another address", "UPDATE Mach_Info SET Com_IP = '10.0.0.9'", "0|Hall"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto db = company();
        const qint64 id = terminal(db->conn(), 7);
        Other_Station other(db->connectionText());
        Station_Process modify(db->connectionText(), {"modify-terminal", "7", "Gate"});
        ASSERT_TRUE(modify.saw("waiting")) << modify.said().toStdString() << " " << modify.result().toStdString();
        other.cn.execute(k.other);
        other.cn.commit();
        EXPECT_EQ(modify.result(), "failed: " + db::changedRowText());
        const db::Recordset rs = db->conn().query("SELECT Be_Power, Mach_Remark FROM Mach_Info WHERE ID = ?", {id});
        EXPECT_EQ(rs.text("Be_Power") + "|" + rs.text("Mach_Remark"), k.after);
    }
}

TEST_P(AdminStationsTest, ATerminalModifiedAndDeletedAtOnceEndsAsTheOneThatWentFirstSaid)
{
    auto db = company();
    const qint64 id = terminal(db->conn(), 7);
    Other_Station other(db->connectionText());
    Station_Process modify(db->connectionText(), {"modify-terminal", "7", "Gate"});
    Station_Process remove(db->connectionText(), {"delete-terminal", "7"});
    waitThenRelease(other, modify, remove);
    // Each saves over the row as it showed it: the first one's change refuses the other, and
    // nothing is revived.
    const QString modified = modify.result(), removed = remove.result();
    const QString refused = "failed: " + db::changedRowText();
    const db::Recordset rs = db->conn().query("SELECT Be_Power, Mach_Remark FROM Mach_Info WHERE ID = ?", {id});
    if (modified == "done") {
        EXPECT_TRUE(modify.lines().contains("said: Modify successfully!"));
        EXPECT_EQ(removed, refused) << remove.said().toStdString();
        EXPECT_EQ(rs.text("Be_Power") + "|" + rs.text("Mach_Remark"), "0|Gate");
    } else {
        EXPECT_EQ(modified, refused) << modify.said().toStdString();
        EXPECT_EQ(removed, "done") << remove.said().toStdString();
        EXPECT_TRUE(remove.lines().contains("said: Deletion done!"));
        EXPECT_EQ(rs.text("Be_Power") + "|" + rs.text("Mach_Remark"), "1|Hall");
    }
}

TEST_P(AdminStationsTest, TwoAddsOfOneOperatorNameStoreOneOperatorWithItsRights)
{
    auto db = company();
    Other_Station other(db->connectionText());
    Station_Process one(db->connectionText(), {"add-operator", "Clerk"});
    Station_Process two(db->connectionText(), {"add-operator", "clerk"});
    waitThenRelease(other, one, two);
    const QString a = one.result(), b = two.result();
    const QString refusedOne = "failed: Append unsuccessfully: It is existent!";
    ASSERT_TRUE((a == "done" && b == refusedOne) || (a == refusedOne && b == "done")) << a.toStdString() << " / " << b.toStdString();
    EXPECT_TRUE((a == "done" ? one : two).lines().contains("said: Operation done!"));
    auto& c = db->conn();
    EXPECT_EQ(count(c, "SELECT COUNT(*) AS N FROM Sys_Operator WHERE Op_Name = 'Clerk'"), 1);
    const qint64 clerk = c.query("SELECT ID FROM Sys_Operator WHERE Op_Name = 'Clerk'").number("ID");
    EXPECT_TRUE(core::Password_Matches(c.query("SELECT Op_PassWord FROM Sys_Operator WHERE ID = ?", {clerk}).text("Op_PassWord"),
                                       "pw"));
    // Its rights went in once, and no other operator's rows were written.
    for (const char* table : {"Sys_OP_Menu", "Sys_OP_Department"}) {
        SCOPED_TRACE(table);
        EXPECT_GT(count(c, QString("SELECT COUNT(*) AS N FROM %1 WHERE OP_ID = ?").arg(table), {clerk}), 0);
        EXPECT_EQ(count(c, QString("SELECT COUNT(*) AS N FROM %1 WHERE OP_ID <> ?").arg(table), {clerk}), 0);
    }
    EXPECT_EQ(count(c, "SELECT COUNT(*) AS N FROM Sys_OP_Menu WHERE OP_ID = ?", {clerk}),
              count(c, "SELECT COUNT(DISTINCT Menu_Name) AS N FROM Sys_OP_Menu"));
}

TEST_P(AdminStationsTest, TwoStationsStartingOnANewDatabaseWriteEachDefaultRowOnce)
{
    const QStringList tables{"Sys_Operator", "Sys_Info", "HR_Custom_Main", "Pay_Custom_Main", "TA_Sys", "TA_Sys_Sum"};
    // The rows of one start alone; a salted password differs from start to start.
    const auto stored = [&](db::Connection& c) {
        QStringList rows;
        for (const QString& t : tables) {
            const QStringList r = tessaly::testing::Table_Rows(c, t, {"Op_PassWord"});
            rows << t + ": " + QString::number(r.size()) << r;
        }
        return rows;
    };
    QStringList alone;
    {
        auto db = TestDatabase::create(GetParam());
        Station_Process one(db->connectionText(), {"start", "secret"});
        ASSERT_EQ(one.result(), "done") << one.said().toStdString();
        alone = stored(db->conn());
        ASSERT_TRUE(alone.contains("TA_Sys_Sum: 9"));
    }
    auto db = TestDatabase::create(GetParam());
    Other_Station other(db->connectionText());
    Station_Process one(db->connectionText(), {"start", "secret"});
    Station_Process two(db->connectionText(), {"start", "secret"});
    waitThenRelease(other, one, two);
    EXPECT_EQ(one.result(), "done") << one.said().toStdString();
    EXPECT_EQ(two.result(), "done") << two.said().toStdString();
    EXPECT_EQ(stored(db->conn()), alone);
    EXPECT_TRUE(core::Password_Matches(db->conn().query("SELECT Op_PassWord FROM Sys_Operator").text("Op_PassWord"), "secret"));
}

TEST_P(AdminStationsTest, AFingerprintIsStoredOnlyForTheEmployeeStillCarryingItsStaffNumber)
{
    struct Case {
        const char* name;
        QStringList other; // what the other station writes while the upload waits
        bool stored;
    };
    const Case cases[] = {
        {"nothing changed", {}, true},
        {"the employee got another staff number", {"UPDATE HR_Personnel SET Per_Code = 11 WHERE Per_Code = 1"}, false},
        {"the number moved to another employee",
         {"UPDATE HR_Personnel SET Per_Code = 11 WHERE Per_Code = 1", "UPDATE HR_Personnel SET Per_Code = 1 WHERE Per_Code = 2"},
         false},
        {"the employee was deleted", {"UPDATE HR_Personnel SET Be_Power = 1 WHERE Per_Code = 1"}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto db = company();
        auto& c = db->conn();
        terminal(c, 1);
        const qint64 staff1 = c.query("SELECT ID FROM HR_Personnel WHERE Per_Name = 'Staff 1'").number("ID");
        Other_Station other(db->connectionText());
        Station_Process upload(db->connectionText(), {"upload-finger", "1", "1"});
        ASSERT_TRUE(upload.saw("waiting")) << upload.said().toStdString() << " " << upload.result().toStdString();
        for (const QString& sql : k.other) other.cn.execute(sql);
        other.cn.commit();
        const QString result = upload.result();
        if (k.stored) {
            EXPECT_EQ(result, "done") << upload.said().toStdString();
            EXPECT_TRUE(upload.lines().contains("said: Upload done!"));
            const db::Recordset rs = c.query("SELECT FP_1, FP_Data_1 FROM HR_Personnel WHERE ID = ?", {staff1});
            EXPECT_EQ(rs.number("FP_1"), 2);
            // The template of staff number 1, as the terminal holds it.
            const auto elements = terminals::Unpack_Template(rs.value("FP_Data_1").toByteArray());
            ASSERT_TRUE(elements);
            EXPECT_EQ((*elements)[5], 1005);
        } else {
            // The text goes over two lines: the upload's end, then who got nothing.
            EXPECT_TRUE(upload.lines().contains("failed: Upload done!")) << upload.said().toStdString();
            EXPECT_EQ(result, "Nothing was stored for staff No. 1: another station changed or deleted them after this list "
                              "was shown. Please list the staff again and retry.");
            EXPECT_EQ(count(c, "SELECT COUNT(*) AS N FROM HR_Personnel WHERE FP_1 <> 0 OR FP_Data_1 IS NOT NULL"), 0);
        }
    }
}
