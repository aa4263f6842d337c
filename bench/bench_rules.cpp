// Parsing and writing rule text: 10,000 rules of a realistic mix each way. Then what
// `forkwisectl rules check` and `import` do with a whole file (cut it into rules, number their
// lines, parse each) for N and 4N rules, and for one rule of N and 4N chained conditions: the
// ratio shows whether the time grows linearly (about 4) or faster. And one 10 MB file.

#include "rules/rule.h"
#include "rules/rule_dsl_parser.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRules = 10000;

QStringList ruleTexts() {
    const QStringList templates = {
        QStringLiteral(
            "// Newsletters %1\nwhen url is added and domain ends with \"news%1.example\"\n"
            "then add label \"news\" and snooze time \"Tomorrow morning\""),
        QStringLiteral(
            "when (url is added or rules are manually run) and query utm_source is \"x%1\"\n"
            "then select browser \"Firefox\" and select browser profile \"Work\" and "
            "immediately open"),
        QStringLiteral(
            "// Work hours %1\n// keeps the intranet in the work browser\n"
            "when\n  domain is \"intranet%1\" // the main one\n  or domain is \"wiki%1\"\n"
            "  and time between \"9:00\" and \"17:30\"\nthen select browser \"Chromium\"\n"
            "and # dismiss"),
        QStringLiteral(
            "triggers urlUnsnoozed\nwhen label has any of \"later, read%1\" and status is "
            "\"scheduled\"\nthen show window and take focus and show notification message"),
        QStringLiteral(
            "when path matches \"^/issues/%1[0-9]+$\" and cron is \"*/15 9-17 * * 1-5\"\n"
            "then get social media card and add label \"issue\" and stop rules for url"),
        QStringLiteral("# // Old rule %1\n# always\n# then ignore"),
    };
    QStringList texts;
    for (int i = 0; i < kRules; ++i) {
        texts.append(templates[i % templates.size()].arg(i));
    }
    return texts;
}

void BM_ParseRules(benchmark::State& state) {
    const QStringList texts = ruleTexts();
    for (auto _ : state) {
        for (const QString& text : texts) {
            benchmark::DoNotOptimize(fw::parseRuleDsl(text));
        }
    }
    state.counters["rules/s"] = benchmark::Counter(static_cast<double>(kRules) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseRules)->Unit(benchmark::kMillisecond);

void BM_WriteRules(benchmark::State& state) {
    std::vector<fw::Rule> rules;
    for (const QString& text : ruleTexts()) {
        rules.push_back(fw::parseRuleDsl(text));
    }
    for (auto _ : state) {
        for (const fw::Rule& rule : rules) {
            benchmark::DoNotOptimize(rule.toDsl());
        }
    }
    state.counters["rules/s"] = benchmark::Counter(static_cast<double>(kRules) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteRules)->Unit(benchmark::kMillisecond);

// Rules without text structure (the form's and the older versions') use the stored layout.
void BM_WriteStoredRules(benchmark::State& state) {
    std::vector<fw::Rule> rules;
    for (const QString& text : ruleTexts()) {
        rules.push_back(fw::parseRuleDsl(text).clone());
    }
    for (auto _ : state) {
        for (const fw::Rule& rule : rules) {
            benchmark::DoNotOptimize(rule.toDsl());
        }
    }
    state.counters["rules/s"] = benchmark::Counter(static_cast<double>(kRules) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteStoredRules)->Unit(benchmark::kMillisecond);

// The rule-file text of `count` rules, one blank line between them.
QString ruleFile(int count) {
    const QStringList templates = ruleTexts();
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        texts.append(templates[i % templates.size()]);
    }
    return texts.join(QLatin1String("\n\n")) + u'\n';
}

// One rule whose conditions are `count` URL conditions joined by "and" on one line.
QString chainRule(int count) {
    QString text = QStringLiteral("when url is added and domain is \"d0\"");
    for (int i = 1; i < count; ++i) {
        text +=
            QStringLiteral(" and time between \"9:00\" and \"17:00\" and path is \"/%1\"").arg(i);
    }
    return text + QStringLiteral("\nthen ignore");
}

// Milliseconds to cut `text` into rules, number their lines and parse every one.
double checkMillis(const QString& text) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<int> firstLines;
    const QStringList texts = fw::splitRuleTexts(text, &firstLines);
    std::size_t parsed = 0;
    for (const QString& rule : texts) {
        parsed += fw::parseRuleDsl(rule).actions->size();
    }
    benchmark::DoNotOptimize(parsed);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double medianMillis(const QString& text, int runs) {
    std::vector<double> times;
    times.reserve(runs);
    for (int i = 0; i < runs; ++i) {
        times.push_back(checkMillis(text));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void printRatio(const char* what, const QString& small, const QString& large) {
    const double a = medianMillis(small, 5);
    const double b = medianMillis(large, 5);
    std::printf("%s: %.1f ms, 4x as much: %.1f ms, ratio %.2fx (linear: about 4x)\n", what, a, b,
                b / a);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    printRatio("rule file of 8,000 rules", ruleFile(8000), ruleFile(32000));
    printRatio("one rule of 2,000 chained conditions", chainRule(2000), chainRule(8000));
    QString big = ruleFile(8000);
    int copies = 1;
    while (big.size() < qsizetype{10} * 1000 * 1000) {
        big += u'\n' + ruleFile(8000);
        ++copies;
    }
    std::printf("rule file of %.1f MB (%d rules): %.0f ms\n", big.toUtf8().size() / 1e6,
                copies * 8000, medianMillis(big, 3));
    return 0;
}
