#include "platform/db/bulk_write.h"
#include "platform/db/write_lock.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>

#include <libpq-fe.h>
#include <sqlite3.h>

namespace tessaly::db {
namespace {

// Values of one full multi-row insert: large enough that the per-statement work stops counting,
// small enough to keep the statement text and its program modest.
constexpr int kValuesPerInsert = 8192;

QString marks(std::size_t n)
{
    QString s;
    s.reserve(static_cast<qsizetype>(n * 2));
    for (std::size_t k = 0; k < n; ++k) s += k ? QStringLiteral(",?") : QStringLiteral("?");
    return s;
}

// A failed engine call as the layer describes it: a busy or damaged database as such, naming
// the file or server database; a broken check by its column and limit.
DbError sqliteFailure(const Connection& cn, sqlite3* h)
{
    return engineFailure(Engine::Sqlite, QString::number(sqlite3_extended_errcode(h)), QString::fromUtf8(sqlite3_errmsg(h)),
                         cn.location());
}

DbError postgresFailure(const Connection& cn, PGconn* conn, const PGresult* res) { return cn.resultFailure(conn, res); }

// The server numbers its placeholders: each '?' outside quotes becomes $1, $2 ...
QByteArray numberedPlaceholders(const QString& sql)
{
    const QByteArray in = sql.toUtf8();
    QByteArray out;
    out.reserve(in.size() + in.size() / 2);
    int n = 0;
    char quote = 0;
    for (const char ch : in) {
        if (quote) {
            if (ch == quote) quote = 0; // a doubled quote closes and opens again: the same text
            out += ch;
        } else if (ch == '\'' || ch == '"') {
            quote = ch;
            out += ch;
        } else if (ch == '?') {
            out += '$';
            out += QByteArray::number(++n);
        } else {
            out += ch;
        }
    }
    return out;
}

class SqliteRow : public RowReader {
public:
    explicit SqliteRow(sqlite3_stmt* st) : st_(st) {}
    qint64 integer(int col) const override { return sqlite3_column_int64(st_, col); }
    std::string utf8(int col) const override { return std::string(view(col)); }
    std::string_view view(int col) const override
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
        return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, col))) : std::string_view();
    }
    QString text(int col) const override
    {
        const std::string_view v = view(col);
        return v.data() ? QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size())) : QString();
    }
    bool isNull(int col) const override { return sqlite3_column_type(st_, col) == SQLITE_NULL; }

private:
    sqlite3_stmt* st_;
};

class PostgresRow : public RowReader {
public:
    PostgresRow(const PGresult* res, int row) : res_(res), row_(row) {}
    void next() { ++row_; }
    qint64 integer(int col) const override
    {
        const std::string_view v = view(col);
        qint64 n = 0;
        std::from_chars(v.data(), v.data() + v.size(), n);
        return n;
    }
    std::string utf8(int col) const override { return std::string(view(col)); }
    std::string_view view(int col) const override
    {
        if (PQgetisnull(res_, row_, col)) return {};
        return std::string_view(PQgetvalue(res_, row_, col), static_cast<std::size_t>(PQgetlength(res_, row_, col)));
    }
    QString text(int col) const override
    {
        if (PQgetisnull(res_, row_, col)) return QString();
        return QString::fromUtf8(PQgetvalue(res_, row_, col), PQgetlength(res_, row_, col));
    }
    bool isNull(int col) const override { return PQgetisnull(res_, row_, col) != 0; }

private:
    const PGresult* res_;
    int row_;
};

std::atomic<quint64> statementNames{0};

} // namespace

// ---------------------------------------------------------------- BoundValues

BoundValues& BoundValues::text(const QString& s)
{
    const std::size_t at = bytes_.size();
    const qsizetype n = s.size();
    const QChar* p = s.constData();
    qsizetype k = 0;
    // Most texts are ASCII (figures, dates, staff numbers): copied without a conversion buffer.
    while (k < n && p[k].unicode() < 0x80) ++k;
    if (k == n) {
        bytes_.resize(at + static_cast<std::size_t>(n));
        for (qsizetype j = 0; j < n; ++j) bytes_[at + static_cast<std::size_t>(j)] = static_cast<char>(p[j].unicode());
    } else {
        const QByteArray utf8 = s.toUtf8();
        bytes_.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    }
    return held(at);
}

BoundValues& BoundValues::text(std::string_view utf8)
{
    const std::size_t at = bytes_.size();
    bytes_.append(utf8);
    return held(at);
}

BoundValues& BoundValues::held(std::size_t at)
{
    const std::size_t size = bytes_.size() - at;
    if (size > std::numeric_limits<std::uint32_t>::max() / 2) {
        bytes_.resize(at);
        throw DbError(messageText("%1 字节的文本太长,无法保存。", "A text of %1 bytes is too long to store.").arg(size));
    }
    // A text holding a NUL itself is bound by its length.
    const bool inner = std::memchr(bytes_.data() + at, 0, size) != nullptr;
    bytes_.push_back('\0');
    values_.push_back({static_cast<qint64>(at), static_cast<std::uint32_t>(size), inner ? Kind::Text : Kind::TextWithNul});
    return *this;
}

BoundValues& BoundValues::value(const QVariant& v)
{
    const int type = v.typeId();
    // Null as the driver layer binds it: a null text or byte array is a null too.
    if (v.isNull() || (type == QMetaType::QString && static_cast<const QString*>(v.constData())->isNull()) ||
        (type == QMetaType::QByteArray && static_cast<const QByteArray*>(v.constData())->isNull()))
        return null();
    if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Bool || type == QMetaType::UInt)
        return number(v.toLongLong());
    return text(v.toString());
}

void BoundValues::append(const BoundValues& other, int first, int count)
{
    if (count <= 0) return;
    const Value* from = other.values_.data() + first;
    const Value* to = from + count;
    // The texts of the range lie together in the other's bytes, in value order.
    std::size_t begin = other.bytes_.size(), end = 0;
    for (const Value* v = from; v != to; ++v) {
        if (v->kind != Kind::Text && v->kind != Kind::TextWithNul) continue;
        begin = std::min(begin, static_cast<std::size_t>(v->n));
        end = std::max(end, static_cast<std::size_t>(v->n) + v->size + 1);
    }
    const qint64 shift = static_cast<qint64>(bytes_.size()) - static_cast<qint64>(begin < end ? begin : 0);
    if (begin < end) bytes_.append(other.bytes_, begin, end - begin);
    // Grown by doubling: a block filled row by row is appended to thousands of times.
    const std::size_t needed = values_.size() + static_cast<std::size_t>(count);
    if (values_.capacity() < needed) values_.reserve(std::max(needed, values_.capacity() * 2));
    for (const Value* v = from; v != to; ++v) {
        Value copy = *v;
        if (copy.kind == Kind::Text || copy.kind == Kind::TextWithNul) copy.n += shift;
        values_.push_back(copy);
    }
}

class BoundRow : public RowReader {
public:
    BoundRow(const BoundValues& values, int firstField) : values_(values), firstField_(firstField) {}
    void at(int first, int columns)
    {
        first_ = first;
        columns_ = columns;
    }
    qint64 integer(int col) const override
    {
        const BoundValues::Value* v = value(col);
        if (!v || v->kind == BoundValues::Kind::Null) return 0;
        if (v->kind == BoundValues::Kind::Number) return v->n;
        // A text read as a number, as the engines' column readers take its leading digits.
        qint64 n = 0;
        const char* p = values_.bytes_.data() + v->n;
        std::from_chars(p, p + v->size, n);
        return n;
    }
    std::string utf8(int col) const override { return std::string(view(col)); }
    std::string_view view(int col) const override
    {
        const BoundValues::Value* v = value(col);
        if (!v || v->kind == BoundValues::Kind::Null) return {};
        if (v->kind == BoundValues::Kind::Number) {
            const auto end = std::to_chars(digits_, digits_ + sizeof digits_, v->n).ptr;
            return std::string_view(digits_, static_cast<std::size_t>(end - digits_));
        }
        return std::string_view(values_.bytes_.data() + v->n, v->size);
    }
    QString text(int col) const override
    {
        const BoundValues::Value* v = value(col);
        if (!v || v->kind == BoundValues::Kind::Null) return QString();
        const std::string_view t = view(col);
        return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    }
    bool isNull(int col) const override
    {
        const BoundValues::Value* v = value(col);
        return !v || v->kind == BoundValues::Kind::Null;
    }

private:
    const BoundValues::Value* value(int col) const
    {
        const int k = col - firstField_;
        return k >= 0 && k < columns_ ? &values_.values_[static_cast<std::size_t>(first_ + k)] : nullptr;
    }
    const BoundValues& values_;
    int firstField_;
    int first_ = 0, columns_ = 0;
    mutable char digits_[24];
};

void readRows(const BoundValues& values, int columns, int firstField, const std::function<void(const RowReader&)>& row)
{
    if (columns <= 0) return;
    BoundRow reader(values, firstField);
    for (int first = 0; first + columns <= values.size(); first += columns) {
        reader.at(first, columns);
        row(reader);
    }
}

// ---------------------------------------------------------------- Statement

struct Statement::Backend {
    virtual ~Backend() = default;
    std::uint64_t session = 0; // the connection's opening the statement was made for
};

struct Statement::SqliteBackend : Statement::Backend {
    sqlite3_stmt* st = nullptr;
    ~SqliteBackend() override { sqlite3_finalize(st); }
};

struct Statement::PostgresBackend : Statement::Backend {
    Connection* cn = nullptr;
    PGconn* conn = nullptr;
    QByteArray sql;
    QByteArray name; // set once the server holds the statement
    int runs = 0;
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::string numbers;
    ~PostgresBackend() override
    {
        // The server keeps a prepared statement until the session ends unless told; one that
        // cannot be dropped now (the transaction failed) goes with the session, as it does when
        // the connection was lost or opened again.
        if (name.isEmpty() || cn->engineHandle() != conn || cn->session() != session || cn->lost()) return;
        cn->countStatements();
        const Server_Wait wait(*cn);
        PQclear(PQexec(conn, ("DEALLOCATE " + name).constData()));
    }
};

Statement::Statement(Connection& cn, const QString& sql) : cn_(cn), sql_(sql) {}

Statement::~Statement() = default;

void Statement::run(const QVariantList& values, const std::function<void(const RowReader&)>& row)
{
    BoundValues bound;
    for (const QVariant& v : values) bound.value(v);
    run(bound, row);
}

void Statement::run(const BoundValues& values, const std::function<void(const RowReader&)>& row)
{
    void* handle = cn_.statementHandle();
    // A statement made for an earlier opening of the connection is made again for this one.
    if (backend_ && backend_->session != cn_.session()) backend_.reset();
    // SQLite counts its own statements on the connection.
    if (cn_.engine() == db::Engine::Sqlite) {
        if (!backend_) {
            auto e = std::make_unique<SqliteBackend>();
            e->session = cn_.session();
            auto* h = static_cast<sqlite3*>(handle);
            if (sqlite3_prepare_v2(h, sql_.toUtf8().constData(), -1, &e->st, nullptr) != SQLITE_OK)
                throw sqliteFailure(cn_, h);
            backend_ = std::move(e);
        }
        sqlite3_stmt* st = static_cast<SqliteBackend&>(*backend_).st;
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        auto fail = [st, this] {
            const DbError why = sqliteFailure(cn_, sqlite3_db_handle(st));
            sqlite3_reset(st);
            return why;
        };
        const char* bytes = values.bytes_.data();
        for (int k = 0; k < values.size(); ++k) {
            const BoundValues::Value& v = values.values_[static_cast<std::size_t>(k)];
            int rc = SQLITE_OK;
            switch (v.kind) {
            case BoundValues::Kind::Null: rc = sqlite3_bind_null(st, k + 1); break;
            case BoundValues::Kind::Number: rc = sqlite3_bind_int64(st, k + 1, v.n); break;
            // The values outlive the step: the engine reads the bytes in place.
            case BoundValues::Kind::Text:
                rc = sqlite3_bind_text(st, k + 1, bytes + v.n, static_cast<int>(v.size), SQLITE_STATIC);
                break;
            case BoundValues::Kind::TextWithNul: rc = sqlite3_bind_text(st, k + 1, bytes + v.n, -1, SQLITE_STATIC); break;
            }
            if (rc != SQLITE_OK) throw fail();
        }
        const SqliteRow reader(st);
        for (;;) {
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) throw fail();
            if (row) row(reader);
        }
        sqlite3_reset(st);
        return;
    }

    auto* conn = static_cast<PGconn*>(handle);
    if (!backend_) {
        auto e = std::make_unique<PostgresBackend>();
        e->session = cn_.session();
        e->cn = &cn_;
        e->conn = conn;
        e->sql = numberedPlaceholders(sql_);
        backend_ = std::move(e);
    }
    PostgresBackend& pg = static_cast<PostgresBackend&>(*backend_);
    cn_.countStatements();
    // Values go as texts (the server converts them as it converts literals); numbers are written
    // out first, so that the buffer holding them no longer moves.
    const std::size_t n = values.values_.size();
    pg.values.assign(n, nullptr);
    pg.lengths.assign(n, 0);
    pg.numbers.clear();
    std::vector<std::size_t> numberAt;
    for (std::size_t k = 0; k < n; ++k) {
        const BoundValues::Value& v = values.values_[k];
        if (v.kind != BoundValues::Kind::Number) continue;
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, v.n).ptr;
        numberAt.push_back(pg.numbers.size());
        pg.numbers.append(digits, end);
        pg.numbers.push_back('\0');
    }
    std::size_t nextNumber = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const BoundValues::Value& v = values.values_[k];
        switch (v.kind) {
        case BoundValues::Kind::Null: break;
        case BoundValues::Kind::Number: pg.values[k] = pg.numbers.data() + numberAt[nextNumber++]; break;
        case BoundValues::Kind::Text:
            throw DbError(messageText("含有空字符的文本无法保存到服务器。", "A text holding the character NUL cannot be stored on the server."));
        case BoundValues::Kind::TextWithNul: pg.values[k] = values.bytes_.data() + v.n; break;
        }
    }
    const int count = static_cast<int>(n);
    // The server's answer is awaited under the watch; its rows are handed over after it.
    std::optional<Server_Wait> wait(std::in_place, cn_);
    PGresult* res = nullptr;
    if (pg.runs++ == 0) {
        res = PQexecParams(conn, pg.sql.constData(), count, nullptr, pg.values.data(), nullptr, nullptr, 0);
    } else {
        // Run a second time: worth the server's keeping it, parsed and planned.
        if (pg.name.isEmpty()) {
            const QByteArray name = "tessaly_bulk_" + QByteArray::number(statementNames.fetch_add(1));
            cn_.countStatements();
            PGresult* made = PQprepare(conn, name.constData(), pg.sql.constData(), count, nullptr);
            if (PQresultStatus(made) != PGRES_COMMAND_OK) {
                const DbError why = postgresFailure(cn_, conn, made);
                PQclear(made);
                throw why;
            }
            PQclear(made);
            pg.name = name;
        }
        res = PQexecPrepared(conn, pg.name.constData(), count, pg.values.data(), nullptr, nullptr, 0);
    }
    wait.reset();
    const ExecStatusType status = PQresultStatus(res);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const DbError why = postgresFailure(cn_, conn, res);
        PQclear(res);
        throw why;
    }
    if (status == PGRES_TUPLES_OK && row) {
        PostgresRow reader(res, 0);
        const int rows = PQntuples(res);
        try {
            for (int r = 0; r < rows; ++r, reader.next()) row(reader);
        } catch (...) {
            PQclear(res);
            throw;
        }
    }
    PQclear(res);
}

// ---------------------------------------------------------------- BulkInsert

BulkInsert::BulkInsert(Connection& cn, const QString& table, const QStringList& columns)
    : cn_(cn),
      table_(table),
      columnList_(columns.join(QLatin1Char(','))),
      head_(QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table, columnList_)),
      row_(QLatin1Char('(') + marks(static_cast<std::size_t>(columns.size())) + QLatin1Char(')')),
      columns_(static_cast<int>(columns.size())),
      perStatement_(rowsPerStatement(static_cast<int>(columns.size()), cn.engine()))
{
}

BulkInsert::~BulkInsert() = default;

int BulkInsert::rowsPerStatement(int columns, Engine engine)
{
    // A copy has no limit of values; a few thousand rows keep its buffer modest.
    const int values = engine == Engine::Postgres ? kValuesPerInsert * 8 : kValuesPerInsert;
    return std::max(1, values / std::max(1, columns));
}

void BulkInsert::add(const BoundValues& row)
{
    if (row.size() != columns_)
        throw DbError(messageText("插入 %1 列的语句得到了 %2 个值。", "An insert of %1 columns was given %2 values.").arg(columns_).arg(row.size()));
    values_.append(row);
    if (++held_ == perStatement_) write(held_);
}

void BulkInsert::addRows(const BoundValues& rows)
{
    if (rows.size() % columns_ != 0)
        throw DbError(messageText("插入 %1 列的语句得到了 %2 个值。", "An insert of %1 columns was given %2 values.").arg(columns_).arg(rows.size()));
    for (int first = 0; first < rows.size();) {
        const int take = std::min(perStatement_ - held_, (rows.size() - first) / columns_);
        values_.append(rows, first, take * columns_);
        first += take * columns_;
        held_ += take;
        if (held_ == perStatement_) write(held_);
    }
}

void BulkInsert::add(const QVariantList& row)
{
    scratch_.clear();
    for (const QVariant& v : row) scratch_.value(v);
    add(scratch_);
}

void BulkInsert::finish()
{
    if (held_ > 0) write(held_);
}

void BulkInsert::write(int rows)
{
    auto sql = [&](int n) {
        QString s = head_;
        s.reserve(head_.size() + n * (row_.size() + 1));
        for (int k = 0; k < n; ++k) {
            if (k) s += QLatin1Char(',');
            s += row_;
        }
        return s;
    };
    // Rows are held and written in order, so keys are handed out in the order the rows came.
    // The held rows are let go whether or not the statement succeeds: a failed statement fails
    // the caller's transaction, and nothing of it may be written again by finish().
    const int held = held_;
    held_ = 0;
    try {
        if (cn_.engine() == Engine::Postgres) {
            copy();
        } else if (rows == perStatement_) {
            if (!full_) full_ = std::make_unique<Statement>(cn_, sql(rows));
            full_->run(values_);
        } else {
            Statement(cn_, sql(rows)).run(values_);
        }
    } catch (...) {
        values_.clear();
        throw;
    }
    values_.clear();
    written_ += static_cast<std::size_t>(held);
}

namespace {

// A value as COPY's text form takes it: backslash, tab, newline and carriage return escaped.
void appendCopyText(std::string& out, const char* p, std::size_t n)
{
    for (std::size_t k = 0; k < n; ++k) {
        const char ch = p[k];
        switch (ch) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += ch; break;
        }
    }
}

} // namespace

void BulkInsert::copy()
{
    auto* conn = static_cast<PGconn*>(cn_.statementHandle());
    std::string data;
    data.reserve(values_.bytes_.size() + values_.values_.size() * 4);
    char digits[24];
    for (std::size_t k = 0; k < values_.values_.size(); ++k) {
        const BoundValues::Value& v = values_.values_[k];
        switch (v.kind) {
        case BoundValues::Kind::Null: data += "\\N"; break;
        case BoundValues::Kind::Number: data.append(digits, std::to_chars(digits, digits + sizeof digits, v.n).ptr); break;
        case BoundValues::Kind::Text:
            throw DbError(messageText("含有空字符的文本无法保存到服务器。", "A text holding the character NUL cannot be stored on the server."));
        case BoundValues::Kind::TextWithNul: appendCopyText(data, values_.bytes_.data() + v.n, v.size); break;
        }
        data += (k + 1) % static_cast<std::size_t>(columns_) == 0 ? '\n' : '\t';
    }
    cn_.countStatements();
    const QByteArray sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table_, columnList_).toUtf8();
    const Server_Wait wait(cn_);
    PGresult* res = PQexec(conn, sql.constData());
    if (PQresultStatus(res) != PGRES_COPY_IN) {
        const DbError why = postgresFailure(cn_, conn, res);
        PQclear(res);
        throw why;
    }
    PQclear(res);
    const bool sent = PQputCopyData(conn, data.data(), static_cast<int>(data.size())) == 1;
    PQputCopyEnd(conn, sent ? nullptr : "the rows could not be sent");
    // The outcome, and whatever the server says after it, until the connection is free again. The
    // failure is described only then: a session the server ended shows as broken once the engine
    // has read to the end of it.
    PGresult* failed = nullptr;
    while ((res = PQgetResult(conn))) {
        if (PQresultStatus(res) != PGRES_COMMAND_OK && !failed)
            failed = res;
        else
            PQclear(res);
    }
    if (failed) {
        const DbError why = postgresFailure(cn_, conn, failed);
        PQclear(failed);
        throw why;
    }
}

// ---------------------------------------------------------------- key lists

std::size_t runForKeys(Connection& cn, const QString& sql, const BoundValues& before, std::span<const qint64> keys,
                       std::size_t perStatement, const std::function<void(const RowReader&)>& row)
{
    perStatement = std::max<std::size_t>(1, perStatement);
    std::unique_ptr<Statement> full;
    BoundValues values;
    std::size_t statements = 0;
    for (std::size_t k = 0; k < keys.size(); k += perStatement) {
        const std::size_t n = std::min(perStatement, keys.size() - k);
        values.clear();
        values.append(before);
        for (std::size_t j = 0; j < n; ++j) values.number(keys[k + j]);
        if (n == perStatement) {
            if (!full) full = std::make_unique<Statement>(cn, sql.arg(marks(n)));
            full->run(values, row);
        } else {
            Statement(cn, sql.arg(marks(n))).run(values, row);
        }
        ++statements;
    }
    return statements;
}

} // namespace tessaly::db
