/*
 * Holds the settings for waits and message language, and turns what happened in the database into
 * the text an operator reads. Each text is built on demand from a Chinese and an English literal,
 * the language being asked anew for each one. Engine failures first go through kindOf(), which
 * sorts the code into a kind, and engineFailure() then words that kind. The limits and the
 * language source are shared by all threads behind a mutex each, while the holder a wait is for is
 * kept per thread.
 */
#include "write_lock.h"

#include <QRegularExpression>

#include <mutex>
#include <utility>

namespace tessaly::db {

namespace {

// Guards limitsNow. waitLimits() hands out a copy taken under it, so a caller sees one consistent
// set of values and keeps that set even if setWaitLimits() replaces it meanwhile.
std::mutex limitsLock;
Wait_Limits limitsNow;

std::mutex languageLock;
std::function<int()> languageSource;

// The source is copied under the lock and called after the lock is released: std::mutex is not
// recursive, so a source that itself asked for a text or set the language would otherwise
// deadlock. No source, or any answer but 0, means English.
bool chinese()
{
    std::function<int()> source;
    {
        std::lock_guard lock(languageLock);
        source = languageSource;
    }
    return source && source() == 0;
}

// Placeholders come back unfilled for the caller's arg(). Both literals must therefore use the
// same numbers for the same values, though they may place them in a different order.
QString text(const char* chineseText, const char* englishText)
{
    return QString::fromUtf8(chinese() ? chineseText : englishText);
}

// The database as the operator knows it: the file, or the server database.
QString named(Engine engine, const QString& where)
{
    if (engine == Engine::Sqlite) return text("数据库文件 \"%1\"", "The database file \"%1\"").arg(where);
    return text("数据库 \"%1\"", "The database \"%1\"").arg(where);
}

} // namespace

Wait_Limits waitLimits()
{
    std::lock_guard lock(limitsLock);
    return limitsNow;
}

void setWaitLimits(const Wait_Limits& limits)
{
    std::lock_guard lock(limitsLock);
    limitsNow = limits;
}

void setMessageLanguage(std::function<int()> languageNo)
{
    std::lock_guard lock(languageLock);
    languageSource = std::move(languageNo);
}

bool chineseMessages() { return chinese(); }

QString messageText(const char* chineseText, const char* englishText) { return text(chineseText, englishText); }

QString notOpenText() { return text("数据库未打开。", "The database is not open."); }

namespace {
// One per thread, so two threads waiting at once do not name each other's holder. It keeps its
// last value until setWaitingFor() is called again on the same thread; ending a wait does not
// reset it here.
thread_local Lock_Holder waitingFor;
}

void setWaitingFor(const Lock_Holder& holder) { waitingFor = holder; }

QString waitingText()
{
    switch (waitingFor.who) {
    case Lock_Holder::Who::Station:
        return text("正在等待工作站 %1...", "Waiting for the station %1...").arg(waitingFor.computer);
    case Lock_Holder::Who::Own_Session:
        return text("正在等待本工作站先前的会话结束...", "Waiting for an earlier session of this station to end...");
    case Lock_Holder::Who::Unknown: break;
    }
    // Reached for an unknown holder, which is also the state of a thread that has never set one.
    return text("正在等待其他工作站...", "Waiting for another station...");
}

QString lockTimeoutText(std::chrono::milliseconds waited, const Lock_Holder& holder)
{
    // Rounded up to whole seconds, so a short wait is not reported as 0: 200 ms gives 1, 1500 ms
    // gives 2, and 60000 ms stays 60.
    const QString seconds = QString::number((waited.count() + 999) / 1000);
    // Seconds are %1 and the computer %2 in both languages, although the Chinese sentence names
    // the computer first. The two values go in through one arg() call, which replaces them
    // together, so a '%' and digit inside a computer name is not taken for a placeholder.
    if (holder.who == Lock_Holder::Who::Station)
        return text("数据库正被工作站 %2 使用,已等待 %1 秒仍未结束,请稍后再试!",
                    "The database is in use by the station %2: its work did not end within %1 s. Please try again "
                    "later.")
            .arg(seconds, holder.computer);
    return text("数据库正被其他工作站使用,已等待 %1 秒仍未结束,请稍后再试!",
                "The database is in use by another station: its work did not end within %1 s. Please try again "
                "later.")
        .arg(seconds);
}

QString notDatabaseText(const QString& file)
{
    return text("文件 \"%1\" 不是可用的数据库文件。", "\"%1\" is not a usable database file.").arg(file);
}

QString changedRowText()
{
    return text("其他工作站已修改或删除了这条记录,本次未保存。请重新打开后再试!",
                "Another station changed or deleted this record after it was shown here. Nothing was saved: "
                "please open it again and retry.");
}

QString lostConnectionText(const QString& server, const QString& database, std::chrono::milliseconds unanswered,
                           Lost_Work work, const QString& why)
{
    // The opening sentence is filled in completely before the outcome is appended. Zero, the
    // default, selects the wording without a time; any positive wait is rounded up to seconds, as
    // in lockTimeoutText().
    const QString lost =
        unanswered.count() > 0
            ? text("数据库服务器 \"%1\" (数据库 \"%2\") %3 秒内未应答,连接已关闭。",
                   "The database server \"%1\" (database \"%2\") did not answer within %3 s, so the connection was "
                   "closed. ")
                  .arg(server, database, QString::number((unanswered.count() + 999) / 1000))
            : text("与数据库服务器 \"%1\" (数据库 \"%2\") 的连接已中断,",
                   "The connection to the database server \"%1\" (database \"%2\") was lost. ")
                  .arg(server, database);
    switch (work) {
    case Lost_Work::StillHeld:
        return lost + text("服务器仍持有正在保存的工作,尚不能确定是否已保存。请过几分钟查看是否已保存,再决定是否重做!",
                           "The server still holds the work under way, which it was storing: whether it is stored is "
                           "not decided yet. Please look in a few minutes whether it was stored before doing it again.");
    case Lost_Work::Unknown:
        // Without a reason the sentence is chosen without its brackets, which would otherwise
        // stand empty.
        if (why.isEmpty())
            return lost + text("现在无法确定正在进行的工作是否已保存。请先查看是否已保存,再决定是否重做!",
                               "Whether the work under way was stored cannot be found out now. Please look whether it "
                               "was stored before doing it again.");
        // The arg(why) below binds to this second text alone, not to the sum, so server and
        // database names already placed in the first sentence are not searched for placeholders.
        return lost + text("现在无法确定正在进行的工作是否已保存(%1)。请先查看是否已保存,再决定是否重做!",
                           "Whether the work under way was stored cannot be found out now (%1). Please look whether it "
                           "was stored before doing it again.")
                          .arg(why);
    case Lost_Work::NotStored: break;
    }
    return lost + text("正在进行的工作未保存,请重试!", "The work under way was not stored: please try again.");
}

QString reconnectFailedText(const QString& server, const QString& database, const QString& why)
{
    return text("与数据库服务器 \"%1\" (数据库 \"%2\") 的连接已中断,现在无法重新连接(%3)。请稍后再试!",
                "The connection to the database server \"%1\" (database \"%2\") was lost and cannot be made again now "
                "(%3). Please try again later.")
        .arg(server, database, why);
}

QString ownSessionText(const QString& server, const QString& database, qint64 pid)
{
    return text("数据库 \"%2\" 正被本工作站先前的会话占用(服务器 \"%1\" 上的进程 %3):服务器未应答时本工作站已放弃该会话,"
                "但服务器未能将其结束。请联系服务器管理员结束该进程后再试!",
                "The database \"%2\" is held by an earlier session of this station (process %3 on the server \"%1\"): "
                "this station gave that session up when the server did not answer, and the server could not end it. "
                "Please ask the server's administrator to end that process, then try again.")
        .arg(server, database, QString::number(pid));
}

QString ownSessionEndedText(const QString& server, const QString& database, qint64 pid)
{
    return text("数据库 \"%2\" 被本工作站先前的会话占用(服务器 \"%1\" 上的进程 %3),该会话是本工作站已结束的程序遗留的,"
                "现已将其结束,请重试!",
                "The database \"%2\" was held by an earlier session of this station (process %3 on the server \"%1\") "
                "that a program of this station left behind when it ended; this station has ended that session now. "
                "Please try again.")
        .arg(server, database, QString::number(pid));
}

bool sessionEnded(const QString& sqlState)
{
    // Class 08 is matched by its prefix, and the length check limits that to full five-character
    // states: "08006" counts, while a shorter code that merely starts with 08 does not.
    return sqlState == QLatin1String("57P01") || sqlState == QLatin1String("57P02") ||
           sqlState == QLatin1String("57P03") || (sqlState.size() == 5 && sqlState.startsWith(QLatin1String("08")));
}

namespace {

// Finer than the fault a DbError carries: Changed is reported as DbFault::Busy with its own text,
// and DiskError and OutOfRange are thrown without naming a fault.
enum class Kind { Other, Busy, Changed, Damaged, Full, ReadOnly, DiskError, OutOfRange };

// What an engine's code says, never its text.
Kind kindOf(Engine engine, const QString& nativeCode)
{
    if (engine == Engine::Sqlite) {
        bool isNumber = false;
        // Extended codes keep the primary code in their low byte.
        const int code = nativeCode.toInt(&isNumber) & 0xff;
        if (!isNumber) return Kind::Other;
        switch (code) {
        case 5:  // BUSY
        case 6:  // LOCKED
            return Kind::Busy;
        case 11: // CORRUPT
        case 26: // NOTADB
            return Kind::Damaged;
        case 13: // FULL: the disk, or the file's size limit
            return Kind::Full;
        case 8:  // READONLY, and its kinds: a read-only file, folder or lock, a moved file
        case 14: // CANTOPEN: the journal or a temporary file could not be made beside it
            return Kind::ReadOnly;
        case 10: // IOERR: reads and writes the system refused
            return Kind::DiskError;
        default: return Kind::Other;
        }
    }
    // States are compared whole, not by class, so a neighbour of a listed state stays Other. The
    // states sessionEnded() recognises are not listed either: a caller that wants a lost session
    // told apart has to ask that function itself.
    static const std::pair<const char*, Kind> states[] = {
        {"55P03", Kind::Busy},      // lock not available (lock_timeout)
        {"40P01", Kind::Busy},      // deadlock
        {"40001", Kind::Changed},   // serialization failure: another station changed what was read
        {"XX001", Kind::Damaged},   // data corrupted
        {"XX002", Kind::Damaged},   // index corrupted
        {"53100", Kind::Full},      // disk full
        {"25006", Kind::ReadOnly},  // read-only SQL transaction
        {"58030", Kind::DiskError}, // I/O error
        {"22003", Kind::OutOfRange}, // a number beyond its integer type, which names no column
    };
    for (const auto& [state, kind] : states)
        if (nativeCode == QLatin1String(state)) return kind;
    return Kind::Other;
}

} // namespace

// The kind picks the text, the driver's words go in brackets as the detail, and holder matters for
// a busy database alone. A code of no known kind falls out of the switch to the search for a
// constraint name, and last to the driver's text unchanged.
DbError engineFailure(Engine engine, const QString& nativeCode, const QString& driverText, const QString& where,
                      const QString& holder)
{
    const QString why = driverText.trimmed();
    // Already a translated phrase such as: The database file "x.db". It opens the sentences below,
    // so those begin with %1 and not with an article of their own.
    const QString name = named(engine, where);
    const bool file = engine == Engine::Sqlite;
    switch (kindOf(engine, nativeCode)) {
    case Kind::Busy:
        if (!holder.isEmpty())
            return DbError(text("%1 正被工作站 %3 使用(%2),请稍后再试!", "%1 is in use by the station %3 (%2). Please try again later.")
                               .arg(name, why, holder),
                           DbFault::Busy);
        return DbError(text("%1 正被其他工作站使用(%2),请稍后再试!",
                            "%1 is in use by another station (%2). Please try again later.")
                           .arg(name, why),
                       DbFault::Busy);
    case Kind::Changed:
        // Shares the Busy fault with a lock that was not obtained, so code looking at the fault
        // alone treats both alike; just the text tells that the work was refused after reading.
        return DbError(text("%1 在本次工作读取之后被其他工作站修改(%2),本次未保存任何内容,请重试!",
                            "%1 was changed by another station after this work read it (%2). Nothing was stored: "
                            "please try again.")
                           .arg(name, why),
                       DbFault::Busy);
    case Kind::Damaged:
        return DbError(text("%1 已损坏(%2),请恢复数据库备份!", "%1 is damaged (%2). Please restore a backup of it.")
                           .arg(name, why),
                       DbFault::Damaged);
    case Kind::Full:
        // The outer brackets let one arg() fill whichever text was chosen. A file's operator can
        // free the disk, whereas a server's disk is a matter for its administrator.
        return DbError((file ? text("%1 所在的磁盘已满(%2)。请释放该磁盘的空间后再试!",
                                    "%1 cannot grow: its disk is full (%2). Please free space on that disk, then try "
                                    "again.")
                             : text("%1 所在服务器的磁盘已满(%2)。请联系服务器管理员释放空间后再试!",
                                    "%1 cannot grow: the server's disk is full (%2). Please ask the server's "
                                    "administrator to free space, then try again."))
                           .arg(name, why),
                       DbFault::Full);
    case Kind::ReadOnly:
        return DbError((file ? text("%1 无法写入(%2)。请确认本程序可以写入该文件及其所在的文件夹后再试!",
                                    "%1 cannot be written (%2). Please make sure this program may write the file and "
                                    "its folder, then try again.")
                             : text("%1 只允许读取,不能写入(%2)。请联系服务器管理员后再试!",
                                    "%1 accepts no writes (%2). Please ask the server's administrator, then try again."))
                           .arg(name, why),
                       DbFault::ReadOnly);
    case Kind::DiskError:
        return DbError((file ? text("%1 读写失败(%2)。请检查其所在的磁盘或网络共享后再试!",
                                    "%1 could not be read or written (%2). Please check its disk or network share, "
                                    "then try again.")
                             : text("%1 在服务器上读写失败(%2)。请联系服务器管理员!",
                                    "%1 could not be read or written on the server (%2). Please ask the server's "
                                    "administrator."))
                           .arg(name, why));
    case Kind::OutOfRange:
        return DbError(text("输入的数字超出了允许的范围(%1)。", "A number is outside the range its place allows (%1).").arg(why));
    case Kind::Other: break;
    }
    // Finds a constraint name inside the driver's message, prefix included: "CHECK constraint
    // failed: width_Name" captures width_Name. An underscore is a word character, so \b keeps a
    // name such as old_width_Name from matching in its middle. Letter case is ignored, and the
    // expression is built once, at first use.
    static const QRegularExpression constraint(QStringLiteral("\\b((?:width|range)_[A-Za-z0-9_]+)"),
                                               QRegularExpression::CaseInsensitiveOption);
    const auto m = constraint.match(why);
    if (m.hasMatch()) {
        const QString described = describeConstraint(m.captured(1));
        // Just the first name found is looked up. An empty description falls through, so the
        // operator still gets the driver's words instead of a blank message.
        if (!described.isEmpty()) return DbError(described);
    }
    return DbError(why);
}

} // namespace tessaly::db
