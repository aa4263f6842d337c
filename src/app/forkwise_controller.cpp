#include "app/forkwise_controller.h"

#include "intents/link_intake.h"
#include "intents/notification_event_queue.h"
#include "intents/url_intent_store.h"
#include "rules/engine.h"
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

ForkwiseController::~ForkwiseController() {
    dispose();
}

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
        runRulesAndHandleResults(DatabaseSingleton::database(), intent, {RuleTriggers::urlAdded});
    } catch (const std::exception& error) {
        consoleError(error);
    }
    emit linkHandled(url);
}

void ForkwiseController::runRulesAndHandleResults(Database& db, URLIntent& intent,
                                                  const std::vector<RuleTriggers>& triggers) {
    const URLIntent before = intent;
    RuleResultsForUrlIntent results;
    try {
        results = Engine::instance().runRules(intent, triggers);
    } catch (const RuleEvaluationException& error) {
        // A broken rule must not cost the user the link: keep it as it came in (a new link as
        // pending; an intent already stored stays as stored).
        consoleError(error);
        intent = before;
        if (!intent.isStored()) {
            intent_store::store(db, intent);
        }
        return;
    }
    handleRuleResults(db, intent, results);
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
                runRulesAndHandleResults(db, intent, {RuleTriggers::urlUnsnoozed});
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
