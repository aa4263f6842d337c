// The store at 100,000 links (a quarter of them pending): the queries the screens, the tray and
// the snooze tick run, and the cost of storing one link in a transaction of its own.

#include "intents/url_intent_store.h"
#include "store/database.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace fw;

// The fixture derives status, label, browser and due time from the index alone, so each run loads
// the same data and row counts can be compared between runs.
constexpr int kIntents = 100'000;

struct Fixture {
    // Members are destroyed in reverse order, so `db` goes before `dir` removes the folder that
    // holds its file. Keep `dir` declared first.
    QTemporaryDir dir;
    std::unique_ptr<Database> db;

    Fixture() {
        db = std::make_unique<Database>(dir.path() + QStringLiteral("/forkwise.sqlite"));
        const QStringList labels = {QStringLiteral("work"), QStringLiteral("read later"),
                                    QStringLiteral("Ärger"), QStringLiteral("video")};
        // Loaded in one transaction; the per-link transaction cost is measured separately below.
        db->write([&]() {
            for (int i = 0; i < kIntents; ++i) {
                URLIntent intent(QStringLiteral("https://example.org/articles/%1?ref=feed").arg(i));
                // Links are one minute apart, so the last is about 69 days newer than the first.
                // The cast comes before the product because 99,999 * 60,000,000 does not fit a
                // 32-bit int.
                intent.created = 1'700'000'000'000'000 + static_cast<Micros>(i) * 60'000'000;
                intent.status = static_cast<URLIntentStatus>(i % 4);
                if (intent.status == URLIntentStatus::scheduled) {
                    // About one in a hundred scheduled links is due at the bench's "now".
                    intent.snoozedUntil =
                        intent.created + (i % 400 == 3 ? 1 : 10'000) * kMicrosPerHour;
                }
                if (i % 3 == 0) {
                    // Dividing by 4 first keeps the label independent of the status, which is i %
                    // 4; indexing by i % 4 would tie each status to a single label. For example, i
                    // = 12 gives index 3, "video", and i = 24 gives 6 % 4 = 2, "Ärger", both with
                    // status 0.
                    intent.addLabel({labels[(i / 4) % labels.size()]});
                }
                // No pending link names a browser: the tray's queries find nothing, their worst
                // case.
                if (i % 5 == 0 && intent.status != URLIntentStatus::pending) {
                    intent.selectBrowserName = QStringLiteral("Firefox");
                }
                intent_store::put(*db, intent);
            }
        });
        // Runs after the load, so that SQLite's planner has statistics on the filled tables.
        db->exec("ANALYZE");
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void BM_StoreOneLinkPerTransaction(benchmark::State& state) {
    Database& db = *fixture().db;
    int i = 0;
    for (auto _ : state) {
        URLIntent intent(QStringLiteral("https://example.org/new/%1").arg(i++));
        intent_store::store(db, intent);
    }
}
// The count is fixed because each iteration adds a row to the database the other benchmarks share;
// a count chosen by elapsed time would make it grow differently from run to run.
BENCHMARK(BM_StoreOneLinkPerTransaction)->Unit(benchmark::kMillisecond)->Iterations(500);

void BM_PendingListFirst100(benchmark::State& state) {
    intent_store::Filter filter;
    filter.statuses = {URLIntentStatus::pending};
    filter.limit = 100;
    for (auto _ : state) {
        benchmark::DoNotOptimize(intent_store::find(*fixture().db, filter));
    }
}
BENCHMARK(BM_PendingListFirst100)->Unit(benchmark::kMillisecond);

void BM_BulkQueryByLabel(benchmark::State& state) {
    intent_store::Filter filter;
    filter.statuses = {URLIntentStatus::pending};
    // Differs in case from the stored "Ärger"; the `rows` counter shows whether the query still
    // matched.
    filter.label = QStringLiteral("ärger");
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = intent_store::find(*fixture().db, filter).size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_BulkQueryByLabel)->Unit(benchmark::kMillisecond);

void BM_ExpiryQuery(benchmark::State& state) {
    // One minute after the newest loaded link, 100,000 minutes from the first. A snooze of one
    // hour on i = 99,603 is over by then, while 10,000 hours (600,000 minutes) is not over even
    // for the oldest link.
    const Micros now = 1'700'000'000'000'000 + static_cast<Micros>(kIntents) * 60'000'000;
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = intent_store::expired(*fixture().db, now).size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ExpiryQuery)->Unit(benchmark::kMillisecond);

void BM_FourStatusCounts(benchmark::State& state) {
    for (auto _ : state) {
        // One iteration covers all statuses, so the reported time is their sum, not the cost of
        // one count.
        for (int s = 0; s < kURLIntentStatusCount; ++s) {
            benchmark::DoNotOptimize(
                intent_store::countByStatus(*fixture().db, static_cast<URLIntentStatus>(s)));
        }
    }
}
BENCHMARK(BM_FourStatusCounts)->Unit(benchmark::kMillisecond);

void BM_TrayTooltipQueries(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(intent_store::firstPendingWithBrowser(*fixture().db, true));
        benchmark::DoNotOptimize(intent_store::firstPendingWithBrowser(*fixture().db, false));
    }
}
BENCHMARK(BM_TrayTooltipQueries)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Filled here because several benchmarks first call `fixture()` inside their timed loop, and
    // would otherwise measure the load too.
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
