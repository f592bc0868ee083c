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

// What the statements of a locked transaction read. Committed: each statement what was committed
// before it (collections rely on seeing another station's punches statement by statement).
// OneSnapshot: every statement one state of the database, taken once the locks are held, so that
// a change another station commits between two reads is seen whole or not at all (the statistics
// run). On PostgreSQL that is REPEATABLE READ; SQLite's BEGIN IMMEDIATE keeps every other writer
// out until the end anyway.
enum class Reads { Committed, OneSnapshot };

// Called while a locked transaction waits for another station: with true at each poll (first
// when the wait starts), then once with false when the wait ends, whether the lock was taken or
// not. A window shows the wait and keeps painting.
using WaitNotice = std::function<void(bool waiting)>;

// How long the layer waits, and when a server is taken as gone (docs/database.md says why).
struct Wait_Limits {
    std::chrono::milliseconds lock{60000};     // a locked transaction's wait for another station
    std::chrono::milliseconds statement{5000}; // SQLite: one statement's wait for a busy file
    std::chrono::milliseconds poll{100};       // between two tries of a lock
    // PostgreSQL: one statement's wait for a lock another station holds (the session's
    // lock_timeout); it then fails as busy.
    std::chrono::milliseconds serverLock{5000};
    // PostgreSQL: the longest one call waits for the server's answer; then the connection is shut
    // and reported lost. Far longer than serverLock and than any statement the program runs, so
    // that a wait for a lock or a long statement is never taken for a dead server.
    std::chrono::milliseconds answer{60000};
    // PostgreSQL over TCP: keep-alive probes on a silent connection (the first after keepIdle,
    // then every keepInterval; keepCount unanswered ones end it), and sent data left
    // unacknowledged longer than userTimeout ends it. The kernel counts in seconds, except
    // userTimeout.
    std::chrono::milliseconds keepIdle{10000};
    std::chrono::milliseconds keepInterval{5000};
    int keepCount = 3;
    std::chrono::milliseconds userTimeout{30000};
    // PostgreSQL: how long a session this station gave up (above) and then ended is waited for,
    // when the connection is made again, before it is taken as one the server cannot end now.
    std::chrono::milliseconds sessionEnd{2000};
};
Wait_Limits waitLimits();
// Tests shorten the waits; connections opened afterwards use the new statement wait, server lock
// wait and keep-alives.
void setWaitLimits(const Wait_Limits& limits);

// The language of the texts below: a function answering Language_No (0 Chinese, else English).
// Without one the texts are English.
void setMessageLanguage(std::function<int()> languageNo);

// Whether the layer's texts are Chinese now, and one of its texts in the message language.
bool chineseMessages();
QString messageText(const char* chineseText, const char* englishText);

// The main connection a window or run needs is not open.
QString notOpenText();

// Who holds what a wait, or a statement that waited, waits for, as far as the server can tell
// (session_name.h): another station by its computer's name, or an earlier session of this
// station that is being ended; Unknown on SQLite, and where the server names no session of this
// program.
struct Lock_Holder {
    enum class Who { Unknown, Station, Own_Session };
    Who who = Who::Unknown;
    QString computer; // Station: the holder's computer
    bool operator==(const Lock_Holder&) const = default;
};
// The holder of the wait under way on this thread: a locked write says it before each notice,
// and waitingText() names it.
void setWaitingFor(const Lock_Holder& holder);

// "Waiting for another station..." in the message language, naming the holder of this thread's
// wait where it is known ("Waiting for the station FRONT-DESK...").
QString waitingText();
// A locked write gave up after the time-out; the holder is named where it is known.
QString lockTimeoutText(std::chrono::milliseconds waited, const Lock_Holder& holder = {});

// The error for a failed engine call: a busy database (SQLite BUSY/LOCKED, a server lock or
// deadlock), a damaged one (SQLite CORRUPT/NOTADB, a server's data-corruption states), a full
// disk (SQLite FULL, the server's disk_full), a database that may not be written (SQLite
// READONLY and CANTOPEN, a read-only server transaction) and a disk or network fault (SQLite
// IOERR, the server's io_error) get texts of their own that name `where` (the file, or the
// server database) and say what to do; a transaction of one snapshot that the server refuses
// because another station changed what it read (40001) is busy too, with a text of its own; a
// broken constraint gets its described text (schema.h), a number beyond a server column's integer
// type (22003) the text of a number out of range; anything else keeps the driver's text. nativeCode
// is the engine's code as the driver gives it (SQLite's number, the server's SQLSTATE). A lost
// server connection is told by the connection (Connection), by its state or by sessionEnded().
// A busy database names the station that holds what the statement waited for where `holder`
// gives its computer ("... is in use by the station FRONT-DESK (...)").
DbError engineFailure(Engine engine, const QString& nativeCode, const QString& driverText, const QString& where,
                      const QString& holder = {});

// Whether a server's SQLSTATE says that it ended the session or cannot serve it: an
// administrator's terminate or a fast shutdown (57P01), a crash of another server process
// (57P02), a server still starting (57P03), and every connection exception (class 08).
bool sessionEnded(const QString& sqlState);

// A file that is no database at all (foreign bytes, a text file): said once, without the
// engine's "damaged" wording, since nothing was damaged.
QString notDatabaseText(const QString& file);

// A row a window loaded earlier was changed or deleted by another station before the window
// saved over it (loaded_row.h): nothing was saved.
QString changedRowText();

// What became of the work under way when the connection broke: not stored (the server rolled it
// back, or the loss came before its commit was sent); still held by the server, in its earlier
// session, which was storing it when the answer was lost; or not known, since the server could
// not be asked.
enum class Lost_Work { NotStored, StillHeld, Unknown };

// The connection to a database server broke (a restart, a terminated session, a dead network
// path) and what became of the work under way. `server` and `database` name them as the
// connection text does; a non-zero `unanswered` says the server gave no answer within that time;
// `why` says why an unknown outcome could not be found out.
QString lostConnectionText(const QString& server, const QString& database,
                           std::chrono::milliseconds unanswered = std::chrono::milliseconds(0),
                           Lost_Work work = Lost_Work::NotStored, const QString& why = {});
// The connection was lost and the next action could not make it again; `why` is the driver's.
QString reconnectFailedText(const QString& server, const QString& database, const QString& why);
// A lock a write waits for is held by a session of this station's own that it gave up (the server
// did not answer) and that the server did not end when asked: server process `pid`.
QString ownSessionText(const QString& server, const QString& database, qint64 pid);
// A statement waited for an earlier session of this station that its program left behind (server
// process `pid`); this station has ended it now, and the statement may be tried again.
QString ownSessionEndedText(const QString& server, const QString& database, qint64 pid);

} // namespace tessaly::db
