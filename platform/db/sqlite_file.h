#pragma once
// Whole-file work on an SQLite database that other stations have open at the same time: the
// compaction in place and the replacement of its content by a checked copy's. Both run on the
// open connection, under the engine's exclusive lock and in one journaled transaction, so every
// other connection stays valid, sees the result at its next read, and never writes to a file
// that lost its name; a failure part way leaves the file as it was.
//
//   db::compactInPlace(cn, core::Station_Wait_Notice(this));
//   db::File_Verdict v = db::checkFile(copy);          // before the copy is opened for use
//   db::replaceContent(copyConnection, cn, core::Station_Wait_Notice(this));

#include "connection.h"

#include <QString>
#include <functional>

namespace tessaly::db {

// Compacts the open SQLite database in place (VACUUM). Waits for the other stations' reads and
// writes to end, calling notice while it waits, up to the time-out of waitLimits(); then throws
// a busy DbError with lockTimeoutText() and nothing has changed.
void compactInPlace(Connection& cn, const WaitNotice& notice = {});

// Replaces every page of `into`'s database by those of `from` (the engine's online backup),
// waiting as compactInPlace does. The pages go in one write transaction of `into`: other
// connections see either the old content or the new. `from` is set to the rollback journal
// first, so a copy kept in WAL mode never carries that mode into the file. `midway` runs once
// the lock is held and the first page written, before the rest (tests stop the copy there by
// throwing); whatever it throws ends the copy with the old content kept.
void replaceContent(Connection& from, Connection& into, const WaitNotice& notice = {},
                    const std::function<void()>& midway = {});

// What the engine finds in a database file that nobody has open (a copy of the file an operator
// chose): the file opens and its whole content passes PRAGMA integrity_check, or it is no
// database at all (foreign bytes), or it is damaged, with the engine's findings (the first
// three) or its own words when the check itself failed.
struct File_Verdict {
    enum class Kind { Intact, NotDatabase, Damaged };
    Kind kind = Kind::Intact;
    QString findings;
};
File_Verdict checkFile(const QString& path);

} // namespace tessaly::db
