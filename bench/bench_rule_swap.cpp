// What a change to a long rule list costs the user-interface thread: 100,000 stored rules, one of
// them changed, and an engine that watches them. "before_ms" is what the thread did with such a
// change until now (read and compile the whole list in the watch's delivery, measured here by
// doing exactly that); the benchmark's own time is the delivery as it is now, which starts the
// compile on a worker and returns. "ratio" is the first over the second: how much longer the
// window froze. "swapped_ms" is the time from the change until runs use the new list.

#include "rules/engine.h"
#include "rules/rule_dsl_parser.h"
#include "rules/rule_store.h"
#include "store/database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace fw;

constexpr int kRules = 100000;

QString ruleText(int i) {
    const QString k = QString::number(i);
    switch (i % 4) {
        case 0:
            return QStringLiteral(
                       "when url is added and domain ends with \"site%1.example\"\n"
                       "then add label \"k%1\"")
                .arg(k);
        case 1:
            return QStringLiteral(
                       "when url is added and path starts with \"/section%1/\"\n"
                       "then select browser \"Firefox\" and show window")
                .arg(k);
        case 2:
            return QStringLiteral(
                       "// Rule %1\nwhen url is added and url matches "
                       "\"^https://(www\\.)?site%1\\.example/.*id=[0-9]+\"\n"
                       "then add label \"read\" and dismiss")
                .arg(k);
        default:
            return QStringLiteral(
                       "when url is added and (domain is \"a%1.example\" or query q "
                       "is \"%1\")\nthen ignore")
                .arg(k);
    }
}

class LongRuleStore {
public:
    LongRuleStore() : m_db(m_dir.path() + QStringLiteral("/forkwise.sqlite")) {
        m_db.write([this]() {
            for (int i = 0; i < kRules; ++i) {
                Rule rule = parseRuleDsl(ruleText(i));
                rule.position = i + 1;
                rule_store::put(m_db, rule);
            }
        });
    }

    Database& db() { return m_db; }

    // One rule changed, as a toggle or an edit on the Rules page does it.
    void changeOneRule() {
        m_db.write([this]() {
            m_db.exec("UPDATE Rule SET disabled = 1 - COALESCE(disabled, 0) WHERE id = 1");
        });
    }

private:
    QTemporaryDir m_dir;
    Database m_db;
};

double elapsedMs(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void BM_ChangeToALongRuleList(benchmark::State& state) {
    static LongRuleStore store;
    Engine watching;
    watching.watch(store.db());
    Engine before;
    double beforeMs = 0;
    double nowMs = 0;
    double swappedMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        before.setRules(rule_store::allInOrder(store.db()));
        beforeMs += elapsedMs(timer);

        store.changeOneRule();
        QElapsedTimer sinceChange;
        sinceChange.start();
        timer.restart();
        QCoreApplication::sendPostedEvents();  // the watch's delivery of the change
        const double delivery = elapsedMs(timer);
        nowMs += delivery;
        state.SetIterationTime(delivery / 1e3);
        if (!watching.isCompiling()) {
            state.SkipWithError("the change was not handed to a worker");
            break;
        }
        while (watching.isCompiling()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        swappedMs += elapsedMs(sinceChange);
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["before_ms"] = beforeMs / runs;
    state.counters["now_ms"] = nowMs / runs;
    state.counters["ratio"] = nowMs > 0 ? beforeMs / nowMs : 0;
    state.counters["swapped_ms"] = swappedMs / runs;
}

BENCHMARK(BM_ChangeToALongRuleList)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
