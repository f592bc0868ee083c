#pragma once
// Statements of the result storage: inserts of many rows per statement, updates and deletes with
// many keys per statement, reads handed row by row to the caller; every value bound.

#include "app/calculation/engine/rows.h"
#include "platform/db/connection.h"

#include <QSqlQuery>
#include <functional>
#include <string>
#include <string_view>

#include <unordered_map>
#include <vector>

namespace tessaly::calculation {

// The current row of a query run by a Statement; columns by position from 0.
class Row_Reader {
public:
    virtual ~Row_Reader() = default;
    virtual qint64 integer(int col) const = 0; // a null reads as 0
    virtual std::string utf8(int col) const = 0; // a null reads as the empty text
    // The same text without a copy, valid until the next row or the next call for this column.
    virtual std::string_view view(int col) const = 0;
    virtual QString text(int col) const = 0;
};

// Values to bind, in order: numbers, texts (held as UTF-8, as the engine takes them) and nulls.
// Building rows here costs no QVariant per value; a run binds some three million values.
class Bound_Values {
public:
    void clear()
    {
        values_.clear();
        bytes_.clear();
    }
    int size() const { return static_cast<int>(values_.size()); }
    Bound_Values& number(qint64 n)
    {
        values_.push_back({Kind::Number, n, 0});
        return *this;
    }
    Bound_Values& text(const QString& s);
    Bound_Values& text(std::string_view utf8);
    Bound_Values& null()
    {
        values_.push_back({Kind::Null, 0, 0});
        return *this;
    }
    // A QVariant as the statements always bound it: integers and booleans as numbers, a null as
    // null, anything else as its text.
    Bound_Values& value(const QVariant& v);
    // Appends every value of another set.
    void append(const Bound_Values& other);

private:
    friend class Statement;
    // Texts are held with a NUL after them: the engine takes a text bound with its terminator
    // as it is, where it would copy one bound by length before every function of it (the
    // width checks of the text columns call length() on each value).
    enum class Kind : std::uint8_t { Null, Number, Text, TextWithNul };
    struct Value {
        Kind kind;
        qint64 n;         // the number, or the text's offset in bytes_
        std::size_t size; // the text's length in bytes, without the terminator
    };
    Bound_Values& held(std::size_t at);
    std::vector<Value> values_;
    std::string bytes_;
};

// One statement, prepared once and run as often as needed: a run of the statistics stores and
// reads some hundred thousand rows, and preparing costs more than running. On SQLite it runs on
// the engine's own interface, whose binding costs a fraction of the driver layer's.
class Statement {
public:
    Statement(db::Connection& cn, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds the values in order and runs; for a query, `row` is called for each row in turn.
    // Throws DbError when the database refuses the statement.
    void run(const Bound_Values& values, const std::function<void(const Row_Reader&)>& row = {});
    void run(const QVariantList& values, const std::function<void(const Row_Reader&)>& row = {});

private:
    void prepare();
    db::Connection& cn_;
    QString sql_;
    QSqlQuery query_;
    bool prepared_ = false;
    void* sqlite_ = nullptr; // the prepared engine statement on SQLite
};

// Rows inserted several hundred per statement (INSERT ... VALUES (...),(...)): each statement
// costs the engine a fixed round of work (on SQLite also the AUTOINCREMENT bookkeeping), so
// fewer, larger statements write the same rows in the same order at a fraction of the cost.
// Rows are held until a statement is full; finish() writes the rest and must be called before
// the table is read or the transaction committed (rows still held when the object goes are
// dropped).
class Bulk_Insert {
public:
    Bulk_Insert(db::Connection& cn, const QString& table, const QStringList& columns);
    ~Bulk_Insert();
    Bulk_Insert(const Bulk_Insert&) = delete;
    Bulk_Insert& operator=(const Bulk_Insert&) = delete;

    // Adds one row (one value per column).
    void add(const Bound_Values& row);
    void add(const QVariantList& row);
    // Writes the rows still held.
    void finish();

    // Rows per full statement for a number of columns (values per statement stay far below the
    // engines' limits: 32,766 on SQLite, 65,535 on PostgreSQL).
    static int rowsPerStatement(int columns);

private:
    void write(int rows);
    db::Connection& cn_;
    QString head_;
    QString row_;
    int columns_;
    int perStatement_;
    int held_ = 0;
    Bound_Values values_;
    Bound_Values scratch_;
    std::unique_ptr<Statement> full_;
};

// Orders texts as the databases' case-insensitive text columns do (SQLite NOCASE, PostgreSQL
// citext under the "C" collation the databases are created with): bytes compared as unsigned
// with the ASCII letters folded to lower case, a text before every longer text it begins.
// Negative, 0 or positive. Reads whose order costs the engine a sort of every row are read in
// key order and sorted with this instead.
int Text_Order(std::string_view a, std::string_view b);

// Ranks of texts under Text_Order, for sorting many rows by few distinct texts: texts the order
// holds equal share a rank, so a sort by ranks orders exactly as a sort by the texts.
class Text_Ranks {
public:
    // Adds a text (once per distinct text) and returns its id.
    std::uint32_t add(std::string_view text);
    // Ranks the texts added so far; call after the last add, before rankOf.
    void rank();
    std::uint32_t rankOf(std::uint32_t id) const { return ranks_[id]; }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> ids_;
    std::vector<std::string_view> texts_; // by id; the map's keys stay where they are
    std::vector<std::uint32_t> ranks_;    // by id
};

// Lets the calling thread run Statements and Bulk_Inserts on a SQLite connection that another
// thread opened, through the engine's own handle taken on that thread (engineHandle). The
// connection's own thread must leave the connection alone until the scope ends; the engine
// itself is built to be used so. Other engines keep a connection to the thread that opened it.
class Sqlite_Handle_Scope {
public:
    // The engine's handle of a SQLite connection, taken on the thread that opened it; null for
    // other engines.
    static void* engineHandle(db::Connection& cn);
    Sqlite_Handle_Scope(const db::Connection& cn, void* handle);
    ~Sqlite_Handle_Scope();
    Sqlite_Handle_Scope(const Sqlite_Handle_Scope&) = delete;
    Sqlite_Handle_Scope& operator=(const Sqlite_Handle_Scope&) = delete;

private:
    const db::Connection* previousConnection_;
    void* previousHandle_;
};

// Writes R_State for each punch, in call order (a later pair of the same punch wins); a punch
// whose stored state is already the new one is left alone.
void Update_Punch_States(db::Connection& cn, const std::vector<calc::PunchState>& states,
                         const std::unordered_map<int, int>& stored);

// Deletes the rows of the staff numbers whose date column lies from..to (texts, both included).
void Delete_Staff_Range(db::Connection& cn, const QString& table, const QString& from, const QString& to,
                        const std::vector<qint64>& staffNumbers);

} // namespace tessaly::calculation
