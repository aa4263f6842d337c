#pragma once

#include <QString>

#include <stdexcept>

namespace fw {

// Any failure of the object store: opening, reading or writing.
class StoreError : public std::runtime_error {
public:
    explicit StoreError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

}  // namespace fw
