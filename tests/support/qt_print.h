#pragma once

#include <QString>

#include <ostream>

// Test failures show texts as texts, not as lists of UTF-16 code units. Lists of texts print
// through this too.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
