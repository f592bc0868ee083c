#pragma once
// Many rows in few statements, on both engines: inserts of several hundred rows per statement,
// updates and deletes with a list of keys, and statements prepared once and run many times
// (reads handed row by row to the caller). On a server each statement is a round trip, so
// rows travel together; every value is bound.
//
//   db::BulkInsert ins(cn, "TA_QJ_End", {"Per_Code", "QJ_Date"});
//   for (...) ins.add(db::BoundValues().number(code).text(date));
//   ins.finish();
//   db::runForKeys(cn, "DELETE FROM TA_Day_End WHERE Per_Code IN (%1)", {}, codes);
//
// Both bind and run through the engine's own interface (sqlite3_* or libpq on the connection's
// engineHandle()), whose cost per value is a fraction of the driver layer's: a statistics run
// binds some three million values. The connection may be lent to another thread while its own
// thread leaves it alone; each statement run is counted on the connection.

#include "platform/db/connection.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::db {

// The current row of a query run by a Statement; columns by position from 0.
class RowReader {
public:
    virtual ~RowReader() = default;
    virtual qint64 integer(int col) const = 0; // a null reads as 0
    virtual std::string utf8(int col) const = 0; // a null reads as the empty text
    // The same text without a copy, valid until the next row.
    virtual std::string_view view(int col) const = 0;
    virtual QString text(int col) const = 0;
    virtual bool isNull(int col) const = 0;
};

// Values to bind, in order: numbers, texts (held as UTF-8, as the engines take them) and nulls.
// Building rows here costs no QVariant per value.
class BoundValues {
public:
    void clear()
    {
        values_.clear();
        bytes_.clear();
    }
    int size() const { return static_cast<int>(values_.size()); }
    BoundValues& number(qint64 n)
    {
        values_.push_back({n, 0, Kind::Number});
        return *this;
    }
    BoundValues& text(const QString& s);
    BoundValues& text(std::string_view utf8);
    BoundValues& text(const char* utf8) { return text(std::string_view(utf8)); }
    BoundValues& null()
    {
        values_.push_back({0, 0, Kind::Null});
        return *this;
    }
    // A QVariant as the driver layer binds it: integers and booleans as numbers, a null (a null
    // text too) as null, anything else as its text.
    BoundValues& value(const QVariant& v);
    // Appends every value of another set, or `count` of them from `first` on.
    void append(const BoundValues& other) { append(other, 0, other.size()); }
    void append(const BoundValues& other, int first, int count);
    // Room for that many more values and bytes of text, so that a block of rows built value by
    // value is not grown again and again.
    void reserveMore(std::size_t values, std::size_t bytes)
    {
        values_.reserve(values_.size() + values);
        bytes_.reserve(bytes_.size() + bytes);
    }

private:
    friend class Statement;
    friend class BoundRow;
    friend class BulkInsert;
    // Texts are held with a NUL after them: SQLite takes a text bound with its terminator as it
    // is, where it would copy one bound by length before every function of it (the width checks
    // of the text columns call length() on each value); libpq takes texts so anyway.
    enum class Kind : std::uint8_t { Null, Number, Text, TextWithNul };
    struct Value {
        qint64 n;           // the number, or the text's offset in bytes_
        std::uint32_t size; // the text's length in bytes, without the terminator
        Kind kind;
    };
    BoundValues& held(std::size_t at);
    std::vector<Value> values_;
    std::string bytes_;
};

// One statement with '?' placeholders, prepared at its second run and run as often as needed.
class Statement {
public:
    Statement(Connection& cn, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds the values in order and runs; for a query, `row` is called for each row in turn.
    // Throws DbError when the database refuses the statement.
    void run(const BoundValues& values, const std::function<void(const RowReader&)>& row = {});
    void run(const QVariantList& values, const std::function<void(const RowReader&)>& row = {});

private:
    struct Backend;
    struct SqliteBackend;
    struct PostgresBackend;
    Connection& cn_;
    QString sql_;
    std::unique_ptr<Backend> backend_;
};

// Rows inserted several hundred per statement: each statement costs the engine a fixed round of
// work (on SQLite the AUTOINCREMENT bookkeeping, on a server a round trip), so fewer, larger
// statements write the same rows in the same order at a fraction of the cost. SQLite takes
// INSERT ... VALUES (...),(...); PostgreSQL a COPY of a few thousand rows, which the server
// stores in a third of the time of the same rows' inserts (checks and triggers run alike).
// Rows are held until a statement is full; finish() writes the rest and must be called before
// the table is read or the transaction committed (rows still held when the object goes are
// dropped). A refused row fails its whole statement: run it inside a transaction.
class BulkInsert {
public:
    BulkInsert(Connection& cn, const QString& table, const QStringList& columns);
    ~BulkInsert();
    BulkInsert(const BulkInsert&) = delete;
    BulkInsert& operator=(const BulkInsert&) = delete;

    // Adds one row (one value per column).
    void add(const BoundValues& row);
    void add(const QVariantList& row);
    // Adds rows given one after another, one value per column each.
    void addRows(const BoundValues& rows);
    // Writes the rows still held.
    void finish();
    // Rows written so far (held rows not counted).
    std::size_t written() const { return written_; }

    // Rows per full statement for a number of columns (on SQLite the values per statement stay far
    // below its limit of 32,766).
    static int rowsPerStatement(int columns, Engine engine = Engine::Sqlite);

private:
    void write(int rows);
    void copy(); // the held rows, on PostgreSQL
    Connection& cn_;
    QString table_, columnList_;
    QString head_;
    QString row_;
    int columns_;
    int perStatement_;
    int held_ = 0;
    std::size_t written_ = 0;
    BoundValues values_;
    BoundValues scratch_;
    std::unique_ptr<Statement> full_;
};

// Hands rows held in memory (`columns` values each, one row after another) to `row` as a query
// would hand them back once stored: field k of a row is value k - `firstField`, a field beyond
// the values is null.
void readRows(const BoundValues& values, int columns, int firstField, const std::function<void(const RowReader&)>& row);

// Runs `sql`, whose "%1" stands for a list of '?' marks (as in "... WHERE ID IN (%1)"), once per
// slice of at most `perStatement` keys: the values of `before` are bound ahead of each slice's
// keys. Keys go in the order given; a query's rows go to `row`, slice after slice. Returns the
// number of statements run.
std::size_t runForKeys(Connection& cn, const QString& sql, const BoundValues& before, std::span<const qint64> keys,
                       std::size_t perStatement = 1024, const std::function<void(const RowReader&)>& row = {});

} // namespace tessaly::db
