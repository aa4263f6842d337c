// One rule run per link against 100, 1,000 and 10,000 rules of a mix like a heavy user's: mostly
// domain and path conditions, some regular expressions, label and query conditions, a few time
// windows and cron schedules. Rules come from rule text, so each carries its condition tree
// ("tree"); the "stored" variant evaluates the same rules by their stored lists only.

#include "rules/engine.h"
#include "rules/rule_dsl_parser.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

using namespace fw;

// Builds the text of rule i from i alone, so every run gets the same rules. Of each 20 rules, four
// test for a domain part, four for a whole domain, three for a path and two use a regular
// expression; the other seven shapes come once each.
QString ruleText(int i) {
    const QString k = QString::number(i);
    QString when;
    switch (i % 20) {
        case 0:
        case 1:
        case 2:
        case 3:
            when =
                QStringLiteral("when url is added and domain contains \"site%1.example\"").arg(k);
            break;
        case 4:
        case 5:
        case 6:
        case 7:
            when = QStringLiteral("when url is added and domain is \"www.site%1.example\"").arg(k);
            break;
        case 8:
        case 9:
        case 10:
            // The closing slash keeps a rule for section 8 from matching /section80/.
            when = QStringLiteral("when url is added and path starts with \"/section%1/\"").arg(k);
            break;
        case 11:
        case 12:
            // The doubled backslashes leave \. in the rule text, so the dots of the host name are
            // matched literally.
            when = QStringLiteral(
                       "when url is added and url matches "
                       "\"^https://(www\\.)?site%1\\.example/.*id=[0-9]+\"")
                       .arg(k);
            break;
        case 13:
            when = QStringLiteral(
                       "when url is added and label has any of \"work, k%1\" and domain ends with "
                       "\".example\"")
                       .arg(k);
            break;
        case 14:
            when = QStringLiteral("when url is added and query utm_source is \"news%1\"").arg(k);
            break;
        case 15:
            // Rule 15 matches the link to mirror15.example through its second half. The dot after
            // the number keeps it from matching mirror150 as well.
            when = QStringLiteral(
                       "when url is added and domain contains \"site%1.\" or domain contains "
                       "\"mirror%1.\"")
                       .arg(k);
            break;
        case 16:
            // The clock is fixed at 10:30 in runEngine(), inside this window, so the domain
            // decides the outcome.
            when = QStringLiteral(
                       "when url is added and time between \"09:00\" and \"17:00\" and domain "
                       "contains \"site%1.\"")
                       .arg(k);
            break;
        case 17:
            // The fixed time is a Wednesday at 10:30, which fits the schedule: minute 30 is a
            // multiple of 5 and hour 10 lies within 9-17.
            when = QStringLiteral(
                       "when url is added and cron is \"*/5 9-17 * * mon-fri\" and domain is "
                       "\"site%1.example\"")
                       .arg(k);
            break;
        case 18:
            // runEngine() passes only the urlAdded trigger, so these rules, 500 of 10,000, measure
            // what a rule for another trigger costs.
            when =
                QStringLiteral("when rules are manually run and domain contains \"site%1\"").arg(k);
            break;
        default:
            when = QStringLiteral(
                       "when url is added and has query arg contains \"ref%1\" and status is "
                       "\"pending\"")
                       .arg(k);
            break;
    }
    // Chosen by i % 3, independently of the condition. As 3 and 20 share no factor, each condition
    // shape meets each action within 60 rules.
    const QString then = i % 3 == 0 ? QStringLiteral("then add label \"k%1\"").arg(k)
                         : i % 3 == 1
                             ? QStringLiteral("then select browser \"Firefox\" and show window")
                             : QStringLiteral("then add label \"read\" and dismiss");
    // The three-argument arg() fills all markers in one pass, so text inserted from a condition is
    // not searched for markers again.
    return QStringLiteral("// Rule %1\n%2\n%3").arg(k, when, then);
}

// Returns count rules with positions from 1 upwards. Without withTree each rule is replaced by its
// clone(), which is what the stored variant relies on to run without the condition tree.
std::vector<Rule> makeRules(int count, bool withTree) {
    std::vector<Rule> rules;
    rules.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Rule rule = parseRuleDsl(ruleText(i));
        rule.position = i + 1;
        rules.push_back(withTree ? std::move(rule) : rule.clone());
    }
    return rules;
}

// Some links match only in larger sets: site123 needs rule 123, which is absent when just 100
// rules are loaded.
const QStringList kLinks = {
    QStringLiteral("https://www.site42.example/section3/article?id=77&utm_source=news42"),
    QStringLiteral("https://news.other.org/2024/03/13/story.html"),
    QStringLiteral("https://site7.example/"),
    QStringLiteral("https://shop.example.com/cart?ref=mail&ref2=x"),
    QStringLiteral("https://docs.example.net/section999/guide/install#linux"),
    QStringLiteral("http://mirror15.example/download/file.tar.gz"),
    QStringLiteral("https://video.example.tv/watch?v=abcdefghijk&t=42"),
    QStringLiteral("https://www.site123.example/a/b/c?id=5"),
};

// Shared body of both variants. Parsing and loading the rules happen before the timed loop, and
// the fixed clock gives the time and cron conditions the same answer on every run.
void runEngine(benchmark::State& state, bool withTree) {
    Clock::setFixed(fromDateTime(QDateTime(QDate(2024, 3, 13), QTime(10, 30))));
    Engine engine;
    engine.setRules(makeRules(static_cast<int>(state.range(0)), withTree));
    const std::vector<RuleTriggers> triggers = {RuleTriggers::urlAdded};
    qsizetype next = 0;
    for (auto _ : state) {
        // A new intent for each iteration, so that no labels or choices carry over from the
        // previous run. Its construction is part of the measured time.
        URLIntent intent(kLinks[next]);
        next = (next + 1) % kLinks.size();
        benchmark::DoNotOptimize(engine.runRules(intent, triggers));
    }
    // Gives Complexity() the rule count as its N. The items are links, so the reported rate is
    // links per second, not rules per second.
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations());
}

void BM_RunRules_Tree(benchmark::State& state) {
    runEngine(state, true);
}
void BM_RunRules_Stored(benchmark::State& state) {
    runEngine(state, false);
}

BENCHMARK(BM_RunRules_Tree)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();
// Uses the same sizes as the tree variant, so the two can be compared row by row.
BENCHMARK(BM_RunRules_Stored)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
