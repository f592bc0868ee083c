// Who holds what a station waits for, on a server: a locked write waiting for its kind's lock and
// a statement waiting for a row name the station that holds it, by its computer's name, in the
// wait and in the busy texts; a session of this computer whose program no longer runs is this
// station's own, ended at once and never waited for; a session of a program that still runs is
// never ended. Other programs' sessions and those of stations not yet upgraded keep the texts
// that blame "another station". PostgreSQL only: an SQLite file cannot tell who holds it.

#include "platform/db/session_name.h"
#include "tests/support/db/latency_relay.h"
#include "tests/support/db/private_server.h"
#include "tests/support/db/test_database.h"

#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace tessaly::db;
using namespace tessaly::testing;
using namespace std::chrono_literals;

namespace {

// A session of some program, under the application name given, holding what a station's
// Punches write waits for (the shared key and the kind's) and the row of TA_QJ_Type "held".
class Holding_Session {
public:
    Holding_Session(const PgServer& s, const QString& database, const QString& applicationName)
    {
        const QByteArray host = s.host.toUtf8(), port = QByteArray::number(s.port), user = s.user.toUtf8(),
                         password = s.password.toUtf8(), name = database.toUtf8(), application = applicationName.toUtf8();
        const char* keys[] = {"host", "port", "user", "password", "dbname", "application_name", nullptr};
        const char* values[] = {host.constData(), port.constData(), user.constData(), password.constData(),
                                name.constData(), application.constData(), nullptr};
        conn_ = PQconnectdbParams(keys, values, 0);
        if (PQstatus(conn_) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(conn_));
        PQclear(PQexec(conn_, "BEGIN; SELECT pg_advisory_xact_lock_shared(1413829459, 0), pg_advisory_xact_lock(1413829459, 2); "
                              "UPDATE TA_QJ_Type SET QJ_Name = QJ_Name WHERE QJ_Name = 'held'"));
        pid_ = PQbackendPID(conn_);
    }
    ~Holding_Session() { PQfinish(conn_); }
    Holding_Session(const Holding_Session&) = delete;
    Holding_Session& operator=(const Holding_Session&) = delete;
    qint64 pid() const { return pid_; }

private:
    PGconn* conn_ = nullptr;
    qint64 pid_ = 0;
};

// Another station's computer.
Process_Identity frontDesk(const QString& computer = QStringLiteral("FRONT-DESK"))
{
    return {computer, QStringLiteral("0badc0de"), 4242, QStringLiteral("00c0ffee")};
}

// This computer's program that opened a session and has ended since: its number is free.
Process_Identity endedProgram()
{
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    Process_Identity p = thisProcess();
    p.pid = child;
    p.start = QStringLiteral("1234abcd");
    return p;
}

class LockHolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        where = PgServer::fromEnvironment();
        db = TestDatabase::create(Engine::Postgres);
        db->conn().execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('held')");
        station.open(db->connectionText());
    }
    void TearDown() override
    {
        setWaitLimits({});
        setMessageLanguage({});
        setProcessIdentity(std::nullopt);
    }
    // Shorter waits; the station's session takes its lock wait when it opens.
    void waits(std::chrono::milliseconds lock, std::chrono::milliseconds serverLock,
               std::chrono::milliseconds sessionEnd = Wait_Limits().sessionEnd)
    {
        Wait_Limits limits;
        limits.lock = lock;
        limits.poll = 20ms;
        limits.serverLock = serverLock;
        limits.sessionEnd = sessionEnd;
        setWaitLimits(limits);
        station.reopen();
    }
    bool alive(qint64 pid)
    {
        return db->conn().query("SELECT COUNT(*) AS N FROM pg_stat_activity WHERE pid = ?", {pid}).number("N") == 1;
    }
    QString name(const Process_Identity& who) { return sessionName(who, 1); }
    // What a write said: the texts shown while it waited, its failure (empty when it was done),
    // and how long it took.
    struct Outcome {
        QStringList shown;
        QString failure;
        qint64 ms = 0;
    };
    // The station's write of the Punches kind.
    Outcome lockedWrite()
    {
        Outcome o;
        QElapsedTimer took;
        took.start();
        try {
            Transaction t(station, WriteLock::Punches, [&](bool waiting) {
                if (waiting) o.shown << waitingText();
            });
            t.commit();
        } catch (const DbError& e) {
            EXPECT_TRUE(e.busy()) << e.description().toStdString();
            o.failure = e.description();
        }
        o.ms = took.elapsed();
        return o;
    }
    // The station's statement over the row "held".
    Outcome rowWrite()
    {
        Outcome o;
        QElapsedTimer took;
        took.start();
        try {
            EXPECT_EQ(station.execute("UPDATE TA_QJ_Type SET QJ_Name = QJ_Name WHERE QJ_Name = 'held'"), 1);
        } catch (const DbError& e) {
            EXPECT_TRUE(e.busy()) << e.description().toStdString();
            o.failure = e.description();
        }
        o.ms = took.elapsed();
        return o;
    }
    PgServer where;
    std::unique_ptr<TestDatabase> db;
    Connection station;
};

TEST_F(LockHolderTest, TheWaitAndTheBusyTextsNameTheStationThatHolds)
{
    waits(600ms, 1s);
    struct Case {
        const char* holder;
        QString applicationName;
        int language;
        const char* waiting;
        const char* timeout;
        const char* busy; // %1: the database
    };
    const Case cases[] = {
        {"another station", name(frontDesk()), 1, "Waiting for the station FRONT-DESK...",
         "The database is in use by the station FRONT-DESK: its work did not end within 1 s. Please try again later.",
         "The database \"%1\" is in use by the station FRONT-DESK (canceling statement due to lock timeout). Please try "
         "again later."},
        {"another station", name(frontDesk()), 0, "正在等待工作站 FRONT-DESK...",
         "数据库正被工作站 FRONT-DESK 使用,已等待 1 秒仍未结束,请稍后再试!",
         "数据库 \"%1\" 正被工作站 FRONT-DESK 使用(canceling statement due to lock timeout),请稍后再试!"},
        // The name travels escaped and comes back as the operator knows it.
        {"a computer named in Chinese", name(frontDesk("前台 2")), 0, "正在等待工作站 前台 2...",
         "数据库正被工作站 前台 2 使用,已等待 1 秒仍未结束,请稍后再试!",
         "数据库 \"%1\" 正被工作站 前台 2 使用(canceling statement due to lock timeout),请稍后再试!"},
        {"a station not yet upgraded", "tessaly-0123456789abcdef", 1, "Waiting for another station...",
         "The database is in use by another station: its work did not end within 1 s. Please try again later.",
         "The database \"%1\" is in use by another station (canceling statement due to lock timeout). Please try again "
         "later."},
        {"another program", "psql", 0, "正在等待其他工作站...", "数据库正被其他工作站使用,已等待 1 秒仍未结束,请稍后再试!",
         "数据库 \"%1\" 正被其他工作站使用(canceling statement due to lock timeout),请稍后再试!"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.holder << ", language " << k.language);
        setMessageLanguage([language = k.language] { return language; });
        Holding_Session holder(where, db->location(), k.applicationName);
        const Outcome locked = lockedWrite();
        EXPECT_EQ(locked.failure, QString::fromUtf8(k.timeout));
        ASSERT_FALSE(locked.shown.isEmpty());
        for (const QString& shown : locked.shown) EXPECT_EQ(shown, QString::fromUtf8(k.waiting));
        EXPECT_EQ(rowWrite().failure, QString::fromUtf8(k.busy).arg(db->location()));
        // Another program's session is never ended.
        EXPECT_TRUE(alive(holder.pid()));
        // The next wait is for a holder of its own.
        EXPECT_EQ(waitingText(), QString::fromUtf8(k.language == 0 ? "正在等待其他工作站..." : "Waiting for another station..."));
    }
}

// Whatever the computer is called, its name never breaks the connection options (the settings
// after it still hold), and the server keeps it as the station wrote it.
TEST_F(LockHolderTest, AnyComputerNameKeepsTheConnectionOptionsWhole)
{
    for (const char* computer : {"a b;c='d'\\ x", "前台"}) {
        SCOPED_TRACE(computer);
        setProcessIdentity(frontDesk(QString::fromUtf8(computer)));
        Connection c;
        c.open(db->connectionText());
        setProcessIdentity(std::nullopt);
        const QString name =
            c.query("SELECT application_name FROM pg_stat_activity WHERE pid = pg_backend_pid()").row(0).at(0).toString();
        const std::optional<Process_Identity> owner = sessionOwner(name);
        ASSERT_TRUE(owner) << name.toStdString();
        EXPECT_EQ(owner->computer, QString::fromUtf8(computer));
        EXPECT_EQ(c.query("SHOW lock_timeout").row(0).at(0).toString(), "5s");
    }
}

// A station whose program ended (a crash, a restart) behind a path that still holds its session
// (a relay or proxy that stalled) leaves the session idle in its transaction, holding its locks.
// Found holding what this station waits for, it is ended at once, and the write goes on.
TEST_F(LockHolderTest, ASessionLeftBehindByAProgramOfThisComputerThatEndedIsEndedAndNotWaitedFor)
{
    waits(3s, 1s);
    Process_Identity reused = thisProcess();
    reused.start = QStringLiteral("1234abcd");
    const struct {
        const char* name;
        Process_Identity owner;
    } cases[] = {{"its number is free", endedProgram()}, {"its number was taken by another process since", reused}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        for (bool locked : {true, false}) {
            SCOPED_TRACE(locked ? "a locked write" : "a statement kept waiting by a row");
            Holding_Session earlier(where, db->location(), name(k.owner));
            const Outcome o = locked ? lockedWrite() : rowWrite();
            EXPECT_EQ(o.failure, QString());
            // A locked write ends it at once; a statement once it has waited half its lock time-out.
            EXPECT_LT(o.ms, locked ? 1000 : 900);
            for (const QString& shown : o.shown) EXPECT_EQ(shown, "Waiting for an earlier session of this station to end...");
            EXPECT_FALSE(alive(earlier.pid()));
        }
    }
}

// The same with a second station that is a process of its own on this computer: while it runs,
// its session is waited for and named by this computer's name, never ended; once its program is
// gone behind a path that still holds its session, this station ends that session.
TEST_F(LockHolderTest, ASecondProgramOfThisComputerIsNeverEndedWhileItRuns)
{
    waits(600ms, 1s);
    Latency_Relay relay(where.host.toStdString(), where.port, 0);
    PgServer through = where;
    through.port = relay.port();
    QProcess second;
    second.start(TESSALY_SECOND_STATION, {through.connectionText(db->location()), "held"});
    ASSERT_TRUE(second.waitForReadyRead(20000)) << second.readAllStandardError().toStdString();
    ASSERT_EQ(second.readLine().trimmed(), "held");
    const Recordset its = db->conn().query("SELECT pid FROM pg_stat_activity WHERE application_name LIKE ?",
                                           {QString("tessaly-%-%1-%").arg(second.processId())});
    ASSERT_EQ(its.recordCount(), 1);
    const qint64 pid = its.row(0).at(0).toLongLong();
    const QString computer = thisProcess().computer;

    const Outcome waited = lockedWrite();
    EXPECT_EQ(waited.failure, lockTimeoutText(600ms, {Lock_Holder::Who::Station, computer}));
    ASSERT_FALSE(waited.shown.isEmpty());
    EXPECT_EQ(waited.shown.back(), QString("Waiting for the station %1...").arg(computer));
    EXPECT_EQ(rowWrite().failure, QString("The database \"%1\" is in use by the station %2 (canceling statement due to lock "
                                          "timeout). Please try again later.")
                                      .arg(db->location(), computer));
    EXPECT_TRUE(alive(pid));
    EXPECT_EQ(second.state(), QProcess::Running);

    // Its program ends; the stalled path passes nothing on, not even the close.
    relay.stall();
    second.kill();
    second.waitForFinished();
    ASSERT_TRUE(alive(pid));
    const Outcome after = lockedWrite();
    EXPECT_EQ(after.failure, QString());
    EXPECT_LT(after.ms, 600);
    EXPECT_FALSE(alive(pid));
    EXPECT_EQ(rowWrite().failure, QString());
    relay.cut();
}

// A left-behind session whose server process has stopped cannot be ended: the write says that
// this station's own earlier session holds the database, and waits no more for it; once the
// process goes on it takes the pending end, and the next write goes through.
class PrivateServerHolderTest : public On_Private_Server<LockHolderTest> {};

TEST_F(PrivateServerHolderTest, ALeftBehindSessionTheServerCannotEndIsToldAsThisStationsOwn)
{
    waits(3s, 1s, 300ms);
    Holding_Session earlier(where, db->location(), name(endedProgram()));
    signalProcess(earlier.pid(), SIGSTOP);
    const QString own = ownSessionText(QString("%1:%2").arg(where.host).arg(where.port), db->location(), earlier.pid());
    const Outcome first = lockedWrite();
    EXPECT_EQ(first.failure, own);
    EXPECT_TRUE(first.shown.contains("Waiting for an earlier session of this station to end...")) << first.shown.join('|').toStdString();
    // Known now: refused at once, by a locked write and by a statement alike.
    const Outcome again = lockedWrite();
    EXPECT_EQ(again.failure, own);
    EXPECT_TRUE(again.shown.isEmpty());
    EXPECT_LT(again.ms, 300);
    setMessageLanguage([] { return 0; });
    EXPECT_EQ(rowWrite().failure, ownSessionText(QString("%1:%2").arg(where.host).arg(where.port), db->location(), earlier.pid()));
    signalProcess(earlier.pid(), SIGCONT);
    for (int k = 0; k < 500 && alive(earlier.pid()); ++k) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(alive(earlier.pid()));
    EXPECT_EQ(lockedWrite().failure, QString());
}

} // namespace
