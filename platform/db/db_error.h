#pragma once
#include <QString>
#include <stdexcept>

namespace tessaly::db {

// The failure of a database call. description() is the text a window shows to the operator.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& description)
        : std::runtime_error(description.toStdString()), description_(description) {}
    const QString& description() const noexcept { return description_; }

private:
    QString description_;
};

} // namespace tessaly::db
