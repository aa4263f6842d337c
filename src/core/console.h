#pragma once

#include <QString>

#include <cstdio>
#include <exception>

namespace fw {

// One line on the console (stderr): how background flows report what they skipped or what
// failed. There is no log file and there are no levels.
inline void consoleLine(const QString& line) {
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

inline void consoleError(const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    std::fflush(stderr);
}

}  // namespace fw
