/*
 * Runs the rules over the URLs of one command line and prints what became of each, as text cards
 * or as one JSON array. The options are checked first, so a bad one returns before any rule is
 * loaded. Then the clock is fixed, the rules are taken from a file or from the store, and a single
 * engine handles the URLs in turn, each with a fresh intent.
 */
#include "cli/rules_simulate_command.h"

#include "cli/arguments.h"
#include "cli/json_output.h"
#include "rules/engine.h"
#include "rules/rule_action_kinds.h"
#include "rules/rule_simulation.h"
#include "rules/rule_store.h"
#include "settings/preferences.h"
#include "store/database.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace fw::cli {

namespace {

// The table of action kinds carries a pointer to the matching member of the results, so a kind
// with such a pointer shows up in the JSON without a change here. Kinds without one are skipped.
// openInApp is null when it holds no value.
QJsonObject resultsToJson(const RuleResultsForUrlIntent& r) {
    QJsonObject object{
        {QStringLiteral("saveChanges"), r.saveChanges},
        {QStringLiteral("ignoreAdd"), r.ignoreAdd},
    };
    for (const RuleActionKind& kind : ruleActionKinds()) {
        if (kind.result) {
            object.insert(QLatin1String(kind.name), r.*kind.result);
        }
    }
    object.insert(QStringLiteral("openInApp"),
                  r.openInApp ? QJsonValue(*r.openInApp) : QJsonValue());
    return object;
}

}  // namespace

int rulesSimulateCommand(StoreHandle& store, const Arguments& args, QTextStream& out,
                         QTextStream& err, const RuleFileLoader& loadRuleFile) {
    std::optional<Micros> at;
    if (const auto text = args.value("--at")) {
        // The text carries no zone, so Qt reads it as local time. It must fit the whole pattern:
        // "2024-05-01 09:30" passes, "2024-05-01" alone ends in a usage error.
        const QDateTime time = QDateTime::fromString(*text, QStringLiteral("yyyy-MM-dd HH:mm"));
        if (!time.isValid()) {
            return usageError(err, QStringLiteral("--at takes a local time as \"YYYY-MM-DD "
                                                  "HH:MM\", not \"%1\"")
                                       .arg(*text));
        }
        at = fromDateTime(time);
    }
    std::vector<RuleTriggers> triggers;
    for (const QString& text : args.values("--trigger")) {
        const auto trigger = fromCode<RuleTriggers>(text);
        if (!trigger) {
            return usageError(err, QStringLiteral("unknown trigger \"%1\" (urlAdded, "
                                                  "urlUnsnoozed, manualRun)")
                                       .arg(text));
        }
        triggers.push_back(*trigger);
    }
    const std::optional<QString> opener = args.value("--opener");
    const std::optional<QString> rulesFile = args.value("--rules");
    const bool json = args.has("--json");
    const QStringList& urls = args.operands();
    if (urls.isEmpty()) {
        return usageError(err, QStringLiteral("rules simulate needs a URL"));
    }
    if (triggers.empty()) {
        triggers.push_back(RuleTriggers::manualRun);
    }
    // Must come before the rules run, so that code asking Clock::now() gets the chosen time. The
    // clock stays fixed after this function returns.
    if (at) {
        Clock::setFixed(*at);
    }

    std::vector<Rule> rules;
    if (rulesFile) {
        if (!loadRuleFile(*rulesFile, rules)) {
            return 1;
        }
        // Rules from a file are numbered from 1 in file order: three rules get positions 1, 2 and
        // 3.
        for (std::size_t i = 0; i < rules.size(); ++i) {
            rules[i].position = static_cast<std::int64_t>(i) + 1;
        }
    } else {
        rules = rule_store::allInOrder(store.database());
    }
    Engine engine;
    engine.setRules(std::move(rules));
    // Links are cleaned as the running program cleans them, with the user's own names.
    prefs::loadLinkCleaningSettings();
    const LinkCleaningSettings cleaning = linkCleaningNotifier().value();
    engine.setLinkCleaning(LinkCleaner(cleaning.extraArguments), cleaning.beforeRules);

    QJsonArray array;
    bool firstCard = true;
    for (const QString& url : urls) {
        RuleSimulationResult result{URLIntent(url), URLIntent(url), {}};
        result.initialIntent.opener = opener;
        // The opener is set before cloning so that both intents carry it. The rules then run on
        // the clone, and the initial intent stays as the state to compare with.
        result.simulatedIntent = result.initialIntent.clone();
        result.results = engine.runRules(result.simulatedIntent, triggers);
        if (json) {
            array.append(QJsonObject{
                {QStringLiteral("url"), url},
                {QStringLiteral("results"), resultsToJson(result.results)},
                {QStringLiteral("intent"), intentToJson(result.simulatedIntent, {})},
            });
        } else {
            out << (firstCard ? "" : "\n") << simulationCardText(result) << "\n";
            firstCard = false;
        }
    }
    // Written once after the loop, so the output is one JSON document even for several URLs.
    if (json) {
        out << QJsonDocument(array).toJson(QJsonDocument::Indented);
    }
    return 0;
}

}  // namespace fw::cli
