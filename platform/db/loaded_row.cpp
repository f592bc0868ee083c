/*
 * Keeps the values a query gave when a window loaded it and compares them with a fresh reading
 * before a save. Loaded_Row builds a one-row query and leaves running and comparing it to
 * Loaded_Rows, while checkShownNames tests a list of keys and names without an earlier reading. A
 * mismatch ends in throwChanged, so the check has to run before the write and in the same
 * transaction.
 */
#include "loaded_row.h"
#include "bulk_write.h"

#include <QHash>

namespace tessaly::db {

namespace {

std::vector<std::vector<QVariant>> allRows(Connection& c, const QString& sql, const QVariantList& params)
{
    const Recordset rs = c.query(sql, params);
    std::vector<std::vector<QVariant>> rows;
    rows.reserve(static_cast<size_t>(rs.recordCount()));
    for (int r = 0; r < rs.recordCount(); ++r) rows.push_back(rs.row(r));
    return rows;
}

// The null states must agree too, so a cell that went from NULL to a value counts as changed even
// where == would call the two equal.
bool same(const QVariant& a, const QVariant& b) { return a.isNull() == b.isNull() && a == b; }

} // namespace

Loaded_Rows Loaded_Rows::read(Connection& c, const QString& sql, const QVariantList& params)
{
    Loaded_Rows loaded;
    loaded.sql_ = sql;
    loaded.params_ = params;
    loaded.rows_ = allRows(c, sql, params);
    return loaded;
}

void Loaded_Rows::checkUnchanged(Connection& c) const
{
    if (sql_.isEmpty()) throwChanged();
    // Rows are compared by position, so a query without ORDER BY may seem changed when only the
    // order differs.
    const std::vector<std::vector<QVariant>> now = allRows(c, sql_, params_);
    if (now.size() != rows_.size()) throwChanged();
    for (size_t r = 0; r < now.size(); ++r) {
        if (now[r].size() != rows_[r].size()) throwChanged();
        for (size_t k = 0; k < now[r].size(); ++k)
            if (!same(now[r][k], rows_[r][k])) throwChanged();
    }
}

Loaded_Row Loaded_Row::read(Connection& c, const QString& table, const QString& key, const QVariant& id,
                            const QStringList& columns, const QString& live)
{
    Loaded_Row row;
    row.columns_ = columns;
    row.id_ = id;
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(columns.join(QStringLiteral(", ")), table, key);
    // The brackets keep an OR inside live from widening the key condition.
    if (!live.isEmpty()) sql += QStringLiteral(" AND (%1)").arg(live);
    row.rows_ = Loaded_Rows::read(c, sql, {id});
    return row;
}

QVariant Loaded_Row::value(const QString& column) const
{
    if (!rows_.empty()) {
        const std::vector<QVariant>& values = rows_.rows().front();
        for (int k = 0; k < columns_.size() && k < static_cast<int>(values.size()); ++k)
            if (columns_[k].compare(column, Qt::CaseInsensitive) == 0) return values[static_cast<size_t>(k)];
    }
    throw DbError(messageText("读入的记录中没有 \"%1\" 列。", "The loaded row has no column \"%1\".").arg(column));
}

void Loaded_Row::checkUnchanged(Connection& c) const
{
    // A row missing when loaded is never saved over.
    if (rows_.empty()) throwChanged();
    rows_.checkUnchanged(c);
}

void checkShownNames(Connection& c, const QString& table, const QString& key, const QString& nameColumn,
                     const std::vector<Shown_Name>& shown, const QString& live)
{
    if (shown.empty()) return;
    std::vector<qint64> keys;
    keys.reserve(shown.size());
    for (const Shown_Name& s : shown) keys.push_back(s.id);
    // The four-argument arg() fills all markers in one pass, so the %1 put in for %4 survives into
    // the text runForKeys receives.
    QString sql = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 IN (%4)").arg(key, nameColumn, table, QStringLiteral("%1"));
    if (!live.isEmpty()) sql += QStringLiteral(" AND (%1)").arg(live);
    // Keyed by id, so a key that appears twice in shown is simply looked up twice.
    QHash<qint64, QString> now;
    runForKeys(c, sql, {}, keys, 1024, [&](const RowReader& r) { now.insert(r.integer(0), r.text(1)); });
    for (const Shown_Name& s : shown) {
        const auto it = now.constFind(s.id);
        // The name as stored, byte for byte: a change of case is a change the operator did not see.
        if (it == now.constEnd() || *it != s.name) throwChanged();
    }
}

void throwChanged() { throw DbError(changedRowText(), DbFault::Changed); }

void requireOneRow(int affected)
{
    if (affected != 1) throwChanged();
}

} // namespace tessaly::db
