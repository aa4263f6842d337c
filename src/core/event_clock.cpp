/*
 * Implements EventClock on top of QTimer, whose context argument drops the pending work once that
 * object is destroyed; one shared instance serves all callers.
 */
#include "core/event_clock.h"

#include <QTimer>

namespace fw {

namespace {
class SystemEventClock final : public EventClock {
public:
    void singleShot(std::chrono::milliseconds delay, QObject* context,
                    std::function<void()> work) override {
        QTimer::singleShot(delay, context, std::move(work));
    }
};
}  // namespace

EventClock& EventClock::system() {
    static SystemEventClock clock;  // stateless
    return clock;
}

}  // namespace fw
