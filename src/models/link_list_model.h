#pragma once

#include "browsers/browser.h"
#include "core/event_clock.h"
#include "core/subscription.h"
#include "intents/url_intent.h"
#include "intents/url_intent_store.h"
#include "models/link_card_texts.h"
#include "models/link_list_roles.h"

#include <QAbstractListModel>
#include <QCache>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace fw {

class Database;

// The rows of one link list (pending, past or snoozed links) over the store. It holds only the
// ordered ids of the list; a row's record is read when a view first asks for it, a page of
// neighbouring rows at a time, and kept in a bounded cache, so that a list of 100,000 links
// costs one index read and a screenful of records. The model follows the store by itself:
// after every change it re-reads the ids and applies the difference as row removals,
// insertions and data changes, so that views keep their scroll position and selection. While it
// holds snoozed rows it also reports their "(in …)" texts changed at every minute.
class LinkListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // newestCreatedFirst for the pending list, lastActionFirst for the past one,
    // soonestWakeFirst for the snoozed one.
    using Order = intent_store::IdOrder;

    // How much the model reads when it is made.
    enum class Start {
        allRows,
        // Only the rows of a first screen; readAllIds() reads the rest. A window then paints
        // its list without waiting for 100,000 ids.
        firstScreen,
    };

    static constexpr int kPageSize = 200;
    // The rows of a first screen, unless the view says how many fill it: more than the
    // tallest screen shows of the shortest cards. A view measures the rows it might scroll to
    // first, so each row read here is also measured before the window's first paint.
    static constexpr int kFirstScreenRows = 50;
    // Rows kept in memory; far more than any screen shows.
    static constexpr int kCachedRows = 5 * kPageSize;

    // The links whose status is any of `statuses`. `db` must outlive the model; `clock` times
    // the minute updates of the snoozed rows.
    LinkListModel(Database& db, std::vector<URLIntentStatus> statuses, Order order,
                  QObject* parent = nullptr, EventClock& clock = EventClock::system(),
                  Start start = Start::allRows, int firstScreenRows = kFirstScreenRows);
    ~LinkListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Re-reads the list now and applies what changed. The model also runs this by itself after
    // every change to the store (coalesced to once per turn of the event loop).
    void refresh();
    // Whether the model holds only the first rows of its list (see Start::firstScreen).
    bool holdsFirstRowsOnly() const { return m_firstRowsOnly; }
    // Reads the whole list when the model holds only its first rows; the rest arrives as
    // inserted rows at the end.
    void readAllIds();

    // Shows only the links that match the words of `text` (see intent_store::idsByStatus);
    // a text without a word shows them all. A new text resets the rows to the first screen of
    // the new list; readAllIds() reads the rest.
    void setSearch(const QString& text);
    const QString& search() const { return m_search; }
    // Whether the rows are narrowed by a search text with words in it.
    bool isSearching() const;
    // How many links the list holds without the search; read when first asked after a change.
    std::int64_t totalCount() const;

    // The id of the link on `row`; none outside the list.
    std::optional<std::int64_t> idAt(int row) const;
    // The row of the link `id`; -1 when it is not in the list.
    int rowOf(std::int64_t id) const;
    // The record shown on `row`, as last read (for the operations of a row: labels, notes,
    // rules); none outside the list or when it could not be read.
    std::optional<URLIntent> intentAt(int row) const;

    // The installed browsers that the rows' selected browser names resolve against; until the
    // first list arrives no row shows a selected browser.
    void setBrowsers(const std::vector<Browser>& browsers);

signals:
    // The list was read again after a change to the store; totalCount() may differ.
    void refreshed();

private:
    // The page's ids in its order, from the index alone; with a limit, only the first ones.
    std::vector<std::int64_t> readIds(std::optional<int> limit = std::nullopt) const;
    struct Row {
        URLIntent intent;
        LinkCardOpening opening;
        bool operator==(const Row&) const = default;
    };

    void applyIds(std::vector<std::int64_t> ids);
    void refreshCachedRows();
    // Reads the records of `ids` with their newest opened entries; ids that no longer exist
    // are missing from the result.
    std::vector<Row> readRows(const std::vector<std::int64_t>& ids) const;
    const Row* rowData(int row) const;
    // Emits dataChanged for the rows of `ids` that are in the list, one signal per run of
    // neighbouring rows.
    void emitChanged(const std::vector<std::int64_t>& ids, const QList<int>& roles = {});
    // Ids of the cached rows that `pick` selects.
    std::vector<std::int64_t> cachedIds(const std::function<bool(const Row&)>& pick) const;
    // Arms the wait for the next whole minute when snoozed rows are cached and none is armed.
    void scheduleMinuteUpdate() const;
    void onMinute();

    Database& m_db;
    std::vector<URLIntentStatus> m_statuses;
    Order m_order;
    int m_firstScreenRows;
    QString m_search;
    mutable std::optional<std::int64_t> m_totalCount;
    std::vector<std::int64_t> m_ids;
    bool m_firstRowsOnly = false;
    // Rows read so far, by id, least recently used evicted first. A row that vanished between
    // a change and the refresh is cached as absent so that painting does not read it again.
    mutable QCache<std::int64_t, std::optional<Row>> m_rows;
    std::optional<std::vector<Browser>> m_browsers;
    EventClock& m_clock;
    mutable bool m_minuteArmed = false;
    Subscription m_watch;
};

}  // namespace fw
