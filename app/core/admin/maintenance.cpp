#include "app/core/admin/maintenance.h"
#include "app/core/station_wait.h"
#include "app/core/startup.h"
#include "app/core/state.h"
#include "app/core/window_helpers.h"
#include "platform/db/connection.h"
#include "platform/db/sqlite_file.h"
#include "platform/ui/prompts.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <unistd.h>

namespace tessaly::admin {

using core::AppError;
using core::State;
using core::state;
using core::u8;
using ui::prompts;

namespace {

struct Texts {
    const char* backupNoPath;
    const char* backupCopyFailed;
    const char* backupDone;
    const char* backupFailed;
    const char* restoreNoPath;
    const char* restoreCopyFailed;
    const char* restoreDone;
    const char* restoreFailed;
    const char* compactDone;
    const char* compactFailed;
    const char* initDone;
    const char* initFailed;
    // Our own: the replacement question, the progress captions, the restore check's reasons (%1
    // the chosen file, %2 what was found) and the refusal of a backup over the database in use.
    const char* replaceAsk[2];
    const char* busyBackup;
    const char* busyRestore;
    const char* busyCompact;
    const char* busyInit;
    const char* notDatabase;
    const char* damaged;
    const char* foreign;
    const char* backupIsMain;
    // The differences a foreign file shows (%1 how many tables; one table, then several), and the
    // files' own failures (%1 the file or folder, the system's words last).
    const char* tablesMissing[2];
    const char* tablesDiffer[2];
    const char* cannotRead;
    const char* cannotWrite;
    const char* cannotOpen;
    const char* cannotSync;
    const char* cannotCreateIn;
    const char* cannotRename; // %1 from, %2 to
    const char* cannotCreateCompacted;
};

const Texts kTexts[2] = {
    {"备份失败:请选择要备份的路径!",
     "备份失败:数据库备份失败,请重新备份!",
     "备份数据完成!备份的数据文件为: ",
     "备份失败:",
     "恢复失败:请选择要恢复的路径!",
     "恢复失败:数据库恢复失败,请重新进行数据库设置!",
     "数据恢复完成!",
     "恢复数据库失败:",
     "数据维护已完成!",
     "压缩修复数据库失败,请重新进行数据库配置",
     "初始化数据库已完成!程序将关闭,请重新运行本程序",
     "初始化数据库失败",
     {"文件 [ ", " ] 已存在,要替换它吗?"},
     "正在备份数据库,请稍候...",
     "正在恢复数据库,请稍候...",
     "正在压缩和修复数据库,请稍候...",
     "正在初始化系统,请稍候...",
     "所选文件 \"%1\" 不是可用的数据库文件。",
     "所选文件 \"%1\" 已损坏(%2)。",
     "所选文件 \"%1\" 不是本系统的数据库(%2)。",
     "所选文件 \"%1\" 就是正在使用的数据库,请另选文件名。",
     {"缺少本系统的 %1 个数据表", "缺少本系统的 %1 个数据表"},
     {"%1 个数据表的列与本系统的不同", "%1 个数据表的列与本系统的不同"},
     "无法读取 \"%1\": %2",
     "无法写入 \"%1\": %2",
     "无法打开 \"%1\": %2",
     "无法写入磁盘 \"%1\": %2",
     "无法在 \"%1\" 中创建文件: %2",
     "无法将 \"%1\" 改名为 \"%2\": %3",
     "无法创建压缩后的文件 \"%1\": %2"},
    {"Backup failed: please select path!",
     "Backup failed: backup failed, please do it again!",
     "Backup done! The file of backup is: ",
     "Backup failed:",
     "Recover failed: please select path!",
     "Recover failed: recover failed, please set data again!",
     "Data recovered!",
     "Recover data filed:",
     "Data maintenance done!",
     "Compress and recover data failed, pls configure data again",
     "Initialize data done! System will be closed, pls run system again",
     "Initialize data failed",
     {"The file [ ", " ] already exists. Replace it?"},
     "Backing up the database, please wait...",
     "Recovering the database, please wait...",
     "Compressing the database, please wait...",
     "Initializing the system, please wait...",
     "the chosen file \"%1\" is not a usable database file.",
     "the chosen file \"%1\" is damaged (%2).",
     "the chosen file \"%1\" is not a database of this system (%2).",
     "the chosen file \"%1\" is the database in use: please choose another name.",
     {"%1 of this system's tables is missing", "%1 of this system's tables are missing"},
     {"%1 of its tables has columns other than this system's", "%1 of its tables have columns other than this system's"},
     "Cannot read \"%1\": %2",
     "Cannot write \"%1\": %2",
     "Cannot open \"%1\": %2",
     "Cannot write to disk \"%1\": %2",
     "Cannot create a file in \"%1\": %2",
     "Cannot rename \"%1\" to \"%2\": %3",
     "Cannot create the compacted file \"%1\": %2"},
};
const Texts& texts() { return kTexts[state().Language_No == 0 ? 0 : 1]; }

std::function<void(const QString&)> stepHook;
void step(const QString& name)
{
    if (stepHook) stepHook(name);
}

// A text of texts() naming the path (%1), with the system's words for errno after it.
QString systemError(const char* text, const QString& path)
{
    const QString words = QString::fromLocal8Bit(strerror(errno));
    return u8(text).arg(path, words);
}

QString jetText(const QString& file)
{
    return QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=") + db::quoteConnectionValue(file) +
           QStringLiteral(";");
}

QString folderOf(const QString& file) { return QFileInfo(file).absolutePath(); }

// The main file from Acc_Dir and Acc_File; a stored folder may end in a backslash.
QString mainFilePath()
{
    const State& s = state();
    QString folder = s.Acc_Dir;
    if (folder.endsWith(QLatin1Char('\\'))) folder.chop(1);
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder + s.Acc_File;
}

QString settingsFilePath() { return state().App_Dir + QStringLiteral("Connect_Data.mdb"); }

void syncPath(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0) throw AppError(systemError(texts().cannotOpen, path));
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    errno = err;
    if (rc != 0) throw AppError(systemError(texts().cannotSync, path));
}
void syncFile(const QString& path) { syncPath(path, O_RDONLY); }
void syncFolder(const QString& folder) { syncPath(folder, O_RDONLY | O_DIRECTORY); }

// A new empty file of mode 0600 beside `near`, with a name of its own.
QString makeTempBeside(const QString& folder, const QString& base)
{
    QByteArray pattern = QFile::encodeName(folder + QStringLiteral("/.") + base + QStringLiteral("-XXXXXX"));
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw AppError(systemError(texts().cannotCreateIn, folder));
    ::fchmod(fd, 0600);
    ::close(fd);
    return QFile::decodeName(pattern);
}

void renameOver(const QString& from, const QString& to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) return;
    const QString words = QString::fromLocal8Bit(strerror(errno));
    throw AppError(u8(texts().cannotRename).arg(from, to, words));
}

void removeQuietly(const QString& path) { ::unlink(QFile::encodeName(path).constData()); }

// A journal or WAL left beside a file would be applied to the file that replaced it. Only for
// files no other connection has open: another station's journal is its own to roll back.
void removeSidecars(const QString& file)
{
    for (const char* suffix : {"-journal", "-wal", "-shm"}) removeQuietly(file + QLatin1String(suffix));
}

bool sameFile(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Writes the engine's consistent copy of the open database into an existing empty file.
void vacuumInto(db::Connection& cn, const QString& emptyFile)
{
    if (cn.engine() != db::Engine::Sqlite) throw AppError(core::Own_Text("数据库不是数据库文件。", "The database is not a database file."));
    cn.execute(QStringLiteral("VACUUM INTO ?"), {emptyFile});
    syncFile(emptyFile);
}

// The engine's quick check of the open database; a damaged one throws its damaged-database error.
void checkIntact(db::Connection& cn)
{
    if (cn.engine() != db::Engine::Sqlite) return;
    const db::Recordset rs = cn.query(QStringLiteral("PRAGMA quick_check"));
    QStringList found;
    for (int r = 0; r < rs.recordCount(); ++r) found << rs.row(r).at(0).toString();
    if (found == QStringList{QStringLiteral("ok")}) return;
    if (found.isEmpty()) found << core::Own_Text("无应答", "no answer");
    if (found.size() > 3) found = found.mid(0, 3) << QStringLiteral("...");
    // Reported as the engine reports a damaged page (SQLITE_CORRUPT).
    throw db::engineFailure(db::Engine::Sqlite, QStringLiteral("11"), found.join(QStringLiteral("; ")), cn.location());
}

// A progress window of our own for the length of one copy or compaction.
class Busy_Progress {
public:
    Busy_Progress(QWidget* parent, const char* caption)
    {
        if (!QApplication::instance()) return;
        dialog_ = std::make_unique<QProgressDialog>(u8(caption), QString(), 0, 0, parent);
        dialog_->setWindowTitle(ui::kProgramTitle);
        dialog_->setCancelButton(nullptr);
        dialog_->setWindowModality(Qt::ApplicationModal);
        dialog_->setMinimumDuration(0);
        dialog_->setMinimumWidth(320);
        dialog_->show();
        QApplication::processEvents();
    }
    ~Busy_Progress()
    {
        if (dialog_) dialog_->close();
    }

private:
    std::unique_ptr<QProgressDialog> dialog_;
};

QString describe(const std::exception& e)
{
    if (const auto* d = dynamic_cast<const db::DbError*>(&e)) return d->description();
    if (const auto* a = dynamic_cast<const AppError*>(&e)) return a->description();
    return QString::fromUtf8(e.what());
}

bool isBusy(const std::exception& e)
{
    const auto* d = dynamic_cast<const db::DbError*>(&e);
    return d && d->busy();
}

db::Connection& openMain()
{
    State& s = state();
    if (!s.Cn_Main || !s.Cn_Main->isOpen()) throw db::DbError(db::notOpenText());
    return *s.Cn_Main;
}

// Cn_Main opened again on the same file after it was compacted or restored through it, so the
// program goes on with a connection as start-up leaves it (VACUUM leaves a temporary database
// open that a statistics run's settings cannot change inside its transaction).
void reopenMain()
{
    State& s = state();
    s.Cn_Main->open(s.Conn_Main);
}

// The main file compacted in place on Cn_Main, which stays open, as every other station's
// connection does; the wait for their work is shown.
void compactMain(QWidget* parent) { db::compactInPlace(openMain(), core::Station_Wait_Notice(parent)); }

// A file of this station's own, removed with its journals when it goes out of scope.
struct Own_File {
    QString path;
    ~Own_File()
    {
        removeQuietly(path);
        removeSidecars(path);
    }
};

// A copy of the chosen restore file beside the main file, checked as a whole and open: it is a
// database, the engine finds it intact, and it holds the main tables. The copy goes with it.
class Restore_Copy {
    Own_File file_; // first: built before and removed after the connection on it

public:
    Restore_Copy(const QString& chosen, const QString& folder) : file_{makeTempBeside(folder, QStringLiteral("restore"))}
    {
        const Texts& t = texts();
        copyBytes(chosen);
        // The reasons name the file the operator chose, never this copy of it.
        const db::File_Verdict verdict = db::checkFile(file_.path);
        if (verdict.kind == db::File_Verdict::Kind::NotDatabase) throw AppError(u8(t.notDatabase).arg(chosen));
        if (verdict.kind == db::File_Verdict::Kind::Damaged) throw AppError(u8(t.damaged).arg(chosen, verdict.findings));
        try {
            cn.open(jetText(file_.path));
        } catch (const db::DbError&) {
            throw AppError(u8(t.notDatabase).arg(chosen));
        }
        const QString differences = schemaDifferences();
        if (!differences.isEmpty()) throw AppError(u8(t.foreign).arg(chosen, differences));
    }

    db::Connection cn;

private:
    // How many main tables the copy lacks or holds with other columns, in the operator's
    // language, without the tables' names; the layer's own account of each difference is the
    // developer's.
    QString schemaDifferences()
    {
        const Texts& t = texts();
        int missing = 0, differing = 0;
        for (const db::Table& table : db::mainTables()) {
            if (!db::tableExists(cn, table.name))
                ++missing;
            else if (!db::checkSchema(cn, {table}).isEmpty())
                ++differing;
        }
        QStringList found;
        if (missing) found << u8(t.tablesMissing[missing == 1 ? 0 : 1]).arg(missing);
        if (differing) found << u8(t.tablesDiffer[differing == 1 ? 0 : 1]).arg(differing);
        return found.join(QStringLiteral("; "));
    }
    void copyBytes(const QString& chosen)
    {
        const Texts& t = texts();
        QFile in(chosen), out(file_.path);
        if (!in.open(QIODevice::ReadOnly)) throw AppError(u8(t.cannotRead).arg(chosen, in.errorString()));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw AppError(u8(t.cannotWrite).arg(file_.path, out.errorString()));
        while (!in.atEnd()) {
            const QByteArray block = in.read(1 << 20);
            if (block.isEmpty() && in.error() != QFile::NoError)
                throw AppError(u8(t.cannotRead).arg(chosen, in.errorString()));
            if (out.write(block) != block.size()) throw AppError(u8(t.cannotWrite).arg(file_.path, out.errorString()));
        }
    }
};

} // namespace

QString Backup_Default_Name(const QDateTime& t)
{
    const QDate d = t.date();
    const QTime h = t.time();
    return QStringLiteral("Main_Data(%1-%2-%3 %4_%5_%6)")
        .arg(d.year())
        .arg(d.month())
        .arg(d.day())
        .arg(h.hour())
        .arg(h.minute())
        .arg(h.second());
}

QString Compact_Temp_Name(const QTime& t) { return t.toString(QStringLiteral("HH_mm_ss")) + QStringLiteral(".mdb"); }

const QStringList& Init_Tables()
{
    static const QStringList tables = {
        "AC_BY_1",        "AC_BY_2",           "AC_BY_3",       "AC_BY_4",     "AC_BY_5",        "HR_Custom_Main",
        "HR_Dept",        "HR_Personnel",      "Mach_Info",     "Pay_BY_1",    "Pay_BY_2",       "Pay_BY_3",
        "Pay_BY_4",       "Pay_BY_5",          "Pay_Custom_Main", "Sys_Info",  "Sys_OP_Department", "Sys_OP_Mach",
        "Sys_OP_Menu",    "Sys_Operator",      "Sys_Parameter", "TA_Day_End",  "TA_JiaBan",      "TA_PaiBan",
        "TA_Pub_JieRi",   "TA_Qing_DengJi",    "TA_QJ_End",     "TA_QJ_Type",  "TA_Record_Info", "TA_Shift",
        "TA_Sys",         "TA_Sys_Sum",        "TA_TimeTable",  "Temp_1",
    };
    return tables;
}

void setMaintenanceStepHookForTests(std::function<void(const QString&)> hook) { stepHook = std::move(hook); }

void Copy_Open_Database(db::Connection& cn, const QString& target)
{
    // The copy is read on a connection of its own: VACUUM leaves the connection's temporary
    // database open, and a statistics run on Cn_Main then could not set its temporary storage.
    db::Connection reader;
    reader.open(cn.connectionText());
    // A damaged database is not copied: the copy would replace a good backup.
    checkIntact(reader);
    const QFileInfo fi(target);
    const QString temp = makeTempBeside(fi.absolutePath(), fi.fileName());
    try {
        vacuumInto(reader, temp);
        renameOver(temp, target);
        removeSidecars(target);
        syncFolder(fi.absolutePath());
    } catch (...) {
        removeQuietly(temp);
        throw;
    }
}

void Compact_File(const QString& file, const QString& tempName)
{
    const QString folder = folderOf(file);
    const QString temp = folder + QLatin1Char('/') + tempName;
    // The engine refuses a non-empty target; an existing one of any kind ends the compaction here.
    const int fd = ::open(QFile::encodeName(temp).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) throw AppError(systemError(texts().cannotCreateCompacted, temp));
    ::close(fd);
    try {
        db::Connection c;
        c.open(jetText(file));
        vacuumInto(c, temp);
        c.close();
        step(QStringLiteral("compact-copied"));
        renameOver(temp, file);
        removeSidecars(file);
        syncFolder(folder);
    } catch (...) {
        removeQuietly(temp);
        throw;
    }
}

void Backup_DB(QWidget* parent)
{
    const Texts& t = texts();
    const std::optional<QString> chosen =
        prompts().saveFile(QStringLiteral("*.mdb"), Backup_Default_Name(core::Now()), parent);
    if (!chosen) return;
    if (chosen->isEmpty()) {
        prompts().warning(u8(t.backupNoPath), parent);
        return;
    }
    // The extension is always added, as the dialog's filter does not add it.
    const QString target = *chosen + QStringLiteral(".mdb");
    try {
        db::Connection& cn = openMain();
        // Renamed over, the file in use would lose every other station's later writes.
        if (sameFile(target, cn.location())) throw AppError(u8(t.backupIsMain).arg(target));
        if (QFileInfo::exists(target) &&
            !prompts().confirm(u8(t.replaceAsk[0]) + target + u8(t.replaceAsk[1]), ui::Icon::Question, parent)) {
            prompts().critical(u8(t.backupCopyFailed), parent);
            return;
        }
        {
            Busy_Progress busy(parent, t.busyBackup);
            Copy_Open_Database(cn, target);
        }
        prompts().information(u8(t.backupDone) + target, parent);
    } catch (const std::exception& e) {
        prompts().critical(u8(t.backupFailed) + describe(e), parent);
    }
}

void Restore_DB(QWidget* parent)
{
    const Texts& t = texts();
    const std::optional<QString> chosen = prompts().openFile(QStringLiteral("*.mdb"), QString(), parent);
    if (!chosen) return;
    if (chosen->isEmpty()) {
        prompts().warning(u8(t.restoreNoPath), parent);
        return;
    }
    // The checked copy's pages replace the live file's in one transaction on Cn_Main, so every
    // station's connection stays on the one file and reads the restored data next; until the
    // commit they read the old data, and a failure keeps it.
    QString refusal, failure;
    {
        Busy_Progress busy(parent, t.busyRestore);
        std::unique_ptr<Restore_Copy> copy;
        try {
            db::Connection& cn = openMain();
            copy = std::make_unique<Restore_Copy>(*chosen, folderOf(mainFilePath()));
            db::replaceContent(copy->cn, cn, core::Station_Wait_Notice(parent),
                               [] { step(QStringLiteral("restore-copying")); });
        } catch (const std::exception& e) {
            // Refused before the copy began, or given up waiting for another station: nothing
            // was touched and the program goes on. A copy that failed part way ends it.
            (!copy || isBusy(e) ? refusal : failure) = describe(e);
        }
    }
    if (!refusal.isEmpty()) {
        prompts().critical(u8(t.restoreFailed) + refusal, parent);
        return;
    }
    if (!failure.isEmpty()) {
        prompts().critical(u8(t.restoreCopyFailed) + QLatin1Char('\n') + failure, parent);
        core::End_Program();
        return;
    }
    prompts().information(u8(t.restoreDone), parent);
    try {
        reopenMain();
    } catch (const std::exception& e) {
        prompts().critical(u8(t.restoreFailed) + describe(e), parent);
        core::End_Program();
    }
}

void Compact_DB(QWidget* parent)
{
    const Texts& t = texts();
    try {
        {
            Busy_Progress busy(parent, t.busyCompact);
            const QString temp = Compact_Temp_Name(core::Now().time());
            compactMain(parent);
            Compact_File(settingsFilePath(), temp);
            reopenMain();
        }
        prompts().information(u8(t.compactDone), parent);
    } catch (const std::exception& e) {
        prompts().critical(u8(t.compactFailed) + QLatin1Char('\n') + describe(e), parent);
        core::End_Program();
    }
}

void Init_DB(QWidget* parent)
{
    const Texts& t = texts();
    try {
        {
            Busy_Progress busy(parent, t.busyInit);
            State& s = state();
            db::Connection& cn = openMain();
            {
                // All tables or none: a failure must not leave a half-emptied system.
                db::Transaction tx(cn, db::WriteLock::Everything, core::Station_Wait_Notice(parent));
                for (const QString& table : Init_Tables()) cn.execute(QStringLiteral("DELETE FROM ") + table);
                tx.commit();
            }
            const QString temp = Compact_Temp_Name(core::Now().time());
            if (s.DB_Kind == QLatin1String("access") && s.Acc_Local) compactMain(parent);
            Compact_File(settingsFilePath(), temp);
        }
        prompts().information(u8(t.initDone), parent);
    } catch (const std::exception& e) {
        prompts().critical(u8(t.initFailed) + QLatin1Char('\n') + describe(e), parent);
    }
    core::End_Program();
}

} // namespace tessaly::admin
