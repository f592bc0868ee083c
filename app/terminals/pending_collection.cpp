#include "app/terminals/pending_collection.h"

#include <QSet>

#include <mutex>

namespace tessaly::terminals {

namespace {

constexpr int kReasonWidth = 255;

// The databases (by their connection text) on which the table could not be created.
std::mutex failedLock;
QSet<QString> failedCreations;

void noteCreation(const db::Connection& cn, bool failed)
{
    std::lock_guard lock(failedLock);
    if (failed)
        failedCreations.insert(cn.connectionText());
    else
        failedCreations.remove(cn.connectionText());
}

bool creationFailed(const db::Connection& cn)
{
    std::lock_guard lock(failedLock);
    return failedCreations.contains(cn.connectionText());
}

// Creates the table unless the database has it; throws DbError with the cause when it cannot.
void createIfMissing(db::Connection& cn, const db::Table& table)
{
    // Looked up first, as the punch index is: the one statement each opening of the window costs.
    if (db::tableExists(cn, table.name)) return;
    // The one definition gives each engine its DDL; "IF NOT EXISTS" lets two stations race.
    const QString ddl = cn.engine() == db::Engine::Sqlite ? db::sqliteCreateTable(table) : db::postgresCreateTable(table);
    const QString create = QStringLiteral("CREATE TABLE ");
    if (!ddl.startsWith(create)) return;
    try {
        cn.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + ddl.mid(create.size()));
    } catch (const db::DbError& e) {
        // On the server two creations at once can collide in the catalog: the table is there.
        if (e.lost() || cn.inTransaction() || !db::tableExists(cn, table.name)) throw;
    }
}

} // namespace

const db::Table& Pending_Collections::Table()
{
    static const db::Table table = [] {
        db::Table t;
        t.name = QStringLiteral("TA_Record_Pending");
        t.columns = {{QStringLiteral("ID"), db::ColumnType::Identity},
                     {QStringLiteral("Mach_Name"), db::ColumnType::Int},
                     {QStringLiteral("Fail_Time"), db::ColumnType::NVarChar, 20},
                     {QStringLiteral("Fail_Reason"), db::ColumnType::NVarChar, kReasonWidth}};
        return t;
    }();
    return table;
}

void Pending_Collections::Create_Table(db::Connection& cn)
{
    try {
        createIfMissing(cn, Table());
        noteCreation(cn, false);
    } catch (const std::exception&) {
        noteCreation(cn, true);
    }
}

void Pending_Collections::ensureCreated()
{
    if (!creationFailed(cn_)) return;
    createIfMissing(cn_, Table());
    noteCreation(cn_, false);
}

qint64 Pending_Collections::Newest(qint32 machName)
{
    ensureCreated();
    const db::Recordset rs =
        cn_.query(QStringLiteral("SELECT MAX(ID) AS ID FROM TA_Record_Pending WHERE Mach_Name = ?"), {machName});
    return rs.isEmpty() ? 0 : rs.number(QStringLiteral("ID"));
}

qint64 Pending_Collections::Mark(qint32 machName, const QString& when)
{
    ensureCreated();
    cn_.execute(QStringLiteral("INSERT INTO TA_Record_Pending (Mach_Name, Fail_Time, Fail_Reason) VALUES (?, ?, '')"),
                {machName, when});
    // Under the Punches lock no other station inserts meanwhile: the newest row is this one.
    return cn_.query(QStringLiteral("SELECT MAX(ID) AS ID FROM TA_Record_Pending WHERE Mach_Name = ?"), {machName})
        .number(QStringLiteral("ID"));
}

void Pending_Collections::Failed(qint32 machName, const QString& when, const QString& reason, bool readNew) noexcept
{
    try {
        QString text = reason.simplified();
        if (text.size() > kReasonWidth) text = text.left(kReasonWidth - 3) + QStringLiteral("...");
        if (cn_.execute(QStringLiteral("UPDATE TA_Record_Pending SET Fail_Time = ?, Fail_Reason = ? WHERE Mach_Name = ?"),
                        {when, text, machName}) == 0 &&
            readNew)
            cn_.execute(QStringLiteral("INSERT INTO TA_Record_Pending (Mach_Name, Fail_Time, Fail_Reason) VALUES (?, ?, ?)"),
                        {machName, when, text});
    } catch (...) {
    }
}

void Pending_Collections::Clear_Seen(qint32 machName, qint64 seen, qint64 own)
{
    cn_.execute(QStringLiteral("DELETE FROM TA_Record_Pending WHERE Mach_Name = ? AND (ID <= ? OR ID = ?)"),
                {machName, seen, own});
}

std::vector<Pending_Collections::Entry> Pending_Collections::List()
{
    ensureCreated();
    std::vector<Entry> out;
    db::Recordset rs =
        cn_.query(QStringLiteral("SELECT Mach_Name, Fail_Time, Fail_Reason FROM TA_Record_Pending ORDER BY Mach_Name, ID"));
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        const auto name = static_cast<qint32>(rs.number(QStringLiteral("Mach_Name")));
        // Two stations may have written the same terminal down at once: it is listed once.
        if (!out.empty() && out.back().Mach_Name == name) continue;
        out.push_back({name, rs.text(QStringLiteral("Fail_Time")), rs.text(QStringLiteral("Fail_Reason"))});
    }
    return out;
}

} // namespace tessaly::terminals
