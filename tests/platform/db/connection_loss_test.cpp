// A server connection that breaks: the work under way fails as a whole with the lost-connection
// text in the operator's language, and the next action connects again. A session the server
// ends (an administrator's terminate, a restart), a server that stops answering and a path that
// stops passing bytes on are all found and told the same way; a wait for another station's lock
// is never taken for a dead server. PostgreSQL only: an SQLite file has no connection to lose.

#include "platform/db/bulk_write.h"
#include "tests/support/db/latency_relay.h"
#include "tests/support/db/private_server.h"
#include "tests/support/db/test_database.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <thread>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace tessaly::db;
using namespace tessaly::testing;
using namespace std::chrono_literals;

namespace {

qint64 backendOf(Connection& c) { return sessionProcess(c); }

void terminate(Connection& admin, Connection& program) { terminateSession(admin, sessionProcess(program), program); }

QString lostText(const QString& server, const TestDatabase& db)
{
    return QString("The connection to the database server \"%1\" (database \"%2\") was lost. The work under way was not "
                   "stored: please try again.")
        .arg(server, db.location());
}

QString serverOf(const PgServer& s) { return QString("%1:%2").arg(s.host).arg(s.port); }

// What a statement of the work under way may be: every path that reaches the server.
struct Step {
    const char* name;
    std::function<void(Connection&)> run;
};
const std::vector<Step>& steps()
{
    static const std::vector<Step> all = {
        {"query", [](Connection& c) { c.query("SELECT COUNT(*) FROM TA_QJ_Type"); }},
        {"execute with values", [](Connection& c) { c.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES (?)", {"b"}); }},
        {"execute", [](Connection& c) { c.execute("DELETE FROM TA_QJ_Type"); }},
        {"statement", [](Connection& c) { Statement(c, "SELECT ID FROM TA_QJ_Type WHERE ID > ?").run(BoundValues().number(0)); }},
        {"bulk insert",
         [](Connection& c) {
             BulkInsert ins(c, "TA_QJ_Type", {"QJ_Name"});
             ins.add(BoundValues().text("c"));
             ins.finish();
         }},
        {"key list", [](Connection& c) { runForKeys(c, "DELETE FROM TA_QJ_Type WHERE ID IN (%1)", {}, std::vector<qint64>{1, 2}); }},
    };
    return all;
}

class ConnectionLossTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = TestDatabase::create(Engine::Postgres);
        cn.open(db->connectionText());
    }
    void TearDown() override
    {
        setWaitLimits({});
        setMessageLanguage({});
    }
    int types() { return static_cast<int>(db->conn().query("SELECT COUNT(*) AS N FROM TA_QJ_Type").number("N")); }
    std::unique_ptr<TestDatabase> db;
    Connection cn;
};

TEST_F(ConnectionLossTest, ASessionEndedWhileIdleIsTakenUpBeforeTheNextStatement)
{
    const qint64 before = backendOf(cn);
    const std::uint64_t session = cn.session();
    terminate(db->conn(), cn);
    const std::uint64_t sent = cn.statementsSent();
    // Nothing was under way: the next statement runs on a new session, without a failure.
    cn.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES (?)", {"after"});
    EXPECT_EQ(cn.statementsSent(), sent + 1);
    EXPECT_NE(cn.session(), session);
    EXPECT_NE(backendOf(cn), before);
    EXPECT_EQ(types(), 1);
}

TEST_F(ConnectionLossTest, ALossInsideATransactionFailsItsEveryStatementUntilItIsRolledBack)
{
    for (const Step& step : steps()) {
        SCOPED_TRACE(step.name);
        {
            Transaction t(cn, WriteLock::Setup);
            cn.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES (?)", {"a"});
            const std::uint64_t session = cn.session();
            terminate(db->conn(), cn);
            // Each statement of the broken transaction fails the same way, none runs outside it.
            for (int k = 0; k < 2; ++k) {
                try {
                    step.run(cn);
                    FAIL() << "ran after the connection was lost";
                } catch (const DbError& e) {
                    EXPECT_TRUE(e.lost());
                    EXPECT_EQ(e.description(), lostText(serverOf(PgServer::fromEnvironment()), *db));
                }
                EXPECT_TRUE(cn.inTransaction());
                EXPECT_EQ(cn.session(), session);
            }
            // Transaction's destructor rolls back: the transaction ends without a word to the server.
        }
        EXPECT_FALSE(cn.lost() && cn.inTransaction());
        // The next action connects again; nothing of the broken work was stored.
        EXPECT_EQ(cn.query("SELECT COUNT(*) AS N FROM TA_QJ_Type").number("N"), 0);
        EXPECT_FALSE(cn.lost());
    }
}

TEST_F(ConnectionLossTest, ACommitAfterTheLossFailsAndEndsTheTransactionInTheOperatorsLanguage)
{
    setMessageLanguage([] { return 0; });
    cn.beginLockedTransaction(WriteLock::Punches);
    cn.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES (?)", {"a"});
    terminate(db->conn(), cn);
    try {
        cn.commit();
        FAIL() << "committed after the connection was lost";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.lost());
        EXPECT_EQ(e.description(), QString::fromUtf8("与数据库服务器 \"%1\" (数据库 \"%2\") 的连接已中断,正在进行的工作未保存,请重试!")
                                       .arg(serverOf(PgServer::fromEnvironment()), db->location()));
    }
    EXPECT_FALSE(cn.inTransaction());
    // The lock went with the session: another station takes it at once.
    std::vector<bool> waited;
    db->conn().beginLockedTransaction(WriteLock::Punches, [&](bool w) { waited.push_back(w); });
    db->conn().rollback();
    EXPECT_TRUE(waited.empty());
    cn.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES (?)", {"again"});
    EXPECT_EQ(types(), 1);
}

TEST_F(ConnectionLossTest, StatementsMadeBeforeTheLossRunOnTheNewSession)
{
    // Prepared once and run more than once, so the server held them for the old session.
    Statement read(cn, "SELECT QJ_Name FROM TA_QJ_Type WHERE ID > ?");
    BulkInsert insert(cn, "TA_QJ_Type", {"QJ_Name"});
    for (int k = 0; k < 2; ++k) {
        read.run(BoundValues().number(0));
        cn.query("SELECT COUNT(*) FROM TA_QJ_Type WHERE QJ_Name = ?", {"x"});
    }
    terminate(db->conn(), cn);
    QStringList names;
    insert.add(BoundValues().text("x"));
    insert.finish();
    read.run(BoundValues().number(0), [&](const RowReader& r) { names << r.text(0); });
    EXPECT_EQ(names, QStringList{"x"});
    EXPECT_EQ(cn.query("SELECT COUNT(*) AS N FROM TA_QJ_Type WHERE QJ_Name = ?", {"x"}).number("N"), 1);
}

TEST_F(ConnectionLossTest, AServerConnectionCarriesItsKeepAlivesAndLockWait)
{
    Wait_Limits limits;
    limits.serverLock = 1234ms;
    limits.keepIdle = 7s;
    limits.keepInterval = 3s;
    limits.keepCount = 4;
    limits.userTimeout = 12345ms;
    setWaitLimits(limits);
    Connection c;
    c.open(db->connectionText());
    // The driver hands the options to libpq unchanged: the kernel and the server hold them.
    const int fd = PQsocket(static_cast<PGconn*>(c.engineHandle()));
    const auto option = [fd](int level, int name) {
        int v = -1;
        socklen_t n = sizeof v;
        getsockopt(fd, level, name, &v, &n);
        return v;
    };
    EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 7);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), 3);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), 4);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_USER_TIMEOUT), 12345);
    const auto setting = [&c](const char* name) { return c.query(QString("SHOW %1").arg(name)).row(0).at(0).toString(); };
    EXPECT_EQ(setting("lock_timeout"), "1234ms");
    // The server's side of the session finds a dead path as soon, and frees what it held.
    EXPECT_EQ(setting("tcp_keepalives_idle"), "7");
    EXPECT_EQ(setting("tcp_keepalives_interval"), "3");
    EXPECT_EQ(setting("tcp_keepalives_count"), "4");
    EXPECT_EQ(setting("tcp_user_timeout"), "12345");
}

TEST_F(ConnectionLossTest, AWaitForAnotherStationsRowFailsAsBusyNeverAsALostServer)
{
    Wait_Limits limits;
    limits.serverLock = 300ms;
    limits.answer = 3s;
    setWaitLimits(limits);
    Connection holder, waiter;
    holder.open(db->connectionText());
    waiter.open(db->connectionText());
    holder.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('held')");
    holder.beginTransaction();
    holder.execute("UPDATE TA_QJ_Type SET QJ_Name = 'mine' WHERE QJ_Name = 'held'");
    try {
        waiter.execute("UPDATE TA_QJ_Type SET QJ_Name = 'yours' WHERE QJ_Name = 'held'");
        FAIL() << "the row another station holds was written";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.busy()) << e.description().toStdString();
        EXPECT_TRUE(e.description().contains("is in use by another station")) << e.description().toStdString();
    }
    EXPECT_FALSE(waiter.lost());
    holder.commit();
    EXPECT_EQ(waiter.execute("UPDATE TA_QJ_Type SET QJ_Name = 'yours' WHERE QJ_Name = 'mine'"), 1);
}

// A path that stops passing bytes on, without a reset: the kernel of this machine acknowledges
// everything, so keep-alives see nothing wrong; the answer watch ends the call.
TEST_F(ConnectionLossTest, APathThatStopsPassingBytesOnEndsTheCallAtTheAnswerLimit)
{
    Wait_Limits limits;
    limits.answer = 1500ms;
    setWaitLimits(limits);
    const PgServer server = PgServer::fromEnvironment();
    Latency_Relay relay(server.host.toStdString(), server.port, 0);
    PgServer through = server;
    through.port = relay.port();
    struct Case {
        const char* name;
        bool lent; // run on a thread the connection is lent to
        std::function<void(Connection&)> run;
    };
    const std::vector<Case> cases = {
        {"query", false, steps()[0].run},
        {"bulk insert on a lent connection", true, steps()[4].run},
        {"statement on a lent connection", true, steps()[3].run},
        {"commit", false, [](Connection& c) { c.commit(); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Connection c;
        c.open(through.connectionText(db->location()));
        c.beginTransaction();
        c.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('a')");
        relay.stall();
        QElapsedTimer took;
        took.start();
        std::exception_ptr error;
        const auto attempt = [&] {
            try {
                k.run(c);
            } catch (...) {
                error = std::current_exception();
            }
        };
        if (k.lent)
            std::thread(attempt).join();
        else
            attempt();
        ASSERT_TRUE(error);
        try {
            std::rethrow_exception(error);
        } catch (const DbError& e) {
            EXPECT_TRUE(e.lost());
            EXPECT_EQ(e.description(), QString("The database server \"127.0.0.1:%1\" (database \"%2\") did not answer within "
                                               "2 s, so the connection was closed. The work under way was not stored: please "
                                               "try again.")
                                           .arg(relay.port())
                                           .arg(db->location()));
        }
        EXPECT_GE(took.elapsed(), 1500);
        c.rollback();
        // The server's side of the dead path ends as its own keep-alives would end it.
        relay.cut();
        EXPECT_EQ(c.query("SELECT COUNT(*) AS N FROM TA_QJ_Type").number("N"), 0);
    }
}

// The server takes its time over the commit of a row named "slow" (a deferred check that waits),
// so that the path can die or the server stop while it commits.
void slowCommits(Connection& admin, const char* seconds)
{
    admin.execute(QString("CREATE FUNCTION slow_commit() RETURNS trigger AS $$ BEGIN PERFORM pg_sleep(%1); RETURN NEW; "
                          "END $$ LANGUAGE plpgsql")
                      .arg(seconds));
    admin.execute("CREATE CONSTRAINT TRIGGER slow_commit AFTER INSERT ON TA_QJ_Type DEFERRABLE INITIALLY DEFERRED "
                  "FOR EACH ROW WHEN (NEW.QJ_Name = 'slow') EXECUTE FUNCTION slow_commit()");
}

// The path stops passing bytes on while the server commits: the work is stored, the answer never
// comes and the answer watch gives the session up. The station asks the server on a new session
// how the transaction ended, and carries on as after any commit. The transaction's ID that this
// takes rides with a statement the transaction sends anyway.
TEST_F(ConnectionLossTest, ACommitWhoseAnswerWasLostIsLookedUpAndFoundStored)
{
    Wait_Limits limits;
    limits.answer = 1500ms;
    setWaitLimits(limits);
    slowCommits(db->conn(), "0.6");
    const PgServer server = PgServer::fromEnvironment();
    Latency_Relay relay(server.host.toStdString(), server.port, 0);
    PgServer through = server;
    through.port = relay.port();
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Transaction>(Connection&)> begin;
        std::uint64_t statements; // of the transaction without its insert
    };
    const Case cases[] = {
        // BEGIN, the two tries of its locks (the ID rides with the first), COMMIT.
        {"a locked write", [](Connection& c) { return std::make_unique<Transaction>(c, WriteLock::Punches); }, 4},
        // The session's two tries, BEGIN, the transaction's two, the session's release, COMMIT.
        {"a write of one snapshot",
         [](Connection& c) { return std::make_unique<Transaction>(c, WriteLock::Results, WaitNotice{}, Reads::OneSnapshot); }, 7},
        // BEGIN with the ID, COMMIT.
        {"a plain transaction", [](Connection& c) { return std::make_unique<Transaction>(c); }, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Connection c;
        c.open(through.connectionText(db->location()));
        const std::uint64_t sent = c.statementsSent();
        {
            const auto t = k.begin(c);
            c.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('counted')");
            t->commit();
        }
        EXPECT_EQ(c.statementsSent() - sent, k.statements + 1);
        const auto t = k.begin(c);
        c.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('slow')");
        std::thread stall([&] {
            std::this_thread::sleep_for(200ms);
            relay.stall();
        });
        QElapsedTimer took;
        took.start();
        try {
            t->commit();
        } catch (const DbError& e) {
            ADD_FAILURE() << e.description().toStdString();
        }
        stall.join();
        EXPECT_GE(took.elapsed(), 1500);
        EXPECT_FALSE(c.inTransaction());
        EXPECT_EQ(db->conn().query("SELECT COUNT(*) AS N FROM TA_QJ_Type WHERE QJ_Name = 'slow'").number("N"), 1);
        // The station goes on on its new session.
        EXPECT_EQ(c.execute("DELETE FROM TA_QJ_Type"), 2);
        relay.cut();
    }
}

// The restarts and the stopped process need a server of the test's own: the shared one serves
// the other tests meanwhile.
class PrivateServerLossTest : public On_Private_Server<ConnectionLossTest> {};

TEST_F(PrivateServerLossTest, ARestartFailsTheWorkUnderWayAndTheNextActionConnectsAgain)
{
    // While idle: taken up by the next statement.
    server().restart();
    cn.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('idle')");
    // During a transaction: that work is lost as a whole, the next is not.
    cn.beginLockedTransaction(WriteLock::Results);
    cn.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('lost')");
    server().restart();
    EXPECT_THROW(
        {
            try {
                cn.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('after')");
            } catch (const DbError& e) {
                EXPECT_TRUE(e.lost());
                EXPECT_EQ(e.description(), lostText(serverOf(server().settings()), *db));
                throw;
            }
        },
        DbError);
    cn.rollback();
    EXPECT_EQ(cn.query("SELECT QJ_Name FROM TA_QJ_Type ORDER BY ID").row(0).at(0).toString(), "idle");
    EXPECT_EQ(cn.query("SELECT COUNT(*) AS N FROM TA_QJ_Type").number("N"), 1);
}

TEST_F(PrivateServerLossTest, WhileTheServerIsDownEachActionSaysSoAndTheFirstAfterItWorks)
{
    server().stop();
    for (int k = 0; k < 2; ++k) {
        try {
            cn.query("SELECT COUNT(*) FROM TA_QJ_Type");
            FAIL() << "a query ran while the server was down";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.lost());
            EXPECT_TRUE(e.description().startsWith(
                QString("The connection to the database server \"%1\" (database \"%2\") was lost and cannot be made again now (")
                    .arg(serverOf(server().settings()), db->location())))
                << e.description().toStdString();
            EXPECT_TRUE(e.description().endsWith("). Please try again later.")) << e.description().toStdString();
        }
        EXPECT_TRUE(cn.isOpen());
    }
    server().start();
    EXPECT_EQ(cn.query("SELECT COUNT(*) AS N FROM TA_QJ_Type").number("N"), 0);
}

TEST_F(PrivateServerLossTest, AServerProcessThatStopsAnsweringIsLetGoAtTheAnswerLimit)
{
    Wait_Limits limits;
    limits.answer = 1500ms;
    setWaitLimits(limits);
    setMessageLanguage([] { return 0; });
    const qint64 pid = backendOf(cn);
    cn.beginTransaction();
    // The backend stops; its machine still acknowledges every byte, so only the watch ends it.
    signalProcess(pid, SIGSTOP);
    QElapsedTimer took;
    took.start();
    try {
        cn.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('a')");
        ADD_FAILURE() << "a stopped server answered";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.lost());
        EXPECT_EQ(e.description(),
                  QString::fromUtf8("数据库服务器 \"%1\" (数据库 \"%2\") 2 秒内未应答,连接已关闭。正在进行的工作未保存,请重试!")
                      .arg(serverOf(server().settings()), db->location()));
    }
    EXPECT_GE(took.elapsed(), 1500);
    signalProcess(pid, SIGCONT);
    cn.rollback();
    EXPECT_EQ(cn.query("SELECT COUNT(*) AS N FROM TA_QJ_Type").number("N"), 0);
    EXPECT_NE(backendOf(cn), pid);
}

} // namespace

// The server ends the session in the middle of a call (an administrator's terminate, as a trigger
// of the test does it to its own session): whatever call was under way, and though the server's
// last message came before the engine saw the connection's end, the loss is told as such in the
// operator's language. A bulk write is still streaming its rows when it happens.
TEST_F(PrivateServerLossTest, ASessionEndedDuringAnyCallIsToldAsLost)
{
    db->conn().execute("CREATE FUNCTION end_session() RETURNS trigger AS $$ BEGIN "
                       "IF NEW.QJ_Name LIKE 'end%' THEN PERFORM pg_terminate_backend(pg_backend_pid()); "
                       "PERFORM pg_sleep(10); END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
    db->conn().execute("CREATE TRIGGER end_session BEFORE INSERT ON TA_QJ_Type FOR EACH ROW WHEN (NEW.QJ_Name <> 'end at commit') "
                       "EXECUTE FUNCTION end_session()");
    db->conn().execute("CREATE CONSTRAINT TRIGGER end_at_commit AFTER INSERT ON TA_QJ_Type DEFERRABLE INITIALLY DEFERRED "
                       "FOR EACH ROW WHEN (NEW.QJ_Name = 'end at commit') EXECUTE FUNCTION end_session()");
    struct Case {
        const char* name;
        int language;
        std::function<void(Connection&)> run;
    };
    const std::vector<Case> cases = {
        {"bulk insert", 1,
         [](Connection& c) {
             // The first row ends the session while tens of thousands of rows are on their way.
             BulkInsert ins(c, "TA_QJ_Type", {"QJ_Name"});
             ins.add(BoundValues().text("end"));
             for (int k = 0; k < 60000; ++k) ins.add(BoundValues().text("row"));
             ins.finish();
         }},
        {"bulk insert", 0,
         [](Connection& c) {
             BulkInsert ins(c, "TA_QJ_Type", {"QJ_Name"});
             ins.add(BoundValues().text("end"));
             ins.finish();
         }},
        {"statement", 1, [](Connection& c) { Statement(c, "INSERT INTO TA_QJ_Type (QJ_Name) VALUES (?)").run(BoundValues().text("end")); }},
        {"execute with values", 0, [](Connection& c) { c.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES (?)", {"end"}); }},
        {"execute", 1, [](Connection& c) { c.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('end')"); }},
        {"query", 0, [](Connection& c) { c.query("INSERT INTO TA_QJ_Type (QJ_Name) VALUES (?) RETURNING ID", {"end"}); }},
        {"commit", 1,
         [](Connection& c) {
             c.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES (?)", {"end at commit"});
             c.commit();
         }},
    };
    const QStringList said = {
        QString::fromUtf8("与数据库服务器 \"%1\" (数据库 \"%2\") 的连接已中断,正在进行的工作未保存,请重试!")
            .arg(serverOf(server().settings()), db->location()),
        lostText(serverOf(server().settings()), *db)};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.name << ", language " << k.language);
        setMessageLanguage([&] { return k.language; });
        const qint64 pid = backendOf(cn);
        {
            Transaction t(cn, WriteLock::Punches);
            cn.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('before')");
            try {
                k.run(cn);
                ADD_FAILURE() << "the call ended normally";
            } catch (const DbError& e) {
                EXPECT_TRUE(e.lost());
                EXPECT_EQ(e.description(), said[k.language]);
            }
        }
        // The next action connects again; nothing of the work was stored.
        EXPECT_EQ(cn.query("SELECT COUNT(*) AS N FROM TA_QJ_Type").number("N"), 0);
        EXPECT_NE(backendOf(cn), pid);
    }
}

// The answer watch gives a session up when its path stops passing bytes on or its server process
// stops; the server keeps the session, idle in its transaction and holding its lock. The station
// ends it when it connects again, and its next write of the same kind never waits for it. A
// stopped process cannot end (its terminate stays pending until it goes on): the write then says
// that this station's own earlier session holds the database, never another station. The station
// signs in as a user without special rights, who may end only the sessions of its own user.
TEST_F(PrivateServerLossTest, AStationIsNeverHeldUpByASessionItGaveUp)
{
    Wait_Limits limits;
    limits.answer = 1500ms;
    limits.lock = 3s;
    limits.poll = 20ms;
    setWaitLimits(limits);
    db->conn().execute("DO $$ BEGIN CREATE ROLE station LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END $$");
    db->conn().execute("GRANT ALL ON ALL TABLES IN SCHEMA public TO station");
    db->conn().execute("GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO station");
    PgServer as = server().settings();
    as.user = "station";
    Latency_Relay relay(as.host.toStdString(), as.port, 0);
    PgServer through = as;
    through.port = relay.port();
    const QString text = through.connectionText(db->location());
    const auto alive = [&](qint64 pid) {
        return db->conn().query("SELECT COUNT(*) AS N FROM pg_stat_activity WHERE pid = ?", {pid}).number("N") == 1;
    };
    struct Case {
        const char* name;
        int language;
        bool stop; // the server's process stops; else the path stalls
    };
    const Case cases[] = {{"a path that stops passing bytes on", 1, false}, {"a server process that stops", 0, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        setMessageLanguage([&] { return k.language; });
        Connection station;
        station.open(text);
        const qint64 given = backendOf(station);
        {
            Transaction t(station, WriteLock::Punches);
            station.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('given up')");
            if (k.stop)
                signalProcess(given, SIGSTOP);
            else
                relay.stall();
            try {
                station.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('given up')");
                ADD_FAILURE() << "answered";
            } catch (const DbError& e) {
                EXPECT_TRUE(e.lost());
            }
        }
        ASSERT_TRUE(alive(given));
        std::vector<bool> waited;
        const auto notice = [&](bool waiting) { waited.push_back(waiting); };
        if (k.stop) {
            try {
                Transaction t(station, WriteLock::Punches, notice);
                ADD_FAILURE() << "the lock was taken while the stopped session held it";
            } catch (const DbError& e) {
                EXPECT_TRUE(e.busy());
                EXPECT_EQ(e.description(), ownSessionText(QString("127.0.0.1:%1").arg(relay.port()), db->location(), given));
            }
            EXPECT_TRUE(waited.empty());
            // Let go, the process takes its pending terminate and ends.
            signalProcess(given, SIGCONT);
            for (int i = 0; i < 500 && alive(given); ++i) std::this_thread::sleep_for(10ms);
        }
        try {
            Transaction t(station, WriteLock::Punches, notice);
            station.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('stored')");
            t.commit();
        } catch (const DbError& e) {
            ADD_FAILURE() << e.description().toStdString();
        }
        EXPECT_TRUE(waited.empty());
        EXPECT_FALSE(alive(given));
        relay.cut();
    }
    EXPECT_EQ(db->conn().query("SELECT COUNT(*) AS N FROM TA_QJ_Type WHERE QJ_Name = 'given up'").number("N"), 0);
    EXPECT_EQ(db->conn().query("SELECT COUNT(*) AS N FROM TA_QJ_Type WHERE QJ_Name = 'stored'").number("N"), 2);
}

// The answer to a commit was lost and the server cannot say yet, or cannot be asked, how it
// ended: the station says so, never that the work was not stored. Its earlier session, still
// holding the work, is then this station's own to the next write, never another station.
TEST_F(PrivateServerLossTest, ACommitWhoseOutcomeIsNotKnownSaysSo)
{
    Wait_Limits limits;
    limits.answer = 1000ms;
    limits.sessionEnd = 300ms;
    limits.poll = 20ms;
    setWaitLimits(limits);
    slowCommits(db->conn(), "1.5");
    const QString s = serverOf(server().settings());
    // Its process stops while it commits: the server still holds the work.
    const char* const stillHeld[] = {
        "数据库服务器 \"%1\" (数据库 \"%2\") 1 秒内未应答,连接已关闭。服务器仍持有正在保存的工作,尚不能确定是否已保存。"
        "请过几分钟查看是否已保存,再决定是否重做!",
        "The database server \"%1\" (database \"%2\") did not answer within 1 s, so the connection was closed. The server "
        "still holds the work under way, which it was storing: whether it is stored is not decided yet. Please look in a few "
        "minutes whether it was stored before doing it again."};
    for (int language : {0, 1}) {
        SCOPED_TRACE(language);
        setMessageLanguage([language] { return language; });
        Connection c;
        c.open(db->connectionText());
        const qint64 pid = backendOf(c);
        Transaction t(c, WriteLock::Punches);
        c.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('slow')");
        std::thread stop([&] {
            std::this_thread::sleep_for(200ms);
            signalProcess(pid, SIGSTOP);
        });
        try {
            t.commit();
            ADD_FAILURE() << "a stopped server answered";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.lost());
            EXPECT_EQ(e.description(), QString::fromUtf8(stillHeld[language]).arg(s, db->location()));
        }
        stop.join();
        try {
            Transaction next(c, WriteLock::Punches);
            ADD_FAILURE() << "the lock the earlier session holds was taken";
        } catch (const DbError& e) {
            EXPECT_EQ(e.description(), ownSessionText(s, db->location(), pid));
        }
        // Let go, it takes the end it was asked for in the middle of its work: nothing is stored.
        signalProcess(pid, SIGCONT);
        for (int k = 0; k < 500 && db->conn().query("SELECT COUNT(*) AS N FROM pg_stat_activity WHERE pid = ?", {pid}).number("N"); ++k)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(types(), 0);
    }
    // The server stops while it commits: it cannot be asked.
    {
        Connection c;
        c.open(db->connectionText());
        Transaction t(c, WriteLock::Punches);
        c.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('slow')");
        std::thread stop([&] {
            std::this_thread::sleep_for(200ms);
            server().stop();
        });
        try {
            t.commit();
            ADD_FAILURE() << "a server that stopped committed";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.lost());
            EXPECT_TRUE(e.description().startsWith(
                QString("The connection to the database server \"%1\" (database \"%2\") was lost. Whether the work under way "
                        "was stored cannot be found out now (")
                    .arg(s, db->location())))
                << e.description().toStdString();
            EXPECT_TRUE(e.description().endsWith("). Please look whether it was stored before doing it again."))
                << e.description().toStdString();
        }
        stop.join();
        server().start();
        EXPECT_EQ(c.query("SELECT COUNT(*) AS N FROM TA_QJ_Type").number("N"), 0);
    }
}
