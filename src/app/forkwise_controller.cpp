#include "app/forkwise_controller.h"

#include "intents/link_intake.h"
#include "intents/notification_event_queue.h"
#include "intents/url_intent_store.h"
#include "store/database.h"

#include <cstdio>

namespace fw {

namespace {
void consoleError(const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    std::fflush(stderr);
}
}  // namespace

ForkwiseController::ForkwiseController(QObject* parent) : QObject(parent) {
    connect(&m_tickTimer, &QTimer::timeout, this, &ForkwiseController::_tick);
}

ForkwiseController::~ForkwiseController() { dispose(); }

void ForkwiseController::autoAddUrlIntents() {
    if (m_incomingSubscription.active()) {
        return;
    }
    m_incomingSubscription = IncomingURLQueue::_singleton().queue.subscribe(
        this, [this](const QString& url) { onIncomingUrl(url); });
}

void ForkwiseController::autoRuleResultsHandler() {
    if (m_ruleResultsSubscription.active()) {
        return;
    }
    m_ruleResultsSubscription = RuleResultsToExecuteQueue::_singleton().queue.subscribe(
        this, [this](const RuleResultsToExecuteQueueItem& item) {
            try {
                URLIntent intent = item.intent;
                handleRuleResults(DatabaseSingleton::database(), intent, item.results);
            } catch (const std::exception& error) {
                consoleError(error);
            }
        });
}

void ForkwiseController::notificationEventHandler() {
    if (m_notificationSubscription.active()) {
        return;
    }
    m_notificationSubscription = NotificationEventQueue::_singleton().queue.subscribe(
        this, [](const NotificationEventQueueItem&) {});
}

void ForkwiseController::startTick(std::chrono::milliseconds interval) {
    m_tickTimer.start(interval);
}

void ForkwiseController::dispose() {
    m_incomingSubscription.cancel();
    m_ruleResultsSubscription.cancel();
    m_notificationSubscription.cancel();
    m_tickTimer.stop();
}

void ForkwiseController::onIncomingUrl(const QString& url) {
    URLIntent intent(url);
    try {
        Database& db = DatabaseSingleton::database();
        // Until rules exist, every new link is kept as it came: pending.
        RuleResultsForUrlIntent results;
        results.saveChanges = true;
        handleRuleResults(db, intent, results);
    } catch (const std::exception& error) {
        consoleError(error);
    }
    emit linkHandled(url);
}

void ForkwiseController::handleRuleResults(Database& db, URLIntent& intent,
                                           RuleResultsForUrlIntent results) {
    if (results.showWindowAndTakeFocus) {
        emit showWindowRequested(true);
    } else if (results.showWindow) {
        emit showWindowRequested(false);
    }
    if (!results.ignoreAdd && results.saveChanges) {
        intent_store::store(db, intent);
    }
}

void ForkwiseController::_tick() {
    try {
        Database& db = DatabaseSingleton::database();
        const Micros now = Clock::now();
        for (URLIntent& intent : intent_store::expired(db, now)) {
            try {
                intent.snoozeTime(std::nullopt);
                URLIntentAction entry;
                entry.action = URLIntentActions::restored;
                intent_store::recordAction(db, intent, std::move(entry));
            } catch (const std::exception& error) {
                consoleError(error);
            }
        }
    } catch (const std::exception& error) {
        consoleError(error);
    }
    emit tickFinished();
}

}  // namespace fw
