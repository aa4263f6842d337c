#pragma once

#include "app/services.h"
#include "app/short_link_intake.h"
#include "browsers/browser.h"
#include "browsers/browser_list.h"
#include "core/subscription.h"
#include "intents/ask_next_link.h"
#include "intents/notification_event_queue.h"
#include "intents/url_intent.h"
#include "rules/rule.h"
#include "rules/rule_results.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace fw {

class Database;

// The program's link processing: takes every received link from the store's intake, runs the
// rules on it and stores the result, acts on rule results, and wakes snoozed links once their
// time has come.
//
// What the rules decide is stored first, in one transaction with the removal of the link's
// intake record; only then come the steps that wait (the preview card, which arrives as an
// update of the stored record, a browser list not known yet) or show something (notification,
// window). A stop at any moment thus leaves every link either in the intake, handled again at
// the next start, or stored exactly once.
class ForkwiseController : public QObject {
    Q_OBJECT
public:
    struct Options {
        // How soon work that found the store locked by another program is tried again.
        std::chrono::milliseconds busyRetry{200};
        // How soon work is tried again while the store cannot be opened or written.
        std::chrono::milliseconds storeRetry{10000};
    };

    explicit ForkwiseController(Services services, QObject* parent = nullptr);
    ForkwiseController(Services services, Options options, QObject* parent = nullptr);
    ~ForkwiseController() override;

    // The browser list immediate opening resolves names against; shared with the tray. Made at
    // first use when none is given.
    void setBrowserCache(std::shared_ptr<FirstBrowserList> browsers);
    // Asks where a stored link a rule prompts for is to go (the "Open Link" window); false
    // when it cannot ask, and the link waits in the pending list.
    void setPromptOpener(std::function<bool(const URLIntent& intent)> open) {
        m_openPrompt = std::move(open);
    }
    // "Ask me next time": while it asks, a new link is stored pending and the "Open Link"
    // window opens for it, whatever the rules say (their labels and browser choice are kept).
    AskNextLink& askNextLink() { return m_ask; }
    // Which new links are short links, and whether each is expanded before its rules run or
    // only when a rule says "expand short link" (off until this is called).
    void setShortLinks(ShortLinkExpander expander, bool always) {
        m_shortLinks.setExpander(std::move(expander), always);
    }

    // Each subscribes once; a second call does nothing while the first subscription lives.
    // autoAddUrlIntents also takes the intake records a stopped instance left behind.
    void autoAddUrlIntents();
    void autoRuleResultsHandler();
    void notificationEventHandler();
    void startTick(std::chrono::milliseconds interval = std::chrono::minutes(1));
    // Cancels the subscriptions and the tick.
    void dispose();

    // Takes every intake record not yet taken, oldest first: the rules and the stored results
    // of all of them in one transaction, then the steps after storing. A store that cannot be
    // used leaves the records where they are, to be tried again.
    void drainIntake();

    // Runs the rules on the intent and acts on what they decided. When a rule cannot be
    // evaluated the error goes to the console and the link is kept as it was before the run:
    // a new link is stored as pending rather than lost. `done` runs once at the end.
    void runRulesAndHandleResults(URLIntent& intent, const std::vector<RuleTriggers>& triggers,
                                  std::function<void()> done = {});
    // Stores what the results decided (in one transaction), then acts on the other flags in
    // their fixed order; `intent` holds the stored record (with its id) on return. `done` runs
    // once at the end, possibly on a later turn.
    void handleRuleResults(URLIntent& intent, RuleResultsForUrlIntent results,
                           std::function<void()> done = {});
    // Wakes every snoozed intent whose time has passed, runs their rules and stores the
    // results, all in one transaction.
    void _tick();

    // Runs `use` with the browser cache: the first browser list discovered, kept for the rest
    // of the process (a later refresh does not replace it). Waits for that list.
    void withBrowsers(std::function<void(const std::vector<Browser>&)> use);

signals:
    void showWindowRequested(bool takeFocus);
    // After the handling of one link or one tick ended (successfully or not); for tests.
    void linkHandled(const QString& url);
    void tickFinished();

private:
    // One link on its way: decided and stored, with the steps after storing still to come.
    struct Handling {
        std::shared_ptr<URLIntent> intent;
        RuleResultsForUrlIntent results;
        // The intake record, while it must outlive the transaction (a link a rule ignores but
        // opens at once stays in the intake until it is opened).
        std::optional<std::int64_t> intakeId;
        bool stored = false;  // what the rules decided was stored before the waiting steps
        bool opened = false;
        std::function<void()> done;
    };

    // Runs the rules when `triggers` is given, then stores the decision; inside the caller's
    // transaction.
    std::shared_ptr<Handling> decide(Database& db, URLIntent intent,
                                     const std::vector<RuleTriggers>* triggers,
                                     RuleResultsForUrlIntent results,
                                     std::optional<std::int64_t> intakeId, bool ask = false);
    // The steps after the decision was committed. They may run on a later turn, and take the
    // store from the handle then.
    void act(std::shared_ptr<Handling> handling);
    void actAfterCard(std::shared_ptr<Handling> handling);
    void openWhenBrowsersKnown(std::shared_ptr<Handling> handling);
    void finish(const std::shared_ptr<Handling>& handling);
    // Starts the browser and records the opening; false when the browser did not start.
    bool openInBrowser(Database& db, URLIntent& intent, const Browser& browser,
                       const std::optional<BrowserProfile>& profile);
    // Hands the link to the installed app called `appName` and records the opening; false
    // when no installed app of that name takes the link, or it did not start.
    bool openInApp(Database& db, URLIntent& intent, const QString& appName);

    void onNotificationEvent(const NotificationEventQueueItem& item);
    void openFromNotification(const NotificationEventQueueItem& item);
    void scheduleDrain();
    // The links one drain takes from the intake, each turn in a transaction of its own: a long
    // burst (a start with thousands of links) leaves the event loop free in between, so that
    // the instance socket goes on taking the rest of the burst and the window stays usable.
    static constexpr std::size_t kDrainBatch = 500;
    // Whether a rule says "expand short link" for the link of `record`.
    bool ruleAsksToExpand(const IntakeRecord& record);
    // Reports a store failure once per distinct message and plans the retry.
    void storeFailed(const std::exception& error);

    Services m_services;
    Options m_options;
    Subscription m_incomingSubscription;
    Subscription m_ruleResultsSubscription;
    Subscription m_notificationSubscription;
    QTimer m_tickTimer;
    QTimer m_retryTimer;
    bool m_drainQueued = false;
    int m_notificationCounter = 0;
    // What each notification of this run was raised for, so that its "Open in …" opens that
    // record (or, for a link that was not stored, the link itself).
    std::map<int, URLIntent> m_notified;
    // Intake records whose handling continues after their transaction.
    std::set<std::int64_t> m_intakeInHand;
    QString m_lastStoreError;
    std::shared_ptr<FirstBrowserList> m_browsers;
    std::function<bool(const URLIntent&)> m_openPrompt;
    AskNextLink m_ask;
    ShortLinkIntake m_shortLinks;
};

}  // namespace fw
