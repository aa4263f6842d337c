#pragma once

#include <QString>

#include <cstdio>

namespace fw {

// One line on the console (stderr), the way background flows report what they skipped.
inline void consoleLine(const QString& line) {
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

}  // namespace fw
