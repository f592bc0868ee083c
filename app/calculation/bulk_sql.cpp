#include "app/calculation/bulk_sql.h"

#include <algorithm>
#include <map>

namespace tessaly::calculation {
namespace {

constexpr int kMaxValues = 900;

QString marks(int n)
{
    QString s;
    s.reserve(n * 2);
    for (int k = 0; k < n; ++k) s += k ? QStringLiteral(",?") : QStringLiteral("?");
    return s;
}

} // namespace

Bulk_Insert::Bulk_Insert(db::Connection& cn, const QString& table, const QStringList& columns)
    : cn_(cn),
      head_(QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table, columns.join(QLatin1Char(',')))),
      rowMarks_(QLatin1Char('(') + marks(static_cast<int>(columns.size())) + QLatin1Char(')')),
      columns_(static_cast<int>(columns.size())),
      rowsPerChunk_(std::max(1, kMaxValues / std::max(1, columns_)))
{
}

void Bulk_Insert::add(const QVariantList& row)
{
    values_ << row;
    if (++queued_ >= rowsPerChunk_) flush();
}

void Bulk_Insert::flush()
{
    if (queued_ == 0) return;
    QString sql = head_;
    sql.reserve(head_.size() + queued_ * (rowMarks_.size() + 1));
    for (int k = 0; k < queued_; ++k) {
        if (k) sql += QLatin1Char(',');
        sql += rowMarks_;
    }
    queued_ = 0;
    QVariantList values;
    values.swap(values_);
    cn_.execute(sql, values);
}

void Update_Punch_States(db::Connection& cn, const std::vector<calc::PunchState>& states,
                         const std::unordered_map<int, int>& stored)
{
    std::unordered_map<int, int> last;
    last.reserve(states.size());
    for (const calc::PunchState& s : states) last[s.ID] = s.R_State;
    std::map<int, std::vector<int>> byState;
    for (const auto& [id, state] : last) {
        const auto it = stored.find(id);
        if (it != stored.end() && it->second == state) continue;
        byState[state].push_back(id);
    }
    for (auto& [state, ids] : byState) {
        std::sort(ids.begin(), ids.end());
        for (std::size_t k = 0; k < ids.size(); k += kMaxValues - 1) {
            const std::size_t n = std::min<std::size_t>(kMaxValues - 1, ids.size() - k);
            QVariantList params{state};
            for (std::size_t j = 0; j < n; ++j) params << ids[k + j];
            cn.execute(QStringLiteral("UPDATE TA_Record_Info SET R_State = ? WHERE ID IN (%1)").arg(marks(static_cast<int>(n))),
                       params);
        }
    }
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
