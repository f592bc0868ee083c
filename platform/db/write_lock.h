#pragma once
// How stations share one main database: the kinds of write that take a database-wide lock for
// their transaction, the waits, and the texts the operator sees when a database is busy or
// damaged. docs/database.md says what waits on what and why.
//
//   db::Transaction tx(cn, db::WriteLock::Punches, core::Station_Wait_Notice(this));
//   ... selects and inserts no other station can interleave ...
//   tx.commit();

#include "db_error.h"
#include "schema.h"

#include <QString>
#include <chrono>
#include <functional>
#include <initializer_list>

namespace tessaly::db {

// The kinds of multi-statement write that must not interleave with another station's write of
// the same kind. On PostgreSQL each kind is a transaction-scoped advisory lock, and Everything
// excludes every kind; on SQLite every locked write is BEGIN IMMEDIATE, so all of them exclude
// each other.
enum class WriteLock {
    Results = 1,   // the statistics run: punch states and TA_QJ_End / TA_Day_End
    Punches,       // a collection, a USB import, manual punches and punch deletions
    Staff,         // departments, employees, custom fields, enrollments kept with staff, the staff import
    Schedules,     // schedule generation and editing, holiday registration
    Everything,    // Init_DB, the clearing of old records
    Setup,         // periods, shifts, leave types, rules, terminals, operators, default rows
    Registrations, // leave, business trips and overtime registered for staff
};

// Several kinds held by one transaction, for a write that reads what another kind writes (a
// leave registration checks its leave type). They are always taken in ascending order.
using WriteLocks = std::initializer_list<WriteLock>;

// Called while a locked transaction waits for another station: with true at each poll (first
// when the wait starts), then once with false when the wait ends, whether the lock was taken or
// not. A window shows the wait and keeps painting.
using WaitNotice = std::function<void(bool waiting)>;

struct Wait_Limits {
    std::chrono::milliseconds lock{60000};     // a locked transaction's wait for another station
    std::chrono::milliseconds statement{5000}; // SQLite: one statement's wait for a busy file
    std::chrono::milliseconds poll{100};       // between two tries of a lock
};
Wait_Limits waitLimits();
// Tests shorten the waits; connections opened afterwards use the new statement wait.
void setWaitLimits(const Wait_Limits& limits);

// The language of the texts below: a function answering Language_No (0 Chinese, else English).
// Without one the texts are English.
void setMessageLanguage(std::function<int()> languageNo);

// "Waiting for another station..." in the message language.
QString waitingText();
// A locked write gave up after the time-out.
QString lockTimeoutText(std::chrono::milliseconds waited);

// The error for a failed engine call: a busy database (SQLite BUSY/LOCKED, a server lock or
// deadlock) and a damaged one (SQLite CORRUPT/NOTADB, a server's data-corruption states) get
// texts of their own that name `where` (the file, or the server database); a broken constraint
// gets its described text; anything else keeps the driver's text. nativeCode is the engine's
// code as the driver gives it (SQLite's number, the server's SQLSTATE).
DbError engineFailure(Engine engine, const QString& nativeCode, const QString& driverText, const QString& where);

// A row a window loaded earlier was changed or deleted by another station before the window
// saved over it (loaded_row.h): nothing was saved.
QString changedRowText();

} // namespace tessaly::db
