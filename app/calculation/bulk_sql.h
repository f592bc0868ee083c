#pragma once
// Statements of the result storage: an insert prepared once and run for every row, updates and
// deletes with many keys per statement; every value bound.

#include "app/calculation/engine/rows.h"
#include "platform/db/connection.h"

#include <QSqlQuery>
#include <functional>
#include <string>

#include <unordered_map>
#include <vector>

namespace tessaly::calculation {

// The current row of a query run by a Statement; columns by position from 0.
class Row_Reader {
public:
    virtual ~Row_Reader() = default;
    virtual qint64 integer(int col) const = 0; // a null reads as 0
    virtual std::string utf8(int col) const = 0; // a null reads as the empty text
    QString text(int col) const { return QString::fromStdString(utf8(col)); }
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
    void run(const QVariantList& values, const std::function<void(const Row_Reader&)>& row = {});

private:
    void prepare();
    db::Connection& cn_;
    QString sql_;
    QSqlQuery query_;
    bool prepared_ = false;
    void* sqlite_ = nullptr; // the prepared engine statement on SQLite
};

// Rows inserted through one prepared statement.
class Bulk_Insert {
public:
    Bulk_Insert(db::Connection& cn, const QString& table, const QStringList& columns);
    // Inserts one row (one value per column).
    void add(const QVariantList& row) { statement_.run(row); }

private:
    Statement statement_;
};

// Writes R_State for each punch, in call order (a later pair of the same punch wins); a punch
// whose stored state is already the new one is left alone.
void Update_Punch_States(db::Connection& cn, const std::vector<calc::PunchState>& states,
                         const std::unordered_map<int, int>& stored);

// Deletes the rows of the staff numbers whose date column lies from..to (texts, both included).
void Delete_Staff_Range(db::Connection& cn, const QString& table, const QString& from, const QString& to,
                        const std::vector<qint64>& staffNumbers);

} // namespace tessaly::calculation
