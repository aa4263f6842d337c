// The past list at 100,000 opened links (one in ten dismissed afterwards), each with its
// "opened" entry: how long until a view has its first screen of cards, and how long until a
// link stored elsewhere shows up in the list (against the bare store write it follows).

#include "intents/url_intent_store.h"
#include "models/link_list_model.h"
#include "store/database.h"

#include "past_links_fixture.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

using namespace fw;

constexpr int kScreenRows = 12;

using bench::fixture;
using bench::kPast;

void readScreen(const QAbstractItemModel& model) {
    for (int row = 0; row < kScreenRows && row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        for (int role : {int(LinkUrlRole), int(LinkAddedTextRole), int(LinkStatusTextRole),
                         int(LinkLabelsRole), int(LinkTitleRole), int(LinkDescriptionRole)}) {
            benchmark::DoNotOptimize(index.data(role));
        }
    }
}

// The index read alone: every id of the past list in its order.
void BM_PastListIds(benchmark::State& state) {
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = intent_store::idsByStatus(fixture().db(), kPast,
                                         intent_store::IdOrder::newestCreatedFirst)
                   .size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_PastListIds)->Unit(benchmark::kMillisecond);

// The same ids from one query over both statuses, for comparison: SQLite then sorts every row
// or visits every record.
void BM_PastListIdsOneQuery(benchmark::State& state) {
    std::size_t rows = 0;
    for (auto _ : state) {
        Statement statement = fixture().db().prepare(
            "SELECT id FROM URLIntent WHERE status IN (1, 2) ORDER BY created DESC, id DESC");
        std::vector<std::int64_t> ids;
        while (statement.step()) {
            ids.push_back(statement.int64(0));
        }
        rows = ids.size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_PastListIdsOneQuery)->Unit(benchmark::kMillisecond);

// One page of cards read by id: the records and their newest "opened" entries.
void BM_PastListPageOfRows(benchmark::State& state) {
    std::vector<std::int64_t> page =
        intent_store::idsByStatus(fixture().db(), kPast, intent_store::IdOrder::newestCreatedFirst);
    page.resize(LinkListModel::kPageSize);
    for (auto _ : state) {
        benchmark::DoNotOptimize(intent_store::findByIds(fixture().db(), page));
        benchmark::DoNotOptimize(intent_store::lastOpenedActions(fixture().db(), page));
    }
}
BENCHMARK(BM_PastListPageOfRows)->Unit(benchmark::kMillisecond);

// A new model: the ids, the row count and the cards of the first screen.
void BM_PastListFirstScreen(benchmark::State& state) {
    for (auto _ : state) {
        LinkListModel model(fixture().db(), kPast, LinkListModel::Order::newestCreatedFirst);
        benchmark::DoNotOptimize(model.rowCount());
        readScreen(model);
    }
}
BENCHMARK(BM_PastListFirstScreen)->Unit(benchmark::kMillisecond);

// The write a new link costs anyway, with no list following the store.
void BM_StoreOneSeenLink(benchmark::State& state) {
    for (auto _ : state) {
        URLIntent intent = fixture().nextLink();
        intent_store::store(fixture().db(), intent);
    }
}
BENCHMARK(BM_StoreOneSeenLink)->Unit(benchmark::kMillisecond)->Iterations(200);

// From the write of a new link until the shown list has its row (and the first screen is read
// again, as a view repaints it).
void BM_NewLinkAppearsInShownList(benchmark::State& state) {
    LinkListModel model(fixture().db(), kPast, LinkListModel::Order::newestCreatedFirst);
    readScreen(model);
    bool inserted = false;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&]() { inserted = true; });
    for (auto _ : state) {
        inserted = false;
        URLIntent intent = fixture().nextLink();
        intent_store::store(fixture().db(), intent);
        while (!inserted) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        readScreen(model);
    }
    state.counters["rows"] = static_cast<double>(model.rowCount());
}
BENCHMARK(BM_NewLinkAppearsInShownList)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
