#pragma once
// A PostgreSQL server of the test's own, for tests that restart, stop or pause the server: the
// shared test server (.ci/run starts one for every test) serves the other tests at the same
// time. It is made with initdb in a temporary folder (trust log-ins, the C locale, no syncs),
// listens on a free port of 127.0.0.1 with a socket folder of its own, and goes with the object.
// The server refuses to run as root, so as root it runs as the postgres account.
//
//   Private_Server server;
//   if (!server.skipReason().isEmpty()) GTEST_SKIP() << server.skipReason().toStdString();
//   auto database = TestDatabase::createOn(server.settings());
//   server.restart();
// A fixture's tests share one through On_Private_Server (below).

#include "tests/support/db/test_database.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace tessaly::testing {

class Private_Server {
public:
    // Makes and starts the server; when that cannot be done here, skipReason() says why.
    Private_Server();
    ~Private_Server();
    Private_Server(const Private_Server&) = delete;
    Private_Server& operator=(const Private_Server&) = delete;

    // Empty while the server could be made.
    const QString& skipReason() const { return skip_; }
    // How to reach it (user "tessaly", a superuser; any password).
    PgServer settings() const;

    // Stops the server the fast way (every session is ended, as by an administrator) and starts
    // it again; returns once it accepts connections.
    void restart();
    void stop();
    void start();

private:
    // Runs one of the server's programs (as the postgres account when root); throws
    // std::runtime_error with its output when it fails.
    void run(const QString& program, const QStringList& arguments) const;
    QString bin_;
    std::unique_ptr<QTemporaryDir> dir_;
    int port_ = 0;
    bool asPostgres_ = false;
    bool running_ = false;
    QString skip_;
};

// While it lives, TESSALY_PG_HOST/PORT/USER/PASSWORD name the given server, so that the
// fixtures that create their databases on the test server (TestDatabase::create) create them
// there; a TestDatabase drops its database where it made it.
class Server_Environment {
public:
    explicit Server_Environment(const PgServer& server);
    ~Server_Environment();
    Server_Environment(const Server_Environment&) = delete;
    Server_Environment& operator=(const Server_Environment&) = delete;

private:
    std::vector<std::pair<const char*, QByteArray>> saved_;
};

// A fixture whose databases (TestDatabase::create, in Fixture::SetUp) are made on one server of
// the suite's own, made before the suite's first test and gone after its last; every test is
// skipped, with the reason, where no such server can be made.
//
//   class RestartTest : public On_Private_Server<TerminalsTest> {};
//   ... server().restart();
template <class Fixture>
class On_Private_Server : public Fixture {
public:
    static void SetUpTestSuite() { server_ = std::make_unique<Private_Server>(); }
    static void TearDownTestSuite() { server_.reset(); }

protected:
    void SetUp() override
    {
        if (!server_->skipReason().isEmpty()) GTEST_SKIP() << server_->skipReason().toStdString();
        const Server_Environment onPrivateServer(server_->settings());
        Fixture::SetUp();
    }
    static Private_Server& server() { return *server_; }

private:
    inline static std::unique_ptr<Private_Server> server_;
};

// The server's process that serves a connection's session.
qint64 sessionProcess(db::Connection& c);
// Sends a signal to a process of the server (a session's: SIGSTOP makes it stop answering while
// its system still acknowledges every byte, SIGCONT lets it go on).
void signalProcess(qint64 pid, int signal);
// Ends the session of process `pid` from another connection, as an administrator would, and
// waits until the server has closed its end of `program`'s connection (the process goes a
// moment after the terminate returns). Works on any server the admin connection may do it on.
void terminateSession(db::Connection& admin, qint64 pid, db::Connection& program);

} // namespace tessaly::testing
