#pragma once
// The test for another running instance of the program: the same program file started again by
// the same user on the same machine. The first start holds an exclusive lock on a file in the
// user's runtime folder, keyed by the program's path, until it ends.

#include <QString>

namespace tessaly::core {

// Takes the lock for the program file: true when no other instance holds it. A process that
// already holds it gets true again.
bool Take_Instance_Lock(const QString& programFile);
// Lets the lock go (the program ends; tests that start again in one process).
void Release_Instance_Lock();
// The lock file used for a program file ($XDG_RUNTIME_DIR, else a private folder in /tmp).
QString Instance_Lock_Path(const QString& programFile);

} // namespace tessaly::core
