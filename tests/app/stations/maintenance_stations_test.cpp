// This station compacts or restores the shared SQLite main file while another station, a
// program process of its own, keeps storing leave types in it: every row the other station was
// told is stored is in the file afterwards (a restore replaces those that came before it), the
// other station never fails, goes on writing into the one live file and reads what this station
// reads, without opening the database again. A station holding a write makes the compaction or
// restore wait, with the wait shown, and its journal stays its own.
//
// The main database of a server is neither compacted nor restored here, so these run on SQLite.

#include "app/core/admin/maintenance.h"
#include "company.h"
#include "station_process.h"
#include "tests/app/core/core_test_support.h"
#include "tests/support/wait_watch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <chrono>
#include <thread>

using namespace tessaly;
using tessaly::testing::Station_Process;

// Readable failures for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class MaintenanceStationsTest : public ::testing::Test, public tessaly::testing::CoreFixture {
protected:
    void SetUp() override
    {
        db = tessaly::testing::TestDatabase::create(db::Engine::Sqlite);
        tessaly::testing::Fill_Company(db->conn());
        auto& s = core::state();
        s.Language_No = 1;
        s.App_Dir = folder.appDir();
        s.DB_Kind = "access";
        s.Acc_Local = true;
        const QFileInfo main(db->location());
        s.Acc_Dir = main.absolutePath() + "/";
        s.Acc_File = main.fileName();
        openMain(*db);
    }
    void TearDown() override { admin::setMaintenanceStepHookForTests({}); }

    QString stopFile() const { return scratch.filePath("stop"); }
    void stop()
    {
        QFile f(stopFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The leave types as a connection of this test reads them, in key order.
    QStringList leaveTypes()
    {
        const db::Recordset rs = db->conn().query("SELECT QJ_Name FROM TA_QJ_Type ORDER BY ID");
        QStringList names;
        for (int r = 0; r < rs.recordCount(); ++r) names << rs.row(r).at(0).toString();
        return names;
    }
    // Waits until the file holds `more` rows of the writing station beyond `had`.
    void waitForRows(int had, int more)
    {
        QElapsedTimer t;
        t.start();
        while (leaveTypes().filter(QRegularExpression("^W\\d+$")).size() < had + more && t.elapsed() < 60000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    QString shell(const QString& sql)
    {
        QProcess p;
        p.start("sqlite3", {db->location(), sql});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    QString mainFolderFiles() const
    {
        return QDir(QFileInfo(db->location()).absolutePath())
            .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)
            .join(",");
    }
    // The rows the station was told were stored, and what it read at its end.
    static QStringList told(const Station_Process& station)
    {
        QStringList names;
        for (const QString& line : station.lines())
            if (line.startsWith("stored ")) names << line.mid(7);
        return names;
    }
    static QString sees(const Station_Process& station)
    {
        for (const QString& line : station.lines())
            if (line.startsWith("sees: ")) return line.mid(6);
        return "(nothing)";
    }
    QString lastMessage() const { return prompts.messages().value(prompts.messages().size() - 1); }

    std::unique_ptr<tessaly::testing::TestDatabase> db;
    tessaly::testing::ProgramFolder folder;
    QTemporaryDir scratch;
};

TEST_F(MaintenanceStationsTest, ACompactionKeepsEveryRowAnotherStationStoresMeanwhile)
{
    // Free pages for the compaction to give back.
    db->conn().execute("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 3000) "
                       "INSERT INTO Temp_1 (T_1) SELECT printf('%040d', k) FROM n");
    db->conn().execute("DELETE FROM Temp_1");
    Station_Process writer(db->connectionText(), {"add-leave-types", stopFile(), "W"});
    ASSERT_TRUE(writer.saw("stored W3")) << writer.said().toStdString() << writer.result().toStdString();
    admin::Compact_DB(nullptr);
    EXPECT_EQ(lastMessage(), "Data maintenance done!");
    EXPECT_EQ(ended, 0);
    waitForRows(leaveTypes().size() - 1, 3);
    stop();
    EXPECT_EQ(writer.result(), "done") << writer.said().toStdString();

    const QStringList stored = told(writer);
    EXPECT_EQ(leaveTypes(), QStringList{"Sick"} + stored);
    EXPECT_EQ(sees(writer), (QStringList{"Sick"} + stored).join(','));
    EXPECT_EQ(shell("PRAGMA integrity_check; PRAGMA freelist_count;"), "ok\n0");
    EXPECT_EQ(mainFolderFiles(), QFileInfo(db->location()).fileName());
}

TEST_F(MaintenanceStationsTest, ARestoreIsWhatTheFileHoldsAndAnotherStationWritesOnIntoIt)
{
    const QString backup = scratch.filePath("before.mdb");
    admin::Copy_Open_Database(*core::state().Cn_Main, backup);
    db->conn().execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('Gone')");
    Station_Process writer(db->connectionText(), {"add-leave-types", stopFile(), "W"});
    ASSERT_TRUE(writer.saw("stored W3")) << writer.said().toStdString() << writer.result().toStdString();
    prompts.answerFile(backup);
    admin::Restore_DB(nullptr);
    EXPECT_EQ(lastMessage(), "Data recovered!");
    EXPECT_EQ(ended, 0);
    waitForRows(0, 3);
    stop();
    EXPECT_EQ(writer.result(), "done") << writer.said().toStdString();

    // The restore replaced the rows stored before it; those stored after it are all there.
    const QStringList stored = told(writer);
    const QStringList held = leaveTypes();
    ASSERT_GE(held.size(), 4);
    EXPECT_EQ(held.front(), "Sick");
    const QStringList after = held.mid(1);
    EXPECT_EQ(after, stored.mid(stored.size() - after.size())) << held.join(',').toStdString();
    EXPECT_LT(after.size(), stored.size());
    EXPECT_EQ(sees(writer), held.join(','));
    EXPECT_EQ(shell("PRAGMA integrity_check;"), "ok");
    EXPECT_EQ(mainFolderFiles(), QFileInfo(db->location()).fileName());
}

TEST_F(MaintenanceStationsTest, AStationHoldingAWriteIsWaitedForOrGivenUpOn)
{
    using namespace std::chrono_literals;
    const QString backup = scratch.filePath("before.mdb");
    admin::Copy_Open_Database(*core::state().Cn_Main, backup);
    const QString journal = db->location() + "-journal";
    struct Case {
        const char* name;
        bool restore;
        bool commits; // the other station commits while this one waits
        QString said;
        QStringList leaveTypes;
    };
    const Case cases[] = {
        {"a compaction goes on", false, true, "Data maintenance done!", {"Sick", "Held1"}},
        {"a restore gives up", true, false,
         "Recover data filed:The database is in use by another station: its work did not end within 2 s. Please "
         "try again later.",
         {"Sick", "Held1", "Held2"}},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QFile::remove(stopFile());
        prompts.clear();
        Station_Process holder(db->connectionText(), {"hold-leave-type", stopFile(), QString("Held%1").arg(++n)});
        ASSERT_TRUE(holder.saw("holding")) << holder.said().toStdString() << holder.result().toStdString();
        db::setWaitLimits({k.commits ? 60000ms : 2000ms, 5000ms, 20ms});
        bool journalKept = false;
        tessaly::testing::Wait_Watch watch([&] {
            journalKept = QFile::exists(journal);
            if (k.commits) stop();
        });
        if (k.restore) {
            prompts.answerFile(backup);
            admin::Restore_DB(nullptr);
        } else {
            admin::Compact_DB(nullptr);
        }
        db::setWaitLimits({});
        EXPECT_EQ(watch.text, "Waiting for another station...");
        EXPECT_TRUE(journalKept);
        EXPECT_EQ(lastMessage(), k.said);
        if (!k.commits) {
            EXPECT_TRUE(QFile::exists(journal));
            stop();
        }
        EXPECT_EQ(holder.result(), "done") << holder.said().toStdString();
        EXPECT_EQ(holder.lines().last(), "done");
        EXPECT_TRUE(holder.lines().contains(QString("stored Held%1").arg(n)));
        EXPECT_EQ(leaveTypes(), k.leaveTypes);
        EXPECT_EQ(shell("PRAGMA integrity_check;"), "ok");
        EXPECT_EQ(ended, 0);
    }
}

} // namespace
