#include "app/calculation/bulk_sql.h"

#include <algorithm>

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>

#include <sqlite3.h>

namespace tessaly::calculation {
namespace {

constexpr int kMaxValues = 120;

QString marks(int n)
{
    QString s;
    s.reserve(n * 2);
    for (int k = 0; k < n; ++k) s += k ? QStringLiteral(",?") : QStringLiteral("?");
    return s;
}

} // namespace

namespace {

db::DbError describedError(const QString& driverText)
{
    const QString why = driverText.trimmed();
    static const QRegularExpression constraint(QStringLiteral("\\b((?:width|range)_[A-Za-z0-9_]+)"),
                                               QRegularExpression::CaseInsensitiveOption);
    const auto m = constraint.match(why);
    const QString described = m.hasMatch() ? db::describeConstraint(m.captured(1)) : QString();
    return db::DbError(described.isEmpty() ? why : described);
}

sqlite3* sqliteHandle(db::Connection& cn)
{
    if (cn.engine() != db::Engine::Sqlite) return nullptr;
    const QVariant h = cn.database().driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(h.data());
}

class Sqlite_Row : public Row_Reader {
public:
    explicit Sqlite_Row(sqlite3_stmt* st) : st_(st) {}
    qint64 integer(int col) const override { return sqlite3_column_int64(st_, col); }
    std::string utf8(int col) const override
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, col))) : std::string();
    }

private:
    sqlite3_stmt* st_;
};

class Driver_Row : public Row_Reader {
public:
    explicit Driver_Row(const QSqlQuery& q) : q_(q) {}
    qint64 integer(int col) const override { return q_.value(col).toLongLong(); }
    std::string utf8(int col) const override { return q_.value(col).toString().toStdString(); }

private:
    const QSqlQuery& q_;
};

} // namespace

Statement::Statement(db::Connection& cn, const QString& sql) : cn_(cn), sql_(sql) {}

Statement::~Statement()
{
    if (sqlite_) sqlite3_finalize(static_cast<sqlite3_stmt*>(sqlite_));
}

void Statement::prepare()
{
    prepared_ = true;
    if (sqlite3* h = sqliteHandle(cn_)) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, sql_.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            throw describedError(QString::fromUtf8(sqlite3_errmsg(h)));
        sqlite_ = st;
        return;
    }
    query_ = QSqlQuery(cn_.database());
    query_.setForwardOnly(true);
    if (!query_.prepare(sql_)) throw describedError(query_.lastError().text());
}

void Statement::run(const QVariantList& values, const std::function<void(const Row_Reader&)>& row)
{
    if (!cn_.isOpen()) throw db::DbError(QStringLiteral("The database connection is not open."));
    if (!prepared_) prepare();
    if (auto* st = static_cast<sqlite3_stmt*>(sqlite_)) {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        auto fail = [st] {
            const QString why = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(st)));
            sqlite3_reset(st);
            return describedError(why);
        };
        for (int k = 0; k < values.size(); ++k) {
            const QVariant& v = values[k];
            int rc = SQLITE_OK;
            const int type = v.typeId();
            if (v.isNull())
                rc = sqlite3_bind_null(st, k + 1);
            else if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Bool || type == QMetaType::UInt)
                rc = sqlite3_bind_int64(st, k + 1, v.toLongLong());
            else {
                const QByteArray text = v.toString().toUtf8();
                rc = sqlite3_bind_text(st, k + 1, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            }
            if (rc != SQLITE_OK) throw fail();
        }
        const Sqlite_Row reader(st);
        for (;;) {
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) throw fail();
            if (row) row(reader);
        }
        sqlite3_reset(st);
        return;
    }
    for (int k = 0; k < values.size(); ++k) query_.bindValue(k, values[k]);
    if (!query_.exec()) throw describedError(query_.lastError().text());
    if (query_.isSelect()) {
        const Driver_Row reader(query_);
        while (query_.next())
            if (row) row(reader);
        if (query_.lastError().isValid()) throw describedError(query_.lastError().text());
    }
    query_.finish();
}

Bulk_Insert::Bulk_Insert(db::Connection& cn, const QString& table, const QStringList& columns)
    : statement_(cn, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                         .arg(table, columns.join(QLatin1Char(',')), marks(static_cast<int>(columns.size()))))
{
}

void Update_Punch_States(db::Connection& cn, const std::vector<calc::PunchState>& states,
                         const std::unordered_map<int, int>& stored)
{
    std::unordered_map<int, int> last;
    last.reserve(states.size());
    for (const calc::PunchState& s : states) last[s.ID] = s.R_State;
    std::vector<std::pair<int, int>> changes;
    for (const auto& [id, state] : last) {
        const auto it = stored.find(id);
        if (it == stored.end() || it->second != state) changes.emplace_back(id, state);
    }
    std::sort(changes.begin(), changes.end());
    Statement update(cn, QStringLiteral("UPDATE TA_Record_Info SET R_State = ? WHERE ID = ?"));
    for (const auto& [id, state] : changes) update.run({state, id});
}

void Delete_Staff_Range(db::Connection& cn, const QString& table, const QString& from, const QString& to,
                        const std::vector<qint64>& staffNumbers)
{
    const std::size_t chunk = kMaxValues - 2;
    for (std::size_t k = 0; k < staffNumbers.size(); k += chunk) {
        const std::size_t n = std::min(chunk, staffNumbers.size() - k);
        QVariantList params{from, to};
        for (std::size_t j = 0; j < n; ++j) params << staffNumbers[k + j];
        cn.execute(QStringLiteral("DELETE FROM %1 WHERE QJ_Date >= ? AND QJ_Date <= ? AND Per_Code IN (%2)")
                       .arg(table, marks(static_cast<int>(n))),
                   params);
    }
}

} // namespace tessaly::calculation
