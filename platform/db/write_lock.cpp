#include "write_lock.h"

#include <QRegularExpression>

#include <atomic>
#include <mutex>

namespace tessaly::db {

namespace {

std::atomic<long long> lockMs{60000}, statementMs{5000}, pollMs{100};

std::mutex languageLock;
std::function<int()> languageSource;

bool chinese()
{
    std::function<int()> source;
    {
        std::lock_guard lock(languageLock);
        source = languageSource;
    }
    return source && source() == 0;
}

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
    using std::chrono::milliseconds;
    return {milliseconds(lockMs.load()), milliseconds(statementMs.load()), milliseconds(pollMs.load())};
}

void setWaitLimits(const Wait_Limits& limits)
{
    lockMs = limits.lock.count();
    statementMs = limits.statement.count();
    pollMs = limits.poll.count();
}

void setMessageLanguage(std::function<int()> languageNo)
{
    std::lock_guard lock(languageLock);
    languageSource = std::move(languageNo);
}

QString waitingText() { return text("正在等待其他工作站...", "Waiting for another station..."); }

QString lockTimeoutText(std::chrono::milliseconds waited)
{
    const QString seconds = QString::number((waited.count() + 999) / 1000);
    return text("数据库正被其他工作站使用,已等待 %1 秒仍未结束,请稍后再试!",
                "The database is in use by another station: its work did not end within %1 s. Please try again "
                "later.")
        .arg(seconds);
}

QString changedRowText()
{
    return text("其他工作站已修改或删除了这条记录,本次未保存。请重新打开后再试!",
                "Another station changed or deleted this record after it was shown here. Nothing was saved: "
                "please open it again and retry.");
}

DbError engineFailure(Engine engine, const QString& nativeCode, const QString& driverText, const QString& where)
{
    const QString why = driverText.trimmed();
    bool busy = false, damaged = false;
    if (engine == Engine::Sqlite) {
        bool isNumber = false;
        // Extended codes keep the primary code in their low byte.
        const int code = nativeCode.toInt(&isNumber) & 0xff;
        if (isNumber) {
            busy = code == 5 /* BUSY */ || code == 6 /* LOCKED */;
            damaged = code == 11 /* CORRUPT */ || code == 26 /* NOTADB */;
        }
    } else {
        busy = nativeCode == QLatin1String("55P03") /* lock not available */ ||
               nativeCode == QLatin1String("40P01") /* deadlock */;
        damaged = nativeCode == QLatin1String("XX001") /* data corrupted */ ||
                  nativeCode == QLatin1String("XX002") /* index corrupted */;
    }
    if (busy)
        return DbError(text("%1 正被其他工作站使用(%2),请稍后再试!",
                            "%1 is in use by another station (%2). Please try again later.")
                           .arg(named(engine, where), why),
                       DbFault::Busy);
    if (damaged)
        return DbError(text("%1 已损坏(%2),请恢复数据库备份!", "%1 is damaged (%2). Please restore a backup of it.")
                           .arg(named(engine, where), why),
                       DbFault::Damaged);
    static const QRegularExpression constraint(QStringLiteral("\\b((?:width|range)_[A-Za-z0-9_]+)"),
                                               QRegularExpression::CaseInsensitiveOption);
    const auto m = constraint.match(why);
    if (m.hasMatch()) {
        const QString described = describeConstraint(m.captured(1));
        if (!described.isEmpty()) return DbError(described);
    }
    return DbError(why);
}

} // namespace tessaly::db
