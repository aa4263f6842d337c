// The statistics page's recount at 100,000 links carrying 5,000 distinct labels, against
// reading every labelled record whole and counting in C++, as a screen without an aggregate
// query would.

#include "intents/url_intent_store.h"
#include "models/link_stats.h"
#include "store/database.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>

namespace {

using namespace fw;

constexpr int kLinks = 100'000;
constexpr int kLabels = 5'000;
// One day in microseconds, the unit in which the fixture moves its creation times back.
constexpr Micros kDay = 24 * kMicrosPerHour;

struct Fixture {
    Fixture() {
        Database& db = store.database();
        db.write([&]() {
            Statement insert = db.prepare(
                "INSERT INTO URLIntent (created, labels, status, url) VALUES (?1, ?2, ?3, ?4)");
            // Since 7 and 5,000 share no factor, both labels run through the same 5,000 names once
            // trimmed. Link 1 gets "label 1" and " label 7 "; link 2,500 gets "label 2500" twice,
            // once with blanks.
            for (int i = 0; i < kLinks; ++i) {
                // Two labels each, some with blanks around them; spread over sixty days.
                const QJsonArray labels = {QStringLiteral("label %1").arg(i % kLabels),
                                           QStringLiteral(" label %1 ").arg((i * 7) % kLabels)};
                // The one prepared statement serves every row, and SQLite refuses new bindings on
                // a stepped statement until it is reset.
                insert.reset();
                // Taking off i microseconds as well keeps every creation time distinct: link 61
                // lies one day and 61 microseconds before now.
                insert.bind(1, now - (i % 60) * kDay - i);
                insert.bind(
                    2, QString::fromUtf8(QJsonDocument(labels).toJson(QJsonDocument::Compact)));
                insert.bind(3, i % 4);
                insert.bind(4, QStringLiteral("https://example.org/%1").arg(i));
                insert.step();
            }
        });
    }

    // Must stay declared above the store, whose path is built from it.
    QTemporaryDir dir;
    StoreHandle store{dir.path() + QStringLiteral("/db/forkwise.sqlite")};
    Micros now = Clock::now();
};

Fixture& fixture() {
    // Built on the first call, so both benchmarks read the same rows and the table is filled once.
    static Fixture* shared = new Fixture;
    return *shared;
}

void BM_StatsRecount(benchmark::State& state) {
    Database& db = fixture().store.database();  // built before the clock runs
    LinkStats stats;
    for (auto _ : state) {
        // The fixture's fixed time, not the current one, gives each pass the same input.
        stats = countLinkStats(db, fixture().now);
    }
    state.counters["links"] = static_cast<double>(stats.total());
    state.counters["labels"] = static_cast<double>(stats.labels.size());
}
BENCHMARK(BM_StatsRecount)->Unit(benchmark::kMillisecond);

void BM_StatsLabelsFromWholeRecords(benchmark::State& state) {
    Database& db = fixture().store.database();
    std::size_t distinct = 0;
    for (auto _ : state) {
        std::map<QString, std::int64_t> counts;
        for (const URLIntent& intent : intent_store::withLabels(db)) {
            for (const QString& label : *intent.labels) {
                // Without trimming, " label 7 " and "label 7" would count as two labels.
                const QString trimmed = label.trimmed();
                if (!trimmed.isEmpty()) {
                    ++counts[trimmed];
                }
            }
        }
        distinct = counts.size();
    }
    state.counters["labels"] = static_cast<double>(distinct);
}
BENCHMARK(BM_StatsLabelsFromWholeRecords)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
