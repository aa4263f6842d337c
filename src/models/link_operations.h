#pragma once

#include "browsers/browser.h"
#include "core/subscription.h"
#include "intents/snooze_time.h"
#include "intents/url_intent.h"
#include "models/operation_outcome.h"
#include "rules/rule_simulation.h"

#include <QObject>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace fw {

class BrowsersPubSubReplay;
class Database;
class Engine;
class RuleResultsToExecuteQueue;
class StoreHandle;

// What the rules would do to one stored link, or why that could not be found out.
struct SimulationOutcome {
    OperationOutcome outcome;
    std::optional<RuleSimulationResult> result;
};

// A link's record, or why it could not be read.
struct IntentOutcome {
    OperationOutcome outcome;
    std::optional<URLIntent> intent;
};

// A link's record with its history entries, oldest first, or why it could not be read.
struct HistoryOutcome {
    OperationOutcome outcome;
    std::optional<URLIntent> intent;
    std::vector<URLIntentAction> actions;
};

// The per-link operations of one link page (pending, past or snoozed), on links named by id.
// Every write reads the record inside its write transaction and changes only the fields the
// operation owns, so that a change made elsewhere meanwhile (the link dismissed while a dialog
// was open, a card arriving) is kept; a link that is gone or whose status no longer fits the
// page is left alone and the outcome says so. Store, engine and browser errors never escape:
// they are written to the console and returned as a failed outcome.
class LinkOperations : public QObject {
    Q_OBJECT
public:
    // `statuses`: the statuses of the page's links; operations refuse links of other statuses.
    // Every service must outlive this object.
    LinkOperations(StoreHandle& store, Engine& engine, RuleResultsToExecuteQueue& ruleResults,
                   BrowsersPubSubReplay& browsers, std::vector<URLIntentStatus> statuses,
                   QObject* parent = nullptr);
    ~LinkOperations() override;

    // Labels are trimmed; blank ones and repeats (letter case aside, as the store compares
    // labels) are dropped; the rest keep their order.
    OperationOutcome setLabels(std::int64_t id, const QStringList& labels);
    OperationOutcome setNotes(std::int64_t id, const QString& notes);
    // Back to pending, with a "restored" history entry; only for a seen or dismissed link.
    OperationOutcome restore(std::int64_t id);
    // Dismisses a pending or snoozed link, with a "dismissed" history entry; the outcome says
    // so.
    OperationOutcome dismiss(std::int64_t id);
    // Makes `browser` and `profile` (none: the browser's own entry) the link's selected browser.
    OperationOutcome selectBrowser(std::int64_t id, const QString& browser,
                                   const std::optional<QString>& profile);
    // Puts a pending link aside until `time`, with a "scheduled" history entry naming the
    // chosen option; only while the link is still pending.
    OperationOutcome snooze(std::int64_t id, const SnoozeTime& time);
    // Back to pending at once, with a "restored" history entry and without running the rules;
    // only while the link is still snoozed. The outcome says where the link went.
    OperationOutcome cancelSnooze(std::int64_t id);
    // Runs the rules on the stored link as a manual run, stores what they changed in the same
    // transaction, and hands the link with what is left to do (open it, notify, fetch its card,
    // show the window) to the program to carry out.
    OperationOutcome applyRules(std::int64_t id);
    // Runs the rules on a copy of the stored link; nothing is stored or carried out.
    SimulationOutcome simulate(std::int64_t id) const;
    HistoryOutcome history(std::int64_t id) const;
    // The stored record of a link that still fits the page.
    IntentOutcome read(std::int64_t id) const;
    // Opens the link in its selected browser and profile, or, when it has none selected, in the
    // browser and profile it was last opened with, and records the opening (a dismissed link
    // stays dismissed). A failed outcome names the missing or failing browser, or says "Can't
    // open because no browser is selected".
    OperationOutcome reopen(std::int64_t id);
    // Opens the link in its selected browser and profile and records the opening, as reopen
    // does, but never in another browser: without a selected one it is "Can't open because no
    // browser is selected".
    OperationOutcome open(std::int64_t id);
    // Opens the link in `browser` and `profile`, chosen from its link menu, and records the
    // opening on the stored record.
    OperationOutcome openIn(std::int64_t id, const Browser& browser,
                            const std::optional<BrowserProfile>& profile);
    // Fetches the link's preview card and stores only its title, image and description; on an
    // error nothing is stored. A link whose status changes while its card is fetched still
    // gets the card; one deleted meanwhile is skipped. `done` runs on a later turn, unless
    // `context` is gone by then (the card is still stored).
    void loadCard(std::int64_t id, QObject* context, std::function<void(OperationOutcome)> done);

    // Runs the rules as applyRules on each of `ids` in order, a chunk of links per turn of the
    // event loop with one transaction per chunk. `progress` gets (handled, total) after each
    // chunk; `done` gets the outcome once all ran, the run was cancelled or a chunk failed (its
    // message then says how many ran before). Returns a handle whose cancel() stops before the
    // next chunk; a run also stops, without calling `done`, when this object is destroyed.
    // Links that left the page meanwhile are passed over and counted in the final message.
    class Run;
    static constexpr int kRulesChunk = 100;
    std::shared_ptr<Run> applyRulesToAll(std::vector<std::int64_t> ids,
                                         std::function<void(int handled, int total)> progress,
                                         std::function<void(OperationOutcome)> done);

    // The latest browser list, once one has arrived.
    const std::optional<std::vector<Browser>>& browsers() const { return m_browsers; }

signals:
    // A new browser list arrived (the selected-browser lines may read differently now).
    void browsersChanged();

private:
    class RulesRun;

    bool fits(const URLIntent& intent) const;
    OperationOutcome openSelected(const char* what, std::int64_t id, bool orLastOpened);
    // The stored record of `id` when its status fits the page.
    std::optional<URLIntent> readFitting(Database& db, std::int64_t id) const;
    // Reads the record inside a write transaction and lets `apply(db, intent)` change and store
    // it; `apply` returns false to leave a link alone whose state does not allow the change.
    // A change carried out ends done with `doneMessage`.
    template <typename Change>
    OperationOutcome change(const char* what, std::int64_t id, Change&& apply,
                            const QString& doneMessage = {});
    // Runs the rules on the stored record and stores what they changed, inside the caller's
    // write transaction; none when the link is gone or no longer fits the page.
    std::optional<RuleResultsToExecuteQueueItem> applyRulesIn(Database& db, std::int64_t id);

    StoreHandle& m_store;
    Engine& m_engine;
    RuleResultsToExecuteQueue& m_ruleResults;
    std::vector<URLIntentStatus> m_statuses;
    std::optional<std::vector<Browser>> m_browsers;
    Subscription m_browsersSubscription;
};

class LinkOperations::Run {
public:
    virtual ~Run() = default;
    virtual void cancel() = 0;
    virtual bool finished() const = 0;
};

}  // namespace fw
