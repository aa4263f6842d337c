// Parsing and writing rule text: 10,000 rules of a realistic mix each way.

#include "rules/rule.h"
#include "rules/rule_dsl_parser.h"

#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK_MAIN();
