/*
 * Makes a PostgreSQL server by running initdb and pg_ctl as child processes, and helps tests steer
 * the sessions on it. Construction looks for the programs, a folder, a port and an account in that
 * order; a step that finds nothing leaves its reason in skip_ and ends there, while a program that
 * fails throws. The data, the log and the socket all lie in dir_, and port_ stays the same for the
 * object's life, so stop and start work on one and the same server. running_ tells the destructor
 * whether there is a server to stop.
 */
#include "tests/support/db/private_server.h"

#include <QDir>
#include <QProcess>
#include <QVersionNumber>

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace tessaly::testing {

namespace {

// The newest installed server's programs, or empty.
QString serverPrograms()
{
    QString best;
    QVersionNumber bestVersion;
    const QDir root(QStringLiteral("/usr/lib/postgresql"));
    for (const QString& version : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString bin = root.filePath(version + QStringLiteral("/bin"));
        // Versions compare number by number, so 10 beats 9.6, where a comparison of the folder
        // names as text would pick 9.6.
        const QVersionNumber v = QVersionNumber::fromString(version);
        if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/pg_ctl")) &&
            (best.isEmpty() || v > bestVersion)) {
            best = bin;
            bestVersion = v;
        }
    }
    return best;
}

// A port of 127.0.0.1 free at the moment.
int freePort()
{
    // Binding with port 0 lets the system choose, and getsockname reads the choice back. A failure
    // gives 0, which the constructor takes as having no port.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
}

} // namespace

Private_Server::Private_Server()
{
    bin_ = serverPrograms();
    if (bin_.isEmpty()) {
        skip_ = QStringLiteral("no PostgreSQL server programs (initdb, pg_ctl) under /usr/lib/postgresql");
        return;
    }
    dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tessaly-pg-XXXXXX"));
    port_ = freePort();
    if (!dir_->isValid() || port_ == 0) {
        skip_ = QStringLiteral("no temporary folder or free port for a server of the test's own");
        return;
    }
    asPostgres_ = geteuid() == 0;
    // The temporary folder belongs to root and is open to its owner alone, so initdb, run as
    // postgres, could not make its data folder there without the change of owner.
    if (asPostgres_) {
        const passwd* pg = getpwnam("postgres");
        if (!pg || ::chown(QFile::encodeName(dir_->path()).constData(), pg->pw_uid, pg->pw_gid) != 0) {
            skip_ = QStringLiteral("running as root without a postgres account to run the server as");
            return;
        }
    }
    // When this throws, the destructor does not run, but dir_ is already a finished member and
    // still removes the folder.
    run(bin_ + QStringLiteral("/initdb"),
        {QStringLiteral("-D"), dir_->filePath(QStringLiteral("data")), QStringLiteral("-A"), QStringLiteral("trust"),
         QStringLiteral("-U"), QStringLiteral("tessaly"), QStringLiteral("-E"), QStringLiteral("UTF8"),
         QStringLiteral("--locale=C"), QStringLiteral("--no-sync"), QStringLiteral("--no-instructions")});
    start();
}

Private_Server::~Private_Server()
{
    // Immediate mode skips the orderly shutdown, as the data is about to be deleted. Waiting (-w)
    // matters: dir_ is destroyed after this body, and the folder should have no server writing in
    // it by then. An exception leaving a destructor would end the test program, so it is
    // swallowed.
    if (!running_) return;
    try {
        run(bin_ + QStringLiteral("/pg_ctl"), {QStringLiteral("-D"), dir_->filePath(QStringLiteral("data")),
                                               QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"),
                                               QStringLiteral("stop")});
    } catch (...) {
    }
}

PgServer Private_Server::settings() const
{
    PgServer s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port_;
    s.user = QStringLiteral("tessaly");
    s.password = QStringLiteral("trust");
    return s;
}

void Private_Server::run(const QString& program, const QStringList& arguments) const
{
    QProcess p;
    // Error output joins the normal output, so readAll below puts both into the exception's text.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The "--" ends runuser's own options; what follows, such as -D, reaches the program.
    if (asPostgres_)
        p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program} + arguments);
    else
        p.start(program, arguments);
    // Two minutes is longer than the 60 seconds start() grants pg_ctl, so a slow start is reported
    // by pg_ctl itself.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(p.readAll())).toStdString());
}

void Private_Server::start()
{
    // fsync off and few connections: a throw-away server that starts fast.
    const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=20")
                                .arg(port_)
                                .arg(dir_->path());
    // With -w, pg_ctl returns success once the server is ready, so running_ is set only for a
    // server that came up.
    run(bin_ + QStringLiteral("/pg_ctl"),
        {QStringLiteral("-D"), dir_->filePath(QStringLiteral("data")), QStringLiteral("-l"), dir_->filePath(QStringLiteral("log")),
         QStringLiteral("-o"), options, QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("start")});
    running_ = true;
}

void Private_Server::stop()
{
    running_ = false;
    run(bin_ + QStringLiteral("/pg_ctl"), {QStringLiteral("-D"), dir_->filePath(QStringLiteral("data")), QStringLiteral("-m"),
                                           QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")});
}

void Private_Server::restart()
{
    // Port and data folder are kept, so settings() and the databases made earlier stay valid, but
    // open connections do not.
    stop();
    start();
}

Server_Environment::Server_Environment(const PgServer& server)
{
    const std::pair<const char*, QByteArray> values[] = {{"TESSALY_PG_HOST", server.host.toUtf8()},
                                                         {"TESSALY_PG_PORT", QByteArray::number(server.port)},
                                                         {"TESSALY_PG_USER", server.user.toUtf8()},
                                                         {"TESSALY_PG_PASSWORD", server.password.toUtf8()}};
    for (const auto& [name, value] : values) {
        // Only the pointer to the name is kept, which is enough because the names are string
        // literals.
        saved_.emplace_back(name, qgetenv(name));
        qputenv(name, value);
    }
}

Server_Environment::~Server_Environment()
{
    for (const auto& [name, value] : saved_) {
        // qgetenv gives an empty value for an unset variable too, so one that was set but empty
        // ends up unset.
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}

// Asked over c itself, because the function names the process of the session that runs it.
qint64 sessionProcess(db::Connection& c) { return c.query(QStringLiteral("SELECT pg_backend_pid() AS P")).number(QStringLiteral("P")); }

void terminateSession(db::Connection& admin, qint64 pid, db::Connection& program)
{
    admin.query(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid});
    // POLLRDHUP reports the closed end without reading from the socket, so the program's
    // connection still has to discover the loss by itself. The wait ends after ten seconds at the
    // latest. The cast requires `program` to be a PostgreSQL connection.
    pollfd p{PQsocket(static_cast<PGconn*>(program.engineHandle())), POLLRDHUP, 0};
    ::poll(&p, 1, 10000);
}

void signalProcess(qint64 pid, int signal)
{
    // The process must be on this machine, and the test must run as its owner or as root.
    if (::kill(static_cast<pid_t>(pid), signal) != 0) throw std::runtime_error("cannot signal the server's process");
}

} // namespace tessaly::testing
