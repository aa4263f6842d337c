/*
 * Keeps links and their history in SQLite and answers the list, search and count queries over
 * them. Whole records are read through one column list and one row reader, and put() writes them
 * together with a folded copy of their labels in a table of its own, which the label filter reads.
 * Statuses and actions are stored as the positions of their enum members, and some queries spell
 * these as plain numbers, so reordering the enums would change the meaning of stored rows. Several
 * queries name their index with INDEXED BY; SQLite refuses such a statement when the index is
 * missing or cannot serve it, so these queries and the schema have to change together.
 */
#include "intents/url_intent_store.h"

#include "intents/link_search.h"
#include "store/database.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <functional>
#include <iterator>
#include <set>
#include <tuple>

namespace fw::intent_store {

namespace {

// readIntent() takes these columns by position, from id at 0 to receivedUrl at 15. A new column
// goes at the end, with a matching read there and a place in both statements of put().
constexpr const char* kColumns =
    "id, created, description, image, labels, lastDismissed, lastOpened, notes, "
    "selectBrowserName, selectBrowserProfileName, snoozedUntil, status, title, url, opener, "
    "receivedUrl";

// No labels are stored as NULL and an empty list as [], so the two stay apart when they are read
// back.
std::optional<QString> labelsToJson(const std::optional<QStringList>& labels) {
    if (!labels) {
        return std::nullopt;
    }
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(*labels)).toJson(QJsonDocument::Compact));
}

// Text that is no JSON array reads as a present but empty list, not as an error.
std::optional<QStringList> labelsFromJson(const std::optional<QString>& json) {
    if (!json) {
        return std::nullopt;
    }
    QStringList labels;
    for (const QJsonValue value : QJsonDocument::fromJson(json->toUtf8()).array()) {
        labels.append(value.toString());
    }
    return labels;
}

URLIntent readIntent(const Statement& row) {
    URLIntent intent;
    intent.id = row.int64(0);
    intent.created = row.int64(1);
    intent.description = row.optionalText(2);
    intent.image = row.optionalText(3);
    intent.labels = labelsFromJson(row.optionalText(4));
    intent.lastDismissed = row.optionalInt64(5);
    intent.lastOpened = row.optionalInt64(6);
    intent.notes = row.optionalText(7);
    intent.selectBrowserName = row.optionalText(8);
    intent.selectBrowserProfileName = row.optionalText(9);
    intent.snoozedUntil = row.optionalInt64(10);
    intent.status = urlIntentStatusFromIndex(row.int64(11));
    intent.title = row.optionalText(12);
    // `url` is not optional, so a NULL column becomes a null string here.
    intent.url = row.isNull(13) ? QString() : row.text(13);
    intent.opener = row.optionalText(14);
    intent.receivedUrl = row.optionalText(15);
    return intent;
}

// Steps through the rows from wherever the statement stands, so its parameters must be bound
// before the call.
std::vector<URLIntent> readAll(Statement& statement) {
    std::vector<URLIntent> intents;
    while (statement.step()) {
        intents.push_back(readIntent(statement));
    }
    return intents;
}

std::optional<URLIntent> readFirst(Statement& statement) {
    if (!statement.step()) {
        return std::nullopt;
    }
    return readIntent(statement);
}

// A statement selecting every column of URLIntent, followed by `rest` (conditions, order).
Statement selectIntents(Database& db, const QString& rest) {
    // `rest` becomes part of the SQL text, so values from outside belong in numbered parameters
    // that the caller binds afterwards. Both placeholders are filled in one pass, so a percent
    // sign in `rest` is not expanded again.
    const QByteArray sql =
        QStringLiteral("SELECT %1 FROM URLIntent %2").arg(QLatin1String(kColumns), rest).toUtf8();
    return db.prepare(sql.constData());
}

std::vector<URLIntent> query(Database& db, const QString& rest) {
    Statement statement = selectIntents(db, rest);
    return readAll(statement);
}

// The numbers come from an enum, so they can stand in the SQL text itself: seen and dismissed give
// "1,2". No statuses give an empty list, which SQLite accepts after IN and which matches no row.
QString statusList(const std::vector<URLIntentStatus>& statuses) {
    QStringList numbers;
    for (URLIntentStatus status : statuses) {
        numbers.append(QString::number(static_cast<int>(status)));
    }
    return numbers.join(u',');
}

}  // namespace

// Updates the row of a stored intent, or inserts a new one and sets the intent's id. The label
// rows follow in separate statements and no transaction is opened here, so callers wrap the call
// in db.write() to make the record and its labels change together.
void put(Database& db, URLIntent& intent) {
    Statement statement = db.prepare(
        intent.isStored()
            ? "UPDATE URLIntent SET created=?1, description=?2, image=?3, labels=?4, "
              "lastDismissed=?5, lastOpened=?6, notes=?7, selectBrowserName=?8, "
              "selectBrowserProfileName=?9, snoozedUntil=?10, status=?11, title=?12, url=?13, "
              "opener=?14, receivedUrl=?15 WHERE id=?16"
            : "INSERT INTO URLIntent (created, description, image, labels, lastDismissed, "
              "lastOpened, notes, selectBrowserName, selectBrowserProfileName, snoozedUntil, "
              "status, title, url, opener, receivedUrl) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
              "?9, ?10, ?11, ?12, ?13, ?14, ?15)");
    // Parameters 1 to 15 mean the same in both statements, so one chain of binds serves the two.
    // Number 16, the id, exists only in the UPDATE and is bound separately.
    statement.bind(1, intent.created)
        .bind(2, intent.description)
        .bind(3, intent.image)
        .bind(4, labelsToJson(intent.labels))
        .bind(5, intent.lastDismissed)
        .bind(6, intent.lastOpened)
        .bind(7, intent.notes)
        .bind(8, intent.selectBrowserName)
        .bind(9, intent.selectBrowserProfileName)
        .bind(10, intent.snoozedUntil)
        .bind(11, static_cast<int>(intent.status))
        .bind(12, intent.title)
        .bind(13, intent.url)
        .bind(14, intent.opener)
        .bind(15, intent.receivedUrl);
    if (intent.isStored()) {
        statement.bind(16, intent.id);
    }
    statement.run();
    // The new id is read before the label inserts, because those can change the last row id. A new
    // record has no label rows yet, so only an update has old ones to clear.
    if (!intent.isStored()) {
        intent.id = db.lastInsertRowId();
    } else {
        Statement clear = db.prepare("DELETE FROM URLIntentLabel WHERE intent = ?1");
        clear.bind(1, intent.id).run();
    }
    if (intent.labels && !intent.labels->isEmpty()) {
        Statement insert =
            db.prepare("INSERT INTO URLIntentLabel (intent, labelKey) VALUES (?1, ?2)");
        // Labels that differ only in case share one row: "Work" and "WORK" both become "work". The
        // labels column keeps them as they were written.
        QSet<QString> keys;
        for (const QString& label : *intent.labels) {
            // Unicode case folding: SQLite's NOCASE would fold ASCII letters only.
            const QString key = label.toCaseFolded();
            if (!keys.contains(key)) {
                keys.insert(key);
                insert.bind(1, intent.id).bind(2, key).run();
            }
        }
    }
}

void store(Database& db, URLIntent& intent) {
    db.write([&]() { put(db, intent); });
}

// Writes the intent and one history entry together. The entry's `url` is overwritten with the
// intent's id, so callers need not fill it.
void recordAction(Database& db, URLIntent& intent, URLIntentAction entry) {
    // Work on a copy so that a failed transaction leaves the caller's intent id unchanged.
    URLIntent working = intent;
    db.write([&]() {
        // The entry has to refer to a row, so an intent without an id is stored first to get one.
        if (!working.isStored()) {
            put(db, working);
        }
        entry.url = working.id;
        Statement insert = db.prepare(
            "INSERT INTO URLIntentAction (action, browserName, browserProfileName, created, "
            "snoozeOption, snoozedUntil, url) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        // An entry without an action is stored as opened.
        insert.bind(1, static_cast<int>(entry.action.value_or(URLIntentActions::opened)))
            .bind(2, entry.browserName)
            .bind(3, entry.browserProfileName)
            .bind(4, entry.created)
            .bind(5, entry.snoozeOption)
            .bind(6, entry.snoozedUntil)
            .bind(7, entry.url);
        insert.run();
        // Saves what the caller changed on a stored intent along with the action. For an intent
        // stored just above, this is an update with the same values.
        put(db, working);
    });
    // An exception from db.write() skips this line, so the caller's object takes the new id only
    // after the write went through.
    intent = std::move(working);
}

// Touches only the three card columns, so a status or label changed in the row since the page was
// requested is kept. The id inside `card` is not used. The result is false when no row has the
// given id; a row that already held the same values still counts as changed.
bool updateCard(Database& db, std::int64_t id, const URLIntent& card) {
    return db.write([&]() {
        Statement update = db.prepare(
            "UPDATE URLIntent SET title = ?1, image = ?2, description = ?3 WHERE id = ?4");
        update.bind(1, card.title).bind(2, card.image).bind(3, card.description).bind(4, id).run();
        return db.changes() > 0;
    });
}

std::optional<URLIntent> findById(Database& db, std::int64_t id) {
    Statement statement = selectIntents(db, QStringLiteral("WHERE id = ?1"));
    statement.bind(1, id);
    return readFirst(statement);
}

// When a link was stored several times, the highest id wins; `created` plays no part.
std::optional<URLIntent> findNewestByUrl(Database& db, const QString& url) {
    Statement statement =
        selectIntents(db, QStringLiteral("WHERE url = ?1 ORDER BY id DESC LIMIT 1"));
    statement.bind(1, url);
    return readFirst(statement);
}

namespace {

// readActions() takes these columns by position, so the two must keep the same order.
constexpr char kSelectActions[] =
    "SELECT id, action, browserName, browserProfileName, created, snoozeOption, snoozedUntil, url "
    "FROM URLIntentAction";

// The history entries of a statement that selects kSelectActions' columns.
std::vector<URLIntentAction> readActions(Statement& statement) {
    std::vector<URLIntentAction> actions;
    while (statement.step()) {
        URLIntentAction entry;
        entry.id = statement.int64(0);
        entry.action = urlIntentActionFromIndex(statement.int64(1));
        entry.browserName = statement.optionalText(2);
        entry.browserProfileName = statement.optionalText(3);
        entry.created = statement.int64(4);
        entry.snoozeOption = statement.optionalText(5);
        entry.snoozedUntil = statement.optionalInt64(6);
        entry.url = statement.int64(7);
        actions.push_back(std::move(entry));
    }
    return actions;
}

}  // namespace

// The entries come in the order they were recorded, lowest id first.
std::vector<URLIntentAction> actionsOf(Database& db, std::int64_t intentId) {
    Statement statement =
        db.prepare((QByteArray(kSelectActions) + " WHERE url = ?1 ORDER BY id").constData());
    statement.bind(1, intentId);
    return readActions(statement);
}

namespace {
// Ids as one JSON array bound to a single parameter (read back through json_each), so that a
// page of any size is one prepared statement.
QString idArray(const std::vector<std::int64_t>& ids) {
    // The ids 4 and 7 give [4,7]. No ids give [], which json_each turns into no rows.
    QString json = QStringLiteral("[");
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) {
            json += u',';
        }
        json += QString::number(ids[i]);
    }
    return json + u']';
}
}  // namespace

namespace {
// How a link list is sorted: the sort key, its direction and the index that holds it after the
// status. The last action is an expression, written here exactly as in its index.
struct ListOrder {
    // A column name or an SQL expression that goes into the query text unquoted, so it must come
    // from constants in the code.
    const char* key;
    bool descending;
    // Null when the order has no such index; idsByStatus() then runs one plain query for all the
    // statuses.
    const char* index;
};
// SQLite's max() with several arguments is NULL as soon as one of them is, hence the zeros. A link
// created at 100, opened at 250 and not yet dismissed gives 250.
constexpr char kLastAction[] = "max(created, ifnull(lastOpened, 0), ifnull(lastDismissed, 0))";

ListOrder listOrder(IdOrder order) {
    switch (order) {
        case IdOrder::newestCreatedFirst:
            return {"created", true, "URLIntent_status_created"};
        case IdOrder::lastActionFirst:
            return {kLastAction, true, "URLIntent_status_lastAction"};
        case IdOrder::soonestWakeFirst:
            return {"snoozedUntil", false, "URLIntent_status_snoozedUntil"};
        // Leaves the switch for the return below, which also covers a value outside the enum.
        case IdOrder::recordOrder:
            break;
    }
    return {"id", false, nullptr};
}

// The id breaks ties in the same direction as the key, which gives rows with equal keys a fixed
// order. The merge in idsByStatus() compares in this same way. In record order the key is the id
// itself, and naming it twice changes nothing.
QString orderBy(const ListOrder& order) {
    const QLatin1String direction(order.descending ? "DESC" : "ASC");
    return QStringLiteral("ORDER BY %1 %2, id %2").arg(QLatin1String(order.key), direction);
}

// Reads column 0 only, so it also serves the query that selects the sort key after the id.
std::vector<std::int64_t> readIdColumn(Statement& statement) {
    std::vector<std::int64_t> ids;
    while (statement.step()) {
        ids.push_back(statement.int64(0));
    }
    return ids;
}

}  // namespace

// Takes one of three ways to the same kind of list: a search without a limit sorts its matches,
// record order runs one plain query, and the other orders walk an index for each status and merge
// the results. A status given twice counts once, and no statuses give an empty list.
std::vector<std::int64_t> idsByStatus(Database& db, const std::vector<URLIntentStatus>& statuses,
                                      IdOrder idOrder, std::optional<int> limit,
                                      const QString& search) {
    // SQLite reads a negative limit as none.
    const int rows = limit.value_or(-1);
    const ListOrder order = listOrder(idOrder);
    // An empty match text stands for no search, and the list is then not narrowed.
    const QString match = linkSearchQuery(search);
    if (!match.isEmpty() && !limit) {
        // The whole list of a search: its matches found first and sorted, fewer rows to visit
        // than the list's whole index.
        const QByteArray sql =
            QStringLiteral(
                "SELECT id FROM URLIntent WHERE id IN (SELECT rowid FROM URLIntentSearch WHERE "
                "URLIntentSearch MATCH ?1) AND status IN (%1) %2")
                .arg(statusList(statuses), orderBy(order))
                .toUtf8();
        Statement statement = db.prepare(sql.constData());
        statement.bind(1, match);
        return readIdColumn(statement);
    }
    // With a limit, the matches narrow the walk of the list's index in its order: the first
    // screen of a search that most links match is found in its first rows, without a sort.
    const QString matching = match.isEmpty()
                                 ? QString()
                                 : QStringLiteral(
                                       "AND id IN (SELECT rowid FROM URLIntentSearch WHERE "
                                       "URLIntentSearch MATCH ?3)");
    // Parameter 3 is in the SQL only when there is something to match; binding it otherwise would
    // name a parameter that the statement does not have.
    const auto bindMatch = [&match](Statement& statement) {
        if (!match.isEmpty()) {
            statement.bind(3, match);
        }
    };
    // The statuses stand in the SQL text here, so parameter 1 is not used. The limit and the match
    // keep numbers 2 and 3, as in the query for one status, so bindMatch() fits both.
    if (!order.index) {
        const QByteArray sql = QStringLiteral(
                                   "SELECT id FROM URLIntent WHERE status IN (%1) %2 %3 "
                                   "LIMIT ?2")
                                   .arg(statusList(statuses), matching, orderBy(order))
                                   .toUtf8();
        Statement statement = db.prepare(sql.constData());
        statement.bind(2, rows);
        bindMatch(statement);
        return readIdColumn(statement);
    }

    // One status at a time, each a covering read of its (status, key) index in its order,
    // merged here. Asking for several statuses at once makes SQLite either sort every row or
    // visit every record; either costs several times as much at 100,000 links.
    struct Entry {
        std::optional<Micros> key;  // absent sorts first, as in SQLite
        std::int64_t id;
    };
    // Has to agree with orderBy(), since std::merge needs both inputs sorted by the very
    // comparison it is given. An absent key is less than any present one, so it comes first when
    // ascending and last when descending, where SQLite puts NULL too.
    const auto before = [&order](const Entry& a, const Entry& b) {
        return order.descending ? std::tie(a.key, a.id) > std::tie(b.key, b.id)
                                : std::tie(a.key, a.id) < std::tie(b.key, b.id);
    };
    const QByteArray sql =
        QStringLiteral(
            "SELECT id, %1 FROM URLIntent INDEXED BY %2 "
            "WHERE status = ?1 %3 %4 LIMIT ?2")
            .arg(QLatin1String(order.key), QLatin1String(order.index), matching, orderBy(order))
            .toUtf8();
    Statement statement = db.prepare(sql.constData());
    // The set drops repeated statuses, whose rows would otherwise be merged in twice.
    std::set<URLIntentStatus> distinct(statuses.begin(), statuses.end());
    if (distinct.size() == 1) {
        // One status (the pending list at start-up) is already in order: nothing to merge.
        statement.bind(1, static_cast<int>(*distinct.begin())).bind(2, rows);
        bindMatch(statement);
        return readIdColumn(statement);
    }
    std::vector<Entry> merged;
    for (URLIntentStatus status : distinct) {
        std::vector<Entry> entries;
        // Each status is read up to the full limit, because the first rows of the merged list may
        // all belong to one of them. With a limit of 50 and two statuses, up to 100 entries are
        // merged and then cut to 50.
        statement.bind(1, static_cast<int>(status)).bind(2, rows);
        bindMatch(statement);
        while (statement.step()) {
            entries.push_back({statement.optionalInt64(1), statement.int64(0)});
        }
        // SQLite refuses new bindings on a statement that was stepped and not reset, so this has
        // to happen before the next status.
        statement.reset();
        std::vector<Entry> both;
        both.reserve(merged.size() + entries.size());
        // Both inputs are already in order: `entries` from its index, and `merged` because it
        // starts empty and only takes the result of earlier merges.
        std::merge(merged.begin(), merged.end(), entries.begin(), entries.end(),
                   std::back_inserter(both), before);
        merged = std::move(both);
    }
    // A negative limit becomes a huge unsigned number here and cuts nothing, in line with how
    // SQLite reads it.
    if (limit && merged.size() > static_cast<std::size_t>(*limit)) {
        merged.resize(static_cast<std::size_t>(*limit));
    }
    std::vector<std::int64_t> ids;
    ids.reserve(merged.size());
    for (const Entry& entry : merged) {
        ids.push_back(entry.id);
    }
    return ids;
}

// Repeated statuses are counted once, as in idsByStatus(), so the sum matches the length of that
// list without a search or limit.
std::int64_t countByStatuses(Database& db, const std::vector<URLIntentStatus>& statuses) {
    std::int64_t count = 0;
    for (URLIntentStatus status : std::set<URLIntentStatus>(statuses.begin(), statuses.end())) {
        count += countByStatus(db, status);
    }
    return count;
}

// The query has no ORDER BY, so the records need not come in the order of `ids`. Ids without a
// record are left out and repeated ones give one record, so callers should match the results by id
// and not by position.
std::vector<URLIntent> findByIds(Database& db, const std::vector<std::int64_t>& ids) {
    if (ids.empty()) {
        return {};
    }
    Statement statement =
        selectIntents(db, QStringLiteral("WHERE id IN (SELECT value FROM json_each(?1))"));
    statement.bind(1, idArray(ids));
    return readAll(statement);
}

// Gives at most one entry for a link: among its opened entries, the one with the highest id. Links
// that were not opened yet have no entry in the result, and the order is not fixed.
std::vector<URLIntentAction> lastOpenedActions(Database& db, const std::vector<std::int64_t>& ids) {
    if (ids.empty()) {
        return {};
    }
    Statement statement =
        db.prepare((QByteArray(kSelectActions) +
                    " WHERE id IN (SELECT max(id) FROM URLIntentAction "
                    "WHERE action = ?2 AND url IN (SELECT value FROM json_each(?1)) GROUP BY url)")
                       .constData());
    statement.bind(1, idArray(ids)).bind(2, static_cast<int>(URLIntentActions::opened));
    return readActions(statement);
}

namespace {
// The stored opener names equal to `name` but for letter case, as a JSON array. Read from the
// opener index, where each name a link was opened by stands once: a short list, and SQLite's own
// case-insensitive comparison knows only ASCII letters.
QString openersNamed(Database& db, const QString& name) {
    Statement statement =
        db.prepare("SELECT DISTINCT opener FROM URLIntent WHERE opener IS NOT NULL");
    // Both sides are folded with Unicode rules, so names that differ in the case of letters
    // outside ASCII match as well.
    const QString key = name.toCaseFolded();
    QJsonArray names;
    while (statement.step()) {
        const QString opener = statement.text(0);
        if (opener.toCaseFolded() == key) {
            names.append(opener);
        }
    }
    // Without a matching name this is [], and the opener condition then lets no row through.
    return QString::fromUtf8(QJsonDocument(names).toJson(QJsonDocument::Compact));
}

// A statement selecting `columns` of the intents that pass `filter`, in its order, with its
// parameters bound.
Statement filtered(Database& db, const char* columns, const Filter& filter) {
    // Each condition has a fixed parameter number whether or not the others are present, so a
    // filter by label alone has only ?2 in its SQL. The binds further down must therefore repeat
    // the same tests as the conditions here.
    QStringList conditions;
    // No statuses mean no restriction here, unlike in idsByStatus(), where they give an empty
    // list.
    if (!filter.statuses.empty()) {
        conditions.append(QStringLiteral("status IN (%1)").arg(statusList(filter.statuses)));
    }
    // Strictly later: a link created at exactly this moment is left out.
    if (filter.createdAfter) {
        conditions.append(QStringLiteral("created > ?1"));
    }
    if (filter.label) {
        conditions.append(
            QStringLiteral("id IN (SELECT intent FROM URLIntentLabel WHERE labelKey = ?2)"));
    }
    if (filter.opener) {
        conditions.append(QStringLiteral("opener IN (SELECT value FROM json_each(?3))"));
    }
    // A search text that yields an empty query is treated like no search at all and adds no
    // condition.
    const QString match = filter.search ? linkSearchQuery(*filter.search) : QString();
    if (!match.isEmpty()) {
        conditions.append(QStringLiteral(
            "id IN (SELECT rowid FROM URLIntentSearch WHERE URLIntentSearch MATCH ?4)"));
    }
    const QString where = conditions.isEmpty()
                              ? QString()
                              : QStringLiteral("WHERE ") + conditions.join(QStringLiteral(" AND "));
    QString tail = filter.newestFirst ? QStringLiteral("ORDER BY created DESC, id DESC")
                                      : QStringLiteral("ORDER BY created ASC, id ASC");
    // The limit is an integer of the filter, so it is written into the text and needs no
    // parameter.
    if (filter.limit) {
        tail += QStringLiteral(" LIMIT %1").arg(*filter.limit);
    }
    const QByteArray sql = QStringLiteral("SELECT %1 FROM URLIntent %2 %3")
                               .arg(QLatin1String(columns), where, tail)
                               .toUtf8();
    Statement statement = db.prepare(sql.constData());
    if (filter.createdAfter) {
        statement.bind(1, *filter.createdAfter);
    }
    if (filter.label) {
        // Folded in the same way as the keys that put() stores; with any other folding the lookup
        // would miss labels.
        statement.bind(2, filter.label->toCaseFolded());
    }
    if (filter.opener) {
        statement.bind(3, openersNamed(db, *filter.opener));
    }
    if (!match.isEmpty()) {
        statement.bind(4, match);
    }
    return statement;
}
}  // namespace

std::vector<URLIntent> find(Database& db, const Filter& filter) {
    Statement statement = filtered(db, kColumns, filter);
    return readAll(statement);
}

// Shares the conditions and order of find(), so the same filter gives the same links in the same
// sequence, without reading whole records.
std::vector<std::int64_t> findIds(Database& db, const Filter& filter) {
    Statement statement = filtered(db, "id", filter);
    std::vector<std::int64_t> ids;
    while (statement.step()) {
        ids.push_back(statement.int64(0));
    }
    return ids;
}

std::vector<URLIntent> pending(Database& db) {
    Filter filter;
    filter.statuses = {URLIntentStatus::pending};
    return find(db, filter);
}

// Covers links that were seen or dismissed; pending and scheduled ones stay out.
std::vector<URLIntent> past(Database& db) {
    Filter filter;
    filter.statuses = {URLIntentStatus::seen, URLIntentStatus::dismissed};
    return find(db, filter);
}

std::vector<URLIntent> scheduled(Database& db) {
    // 3 is the position of `scheduled` in URLIntentStatus.
    return query(db, QStringLiteral("WHERE status = 3 ORDER BY id"));
}

// Finds the scheduled links whose time has come. One without a wake time counts as due at once,
// while one set to exactly `now` is not due yet. A NULL never passes the comparison with `now`, so
// no row is in both halves and UNION ALL gives no duplicates. The final ORDER BY sorts the two
// halves together.
std::vector<URLIntent> expired(Database& db, Micros now) {
    // Two ranges of the (status, snoozedUntil) index rather than one OR; named, because with
    // statistics the planner may otherwise scan the table for the range.
    const QByteArray sql = QStringLiteral(
                               "SELECT %1 FROM URLIntent INDEXED BY URLIntent_status_snoozedUntil "
                               "WHERE status = 3 AND snoozedUntil IS NULL "
                               "UNION ALL "
                               "SELECT %1 FROM URLIntent INDEXED BY URLIntent_status_snoozedUntil "
                               "WHERE status = 3 AND snoozedUntil < ?1 "
                               "ORDER BY id")
                               .arg(QLatin1String(kColumns))
                               .toUtf8();
    Statement statement = db.prepare(sql.constData());
    statement.bind(1, now);
    return readAll(statement);
}

std::int64_t countByStatus(Database& db, URLIntentStatus status) {
    Statement statement = db.prepare("SELECT count(*) FROM URLIntent WHERE status = ?1");
    statement.bind(1, static_cast<int>(status));
    // count(*) gives one row even for an empty table, so the result of step() needs no test.
    statement.step();
    return statement.int64(0);
}

// Includes links whose label list is present but empty, because put() stores that as [] and not as
// NULL.
std::vector<URLIntent> withLabels(Database& db) {
    return query(db, QStringLiteral("WHERE labels IS NOT NULL ORDER BY id"));
}

namespace {
// Pending intents whose selected browser name is present and not empty, in creation order. The
// partial index holds just these rows; without naming it SQLite walks every pending row.
QString readyPendingQuery(bool newestFirst) {
    // INDEXED BY has to follow the table name directly, which is where selectIntents() places this
    // text. SQLite uses a partial index only when the query's conditions imply those of the index,
    // so the tests on status and browser name cannot be loosened here alone. Status 0 is pending.
    return QStringLiteral(
               "INDEXED BY URLIntent_readyPending "
               "WHERE status = 0 AND selectBrowserName > '' ORDER BY created %1, id %1")
        .arg(newestFirst ? QLatin1String("DESC") : QLatin1String("ASC"));
}
}  // namespace

// The first row in the order of readyPending(), so both agree on which link comes next.
std::optional<URLIntent> firstPendingWithBrowser(Database& db, bool newestFirst) {
    Statement statement =
        selectIntents(db, readyPendingQuery(newestFirst) + QStringLiteral(" LIMIT 1"));
    return readFirst(statement);
}

std::vector<URLIntent> readyPending(Database& db, bool newestFirst) {
    return query(db, readyPendingQuery(newestFirst));
}

std::optional<URLIntent> firstPendingWithBrowserIn(Database& db, bool newestFirst,
                                                   const QStringList& browserNames) {
    // No names can match no link, so the query is skipped.
    if (browserNames.isEmpty()) {
        return std::nullopt;
    }
    // The names as one JSON array parameter: any name, however odd, stays a value.
    Statement statement = selectIntents(
        db, QStringLiteral("INDEXED BY URLIntent_readyPending "
                           "WHERE status = 0 AND selectBrowserName > '' "
                           "AND selectBrowserName IN (SELECT value FROM json_each(?1)) "
                           "ORDER BY created %1, id %1 LIMIT 1")
                .arg(newestFirst ? QLatin1String("DESC") : QLatin1String("ASC")));
    // The query keeps its test for a non-empty browser name beside the list of names, because the
    // partial index it names can be used only with that test present.
    statement.bind(1, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(browserNames))
                                            .toJson(QJsonDocument::Compact)));
    return readFirst(statement);
}

// The status is tested inside the UPDATE itself, so a link that was opened, snoozed or dismissed
// in the meantime is left as it is, and the result is false without a history entry. The update
// and the entry are two statements with no transaction opened here; a caller that needs them to
// stand or fall together has to provide one.
bool dismissIfPending(Database& db, std::int64_t id, Micros now) {
    Statement update = db.prepare(
        "UPDATE URLIntent SET status = ?1, lastDismissed = ?2 WHERE id = ?3 AND status = ?4");
    update.bind(1, static_cast<int>(URLIntentStatus::dismissed))
        .bind(2, now)
        .bind(3, id)
        .bind(4, static_cast<int>(URLIntentStatus::pending))
        .run();
    // changes() reports on the latest write, so it has to be asked before the history entry is
    // inserted.
    if (db.changes() == 0) {
        return false;
    }
    Statement insert =
        db.prepare("INSERT INTO URLIntentAction (action, created, url) VALUES (?1, ?2, ?3)");
    // The entry carries the same `now` as lastDismissed, so the history and the record show one
    // moment.
    insert.bind(1, static_cast<int>(URLIntentActions::dismissed)).bind(2, now).bind(3, id).run();
    return true;
}

}  // namespace fw::intent_store
