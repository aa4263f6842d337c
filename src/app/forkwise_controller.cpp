#include "app/forkwise_controller.h"

#include "browsers/open_browser.h"
#include "browsers/open_in_app.h"
#include "browsers/open_url_in_browser.h"
#include "core/console.h"
#include "intents/fetch_preview.h"
#include "intents/forkwise_address.h"
#include "intents/intake_store.h"
#include "intents/link_intake.h"
#include "intents/notification_service.h"
#include "intents/url_intent_store.h"
#include "rules/engine.h"
#include "store/database.h"

#include <QPointer>

#include <utility>

namespace fw {

namespace {
// Passed to decide() by pointer, where null means that the results are given and no rules are run.
const std::vector<RuleTriggers> kUrlAdded = {RuleTriggers::urlAdded};
const std::vector<RuleTriggers> kUrlUnsnoozed = {RuleTriggers::urlUnsnoozed};
}  // namespace

ForkwiseController::ForkwiseController(Services services, QObject* parent)
    : ForkwiseController(services, Options{}, parent) {}

ForkwiseController::ForkwiseController(Services services, Options options, QObject* parent)
    : QObject(parent), m_services(services), m_options(options) {
    connect(&m_tickTimer, &QTimer::timeout, this, &ForkwiseController::_tick);
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &ForkwiseController::drainIntake);
    connect(&m_shortLinks, &ShortLinkIntake::expanded, this, &ForkwiseController::scheduleDrain);
}

ForkwiseController::~ForkwiseController() {
    dispose();
}

// Belongs before the first withBrowsers() call, which otherwise makes a list of its own. Until a
// list is set or made, decide() cannot open a link inside its transaction and leaves that to
// openWhenBrowsersKnown().
void ForkwiseController::setBrowserCache(std::shared_ptr<FirstBrowserList> browsers) {
    m_browsers = std::move(browsers);
}

void ForkwiseController::autoAddUrlIntents() {
    if (m_incomingSubscription.active()) {
        return;
    }
    // The queued value is ignored: it only signals that the intake has grown, and the drain reads
    // the records from the store itself.
    m_incomingSubscription =
        m_services.incoming.queue.subscribe(this, [this](const std::int64_t&) { scheduleDrain(); });
    // Links a stopped instance received but did not get to.
    scheduleDrain();
}

void ForkwiseController::autoRuleResultsHandler() {
    if (m_ruleResultsSubscription.active()) {
        return;
    }
    m_ruleResultsSubscription = m_services.ruleResults.queue.subscribe(
        this, [this](const RuleResultsToExecuteQueueItem& item) {
            try {
                // A copy, because the queue item is const and handleRuleResults() writes the
                // stored record back through its reference.
                URLIntent intent = item.intent;
                handleRuleResults(intent, item.results);
            } catch (const std::exception& error) {
                consoleError(error);
            }
        });
}

void ForkwiseController::notificationEventHandler() {
    if (m_notificationSubscription.active()) {
        return;
    }
    m_notificationSubscription = m_services.notificationEvents.queue.subscribe(
        this, [this](const NotificationEventQueueItem& item) {
            try {
                onNotificationEvent(item);
            } catch (const std::exception& error) {
                consoleError(error);
            }
        });
}

// The first tick comes one full interval after this call, not at once.
void ForkwiseController::startTick(std::chrono::milliseconds interval) {
    m_tickTimer.start(interval);
}

// Handlings that already wait for a preview or the browser list are not called off here; their
// callbacks are dropped only when the controller itself is destroyed.
void ForkwiseController::dispose() {
    m_incomingSubscription.cancel();
    m_ruleResultsSubscription.cancel();
    m_notificationSubscription.cancel();
    m_tickTimer.stop();
    m_retryTimer.stop();
    m_drainQueued = false;
}

void ForkwiseController::withBrowsers(std::function<void(const std::vector<Browser>&)> use) {
    if (!m_browsers) {
        m_browsers = std::make_shared<FirstBrowserList>(BrowsersPubSubReplay::instance());
    }
    // The list may be shared with the tray and outlive this controller.
    m_browsers->use([self = QPointer<ForkwiseController>(this),
                     use = std::move(use)](const std::vector<Browser>& browsers) {
        if (self) {
            use(browsers);
        }
    });
}

// Joins signals of one turn into a single drain: three links queued before the event loop runs
// again post one call, which finds all three in the store. The flag is cleared before the drain
// starts, so a link signalled during it gets a drain of its own.
void ForkwiseController::scheduleDrain() {
    if (m_drainQueued) {
        return;
    }
    m_drainQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this]() {
            // Called off by dispose() meanwhile: the links stay for the next controller.
            if (std::exchange(m_drainQueued, false)) {
                drainIntake();
            }
        },
        Qt::QueuedConnection);
}

void ForkwiseController::drainIntake() {
    try {
        Database& db = m_services.store.database();
        // Each with the link its rules see: a short link only once it has been expanded.
        std::vector<std::pair<IntakeRecord, QString>> records;
        bool more = false;
        for (IntakeRecord& record : intake_store::all(db)) {
            if (m_intakeInHand.count(record.id)) {
                continue;
            }
            if (records.size() == kDrainBatch) {
                more = true;
                break;
            }
            std::optional<QString> link =
                m_shortLinks.linkFor(record, [&]() { return ruleAsksToExpand(record); });
            if (link) {
                records.emplace_back(std::move(record), std::move(*link));
            }
        }
        if (records.empty()) {
            return;
        }
        std::vector<std::shared_ptr<Handling>> handlings;
        int asked = 0;
        db.write([&]() {
            handlings.clear();
            asked = 0;
            for (const auto& [record, link] : records) {
                // A forkwise:ask address: its link goes to the "Open Link" window, not the rules.
                const std::optional<QString> askAddress = linkToAsk(record.url);
                URLIntent intent(askAddress.value_or(link));
                if (!askAddress && link != record.url) {
                    intent.receivedUrl = record.url;
                }
                intent.created = record.received;
                intent.opener = record.opener;
                if (askAddress) {
                    RuleResultsForUrlIntent prompt;
                    prompt.saveChanges = true;
                    prompt.promptOpen = true;
                    handlings.push_back(
                        decide(db, std::move(intent), nullptr, prompt, record.id, false));
                    continue;
                }
                const bool ask = m_ask.asks(asked);
                asked += ask ? 1 : 0;
                handlings.push_back(decide(db, std::move(intent), &kUrlAdded, {}, record.id, ask));
            }
        });
        // Only once the links are stored: a write that failed asks about them next time.
        if (asked > 0) {
            m_ask.asked();
        }
        for (const auto& [record, link] : records) {
            m_shortLinks.forget(record.id);
        }
        m_lastStoreError.clear();
        m_services.store.problem().setValue(std::nullopt);
        for (const auto& handling : handlings) {
            if (handling->intakeId) {
                m_intakeInHand.insert(*handling->intakeId);
            }
            const QString url = handling->intent->url;
            handling->done = [this, url]() { emit linkHandled(url); };
            act(handling);
        }
        if (more) {
            scheduleDrain();
        }
    } catch (const std::exception& error) {
        storeFailed(error);
    }
}

bool ForkwiseController::ruleAsksToExpand(const IntakeRecord& record) {
    // A trial run on a copy: the rules run for real on the link they are to see.
    URLIntent trial(record.url);
    trial.created = record.received;
    trial.opener = record.opener;
    try {
        return m_services.engine.runRules(trial, kUrlAdded).expandShortLink;
    } catch (const std::exception& error) {
        consoleError(error);
        return false;
    }
}

void ForkwiseController::storeFailed(const std::exception& error) {
    const auto* storeError = dynamic_cast<const StoreError*>(&error);
    const bool busy = storeError && Database::isBusy(*storeError);
    const QString message = QString::fromUtf8(error.what());
    if (message != m_lastStoreError) {
        consoleLine(message);
        m_lastStoreError = message;
    }
    if (storeError && !busy) {
        m_services.store.noteDamage(*storeError);
        m_services.store.problem().setValue(message);
    }
    if (storeError && !m_retryTimer.isActive()) {
        m_retryTimer.start(busy ? m_options.busyRetry : m_options.storeRetry);
    }
}

void ForkwiseController::runRulesAndHandleResults(URLIntent& intent,
                                                  const std::vector<RuleTriggers>& triggers,
                                                  std::function<void()> done) {
    std::shared_ptr<Handling> handling;
    try {
        Database& db = m_services.store.database();
        // decide() works on a copy, so when the write throws the caller's intent is unchanged. The
        // pointer to `triggers` is used only during this call.
        db.write([&]() { handling = decide(db, intent, &triggers, {}, std::nullopt); });
    } catch (const std::exception& error) {
        consoleError(error);
        if (done) {
            done();
        }
        return;
    }
    // Set before act(), which may reach finish() before it returns. The copy back to the caller is
    // also made first, as no later step holds the caller's reference.
    handling->done = std::move(done);
    intent = *handling->intent;
    act(handling);
}

void ForkwiseController::handleRuleResults(URLIntent& intent, RuleResultsForUrlIntent results,
                                           std::function<void()> done) {
    std::shared_ptr<Handling> handling;
    try {
        Database& db = m_services.store.database();
        // Null triggers make decide() take the given results as they are, without running the
        // engine.
        db.write([&]() { handling = decide(db, intent, nullptr, results, std::nullopt); });
    } catch (const std::exception& error) {
        consoleError(error);
        if (done) {
            done();
        }
        return;
    }
    handling->done = std::move(done);
    intent = *handling->intent;
    act(handling);
}

std::shared_ptr<ForkwiseController::Handling> ForkwiseController::decide(
    Database& db, URLIntent intent, const std::vector<RuleTriggers>* triggers,
    RuleResultsForUrlIntent results, std::optional<std::int64_t> intakeId, bool ask) {
    auto handling = std::make_shared<Handling>();
    handling->intent = std::make_shared<URLIntent>(std::move(intent));
    URLIntent& target = *handling->intent;
    if (triggers) {
        const URLIntent before = target;
        try {
            results = m_services.engine.runRules(target, *triggers);
        } catch (const RuleEvaluationException& error) {
            // A broken rule must not cost the user the link: keep it as it came in (a new link
            // as pending; an intent already stored stays as stored).
            consoleError(error);
            target = before;
            results = {};
            results.saveChanges = !target.isStored();
        }
    }
    if (ask) {
        // The user decides in the window: the rules' routing (ignore, dismiss, snooze, open at
        // once) is set aside, their labels and browser choice stay for "Open Default".
        target.status = URLIntentStatus::pending;
        target.snoozedUntil.reset();
        target.lastDismissed.reset();
        results.ignoreAdd = false;
        results.immediatelyOpen = false;
        results.promptOpen = true;
    }
    // An app a rule names takes the link in its own address, when one is installed for it;
    // otherwise the link goes on by the other results, the browser choice among them.
    if (results.openInApp && !results.promptOpen && openInApp(db, target, *results.openInApp)) {
        handling->opened = true;
        results.immediatelyOpen = false;
    }
    handling->results = results;

    // A link to ask about is stored pending before its window opens: a window closed without
    // a choice, or none that could open, leaves it in the pending list.
    const bool keep = results.promptOpen || (!results.ignoreAdd && results.saveChanges);
    if (keep) {
        intent_store::put(db, target);
        handling->stored = true;
    }
    // With the browser list known and nothing to wait for, the browser starts inside this
    // transaction: the click reaches the browser without waiting for a commit, and the
    // opening is recorded in the same commit as the link.
    const bool openNow = results.immediatelyOpen && !results.promptOpen &&
                         !results.getSocialMediaCard && m_browsers && m_browsers->browsers();
    if (openNow) {
        const SelectedBrowser selected = loadSelectedBrowser(target, *m_browsers->browsers());
        if (selected.browser) {
            openInBrowser(db, target, *selected.browser, selected.profile);
        }
        handling->opened = true;
    }
    if (intakeId) {
        if (keep || openNow || !results.immediatelyOpen) {
            intake_store::remove(db, *intakeId);
        } else {
            handling->intakeId = intakeId;  // not stored, to be opened: kept until it is
        }
    }
    return handling;
}

void ForkwiseController::act(std::shared_ptr<Handling> handling) {
    if (!handling->results.getSocialMediaCard) {
        actAfterCard(std::move(handling));
        return;
    }
    // The fetch fills a separate copy, from which only title, image and description are taken
    // over, and only when the preview was filled. The intent being handled is otherwise untouched.
    auto card = std::make_shared<URLIntent>(*handling->intent);
    // `this` is the context: the answer is dropped with the controller.
    fetchPreview(card, this, [this, handling, card](PreviewResult preview) {
        try {
            if (preview.error) {
                consoleLine(QStringLiteral("Failure when: fetchSocialMediaCard\n") +
                            *preview.error);
            } else if (preview.filled) {
                Database& db = m_services.store.database();
                URLIntent& intent = *handling->intent;
                intent.title = card->title;
                intent.image = card->image;
                intent.description = card->description;
                // A stored link gets just its card updated, so changes made to the record during
                // the fetch are not overwritten by this older copy.
                if (handling->stored) {
                    intent_store::updateCard(db, intent.id, intent);
                } else if (!handling->results.ignoreAdd) {
                    // A found card is worth keeping even when the run itself saved nothing.
                    intent_store::store(db, intent);
                    handling->stored = true;
                }
            }
        } catch (const std::exception& error) {
            consoleError(error);
        }
        // Stands outside the try block: a failed fetch or a failed update costs the card, not the
        // remaining steps.
        actAfterCard(handling);
    });
}

void ForkwiseController::actAfterCard(std::shared_ptr<Handling> handling) {
    const RuleResultsForUrlIntent& results = handling->results;
    try {
        if (results.showNotificationMessage) {
            const int id = ++m_notificationCounter;
            // Recorded before the notification is shown, so that a click on it finds its link. The
            // ids count from 1 in each run and mean nothing to another run.
            m_notified[id] = *handling->intent;
            m_services.notifications.initialize();
            m_services.notifications.showNotification(*handling->intent, id);
        }
        // Taking focus wins when both window flags are set, so one request is sent for them rather
        // than two.
        if (results.showWindowAndTakeFocus) {
            emit showWindowRequested(true);
        } else if (results.showWindow) {
            emit showWindowRequested(false);
        }
        // A prompt rules out immediate opening: the user chooses the browser, and the rules'
        // choice must not start one beforehand.
        if (results.promptOpen) {
            emit showWindowRequested(false);
            if (m_openPrompt && handling->stored) {
                m_openPrompt(*handling->intent);
            }
        } else if (results.immediatelyOpen && !handling->opened) {
            // From here openWhenBrowsersKnown() owes the call to finish(), hence the return;
            // falling through would finish the handling while it still waits.
            openWhenBrowsersKnown(std::move(handling));
            return;
        }
    } catch (const std::exception& error) {
        consoleError(error);
    }
    finish(handling);
}

void ForkwiseController::openWhenBrowsersKnown(std::shared_ptr<Handling> handling) {
    // withBrowsers drops the call once the controller is gone.
    withBrowsers([this, handling](const std::vector<Browser>& browsers) {
        try {
            Database& db = m_services.store.database();
            URLIntent& intent = *handling->intent;
            if (intent.isStored()) {
                // Stored while the list was awaited; the user may have changed it meanwhile.
                std::optional<URLIntent> current = intent_store::findById(db, intent.id);
                // The record was deleted during the wait, so there is nothing to open, but
                // finish() must still run `done`.
                if (!current) {
                    return finish(handling);
                }
                intent = std::move(*current);
            }
            const SelectedBrowser selected = loadSelectedBrowser(intent, browsers);
            if (handling->intakeId) {
                // A link no rule keeps: opening it stores it as seen, and it leaves the intake
                // in the same transaction.
                db.write([&]() {
                    if (selected.browser) {
                        openInBrowser(db, intent, *selected.browser, selected.profile);
                    }
                    intake_store::remove(db, *handling->intakeId);
                });
                // Released only after the write has succeeded. If it throws, intakeId is still
                // set, and finish() frees the record and plans another drain.
                m_intakeInHand.erase(*handling->intakeId);
                handling->intakeId.reset();
            } else if (selected.browser) {
                openInBrowser(db, intent, *selected.browser, selected.profile);
            }
            handling->opened = true;
        } catch (const std::exception& error) {
            consoleError(error);
        }
        finish(handling);
    });
}

// Where each handling ends, whether or not its steps succeeded.
void ForkwiseController::finish(const std::shared_ptr<Handling>& handling) {
    if (handling->intakeId) {
        // Its handling ended without the record leaving the store: the next drain takes it
        // again.
        m_intakeInHand.erase(*handling->intakeId);
        handling->intakeId.reset();
        if (!m_retryTimer.isActive()) {
            m_retryTimer.start(m_options.busyRetry);
        }
    }
    // Taking the callback out before calling it ensures that it runs at most once, even if it
    // throws or leads back here.
    if (auto done = std::exchange(handling->done, {})) {
        try {
            done();
        } catch (const std::exception& error) {
            consoleError(error);
        }
    }
}

// Only a browser that fails to start is dealt with here. Store errors pass to the caller, so that
// a surrounding transaction fails with them.
bool ForkwiseController::openInBrowser(Database& db, URLIntent& intent, const Browser& browser,
                                       const std::optional<BrowserProfile>& profile) {
    // Starts the browser, then marks the intent seen and records the opening.
    try {
        openURLInBrowser(db, intent, browser, profile);
        return true;
    } catch (const BrowserStartError& error) {
        consoleError(error);
        // The link keeps its state; one that no rule kept is stored pending rather than lost.
        if (!intent.isStored()) {
            intent_store::put(db, intent);
        }
        return false;
    }
}

bool ForkwiseController::openInApp(Database& db, URLIntent& intent, const QString& appName) {
    const std::optional<AppChoice> app = findAppForLink(intent.url, appName);
    if (!app) {
        return false;
    }
    try {
        openURLInApp(db, intent, *app);
        return true;
    } catch (const BrowserStartError& error) {
        consoleError(error);
        return false;
    }
}

void ForkwiseController::onNotificationEvent(const NotificationEventQueueItem& item) {
    if (item.closed) {
        return;
    }
    // "Show Forkwise", "Focus Forkwise" and a click on the notification itself bring the main
    // window forward; "openUrl" opens the link in its selected browser.
    if (item.actionId == QLatin1String(kFocusForkwiseAction) ||
        item.actionId == QLatin1String(kOpenForkwiseAction) ||
        item.actionId == QLatin1String(kBodyClickAction)) {
        emit showWindowRequested(true);
    } else if (item.actionId == QLatin1String(kOpenUrlAction)) {
        openFromNotification(item);
    }
}

void ForkwiseController::openFromNotification(const NotificationEventQueueItem& item) {
    // m_notified lives in memory only, so a notification left on the desktop by an earlier run has
    // no entry here.
    const auto raised = m_notified.find(item.notificationId);
    if (raised == m_notified.end()) {
        consoleLine(QStringLiteral("Notification %1 was not raised by this run of the program")
                        .arg(item.notificationId));
        return;
    }
    auto intent = std::make_shared<URLIntent>(raised->second);
    // The copy dates from when the notification was raised. The stored record is read again so
    // that a browser chosen since then is the one used.
    if (intent->isStored()) {
        std::optional<URLIntent> current =
            intent_store::findById(m_services.store.database(), intent->id);
        if (!current) {
            consoleLine(QStringLiteral("The link of notification %1 is no longer stored: %2")
                            .arg(item.notificationId)
                            .arg(intent->url));
            return;
        }
        *intent = std::move(*current);
    }
    withBrowsers([this, intent](const std::vector<Browser>& browsers) {
        try {
            const SelectedBrowser selected = loadSelectedBrowser(*intent, browsers);
            if (!selected.browser) {
                consoleLine(QStringLiteral("No installed browser is named %1")
                                .arg(intent->selectBrowserName.value_or(QString())));
            } else if (intent->isStored()) {
                openInBrowser(m_services.store.database(), *intent, *selected.browser,
                              selected.profile);
            } else {
                // No rule kept this link: it is opened as it is, with nothing to record on.
                const BrowserLaunch launch =
                    openBrowser(*selected.browser, selected.profile, false, {intent->url});
                // openBrowser() reports failure through its result here, not as the exception that
                // openInBrowser() catches.
                if (!launch.started()) {
                    consoleLine(launch.error);
                }
            }
        } catch (const std::exception& error) {
            consoleError(error);
        }
    });
}

void ForkwiseController::_tick() {
    try {
        Database& db = m_services.store.database();
        // One time for the whole batch, so that every link is measured against the same moment.
        const Micros now = Clock::now();
        std::vector<std::shared_ptr<Handling>> woken;
        // Waking, the rules and their results, for every due link in one transaction.
        db.write([&]() {
            woken.clear();
            for (URLIntent& intent : intent_store::expired(db, now)) {
                // The snooze is cleared and the waking recorded before decide(), so the rules see
                // the link as already awake. All of it shares one transaction: if a later link
                // fails to be written, none of the batch is acted on.
                intent.snoozeTime(std::nullopt);
                URLIntentAction entry;
                entry.action = URLIntentActions::restored;
                intent_store::recordAction(db, intent, std::move(entry));
                woken.push_back(decide(db, intent, &kUrlUnsnoozed, {}, std::nullopt));
            }
        });
        for (const auto& handling : woken) {
            act(handling);
        }
    } catch (const std::exception& error) {
        // The retry planned here is a drain, not a tick; links still snoozed wait for the next
        // tick.
        storeFailed(error);
    }
    // Emitted after a failed tick too, and possibly before the woken links' waiting steps have
    // ended.
    emit tickFinished();
}

}  // namespace fw
