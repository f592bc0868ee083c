#pragma once
// Whose a server session is. Each session of this program carries an application name that
// names its computer and its process:
//
//   tessaly-<computer>-<machine>-<pid>-<start>-<opening>
//
// <computer> is the computer's name as the operator knows it (gethostname), its bytes outside
// A-Z a-z 0-9 . _ - written %XX and cut short with a '~' where the whole would pass PostgreSQL's
// 63 bytes; <machine> 8 hexadecimal digits that tell this computer from any other of the same
// name (its machine ID and name); <pid> the process; <start> 8 hexadecimal digits of the boot and
// the process's start time, so that a process number used again since is not taken for the
// process that opened the session ("0": not known); <opening> the process's count of openings.
// Another station's texts name the computer that holds what they wait for; a station restarted
// after its session was given up knows its earlier sessions by computer and a process that no
// longer runs. Names of other programs, and those of stations not yet upgraded
// ("tessaly-" and 16 hexadecimal digits), are nobody's that can be told.

#include <QString>
#include <optional>

namespace tessaly::db {

struct Process_Identity {
    QString computer; // as gethostname gives it
    QString machine;  // 8 hexadecimal digits
    qint64 pid = 0;
    QString start;    // 8 hexadecimal digits, or "0" when not known
};

// This process, as its sessions name it: read once, or as tests set it.
Process_Identity thisProcess();
// Tests open connections as another process or computer would; nullopt goes back to this one.
void setProcessIdentity(std::optional<Process_Identity> identity);

// The application name of a session this process opens, within 63 bytes and made only of
// characters that need no quoting in connection options.
QString sessionName(const Process_Identity& who, unsigned opening);

// The process and computer a session's application name names; nullopt for any other name.
// computer is given back readable (the %XX undone); a name cut short keeps its '~'.
std::optional<Process_Identity> sessionOwner(const QString& applicationName);

// The start field for a process of this computer as it runs now; empty when it does not run or
// cannot be read.
QString processStart(qint64 pid);

// Whether the process that opened a session of this computer no longer runs: its number is free,
// or now belongs to a process started at another time. A process that may still run (one of
// another user the system hides, one whose start cannot be read) is never taken as gone.
bool processGone(const Process_Identity& owner);

} // namespace tessaly::db
