#pragma once

#include "browsers/browser.h"
#include "browsers/browser_list.h"
#include "core/subscription.h"
#include "intents/notification_event_queue.h"
#include "intents/url_intent.h"
#include "rules/rule.h"
#include "rules/rule_results.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace fw {

class Database;

// The program's link processing: turns every incoming link into an intent, acts on rule
// results, and wakes snoozed links once their time has come.
class ForkwiseController : public QObject {
    Q_OBJECT
public:
    explicit ForkwiseController(QObject* parent = nullptr);
    ~ForkwiseController() override;

    // Each subscribes once; a second call does nothing while the first subscription lives.
    void autoAddUrlIntents();
    void autoRuleResultsHandler();
    void notificationEventHandler();
    void startTick(std::chrono::milliseconds interval = std::chrono::minutes(1));
    // Cancels the subscriptions and the tick.
    void dispose();

    // Runs the rules on the intent and acts on what they decided. When a rule cannot be
    // evaluated the error goes to the console and the link is kept as it was before the run:
    // a new link is stored as pending rather than lost. `done` runs once at the end.
    void runRulesAndHandleResults(Database& db, URLIntent& intent,
                                  const std::vector<RuleTriggers>& triggers,
                                  std::function<void()> done = {});
    // Acts on the flags in their fixed order. Fetching the preview card waits for the network,
    // so the rest may run on a later turn, on a copy of `intent`; `done` runs once at the end.
    void handleRuleResults(Database& db, URLIntent& intent, RuleResultsForUrlIntent results,
                           std::function<void()> done = {});
    void _tick();

    // Runs `use` with the browser cache: the first browser list this controller received, kept
    // for the rest of the process (a later refresh does not replace it). Waits for that list.
    void withBrowsers(std::function<void(const std::vector<Browser>&)> use);

signals:
    void showWindowRequested(bool takeFocus);
    // After the handling of one link or one tick ended (successfully or not); for tests.
    void linkHandled(const QString& url);
    void tickFinished();

private:
    void onIncomingUrl(const QString& url);
    void onNotificationEvent(const NotificationEventQueueItem& item);
    void _handleRuleResultsAfterCard(Database& db, std::shared_ptr<URLIntent> intent,
                                     RuleResultsForUrlIntent results, std::function<void()> done);
    void _openFromNotification(const NotificationEventQueueItem& item);

    Subscription m_incomingSubscription;
    Subscription m_ruleResultsSubscription;
    Subscription m_notificationSubscription;
    QTimer m_tickTimer;
    int m_notificationCounter = 0;
    // Made at first use, so that only a program that opens links discovers browsers.
    std::unique_ptr<FirstBrowserList> m_browsers;
};

}  // namespace fw
