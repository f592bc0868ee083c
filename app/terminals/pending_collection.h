#pragma once
// Terminals whose punches were read but not stored. A read of new punches makes the terminal
// mark them read as it hands them over, before anything is stored; when storing then fails, the
// punches are no longer new and only a read of all of them brings them back. So a terminal is
// written down here before such a read and struck off in the transaction that stores its
// punches. While it stands here, every collection of it (new, all or timed, on any station that
// shares the main database) reads all its punches; duplicates are skipped as always.
//
//   Pending_Collections pending(cn);
//   const qint64 seen = pending.Newest(m);        // before the read: 0 when none
//   const bool whole = all || seen > 0;
//   qint64 own = 0;
//   if (!whole) own = pending.Mark(m, now);      // committed before the terminal marks anything
//   { db::Transaction t(cn, Punches); ...store...; pending.Clear_Seen(m, seen, own); t.commit(); }
//   // storing failed, the transaction rolled back:
//   pending.Failed(m, now, reason, own != 0);
//   // nothing to collect:
//   { db::Transaction t(cn, db::WriteLock::Punches); pending.Clear_Seen(m, seen, own); t.commit(); }
//
// Another station may write the same terminal down while this collection reads it: its read may
// hold punches this one never saw, so only the marks this collection saw before its read, and its
// own, are struck off. Marks are told apart by their keys, which grow in the order the marks were
// written (each is written under the Punches lock), not by the stations' clocks.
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

    // The key of the terminal's newest mark, 0 when it is not written down.
    qint64 Newest(qint32 machName);
    // Writes the terminal down (its time, no reason yet) in a row of this collection's own, also
    // when another station wrote it down since this one looked, and returns the row's ID. Inside
    // a transaction holding the Punches lock. Throws DbError: a read must not mark punches that
    // nothing remembers.
    qint64 Mark(qint32 machName, const QString& when);
    // The reason a collection of a written-down terminal failed. `readNew`: the collection asked
    // for new punches, which the terminal may have marked read; the terminal is then written down
    // again if another station's collection struck it off meanwhile. Never throws: the failure
    // being recorded may be the database's own.
    void Failed(qint32 machName, const QString& when, const QString& reason, bool readNew) noexcept;
    // Strikes off the marks up to `seen` (the newest before this collection read the terminal)
    // and this collection's own `own` (0: none); a mark another station wrote since stays. Inside
    // the transaction that stored the punches, or after a read that found nothing, in a transaction
    // of its own; both hold the Punches lock, so a storing under way ends first.
    void Clear_Seen(qint32 machName, qint64 seen, qint64 own);
    // Every terminal written down, by terminal number.
    std::vector<Entry> List();

private:
    // Before a use: a creation that failed on this database is tried again, and throws its cause.
    void ensureCreated();
    db::Connection& cn_;
};

} // namespace tessaly::terminals
