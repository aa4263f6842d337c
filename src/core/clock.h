#pragma once

#include <QDateTime>

#include <cstdint>
#include <optional>

namespace fw {

// Microseconds since 1970-01-01T00:00Z: the one time representation of the core.
using Micros = std::int64_t;

constexpr Micros kMicrosPerSecond = 1'000'000;
constexpr Micros kMicrosPerMinute = 60 * kMicrosPerSecond;
constexpr Micros kMicrosPerHour = 60 * kMicrosPerMinute;

// The program's single source of "now". Tests and `forkwisectl --at` fix it.
class Clock {
public:
    static Micros now();
    static void setFixed(std::optional<Micros> fixed);
    static bool isFixed();
};

// Local date-time conversions (system time zone) at the UI and parsing edges.
QDateTime toLocalDateTime(Micros micros);
Micros fromDateTime(const QDateTime& dateTime);

}  // namespace fw
