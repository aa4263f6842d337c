/*
 * Carries out a page's operations on stored links and turns the results into done, skipped or
 * failed outcomes. Single-link changes run inside guarded and a write transaction, where
 * readFitting fetches the record afresh and checks its status first; loadCard instead checks,
 * fetches, and stores the card later. Rule runs have two halves: applyRulesIn stores what the
 * rules changed, and once the transaction is over the remaining work is published to the rule
 * results queue. RulesRun repeats this over a long id list, chunk by chunk, on zero-delay timers.
 * open and reopen also need the browser list, which the constructor's subscription delivers.
 */
#include "models/link_operations.h"

#include "browsers/browser_list.h"
#include "browsers/open_url_in_browser.h"
#include "intents/fetch_preview.h"
#include "intents/url_intent_store.h"
#include "models/log.h"
#include "rules/engine.h"
#include "rules/rule_results.h"
#include "store/database.h"

#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace fw {

namespace {

// Shared by applyRulesIn and simulate, so a simulation triggers the same rules as a real manual
// run.
const std::vector<RuleTriggers> kManualRun = {RuleTriggers::manualRun};

OperationOutcome done(QString message = {}) {
    return {OperationOutcome::Kind::done, std::move(message)};
}

// One answer for three cases: the link is gone, its status is not one of the page's, or its state
// does not allow the change.
OperationOutcome skipped() {
    return {OperationOutcome::Kind::skipped, QStringLiteral("This link is no longer in this list")};
}

OperationOutcome failed(QString message) {
    return {OperationOutcome::Kind::failed, std::move(message)};
}

// Runs `work`, turning every error into a failed outcome and a console line naming `what`.
template <typename Work>
OperationOutcome guarded(const char* what, std::int64_t id, Work&& work) {
    // The work includes its db.write call, so an exception passes out through db.write before it
    // becomes an outcome here. Exceptions not derived from std::exception are not caught.
    try {
        return work();
    } catch (const std::exception& error) {
        qCWarning(lcModels, "%s of link %lld failed: %s", what, static_cast<long long>(id),
                  error.what());
        return failed(QString::fromUtf8(error.what()));
    }
}

// An empty name counts as no name, so a stored empty browser name behaves like an unselected
// browser.
bool hasName(const std::optional<QString>& name) {
    return name && !name->isEmpty();
}

// Whether the rules left something for the program to carry out: without any of these the run
// is complete once its changes are stored.
bool leavesWork(const RuleResultsForUrlIntent& results) {
    return results.getSocialMediaCard || results.showWindow || results.showWindowAndTakeFocus ||
           results.showNotificationMessage || results.immediatelyOpen || results.promptOpen;
}

}  // namespace

// One pass over a list of ids. Between chunks the pending timer's lambda holds a shared_ptr to the
// run, so it goes on even if the caller drops the handle. With 250 ids and chunks of 100, the
// steps end at 100, 200 and 250.
class LinkOperations::RulesRun final : public LinkOperations::Run,
                                       public std::enable_shared_from_this<RulesRun> {
public:
    RulesRun(LinkOperations& owner, std::vector<std::int64_t> ids,
             std::function<void(int, int)> progress, std::function<void(OperationOutcome)> done)
        : m_owner(&owner),
          m_ids(std::move(ids)),
          m_progress(std::move(progress)),
          m_done(std::move(done)) {}

    // Sets a flag that step() reads when it starts, so a chunk under way is completed. A cancel
    // during the last chunk's progress report comes too late, and the run ends with its normal
    // message.
    void cancel() override { m_cancelled = true; }
    bool finished() const override { return m_finished; }

    // The next chunk runs on a later turn of the event loop; the timer dies with the owner, and
    // with it the run.
    void schedule() {
        QTimer::singleShot(0, m_owner.data(), [self = shared_from_this()]() { self->step(); });
    }

private:
    void step() {
        if (!m_owner) {
            return;
        }
        // Cancelling is a done outcome, not a failed one: the chunks stored before it stay stored,
        // and the message counts them.
        if (m_cancelled) {
            finish(done(QStringLiteral("Cancelled after applying rules to %1 of %2 links")
                            .arg(m_applied)
                            .arg(m_ids.size())));
            return;
        }
        const std::size_t end =
            std::min(m_next + static_cast<std::size_t>(kRulesChunk), m_ids.size());
        // Both are filled inside the transaction but used after it. The lambda resets them on
        // entry, so its result would not count links twice if it were invoked again.
        int applied = 0;
        std::vector<RuleResultsToExecuteQueueItem> work;
        try {
            Database& db = m_owner->m_store.database();
            db.write([&]() {
                applied = 0;
                work.clear();
                for (std::size_t i = m_next; i < end; ++i) {
                    // An empty result means the link is gone or has left the page; it is passed
                    // over without stopping the chunk and shows up later as the difference between
                    // total and m_applied.
                    if (auto item = m_owner->applyRulesIn(db, m_ids[i])) {
                        ++applied;
                        if (leavesWork(item->results)) {
                            work.push_back(std::move(*item));
                        }
                    }
                }
            });
        } catch (const std::exception& error) {
            qCWarning(lcModels, "Applying rules to all links stopped after %d: %s", m_applied,
                      error.what());
            // An error ends the whole run, and the ids after this chunk are not tried. m_applied
            // has not yet been raised for the failing chunk, so if the second chunk throws after a
            // full first one, the message says 100 links.
            finish(failed(QStringLiteral("Applied rules to %1 links, then stopped: %2")
                              .arg(m_applied)
                              .arg(QString::fromUtf8(error.what()))));
            return;
        }
        m_applied += applied;
        m_next = end;
        // Published only after db.write has returned, so the queue does not receive work from a
        // chunk whose write threw an exception.
        for (const RuleResultsToExecuteQueueItem& item : work) {
            m_owner->m_ruleResults.queue.publish(item);
        }
        const int total = static_cast<int>(m_ids.size());
        if (m_progress) {
            m_progress(static_cast<int>(m_next), total);
        }
        // An empty id list also gets here: it reports progress (0, 0) and ends with "Applied rules
        // to 0 links".
        if (m_next < m_ids.size()) {
            if (m_owner) {  // the progress report may have closed the page
                schedule();
            }
            return;
        }
        QString message = QStringLiteral("Applied rules to %1 links").arg(m_applied);
        // With 250 ids of which 3 had left the page, m_applied is 247 and the message ends with ";
        // 3 were no longer in this list".
        if (const int gone = total - m_applied; gone > 0) {
            message += QStringLiteral("; %1 were no longer in this list").arg(gone);
        }
        finish(done(message));
    }

    // The flag is set before the callback, so a callback that asks finished() already gets true.
    void finish(OperationOutcome outcome) {
        m_finished = true;
        if (m_done) {
            m_done(std::move(outcome));
        }
    }

    // A QPointer because the caller may hold the run longer than the operations object lives; it
    // turns null when that object is destroyed.
    QPointer<LinkOperations> m_owner;
    std::vector<std::int64_t> m_ids;
    std::function<void(int, int)> m_progress;
    std::function<void(OperationOutcome)> m_done;
    // Index of the first id not handled yet. It moves on only after a chunk's write succeeded, and
    // it counts passed-over links too, so it can run ahead of m_applied.
    std::size_t m_next = 0;
    int m_applied = 0;
    bool m_cancelled = false;
    bool m_finished = false;
};

LinkOperations::LinkOperations(StoreHandle& store, Engine& engine,
                               RuleResultsToExecuteQueue& ruleResults,
                               BrowsersPubSubReplay& browsers,
                               std::vector<URLIntentStatus> statuses, QObject* parent)
    : QObject(parent),
      m_store(store),
      m_engine(engine),
      m_ruleResults(ruleResults),
      m_statuses(std::move(statuses)) {
    // The list is stored before the signal, so a slot that calls browsers() sees the new one.
    // m_browsersSubscription is declared after m_browsers and is therefore destroyed before it;
    // keep that order, as the callback writes to m_browsers.
    m_browsersSubscription = browsers.subscribe(this, [this](const std::vector<Browser>& list) {
        m_browsers = list;
        emit browsersChanged();
    });
}

LinkOperations::~LinkOperations() = default;

// With an empty status list nothing fits, and the operations that go through readFitting would
// skip every link.
bool LinkOperations::fits(const URLIntent& intent) const {
    return std::find(m_statuses.begin(), m_statuses.end(), intent.status) != m_statuses.end();
}

// Call it within the transaction that will write the record: put stores a whole URLIntent, so a
// copy read earlier could overwrite fields changed since.
std::optional<URLIntent> LinkOperations::readFitting(Database& db, std::int64_t id) const {
    std::optional<URLIntent> intent = intent_store::findById(db, id);
    if (!intent || !fits(*intent)) {
        return std::nullopt;
    }
    return intent;
}

template <typename Change>
OperationOutcome LinkOperations::change(const char* what, std::int64_t id, Change&& apply,
                                        const QString& doneMessage) {
    return guarded(what, id, [&]() {
        Database& db = m_store.database();
        return db.write([&]() {
            std::optional<URLIntent> intent = readFitting(db, id);
            // Skipping leaves the lambda by a normal return, not by an exception, so `apply` has
            // to refuse before it stores anything.
            if (!intent || !apply(db, *intent)) {
                return skipped();
            }
            return done(doneMessage);
        });
    });
}

// The first spelling of a label wins: " Work ", "work", "" and "Home" become "Work" and "Home". An
// empty result is stored too, which clears the link's labels.
OperationOutcome LinkOperations::setLabels(std::int64_t id, const QStringList& labels) {
    QStringList kept;
    QSet<QString> seen;
    for (const QString& label : labels) {
        // Surrounding blanks never mean anything in a label; letter case does not tell two
        // labels apart for the store either (its label index folds case).
        const QString text = label.trimmed();
        if (!text.isEmpty() && !seen.contains(text.toCaseFolded())) {
            seen.insert(text.toCaseFolded());
            kept.append(text);
        }
    }
    return change("Setting the labels", id, [&](Database& db, URLIntent& intent) {
        intent.labels = kept;
        intent_store::put(db, intent);
        return true;
    });
}

// The text is stored as given, without trimming, and an empty text replaces the old notes.
OperationOutcome LinkOperations::setNotes(std::int64_t id, const QString& notes) {
    return change("Setting the notes", id, [&](Database& db, URLIntent& intent) {
        intent.notes = notes;
        intent_store::put(db, intent);
        return true;
    });
}

// Pending and snoozed links are refused; a snoozed one goes back through cancelSnooze. There is no
// separate put: the changed record is handed to recordAction together with its history entry.
OperationOutcome LinkOperations::restore(std::int64_t id) {
    return change("Restoring", id, [&](Database& db, URLIntent& intent) {
        if (intent.status != URLIntentStatus::seen && intent.status != URLIntentStatus::dismissed) {
            return false;
        }
        // lastOpened and lastDismissed stay: they are the link's history, not its state.
        intent.status = URLIntentStatus::pending;
        URLIntentAction entry;
        entry.action = URLIntentActions::restored;
        intent_store::recordAction(db, intent, std::move(entry));
        return true;
    });
}

OperationOutcome LinkOperations::dismiss(std::int64_t id) {
    return change(
        "Dismissing", id,
        [&](Database& db, URLIntent& intent) {
            // A snoozed link is put aside as well; its snooze time stays, as dismissing keeps it.
            if (intent.status != URLIntentStatus::pending &&
                intent.status != URLIntentStatus::scheduled) {
                return false;
            }
            // The state changes before recordAction is called, so the record passed along with the
            // entry is already the dismissed one.
            intent.dismiss();
            URLIntentAction entry;
            entry.action = URLIntentActions::dismissed;
            intent_store::recordAction(db, intent, std::move(entry));
            return true;
        },
        QStringLiteral("Dismissed 1 URL"));
}

// A link that is already snoozed is skipped, so this method cannot move an existing wake time.
// Unlike the neighbouring operations it builds no history entry itself but leaves that to
// snoozeUrl, which gets the label of the chosen option.
OperationOutcome LinkOperations::snooze(std::int64_t id, const SnoozeTime& time) {
    return change("Snoozing", id, [&](Database& db, URLIntent& intent) {
        if (intent.status != URLIntentStatus::pending) {
            return false;
        }
        snoozeUrl(db, intent, time.time, time.label);
        return true;
    });
}

OperationOutcome LinkOperations::cancelSnooze(std::int64_t id) {
    return change(
        "Cancelling the snooze", id,
        [&](Database& db, URLIntent& intent) {
            // A link woken by the tick meanwhile is pending already, with its own restored entry.
            if (intent.status != URLIntentStatus::scheduled) {
                return false;
            }
            // No status is assigned here, unlike in restore: the return to pending is left to this
            // call.
            intent.snoozeTime(std::nullopt);
            URLIntentAction entry;
            entry.action = URLIntentActions::restored;
            intent_store::recordAction(db, intent, std::move(entry));
            return true;
        },
        QStringLiteral("Snooze cancelled: the link is back in Pending"));
}

// The name is not checked against m_browsers; one that is not installed is stored, and opening the
// link fails later. The profile is overwritten even when none is given, so a profile of the
// previously selected browser does not linger beside the new name.
OperationOutcome LinkOperations::selectBrowser(std::int64_t id, const QString& browser,
                                               const std::optional<QString>& profile) {
    return change("Choosing the browser", id, [&](Database& db, URLIntent& intent) {
        intent.selectBrowserName = browser;
        intent.selectBrowserProfileName = profile;
        intent_store::put(db, intent);
        return true;
    });
}

std::optional<RuleResultsToExecuteQueueItem> LinkOperations::applyRulesIn(Database& db,
                                                                          std::int64_t id) {
    std::optional<URLIntent> intent = readFitting(db, id);
    if (!intent) {
        return std::nullopt;
    }
    RuleResultsToExecuteQueueItem item;
    item.results = m_engine.runRules(*intent, kManualRun);
    // What the rules changed is stored here, in the caller's transaction, the way the program
    // would keep it; the program then only carries out the rest and need not write the link a
    // second time.
    if (item.results.promptOpen || (!item.results.ignoreAdd && item.results.saveChanges)) {
        intent_store::put(db, *intent);
    }
    // Cleared whether or not the link was stored, since the item may be published and its receiver
    // should not write the link again.
    item.results.saveChanges = false;
    item.intent = std::move(*intent);
    return item;
}

OperationOutcome LinkOperations::applyRules(std::int64_t id) {
    return guarded("Applying rules", id, [&]() {
        Database& db = m_store.database();
        std::optional<RuleResultsToExecuteQueueItem> item =
            db.write([&]() { return applyRulesIn(db, id); });
        if (!item) {
            return skipped();
        }
        // The transaction is over by now, so whoever takes the item from the queue finds the
        // rules' changes already stored.
        if (leavesWork(item->results)) {
            m_ruleResults.queue.publish(*item);
        }
        return done();
    });
}

SimulationOutcome LinkOperations::simulate(std::int64_t id) const {
    SimulationOutcome simulation;
    simulation.outcome = guarded("Simulating rules", id, [&]() {
        std::optional<URLIntent> intent = readFitting(m_store.database(), id);
        if (!intent) {
            return skipped();
        }
        RuleSimulationResult result;
        // The rules alter the record they are given, so they run on a clone, and the untouched
        // original is moved into initialIntent for comparison.
        result.simulatedIntent = intent->clone();
        result.results = m_engine.runRules(result.simulatedIntent, kManualRun);
        result.initialIntent = std::move(*intent);
        simulation.result = std::move(result);
        return done();
    });
    // Keeps the pair consistent: a result is present only beside a done outcome.
    if (!simulation.outcome.isDone()) {
        simulation.result.reset();
    }
    return simulation;
}

IntentOutcome LinkOperations::read(std::int64_t id) const {
    IntentOutcome read;
    read.outcome = guarded("Reading", id, [&]() {
        read.intent = readFitting(m_store.database(), id);
        return read.intent ? done() : skipped();
    });
    return read;
}

HistoryOutcome LinkOperations::history(std::int64_t id) const {
    HistoryOutcome history;
    history.outcome = guarded("Reading the history", id, [&]() {
        Database& db = m_store.database();
        history.intent = readFitting(db, id);
        if (!history.intent) {
            return skipped();
        }
        history.actions = intent_store::actionsOf(db, id);
        return done();
    });
    // actionsOf can throw after the intent was already filled in; clearing both keeps a failed
    // outcome from carrying half a history.
    if (!history.outcome.isDone()) {
        history.intent.reset();
        history.actions.clear();
    }
    return history;
}

OperationOutcome LinkOperations::reopen(std::int64_t id) {
    return openSelected("Re-opening", id, true);
}

OperationOutcome LinkOperations::open(std::int64_t id) {
    return openSelected("Opening", id, false);
}

// Shared body of open and reopen; `orLastOpened` decides whether the last opening may stand in for
// a missing selection. The refusals before openURLInBrowser return without having written
// anything.
OperationOutcome LinkOperations::openSelected(const char* what, std::int64_t id,
                                              bool orLastOpened) {
    return guarded(what, id, [&]() {
        Database& db = m_store.database();
        return db.write([&]() {
            std::optional<URLIntent> intent = readFitting(db, id);
            if (!intent) {
                return skipped();
            }
            // The names to open with: the selected ones, else those of the last opening. They
            // are only used here, never stored as the link's choice.
            URLIntent choice = *intent;
            if (!hasName(choice.selectBrowserName)) {
                const std::vector<URLIntentAction> opened =
                    orLastOpened ? intent_store::lastOpenedActions(db, {id})
                                 : std::vector<URLIntentAction>();
                if (opened.empty() || !hasName(opened.front().browserName)) {
                    // Nothing to open with: a notice, as for a link that left the page.
                    return OperationOutcome{
                        OperationOutcome::Kind::skipped,
                        QStringLiteral("Can't open because no browser is selected")};
                }
                // Browser and profile are taken over as a pair, even when the entry has no
                // profile; otherwise a leftover selected profile could be combined with a browser
                // it does not belong to.
                choice.selectBrowserName = opened.front().browserName;
                choice.selectBrowserProfileName = opened.front().browserProfileName;
            }
            // No list yet differs from an empty list: the first asks the user to wait, the second
            // ends below as "not installed".
            if (!m_browsers) {
                return failed(
                    QStringLiteral("Can't open yet: the installed browsers are still "
                                   "being looked up"));
            }
            // Looks up `choice`, but the opening is made and recorded with *intent, so names
            // borrowed from the history do not end up as the link's selection.
            const SelectedBrowser selected = loadSelectedBrowser(choice, *m_browsers);
            if (!selected.browser) {
                return failed(QStringLiteral("Can't open because the browser \"%1\" is not "
                                             "installed")
                                  .arg(*choice.selectBrowserName));
            }
            // Records the opening; a dismissed link stays dismissed.
            openURLInBrowser(db, *intent, *selected.browser, selected.profile);
            return done();
        });
    });
}

// The caller supplies the browser itself, so this works before any browser list has arrived, and
// the link's selected browser is neither consulted nor changed.
OperationOutcome LinkOperations::openIn(std::int64_t id, const Browser& browser,
                                        const std::optional<BrowserProfile>& profile) {
    return guarded("Opening", id, [&]() {
        Database& db = m_store.database();
        return db.write([&]() {
            std::optional<URLIntent> intent = readFitting(db, id);
            if (!intent) {
                return skipped();
            }
            openURLInBrowser(db, *intent, browser, profile);
            return done();
        });
    });
}

void LinkOperations::loadCard(std::int64_t id, QObject* context,
                              std::function<void(OperationOutcome)> done) {
    // Tracks the page separately from this object: when the page goes, only the answer is dropped,
    // while the fetch and the storing go on. With a null `context` the callback is never called.
    const QPointer<QObject> page(context);
    auto answer = [page, done = std::move(done)](OperationOutcome outcome) {
        if (page && done) {
            done(std::move(outcome));
        }
    };
    std::optional<URLIntent> intent;
    const OperationOutcome read = guarded("Loading the card", id, [&]() {
        intent = readFitting(m_store.database(), id);
        // Written fw::done because the parameter `done` hides the helper function of that name.
        return intent ? fw::done() : skipped();
    });
    if (!intent) {
        // Answered from a timer, so the caller does not get its callback before loadCard has
        // returned.
        QTimer::singleShot(0, this, [answer, read]() { answer(read); });
        return;
    }
    // Shared between the fetch and its callback, which needs the record long after loadCard has
    // returned.
    auto card = std::make_shared<URLIntent>(std::move(*intent));
    // `this` as the fetch's context: a page's operations end with the page.
    fetchPreview(card, this, [this, id, card, page, answer](const PreviewResult& preview) {
        if (preview.error) {
            // With the page gone, answer() would swallow the error, so it goes to the console
            // instead.
            if (!page) {
                qCWarning(lcModels, "Loading the card of link %lld failed: %s",
                          static_cast<long long>(id), qUtf8Printable(*preview.error));
            }
            answer(failed(QStringLiteral("Error: ") + *preview.error));
            return;
        }
        if (!preview.filled) {
            answer(fw::done());  // not a page that has a card; there is nothing to store
            return;
        }
        // The link may have changed meanwhile (dismissed, labelled): only the card is written,
        // whatever its status is now.
        answer(guarded("Storing the card", id, [&]() {
            return intent_store::updateCard(m_store.database(), id, *card) ? fw::done() : skipped();
        }));
    });
}

std::shared_ptr<LinkOperations::Run> LinkOperations::applyRulesToAll(
    std::vector<std::int64_t> ids, std::function<void(int handled, int total)> progress,
    std::function<void(OperationOutcome)> done) {
    // The run has to be owned by a shared_ptr before schedule(), which calls shared_from_this();
    // that is why the constructor does not start it. The first chunk runs on a later turn, so the
    // caller has the handle before any progress report.
    auto run =
        std::make_shared<RulesRun>(*this, std::move(ids), std::move(progress), std::move(done));
    run->schedule();
    return run;
}

}  // namespace fw
