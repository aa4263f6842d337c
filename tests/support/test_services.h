#pragma once

#include "app/services.h"
#include "intents/link_intake.h"
#include "intents/notification_event_queue.h"
#include "intents/notification_service.h"
#include "rules/engine.h"
#include "rules/rule_results.h"
#include "store/database.h"

#include <QTemporaryDir>

namespace fw::test {

// The services of one test: a store of its own in a temporary folder (opened at first use),
// an engine of its rules, the channels, and a notification service answering on them.
struct TestServices {
    explicit TestServices(EventClock& clock = EventClock::system())
        : notifications(notificationEvents, clock) {}

    QString folder() const { return dir.path(); }
    Database& db() { return store.database(); }
    Services services() {
        return {store, engine, incoming, ruleResults, notificationEvents, notifications};
    }
    // Where received links are written, as the link receiver writes them.
    LinkIntake intake() { return LinkIntake(store, incoming); }

    QTemporaryDir dir;
    StoreHandle store{dir.path() + QStringLiteral("/db/forkwise.sqlite")};
    Engine engine{store};
    IncomingURLQueue incoming;
    RuleResultsToExecuteQueue ruleResults;
    NotificationEventQueue notificationEvents;
    NotificationService notifications;
};

}  // namespace fw::test
