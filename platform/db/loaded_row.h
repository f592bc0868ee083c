#pragma once
// Rows as a window loaded them, so that a save over them first makes sure no other station changed
// or deleted them meanwhile. Read them when the window shows them; inside the save's transaction,
// under its kind's lock, check them and then write:
//
//   row_ = db::Loaded_Row::read(cn, "Fg_Mach", "ID", id, {"Mach_No", "Mach_Name"}, "Be_Power = 0");
//   ...
//   db::Transaction tx(cn, db::WriteLock::Setup, core::Station_Wait_Notice(this));
//   row_.checkUnchanged(cn); // throws DbError(changedRowText(), DbFault::Changed)
//
// Table, column, condition and query texts come from the program's code, never from input.

#include "connection.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace tessaly::db {

// What a query gave when the window loaded it (every row, in the query's order).
class Loaded_Rows {
public:
    Loaded_Rows() = default;
    static Loaded_Rows read(Connection& c, const QString& sql, const QVariantList& params = {});

    bool empty() const { return rows_.empty(); }
    const std::vector<std::vector<QVariant>>& rows() const { return rows_; }

    // Runs the query again on `c` (inside the caller's transaction) and throws the changed-row
    // DbError when its rows differ from what was loaded, in number, order or any value. A set never
    // read is refused too.
    void checkUnchanged(Connection& c) const;

private:
    QString sql_;
    QVariantList params_;
    std::vector<std::vector<QVariant>> rows_;
};

// One row, by its key.
class Loaded_Row {
public:
    Loaded_Row() = default;
    // Reads the row whose `key` column holds `id`; `live` is a further condition the row must
    // meet (e.g. "Be_Power = 0"). A row that is missing or not live reads as empty().
    static Loaded_Row read(Connection& c, const QString& table, const QString& key, const QVariant& id,
                           const QStringList& columns, const QString& live = {});

    bool empty() const { return rows_.empty(); }
    const QVariant& id() const { return id_; }
    // The column as loaded; throws DbError for a column that was not read.
    QVariant value(const QString& column) const;

    // Reads the row again on `c` (inside the caller's transaction) and throws the changed-row
    // DbError when it is gone, no longer live, or any column read differs from what was loaded.
    void checkUnchanged(Connection& c) const;

private:
    QStringList columns_;
    QVariant id_;
    Loaded_Rows rows_;
};

// A row a window shows by its name and carries by its key (a drop-down's item data, a tree node's
// data), never by the name alone.
struct Shown_Name {
    qint64 id = 0;
    QString name;
};

// Inside the save's transaction, under its kind's lock: throws the changed-row DbError unless each
// row shown is still in `table`, meets `live` and carries exactly the name shown. Another station
// may have renamed, swapped, deleted or re-added a name since the window showed it. One statement
// per 1,024 keys.
void checkShownNames(Connection& c, const QString& table, const QString& key, const QString& nameColumn,
                     const std::vector<Shown_Name>& shown, const QString& live = {});

// The refusal of a write over a row another station changed or deleted (changedRowText()).
[[noreturn]] void throwChanged();
// For a write that must change exactly one row a window loaded: anything else means another
// station deleted or changed it first.
void requireOneRow(int affected);

} // namespace tessaly::db
