#pragma once
// Terminals whose punches were read but not stored. A read of new punches makes the terminal
// mark them read as it hands them over, before anything is stored; when storing then fails, the
// punches are no longer new and only a read of all of them brings them back. So a terminal is
// written down here before such a read and struck off in the transaction that stores its
// punches. While it stands here, every collection of it (new, all or timed, on any station that
// shares the main database) reads all its punches; duplicates are skipped as always.
//
//   Pending_Collections pending(cn);
//   const QString started = now;
//   const bool whole = all || pending.Has(m);
//   qint64 own = 0;
//   if (!whole) own = pending.Mark(m, now);      // committed before the terminal marks anything
//   { db::Transaction t(cn); ...store...; pending.Clear(m); t.commit(); }
//   // storing failed, the transaction rolled back:
//   pending.Failed(m, now, reason);
//   // nothing to collect:
//   { db::Transaction t(cn, db::WriteLock::Punches); pending.Clear_Seen(m, started, own); t.commit(); }
//
// TA_Record_Pending is the program's own table, created when missing as the punch index is;
// the schema and restore checks do not require it.

#include "platform/db/connection.h"

#include <QString>
#include <vector>

namespace tessaly::terminals {

class Pending_Collections {
public:
    struct Entry {
        qint32 Mach_Name = 0;
        QString Fail_Time;   // "yyyy-mm-dd hh:mm:ss" of the read, or of the last failure
        QString Fail_Reason; // empty: the collection was cut off, or is still running
    };

    explicit Pending_Collections(db::Connection& cn) : cn_(cn) {}

    static const db::Table& Table();
    // Creates the table when it is missing. A failure is kept rather than thrown (the window that
    // opens still lists its terminals); the first use of the table on that database then tries
    // again and throws the cause (a full disk, a file that may not be written, a busy database),
    // not the table's absence. Another station creating it at the same moment is no failure.
    static void Create_Table(db::Connection& cn);

    bool Has(qint32 machName);
    // Writes the terminal down (its time, no reason yet) in a row of this collection's own, also
    // when another station wrote it down since this one looked, and returns the row's ID. Inside
    // a transaction holding the Punches lock. Throws DbError: a read must not mark punches that
    // nothing remembers.
    qint64 Mark(qint32 machName, const QString& when);
    // The reason a collection of a written-down terminal failed. Never throws: the failure being
    // recorded may be the database's own.
    void Failed(qint32 machName, const QString& when, const QString& reason) noexcept;
    // Strikes the terminal off; inside the transaction that stored its punches.
    void Clear(qint32 machName);
    // After a read that found nothing to collect: strikes off the marks written before `started`
    // (the collection's start) and this collection's own row `own` (0: none), and keeps those
    // another station wrote since, whose read may be under way. Inside a transaction holding the
    // Punches lock, so a station storing this terminal's punches ends first.
    void Clear_Seen(qint32 machName, const QString& started, qint64 own);
    // Every terminal written down, by terminal number.
    std::vector<Entry> List();

private:
    // Before a use: a creation that failed on this database is tried again, and throws its cause.
    void ensureCreated();
    db::Connection& cn_;
};

} // namespace tessaly::terminals
