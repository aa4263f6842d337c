#pragma once

#include "core/subscription.h"
#include "intents/url_intent.h"
#include "rules/rule.h"
#include "rules/rule_results.h"

#include <QObject>
#include <QTimer>

#include <chrono>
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
    // a new link is stored as pending rather than lost.
    void runRulesAndHandleResults(Database& db, URLIntent& intent,
                                  const std::vector<RuleTriggers>& triggers);
    void handleRuleResults(Database& db, URLIntent& intent, RuleResultsForUrlIntent results);
    void _tick();

signals:
    void showWindowRequested(bool takeFocus);
    // After the handling of one link or one tick ended (successfully or not); for tests.
    void linkHandled(const QString& url);
    void tickFinished();

private:
    void onIncomingUrl(const QString& url);

    Subscription m_incomingSubscription;
    Subscription m_ruleResultsSubscription;
    Subscription m_notificationSubscription;
    QTimer m_tickTimer;
    int m_notificationCounter = 0;
};

}  // namespace fw
