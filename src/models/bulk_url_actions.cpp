/*
 * Carries out actions on many links at once: opening or dismissing pending links picked by a
 * request, and opening a given list of links. The ids are settled first, then a shared walk goes
 * through them in steps on the event clock, so the window stays usable and a cancel can take
 * effect between steps. Since time passes between reading the ids and reaching a link, its state
 * is checked again at its turn. Failures found during preparation travel through the same walk as
 * results do, so the caller hears of both through its done callback. Adding links from lines of
 * text runs apart from this, in one plain loop.
 */
#include "models/bulk_url_actions.h"

#include "browsers/open_url_in_browser.h"
#include "intents/link_intake.h"
#include "intents/url_intent_store.h"
#include "models/log.h"
#include "store/database.h"

#include <QPointer>

#include <algorithm>
#include <climits>
#include <utility>

namespace fw {

namespace {

// Also the answer when links were found but none was still pending by the time the dismissal
// reached them.
const QString kNothingMatched = QStringLiteral("No URLs matched your filters.");
const QString kNothingToOpen =
    QStringLiteral("No URLs with a selected browser were available to open.");
const QString kBrowsersLoading =
    QStringLiteral("Browsers are still loading. Please try again shortly.");

// Links read and passed over (gone, no longer pending, no browser) in one turn of the event loop
// before the walk lets the window breathe.
constexpr int kPassedOverPerTurn = 500;

// An empty result and a cancelled run end this way too; neither counts as a failure.
OperationOutcome doneWith(QString message) {
    return {OperationOutcome::Kind::done, std::move(message)};
}

OperationOutcome failedWith(QString message) {
    return {OperationOutcome::Kind::failed, std::move(message)};
}

// "1 URL", "3 URLs".
QString urls(int n, const QString& what = QStringLiteral("URL")) {
    // The first arg() fills in the number, the second fills %2 and %3 together. Only 1 is
    // singular, so zero gives "0 URLs".
    return QStringLiteral("%1 %2%3").arg(n).arg(what, n == 1 ? QString() : QStringLiteral("s"));
}

// An empty text would become a lone stop, which is why opened() tests its message before calling
// this.
QString sentence(QString text) {
    if (!text.endsWith(u'.')) {
        text += u'.';
    }
    return text;
}

}  // namespace

bool opensLinks(BulkUrlActionKind kind) {
    return kind == BulkUrlActionKind::openLatest || kind == BulkUrlActionKind::openOldest;
}

bool takesNewestFirst(BulkUrlActionKind kind) {
    return kind == BulkUrlActionKind::openLatest || kind == BulkUrlActionKind::dismissLatest;
}

// Two days give 2 * 24 = 48 times kMicrosPerHour. The 0 at the end is reached only by a value that
// is none of the listed units.
Micros bulkDuration(std::int64_t amount, BulkDurationUnit unit) {
    switch (unit) {
        case BulkDurationUnit::minutes:
            return amount * kMicrosPerMinute;
        case BulkDurationUnit::hours:
            return amount * kMicrosPerHour;
        case BulkDurationUnit::days:
            return amount * 24 * kMicrosPerHour;
    }
    return 0;
}

// One run over a fixed list of ids. The counters live here between steps, and each step either
// schedules the next one or finishes, so there is at most one wait pending at a time.
class BulkUrlActions::Walk final : public BulkRun, public std::enable_shared_from_this<Walk> {
public:
    // open and openAll walk alike; they differ only in the wording of the final message.
    enum class Mode { open, openAll, dismiss };

    struct Setup {
        Mode mode = Mode::open;
        std::vector<std::int64_t> ids;
        // Counts links dismissed or browser starts tried, not links passed over; without a value
        // the walk goes to the end of the list.
        std::optional<int> limit;
        std::vector<Browser> browsers;
        std::chrono::milliseconds spacing{0};
        // Set when the action ends before it starts (nothing matched, no browser list yet).
        std::optional<OperationOutcome> outcome;
    };

    Walk(BulkUrlActions& owner, Setup setup, Progress progress, Done done)
        : m_owner(&owner),
          m_setup(std::move(setup)),
          m_progress(std::move(progress)),
          m_done(std::move(done)) {
        // The size is capped before it is narrowed to int. With a limit of 10 and 4 ids the total
        // is 4. It serves the progress text only and may be more than is reached, since links
        // passed over are still in it.
        const auto size = static_cast<int>(std::min<std::size_t>(m_setup.ids.size(), INT_MAX));
        m_total = m_setup.limit ? std::min(*m_setup.limit, size) : size;
    }

    // Only sets a flag that the next step reads: a batch or a browser start under way is
    // completed, and a wait between two links runs out before the run reports its end.
    void cancel() override { m_cancelled = true; }
    bool finished() const override { return m_finished; }

    // Each step runs on a later turn; the waits die with the owner, and with them the walk.
    void schedule(std::chrono::milliseconds delay) {
        // The callback holds a shared pointer, so the walk lives until its step has run even when
        // the caller has dropped its handle.
        m_owner->m_clock.singleShot(delay, m_owner.data(),
                                    [self = shared_from_this()]() { self->step(); });
    }

private:
    enum class Opening { started, failedToStart, passedOver };

    void step() {
        if (!m_owner || m_finished) {
            return;
        }
        // Tested before the cancel flag, so a run with nothing to do still says why when it was
        // cancelled before its first step.
        if (m_setup.outcome) {
            finish(*m_setup.outcome);
        } else if (m_cancelled) {
            finish(cancelled());
        } else if (m_setup.mode == Mode::dismiss) {
            dismissBatch();
        } else {
            openNext();
        }
    }

    bool limitReached(int acted) const { return m_setup.limit && acted >= *m_setup.limit; }
    bool walkedAll() const { return m_next >= m_setup.ids.size(); }

    // Dismisses up to kDismissBatch links in one write. Progress is kept in local variables and
    // moved to the members only once the write has returned.
    void dismissBatch() {
        std::size_t next = m_next;
        int dismissed = 0;
        try {
            Database& db = m_owner->m_store.database();
            const Micros now = Clock::now();
            db.write([&]() {
                // Set afresh inside the function, so that if write ran it more than once the batch
                // would start over instead of counting links twice.
                next = m_next;
                dismissed = 0;
                // walked counts links looked at, so a batch ends even when none of them is
                // pending. The limit includes this batch's own count: with a limit of 5 and 3
                // handled before, it stops after 2 more.
                for (int walked = 0; next < m_setup.ids.size() && walked < kDismissBatch &&
                                     !limitReached(m_handled + dismissed);
                     ++walked, ++next) {
                    if (intent_store::dismissIfPending(db, m_setup.ids[next], now)) {
                        ++dismissed;
                    }
                }
            });
        } catch (const std::exception& error) {
            // m_handled does not yet include this batch, so the message counts the earlier batches
            // only.
            stopped(QStringLiteral("Dismissed"), error);
            return;
        }
        m_handled += dismissed;
        m_next = next;
        report(QStringLiteral("Dismissing %1 of %2…"));
        if (!m_owner) {  // the progress report may have closed the page
            return;
        }
        if (!walkedAll() && !limitReached(m_handled)) {
            // A delay of zero still goes through the event loop, where a cancel can come in
            // between batches.
            schedule(std::chrono::milliseconds(0));
            return;
        }
        finish(m_handled > 0 ? doneWith(QStringLiteral("Dismissed ") + urls(m_handled))
                             : doneWith(kNothingMatched));
    }

    // Goes on through the list until one browser has started, then waits for the spacing. The
    // limit is held against attempts: with a limit of 3, one failed start and two good ones end
    // the run with 2 opened.
    void openNext() {
        int passedOver = 0;
        while (!walkedAll() && !limitReached(m_attempts)) {
            // Moves on before the link is tried, so each id gets one turn whatever comes of it.
            const std::int64_t id = m_setup.ids[m_next++];
            Opening opening = Opening::passedOver;
            try {
                opening = open(id);
            } catch (const std::exception& error) {
                // A browser that cannot start is dealt with in open(); any other error, such as
                // one from the database, ends the whole run.
                stopped(QStringLiteral("Opened"), error);
                return;
            }
            if (opening == Opening::started) {
                ++m_handled;
                ++m_attempts;
                report(QStringLiteral("Opening %1 of %2…"));
                if (!m_owner) {
                    return;
                }
                // Ends at once after the last link rather than waiting out the spacing first.
                if (walkedAll() || limitReached(m_attempts)) {
                    break;
                }
                schedule(m_setup.spacing);
                return;
            }
            // A browser that cannot start takes its turn from the count: another attempt would
            // most likely fail the same way.
            if (opening == Opening::failedToStart) {
                ++m_attempts;
            }
            // Failed starts count here as well, as they go on to the next link without the
            // spacing. The counter is local, so each turn begins again from zero.
            if (++passedOver >= kPassedOverPerTurn) {
                schedule(std::chrono::milliseconds(0));
                return;
            }
        }
        finish(opened());
    }

    // Opens the link when it is still pending and its selected browser is installed, recording
    // the opening in the same transaction that read it.
    Opening open(std::int64_t id) {
        Database& db = m_owner->m_store.database();
        return db.write([&]() {
            std::optional<URLIntent> intent = intent_store::findById(db, id);
            // The id may come from a list read a while ago: the link can since have been deleted,
            // opened or dismissed.
            if (!intent || intent->status != URLIntentStatus::pending ||
                !intent->selectBrowserName || intent->selectBrowserName->isEmpty()) {
                return Opening::passedOver;
            }
            const SelectedBrowser selected = loadSelectedBrowser(*intent, m_setup.browsers);
            if (!selected.browser) {
                // Only the first missing browser is kept, so a long list with many such links
                // still ends in a short message.
                if (!m_missingBrowser) {
                    m_missingBrowser =
                        QStringLiteral("The selected browser \"%1\" is not installed.")
                            .arg(*intent->selectBrowserName);
                }
                return Opening::passedOver;
            }
            try {
                // Caught inside the write's function, so that it returns normally and the walk can
                // go on to the next link; an exception leaving it would stop the run.
                openURLInBrowser(db, *intent, *selected.browser, selected.profile);
            } catch (const BrowserStartError& error) {
                qCWarning(lcModels, "Opening link %lld: %s", static_cast<long long>(id),
                          error.what());
                if (!m_startFailure) {
                    m_startFailure = sentence(QString::fromUtf8(error.what()));
                }
                return Opening::failedToStart;
            }
            return Opening::started;
        });
    }

    // Puts the count and the first problem of each sort into one message, such as "Opened 2 URLs
    // successfully. The selected browser "X" is not installed."
    OperationOutcome opened() const {
        QStringList problems;
        for (const std::optional<QString>& problem : {m_startFailure, m_missingBrowser}) {
            if (problem) {
                problems.append(*problem);
            }
        }
        QString message;
        if (m_handled == 0) {
            // "No URLs with a selected browser" would be wrong when links had one that failed.
            message = problems.isEmpty() ? kNothingToOpen : QString();
        } else if (m_setup.mode == Mode::openAll) {
            message = QStringLiteral("Opened ") + urls(m_handled, QStringLiteral("queued URL"));
        } else {
            message = QStringLiteral("Opened %1 successfully.").arg(urls(m_handled));
        }
        if (problems.isEmpty()) {
            return doneWith(message);
        }
        // Said alone, "Opened 1 queued URL" has no stop; before another sentence it needs one.
        if (!message.isEmpty()) {
            problems.prepend(sentence(message));
        }
        // One problem is enough to make the outcome a failure, even when other links were opened.
        return failedWith(problems.join(u' '));
    }

    // Gives the count reached so far, as in "Opened 3 URLs, then cancelled".
    OperationOutcome cancelled() const {
        const QString verb =
            m_setup.mode == Mode::dismiss ? QStringLiteral("Dismissed") : QStringLiteral("Opened");
        return doneWith(QStringLiteral("%1 %2, then cancelled").arg(verb, urls(m_handled)));
    }

    void stopped(const QString& verb, const std::exception& error) {
        qCWarning(lcModels, "%s %d links, then stopped: %s", qUtf8Printable(verb), m_handled,
                  error.what());
        finish(failedWith(QStringLiteral("%1 %2, then stopped: %3")
                              .arg(verb, urls(m_handled), QString::fromUtf8(error.what()))));
    }

    // The number shown is of links handled, so failed starts do not move it on. The callback may
    // delete the owner: test m_owner after each call before using it.
    void report(const QString& text) {
        if (m_progress) {
            m_progress(text.arg(m_handled).arg(m_total), m_handled, m_total);
        }
    }

    void finish(OperationOutcome outcome) {
        // Set before the callback, so that finished() is already true for whoever asks from inside
        // it.
        m_finished = true;
        if (m_done) {
            m_done(std::move(outcome));
        }
    }

    // Becomes null when the owner is destroyed. The walk can outlive it through the caller's
    // handle, and then ends without calling m_done.
    QPointer<BulkUrlActions> m_owner;
    Setup m_setup;
    Progress m_progress;
    Done m_done;
    int m_total = 0;
    // Position in the ids of the next link to look at; it only moves forward.
    std::size_t m_next = 0;
    int m_handled = 0;   // opened or dismissed
    int m_attempts = 0;  // browser starts tried
    std::optional<QString> m_startFailure;
    std::optional<QString> m_missingBrowser;
    bool m_cancelled = false;
    bool m_finished = false;
};

// bulkSpacing is the wait between two openings in execute(), openAllSpacing the one in
// openAllSelected().
BulkUrlActions::BulkUrlActions(StoreHandle& store, LinkOperations& operations, EventClock& clock,
                               std::chrono::milliseconds bulkSpacing,
                               std::chrono::milliseconds openAllSpacing, QObject* parent)
    : QObject(parent),
      m_store(store),
      m_operations(operations),
      m_clock(clock),
      m_bulkSpacing(bulkSpacing),
      m_openAllSpacing(openAllSpacing) {}

BulkUrlActions::~BulkUrlActions() = default;

// Errors in reading the links are not thrown to the caller but become the walk's outcome. As that
// is delivered by a scheduled step, the caller can have the returned run in hand before done is
// called.
std::shared_ptr<BulkRun> BulkUrlActions::execute(const BulkUrlActionRequest& request,
                                                 Progress progress, Done done) {
    Walk::Setup setup;
    setup.mode = opensLinks(request.kind) ? Walk::Mode::open : Walk::Mode::dismiss;
    // Applied by the walk and not by the query, so that links passed over do not use up the count.
    setup.limit = request.count;
    setup.spacing = m_bulkSpacing;
    try {
        intent_store::Filter filter;
        filter.statuses = {URLIntentStatus::pending};
        if (request.duration) {
            const Micros now = Clock::now();
            // A span reaching back before 1970 takes in every link.
            if (*request.duration < now) {
                filter.createdAfter = now - *request.duration;
            }
        }
        filter.label = request.label;
        filter.newestFirst = takesNewestFirst(request.kind);
        setup.ids = intent_store::findIds(m_store.database(), filter);
    } catch (const std::exception& error) {
        qCWarning(lcModels, "Reading the links of a bulk action failed: %s", error.what());
        setup.outcome = failedWith(QString::fromUtf8(error.what()));
    }
    // A failed read leaves the ids empty too; its own message must not be replaced by this one.
    if (!setup.outcome && setup.ids.empty()) {
        setup.outcome = doneWith(kNothingMatched);
    }
    // Dismissing needs no browsers and so works while their list is still loading.
    if (!setup.outcome && setup.mode == Walk::Mode::open) {
        if (m_operations.browsers()) {
            // A copy: a new browser list arriving during the run does not change what the walk
            // works with.
            setup.browsers = *m_operations.browsers();
        } else {
            setup.outcome = failedWith(kBrowsersLoading);
        }
    }
    auto walk =
        std::make_shared<Walk>(*this, std::move(setup), std::move(progress), std::move(done));
    // Must come after make_shared, as schedule() takes a shared pointer to the walk from itself.
    walk->schedule(std::chrono::milliseconds(0));
    return walk;
}

// Takes the ids in the order given, with no filter and no limit. Links without a selected browser
// are passed over, and an empty list ends with kNothingToOpen once the browsers are loaded.
std::shared_ptr<BulkRun> BulkUrlActions::openAllSelected(std::vector<std::int64_t> shownIds,
                                                         Progress progress, Done done) {
    Walk::Setup setup;
    setup.mode = Walk::Mode::openAll;
    setup.ids = std::move(shownIds);
    setup.spacing = m_openAllSpacing;
    if (!m_operations.browsers()) {
        setup.outcome = failedWith(kBrowsersLoading);
    } else {
        setup.browsers = *m_operations.browsers();
    }
    auto walk =
        std::make_shared<Walk>(*this, std::move(setup), std::move(progress), std::move(done));
    walk->schedule(std::chrono::milliseconds(0));
    return walk;
}

std::optional<URLIntent> candidateForOpen(Database& db, bool latest, const QStringList& installed) {
    return intent_store::firstPendingWithBrowserIn(db, latest, installed);
}

// While the browser list is absent, the search is made with no names at all; unlike execute(),
// this gives no message about loading.
std::optional<URLIntent> BulkUrlActions::candidateForOpen(bool latest) const {
    QStringList installed;
    if (m_operations.browsers()) {
        for (const Browser& browser : *m_operations.browsers()) {
            installed.append(browser.name);
        }
    }
    // The namespace is needed: inside the class the plain name finds this member, not the free
    // function.
    return fw::candidateForOpen(m_store.database(), latest, installed);
}

// 2 added and 1 ignored give "Added 2 URLs (1 ignored)". After an error the ignored count is left
// out.
QString AddedUrls::message() const {
    QString text = QStringLiteral("Added ") + urls(added);
    if (error) {
        return text + QStringLiteral(", then stopped: ") + *error;
    }
    if (ignored > 0) {
        text += QStringLiteral(" (%1 ignored)").arg(ignored);
    }
    return text;
}

// Blank lines count as neither added nor ignored.
AddedUrls addUrls(LinkIntake& intake, const QStringList& lines) {
    AddedUrls result;
    for (const QString& line : lines) {
        const QString text = line.trimmed();
        if (text.isEmpty()) {
            continue;
        }
        try {
            if (intake.queueUrl(text, QStringLiteral("added by hand"))) {
                ++result.added;
            } else {
                ++result.ignored;
            }
        } catch (const std::exception& error) {
            // Lines already added stay added: each is a link of its own.
            result.error = QString::fromUtf8(error.what());
            // The failing line is in neither count, and the lines after it are not tried.
            break;
        }
    }
    return result;
}

}  // namespace fw
