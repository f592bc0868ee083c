#include "connection.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <optional>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace tessaly::db {

namespace {

std::atomic<int> connectionCounter{0};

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

} // namespace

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
        throw DbError(QStringLiteral("There is no current record (the record set is at its end)."));
    if (index < 0 || index >= fieldCount())
        throw DbError(QStringLiteral("The record set has no field %1.").arg(index));
    return rows_[static_cast<size_t>(pos_)][static_cast<size_t>(index)];
}

QVariant Recordset::value(int index) const { return current(index); }

QVariant Recordset::value(const QString& name) const
{
    int k = fieldIndex(name);
    if (k < 0) throw DbError(QStringLiteral("The record set has no field \"%1\".").arg(name));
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
        throw DbError(QStringLiteral("The value \"%1\" of field \"%2\" is not a number.").arg(t, name));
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
    return QSqlDatabase::contains(name_) && database().isOpen();
}

void Connection::open(const QString& connectionText)
{
    close();
    const ConnectionSettings s = parseConnectionText(connectionText);
    text_ = connectionText;

    if (s.provider == Provider::Jet) {
        engine_ = Engine::Sqlite;
        where_ = s.file;
        const QFileInfo fi(s.file);
        if (!fi.exists())
            throw DbError(QStringLiteral("The database file \"%1\" does not exist.").arg(s.file));
        if (!fi.isFile())
            throw DbError(QStringLiteral("\"%1\" is not a database file.").arg(s.file));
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
                throw DbError(QStringLiteral("Cannot open the database file \"%1\": %2").arg(s.file, why));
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
            if (e.busy() || (e.damaged() && !notDatabase)) throw e;
            throw DbError(QStringLiteral("\"%1\" is not a usable database file: %2").arg(s.file, e.description()));
        }
        return;
    }

    engine_ = Engine::Postgres;
    where_ = s.database;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
        if (!s.host.isEmpty()) db.setHostName(s.host);
        if (s.port > 0) db.setPort(s.port);
        db.setDatabaseName(s.database);
        db.setUserName(s.integratedSecurity ? operatingSystemUser() : s.user);
        if (!s.integratedSecurity) db.setPassword(s.password);
        // A server that does not answer must not hang the program.
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
        if (!db.open()) {
            const QString why = db.lastError().text();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name_);
            const QString where = s.host.isEmpty() ? QStringLiteral("the local server") : s.host;
            throw DbError(QStringLiteral("Cannot connect to database \"%1\" on %2: %3").arg(s.database, where, why));
        }
        handle_ = driverHandle(db);
    }
}

void Connection::close()
{
    dropPrepared();
    handle_ = nullptr;
    if (!QSqlDatabase::contains(name_)) return;
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        if (db.isOpen()) {
            if (inTransaction_) db.rollback();
            db.close();
        }
    }
    inTransaction_ = false;
    QSqlDatabase::removeDatabase(name_);
}

void Connection::reopen()
{
    const QString text = text_;
    close();
    open(text);
}

DbError Connection::failure(const QSqlError& error) const
{
    DbError e = engineFailure(engine_, error.nativeErrorCode(), error.text(), where_);
    // A busy or damaged database is told in the engine's own words, without the driver's.
    const QString engineText = error.databaseText().trimmed();
    if (e.fault() != DbFault::Other && !engineText.isEmpty())
        e = engineFailure(engine_, error.nativeErrorCode(), engineText, where_);
    return e;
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
    if (!isOpen()) throw DbError(QStringLiteral("The database connection is not open."));
    countOnServer();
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
    if (!isOpen()) throw DbError(QStringLiteral("The database connection is not open."));
    countOnServer();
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
    if (!isOpen()) throw DbError(QStringLiteral("The database connection is not open."));
    if (inTransaction_) throw DbError(QStringLiteral("A transaction is already running on this connection."));
    if (engine_ == Engine::Sqlite) {
        beginSqliteImmediate({}, false);
        return;
    }
    QSqlDatabase db = database();
    countOnServer();
    if (!db.transaction()) throw failure(db.lastError());
    inTransaction_ = true;
}

void Connection::setBusyTimeout(std::chrono::milliseconds wait)
{
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(wait.count()))) throw failure(q.lastError());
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
    Shown_Wait(const Shown_Wait&) = delete;
    Shown_Wait& operator=(const Shown_Wait&) = delete;

private:
    const WaitNotice& notice_;
    bool shown_ = false;
};

// The advisory locks of one program: the first key says "ours", the second the kind (0: the
// key every kind holds shared and Everything holds alone).
constexpr int kLockSpace = 0x54455353;

} // namespace

void Connection::beginSqliteImmediate(const WaitNotice& notice, bool locked)
{
    // BEGIN IMMEDIATE takes the write lock now. A plain BEGIN would take it at the first write,
    // and a transaction that read first is then refused without any wait when another station
    // writes. A locked write tries with a short wait in a loop so the window can show the wait.
    const Wait_Limits limits = waitLimits();
    if (!locked) {
        QSqlQuery q(database());
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) throw failure(q.lastError());
        inTransaction_ = true;
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    Shown_Wait wait(notice);
    setBusyTimeout(std::min(limits.poll, limits.lock));
    for (;;) {
        const auto tried = std::chrono::steady_clock::now();
        QSqlError error;
        {
            QSqlQuery q(database());
            if (q.exec(QStringLiteral("BEGIN IMMEDIATE"))) break;
            error = q.lastError();
        }
        // The engine refuses without its busy wait in a few cases: the poll still paces the tries.
        const auto spent = std::chrono::steady_clock::now() - tried;
        if (spent < limits.poll) std::this_thread::sleep_for(limits.poll - spent);
        const DbError e = failure(error);
        if (!e.busy() || std::chrono::steady_clock::now() - start >= limits.lock) {
            setBusyTimeout(limits.statement);
            if (!e.busy()) throw e;
            throw DbError(lockTimeoutText(limits.lock), DbFault::Busy);
        }
        wait.show();
    }
    inTransaction_ = true;
    setBusyTimeout(limits.statement);
}

void Connection::takeAdvisoryLocks(std::vector<WriteLock> kinds, const WaitNotice& notice)
{
    const Wait_Limits limits = waitLimits();
    const auto start = std::chrono::steady_clock::now();
    Shown_Wait wait(notice);
    // Every kind holds key 0 shared and its own key alone; Everything holds key 0 alone. The
    // locks are always taken in that order (kinds ascending), and a lock once taken is kept to
    // the transaction's end, so two waits never hold each other up.
    struct Step {
        const char* sql;
        int key;
    };
    std::sort(kinds.begin(), kinds.end());
    kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
    std::vector<Step> steps;
    if (std::find(kinds.begin(), kinds.end(), WriteLock::Everything) != kinds.end()) {
        steps.push_back({"SELECT pg_try_advisory_xact_lock(?, ?)", 0});
    } else {
        steps.push_back({"SELECT pg_try_advisory_xact_lock_shared(?, ?)", 0});
        for (WriteLock kind : kinds) steps.push_back({"SELECT pg_try_advisory_xact_lock(?, ?)", static_cast<int>(kind)});
    }
    for (const Step& step : steps) {
        for (;;) {
            const Recordset rs = query(QString::fromLatin1(step.sql), {kLockSpace, step.key});
            if (!rs.isEmpty() && rs.row(0).at(0).toBool()) break;
            if (std::chrono::steady_clock::now() - start >= limits.lock)
                throw DbError(lockTimeoutText(limits.lock), DbFault::Busy);
            wait.show();
            std::this_thread::sleep_for(limits.poll);
        }
    }
}

void Connection::beginLockedTransaction(WriteLock kind, const WaitNotice& notice)
{
    beginLockedTransaction(WriteLocks{kind}, notice);
}

void Connection::beginLockedTransaction(WriteLocks kinds, const WaitNotice& notice)
{
    if (!isOpen()) throw DbError(QStringLiteral("The database connection is not open."));
    if (inTransaction_) throw DbError(QStringLiteral("A transaction is already running on this connection."));
    if (engine_ == Engine::Sqlite) {
        beginSqliteImmediate(notice, true);
        return;
    }
    QSqlDatabase db = database();
    if (!db.transaction()) throw failure(db.lastError());
    inTransaction_ = true;
    try {
        takeAdvisoryLocks(std::vector<WriteLock>(kinds), notice);
    } catch (...) {
        rollback();
        throw;
    }
}

void Connection::commit()
{
    QSqlDatabase db = database();
    if (!inTransaction_) throw DbError(QStringLiteral("No transaction is running on this connection."));
    inTransaction_ = false;
    countOnServer();
    if (!db.commit()) {
        const DbError why = failure(db.lastError());
        db.rollback();
        throw why;
    }
}

void Connection::rollback()
{
    if (!inTransaction_) return;
    inTransaction_ = false;
    QSqlDatabase db = database();
    countOnServer();
    if (db.isOpen()) db.rollback();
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
        throw DbError(QStringLiteral("Cannot create the database file \"%1\": %2")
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
