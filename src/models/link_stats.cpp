#include "models/link_stats.h"

#include "intents/url_intent.h"
#include "store/database.h"
#include "store/watch.h"

#include <QDateTime>

#include <algorithm>

namespace fw {

namespace {

// What a label is trimmed of before it is counted: the blanks a person may type around it.
const QString kBlanks = QStringLiteral(" \t\n\r\v\f\u00a0");

void countStatuses(Database& db, LinkStats& stats) {
    // One walk of the (status, created) index.
    Statement statement = db.prepare("SELECT status, count(*) FROM URLIntent GROUP BY status");
    while (statement.step()) {
        const std::int64_t count = statement.int64(1);
        switch (static_cast<URLIntentStatus>(statement.int64(0))) {
            case URLIntentStatus::pending:
                stats.pending = count;
                break;
            case URLIntentStatus::seen:
                stats.seen = count;
                break;
            case URLIntentStatus::dismissed:
                stats.dismissed = count;
                break;
            case URLIntentStatus::scheduled:
                stats.scheduled = count;
                break;
        }
    }
}

void countLabels(Database& db, LinkStats& stats) {
    // Only the labels column is read; SQLite splits the JSON lists and sums equal labels. A
    // label listed twice on one link counts twice.
    Statement statement = db.prepare(
        "SELECT trim(label.value, ?1) AS text, count(*) FROM URLIntent, json_each(URLIntent.labels)"
        " AS label WHERE URLIntent.labels IS NOT NULL AND label.type = 'text'"
        " GROUP BY text HAVING text <> ''");
    statement.bind(1, kBlanks);
    while (statement.step()) {
        stats.labels.push_back({statement.text(0), statement.int64(1)});
    }
    std::sort(stats.labels.begin(), stats.labels.end(),
              [](const LabelCount& a, const LabelCount& b) {
                  if (a.count != b.count) {
                      return a.count > b.count;
                  }
                  const int folded = a.label.compare(b.label, Qt::CaseInsensitive);
                  return folded != 0 ? folded < 0 : a.label < b.label;
              });
}

void countDays(Database& db, Micros now, LinkStats& stats) {
    const QDate today = toLocalDateTime(now).date();
    // Day i runs from starts[i] to starts[i + 1], in local time (a day may have 23 or 25 hours).
    std::vector<Micros> starts;
    for (int i = kDaysShown - 1; i >= -1; --i) {
        starts.push_back(fromDateTime(today.addDays(-i).startOfDay()));
    }
    for (int i = kDaysShown - 1; i >= 0; --i) {
        stats.days.push_back({today.addDays(-i)});
    }
    Statement statement =
        db.prepare("SELECT created, status FROM URLIntent WHERE created >= ?1 AND created < ?2");
    statement.bind(1, starts.front());
    statement.bind(2, starts.back());
    while (statement.step()) {
        const Micros created = statement.int64(0);
        const auto day =
            std::upper_bound(starts.begin(), starts.end(), created) - starts.begin() - 1;
        DayOutcomes& outcome = stats.days[static_cast<std::size_t>(day)];
        switch (static_cast<URLIntentStatus>(statement.int64(1))) {
            case URLIntentStatus::seen:
                ++outcome.openedOrSeen;
                break;
            case URLIntentStatus::dismissed:
                ++outcome.dismissed;
                break;
            case URLIntentStatus::pending:
            case URLIntentStatus::scheduled:
                ++outcome.waiting;
                break;
        }
    }
}

}  // namespace

LinkStats countLinkStats(Database& db, Micros now) {
    LinkStats stats;
    auto count = [&]() {
        countStatuses(db, stats);
        countLabels(db, stats);
        countDays(db, now, stats);
    };
    if (db.inTransaction()) {
        count();
        return stats;
    }
    // One read transaction: the three parts agree with each other, also while another process
    // writes.
    db.exec("BEGIN");
    try {
        count();
    } catch (...) {
        db.exec("ROLLBACK");
        throw;
    }
    db.exec("COMMIT");
    return stats;
}

QString percentOfTotal(std::int64_t count, std::int64_t total) {
    if (total <= 0) {
        return {};
    }
    // In tenths of a percent, rounded half up in whole numbers: no binary fraction can turn
    // 6.25 into 6.2.
    const std::int64_t tenths = (count * 2000 + total) / (2 * total);
    return QStringLiteral("%1.%2% of total").arg(tenths / 10).arg(tenths % 10);
}

LinkStatsSource::LinkStatsSource(Database& db, QObject* parent) : QObject(parent), m_db(db) {
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(kRecountDelay);
    connect(&m_debounce, &QTimer::timeout, this, &LinkStatsSource::recount);
    m_watch = watchLazy(m_db, {QStringLiteral("URLIntent")}, this, [this]() { onStoreChanged(); });
}

LinkStatsSource::~LinkStatsSource() = default;

void LinkStatsSource::setActive(bool active) {
    m_active = active;
    if (!active) {
        m_debounce.stop();
    } else if (m_stale) {
        recount();
    }
}

void LinkStatsSource::onStoreChanged() {
    m_stale = true;
    // A burst of changes (a bulk dismiss) is counted once, after it.
    if (m_active) {
        m_debounce.start();
    }
}

void LinkStatsSource::recount() {
    m_debounce.stop();
    try {
        m_stats = countLinkStats(m_db, Clock::now());
        m_stale = false;
    } catch (const std::exception& error) {
        emit failed(QString::fromUtf8(error.what()));
        return;
    }
    emit statsChanged();
}

}  // namespace fw
