#pragma once
// Statements of the result storage written in chunks: many rows per insert, many keys per
// update or delete, every value bound. A chunk stays below 900 bound values, which both
// engines accept.

#include "app/calculation/engine/rows.h"
#include "platform/db/connection.h"

#include <unordered_map>
#include <vector>

namespace tessaly::calculation {

class Bulk_Insert {
public:
    Bulk_Insert(db::Connection& cn, const QString& table, const QStringList& columns);
    // Queues one row (one value per column); full chunks are written at once.
    void add(const QVariantList& row);
    // Writes what is queued.
    void flush();

private:
    db::Connection& cn_;
    QString head_;
    QString rowMarks_;
    int columns_ = 0;
    int rowsPerChunk_ = 1;
    int queued_ = 0;
    QVariantList values_;
};

// Writes R_State for each punch, in call order (a later pair of the same punch wins); a punch
// whose stored state is already the new one is left alone.
void Update_Punch_States(db::Connection& cn, const std::vector<calc::PunchState>& states,
                         const std::unordered_map<int, int>& stored);

// Deletes the rows of the staff numbers whose date column lies from..to (texts, both included).
void Delete_Staff_Range(db::Connection& cn, const QString& table, const QString& from, const QString& to,
                        const std::vector<qint64>& staffNumbers);

} // namespace tessaly::calculation
