#include "models/link_stats.h"

#include "intents/url_intent.h"
#include "store/database.h"
#include "store/watch.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace fw {

namespace {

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
    // Only the labels column is read. Links share their label lists far more often than not
    // (rules add the same labels), so each distinct list is counted on its bytes as it comes
    // and read as JSON once. A label listed twice on one link counts twice; a list that is not
    // a JSON array of texts counts for the texts it has.
    QHash<QByteArray, std::int64_t> lists;
    Statement statement =
        db.prepare("SELECT labels FROM URLIntent WHERE labels IS NOT NULL AND labels <> '[]'");
    while (statement.step()) {
        const QByteArrayView bytes = statement.utf8(0);
        const auto found = lists.find(QByteArray::fromRawData(bytes.data(), bytes.size()));
        if (found == lists.end()) {
            lists.insert(bytes.toByteArray(), 1);
        } else {
            ++found.value();
        }
    }
    QHash<QString, std::int64_t> trimmed;
    for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
        const QJsonArray labels = QJsonDocument::fromJson(it.key()).array();
        for (const QJsonValue value : labels) {
            const QString label = value.toString().trimmed();
            if (!label.isEmpty()) {
                trimmed[label] += it.value();
            }
        }
    }
    stats.labels.reserve(static_cast<std::size_t>(trimmed.size()));
    for (auto it = trimmed.cbegin(); it != trimmed.cend(); ++it) {
        stats.labels.push_back({it.key(), it.value()});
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

void countOpeners(Database& db, LinkStats& stats) {
    // Read from the opener index alone.
    Statement statement = db.prepare(
        "SELECT opener, count(*) AS n FROM URLIntent WHERE opener IS NOT NULL AND opener <> '' "
        "GROUP BY opener ORDER BY n DESC, opener LIMIT ?1");
    statement.bind(1, kOpenersShown);
    while (statement.step()) {
        stats.openers.push_back({statement.text(0), statement.int64(1)});
    }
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
    // Counted on the (status, created) index, one range per day and status: no record is read.
    Statement statement = db.prepare(
        "SELECT count(*) FROM URLIntent WHERE status = ?1 AND created >= ?2 AND created < ?3");
    for (std::size_t day = 0; day < stats.days.size(); ++day) {
        DayOutcomes& outcome = stats.days[day];
        for (int status = 0; status < kURLIntentStatusCount; ++status) {
            statement.reset();
            statement.bind(1, status).bind(2, starts[day]).bind(3, starts[day + 1]);
            statement.step();
            const std::int64_t count = statement.int64(0);
            switch (static_cast<URLIntentStatus>(status)) {
                case URLIntentStatus::seen:
                    outcome.openedOrSeen += count;
                    break;
                case URLIntentStatus::dismissed:
                    outcome.dismissed += count;
                    break;
                case URLIntentStatus::pending:
                case URLIntentStatus::scheduled:
                    outcome.waiting += count;
                    break;
            }
        }
    }
}

}  // namespace

LinkStats countLinkStats(Database& db, Micros now) {
    LinkStats stats;
    auto count = [&]() {
        countStatuses(db, stats);
        countLabels(db, stats);
        countOpeners(db, stats);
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
