#pragma once

#include <QString>

#include <stdexcept>

namespace fw {

// Any failure of the object store: opening, reading or writing.
class StoreError : public std::runtime_error {
public:
    // `code`: SQLite's (extended) result code, 0 when the failure did not come from SQLite.
    explicit StoreError(const QString& message, int code = 0)
        : std::runtime_error(message.toStdString()), m_code(code) {}
    QString message() const { return QString::fromStdString(what()); }
    int code() const { return m_code; }

private:
    int m_code = 0;
};

}  // namespace fw
