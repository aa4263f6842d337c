#pragma once

#include "core/clock.h"
#include "core/subscription.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace fw {

class Database;

// How often one label is used over all stored links.
struct LabelCount {
    QString label;
    std::int64_t count = 0;

    bool operator==(const LabelCount&) const = default;
};

// How many stored links one program opened.
struct OpenerCount {
    QString opener;
    std::int64_t count = 0;

    bool operator==(const OpenerCount&) const = default;
};

// The links received on one local day, by where they stand now.
struct DayOutcomes {
    QDate day;
    std::int64_t openedOrSeen = 0;
    std::int64_t dismissed = 0;
    // Pending or snoozed: nothing was decided for them yet.
    std::int64_t waiting = 0;

    std::int64_t total() const { return openedOrSeen + dismissed + waiting; }
    bool operator==(const DayOutcomes&) const = default;
};

// What the statistics screen shows.
struct LinkStats {
    std::int64_t pending = 0;
    std::int64_t seen = 0;
    std::int64_t dismissed = 0;
    std::int64_t scheduled = 0;
    // Labels trimmed, blank ones left out; the most used first, equal counts alphabetically.
    std::vector<LabelCount> labels;
    // The programs links came from, the most links first, equal counts by name; at most
    // kOpenersShown of them. Links whose opener is not known are not counted.
    std::vector<OpenerCount> openers;
    // The last kDaysShown local days, oldest first, today last.
    std::vector<DayOutcomes> days;

    std::int64_t total() const { return pending + seen + dismissed + scheduled; }
};

inline constexpr int kDaysShown = 30;
inline constexpr int kOpenersShown = 10;

// Counts the stored links with indexed count queries and one aggregate over the labels column
// (no whole records are read). `now` fixes "today" in the local time zone.
LinkStats countLinkStats(Database& db, Micros now);

// `count` as a share of `total` with one decimal, halves rounded up: "33.3% of total".
QString percentOfTotal(std::int64_t count, std::int64_t total);

// Keeps LinkStats current: counts when activated, then again shortly after each change to the
// stored links, and not at all while inactive (the screen is hidden), catching up on the next
// activation when something changed meanwhile.
class LinkStatsSource : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRecountDelay{500};

    explicit LinkStatsSource(Database& db, QObject* parent = nullptr);
    ~LinkStatsSource() override;

    // Empty until the first count.
    const std::optional<LinkStats>& stats() const { return m_stats; }
    void setActive(bool active);
    bool isActive() const { return m_active; }
    // Counts now (also while inactive).
    void recount();

signals:
    void statsChanged();
    // The store could not be read; the last counts stay.
    void failed(const QString& message);

private:
    void onStoreChanged();

    Database& m_db;
    std::optional<LinkStats> m_stats;
    bool m_active = false;
    bool m_stale = true;
    QTimer m_debounce;
    Subscription m_watch;
};

}  // namespace fw
