// The texts of an engine's failures: told by the engine's code, never its words, naming the
// file or server database and saying what to do, in the operator's language.

#include "platform/db/write_lock.h"

#include <gtest/gtest.h>

using namespace tessaly::db;

// Stays in the global namespace, where QString lives, because googletest finds it by
// argument-dependent lookup. Failed comparisons then show readable text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// One engine failure as reported, with the fault and the texts expected for it. The words serve
// twice: as input, and as what replaces %2 in the expected text.
struct Case {
    Engine engine;
    // Text, not a number, since Postgres codes may contain letters, as in 55P03.
    const char* code;
    const char* words;
    DbFault fault;
    const char* english; // %1: the file or database, %2: the engine's words
    const char* chinese;
};

const char* const kFileFull = "%1 cannot grow: its disk is full (%2). Please free space on that disk, then try again.";
const char* const kFileReadOnly =
    "%1 cannot be written (%2). Please make sure this program may write the file and its folder, then try again.";
const char* const kFileReadOnlyZh = "%1 无法写入(%2)。请确认本程序可以写入该文件及其所在的文件夹后再试!";

// SQLite's extended codes carry the primary code in their low byte: 1032 is 4 * 256 + 8, 1544 is 6
// * 256 + 8 and 520 is 2 * 256 + 8, so these three share the expectations of code 8. 778 is 3 *
// 256 + 10, a different primary code, and expects Other.
const Case kCases[] = {
    {Engine::Sqlite, "13", "database or disk is full", DbFault::Full, kFileFull, "%1 所在的磁盘已满(%2)。请释放该磁盘的空间后再试!"},
    {Engine::Sqlite, "8", "attempt to write a readonly database", DbFault::ReadOnly, kFileReadOnly, kFileReadOnlyZh},
    // The read-only kinds: a database moved, a folder that may not be written, a lock that cannot be taken.
    {Engine::Sqlite, "1032", "attempt to write a readonly database", DbFault::ReadOnly, kFileReadOnly, kFileReadOnlyZh},
    {Engine::Sqlite, "1544", "attempt to write a readonly database", DbFault::ReadOnly, kFileReadOnly, kFileReadOnlyZh},
    {Engine::Sqlite, "520", "attempt to write a readonly database", DbFault::ReadOnly, kFileReadOnly, kFileReadOnlyZh},
    // The journal beside the file could not be made.
    {Engine::Sqlite, "14", "unable to open database file", DbFault::ReadOnly, kFileReadOnly, kFileReadOnlyZh},
    {Engine::Sqlite, "778", "disk I/O error", DbFault::Other,
     "%1 could not be read or written (%2). Please check its disk or network share, then try again.",
     "%1 读写失败(%2)。请检查其所在的磁盘或网络共享后再试!"},
    {Engine::Sqlite, "5", "database is locked", DbFault::Busy, "%1 is in use by another station (%2). Please try again later.",
     "%1 正被其他工作站使用(%2),请稍后再试!"},
    {Engine::Sqlite, "11", "database disk image is malformed", DbFault::Damaged,
     "%1 is damaged (%2). Please restore a backup of it.", "%1 已损坏(%2),请恢复数据库备份!"},
    {Engine::Postgres, "53100", "could not extend file", DbFault::Full,
     "%1 cannot grow: the server's disk is full (%2). Please ask the server's administrator to free space, then try again.",
     "%1 所在服务器的磁盘已满(%2)。请联系服务器管理员释放空间后再试!"},
    {Engine::Postgres, "25006", "cannot execute INSERT in a read-only transaction", DbFault::ReadOnly,
     "%1 accepts no writes (%2). Please ask the server's administrator, then try again.",
     "%1 只允许读取,不能写入(%2)。请联系服务器管理员后再试!"},
    {Engine::Postgres, "58030", "could not read block", DbFault::Other,
     "%1 could not be read or written on the server (%2). Please ask the server's administrator.",
     "%1 在服务器上读写失败(%2)。请联系服务器管理员!"},
    {Engine::Postgres, "55P03", "canceling statement due to lock timeout", DbFault::Busy,
     "%1 is in use by another station (%2). Please try again later.", "%1 正被其他工作站使用(%2),请稍后再试!"},
};

class EngineFailureTest : public ::testing::Test {
protected:
    // The language callback stays installed after a test ends. Clearing it here, which googletest
    // does even after a failed assertion, keeps one test's language from reaching the next.
    void TearDown() override { setMessageLanguage({}); }
};

TEST_F(EngineFailureTest, AFullDiskAReadOnlyDatabaseAndADiskFaultHaveTextsOfTheirOwn)
{
    for (const Case& k : kCases) {
        // Several rows share the same words, so the code is needed to tell which row failed.
        SCOPED_TRACE(std::string(k.code) + " " + k.words);
        const bool file = k.engine == Engine::Sqlite;
        // 1 selects the English text and 0 the Chinese one.
        for (int language : {1, 0}) {
            // Captured by value, because the callback remains installed after this pass of the
            // loop has ended and its variable is gone.
            setMessageLanguage([language] { return language; });
            // The added newline imitates an engine message that ends in a line break. The expected
            // text is built from the words without it, so engineFailure has to drop it.
            const DbError e = engineFailure(k.engine, k.code, QString(k.words) + "\n", file ? "/data/Main_Data.mdb" : "Main_Data");
            EXPECT_EQ(e.fault(), k.fault);
            // The subject of the sentence depends on the engine: SQLite failures name a database
            // file by its path, Postgres failures name a database.
            const QString name = language ? (file ? "The database file \"/data/Main_Data.mdb\"" : "The database \"Main_Data\"")
                                          : QString::fromUtf8(file ? "数据库文件 \"/data/Main_Data.mdb\"" : "数据库 \"Main_Data\"");
            // The two-argument form of arg fills %1 and %2 in a single pass, so a percent sequence
            // inside the name would not be replaced again.
            EXPECT_EQ(e.description(), QString::fromUtf8(language ? k.english : k.chinese).arg(name, k.words));
        }
    }
}

TEST_F(EngineFailureTest, TheWordsAloneDecideNothing)
{
    // Another code with the same words keeps the engine's words; a code of another engine is not read.
    EXPECT_EQ(engineFailure(Engine::Sqlite, "1", "database or disk is full", "f").description(), "database or disk is full");
    // 13 means a full disk in the SQLite rows above; given with Postgres it must fall back to
    // Other.
    EXPECT_EQ(engineFailure(Engine::Postgres, "13", "attempt to write", "d").fault(), DbFault::Other);
    // The reverse: 25006 is read-only for Postgres, and neither that nor the words "read-only" may
    // sway the SQLite result.
    EXPECT_EQ(engineFailure(Engine::Sqlite, "25006", "read-only", "f").fault(), DbFault::Other);
}

} // namespace
