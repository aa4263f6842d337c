#include "cli/rules_simulate_command.h"

#include "cli/json_output.h"
#include "rules/engine.h"
#include "rules/rule_action_kinds.h"
#include "rules/rule_simulation.h"
#include "rules/rule_store.h"
#include "store/database.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace fw::cli {

namespace {

constexpr auto kUsage =
    "usage: forkwisectl rules simulate [--at \"YYYY-MM-DD HH:MM\"] [--trigger T]... "
    "[--rules FILE] [--json] URL...\n";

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
    return object;
}

}  // namespace

int rulesSimulateCommand(StoreHandle& store, const QStringList& args, QTextStream& out,
                         QTextStream& err, const RuleFileLoader& loadRuleFile) {
    std::optional<Micros> at;
    std::vector<RuleTriggers> triggers;
    std::optional<QString> rulesFile;
    bool json = false;
    QStringList urls;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == u"--json") {
            json = true;
        } else if (arg == u"--at" && hasValue) {
            const QDateTime time =
                QDateTime::fromString(args[++i], QStringLiteral("yyyy-MM-dd HH:mm"));
            if (!time.isValid()) {
                err << "forkwisectl: --at takes a local time as \"YYYY-MM-DD HH:MM\", not \""
                    << args[i] << "\"\n";
                return 2;
            }
            at = fromDateTime(time);
        } else if (arg == u"--trigger" && hasValue) {
            const auto trigger = fromCode<RuleTriggers>(args[++i]);
            if (!trigger) {
                err << "forkwisectl: unknown trigger \"" << args[i]
                    << "\" (urlAdded, urlUnsnoozed, manualRun)\n";
                return 2;
            }
            triggers.push_back(*trigger);
        } else if (arg == u"--rules" && hasValue) {
            rulesFile = args[++i];
        } else if (arg.startsWith(u"--")) {
            err << "forkwisectl: unknown argument \"" << arg << "\"\n" << kUsage;
            return 2;
        } else {
            urls << arg;
        }
    }
    if (urls.isEmpty()) {
        err << kUsage;
        return 2;
    }
    if (triggers.empty()) {
        triggers.push_back(RuleTriggers::manualRun);
    }
    if (at) {
        Clock::setFixed(*at);
    }

    std::vector<Rule> rules;
    if (rulesFile) {
        if (!loadRuleFile(*rulesFile, rules)) {
            return 1;
        }
        for (std::size_t i = 0; i < rules.size(); ++i) {
            rules[i].position = static_cast<std::int64_t>(i) + 1;
        }
    } else {
        rules = rule_store::allInOrder(store.database());
    }
    Engine engine;
    engine.setRules(std::move(rules));

    QJsonArray array;
    bool firstCard = true;
    for (const QString& url : urls) {
        RuleSimulationResult result{URLIntent(url), URLIntent(url), {}};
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
    if (json) {
        out << QJsonDocument(array).toJson(QJsonDocument::Indented);
    }
    return 0;
}

}  // namespace fw::cli
