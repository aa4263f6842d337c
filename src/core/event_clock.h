#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace fw {

// The waits of the event loop as a service. The program waits with QTimer; tests hand in a clock
// they move themselves, so that a pause of seconds takes none and its length is checked exactly.
class EventClock {
public:
    virtual ~EventClock() = default;
    // Runs `work` on `context`'s thread once `delay` has passed, unless `context` is gone by then.
    virtual void singleShot(std::chrono::milliseconds delay, QObject* context,
                            std::function<void()> work) = 0;

    // The event loop's own timers.
    static EventClock& system();
};

}  // namespace fw
