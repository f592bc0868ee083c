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
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
            if (!db.open()) {
                const QString why = db.lastError().text();
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(name_);
                throw DbError(QStringLiteral("Cannot open the database file \"%1\": %2").arg(s.file, why));
            }
        }
        handle_ = driverHandle(database());
        if (handle_) sqlite3_trace_v2(static_cast<sqlite3*>(handle_), SQLITE_TRACE_STMT, &countSqliteStatement, &statements_);
        try {
            // An unreadable or foreign file only shows itself at the first read.
            query(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        } catch (const DbError& e) {
            close();
            throw DbError(QStringLiteral("\"%1\" is not a usable database file: %2").arg(s.file, e.description()));
        }
        return;
    }

    engine_ = Engine::Postgres;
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

QString Connection::errorText(const QString& driverText) const
{
    static const QRegularExpression constraint(QStringLiteral("\\b((?:width|range)_[A-Za-z0-9_]+)"),
                                               QRegularExpression::CaseInsensitiveOption);
    const auto m = constraint.match(driverText);
    if (m.hasMatch()) {
        const QString described = describeConstraint(m.captured(1));
        if (!described.isEmpty()) return described;
    }
    return driverText.trimmed();
}

void Connection::run(QSqlQuery& q, const QString& sql, const QVariantList& params) const
{
    // Statements without values run directly: the server cannot prepare every statement (DDL).
    if (params.isEmpty()) {
        if (!q.exec(sql)) throw DbError(errorText(q.lastError().text()));
        return;
    }
    if (!q.prepare(sql)) throw DbError(errorText(q.lastError().text()));
    for (const QVariant& p : params) q.addBindValue(bindable(p));
    if (!q.exec()) throw DbError(errorText(q.lastError().text()));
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
    if (!q->prepare(sql)) throw DbError(errorText(q->lastError().text()));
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
        const QString why = errorText(q.lastError().text());
        q.finish();
        throw DbError(why);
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
            const QString why = errorText(q.lastError().text());
            q.finish();
            throw DbError(why);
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

void Connection::executeEach(const QString& sql, const std::vector<QVariantList>& rows,
                             const std::function<void(int)>& afterRow)
{
    if (!isOpen()) throw DbError(QStringLiteral("The database connection is not open."));
    if (rows.empty()) return;
    QSqlQuery& q = prepared(sql);
    for (size_t r = 0; r < rows.size(); ++r) {
        countOnServer();
        runPrepared(q, rows[r]);
        q.finish();
        if (afterRow) afterRow(static_cast<int>(r));
    }
}

void Connection::beginTransaction()
{
    if (!isOpen()) throw DbError(QStringLiteral("The database connection is not open."));
    if (inTransaction_) throw DbError(QStringLiteral("A transaction is already running on this connection."));
    QSqlDatabase db = database();
    countOnServer();
    if (!db.transaction()) throw DbError(errorText(db.lastError().text()));
    inTransaction_ = true;
}

void Connection::commit()
{
    QSqlDatabase db = database();
    if (!inTransaction_) throw DbError(QStringLiteral("No transaction is running on this connection."));
    inTransaction_ = false;
    countOnServer();
    if (!db.commit()) {
        const QString why = errorText(db.lastError().text());
        db.rollback();
        throw DbError(why);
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
