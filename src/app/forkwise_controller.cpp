#include "app/forkwise_controller.h"
#include "core/console.h"

#include "browsers/browser_list.h"
#include "browsers/open_url_in_browser.h"
#include "intents/fetch_preview.h"
#include "intents/link_intake.h"
#include "intents/notification_event_queue.h"
#include "intents/notification_service.h"
#include "intents/url_intent_store.h"
#include "rules/engine.h"
#include "store/database.h"

#include <cstdio>

namespace fw {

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
    } else if (item.actionId == QLatin1String(kOpenUrlAction)) {
        _openFromNotification(item);
    }
}

void ForkwiseController::_openFromNotification(const NotificationEventQueueItem& item) {
    try {
        Database& db = DatabaseSingleton::database();
        std::optional<URLIntent> found;
        if (item.urlId) {
            found = intent_store::findById(db, *item.urlId);
        }
        if (!found) {
            // Raised before the link was stored: the newest record of that link is the one.
            found = intent_store::findNewestByUrl(db, item.url);
        }
        if (!found) {
            std::fprintf(stderr, "The link of notification %d is no longer stored: %s\n",
                         item.notificationId, item.url.toLocal8Bit().constData());
            return;
        }
        auto intent = std::make_shared<URLIntent>(std::move(*found));
        withBrowsers([intent](const std::vector<Browser>& browsers) {
            try {
                const SelectedBrowser selected = loadSelectedBrowser(*intent, browsers);
                if (selected.browser) {
                    openURLInBrowser(DatabaseSingleton::database(), *intent, *selected.browser,
                                     selected.profile);
                }
            } catch (const std::exception& error) {
                consoleError(error);
            }
        });
    } catch (const std::exception& error) {
        consoleError(error);
    }
}

void ForkwiseController::withBrowsers(std::function<void(const std::vector<Browser>&)> use) {
    if (!m_browsers) {
        m_browsers = std::make_unique<FirstBrowserList>(BrowsersPubSubReplay::instance());
    }
    m_browsers->use(std::move(use));
}

void ForkwiseController::startTick(std::chrono::milliseconds interval) {
    m_tickTimer.start(interval);
}

void ForkwiseController::dispose() {
    m_incomingSubscription.cancel();
    m_ruleResultsSubscription.cancel();
    m_notificationSubscription.cancel();
    m_browsers.reset();
    m_tickTimer.stop();
}

void ForkwiseController::onIncomingUrl(const QString& url) {
    URLIntent intent(url);
    try {
        Database& db = DatabaseSingleton::database();
        runRulesAndHandleResults(db, intent, {RuleTriggers::urlAdded},
                                 [this, url]() { emit linkHandled(url); });
    } catch (const std::exception& error) {  // the store could not be opened
        consoleError(error);
        emit linkHandled(url);
    }
}

void ForkwiseController::runRulesAndHandleResults(Database& db, URLIntent& intent,
                                                  const std::vector<RuleTriggers>& triggers,
                                                  std::function<void()> done) {
    const URLIntent before = intent;
    RuleResultsForUrlIntent results;
    try {
        results = Engine::instance().runRules(intent, triggers);
    } catch (const RuleEvaluationException& error) {
        // A broken rule must not cost the user the link: keep it as it came in (a new link as
        // pending; an intent already stored stays as stored).
        consoleError(error);
        intent = before;
        try {
            if (!intent.isStored()) {
                intent_store::store(db, intent);
            }
        } catch (const std::exception& storeError) {
            consoleError(storeError);
        }
        if (done) {
            done();
        }
        return;
    }
    handleRuleResults(db, intent, results, std::move(done));
}

void ForkwiseController::handleRuleResults(Database& db, URLIntent& intent,
                                           RuleResultsForUrlIntent results,
                                           std::function<void()> done) {
    // The steps after the card may wait (network, browser list), so they work on a shared copy.
    auto working = std::make_shared<URLIntent>(intent);
    auto rest = [this, &db, done](std::shared_ptr<URLIntent> target,
                                  const RuleResultsForUrlIntent& flags) {
        _handleRuleResultsAfterCard(db, std::move(target), flags, done);
    };
    if (!results.getSocialMediaCard) {
        rest(working, results);
        intent = *working;  // what was stored, with its id, for callers that go on with it
        return;
    }
    fetchPreview(working, this, [working, results, rest](PreviewResult preview) mutable {
        if (preview.error) {
            std::fprintf(stderr, "Failure when: fetchSocialMediaCard\n%s\n",
                         preview.error->toLocal8Bit().constData());
            std::fflush(stderr);
        } else if (preview.filled) {
            results.saveChanges = true;
        }
        // A page without a card (an archive, a video, a page over the size limit) keeps the
        // link's own saveChanges: the link is stored without a card rather than dropped.
        rest(working, results);
    });
}

void ForkwiseController::_handleRuleResultsAfterCard(Database& db,
                                                     std::shared_ptr<URLIntent> intent,
                                                     RuleResultsForUrlIntent results,
                                                     std::function<void()> done) {
    // An error ends the handling of this link only.
    auto finish = [done]() {
        if (done) {
            done();
        }
    };
    auto store = [&db, intent, results, finish]() {
        try {
            if (!results.ignoreAdd && results.saveChanges) {
                intent_store::store(db, *intent);
            }
        } catch (const std::exception& error) {
            consoleError(error);
        }
        finish();
    };
    try {
        if (results.showNotificationMessage) {
            showNotification(*intent, ++m_notificationCounter);
        }
        if (results.showWindowAndTakeFocus) {
            emit showWindowRequested(true);
        } else if (results.showWindow) {
            emit showWindowRequested(false);
        }
        if (results.promptOpen) {
            // Until the prompt window exists, the pending list is where the user decides: the
            // window comes up without focus and the link is kept pending, never dropped.
            emit showWindowRequested(false);
            intent_store::store(db, *intent);
            finish();
            return;
        }
        if (!results.immediatelyOpen) {
            store();
            return;
        }
    } catch (const std::exception& error) {
        consoleError(error);
        finish();
        return;
    }
    withBrowsers([&db, intent, store](const std::vector<Browser>& browsers) {
        try {
            const SelectedBrowser selected = loadSelectedBrowser(*intent, browsers);
            if (selected.browser) {
                // Starts the browser first, then stores the intent as seen with its entry.
                openURLInBrowser(db, *intent, *selected.browser, selected.profile);
            }
        } catch (const std::exception& error) {
            consoleError(error);
        }
        store();
    });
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
