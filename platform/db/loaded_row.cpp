#include "loaded_row.h"

namespace tessaly::db {

namespace {

std::vector<QVariant> currentValues(Connection& c, const QString& sql, const QVariant& id)
{
    const Recordset rs = c.query(sql, {id});
    if (rs.isEmpty()) return {};
    return rs.row(0);
}

} // namespace

Loaded_Row Loaded_Row::read(Connection& c, const QString& table, const QString& key, const QVariant& id,
                            const QStringList& columns, const QString& live)
{
    Loaded_Row row;
    row.columns_ = columns;
    row.id_ = id;
    row.sql_ = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(columns.join(QStringLiteral(", ")), table, key);
    if (!live.isEmpty()) row.sql_ += QStringLiteral(" AND (%1)").arg(live);
    row.values_ = currentValues(c, row.sql_, id);
    return row;
}

QVariant Loaded_Row::value(const QString& column) const
{
    for (int k = 0; k < columns_.size() && k < static_cast<int>(values_.size()); ++k)
        if (columns_[k].compare(column, Qt::CaseInsensitive) == 0) return values_[static_cast<size_t>(k)];
    throw DbError(QStringLiteral("The loaded row has no column \"%1\".").arg(column));
}

void Loaded_Row::checkUnchanged(Connection& c) const
{
    if (sql_.isEmpty()) throwChanged();
    const std::vector<QVariant> now = currentValues(c, sql_, id_);
    if (now.empty() || now.size() != values_.size()) throwChanged();
    for (size_t k = 0; k < now.size(); ++k) {
        const QVariant& a = now[k];
        const QVariant& b = values_[k];
        if (a.isNull() != b.isNull() || a != b) throwChanged();
    }
}

void throwChanged() { throw DbError(changedRowText(), DbFault::Changed); }

void requireOneRow(int affected)
{
    if (affected != 1) throwChanged();
}

} // namespace tessaly::db
