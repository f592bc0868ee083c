#include "connection.h"
#include "session_name.h"
#include "sqlite_wait.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <optional>
#include <system_error>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tessaly::db {

namespace {

std::atomic<int> connectionCounter{0};
// Every server session the process opens has a name of its own (session_name.h).
std::atomic<unsigned> sessionOpenings{0};
unsigned nextOpening() { return sessionOpenings.fetch_add(1, std::memory_order_relaxed) + 1; }

// The advisory locks of one program: the first key says "ours", the second the kind (0: the
// key every kind holds shared and Everything holds alone).
constexpr int kLockSpace = 0x54455353;

QString operatingSystemUser()
{
    if (const passwd* pw = getpwuid(geteuid())) return QString::fromLocal8Bit(pw->pw_name);
    return QString();
}

// SQLite reports every statement it starts, whichever code prepared it; trigger programs report
// themselves as comments and belong to their statement.
int countSqliteStatement(unsigned, void* counter, void*, void* text)
{
    const char* sql = static_cast<const char*>(text);
    if (!sql || sql[0] != '-' || sql[1] != '-') static_cast<std::atomic<std::uint64_t>*>(counter)->fetch_add(1, std::memory_order_relaxed);
    return 0;
}

void* driverHandle(const QSqlDatabase& db)
{
    const QVariant h = db.driver()->handle();
    return h.isValid() ? *static_cast<void* const*>(h.constData()) : nullptr;
}

QVariant bindable(const QVariant& v)
{
    // Booleans go to the engines as the 1/0 the integer columns hold.
    if (v.typeId() == QMetaType::Bool) return QVariant(v.toBool() ? 1 : 0);
    return v;
}

long long wholeSeconds(std::chrono::milliseconds ms) { return std::max<long long>(1, (ms.count() + 999) / 1000); }

// The libpq options of a server connection: a server that does not answer the connect must not
// hang the program; a dead path is found by keep-alives and the time-out for unacknowledged
// data, on this side and (as the session's settings) on the server's, which then ends the
// session and frees its locks; and a statement waits for another station's lock only so long
// (it then fails as busy), far below the answer watch's limit. The session's application name is
// this opening's own, so that a session given up can be told from any other that takes over its
// process number.
QString serverOptions(const Wait_Limits& w, const QString& sessionName)
{
    const long long idle = wholeSeconds(w.keepIdle), interval = wholeSeconds(w.keepInterval);
    const int count = std::max(1, w.keepCount);
    const long long unacknowledged = std::max<long long>(1, w.userTimeout.count());
    return QStringLiteral("connect_timeout=10;keepalives=1;keepalives_idle=%1;keepalives_interval=%2;"
                          "keepalives_count=%3;tcp_user_timeout=%4;application_name=%6;options='-c lock_timeout=%5 "
                          "-c tcp_keepalives_idle=%1 -c tcp_keepalives_interval=%2 -c tcp_keepalives_count=%3 "
                          "-c tcp_user_timeout=%4'")
        .arg(idle)
        .arg(interval)
        .arg(count)
        .arg(unacknowledged)
        .arg(std::max<long long>(1, w.serverLock.count()))
        .arg(sessionName);
}

// Server sessions the answer watch gave up, for the process: such a session may live on in the
// server, idle in its transaction and holding its locks, until this station ends it.
struct Abandoned_Session {
    QString text; // the connection text it was opened with
    qint64 pid = 0;
    QString name; // its application name
};
// Kept to the process's very end: a thread of the answer watch may still look while it exits.
std::mutex abandonedLock;
std::vector<Abandoned_Session>& abandoned()
{
    static auto* sessions = new std::vector<Abandoned_Session>;
    return *sessions;
}

void rememberAbandoned(const Abandoned_Session& a)
{
    std::lock_guard lock(abandonedLock);
    for (const Abandoned_Session& b : abandoned())
        if (b.pid == a.pid && b.name == a.name) return;
    abandoned().push_back(a);
}

std::vector<Abandoned_Session> abandonedOn(const QString& text)
{
    std::lock_guard lock(abandonedLock);
    std::vector<Abandoned_Session> out;
    for (const Abandoned_Session& a : abandoned())
        if (a.text == text) out.push_back(a);
    return out;
}

bool isAbandoned(qint64 pid, const QString& name)
{
    std::lock_guard lock(abandonedLock);
    for (const Abandoned_Session& a : abandoned())
        if (a.pid == pid && a.name == name) return true;
    return false;
}

void forgetAbandoned(const Abandoned_Session& a)
{
    std::lock_guard lock(abandonedLock);
    std::erase_if(abandoned(), [&](const Abandoned_Session& b) { return b.pid == a.pid && b.name == a.name; });
}

// The server's rows (pg_stat_activity, alias a) of the sessions listed, each found by its process
// number and its own name: a number alone may since belong to another station's session.
QString sessionsOf(const std::vector<Abandoned_Session>& sessions, QVariantList& params)
{
    QStringList terms;
    for (const Abandoned_Session& a : sessions) {
        terms << QStringLiteral("(a.pid = ? AND a.application_name = ?)");
        params << a.pid << a.name;
    }
    return QStringLiteral("FROM pg_stat_activity a WHERE ") + terms.join(QStringLiteral(" OR "));
}

// The first line of a driver's message, for a text of the program's own.
QString firstLine(const QString& text)
{
    const QString t = text.trimmed();
    const qsizetype end = t.indexOf(QLatin1Char('\n'));
    return (end < 0 ? t : t.left(end)).trimmed();
}

// A session that holds what this station waits for, as the server names it, and whose it is.
struct Found_Holder {
    // In the order of what is acted on first: this station's own sessions are ended or told,
    // a station is named.
    enum class Kind {
        Unknown,     // a session of another program, or of a station not yet upgraded
        Station,     // another station, or a program of this computer that still runs
        Left_Behind, // a session of this computer whose program no longer runs
        Given_Up,    // a session this process gave up, which the server did not end when asked
    };
    Kind kind = Kind::Unknown;
    qint64 pid = 0;
    QString name;
    QString computer;
    bool ended = false; // Left_Behind: this station ended it
};

Found_Holder classify(qint64 pid, const QString& name)
{
    Found_Holder h{Found_Holder::Kind::Unknown, pid, name, {}, false};
    if (isAbandoned(pid, name)) {
        h.kind = Found_Holder::Kind::Given_Up;
        return h;
    }
    const std::optional<Process_Identity> owner = sessionOwner(name);
    if (!owner) return h;
    const Process_Identity me = thisProcess();
    // Another live connection of this very process is no other station: told as before.
    if (owner->machine == me.machine && owner->pid == me.pid && owner->start == me.start) return h;
    h.computer = owner->computer;
    h.kind = owner->machine == me.machine && processGone(*owner) ? Found_Holder::Kind::Left_Behind : Found_Holder::Kind::Station;
    return h;
}

// Of the sessions that hold it, the one to act on first.
Found_Holder mostTelling(const std::vector<QStringList>& rows)
{
    Found_Holder best;
    for (const QStringList& row : rows) {
        bool number = false;
        const qint64 pid = row.value(0).toLongLong(&number);
        if (!number || pid <= 0) continue;
        const Found_Holder h = classify(pid, row.value(1));
        if (best.pid == 0 || h.kind > best.kind) best = h;
    }
    return best;
}

Lock_Holder shownHolder(const Found_Holder& h)
{
    if (h.kind == Found_Holder::Kind::Station) return {Lock_Holder::Who::Station, h.computer};
    return {};
}

// The layer's own look-ups ('?' placeholders, values bound in order), rows as texts; throws
// DbError.
using Server_Ask = std::function<std::vector<QStringList>(const QString& sql, const QVariantList& params)>;

// The look-ups under way. The process's end waits for them: their engine calls use what the
// client library's own exit handler tears down (its encryption), and they are told to stop.
struct Looks_Under_Way {
    std::mutex mutex;
    std::condition_variable none;
    int running = 0;
    bool exiting = false;
};
Looks_Under_Way& looks()
{
    static auto* under = new Looks_Under_Way;
    return *under;
}

bool processEnding()
{
    std::lock_guard lock(looks().mutex);
    return looks().exiting;
}

void waitForLooksAtExit()
{
    Looks_Under_Way& l = looks();
    std::unique_lock lock(l.mutex);
    l.exiting = true;
    l.none.wait_for(lock, std::chrono::seconds(2), [&] { return l.running == 0; });
}

// Exit handlers run in the reverse order of their registration: registered once a connection
// that the client library encrypts has been made, the wait runs before the library's own
// handler tears its encryption down.
void registerExitWait(bool encrypted)
{
    static std::atomic<bool> plain{false}, afterEncryption{false};
    if (!(encrypted ? afterEncryption : plain).exchange(true)) std::atexit(waitForLooksAtExit);
}

// Asks the server to end a session this station owns, found by its process number and its own
// name (the number alone may since be another station's). False when the server refused: a user
// may end only its own sessions. A lost connection is thrown.
bool askToEnd(const Server_Ask& ask, qint64 pid, const QString& name)
{
    try {
        ask(QStringLiteral("SELECT pg_terminate_backend(a.pid) FROM pg_stat_activity a WHERE a.pid = ? AND a.application_name = ?"),
            {pid, name});
        return true;
    } catch (const DbError& e) {
        if (e.lost()) throw;
        return false;
    }
}

// The same, then waits up to sessionEnd for it to go; true once it has. Each look is a statement
// of its own, outside any transaction: within one the server shows the sessions as they were at
// its first look.
bool endSession(const Server_Ask& ask, qint64 pid, const QString& name)
{
    if (!askToEnd(ask, pid, name)) return false;
    const Wait_Limits limits = waitLimits();
    const auto until = std::chrono::steady_clock::now() + limits.sessionEnd;
    for (;;) {
        // The server process frees its locks before it leaves the list of sessions.
        if (ask(QStringLiteral("SELECT a.pid FROM pg_stat_activity a WHERE a.pid = ? AND a.application_name = ?"), {pid, name})
                .empty()) {
            forgetAbandoned({QString(), pid, name});
            return true;
        }
        if (std::chrono::steady_clock::now() >= until || processEnding()) return false;
        std::this_thread::sleep_for(limits.poll);
    }
}

} // namespace

// How a side session reaches the server of a connection: the options of its live connection
// (libpq's), and the server process whose waits it looks at.
struct Connection::Look_Target {
    std::vector<std::pair<QByteArray, QByteArray>> options;
    bool encrypted = false; // the connection is (SSL or GSS)
    qint64 backendPid = 0;
    QString text; // the connection text, under which a session that cannot be ended is remembered
};

// Filled by a side session while a call waits: who holds what the call waits for.
struct Connection::Holder_Look {
    std::mutex mutex;
    std::condition_variable done;
    bool started = false;
    bool finished = false;
    Found_Holder found;
};

namespace {

using Look_Target = Connection::Look_Target;
using Holder_Look = Connection::Holder_Look;

// A session of its own beside a connection whose call waits, for the look-up of who holds what
// it waits for: opened and asked on a thread of the watch, every step within the time left, so
// that a server or path that does not answer never holds the thread. It is encrypted only where
// the connection is.
class Side_Session {
public:
    Side_Session(const Look_Target& target, std::chrono::steady_clock::time_point until) : until_(until)
    {
        std::vector<const char*> keys, values;
        const QByteArray name = sessionName(thisProcess(), nextOpening()).toLatin1();
        for (const auto& [key, value] : target.options) {
            if (key == "application_name") continue;
            keys.push_back(key.constData());
            const bool unused = !target.encrypted && (key == "sslmode" || key == "gssencmode");
            values.push_back(unused ? "disable" : value.constData());
        }
        keys.push_back("application_name");
        values.push_back(name.constData());
        keys.push_back(nullptr);
        values.push_back(nullptr);
        conn_ = PQconnectStartParams(keys.data(), values.data(), 0);
        if (!conn_ || PQstatus(conn_) == CONNECTION_BAD) return;
        PostgresPollingStatusType state = PGRES_POLLING_WRITING;
        while (state != PGRES_POLLING_OK) {
            if (state == PGRES_POLLING_FAILED || !ready(state == PGRES_POLLING_READING ? POLLIN : POLLOUT)) return;
            state = PQconnectPoll(conn_);
        }
        good_ = true;
    }
    ~Side_Session()
    {
        if (conn_) PQfinish(conn_);
    }
    Side_Session(const Side_Session&) = delete;
    Side_Session& operator=(const Side_Session&) = delete;
    bool good() const { return good_; }

    std::vector<QStringList> ask(const QString& sql, const QVariantList& params)
    {
        if (!good_) throw DbError(QStringLiteral("The side session is not open."));
        QByteArray text;
        int n = 0;
        for (const QChar c : sql) {
            if (c == u'?')
                text += '$' + QByteArray::number(++n);
            else
                text += QString(c).toUtf8();
        }
        std::vector<QByteArray> bytes;
        std::vector<const char*> values;
        for (const QVariant& v : params) bytes.push_back(v.toString().toUtf8());
        for (const QByteArray& b : bytes) values.push_back(b.constData());
        if (!PQsendQueryParams(conn_, text.constData(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                               nullptr, 0))
            throw fail();
        PGresult* last = nullptr;
        for (;;) {
            while (PQisBusy(conn_)) {
                if (!ready(POLLIN) || !PQconsumeInput(conn_)) {
                    if (last) PQclear(last);
                    throw fail();
                }
            }
            PGresult* r = PQgetResult(conn_);
            if (!r) break;
            if (last) PQclear(last);
            last = r;
        }
        if (!last || PQresultStatus(last) != PGRES_TUPLES_OK) {
            const char* code = last ? PQresultErrorField(last, PG_DIAG_SQLSTATE) : nullptr;
            const DbError e(QString::fromUtf8(last ? PQresultErrorMessage(last) : PQerrorMessage(conn_)).trimmed(),
                            code && sessionEnded(QString::fromLatin1(code)) ? DbFault::Lost : DbFault::Other);
            if (last) PQclear(last);
            throw e;
        }
        std::vector<QStringList> rows;
        for (int r = 0; r < PQntuples(last); ++r) {
            QStringList row;
            for (int c = 0; c < PQnfields(last); ++c) row << QString::fromUtf8(PQgetvalue(last, r, c));
            rows.push_back(row);
        }
        PQclear(last);
        return rows;
    }

private:
    DbError fail()
    {
        good_ = false;
        return DbError(QString::fromUtf8(PQerrorMessage(conn_)).trimmed(), DbFault::Lost);
    }
    // Waits within the time left until the socket is ready for `events`.
    bool ready(short events)
    {
        pollfd p{PQsocket(conn_), events, 0};
        if (p.fd < 0) return false;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until_ - std::chrono::steady_clock::now());
            if (left.count() <= 0 || processEnding()) return false;
            const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
            if (ready > 0) return true;
            if (ready < 0 && errno != EINTR) return false;
        }
    }
    PGconn* conn_ = nullptr;
    bool good_ = false;
    std::chrono::steady_clock::time_point until_;
};

// Looks, from a session of its own, at who holds what a waiting call of the connection waits
// for (a row or table: the server's pg_blocking_pids). A session this computer's program left
// behind is ended at once, so the call goes on; a session this process gave up was asked to end
// when it connected again.
void lookForHolder(std::shared_ptr<const Look_Target> target, std::shared_ptr<Holder_Look> look)
{
    Found_Holder found;
    try {
        const Wait_Limits limits = waitLimits();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        Side_Session side(*target, until + limits.sessionEnd);
        if (side.good()) {
            const Server_Ask ask = [&side](const QString& sql, const QVariantList& params) { return side.ask(sql, params); };
            found = mostTelling(ask(QStringLiteral("SELECT a.pid, a.application_name FROM pg_stat_activity a "
                                                   "WHERE a.pid = ANY (pg_blocking_pids(?)) ORDER BY a.pid"),
                                    {target->backendPid}));
            if (found.kind == Found_Holder::Kind::Left_Behind) {
                found.ended = endSession(ask, found.pid, found.name);
                // One the server cannot end now is told at once by the next wait for it.
                if (!found.ended) rememberAbandoned({target->text, found.pid, found.name});
            }
        }
    } catch (...) {
    }
    {
        std::lock_guard lock(look->mutex);
        look->found = found;
        look->finished = true;
        look->done.notify_all();
    }
    std::lock_guard lock(looks().mutex);
    --looks().running;
    looks().none.notify_all();
}

// One thread for the process that shuts the socket of a server call waiting past its limit: the
// blocked engine call then returns with the connection broken. A call that waits past a shorter
// time has a side session look at who holds what it waits for.
class Answer_Watch {
public:
    static Answer_Watch& instance()
    {
        // Never destroyed: calls may still end while the process exits.
        static Answer_Watch* watch = new Answer_Watch;
        return *watch;
    }
    std::uint64_t watch(int socket, std::chrono::milliseconds limit, std::atomic<long long>* unanswered,
                        std::chrono::milliseconds lookAfter, std::shared_ptr<const Look_Target> target,
                        std::shared_ptr<Holder_Look> look)
    {
        const auto now = std::chrono::steady_clock::now();
        const auto deadline = now + limit;
        const auto lookAt = now + lookAfter;
        std::lock_guard lock(mutex_);
        const std::uint64_t id = ++lastId_;
        calls_.push_back({id, socket, deadline, limit, unanswered, lookAt, std::move(target), std::move(look)});
        if (!wakeAt_ || std::min(deadline, lookAt) < *wakeAt_) changed_.notify_one();
        return id;
    }
    void unwatch(std::uint64_t id)
    {
        std::lock_guard lock(mutex_);
        std::erase_if(calls_, [id](const Call& c) { return c.id == id; });
    }

private:
    struct Call {
        std::uint64_t id;
        int socket;
        std::chrono::steady_clock::time_point deadline;
        std::chrono::milliseconds limit;
        std::atomic<long long>* unanswered;
        std::chrono::steady_clock::time_point lookAt;
        std::shared_ptr<const Look_Target> target; // until the look-up has started
        std::shared_ptr<Holder_Look> look;
        std::chrono::steady_clock::time_point wake() const { return target ? std::min(deadline, lookAt) : deadline; }
    };
    Answer_Watch()
    {
        std::thread([this] { run(); }).detach();
    }
    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wakeAt_.reset();
            for (const Call& c : calls_)
                if (!wakeAt_ || c.wake() < *wakeAt_) wakeAt_ = c.wake();
            if (!wakeAt_) {
                changed_.wait(lock);
                continue;
            }
            changed_.wait_until(lock, *wakeAt_);
            const auto now = std::chrono::steady_clock::now();
            for (Call& c : calls_) {
                if (!c.target || c.lookAt > now) continue;
                const std::shared_ptr<const Look_Target> target = std::move(c.target);
                c.target.reset();
                {
                    std::lock_guard counted(looks().mutex);
                    if (looks().exiting) continue;
                    ++looks().running;
                }
                registerExitWait(target->encrypted);
                {
                    std::lock_guard started(c.look->mutex);
                    c.look->started = true;
                }
                try {
                    std::thread(lookForHolder, target, c.look).detach();
                } catch (const std::system_error&) {
                    // No thread to be had: the call is told without its holder.
                    {
                        std::lock_guard finished(c.look->mutex);
                        c.look->finished = true;
                        c.look->done.notify_all();
                    }
                    std::lock_guard counted(looks().mutex);
                    --looks().running;
                }
            }
            // The call is still registered, so its socket is still the connection's: the caller
            // unregisters before the connection can be closed.
            std::erase_if(calls_, [now](const Call& c) {
                if (c.deadline > now) return false;
                c.unanswered->store(c.limit.count());
                ::shutdown(c.socket, SHUT_RDWR);
                return true;
            });
        }
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
    std::optional<std::chrono::steady_clock::time_point> wakeAt_;
    std::uint64_t lastId_ = 0;
};

} // namespace

Server_Wait::Server_Wait(const Connection& c)
{
    if (c.engine_ != Engine::Postgres || !c.handle_) return;
    const int socket = PQsocket(static_cast<PGconn*>(c.handle_));
    if (socket < 0) return;
    const Wait_Limits limits = waitLimits();
    // Well before the statement's lock wait ends, so that the look-up is done when it fails, and
    // a session this station left behind is ended in time for the statement to go on.
    const auto lookAfter = std::min<std::chrono::milliseconds>(std::chrono::seconds(1), limits.serverLock / 4);
    c.look_ = std::make_shared<Connection::Holder_Look>();
    id_ = Answer_Watch::instance().watch(socket, limits.answer, &c.unansweredMs_, lookAfter, c.lookTarget_, c.look_);
}

Server_Wait::~Server_Wait()
{
    if (id_) Answer_Watch::instance().unwatch(id_);
}

// ---------------------------------------------------------------- Recordset

Recordset::Recordset(QStringList fieldNames, std::vector<std::vector<QVariant>> rows)
    : names_(std::move(fieldNames)), rows_(std::move(rows))
{
    for (int k = 0; k < names_.size(); ++k) {
        const QString key = names_[k].toLower();
        if (!index_.contains(key)) index_.insert(key, k);
    }
}

int Recordset::fieldIndex(const QString& name) const
{
    return index_.value(name.toLower(), -1);
}

const QVariant& Recordset::current(int index) const
{
    if (pos_ < 0 || pos_ >= recordCount())
        throw DbError(messageText("没有当前记录(已读到查询结果的末尾)。", "There is no current record (the record set is at its end)."));
    if (index < 0 || index >= fieldCount())
        throw DbError(messageText("查询结果中没有第 %1 列。", "The record set has no field %1.").arg(index));
    return rows_[static_cast<size_t>(pos_)][static_cast<size_t>(index)];
}

QVariant Recordset::value(int index) const { return current(index); }

QVariant Recordset::value(const QString& name) const
{
    int k = fieldIndex(name);
    if (k < 0) throw DbError(messageText("查询结果中没有 \"%1\" 列。", "The record set has no field \"%1\".").arg(name));
    return current(k);
}

QString Recordset::text(const QString& name) const
{
    const QVariant v = value(name);
    return v.isNull() ? QString() : v.toString();
}

qint64 Recordset::number(const QString& name) const
{
    const QVariant v = value(name);
    if (v.isNull()) return 0;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (!ok) {
        // Texts such as " 12 " convert as the original engines converted them.
        const QString t = v.toString().trimmed();
        const qint64 m = t.toLongLong(&ok);
        if (ok) return m;
        throw DbError(messageText("\"%2\" 列的值 \"%1\" 不是数字。", "The value \"%1\" of field \"%2\" is not a number.").arg(t, name));
    }
    return n;
}

// ---------------------------------------------------------------- Connection

Connection::Connection()
    : name_(QStringLiteral("tessaly-db-%1").arg(connectionCounter.fetch_add(1)))
{
}

Connection::~Connection() { close(); }

QSqlDatabase Connection::database() const { return QSqlDatabase::database(name_, false); }

bool Connection::isOpen() const
{
    return lost() || (QSqlDatabase::contains(name_) && database().isOpen());
}

DbError Connection::notOpen() const { return DbError(notOpenText()); }

DbError Connection::connectionLost() const
{
    lost_.store(true, std::memory_order_release);
    return DbError(lostConnectionText(server_, where_, std::chrono::milliseconds(unansweredMs_.load())), DbFault::Lost);
}

bool Connection::closedWhileIdle() const
{
    auto* conn = static_cast<PGconn*>(handle_);
    if (!conn) return false;
    // Nothing is running, so the server has nothing to say: bytes waiting are its goodbye (a
    // restart, a terminated session). The engine learns of the end when it reads the end of the
    // stream after that last message: a few reads at most, each of what is there already.
    pollfd p{PQsocket(conn), POLLIN, 0};
    for (int k = 0; k < 4 && p.fd >= 0 && ::poll(&p, 1, 0) > 0; ++k) {
        if (!PQconsumeInput(conn) || PQstatus(conn) == CONNECTION_BAD) return true;
    }
    return false;
}

void Connection::reconnect()
{
    const QString text = text_;
    try {
        open(text);
    } catch (const DbError&) {
        // Still lost: the next action tries again.
        lost_ = true;
        throw DbError(reconnectFailedText(server_, where_, firstLine(openFailure_)), DbFault::Lost);
    }
}

void Connection::ready()
{
    if (engine_ == Engine::Postgres && !lost() && handle_) {
        if (PQstatus(static_cast<PGconn*>(handle_)) == CONNECTION_BAD || (!inTransaction_ && closedWhileIdle()))
            lost_ = true;
    }
    if (lost()) {
        // A broken transaction's statements never run outside it, nor on a thread it is lent to
        // (a driver connection serves the thread that opened it).
        if (inTransaction_ || std::this_thread::get_id() != owner_) throw connectionLost();
        reconnect();
    }
    // Only the handle is looked at: the connection may be lent to another thread.
    if (!handle_) throw notOpen();
}

void* Connection::statementHandle()
{
    ready();
    return handle_;
}

void Connection::refuseReadOnly() const
{
    // The engine knows without a statement: an SQLite file it could only open for reading, a
    // server whose sessions are read-only (the server reports both settings itself).
    if (engine_ == Engine::Sqlite) {
        if (handle_ && sqlite3_db_readonly(static_cast<sqlite3*>(handle_), "main") == 1)
            throw engineFailure(engine_, QString::number(SQLITE_READONLY), QString::fromUtf8(sqlite3_errstr(SQLITE_READONLY)),
                                where_);
        return;
    }
    auto* conn = static_cast<PGconn*>(handle_);
    if (!conn) return;
    for (const char* setting : {"default_transaction_read_only", "in_hot_standby"}) {
        const char* value = PQparameterStatus(conn, setting);
        if (value && qstrcmp(value, "on") == 0)
            throw engineFailure(engine_, QStringLiteral("25006"), QString::fromLatin1(setting) + QStringLiteral(" = on"),
                                where_);
    }
}

void Connection::open(const QString& connectionText)
{
    close();
    const ConnectionSettings s = parseConnectionText(connectionText);
    text_ = connectionText;
    owner_ = std::this_thread::get_id();
    ++session_;

    if (s.provider == Provider::Jet) {
        engine_ = Engine::Sqlite;
        where_ = s.file;
        const QFileInfo fi(s.file);
        if (!fi.exists())
            throw DbError(messageText("数据库文件 \"%1\" 不存在。", "The database file \"%1\" does not exist.").arg(s.file));
        if (!fi.isFile())
            throw DbError(messageText("\"%1\" 不是数据库文件。", "\"%1\" is not a database file.").arg(s.file));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
            // mode=rw: open an existing file for reading and writing, never create one.
            db.setDatabaseName(QUrl::fromLocalFile(fi.absoluteFilePath()).toString(QUrl::FullyEncoded)
                               + QStringLiteral("?mode=rw"));
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1")
                                     .arg(waitLimits().statement.count()));
            if (!db.open()) {
                const QString why = db.lastError().text();
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(name_);
                throw DbError(messageText("无法打开数据库文件 \"%1\"(%2)。", "Cannot open the database file \"%1\": %2").arg(s.file, why));
            }
        }
        handle_ = driverHandle(database());
        if (handle_) sqlite3_trace_v2(static_cast<sqlite3*>(handle_), SQLITE_TRACE_STMT, &countSqliteStatement, &statements_);
        // An unreadable or foreign file only shows itself at the first read; a file another
        // station is writing is busy, not broken.
        QSqlError first;
        {
            QSqlQuery q(database());
            if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) first = q.lastError();
        }
        if (first.isValid()) {
            const DbError e = failure(first);
            const bool notDatabase = (first.nativeErrorCode().toInt() & 0xff) == 26;
            close();
            if (notDatabase) throw DbError(notDatabaseText(s.file));
            if (e.busy() || e.damaged()) throw e;
            throw DbError(messageText("\"%1\" 不是可用的数据库文件(%2)。", "\"%1\" is not a usable database file: %2").arg(s.file, e.description()));
        }
        return;
    }

    engine_ = Engine::Postgres;
    where_ = s.database;
    server_ = s.host.isEmpty() ? QStringLiteral("(local)") : s.host;
    if (s.port > 0) server_ += QLatin1Char(':') + QString::number(s.port);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
        if (!s.host.isEmpty()) db.setHostName(s.host);
        if (s.port > 0) db.setPort(s.port);
        db.setDatabaseName(s.database);
        db.setUserName(s.integratedSecurity ? operatingSystemUser() : s.user);
        if (!s.integratedSecurity) db.setPassword(s.password);
        sessionName_ = sessionName(thisProcess(), nextOpening());
        // The driver hands these to libpq as they are.
        db.setConnectOptions(serverOptions(waitLimits(), sessionName_));
        if (!db.open()) {
            const QString why = db.lastError().text();
            openFailure_ = db.lastError().databaseText().isEmpty() ? why : db.lastError().databaseText();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name_);
            const QString where = s.host.isEmpty() ? messageText("本机的服务器", "the local server") : s.host;
            throw DbError(messageText("无法连接 %2 上的数据库 \"%1\"(%3)。", "Cannot connect to database \"%1\" on %2: %3")
                              .arg(s.database, where, why));
        }
        handle_ = driverHandle(db);
        // Kept now: the engine tells it only while the connection is good.
        auto* conn = static_cast<PGconn*>(handle_);
        backendPid_ = PQbackendPID(conn);
        auto target = std::make_shared<Look_Target>();
        if (PQconninfoOption* options = PQconninfo(conn)) {
            for (const PQconninfoOption* o = options; o->keyword; ++o)
                if (o->val) target->options.emplace_back(QByteArray(o->keyword), QByteArray(o->val));
            PQconninfoFree(options);
        }
        target->encrypted = PQsslInUse(conn) || PQgssEncInUse(conn);
        target->backendPid = backendPid_;
        target->text = text_;
        lookTarget_ = std::move(target);
    }
    endAbandonedSessions();
}

void Connection::endAbandonedSessions()
{
    std::vector<Abandoned_Session> mine = abandonedOn(text_);
    if (mine.empty()) return;
    const Wait_Limits limits = waitLimits();
    try {
        // A session of the same user may be ended without any further right; a refusal leaves it
        // to be told when it holds a lock this station waits for.
        for (const Abandoned_Session& a : mine) {
            QVariantList params;
            const QString from = sessionsOf({a}, params);
            try {
                query(QStringLiteral("SELECT pg_terminate_backend(a.pid) ") + from, params);
            } catch (const DbError& e) {
                if (e.lost()) throw;
            }
        }
        // The server process frees its locks before it leaves the list of sessions.
        const auto until = std::chrono::steady_clock::now() + limits.sessionEnd;
        for (;;) {
            QVariantList params;
            const Recordset rs = query(QStringLiteral("SELECT a.pid, a.application_name ") + sessionsOf(mine, params), params);
            std::erase_if(mine, [&](const Abandoned_Session& a) {
                for (int r = 0; r < rs.recordCount(); ++r)
                    if (rs.row(r).at(0).toLongLong() == a.pid && rs.row(r).at(1).toString() == a.name) return false;
                forgetAbandoned(a);
                return true;
            });
            if (mine.empty() || std::chrono::steady_clock::now() >= until) break;
            std::this_thread::sleep_for(limits.poll);
        }
    } catch (const DbError&) {
        // The connection's own trouble shows at its next statement; the sessions stay remembered.
    }
}

void Connection::close()
{
    shut();
    lost_ = false;
}

void Connection::shut()
{
    // The watch gave the session up: the server may keep it, and its locks, until it is ended.
    if (engine_ == Engine::Postgres && handle_ && backendPid_ > 0 && unansweredMs_.load() > 0)
        rememberAbandoned({text_, backendPid_, sessionName_});
    dropPrepared();
    if (QSqlDatabase::contains(name_)) {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            if (db.isOpen()) {
                if (inTransaction_) {
                    const Server_Wait wait(*this);
                    db.rollback();
                }
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(name_);
    }
    handle_ = nullptr;
    inTransaction_ = false;
    xid_ = 0;
    lookTarget_.reset();
    look_.reset();
    unansweredMs_ = 0;
}

void Connection::reopen()
{
    const QString text = text_;
    close();
    open(text);
}

DbError Connection::failure(const QSqlError& error) const
{
    // A lost server connection is told by the engine's state, whatever words came with it. The
    // driver may hand the error over before the engine has read the rest of the statement's
    // answer; a session the server ended shows only once the engine has read to the end of it.
    if (engine_ == Engine::Postgres && handle_) {
        auto* conn = static_cast<PGconn*>(handle_);
        if (PQstatus(conn) == CONNECTION_OK)
            while (PGresult* rest = PQgetResult(conn)) PQclear(rest);
        // The server may say that it ended the session before the engine has seen the end.
        if (PQstatus(conn) == CONNECTION_BAD || sessionEnded(error.nativeErrorCode())) return connectionLost();
    }
    DbError e = engineFailure(engine_, error.nativeErrorCode(), error.text(), where_);
    // A busy or damaged database is told in the engine's own words, without the driver's (the
    // server's first line, without the severity libpq puts before it).
    QString engineText = error.databaseText().trimmed();
    if (engine_ == Engine::Postgres) {
        static const QRegularExpression severity(QStringLiteral("^\\S+:  "));
        engineText = firstLine(engineText).remove(severity);
    }
    if (e.fault() != DbFault::Other && !engineText.isEmpty()) {
        if (engine_ == Engine::Postgres) return serverFailure(error.nativeErrorCode(), engineText);
        e = engineFailure(engine_, error.nativeErrorCode(), engineText, where_);
    }
    return e;
}

DbError Connection::serverFailure(const QString& sqlState, const QString& words) const
{
    const std::shared_ptr<Holder_Look> look = look_;
    if (sqlState != QLatin1String("55P03") || !look) return engineFailure(engine_, sqlState, words, where_);
    // The statement waited for a lock the whole lock time-out: a side session has been looking
    // at who holds it since well before.
    Found_Holder found;
    {
        std::unique_lock lock(look->mutex);
        if (look->started)
            look->done.wait_for(lock, waitLimits().sessionEnd + std::chrono::seconds(3), [&] { return look->finished; });
        if (look->finished) found = look->found;
    }
    switch (found.kind) {
    case Found_Holder::Kind::Station: return engineFailure(engine_, sqlState, words, where_, found.computer);
    case Found_Holder::Kind::Left_Behind:
        if (found.ended) return DbError(ownSessionEndedText(server_, where_, found.pid), DbFault::Busy);
        return DbError(ownSessionText(server_, where_, found.pid), DbFault::Busy);
    case Found_Holder::Kind::Given_Up: return DbError(ownSessionText(server_, where_, found.pid), DbFault::Busy);
    case Found_Holder::Kind::Unknown: break;
    }
    return engineFailure(engine_, sqlState, words, where_);
}

void Connection::run(QSqlQuery& q, const QString& sql, const QVariantList& params) const
{
    // Statements without values run directly: the server cannot prepare every statement (DDL).
    if (params.isEmpty()) {
        if (!q.exec(sql)) throw failure(q.lastError());
        return;
    }
    if (!q.prepare(sql)) throw failure(q.lastError());
    for (const QVariant& p : params) q.addBindValue(bindable(p));
    if (!q.exec()) throw failure(q.lastError());
}

namespace {
constexpr std::size_t kPreparedKept = 64;
}

void Connection::dropPrepared() { prepared_.clear(); }

QSqlQuery& Connection::prepared(const QString& sql)
{
    for (Prepared& p : prepared_) {
        if (p.sql == sql) {
            p.lastUse = ++useCounter_;
            return *p.query;
        }
    }
    auto q = std::make_unique<QSqlQuery>(database());
    q->setForwardOnly(true);
    if (!q->prepare(sql)) throw failure(q->lastError());
    if (prepared_.size() >= kPreparedKept) {
        auto oldest = std::min_element(prepared_.begin(), prepared_.end(),
                                       [](const Prepared& a, const Prepared& b) { return a.lastUse < b.lastUse; });
        prepared_.erase(oldest);
    }
    prepared_.push_back({sql, std::move(q), ++useCounter_});
    return *prepared_.back().query;
}

void Connection::runPrepared(QSqlQuery& q, const QVariantList& params) const
{
    for (int k = 0; k < params.size(); ++k) q.bindValue(k, bindable(params[k]));
    if (!q.exec()) {
        const DbError why = failure(q.lastError());
        q.finish();
        throw why;
    }
}

Recordset Connection::query(const QString& sql, const QVariantList& params)
{
    ready();
    countOnServer();
    const Server_Wait wait(*this);
    std::optional<QSqlQuery> own;
    QSqlQuery* qp = nullptr;
    if (params.isEmpty()) {
        own.emplace(database());
        own->setForwardOnly(true);
        run(*own, sql, params);
        qp = &*own;
    } else {
        qp = &prepared(sql);
        runPrepared(*qp, params);
    }
    QSqlQuery& q = *qp;

    QStringList names;
    std::vector<std::vector<QVariant>> rows;
    if (q.isSelect()) {
        const QSqlRecord rec = q.record();
        const int n = rec.count();
        for (int k = 0; k < n; ++k) names << rec.fieldName(k);
        while (q.next()) {
            std::vector<QVariant> row;
            row.reserve(static_cast<size_t>(n));
            for (int k = 0; k < n; ++k) row.push_back(q.value(k));
            rows.push_back(std::move(row));
        }
        if (q.lastError().isValid()) {
            const DbError why = failure(q.lastError());
            q.finish();
            throw why;
        }
    }
    q.finish();
    return Recordset(std::move(names), std::move(rows));
}

int Connection::execute(const QString& sql, const QVariantList& params)
{
    ready();
    countOnServer();
    const Server_Wait wait(*this);
    if (params.isEmpty()) {
        QSqlQuery q(database());
        run(q, sql, params);
        const int affected = q.numRowsAffected();
        q.finish();
        return affected;
    }
    QSqlQuery& q = prepared(sql);
    runPrepared(q, params);
    const int affected = q.numRowsAffected();
    q.finish();
    return affected;
}

void Connection::beginTransaction()
{
    if (inTransaction_) throw DbError(messageText("此连接上已有正在进行的事务。", "A transaction is already running on this connection."));
    ready();
    if (engine_ == Engine::Sqlite) {
        beginSqliteImmediate({}, false);
        return;
    }
    // Every transaction begun so writes: its server ID rides with the BEGIN, so that a commit
    // whose answer is lost can be looked up.
    refuseReadOnly();
    auto* conn = static_cast<PGconn*>(handle_);
    countOnServer();
    PGresult* res = nullptr;
    {
        const Server_Wait wait(*this);
        res = PQexec(conn, "BEGIN; SELECT txid_current()");
        if (PQresultStatus(res) != PGRES_TUPLES_OK || PQntuples(res) != 1) {
            const DbError why = resultFailure(conn, res);
            PQclear(res);
            if (!why.lost() && PQtransactionStatus(conn) != PQTRANS_IDLE) PQclear(PQexec(conn, "ROLLBACK"));
            throw why;
        }
    }
    xid_ = QByteArray(PQgetvalue(res, 0, 0)).toLongLong();
    PQclear(res);
    inTransaction_ = true;
}

DbError Connection::resultFailure(void* pgConn, const void* pgResult) const
{
    auto* conn = static_cast<PGconn*>(pgConn);
    const auto* res = static_cast<const PGresult*>(pgResult);
    const char* code = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    // A broken connection is told by the engine's state, or by the server's word that it ended
    // the session, whatever words came with it.
    if (PQstatus(conn) == CONNECTION_BAD || sessionEnded(QString::fromLatin1(code ? code : ""))) return connectionLost();
    // The server's own words, without the severity and context libpq adds around them.
    const char* why = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    return serverFailure(QString::fromLatin1(code ? code : ""), QString::fromUtf8(why && *why ? why : PQerrorMessage(conn)));
}

namespace {

// Ends a wait that was shown, however the wait ends.
class Shown_Wait {
public:
    explicit Shown_Wait(const WaitNotice& notice) : notice_(notice) {}
    ~Shown_Wait()
    {
        if (!shown_ || !notice_) return;
        try {
            notice_(false);
        } catch (...) {
        }
    }
    void show()
    {
        shown_ = true;
        if (notice_) notice_(true);
    }
    bool shown() const { return shown_; }
    Shown_Wait(const Shown_Wait&) = delete;
    Shown_Wait& operator=(const Shown_Wait&) = delete;

private:
    const WaitNotice& notice_;
    bool shown_ = false;
};

} // namespace

int waitPastOtherStations(sqlite3* h, const WaitNotice& notice, const std::function<int()>& attempt)
{
    const Wait_Limits limits = waitLimits();
    const auto start = std::chrono::steady_clock::now();
    struct Statement_Wait_Again {
        sqlite3* h;
        int ms;
        ~Statement_Wait_Again() { sqlite3_busy_timeout(h, ms); }
    } again{h, static_cast<int>(limits.statement.count())};
    Shown_Wait wait(notice);
    sqlite3_busy_timeout(h, static_cast<int>(std::min(limits.poll, limits.lock).count()));
    for (;;) {
        const auto tried = std::chrono::steady_clock::now();
        const int rc = attempt();
        const int primary = rc & 0xff;
        if (primary != SQLITE_BUSY && primary != SQLITE_LOCKED) return rc;
        // The engine refuses without its busy wait in a few cases: the poll still paces the tries.
        const auto spent = std::chrono::steady_clock::now() - tried;
        if (spent < limits.poll) std::this_thread::sleep_for(limits.poll - spent);
        // A wait given up has been shown at least once, however long its first try took.
        if (wait.shown() && std::chrono::steady_clock::now() - start >= limits.lock)
            throw DbError(lockTimeoutText(limits.lock), DbFault::Busy);
        wait.show();
    }
}

void Connection::beginSqliteImmediate(const WaitNotice& notice, bool locked)
{
    // BEGIN IMMEDIATE takes the write lock now. A plain BEGIN would take it at the first write,
    // and a transaction that read first is then refused without any wait when another station
    // writes. A locked write tries with a short wait in a loop so the window can show the wait.
    if (!locked) {
        QSqlQuery q(database());
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) throw failure(q.lastError());
        inTransaction_ = true;
        return;
    }
    auto* h = static_cast<sqlite3*>(handle_);
    const int rc =
        waitPastOtherStations(h, notice, [h] { return sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); });
    if (rc != SQLITE_OK)
        throw engineFailure(engine_, QString::number(sqlite3_extended_errcode(h)), QString::fromUtf8(sqlite3_errmsg(h)),
                            where_);
    inTransaction_ = true;
}

void Connection::takeAdvisoryLocks(std::vector<WriteLock> kinds, const WaitNotice& notice, Hold hold)
{
    const Wait_Limits limits = waitLimits();
    const auto start = std::chrono::steady_clock::now();
    Shown_Wait wait(notice);
    // Every kind holds key 0 shared and its own key alone; Everything holds key 0 alone. The
    // locks are always taken in that order (kinds ascending), and a lock once taken is kept to
    // the transaction's end, so two waits never hold each other up.
    struct Step {
        bool alone;
        int key;
    };
    std::sort(kinds.begin(), kinds.end());
    kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
    std::vector<Step> steps;
    if (std::find(kinds.begin(), kinds.end(), WriteLock::Everything) != kinds.end()) {
        steps.push_back({true, 0});
    } else {
        steps.push_back({false, 0});
        for (WriteLock kind : kinds) steps.push_back({true, static_cast<int>(kind)});
    }
    const bool session = hold == Hold::Session;
    const auto function = [session](const Step& step) {
        if (session) return step.alone ? QStringLiteral("pg_try_advisory_lock") : QStringLiteral("pg_try_advisory_lock_shared");
        return step.alone ? QStringLiteral("pg_try_advisory_xact_lock") : QStringLiteral("pg_try_advisory_xact_lock_shared");
    };
    // After a failed try, each try says who holds the lock as well, in the same statement: the
    // sessions that keep this request out (a shared request waits only for a holder alone).
    const auto tryAndAsk = [&](const Step& step) {
        // Within a transaction the server shows the sessions as they were at its first look,
        // unless told to look again: cleared with the try, before the holders' names are read.
        return QStringLiteral("WITH t AS (SELECT %1(?, ?) AS got, pg_stat_clear_snapshot() AS cleared) "
                              "SELECT t.got, a.pid, a.application_name FROM t "
                              "LEFT JOIN pg_locks l ON NOT t.got AND l.locktype = 'advisory' AND l.granted "
                              "AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
                              "AND l.classid = ? AND l.objid = ? AND l.objsubid = 2 AND l.pid <> pg_backend_pid()%2 "
                              "LEFT JOIN LATERAL (SELECT s.pid, s.application_name FROM pg_stat_activity s "
                              "WHERE s.pid = l.pid) a ON true ORDER BY a.pid")
            .arg(function(step), step.alone ? QString() : QStringLiteral(" AND l.mode = 'ExclusiveLock'"));
    };
    const Server_Ask ask = [this](const QString& sql, const QVariantList& params) {
        const Recordset rs = query(sql, params);
        std::vector<QStringList> rows;
        for (int r = 0; r < rs.recordCount(); ++r) {
            QStringList row;
            for (const QVariant& v : rs.row(r)) row << v.toString();
            rows.push_back(row);
        }
        return rows;
    };
    struct Said_Holder {
        ~Said_Holder() { setWaitingFor({}); }
    } said;
    setWaitingFor({});
    std::uint64_t opening = session_;
    bool slow = false;
    // A session of this computer's that is being ended, since when.
    struct Ending {
        qint64 pid;
        QString name;
        std::chrono::steady_clock::time_point since;
    };
    std::optional<Ending> ending;
    for (std::size_t k = 0; k < steps.size();) {
        const Step& step = steps[k];
        // The transaction's server ID rides with its first statement (write_lock.h: every locked
        // transaction writes), for a commit whose answer is lost.
        const bool withId = !session && k == 0 && !slow && xid_ == 0;
        Recordset rs;
        if (slow)
            rs = query(tryAndAsk(step), {kLockSpace, step.key, kLockSpace, step.key});
        else
            rs = query(QStringLiteral("SELECT %1(?, ?)%2").arg(function(step), withId ? QStringLiteral(", txid_current()") : QString()),
                       {kLockSpace, step.key});
        if (session_ != opening) {
            // Made again between two tries (outside a transaction): the locks the old session
            // held went with it.
            opening = session_;
            k = 0;
            slow = false;
            continue;
        }
        if (withId && !rs.isEmpty()) xid_ = rs.row(0).at(1).toLongLong();
        if (!rs.isEmpty() && rs.row(0).at(0).toBool()) {
            ++k;
            slow = false;
            continue;
        }
        if (!slow) {
            // Tried again at once, asking who holds it.
            slow = true;
            continue;
        }
        std::vector<QStringList> holders;
        for (int r = 0; r < rs.recordCount(); ++r) holders.push_back({rs.row(r).at(1).toString(), rs.row(r).at(2).toString()});
        const Found_Holder found = mostTelling(holders);
        // A session this station gave up, or one its program left behind, is never waited for as
        // if it were another station's: the first is told at once (the server did not end it when
        // asked), the second is ended now and the lock tried again.
        if (found.kind == Found_Holder::Kind::Given_Up) throw DbError(ownSessionText(server_, where_, found.pid), DbFault::Busy);
        if (found.kind == Found_Holder::Kind::Left_Behind) {
            // Asked once; the tries that follow show when it has gone.
            const auto now = std::chrono::steady_clock::now();
            const bool asked = ending && ending->pid == found.pid && ending->name == found.name;
            if ((!asked && !askToEnd(ask, found.pid, found.name)) || (asked && now - ending->since >= limits.sessionEnd)) {
                rememberAbandoned({text_, found.pid, found.name});
                throw DbError(ownSessionText(server_, where_, found.pid), DbFault::Busy);
            }
            if (!asked) ending = Ending{found.pid, found.name, now};
            setWaitingFor({Lock_Holder::Who::Own_Session, {}});
            wait.show();
            std::this_thread::sleep_for(limits.poll);
            continue;
        }
        const Lock_Holder holder = shownHolder(found);
        setWaitingFor(holder);
        // A wait given up has been shown at least once, however long its first tries took.
        if (wait.shown() && std::chrono::steady_clock::now() - start >= limits.lock)
            throw DbError(lockTimeoutText(limits.lock, holder), DbFault::Busy);
        wait.show();
        std::this_thread::sleep_for(limits.poll);
    }
}

void Connection::releaseSessionLocks()
{
    // A lost session's locks went with it, or go when it is ended at the next opening.
    if (lost() || !handle_) return;
    try {
        query(QStringLiteral("SELECT pg_advisory_unlock_all()"));
    } catch (const DbError&) {
    }
}

void Connection::beginOneSnapshot(const std::vector<WriteLock>& kinds, const WaitNotice& notice)
{
    // REPEATABLE READ takes its snapshot at the transaction's first statement. Tries inside it
    // would take the snapshot before the lock is held and miss what the station that held it
    // stored. So the session waits for the locks outside any transaction; the transaction's first
    // statement then takes them as its own (granted at once to the session holding them), which
    // takes the snapshot only now, and the session lets its own go.
    try {
        takeAdvisoryLocks(kinds, notice, Hold::Session);
        {
            QSqlQuery q(database());
            countOnServer();
            const Server_Wait wait(*this);
            if (!q.exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ"))) throw failure(q.lastError());
        }
        inTransaction_ = true;
        xid_ = 0;
        takeAdvisoryLocks(kinds, {}, Hold::Transaction);
        query(QStringLiteral("SELECT pg_advisory_unlock_all()"));
    } catch (...) {
        rollback();
        releaseSessionLocks();
        throw;
    }
}

void Connection::beginLockedTransaction(WriteLock kind, const WaitNotice& notice, Reads reads)
{
    beginLockedTransaction(WriteLocks{kind}, notice, reads);
}

void Connection::beginLockedTransaction(WriteLocks kinds, const WaitNotice& notice, Reads reads)
{
    if (inTransaction_) throw DbError(messageText("此连接上已有正在进行的事务。", "A transaction is already running on this connection."));
    ready();
    refuseReadOnly();
    if (engine_ == Engine::Sqlite) {
        beginSqliteImmediate(notice, true);
        return;
    }
    if (reads == Reads::OneSnapshot) {
        beginOneSnapshot(std::vector<WriteLock>(kinds), notice);
        return;
    }
    QSqlDatabase db = database();
    {
        countOnServer();
        const Server_Wait wait(*this);
        if (!db.transaction()) throw failure(db.lastError());
    }
    inTransaction_ = true;
    xid_ = 0;
    try {
        takeAdvisoryLocks(std::vector<WriteLock>(kinds), notice, Hold::Transaction);
    } catch (...) {
        rollback();
        throw;
    }
}

void Connection::commit()
{
    if (!inTransaction_) throw DbError(messageText("此连接上没有正在进行的事务。", "No transaction is running on this connection."));
    inTransaction_ = false;
    const qint64 xid = std::exchange(xid_, 0);
    // The server ended the transaction with the session: nothing of it is stored.
    if (lost()) throw connectionLost();
    QSqlDatabase db = database();
    countOnServer();
    std::optional<DbError> why;
    {
        const Server_Wait wait(*this);
        if (db.commit()) return;
        why = failure(db.lastError());
    }
    if (!why->lost()) {
        db.rollback();
        throw *why;
    }
    // The COMMIT was sent, and the server may have stored the work before its answer was lost.
    if (engine_ != Engine::Postgres || xid == 0) throw *why;
    lookUpCommit(xid);
}

void Connection::lookUpCommit(qint64 xid)
{
    const std::chrono::milliseconds unanswered(unansweredMs_.load());
    const auto lostWork = [&](Lost_Work work, const QString& why = {}) {
        return DbError(lostConnectionText(server_, where_, unanswered, work, why), DbFault::Lost);
    };
    // Only the thread that opened the connection may open it again.
    if (std::this_thread::get_id() != owner_) throw lostWork(Lost_Work::Unknown);
    // The old session may live on in the server, holding the transaction (its COMMIT never came,
    // or the server is still at it): the opening ends it as it ends a session the answer watch
    // gave up, so that a transaction it holds idle is rolled back and its outcome decided.
    if (backendPid_ > 0) rememberAbandoned({text_, backendPid_, sessionName_});
    try {
        reconnect();
    } catch (const DbError&) {
        throw lostWork(Lost_Work::Unknown, firstLine(openFailure_));
    }
    const Wait_Limits limits = waitLimits();
    const auto until = std::chrono::steady_clock::now() + limits.sessionEnd;
    for (;;) {
        QString status;
        try {
            const Recordset rs = query(QStringLiteral("SELECT txid_status(?)"), {xid});
            status = rs.isEmpty() ? QString() : rs.row(0).at(0).toString();
        } catch (const DbError& e) {
            throw lostWork(Lost_Work::Unknown, firstLine(e.description()));
        }
        if (status == QLatin1String("committed")) return;
        if (status == QLatin1String("aborted")) throw lostWork(Lost_Work::NotStored);
        // Null: the server no longer knows a transaction so old.
        if (status != QLatin1String("in progress")) throw lostWork(Lost_Work::Unknown);
        // The old session still holds it: it may be ending (its process frees it on the way out).
        if (std::chrono::steady_clock::now() >= until) throw lostWork(Lost_Work::StillHeld);
        std::this_thread::sleep_for(limits.poll);
    }
}

void Connection::rollback()
{
    if (!inTransaction_) return;
    inTransaction_ = false;
    xid_ = 0;
    if (lost()) return; // the server ended it with the session
    QSqlDatabase db = database();
    countOnServer();
    if (!db.isOpen()) return;
    const Server_Wait wait(*this);
    db.rollback();
}

Transaction::~Transaction()
{
    if (!done_) {
        try {
            c_.rollback();
        } catch (...) {
        }
    }
}

void Transaction::commit()
{
    done_ = true;
    c_.commit();
}

// ---------------------------------------------------------------- helpers

QString likeEscape(const QString& text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (const QChar ch : text) {
        if (ch == '\\' || ch == '%' || ch == '_') out += '\\';
        out += ch;
    }
    return out;
}

QString likeContains(const QString& text) { return '%' + likeEscape(text) + '%'; }

void createTables(Connection& c, const std::vector<Table>& tables)
{
    Transaction t(c);
    for (const QString& stmt : createStatements(c.engine(), tables)) c.execute(stmt);
    t.commit();
}

void createSqliteFile(const QString& path, const std::vector<Table>& tables)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        throw DbError(messageText("无法创建数据库文件 \"%1\"(%2)。", "Cannot create the database file \"%1\": %2")
                          .arg(path, QString::fromLocal8Bit(strerror(errno))));
    ::close(fd);
    try {
        Connection c;
        c.open(QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=%1;").arg(quoteConnectionValue(path)));
        createTables(c, tables);
        c.close();
    } catch (...) {
        ::unlink(native.constData());
        throw;
    }
}

bool tableExists(Connection& c, const QString& table)
{
    if (c.engine() == Engine::Sqlite)
        return !c.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"), {table})
                    .isEmpty();
    return !c.query(QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = current_schema() AND tablename = ?"),
                    {table.toLower()})
                .isEmpty();
}

void createMissingIndexes(Connection& c, const Table& table)
{
    for (const Index& ix : table.indexes) {
        const bool present =
            c.engine() == Engine::Sqlite
                ? !c.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name = ? COLLATE NOCASE"),
                           {ix.name})
                       .isEmpty()
                : !c.query(QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema() "
                                          "AND indexname = ?"),
                           {ix.name.toLower()})
                       .isEmpty();
        if (present) continue;
        const QString create =
            QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)").arg(ix.name, table.name, ix.columns.join(", "));
        if (c.engine() == Engine::Sqlite) {
            c.execute(create);
            continue;
        }
        Transaction t(c);
        c.execute(QStringLiteral("SET LOCAL lock_timeout = '2s'"));
        c.execute(create);
        t.commit();
    }
}

QStringList checkSchema(Connection& c, const std::vector<Table>& tables)
{
    QStringList problems;
    for (const Table& t : tables) {
        struct Actual {
            QString name, type;
            QString def;
            bool identity = false;
        };
        std::vector<Actual> actual;
        if (c.engine() == Engine::Sqlite) {
            // The table name comes from our own definition, never from input.
            Recordset rs = c.query(QStringLiteral("PRAGMA table_info(%1)").arg(t.name));
            for (rs.moveFirst(); !rs.eof(); rs.moveNext())
                actual.push_back({rs.text("name"), rs.text("type").toUpper(), rs.text("dflt_value"),
                                  rs.number("pk") == 1});
        } else {
            Recordset rs = c.query(QStringLiteral(
                                       "SELECT column_name, data_type, udt_name, column_default, is_identity "
                                       "FROM information_schema.columns WHERE table_schema = current_schema() "
                                       "AND table_name = ? ORDER BY ordinal_position"),
                                   {t.name.toLower()});
            for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
                QString type = rs.text("data_type");
                if (type == "USER-DEFINED") type = rs.text("udt_name");
                actual.push_back({rs.text("column_name"), type, rs.text("column_default"),
                                  rs.text("is_identity") == "YES"});
            }
        }
        if (actual.empty()) {
            problems << QStringLiteral("table %1 is missing").arg(t.name);
            continue;
        }
        const size_t n = std::max(actual.size(), t.columns.size());
        for (size_t k = 0; k < n; ++k) {
            if (k >= t.columns.size()) {
                problems << QStringLiteral("%1: extra column %2").arg(t.name, actual[k].name);
                continue;
            }
            const Column& want = t.columns[k];
            if (k >= actual.size()) {
                problems << QStringLiteral("%1: column %2 is missing").arg(t.name, want.name);
                continue;
            }
            const Actual& have = actual[k];
            if (have.name.compare(want.name, Qt::CaseInsensitive) != 0) {
                problems << QStringLiteral("%1: column %2 is %3, expected %4")
                                .arg(t.name).arg(k + 1).arg(have.name, want.name);
                continue;
            }
            QString expectType;
            bool isInt = false;
            if (c.engine() == Engine::Sqlite) {
                switch (want.type) {
                case ColumnType::NVarChar: expectType = "TEXT"; break;
                case ColumnType::Image: expectType = "BLOB"; break;
                default: expectType = "INTEGER"; isInt = want.type != ColumnType::Identity; break;
                }
            } else {
                switch (want.type) {
                case ColumnType::Identity: expectType = "integer"; break;
                case ColumnType::Int: expectType = "integer"; isInt = true; break;
                case ColumnType::SmallInt:
                case ColumnType::TinyInt: expectType = "smallint"; isInt = true; break;
                case ColumnType::NVarChar: expectType = "citext"; break;
                case ColumnType::Image: expectType = "bytea"; break;
                }
            }
            if (have.type != expectType)
                problems << QStringLiteral("%1.%2 has type %3, expected %4").arg(t.name, want.name, have.type, expectType);
            if ((want.type == ColumnType::Identity) != have.identity)
                problems << QStringLiteral("%1.%2: identity key mismatch").arg(t.name, want.name);
            if (isInt && have.def != "0")
                problems << QStringLiteral("%1.%2 has default '%3', expected 0").arg(t.name, want.name, have.def);
        }
    }
    return problems;
}

} // namespace tessaly::db
