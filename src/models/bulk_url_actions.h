#pragma once

#include "core/clock.h"
#include "core/event_clock.h"
#include "intents/url_intent.h"
#include "models/link_operations.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace fw {

class Database;
class LinkIntake;
class StoreHandle;

// What a bulk action does, and from which end of the pending list it starts.
enum class BulkUrlActionKind { openLatest, openOldest, dismissLatest, dismissOldest };
enum class BulkDurationUnit { minutes, hours, days };

bool opensLinks(BulkUrlActionKind kind);
bool takesNewestFirst(BulkUrlActionKind kind);
// `amount` of `unit` as a duration.
Micros bulkDuration(std::int64_t amount, BulkDurationUnit unit);

struct BulkUrlActionRequest {
    BulkUrlActionKind kind = BulkUrlActionKind::openLatest;
    std::optional<int> count = std::nullopt;        // absent: all
    std::optional<Micros> duration = std::nullopt;  // only links created less than this long ago
    std::optional<QString> label = std::nullopt;    // only links with this label, any letter case

    bool operator==(const BulkUrlActionRequest&) const = default;
};

// One running bulk action.
class BulkRun {
public:
    virtual ~BulkRun() = default;
    // Stops before the next link; `done` then says what was done until then.
    virtual void cancel() = 0;
    virtual bool finished() const = 0;
};

// The pending page's bulk and quick actions: opening or dismissing many links, one after
// another, without blocking the window. The links to act on are chosen once, when the action
// starts; each is read again right before it is acted on and passed over when it is no longer
// pending, so a link the user dismissed, snoozed or opened meanwhile is left as it is.
class BulkUrlActions : public QObject {
    Q_OBJECT
public:
    // (text, handled, total), e.g. ("Opening 3 of 40…", 3, 40).
    using Progress = std::function<void(const QString& text, int handled, int total)>;
    // The result message; a failed outcome is shown in the error colour.
    using Done = std::function<void(OperationOutcome)>;

    // Links dismissed per write transaction.
    static constexpr int kDismissBatch = 500;

    // `operations` supplies the browser list the links' selected browsers are looked up in.
    // Opens are spaced by `bulkSpacing` (bulk and quick actions) or `openAllSpacing` ("Open all
    // ready URLs") so that browsers are not flooded; the waits run on `clock`. Every service
    // must outlive this object; a run stops, without calling `done`, when this object goes.
    BulkUrlActions(StoreHandle& store, LinkOperations& operations,
                   EventClock& clock = EventClock::system(),
                   std::chrono::milliseconds bulkSpacing = std::chrono::milliseconds(400),
                   std::chrono::milliseconds openAllSpacing = std::chrono::milliseconds(500),
                   QObject* parent = nullptr);
    ~BulkUrlActions() override;

    // Opens or dismisses the pending links the request selects, in its order. `progress` and
    // `done` are only ever called on later turns of the event loop.
    std::shared_ptr<BulkRun> execute(const BulkUrlActionRequest& request, Progress progress,
                                     Done done);
    // Opens every link of `shownIds` (the list as shown, newest first) that is still pending
    // and has a selected browser.
    std::shared_ptr<BulkRun> openAllSelected(std::vector<std::int64_t> shownIds, Progress progress,
                                             Done done);

    // The quick action's next link: candidateForOpen over the installed browsers the
    // operations know of (none before the first browser list). Raises what the store raises.
    std::optional<URLIntent> candidateForOpen(bool latest) const;

private:
    class Walk;

    StoreHandle& m_store;
    LinkOperations& m_operations;
    EventClock& m_clock;
    std::chrono::milliseconds m_bulkSpacing;
    std::chrono::milliseconds m_openAllSpacing;
};

// The quick actions' candidate: the newest (`latest`) or oldest pending link whose selected
// browser is one of `installed`, found with one indexed query.
std::optional<URLIntent> candidateForOpen(Database& db, bool latest, const QStringList& installed);

// What came of adding links typed by hand.
struct AddedUrls {
    int added = 0;
    int ignored = 0;               // lines that are not links
    std::optional<QString> error;  // the store failed; later lines were not added

    bool failed() const { return error.has_value(); }
    // "Added 2 URLs (1 ignored)", or, after a store error, "Added 1 URL, then stopped: <error>".
    QString message() const;
};

// Hands each line, trimmed, to the intake; blank lines are passed over.
AddedUrls addUrls(LinkIntake& intake, const QStringList& lines);

}  // namespace fw
