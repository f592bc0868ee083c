// The application name each server session carries: it fits PostgreSQL's 63 bytes and the
// connection options whatever the computer is called, gives back the computer, the process and
// its start, and is told from every other name; a process counts as gone only when its number
// is free or now belongs to a process started at another time.

#include "platform/db/session_name.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace tessaly::db;

namespace {

Process_Identity someone(const QString& computer)
{
    return {computer, QStringLiteral("0badc0de"), 4194304, QStringLiteral("00c0ffee")};
}

TEST(SessionName, FitsTheServerAndTheConnectionOptionsAndGivesTheOwnerBack)
{
    struct Case {
        const char* computer;
        const char* readBack; // as another station reads the computer from the name
    };
    const Case cases[] = {
        {"FRONT-DESK", "FRONT-DESK"},
        {"vm", "vm"},
        {"front-desk.example.com", "front-desk.example.com"},
        {"前台", "前台"},
        // Blanks, quotes and semicolons would break the connection options.
        {"a b;c='d'\\", "a b;c='d'\\"},
        // Too long for 63 bytes: cut short with a '~', never inside an escaped byte.
        {"the-computer-in-the-back-office-of-the-second-floor", "the-computer-in-the-bac~"},
        {"备用备用备用备用", "备用~"},
        {"", "~"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.computer);
        const Process_Identity who = someone(QString::fromUtf8(k.computer));
        const QString name = sessionName(who, 0x1234);
        EXPECT_LE(name.toUtf8().size(), 63);
        for (const QChar c : name)
            EXPECT_TRUE(c.isLetterOrNumber() && c.unicode() < 128 ? true : QStringLiteral(".-_%~").contains(c)) << name.toStdString();
        const std::optional<Process_Identity> owner = sessionOwner(name);
        ASSERT_TRUE(owner) << name.toStdString();
        EXPECT_EQ(owner->computer, QString::fromUtf8(k.readBack));
        EXPECT_EQ(owner->machine, who.machine);
        EXPECT_EQ(owner->pid, who.pid);
        EXPECT_EQ(owner->start, who.start);
    }
    // Each opening of one process has a name of its own.
    EXPECT_NE(sessionName(someone("vm"), 1), sessionName(someone("vm"), 2));
}

TEST(SessionName, OtherNamesAreNobodysThatCanBeTold)
{
    for (const char* name : {"", "psql", "tessaly", "tessaly-0123456789abcdef", "tessaly-vm-0badc0de-12-00c0ffee",
                             "tessaly-vm-0BADC0DE-12-00c0ffee-1", "tessaly-vm-0badc0d-12-00c0ffee-1",
                             "tessaly-vm-0badc0de-x2-00c0ffee-1", "tessaly--0badc0de-12-00c0ffee-1",
                             "tessaly-vm-0badc0de-0-00c0ffee-1", "pgadmin-vm-0badc0de-12-00c0ffee-1"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(sessionOwner(QString::fromUtf8(name)));
    }
}

TEST(SessionName, AProcessIsGoneOnlyWhenItsNumberIsFreeOrTakenByAnother)
{
    const Process_Identity me = thisProcess();
    EXPECT_EQ(me.pid, ::getpid());
    EXPECT_EQ(me.start, processStart(::getpid()));
    ASSERT_EQ(me.start.size(), 8);
    // The name read back gives the same answer as the process itself.
    EXPECT_FALSE(processGone(*sessionOwner(sessionName(me, 1))));
    // A child that has ended and been waited for leaves its number free.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    Process_Identity ended = me;
    ended.pid = child;
    EXPECT_TRUE(processGone(ended));
    // The number of a process that runs, started at another time: it was taken again since.
    Process_Identity reused = me;
    reused.start = QStringLiteral("1234abcd");
    EXPECT_TRUE(processGone(reused));
    // Without a start, a process of that number that runs may be the one.
    reused.start = QStringLiteral("0");
    EXPECT_FALSE(processGone(reused));
    // One of another user, which this process may not signal, runs as well.
    Process_Identity init = me;
    init.pid = 1;
    init.start = processStart(1);
    if (!init.start.isEmpty()) EXPECT_FALSE(processGone(init));
}

TEST(SessionName, TestsMayOpenConnectionsAsAnotherProcess)
{
    const Process_Identity real = thisProcess();
    setProcessIdentity(someone("FRONT-DESK"));
    EXPECT_EQ(thisProcess().computer, "FRONT-DESK");
    setProcessIdentity(std::nullopt);
    EXPECT_EQ(thisProcess().pid, real.pid);
    EXPECT_EQ(thisProcess().machine, real.machine);
}

} // namespace
