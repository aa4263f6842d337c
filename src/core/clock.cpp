#include "core/clock.h"

#include <atomic>
#include <chrono>

namespace fw {

namespace {
// Set only by tests and the command line's --at before any work starts.
std::atomic<bool> g_fixedSet{false};
std::atomic<Micros> g_fixed{0};
}  // namespace

Micros Clock::now() {
    if (g_fixedSet.load(std::memory_order_acquire)) {
        return g_fixed.load(std::memory_order_relaxed);
    }
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

void Clock::setFixed(std::optional<Micros> fixed) {
    g_fixed.store(fixed.value_or(0), std::memory_order_relaxed);
    g_fixedSet.store(fixed.has_value(), std::memory_order_release);
}

bool Clock::isFixed() {
    return g_fixedSet.load(std::memory_order_acquire);
}

QDateTime toLocalDateTime(Micros micros) {
    // Floor division keeps instants before 1970 on the right millisecond.
    Micros ms = micros / 1000;
    if (micros % 1000 < 0) {
        --ms;
    }
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

Micros fromDateTime(const QDateTime& dateTime) {
    return dateTime.toMSecsSinceEpoch() * 1000;
}

}  // namespace fw
