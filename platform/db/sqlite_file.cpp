#include "sqlite_file.h"
#include "sqlite_wait.h"

#include <QFile>
#include <QStringList>

#include <sqlite3.h>


namespace tessaly::db {

namespace {

sqlite3* handleOf(Connection& cn)
{
    if (cn.engine() != Engine::Sqlite || !cn.isOpen() || !cn.engineHandle())
        throw DbError(messageText("数据库不是已打开的数据库文件。", "The database is not an open database file."));
    // Both the compaction and the backup refuse to start inside a transaction of their own connection.
    if (cn.inTransaction())
        throw DbError(messageText("此连接上已有正在进行的事务。", "A transaction is already running on this connection."));
    return static_cast<sqlite3*>(cn.engineHandle());
}

// The failure the engine reported on h, as the layer describes it for cn's file.
DbError failureOn(Connection& cn, sqlite3* h, int code)
{
    const bool stored = sqlite3_errcode(h) != SQLITE_OK;
    const QString words = QString::fromUtf8(stored ? sqlite3_errmsg(h) : sqlite3_errstr(code));
    return engineFailure(Engine::Sqlite, QString::number(stored ? sqlite3_extended_errcode(h) : code), words,
                         cn.location());
}

// Ends a backup however the copy ends; unfinished, the engine rolls the target back.
class Backup {
public:
    explicit Backup(sqlite3_backup* b) : b_(b) {}
    ~Backup() { finish(); }
    Backup(const Backup&) = delete;
    Backup& operator=(const Backup&) = delete;
    sqlite3_backup* get() const { return b_; }
    int finish()
    {
        if (!b_) return SQLITE_OK;
        const int rc = sqlite3_backup_finish(b_);
        b_ = nullptr;
        return rc;
    }

private:
    sqlite3_backup* b_;
};

} // namespace

void compactInPlace(Connection& cn, const WaitNotice& notice)
{
    sqlite3* h = handleOf(cn);
    // VACUUM rebuilds the file through a temporary database and writes it back under an
    // exclusive lock as one journaled transaction.
    const int rc = waitPastOtherStations(h, notice, [h] { return sqlite3_exec(h, "VACUUM", nullptr, nullptr, nullptr); });
    if (rc != SQLITE_OK) throw failureOn(cn, h, rc);
}

void replaceContent(Connection& from, Connection& into, const WaitNotice& notice, const std::function<void()>& midway)
{
    sqlite3* source = handleOf(from);
    sqlite3* target = handleOf(into);
    // The pages are copied as they are, the header's journal mode with them.
    int rc = sqlite3_exec(source, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throw failureOn(from, source, rc);
    Backup backup(sqlite3_backup_init(target, "main", source, "main"));
    if (!backup.get()) throw failureOn(into, target, sqlite3_errcode(target));
    // The first page takes the lock and opens the target's transaction, which the rest joins.
    rc = waitPastOtherStations(target, notice, [&backup] { return sqlite3_backup_step(backup.get(), 1); });
    if (rc == SQLITE_OK) {
        if (midway) midway();
        rc = sqlite3_backup_step(backup.get(), -1);
    }
    if (rc != SQLITE_DONE) {
        backup.finish();
        throw failureOn(into, target, rc);
    }
    rc = backup.finish();
    if (rc != SQLITE_OK) throw failureOn(into, target, rc);
}

File_Verdict checkFile(const QString& path)
{
    using Kind = File_Verdict::Kind;
    sqlite3* h = nullptr;
    const int opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
    struct Closer {
        sqlite3* h;
        ~Closer() { sqlite3_close_v2(h); }
    } closer{h};
    if (opened != SQLITE_OK) return {Kind::NotDatabase, QString::fromUtf8(h ? sqlite3_errmsg(h) : sqlite3_errstr(opened))};
    // Foreign bytes show at the first read of the schema (NOTADB), a damaged page as CORRUPT or
    // as the check's findings.
    auto failed = [h](int code) {
        const QString words = QString::fromUtf8(sqlite3_errmsg(h));
        return (code & 0xff) == SQLITE_NOTADB ? File_Verdict{Kind::NotDatabase, words} : File_Verdict{Kind::Damaged, words};
    };
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(h, "PRAGMA integrity_check(4)", -1, &st, nullptr);
    if (rc != SQLITE_OK) return failed(rc);
    QStringList found;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        QString line = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        // The engine heads its first finding with the database's name.
        line.remove(QStringLiteral("*** in database main ***")).replace(QLatin1Char('\n'), QLatin1Char(' '));
        found << line.trimmed();
    }
    const File_Verdict broken = rc == SQLITE_DONE ? File_Verdict{} : failed(rc);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) return broken;
    if (found == QStringList{QStringLiteral("ok")}) return {Kind::Intact, {}};
    if (found.isEmpty()) found << messageText("无应答", "no answer");
    if (found.size() > 3) found = found.mid(0, 3) << QStringLiteral("...");
    return {Kind::Damaged, found.join(QStringLiteral("; "))};
}

} // namespace tessaly::db
