/*
 * Provides one process-wide queue, created on first use and kept afterwards.
 */
#include "intents/notification_event_queue.h"

namespace fw {

NotificationEventQueue& NotificationEventQueue::_singleton() {
    static auto* instance = new NotificationEventQueue;
    return *instance;
}

}  // namespace fw
