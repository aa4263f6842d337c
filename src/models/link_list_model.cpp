/*
 * Shows links from the store as a flat Qt list while holding little more than their ids. The
 * ordered ids sit in m_ids, and the records behind them are read a page at a time, when a view
 * first asks for a row, into the cache m_rows, which is keyed by id. A change reported by the
 * store leads to refresh(), which reads the ids again, turns the difference into row removals and
 * insertions, then rereads the cached records and signals those that differ. A list may begin with
 * its first screen only; readAllIds() or any successful refresh completes it. While snoozed links
 * are cached, a timer renews their status texts each minute.
 */
#include "models/link_list_model.h"

#include "core/clock.h"
#include "core/console.h"
#include "intents/link_search.h"
#include "intents/url_intent_store.h"
#include "models/id_list_diff.h"
#include "models/link_card_texts.h"
#include "store/database.h"
#include "store/watch.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace fw {

// The first screen is at least one row: with a limit of 0, an empty result would look like a full
// screen.
LinkListModel::LinkListModel(Database& db, std::vector<URLIntentStatus> statuses, Order order,
                             QObject* parent, EventClock& clock, Start start, int firstScreenRows)
    : QAbstractListModel(parent),
      m_db(db),
      m_statuses(std::move(statuses)),
      m_order(order),
      m_firstScreenRows(std::max(1, firstScreenRows)),
      m_rows(kCachedRows),
      m_clock(clock) {
    try {
        if (start == Start::firstScreen) {
            m_ids = readIds(m_firstScreenRows);
            // A full screen means more ids may follow. With a limit of 20, 20 ids set the flag,
            // while 7 ids are known to be the whole list and leave nothing for readAllIds() to do.
            m_firstRowsOnly = m_ids.size() == static_cast<std::size_t>(m_firstScreenRows);
        } else {
            m_ids = readIds();
        }
    } catch (const StoreError& error) {
        // The list starts empty and fills at the next change the store reports.
        consoleError(error);
    }
    // refresh() reads without a limit, so the first reported change also completes a list that
    // began with its first screen.
    m_watch = watchLazy(m_db, intent_store::kTables, this, [this]() { refresh(); });
}

LinkListModel::~LinkListModel() = default;

int LinkListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_ids.size());
}

QHash<int, QByteArray> LinkListModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert({
        {LinkIdRole, "id"},
        {LinkUrlRole, "url"},
        {LinkTitleRole, "title"},
        {LinkDescriptionRole, "description"},
        {LinkImageRole, "image"},
        {LinkImagePathRole, "imagePath"},
        {LinkStatusRole, "status"},
        {LinkLabelsRole, "labels"},
        {LinkNotesRole, "notes"},
        {LinkCreatedRole, "created"},
        {LinkLastOpenedRole, "lastOpened"},
        {LinkLastDismissedRole, "lastDismissed"},
        {LinkSnoozedUntilRole, "snoozedUntil"},
        {LinkSelectBrowserNameRole, "selectBrowserName"},
        {LinkSelectBrowserProfileNameRole, "selectBrowserProfileName"},
        {LinkOpenedBrowserNameRole, "openedBrowserName"},
        {LinkOpenedBrowserProfileNameRole, "openedBrowserProfileName"},
        {LinkAddedTextRole, "addedText"},
        {LinkStatusTextRole, "statusText"},
        {LinkSelectedBrowserTextRole, "selectedBrowserText"},
        {LinkSelectedBrowserIconRole, "selectedBrowserIcon"},
        {LinkSelectedProfileNameRole, "selectedProfileName"},
        {LinkSelectedProfileAvatarRole, "selectedProfileAvatar"},
        {LinkReceivedUrlRole, "receivedUrl"},
        {LinkOpenerRole, "opener"},
        {LinkOpenerTextRole, "openerText"},
    });
    return names;
}

QVariant LinkListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    // Answered from m_ids alone, so asking for ids neither queries the store nor fills the cache.
    if (role == LinkIdRole) {
        return QVariant::fromValue(
            static_cast<qint64>(m_ids[static_cast<std::size_t>(index.row())]));
    }
    const Row* row = rowData(index.row());
    if (!row) {
        return {};
    }
    return linkCardData(row->intent, row->opening, m_browsers, role);
}

std::optional<std::int64_t> LinkListModel::idAt(int row) const {
    if (row < 0 || row >= rowCount()) {
        return std::nullopt;
    }
    return m_ids[static_cast<std::size_t>(row)];
}

int LinkListModel::rowOf(std::int64_t id) const {
    const auto found = std::find(m_ids.begin(), m_ids.end(), id);
    return found == m_ids.end() ? -1 : static_cast<int>(found - m_ids.begin());
}

std::optional<URLIntent> LinkListModel::intentAt(int row) const {
    if (row < 0 || row >= rowCount()) {
        return std::nullopt;
    }
    // A row within range can still yield nothing, when its link is gone from the store or the read
    // failed.
    const Row* read = rowData(row);
    return read ? std::optional<URLIntent>(read->intent) : std::nullopt;
}

// Reads a whole batch with two queries instead of two per link. Ids without a link are simply
// missing from the result, so callers match the rows by id and not by position.
std::vector<LinkListModel::Row> LinkListModel::readRows(
    const std::vector<std::int64_t>& ids) const {
    std::vector<URLIntent> intents = intent_store::findByIds(m_db, ids);
    QHash<std::int64_t, const URLIntentAction*> openedBy;
    const std::vector<URLIntentAction> opened = intent_store::lastOpenedActions(m_db, ids);
    for (const URLIntentAction& action : opened) {
        // The map points into `opened`, which must stay unchanged until the rows are built.
        openedBy.insert(action.url, &action);
    }
    std::vector<Row> rows;
    rows.reserve(intents.size());
    for (URLIntent& intent : intents) {
        Row row;
        if (const URLIntentAction* action = openedBy.value(intent.id)) {
            row.opening = {action->browserName, action->browserProfileName};
        }
        row.intent = std::move(intent);
        rows.push_back(std::move(row));
    }
    return rows;
}

// The row must be in range; callers check that first. A cached empty optional records that the
// store had no such link, which saves asking again at each paint. The returned pointer belongs to
// the cache, so use it before anything else changes m_rows.
const LinkListModel::Row* LinkListModel::rowData(int row) const {
    const std::int64_t id = m_ids[static_cast<std::size_t>(row)];
    if (const std::optional<Row>* cached = m_rows.object(id)) {
        return *cached ? &**cached : nullptr;
    }
    // Read the whole page around the row: a view asks for its neighbours next.
    const int first = row / kPageSize * kPageSize;
    // Integer division finds the start of the page: with pages of 20, row 47 gives 40. In a list
    // of 50 rows the page then ends before row 50, not 60.
    const int end = std::min(first + kPageSize, rowCount());
    std::vector<std::int64_t> missing;
    for (int i = first; i < end; ++i) {
        if (!m_rows.contains(m_ids[static_cast<std::size_t>(i)])) {
            missing.push_back(m_ids[static_cast<std::size_t>(i)]);
        }
    }
    std::vector<Row> rows;
    try {
        rows = readRows(missing);
    } catch (const StoreError& error) {
        // Nothing is cached, so the next paint tries again.
        consoleError(error);
        return nullptr;
    }
    QHash<std::int64_t, Row*> byId;
    for (Row& read : rows) {
        byId.insert(read.intent.id, &read);
    }
    for (std::int64_t missingId : missing) {
        Row* read = byId.value(missingId);
        m_rows.insert(missingId, new std::optional<Row>(read ? std::optional<Row>(std::move(*read))
                                                             : std::nullopt));
    }
    scheduleMinuteUpdate();
    // Looked up afresh, because the inserts above may have pushed entries out of the cache.
    const std::optional<Row>* cached = m_rows.object(id);
    return cached && *cached ? &**cached : nullptr;
}

std::vector<std::int64_t> LinkListModel::readIds(std::optional<int> limit) const {
    return intent_store::idsByStatus(m_db, m_statuses, m_order, limit, m_search);
}

void LinkListModel::setSearch(const QString& text) {
    if (text == m_search) {
        return;
    }
    // Set before the read, since readIds() takes the search text from here.
    m_search = text;
    // Like the list at its start, its first screen now and readAllIds() for the rest.
    std::vector<std::int64_t> ids;
    try {
        ids = readIds(m_firstScreenRows);
    } catch (const StoreError& error) {
        consoleError(error);
        return;
    }
    // Another set of links, not a change of the shown ones: nothing of the rows is kept.
    beginResetModel();
    m_firstRowsOnly = ids.size() == static_cast<std::size_t>(m_firstScreenRows);
    m_ids = std::move(ids);
    endResetModel();
}

bool LinkListModel::isSearching() const {
    return !linkSearchQuery(m_search).isEmpty();
}

// Counts all links of the list's statuses, whatever the search. The count is kept until the next
// refresh(); after a failed read the number of listed ids stands in and is not kept, so the next
// call tries again.
std::int64_t LinkListModel::totalCount() const {
    if (!m_totalCount) {
        try {
            m_totalCount = intent_store::countByStatuses(m_db, m_statuses);
        } catch (const StoreError& error) {
            consoleError(error);
            return static_cast<std::int64_t>(m_ids.size());
        }
    }
    return *m_totalCount;
}

void LinkListModel::readAllIds() {
    if (m_firstRowsOnly) {
        refresh();
    }
}

void LinkListModel::refresh() {
    m_totalCount.reset();
    std::vector<std::int64_t> ids;
    try {
        ids = readIds();
    } catch (const StoreError& error) {
        // The list keeps showing what it showed; the next change tries again.
        consoleError(error);
        return;
    }
    m_firstRowsOnly = false;
    // The ids go first: removed rows leave the cache before it is reread, and the change signals
    // then carry row numbers of the new list.
    applyIds(std::move(ids));
    refreshCachedRows();
    emit refreshed();
}

// Removals use old row numbers and run from the end; insertions use final row numbers and run from
// the start, so one index fits both m_ids and `ids`. From {5, 4, 3} to {6, 5, 3}, row 1 is
// removed, giving {5, 3}, then row 0 is inserted.
void LinkListModel::applyIds(std::vector<std::int64_t> ids) {
    if (ids == m_ids) {
        return;
    }
    const IdListDiff diff = diffIdLists(m_ids, ids);
    for (const RowRun& run : diff.removals) {
        beginRemoveRows({}, run.first, run.last);
        for (int row = run.first; row <= run.last; ++row) {
            // Must come before the erase, which takes away the id needed here.
            m_rows.remove(m_ids[static_cast<std::size_t>(row)]);
        }
        m_ids.erase(m_ids.begin() + run.first, m_ids.begin() + run.last + 1);
        endRemoveRows();
    }
    for (const RowRun& run : diff.insertions) {
        beginInsertRows({}, run.first, run.last);
        m_ids.insert(m_ids.begin() + run.first, ids.begin() + run.first,
                     ids.begin() + run.last + 1);
        endInsertRows();
    }
    Q_ASSERT(m_ids == ids);
}

void LinkListModel::refreshCachedRows() {
    // These can include ids outside the current list, left from before a search; they are kept
    // current too, and emitChanged() passes over them.
    const QList<std::int64_t> cachedIds = m_rows.keys();
    if (cachedIds.isEmpty()) {
        return;
    }
    std::vector<std::int64_t> ids(cachedIds.begin(), cachedIds.end());
    std::vector<Row> rows;
    try {
        rows = readRows(ids);
    } catch (const StoreError& error) {
        consoleError(error);
        return;
    }
    QHash<std::int64_t, Row*> byId;
    for (Row& read : rows) {
        byId.insert(read.intent.id, &read);
    }
    std::vector<std::int64_t> changed;
    for (std::int64_t id : ids) {
        Row* read = byId.value(id);
        std::optional<Row>* cached = m_rows.object(id);
        const std::optional<Row> fresh = read ? std::optional<Row>(std::move(*read)) : std::nullopt;
        if (cached && *cached != fresh) {
            *cached = fresh;
            changed.push_back(id);
        }
    }
    emitChanged(changed);
    scheduleMinuteUpdate();
}

// Walking m_ids yields ascending rows, which are joined into runs: rows 2, 3, 4 and 9 give two
// signals, 2–4 and 9–9. An empty `roles` means that any role may have changed.
void LinkListModel::emitChanged(const std::vector<std::int64_t>& ids, const QList<int>& roles) {
    if (ids.empty()) {
        return;
    }
    const QSet<std::int64_t> wanted(ids.begin(), ids.end());
    std::vector<int> rows;
    for (std::size_t row = 0; row < m_ids.size(); ++row) {
        if (wanted.contains(m_ids[row])) {
            rows.push_back(static_cast<int>(row));
        }
    }
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) {
            ++j;
        }
        emit dataChanged(index(rows[i]), index(rows[j]), roles);
        i = j + 1;
    }
}

std::vector<std::int64_t> LinkListModel::cachedIds(
    const std::function<bool(const Row&)>& pick) const {
    std::vector<std::int64_t> ids;
    for (std::int64_t id : m_rows.keys()) {
        const std::optional<Row>* cached = m_rows.object(id);
        if (cached && *cached && pick(**cached)) {
            ids.push_back(id);
        }
    }
    return ids;
}

// The browser texts are worked out in data() from m_browsers, so cached records stay as they are
// and only views need telling.
void LinkListModel::setBrowsers(const std::vector<Browser>& browsers) {
    m_browsers = browsers;
    emitChanged(
        cachedIds([](const Row& row) { return row.intent.selectBrowserName.has_value(); }),
        {LinkSelectedBrowserTextRole, LinkSelectedBrowserIconRole, LinkSelectedProfileNameRole,
         LinkSelectedProfileAvatarRole, Qt::AccessibleDescriptionRole});
}

namespace {
bool isSnoozed(const URLIntent& intent) {
    return intent.status == URLIntentStatus::scheduled;
}
}  // namespace

// Arms at most one timer, and only when the list can hold snoozed links and one is cached. Reading
// or refreshing rows calls this again, so the timer resumes after a pause.
void LinkListModel::scheduleMinuteUpdate() const {
    if (m_minuteArmed ||
        std::find(m_statuses.begin(), m_statuses.end(), URLIntentStatus::scheduled) ==
            m_statuses.end() ||
        cachedIds([](const Row& row) { return isSnoozed(row.intent); }).empty()) {
        return;
    }
    m_minuteArmed = true;
    // At the turn of the minute, when the "(in …)" texts, which count whole minutes, change.
    const Micros intoMinute =
        ((Clock::now() % kMicrosPerMinute) + kMicrosPerMinute) % kMicrosPerMinute;
    // Rounded up to whole milliseconds so as not to wake before the minute turns: 500 µs left
    // gives 1 ms, not 0. The double remainder above keeps the value non-negative even for a
    // negative time.
    const std::chrono::milliseconds wait((kMicrosPerMinute - intoMinute + 999) / 1000);
    // The model is const only to its views: this is the bookkeeping of what it shows.
    auto* self = const_cast<LinkListModel*>(this);
    m_clock.singleShot(wait, self, [self]() { self->onMinute(); });
}

void LinkListModel::onMinute() {
    // Cleared first, or scheduleMinuteUpdate() below would return at once and the updates would
    // end.
    m_minuteArmed = false;
    emitChanged(cachedIds([](const Row& row) { return isSnoozed(row.intent); }),
                {LinkStatusTextRole, Qt::AccessibleDescriptionRole});
    scheduleMinuteUpdate();
}

}  // namespace fw
