// The pending page's bulk and quick actions: dismissing 10,000 pending links in bulk (the walk
// with its batches and turns of the event loop, against the same dismissals in one bare
// transaction), and finding the quick actions' candidate among 100,000 pending links right after
// a change to the store (against the change alone).

#include "browsers/browser_list.h"
#include "intents/url_intent_store.h"
#include "models/bulk_url_actions.h"
#include "rules/engine.h"
#include "rules/rule_results.h"
#include "store/database.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace fw;

constexpr int kDismissed = 10'000;
constexpr int kPending = 100'000;
constexpr Micros kStart = 1'700'000'000'000'000;

// A store of its own in a temporary folder, with `count` pending links, one a minute.
struct PendingStore {
    QTemporaryDir dir;
    StoreHandle store{dir.path() + QStringLiteral("/db/forkwise.sqlite")};

    explicit PendingStore(int count) {
        Database& db = store.database();
        const QStringList labels = {QStringLiteral("work"), QStringLiteral("read later")};
        db.write([&]() {
            for (int i = 0; i < count; ++i) {
                URLIntent intent(QStringLiteral("https://example.org/articles/%1?ref=feed").arg(i));
                intent.created = kStart + static_cast<Micros>(i) * kMicrosPerMinute;
                if (i % 3 == 0) {
                    intent.addLabel({labels[i % labels.size()]});
                }
                // One in ten names an installed browser, one in ten a browser since removed.
                if (i % 10 == 0) {
                    intent.selectBrowserName = QStringLiteral("Firefox");
                } else if (i % 10 == 5) {
                    intent.selectBrowserName = QStringLiteral("Gone");
                }
                intent_store::put(db, intent);
            }
        });
    }
};

// The page's services around one store.
struct Page {
    Engine engine;
    RuleResultsToExecuteQueue ruleResults;
    BrowsersPubSubReplay browsers{[]() { return std::vector<Browser>{}; }};
    LinkOperations operations;
    BulkUrlActions bulk;

    explicit Page(StoreHandle& store)
        : operations(store, engine, ruleResults, browsers, {URLIntentStatus::pending}),
          bulk(store, operations) {}
};

void BM_BulkDismiss10000(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto pending = std::make_unique<PendingStore>(kDismissed);
        auto page = std::make_unique<Page>(pending->store);
        QEventLoop loop;
        OperationOutcome outcome;
        state.ResumeTiming();

        page->bulk.execute({BulkUrlActionKind::dismissOldest, {}, {}, {}}, {},
                           [&](OperationOutcome o) {
                               outcome = std::move(o);
                               loop.quit();
                           });
        loop.exec();

        state.PauseTiming();
        if (outcome.message != QStringLiteral("Dismissed 10000 URLs")) {
            state.SkipWithError(qPrintable(outcome.message));
        }
        page.reset();
        pending.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BulkDismiss10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same dismissals in one transaction, without the walk: the floor the walk is measured
// against.
void BM_DismissBare10000(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto pending = std::make_unique<PendingStore>(kDismissed);
        Database& db = pending->store.database();
        const std::vector<std::int64_t> ids = intent_store::idsByStatus(
            db, {URLIntentStatus::pending}, intent_store::IdOrder::recordOrder);
        state.ResumeTiming();

        db.write([&]() {
            for (std::int64_t id : ids) {
                intent_store::dismissIfPending(db, id, kStart);
            }
        });

        state.PauseTiming();
        pending.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DismissBare10000)->Unit(benchmark::kMillisecond)->Iterations(3);

PendingStore& large() {
    static PendingStore store(kPending);
    return store;
}

const QStringList kInstalled = {QStringLiteral("Firefox"), QStringLiteral("Chromium")};

// One change as the page sees them: a link's browser chosen, in a transaction of its own.
void change(Database& db, int i) {
    const std::int64_t id = 1 + (i * 7919) % kPending;
    db.write([&]() {
        Statement update = db.prepare("UPDATE URLIntent SET selectBrowserName = ?1 WHERE id = ?2");
        update.bind(1, i % 2 ? QStringLiteral("Firefox") : QStringLiteral("Gone"))
            .bind(2, id)
            .run();
    });
}

void BM_ChangeAlone(benchmark::State& state) {
    Database& db = large().store.database();
    int i = 0;
    for (auto _ : state) {
        change(db, i++);
    }
}
BENCHMARK(BM_ChangeAlone)->Unit(benchmark::kMillisecond);

// Both quick actions' candidates (Open Latest, Open Oldest) after each change.
void BM_CandidatesAfterChange(benchmark::State& state) {
    Database& db = large().store.database();
    int i = 0;
    for (auto _ : state) {
        change(db, i++);
        benchmark::DoNotOptimize(candidateForOpen(db, true, kInstalled));
        benchmark::DoNotOptimize(candidateForOpen(db, false, kInstalled));
    }
}
BENCHMARK(BM_CandidatesAfterChange)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    large();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
