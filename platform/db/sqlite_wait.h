#pragma once
// The wait of an SQLite engine call for other stations' locks, shared by the locked transactions
// and the whole-file work on an open database.

#include "write_lock.h"

#include <functional>

struct sqlite3;

namespace tessaly::db {

// Runs `attempt` (an engine call on h answering its result code) until it gets past the other
// connections' locks, and answers its last code. Each try waits one poll at most (the busy
// time-out), the wait is shown from the first refusal on and its end told however it ends, and
// after the lock time-out it gives up with a busy DbError (lockTimeoutText). The busy time-out
// is the statement wait again afterwards.
int waitPastOtherStations(sqlite3* h, const WaitNotice& notice, const std::function<int()>& attempt);

} // namespace tessaly::db
