#include "app/forkwise_controller.h"

#include "intents/fetch_preview.h"
#include "intents/link_intake.h"
#include "intents/notification_event_queue.h"
#include "intents/notification_service.h"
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
        this, [this](const NotificationEventQueueItem& item) { onNotificationEvent(item); });
}

void ForkwiseController::onNotificationEvent(const NotificationEventQueueItem& item) {
    if (item.closed) {
        return;
    }
    // "Show Forkwise", "Focus Forkwise" and a click on the notification itself bring the main
    // window forward. "openUrl" carries item.urlId (none when the link was not stored yet) and
    // item.url for opening the link in its selected browser.
    if (item.actionId == QLatin1String(kFocusForkwiseAction) ||
        item.actionId == QLatin1String(kOpenForkwiseAction) ||
        item.actionId == QLatin1String(kBodyClickAction)) {
        emit showWindowRequested(true);
    }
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
        handleRuleResults(db, intent, results, [this, url]() { emit linkHandled(url); });
    } catch (const std::exception& error) {  // the store could not be opened
        consoleError(error);
        emit linkHandled(url);
    }
}

void ForkwiseController::handleRuleResults(Database& db, URLIntent& intent,
                                           RuleResultsForUrlIntent results,
                                           std::function<void()> done) {
    // An error ends the handling of this link only.
    auto rest = [this, &db, done](URLIntent& target, const RuleResultsForUrlIntent& flags) {
        try {
            _handleRuleResultsAfterCard(db, target, flags);
        } catch (const std::exception& error) {
            consoleError(error);
        }
        if (done) {
            done();
        }
    };
    if (!results.getSocialMediaCard) {
        rest(intent, results);
        return;
    }
    auto card = std::make_shared<URLIntent>(intent);
    fetchPreview(card, this, [card, results, rest](PreviewResult preview) mutable {
        if (preview.error) {
            std::fprintf(stderr, "Failure when: fetchSocialMediaCard\n%s\n",
                         preview.error->toLocal8Bit().constData());
            std::fflush(stderr);
        } else if (preview.filled) {
            results.saveChanges = true;
        }
        // A page without a card (an archive, a video, a page over the size limit) keeps the
        // link's own saveChanges: the link is stored without a card rather than dropped.
        rest(*card, results);
    });
}

void ForkwiseController::_handleRuleResultsAfterCard(Database& db, URLIntent& intent,
                                                     RuleResultsForUrlIntent results) {
    if (results.showNotificationMessage) {
        showNotification(intent, ++m_notificationCounter);
    }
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
