#pragma once
#include <QString>
#include <stdexcept>

namespace tessaly::db {

// What went wrong, where a caller acts on it: a busy database is waited for or retried later,
// a damaged one is restored from a backup, a row another station changed since it was loaded is
// loaded again, a lost server connection is taken up again by the next action, a full disk or a
// database that may not be written is put right outside the program; anything else is shown as
// it is.
enum class DbFault { Other, Busy, Damaged, Changed, Lost, Full, ReadOnly };

// The failure of a database call. description() is the text a window shows to the operator.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& description, DbFault fault = DbFault::Other)
        : std::runtime_error(description.toStdString()), description_(description), fault_(fault) {}
    const QString& description() const noexcept { return description_; }
    DbFault fault() const noexcept { return fault_; }
    bool busy() const noexcept { return fault_ == DbFault::Busy; }
    bool damaged() const noexcept { return fault_ == DbFault::Damaged; }
    bool changed() const noexcept { return fault_ == DbFault::Changed; }
    bool lost() const noexcept { return fault_ == DbFault::Lost; }

private:
    QString description_;
    DbFault fault_;
};

} // namespace tessaly::db
