/*
 * Builds and runs SQL with bound values: single statements, multi-row inserts, and updates and
 * deletes over lists of keys. Values are collected in a Bound_Values, whose texts share one byte
 * buffer, and a Statement prepares itself on its first run and then binds them by position. When a
 * SQLite handle can be had, the statement runs on the engine's C interface, otherwise through
 * QSqlQuery; result rows reach the caller through a Row_Reader either way. A thread-local loan,
 * set by Sqlite_Handle_Scope, lets a thread use a handle that was taken on another.
 */
#include "app/calculation/bulk_sql.h"

#include <algorithm>
#include <cstring>
#include <map>

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>

#include <sqlite3.h>

namespace tessaly::calculation {
namespace {

// Bound values in one DELETE of Delete_Staff_Range, its two dates included.
constexpr int kMaxValues = 120;
// Values of one full multi-row insert: large enough that the per-statement work stops counting,
// small enough to keep the statement text and its program modest.
constexpr int kValuesPerInsert = 8192;

// Placeholder list for n values: 3 gives "?,?,?", 0 gives an empty text.
QString marks(int n)
{
    QString s;
    s.reserve(n * 2);
    for (int k = 0; k < n; ++k) s += k ? QStringLiteral(",?") : QStringLiteral("?");
    return s;
}

} // namespace

namespace {

// A busy or damaged database is described as such, naming its file.
db::DbError describedError(sqlite3* h)
{
    // The engine keeps one error code and message per connection, so this has to run before
    // another call on the handle replaces them.
    return db::engineFailure(db::Engine::Sqlite, QString::number(sqlite3_errcode(h)), QString::fromUtf8(sqlite3_errmsg(h)),
                             QString::fromUtf8(sqlite3_db_filename(h, "main")));
}

// The connection lent to this thread, if any (Sqlite_Handle_Scope).
thread_local const db::Connection* lentConnection = nullptr;
// Set and restored together with lentConnection, and used for that connection alone.
thread_local void* lentHandle = nullptr;

// Returns null when the statement has to go through the Qt driver. The loan is checked first, so a
// borrowing thread does not touch the Qt connection object, which belongs to the thread that
// opened it.
sqlite3* sqliteHandle(db::Connection& cn)
{
    if (lentConnection == &cn) return static_cast<sqlite3*>(lentHandle);
    if (cn.engine() != db::Engine::Sqlite) return nullptr;
    const QVariant h = cn.database().driver()->handle();
    // The driver hands out its handle as a QVariant; the cast below is valid only when the type
    // stored in it is exactly sqlite3*.
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(h.data());
}

// Reads the current row straight from the stepped statement. It borrows the statement, so what it
// returns changes with each step.
class Sqlite_Row : public Row_Reader {
public:
    explicit Sqlite_Row(sqlite3_stmt* st) : st_(st) {}
    qint64 integer(int col) const override { return sqlite3_column_int64(st_, col); }
    std::string utf8(int col) const override
    {
        // The text is fetched before its length: the fetch may convert the value to UTF-8, and the
        // byte count then describes the converted form. Taking the length from the engine also
        // keeps a NUL inside the text.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, col))) : std::string();
    }
    std::string_view view(int col) const override
    {
        // Points into the engine's own memory, which the next step or reset may release.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
        return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, col))) : std::string_view();
    }
    QString text(int col) const override
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(st_, col)) : QString();
    }

private:
    sqlite3_stmt* st_;
};

// The same reading over a QSqlQuery, which must outlive this object; run() moves the query from
// row to row while one reader serves them all.
class Driver_Row : public Row_Reader {
public:
    explicit Driver_Row(const QSqlQuery& q) : q_(q) {}
    qint64 integer(int col) const override { return q_.value(col).toLongLong(); }
    std::string utf8(int col) const override { return q_.value(col).toString().toStdString(); }
    std::string_view view(int col) const override
    {
        if (held_.size() <= static_cast<std::size_t>(col)) held_.resize(static_cast<std::size_t>(col) + 1);
        return held_[static_cast<std::size_t>(col)] = utf8(col);
    }
    QString text(int col) const override { return q_.value(col).toString(); }

private:
    const QSqlQuery& q_;
    // Backs view(), one converted text per column; mutable because view() is const.
    mutable std::vector<std::string> held_;
};

} // namespace

// Adds the UTF-8 bytes at the end of bytes_ and leaves the entry to held(), which takes the length
// from how far the buffer grew. An empty text adds no bytes and is still a text, not a null.
Bound_Values& Bound_Values::text(const QString& s)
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

Bound_Values& Bound_Values::text(std::string_view utf8)
{
    const std::size_t at = bytes_.size();
    bytes_.append(utf8);
    return held(at);
}

// Closes the text that starts at `at` and runs to the end of bytes_. With 5 bytes already there,
// "abc" gets offset 5 and size 3, its terminator lands at 8 and the next text starts at 9.
Bound_Values& Bound_Values::held(std::size_t at)
{
    const std::size_t size = bytes_.size() - at;
    // A text holding a NUL itself is bound by its length.
    const bool inner = std::memchr(bytes_.data() + at, 0, size) != nullptr;
    bytes_.push_back('\0');
    // An offset is stored rather than a pointer, because bytes_ may move as it grows.
    values_.push_back({inner ? Kind::Text : Kind::TextWithNul, static_cast<qint64>(at), size});
    return *this;
}

Bound_Values& Bound_Values::value(const QVariant& v)
{
    const int type = v.typeId();
    // Tested before the type, so that a null of an integer type is bound as null and not as 0.
    if (v.isNull()) return null();
    if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Bool || type == QMetaType::UInt)
        return number(v.toLongLong());
    return text(v.toString());
}

void Bound_Values::append(const Bound_Values& other)
{
    // The other set's offsets count from its own buffer. With 9 bytes here, its text at offset 4
    // ends up at 13; the n of a number is the value itself and must not be shifted.
    const auto shift = static_cast<qint64>(bytes_.size());
    bytes_ += other.bytes_;
    values_.reserve(values_.size() + other.values_.size());
    for (Value v : other.values_) {
        if (v.kind == Kind::Text || v.kind == Kind::TextWithNul) v.n += shift;
        values_.push_back(v);
    }
}

Statement::Statement(db::Connection& cn, const QString& sql) : cn_(cn), sql_(sql) {}

Statement::~Statement()
{
    if (sqlite_) sqlite3_finalize(static_cast<sqlite3_stmt*>(sqlite_));
}

void* Sqlite_Handle_Scope::engineHandle(db::Connection& cn)
{
    return cn.isOpen() ? sqliteHandle(cn) : nullptr;
}

// Scopes on one thread may nest: each remembers the loan it replaced and puts it back, so they
// must end in reverse order, on the thread that began them.
Sqlite_Handle_Scope::Sqlite_Handle_Scope(const db::Connection& cn, void* handle)
    : previousConnection_(lentConnection), previousHandle_(lentHandle)
{
    lentConnection = &cn;
    lentHandle = handle;
}

Sqlite_Handle_Scope::~Sqlite_Handle_Scope()
{
    lentConnection = previousConnection_;
    lentHandle = previousHandle_;
}

void Statement::prepare()
{
    // A lent connection is not asked whether it is open, since that would reach into the Qt object
    // from the wrong thread.
    if (lentConnection != &cn_ && !cn_.isOpen()) throw db::DbError(QStringLiteral("The database connection is not open."));
    prepared_ = true;
    if (sqlite3* h = sqliteHandle(cn_)) {
        sqlite3_stmt* st = nullptr;
        // The temporary UTF-8 text lives until the end of this expression, which is long enough
        // because the engine keeps its own copy of the statement.
        if (sqlite3_prepare_v2(h, sql_.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            throw describedError(h);
        sqlite_ = st;
        return;
    }
    query_ = QSqlQuery(cn_.database());
    // Rows are read once from first to last, so the driver need not keep those already passed.
    query_.setForwardOnly(true);
    if (!query_.prepare(sql_)) throw cn_.failure(query_.lastError());
}

// On SQLite the list is turned into Bound_Values and handed to the other overload; elsewhere the
// other overload converts to a list and comes here. Which way applies is settled by prepare(), so
// the two do not call each other in circles.
void Statement::run(const QVariantList& values, const std::function<void(const Row_Reader&)>& row)
{
    if (!prepared_) prepare();
    if (sqlite_) {
        Bound_Values bound;
        for (const QVariant& v : values) bound.value(v);
        run(bound, row);
        return;
    }
    for (int k = 0; k < values.size(); ++k) query_.bindValue(k, values[k]);
    if (!query_.exec()) throw cn_.failure(query_.lastError());
    if (query_.isSelect()) {
        const Driver_Row reader(query_);
        while (query_.next())
            if (row) row(reader);
        // next() returns false at the end of the rows and on an error alike; the last error tells
        // them apart.
        if (query_.lastError().isValid()) throw cn_.failure(query_.lastError());
    }
    // Releases the result so that the same prepared query can be run again.
    query_.finish();
}

void Statement::run(const Bound_Values& values, const std::function<void(const Row_Reader&)>& row)
{
    // The statement is prepared while the connection is open; a connection closed since then
    // fails in the engine or the driver with its own description.
    if (!prepared_) prepare();
    if (auto* st = static_cast<sqlite3_stmt*>(sqlite_)) {
        // An exception from the row callback can leave the previous run half stepped, and the
        // engine refuses to bind to a statement that was not reset. Clearing the bindings also
        // drops pointers into the previous caller's bytes.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        // Takes the description first and resets afterwards, while the code and message still
        // belong to the failed call.
        auto fail = [st] {
            const db::DbError why = describedError(sqlite3_db_handle(st));
            sqlite3_reset(st);
            return why;
        };
        const char* bytes = values.bytes_.data();
        // Values count from 0 here, the engine's parameters from 1.
        for (int k = 0; k < values.size(); ++k) {
            const Bound_Values::Value& v = values.values_[static_cast<std::size_t>(k)];
            int rc = SQLITE_OK;
            switch (v.kind) {
            case Bound_Values::Kind::Null: rc = sqlite3_bind_null(st, k + 1); break;
            case Bound_Values::Kind::Number: rc = sqlite3_bind_int64(st, k + 1, v.n); break;
            // The values outlive the step: the engine reads the bytes in place.
            case Bound_Values::Kind::Text:
                rc = sqlite3_bind_text(st, k + 1, bytes + v.n, static_cast<int>(v.size), SQLITE_STATIC);
                break;
            // Length -1 tells the engine to read up to the terminator, which held() allows only
            // for a text without an inner NUL.
            case Bound_Values::Kind::TextWithNul: rc = sqlite3_bind_text(st, k + 1, bytes + v.n, -1, SQLITE_STATIC); break;
            }
            if (rc != SQLITE_OK) throw fail();
        }
        const Sqlite_Row reader(st);
        for (;;) {
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) throw fail();
            if (row) row(reader);
        }
        sqlite3_reset(st);
        return;
    }
    QVariantList list;
    list.reserve(values.size());
    for (const Bound_Values::Value& v : values.values_) {
        switch (v.kind) {
        case Bound_Values::Kind::Null: list << QVariant(); break;
        case Bound_Values::Kind::Number: list << QVariant(v.n); break;
        case Bound_Values::Kind::Text:
        case Bound_Values::Kind::TextWithNul:
            list << QString::fromUtf8(values.bytes_.data() + v.n, static_cast<qsizetype>(v.size));
            break;
        }
    }
    // sqlite_ is null on this path, so the overload goes on to the driver.
    run(list, row);
}

// Prepares the fixed parts of the statement text; three columns give the row "(?,?,?)". Table and
// column names enter the text as they are, only the row values are bound.
Bulk_Insert::Bulk_Insert(db::Connection& cn, const QString& table, const QStringList& columns)
    : cn_(cn),
      head_(QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table, columns.join(QLatin1Char(',')))),
      row_(QLatin1Char('(') + marks(static_cast<int>(columns.size())) + QLatin1Char(')')),
      columns_(static_cast<int>(columns.size())),
      perStatement_(rowsPerStatement(static_cast<int>(columns.size())))
{
}

Bulk_Insert::~Bulk_Insert() = default;

// Ten columns give 8192 / 10 = 819 rows. The inner max avoids a division by zero, the outer one
// keeps at least one row when there are more than 8192 columns.
int Bulk_Insert::rowsPerStatement(int columns) { return std::max(1, kValuesPerInsert / std::max(1, columns)); }

void Bulk_Insert::add(const Bound_Values& row)
{
    // Rows lie in values_ one after another without a separator, so one row of the wrong length
    // would shift the columns of those behind it.
    if (row.size() != columns_)
        throw db::DbError(QStringLiteral("An insert of %1 columns was given %2 values.").arg(columns_).arg(row.size()));
    values_.append(row);
    if (++held_ == perStatement_) write(held_);
}

void Bulk_Insert::add(const QVariantList& row)
{
    // Reused from row to row, so its buffers need not be allocated anew.
    scratch_.clear();
    for (const QVariant& v : row) scratch_.value(v);
    add(scratch_);
}

void Bulk_Insert::finish()
{
    // With nothing held there is nothing to write, which also makes a second call harmless.
    if (held_ > 0) write(held_);
}

// Writes the held rows, whose number must be `rows`, as one statement. Full batches share one
// text, so their statement is prepared once and kept in full_; a shorter rest has a text of its
// own, prepared for this one use.
void Bulk_Insert::write(int rows)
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
    if (rows == perStatement_) {
        if (!full_) full_ = std::make_unique<Statement>(cn_, sql(rows));
        full_->run(values_);
    } else {
        Statement(cn_, sql(rows)).run(values_);
    }
    // Emptied after the run, because the engine reads the texts from this buffer while it steps.
    values_.clear();
    held_ = 0;
}

// "Ab" and "aB" compare as 0, "ab" comes before "abc". Folding goes to lower case, so '_' (0x5F)
// sorts before 'A', which counts as 0x61. The cast to unsigned keeps bytes from 0x80 up above
// ASCII.
int Text_Order(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t k = 0; k < n; ++k) {
        auto fold = [](char ch) {
            const auto u = static_cast<unsigned char>(ch);
            return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
        };
        const unsigned x = fold(a[k]), y = fold(b[k]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Ids follow the order of first appearance and go by exact bytes: "Ab" and "ab" get two ids, which
// rank() then gives the same rank.
std::uint32_t Text_Ranks::add(std::string_view text)
{
    auto it = ids_.find(text);
    if (it == ids_.end()) {
        it = ids_.emplace(std::string(text), static_cast<std::uint32_t>(texts_.size())).first;
        // The view must be of the key stored in the map, since the caller's text may be gone by
        // the time rank() runs.
        texts_.push_back(it->first);
    }
    return it->second;
}

// Sorts the ids by text and numbers the groups of equal texts without gaps. For "b", "A", "a" (ids
// 0, 1, 2) the ranks are 1, 0, 0. The order within a group does not matter, as its members share
// the rank.
void Text_Ranks::rank()
{
    std::vector<std::uint32_t> byText(texts_.size());
    for (std::uint32_t k = 0; k < byText.size(); ++k) byText[k] = k;
    std::sort(byText.begin(), byText.end(), [&](std::uint32_t a, std::uint32_t b) { return Text_Order(texts_[a], texts_[b]) < 0; });
    ranks_.assign(texts_.size(), 0);
    std::uint32_t rank = 0;
    for (std::size_t k = 0; k < byText.size(); ++k) {
        if (k > 0 && Text_Order(texts_[byText[k - 1]], texts_[byText[k]]) != 0) ++rank;
        ranks_[byText[k]] = rank;
    }
}

void Update_Punch_States(db::Connection& cn, const std::vector<calc::PunchState>& states,
                         const std::unordered_map<int, int>& stored)
{
    std::unordered_map<int, int> last;
    last.reserve(states.size());
    for (const calc::PunchState& s : states) last[s.ID] = s.R_State;
    // One statement per new state and up to a few thousand punches: each punch is written once,
    // with the last state it was given, so the order of the statements changes nothing.
    std::map<int, std::vector<qint64>> byState;
    for (const auto& [id, state] : last) {
        // A punch missing from `stored` counts as changed and is written.
        const auto it = stored.find(id);
        if (it == stored.end() || it->second != state) byState[state].push_back(id);
    }
    constexpr std::size_t chunk = 1024;
    const QString sql = QStringLiteral("UPDATE TA_Record_Info SET R_State = ? WHERE ID IN (%1)");
    // Building a Statement prepares nothing, so this costs only its text when no group fills a
    // chunk.
    Statement full(cn, sql.arg(marks(static_cast<int>(chunk))));
    Bound_Values values;
    for (auto& [state, ids] : byState) {
        std::sort(ids.begin(), ids.end());
        // 2500 punches go out as 1024, 1024 and 452.
        for (std::size_t k = 0; k < ids.size(); k += chunk) {
            const std::size_t n = std::min(chunk, ids.size() - k);
            values.clear();
            // The state comes first, matching the place of its mark before the IN list.
            values.number(state);
            for (std::size_t j = 0; j < n; ++j) values.number(ids[k + j]);
            if (n == chunk)
                full.run(values);
            else
                Statement(cn, sql.arg(marks(static_cast<int>(n)))).run(values);
        }
    }
}

void Delete_Staff_Range(db::Connection& cn, const QString& table, const QString& from, const QString& to,
                        const std::vector<qint64>& staffNumbers)
{
    // Two places go to the dates, leaving 118 staff numbers: 250 of them take statements of 118,
    // 118 and 14. An empty list runs none, so it deletes nothing.
    const std::size_t chunk = kMaxValues - 2;
    for (std::size_t k = 0; k < staffNumbers.size(); k += chunk) {
        const std::size_t n = std::min(chunk, staffNumbers.size() - k);
        Bound_Values params;
        params.text(from).text(to);
        for (std::size_t j = 0; j < n; ++j) params.number(staffNumbers[k + j]);
        Statement(cn, QStringLiteral("DELETE FROM %1 WHERE QJ_Date >= ? AND QJ_Date <= ? AND Per_Code IN (%2)")
                          .arg(table, marks(static_cast<int>(n))))
            .run(params);
    }
}

} // namespace tessaly::calculation
