#pragma once

#include "intents/url_intent.h"

#include <optional>
#include <vector>

namespace fw {

class Database;

// The queries and writes the program runs on URLIntent and URLIntentAction.
namespace intent_store {

inline const QStringList kTables = {QStringLiteral("URLIntent"), QStringLiteral("URLIntentAction"),
                                    QStringLiteral("URLIntentLabel")};

// Inserts a never-stored intent (writing its new id back) or replaces the stored record.
// Must run inside Database::write.
void put(Database& db, URLIntent& intent);
// put() in a transaction of its own.
void store(Database& db, URLIntent& intent);

// Records one history entry (its url link set here) and stores the intent, all in one
// transaction: an intent never stored is stored first so that the entry can link to it.
void recordAction(Database& db, URLIntent& intent, URLIntentAction entry);

// Sets only the preview card (title, image, description) of a stored intent, so that a card
// fetched while the user changed the record meanwhile changes nothing else. False when the
// record is gone. Joins the caller's transaction when one is open.
bool updateCard(Database& db, std::int64_t id, const URLIntent& card);

std::optional<URLIntent> findById(Database& db, std::int64_t id);
// The most recently created record of a link text, if any.
std::optional<URLIntent> findNewestByUrl(Database& db, const QString& url);
std::vector<URLIntentAction> actionsOf(Database& db, std::int64_t intentId);

enum class IdOrder {
    newestCreatedFirst,  // and, among equal times, newest id first
    lastActionFirst,     // newest last action (opened or dismissed, else created) first
    soonestWakeFirst,    // soonest snoozedUntil first (absent before any), then oldest id
    recordOrder,         // oldest id first
};
// The ids of the intents whose status is any of `statuses`, in `order`: the rows of a link list,
// read from an index alone. With a `limit`, only the first that many; with a `search` text, only
// the intents that match it (see linkSearchQuery); a text without a word filters nothing.
std::vector<std::int64_t> idsByStatus(Database& db, const std::vector<URLIntentStatus>& statuses,
                                      IdOrder order, std::optional<int> limit = std::nullopt,
                                      const QString& search = {});
// How many intents have any of `statuses`.
std::int64_t countByStatuses(Database& db, const std::vector<URLIntentStatus>& statuses);
// The records of `ids` that exist, in no particular order.
std::vector<URLIntent> findByIds(Database& db, const std::vector<std::int64_t>& ids);
// The newest "opened" entry of each of `ids` that has one, in no particular order.
std::vector<URLIntentAction> lastOpenedActions(Database& db, const std::vector<std::int64_t>& ids);

struct Filter {
    std::vector<URLIntentStatus> statuses;  // any of; empty means every status
    std::optional<Micros> createdAfter;     // strictly after
    std::optional<QString> label;           // some label equal, ignoring letter case
    std::optional<QString> opener;          // opened by this program, ignoring letter case
    std::optional<QString> search;          // matching these words (see idsByStatus)
    bool newestFirst = true;
    std::optional<int> limit;
};
std::vector<URLIntent> find(Database& db, const Filter& filter);
// The ids of find()'s records, in its order, without reading the records.
std::vector<std::int64_t> findIds(Database& db, const Filter& filter);

std::vector<URLIntent> pending(Database& db);
std::vector<URLIntent> past(Database& db);
std::vector<URLIntent> scheduled(Database& db);
// Scheduled intents whose snoozedUntil is strictly before `now` (absent counts as earlier).
std::vector<URLIntent> expired(Database& db, Micros now);
std::int64_t countByStatus(Database& db, URLIntentStatus status);
std::vector<URLIntent> withLabels(Database& db);
// The newest (or oldest) pending intent whose selected browser name is present and not empty.
std::optional<URLIntent> firstPendingWithBrowser(Database& db, bool newestFirst);
// Every pending intent whose selected browser name is present and not empty, newest or oldest
// first (the order firstPendingWithBrowser picks from).
std::vector<URLIntent> readyPending(Database& db, bool newestFirst);
// The newest (or oldest) pending intent whose selected browser name is one of `browserNames`.
std::optional<URLIntent> firstPendingWithBrowserIn(Database& db, bool newestFirst,
                                                   const QStringList& browserNames);

// Dismisses the pending intent `id` with a "dismissed" history entry, writing only its status
// and lastDismissed; false, with nothing written, when it is gone or no longer pending. Must run
// inside Database::write.
bool dismissIfPending(Database& db, std::int64_t id, Micros now);

}  // namespace intent_store
}  // namespace fw
