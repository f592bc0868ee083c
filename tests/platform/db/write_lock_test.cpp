// Stations sharing one database: the database-wide write locks (who waits for whom, the notice
// while waiting, the time-out and its reason), a busy database told from a broken one, and a
// damaged file reported as damaged. Two connections stand for two stations; the lock itself
// orders them: the waiting one's notice lets the holding one finish.

#include "tests/support/db/private_server.h"
#include "tests/support/db/test_database.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessaly::db;
using tessaly::testing::sessionProcess;
using tessaly::testing::TestDatabase;
using namespace std::chrono_literals;

namespace {

class WriteLockTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        setWaitLimits({5000ms, 50ms, 10ms});
        db = TestDatabase::create(GetParam());
        holder.open(db->connectionText());
        waiter.open(db->connectionText());
    }
    void TearDown() override
    {
        setWaitLimits({});
        setMessageLanguage({});
    }
    int count(Connection& c, const QString& name)
    {
        return static_cast<int>(c.query("SELECT COUNT(*) AS N FROM TA_QJ_Type WHERE QJ_Name = ?", {name}).number("N"));
    }
    std::unique_ptr<TestDatabase> db;
    Connection holder, waiter;
};

INSTANTIATE_TEST_SUITE_P(Engines, WriteLockTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         tessaly::testing::engineName);

TEST_P(WriteLockTest, AWriteWaitsForTheKindsItMustNotInterleaveWith)
{
    using enum WriteLock;
    struct Case {
        WriteLock held, wanted;
        bool waitsOnServer; // SQLite has one write lock: every locked write waits there
        Reads reads = Reads::Committed; // the waiting write's
    };
    const Case cases[] = {
        {Results, Results, true},         {Punches, Punches, true},   {Staff, Staff, true},
        {Schedules, Schedules, true},     {Results, Punches, false},  {Punches, Results, false},
        {Staff, Schedules, false},        {Everything, Punches, true}, {Results, Everything, true},
        {Everything, Everything, true},   {Setup, Setup, true},       {Registrations, Registrations, true},
        {Setup, Staff, false},            {Registrations, Setup, false}, {Everything, Setup, true},
        {Results, Results, true, Reads::OneSnapshot}, {Everything, Results, true, Reads::OneSnapshot},
        {Punches, Results, false, Reads::OneSnapshot},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "held " << int(k.held) << ", wanted " << int(k.wanted) << ", reads "
                                        << int(k.reads));
        const bool waits = GetParam() == Engine::Sqlite || k.waitsOnServer;
        const QString name = QString("held %1 %2 %3").arg(int(k.held)).arg(int(k.wanted)).arg(int(k.reads));
        holder.beginLockedTransaction(k.held);
        holder.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES (?)", {name});
        std::vector<bool> notices;
        waiter.beginLockedTransaction(k.wanted, [&](bool waiting) {
            // The other station ends its write while this one waits.
            if (notices.empty()) holder.commit();
            notices.push_back(waiting);
        }, k.reads);
        if (waits) {
            ASSERT_GE(notices.size(), 2u);
            EXPECT_TRUE(notices.front());
            EXPECT_FALSE(notices.back());
            EXPECT_EQ(std::count(notices.begin(), notices.end(), false), 1);
            // The waiting write sees what the other one stored.
            EXPECT_EQ(count(waiter, name), 1);
        } else {
            EXPECT_TRUE(notices.empty());
            EXPECT_TRUE(holder.inTransaction());
            EXPECT_EQ(count(waiter, name), 0);
            holder.commit();
            // Committed while the write reads: seen by its next statement, or, reading one
            // snapshot, not at all.
            EXPECT_EQ(count(waiter, name), k.reads == Reads::OneSnapshot ? 0 : 1);
        }
        waiter.commit();
    }
}

// A write of one snapshot waits for its locks as its session, outside any transaction, so that
// its snapshot is taken only once they are held; its transaction then holds them. None of them
// stays with the session, however the wait or the transaction ends.
TEST_P(WriteLockTest, AOneSnapshotWriteLeavesNoLockToItsSession)
{
    if (GetParam() != Engine::Postgres) GTEST_SKIP() << "an SQLite file has no locks of a session";
    setWaitLimits({200ms, 50ms, 10ms});
    const auto advisory = [&](qint64 pid) {
        return db->conn()
            .query("SELECT COUNT(*) AS N FROM pg_locks WHERE locktype = 'advisory' AND pid = ?", {pid})
            .number("N");
    };
    const qint64 first = sessionProcess(waiter);
    for (bool commit : {true, false}) {
        waiter.beginLockedTransaction(WriteLock::Results, {}, Reads::OneSnapshot);
        // The shared key and the kind's, the transaction's own.
        EXPECT_EQ(advisory(first), 2);
        if (commit)
            waiter.commit();
        else
            waiter.rollback();
        EXPECT_EQ(advisory(first), 0);
    }
    // Given up waiting: for the kind, with the shared key already taken, or for the shared key.
    for (WriteLock held : {WriteLock::Results, WriteLock::Everything}) {
        SCOPED_TRACE(int(held));
        holder.beginLockedTransaction(held);
        EXPECT_THROW(waiter.beginLockedTransaction(WriteLock::Results, {}, Reads::OneSnapshot), DbError);
        EXPECT_FALSE(waiter.inTransaction());
        EXPECT_EQ(advisory(first), 0);
        holder.commit();
    }
    // The session ends while it waits: the wait starts again in a new session, and the old
    // session's locks went with it.
    setWaitLimits({5000ms, 50ms, 10ms});
    holder.beginLockedTransaction(WriteLock::Results);
    holder.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('first')");
    int polls = 0;
    waiter.beginLockedTransaction(WriteLock::Results, [&](bool waiting) {
        if (!waiting) return;
        if (++polls == 1) tessaly::testing::terminateSession(db->conn(), first, waiter);
        if (polls == 3) holder.commit();
    }, Reads::OneSnapshot);
    const qint64 second = sessionProcess(waiter);
    EXPECT_NE(second, first);
    EXPECT_EQ(advisory(first), 0);
    EXPECT_EQ(advisory(second), 2);
    EXPECT_EQ(count(waiter, "first"), 1);
    waiter.commit();
    EXPECT_EQ(advisory(second), 0);
}

TEST_P(WriteLockTest, AWaitGivesUpAfterTheTimeOutWithItsReasonInTheOperatorsLanguage)
{
    struct Case {
        int language;
        const char* reason;
    };
    const Case cases[] = {
        {0, "数据库正被其他工作站使用,已等待 1 秒仍未结束,请稍后再试!"},
        {1, "The database is in use by another station: its work did not end within 1 s. Please try again later."},
    };
    setWaitLimits({300ms, 50ms, 10ms});
    holder.beginLockedTransaction(WriteLock::Everything);
    for (const Case& k : cases) {
        setMessageLanguage([&] { return k.language; });
        std::vector<bool> notices;
        try {
            waiter.beginLockedTransaction(WriteLock::Punches, [&](bool waiting) { notices.push_back(waiting); });
            FAIL() << "the lock was taken while another station held it";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.busy());
            EXPECT_EQ(e.description(), QString::fromUtf8(k.reason));
        }
        EXPECT_FALSE(waiter.inTransaction());
        ASSERT_FALSE(notices.empty());
        EXPECT_FALSE(notices.back());
    }
    // Nothing of the failed waits is left behind: the lock is free once the holder ends.
    holder.commit();
    std::vector<bool> notices;
    waiter.beginLockedTransaction(WriteLock::Punches, [&](bool waiting) { notices.push_back(waiting); });
    EXPECT_TRUE(notices.empty());
    waiter.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('after')");
    waiter.commit();
    EXPECT_EQ(count(holder, "after"), 1);
}

TEST_P(WriteLockTest, AWriteHoldingSeveralKindsWaitsForEachOfThem)
{
    using enum WriteLock;
    struct Case {
        WriteLock held;
        bool waitsOnServer;
    };
    // The write holds Registrations and Setup; listed in either order, taken in one.
    const Case cases[] = {{Registrations, true}, {Setup, true}, {Staff, false}, {Everything, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.held));
        const bool waits = GetParam() == Engine::Sqlite || k.waitsOnServer;
        holder.beginLockedTransaction(k.held);
        std::vector<bool> notices;
        waiter.beginLockedTransaction({Setup, Registrations}, [&](bool waiting) {
            if (notices.empty()) holder.commit();
            notices.push_back(waiting);
        });
        EXPECT_EQ(!notices.empty(), waits);
        if (!waits) holder.commit();
        // While it holds both, each of them alone waits for it.
        for (WriteLock one : {Registrations, Setup}) {
            bool waited = false;
            setWaitLimits({60ms, 50ms, 10ms});
            try {
                holder.beginLockedTransaction(one, [&](bool) { waited = true; });
                holder.rollback();
            } catch (const DbError& e) {
                EXPECT_TRUE(e.busy());
            }
            setWaitLimits({5000ms, 50ms, 10ms});
            EXPECT_TRUE(waited) << int(one);
        }
        waiter.commit();
    }
}

TEST_P(WriteLockTest, ARollBackFreesTheLock)
{
    {
        Transaction t(holder, WriteLock::Results);
        holder.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('dropped')");
    }
    std::vector<bool> notices;
    Transaction t(waiter, WriteLock::Results, [&](bool waiting) { notices.push_back(waiting); });
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(count(waiter, "dropped"), 0);
    t.commit();
}

TEST_P(WriteLockTest, AStatementKeptWaitingByAnotherStationIsReportedBusyNotBroken)
{
    holder.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('held')");
    const qint64 id = holder.query("SELECT MAX(ID) AS M FROM TA_QJ_Type").number("M");
    holder.beginTransaction();
    holder.execute("UPDATE TA_QJ_Type SET QJ_Name = 'first' WHERE ID = ?", {id});
    if (GetParam() == Engine::Postgres) waiter.execute("SET lock_timeout = '50ms'");
    struct Case {
        int language;
        const char* says;
    };
    const Case cases[] = {{0, "正被其他工作站使用"}, {1, "is in use by another station"}};
    for (const Case& k : cases) {
        setMessageLanguage([&] { return k.language; });
        try {
            // SQLite: the file's write lock; the server: the row the holder changed.
            if (GetParam() == Engine::Sqlite)
                waiter.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('second')");
            else
                waiter.execute("UPDATE TA_QJ_Type SET QJ_Name = 'second' WHERE ID = ?", {id});
            FAIL() << "the statement ran beside the other station's write";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.busy()) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(QString::fromUtf8(k.says))) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(db->location())) << e.description().toStdString();
        }
    }
    holder.commit();
}

TEST_P(WriteLockTest, AnIndexAlreadyThereIsLeftAloneWhileAnotherStationWritesAndAMissingOneIsMade)
{
    const Table& punches = *findTable(mainTables(), "TA_Record_Info");
    const QString present = GetParam() == Engine::Sqlite
                                ? "SELECT COUNT(*) AS N FROM sqlite_master WHERE name = 'IX_TA_Record_Info_Code_Time'"
                                : "SELECT COUNT(*) AS N FROM pg_indexes WHERE indexname = 'ix_ta_record_info_code_time'";
    // Another station's collection holds an open write on the table.
    holder.beginLockedTransaction(WriteLock::Punches);
    holder.execute("INSERT INTO TA_Record_Info (Per_Code, Date_Time) VALUES (1, '2024-03-04 08:00:00')");
    // On the server a statement that waits for that write fails here instead of hanging.
    if (GetParam() == Engine::Postgres) waiter.execute("SET lock_timeout = '1s'");
    EXPECT_NO_THROW(createMissingIndexes(waiter, punches));
    holder.commit();
    waiter.execute("DROP INDEX IX_TA_Record_Info_Code_Time");
    EXPECT_EQ(waiter.query(present).number("N"), 0);
    createMissingIndexes(waiter, punches);
    EXPECT_EQ(waiter.query(present).number("N"), 1);
}

QString jet(const QString& file) { return "PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + file + ";"; }

// A main file with enough punches to fill many pages.
QString fileWithPunches(QTemporaryDir& dir)
{
    const QString path = dir.filePath("Main_Data.mdb");
    createSqliteFile(path, mainTables());
    Connection c;
    c.open(jet(path));
    Transaction t(c);
    for (int k = 0; k < 2000; ++k)
        c.execute("INSERT INTO TA_Record_Info (Per_Code, Date_Time) VALUES (?, ?)", {k, "2024-03-04 08:00:00"});
    t.commit();
    return path;
}

} // namespace

TEST(DamagedDatabase, AStatementMeetingADamagedPageNamesTheFileAndAdvisesABackup)
{
    QTemporaryDir dir;
    const QString path = fileWithPunches(dir);
    tessaly::testing::damageSqlitePage(path, tessaly::testing::sqliteRootPage(path, "TA_Record_Info"));
    struct Case {
        int language;
        const char* advice;
    };
    const Case cases[] = {{0, "已损坏"}, {0, "请恢复数据库备份"}, {1, "is damaged"}, {1, "restore a backup"}};
    Connection c;
    c.open(jet(path)); // the damage is in a table's pages: the file still opens
    for (const Case& k : cases) {
        setMessageLanguage([&] { return k.language; });
        try {
            c.query("SELECT SUM(R_State) FROM TA_Record_Info");
            FAIL() << "a damaged page was read";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.damaged()) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(path)) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(QString::fromUtf8(k.advice))) << e.description().toStdString();
        }
    }
    setMessageLanguage({});
}

TEST(DamagedDatabase, AFileWhoseTableListIsDamagedIsReportedDamagedAtOpen)
{
    QTemporaryDir dir;
    const QString path = fileWithPunches(dir);
    tessaly::testing::damageSqlitePage(path, 1, 100); // the header stays: the engine knows the file, not its tables
    Connection c;
    try {
        c.open(jet(path));
        FAIL() << "opened";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.damaged()) << e.description().toStdString();
        EXPECT_TRUE(e.description().contains("restore a backup")) << e.description().toStdString();
    }
    EXPECT_FALSE(c.isOpen());
}

TEST(BusyDatabase, AFileAnotherStationHoldsIsBusyAtOpenNotUnusable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Main_Data.mdb");
    createSqliteFile(path, mainTables());
    setWaitLimits({5000ms, 50ms, 10ms});
    Connection other;
    other.open(jet(path));
    other.execute("BEGIN EXCLUSIVE");
    Connection c;
    try {
        c.open(jet(path));
        FAIL() << "opened a file another connection holds exclusively";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.busy()) << e.description().toStdString();
        EXPECT_FALSE(e.description().contains("not a usable")) << e.description().toStdString();
        EXPECT_TRUE(e.description().contains(path)) << e.description().toStdString();
    }
    other.execute("ROLLBACK");
    c.open(jet(path));
    EXPECT_TRUE(c.isOpen());
    setWaitLimits({});
}
