/*
 * Packs the computer, machine hash, process id and process start into a PostgreSQL application
 * name and reads them back from such a name. sessionName and sessionOwner must agree on the order
 * and length of the fields. processGone compares the id and start with what runs now, which tells
 * a live owner from a later process that got the same id. A mutex guards an identity set by
 * setProcessIdentity; without one, thisProcess gives the real identity, worked out once.
 */
#include "session_name.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <mutex>
#include <signal.h>
#include <unistd.h>

namespace tessaly::db {

namespace {

// What the look-ups of a thread of the answer watch use lives to the process's very end: such a
// thread may still run while the process exits.
constexpr int kNameBytes = 63; // PostgreSQL keeps no more of an application name
constexpr QLatin1StringView kPrefix("tessaly-");

QByteArray firstLineOf(const char* file)
{
    QFile f(QString::fromLatin1(file));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readLine().trimmed();
}

// Eight of the 40 hex digits; sessionOwner demands exactly this length for the machine field.
QString shortHash(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(8));
}

bool isHex(const QString& s, int minLength, int maxLength)
{
    if (s.size() < minLength || s.size() > maxLength) return false;
    for (const QChar c : s)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
    return true;
}

Process_Identity realProcess()
{
    Process_Identity p;
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0) p.computer = QString::fromLocal8Bit(host);
    QByteArray machine = firstLineOf("/etc/machine-id");
    if (machine.isEmpty()) machine = firstLineOf("/var/lib/dbus/machine-id");
    // The name goes into the hash too, so computers sharing one machine id still differ if their
    // names do.
    p.machine = shortHash(machine + '\n' + p.computer.toUtf8());
    p.pid = ::getpid();
    p.start = processStart(p.pid);
    // "0" stands for an unknown start; processGone then never takes a running pid for another
    // process.
    if (p.start.isEmpty()) p.start = QStringLiteral("0");
    return p;
}

std::mutex identityLock;
std::optional<Process_Identity>& identitySet()
{
    static auto* set = new std::optional<Process_Identity>;
    return *set;
}

// The computer's name as it can stand in an application name, a piece for each character: the
// bytes a connection option takes unquoted, and that PostgreSQL keeps as they are.
QStringList escapedComputer(const QString& computer)
{
    QStringList pieces;
    for (qsizetype k = 0; k < computer.size(); ++k) {
        // A surrogate pair is taken as one character, so its UTF-8 bytes form one piece that
        // sessionName keeps or drops whole.
        const qsizetype units = computer.at(k).isHighSurrogate() && k + 1 < computer.size() ? 2 : 1;
        const QByteArray bytes = computer.mid(k, units).toUtf8();
        k += units - 1;
        QString piece;
        for (const unsigned char b : bytes) {
            const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '.' ||
                               b == '_' || b == '-';
            if (plain)
                piece += QLatin1Char(static_cast<char>(b));
            else
                piece += QStringLiteral("%%1").arg(static_cast<uint>(b), 2, 16, QLatin1Char('0')).toUpper();
        }
        pieces << piece;
    }
    return pieces;
}

} // namespace

Process_Identity thisProcess()
{
    {
        std::lock_guard lock(identityLock);
        if (identitySet()) return *identitySet();
    }
    static const auto* real = new Process_Identity(realProcess());
    return *real;
}

void setProcessIdentity(std::optional<Process_Identity> identity)
{
    std::lock_guard lock(identityLock);
    identitySet() = std::move(identity);
}

QString sessionName(const Process_Identity& who, unsigned opening)
{
    const QString tail = QStringLiteral("-%1-%2-%3-%4")
                             .arg(who.machine)
                             .arg(who.pid)
                             .arg(who.start.isEmpty() ? QStringLiteral("0") : who.start)
                             .arg(opening, 0, 16);
    // With a four-digit pid, an eight-digit start and a one-digit opening the tail takes 25
    // characters, which leaves 63 - 8 - 25 = 30 for the computer.
    const qsizetype room = kNameBytes - kPrefix.size() - tail.size();
    const QStringList pieces = escapedComputer(who.computer);
    QString computer = pieces.join(QString());
    if (computer.size() > room) {
        // Cut short between two characters.
        computer.clear();
        for (const QString& piece : pieces) {
            // One place is kept for the closing '~', which escaping turns into %7E wherever the
            // name itself holds it.
            if (computer.size() + piece.size() > room - 1) break;
            computer += piece;
        }
        computer += QLatin1Char('~');
    }
    if (computer.isEmpty()) computer = QStringLiteral("~");
    // Joined with + because arg() could take an escape such as %20 for a place marker.
    return QString(kPrefix) + computer + tail;
}

std::optional<Process_Identity> sessionOwner(const QString& applicationName)
{
    if (!applicationName.startsWith(kPrefix)) return std::nullopt;
    const QStringList parts = applicationName.mid(kPrefix.size()).split(QLatin1Char('-'));
    if (parts.size() < 5) return std::nullopt;
    // Fields count from the end because the computer's name may hold '-' itself: "front-desk"
    // followed by four fields gives six parts, and parts 0 and 1 are joined again.
    const qsizetype n = parts.size();
    const QString& opening = parts[n - 1];
    const QString& start = parts[n - 2];
    const QString& pid = parts[n - 3];
    const QString& machine = parts[n - 4];
    bool number = false;
    const qint64 processNumber = pid.toLongLong(&number);
    if (!isHex(opening, 1, 8) || !isHex(start, 1, 8) || !number || processNumber <= 0 || pid.size() > 10 ||
        !isHex(machine, 8, 8))
        return std::nullopt;
    const QString computer = parts.mid(0, n - 4).join(QLatin1Char('-'));
    if (computer.isEmpty()) return std::nullopt;
    Process_Identity owner;
    owner.computer = QString::fromUtf8(QByteArray::fromPercentEncoding(computer.toLatin1()));
    owner.machine = machine;
    owner.pid = processNumber;
    owner.start = start;
    return owner;
}

// Hashes the boot id with the start ticks, so a pid used again, even after a restart of the
// computer, gives another value; empty when either cannot be read.
QString processStart(qint64 pid)
{
    static const auto* boot = new QByteArray(firstLineOf("/proc/sys/kernel/random/boot_id"));
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (boot->isEmpty() || !f.open(QIODevice::ReadOnly)) return {};
    const QByteArray stat = f.readAll();
    // The program's name in brackets may hold blanks and brackets itself: fields count from the
    // last ')'. The start time (in clock ticks since the boot) is the 22nd field, the 20th after it.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) return {};
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    if (fields.size() < 20) return {};
    return shortHash(*boot + ':' + fields.at(19));
}

// Answers true only on evidence; doubt counts as still running. The pid is looked up on this
// computer and owner.machine is not compared, so ask only about owners on this computer.
bool processGone(const Process_Identity& owner)
{
    if (owner.pid <= 0 || owner.pid > 0x7fffffff) return false;
    // EPERM means the process exists but belongs to another user.
    const bool runs = ::kill(static_cast<pid_t>(owner.pid), 0) == 0 || errno == EPERM;
    if (!runs) return true;
    if (owner.start == QLatin1String("0")) return false;
    const QString now = processStart(owner.pid);
    return !now.isEmpty() && now != owner.start;
}

} // namespace tessaly::db
