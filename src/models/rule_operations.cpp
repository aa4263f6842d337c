#include "models/rule_operations.h"

#include "intents/link_intake.h"
#include "models/log.h"
#include "rules/engine.h"
#include "rules/rule_action_kinds.h"
#include "rules/rule_dsl_parser.h"
#include "rules/rule_store.h"
#include "store/database.h"

#include <QFutureWatcher>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace fw {

namespace {

OperationOutcome done() {
    return {};
}

OperationOutcome skipped(QString message) {
    return {OperationOutcome::Kind::skipped, std::move(message)};
}

OperationOutcome failed(QString message) {
    return {OperationOutcome::Kind::failed, std::move(message)};
}

OperationOutcome ruleGone() {
    return skipped(QStringLiteral("This rule no longer exists"));
}

// Runs `work`, turning every error into a failed outcome and a console line naming `what`.
template <typename Work>
auto guarded(const char* what, Work&& work) -> decltype(work()) {
    try {
        return work();
    } catch (const std::exception& error) {
        qCWarning(lcModels, "%s failed: %s", what, error.what());
        decltype(work()) result{};
        if constexpr (std::is_same_v<decltype(work()), OperationOutcome>) {
            result = failed(QString::fromUtf8(error.what()));
        } else {
            result.outcome = failed(QString::fromUtf8(error.what()));
        }
        return result;
    }
}

const Rule* findRule(const std::vector<Rule>& rules, std::int64_t id) {
    const auto found =
        std::find_if(rules.begin(), rules.end(), [id](const Rule& rule) { return rule.id == id; });
    return found == rules.end() ? nullptr : &*found;
}

struct NewPosition {
    std::int64_t id;
    std::int64_t position;
};

// The rules that make room for the rule `id` at `position`: the one holding that position, and
// after it the run of rules without a gap, each one further down. `rules` is in order.
std::vector<NewPosition> makeRoom(const std::vector<Rule>& rules, std::int64_t id,
                                  std::int64_t position) {
    std::vector<NewPosition> moved;
    std::optional<std::int64_t> last;
    for (const Rule& rule : rules) {
        if (rule.id == id) {
            continue;
        }
        if (!last) {
            if (rule.position > position) {
                break;
            }
            if (rule.position == position) {
                last = position + 1;
                moved.push_back({rule.id, *last});
            }
            continue;
        }
        if (rule.position > *last) {
            break;
        }
        last = rule.position + 1;
        moved.push_back({rule.id, *last});
    }
    return moved;
}

void writePositions(Database& db, const std::vector<NewPosition>& positions) {
    for (const NewPosition& change : positions) {
        rule_store::setPosition(db, change.id, change.position);
    }
}

// Moves the rule `id` to `position` and makes room for it there, in one transaction.
OperationOutcome placeAt(Database& db, std::int64_t id,
                         const std::function<std::optional<std::int64_t>(
                             const std::vector<Rule>& rules, const Rule& rule)>& newPosition) {
    return db.write([&]() {
        const std::vector<Rule> rules = rule_store::allInOrder(db);
        const Rule* rule = findRule(rules, id);
        if (!rule) {
            return ruleGone();
        }
        const std::optional<std::int64_t> position = newPosition(rules, *rule);
        if (!position) {
            return done();
        }
        std::vector<NewPosition> changes = makeRoom(rules, id, *position);
        changes.push_back({id, *position});
        writePositions(db, changes);
        return done();
    });
}

void clearMarks(RuleCondition& node) {
    node.disabled = false;
    for (RuleCondition& child : node.children) {
        clearMarks(child);
    }
}

std::optional<RuleCondition> settled(std::optional<RuleCondition> conditions) {
    if (conditions) {
        conditions->settleMarks();
    }
    return conditions;
}

// Whether every line of the rule's text is marked with "#": the rule was disabled as a whole in
// its text, which leaves no trace of lines marked one by one.
bool wholeMarked(const Rule& rule) {
    const std::optional<RuleCondition> tree = settled(rule.conditions);
    const bool conditionsMarked = !tree || tree->children.empty() || tree->disabled;
    const bool actionsMarked =
        !rule.actions || std::all_of(rule.actions->begin(), rule.actions->end(),
                                     [](const RuleAction& action) { return action.disabled; });
    return conditionsMarked && actionsMarked &&
           ((tree && !tree->children.empty()) || (rule.actions && !rule.actions->empty()));
}

// Writes the rule's text anew after a change to its name, notes or "disabled", and takes the
// text structure from that text, so that what is stored is what the text says. A disabled rule
// keeps the text of its enabled form (unless its text marks every line), so that its lines
// marked one by one come back as they were when it is enabled. The text must read back to the
// same stored fields (the name and notes aside: they are stored as given, which the title lines
// of a text cannot always say) and the same tree, comments and marks; otherwise the change
// cannot be kept as asked and the result says why. A rule without a text structure keeps none:
// its stored fields are all there is.
std::optional<QString> rewriteText(Rule& rule) {
    if (!rule.conditions && !rule.actions) {
        rule.dsl.reset();
        return std::nullopt;
    }
    Rule written = rule;
    if (rule.disabled && !wholeMarked(rule)) {
        written.disabled = false;
    }
    Rule parsed;
    try {
        parsed = parseRuleDsl(written.toDsl());
    } catch (const RuleDslParsingException& error) {
        return error.toString();
    }
    if (!parsed.storedBehaviourEquals(written) ||
        settled(parsed.conditions) != settled(written.conditions) ||
        parsed.actions != written.actions) {
        return QStringLiteral("its text would not read back as the same rule");
    }
    rule.dsl = std::move(parsed.dsl);
    rule.conditions = std::move(parsed.conditions);
    rule.actions = std::move(parsed.actions);
    return std::nullopt;
}

// Changes the stored rule `id` with `change` and writes it with its text rewritten; `what`
// begins the message of a refusal.
template <typename Change>
OperationOutcome changeRule(Database& db, std::int64_t id, const QString& what, Change&& change) {
    return db.write([&]() {
        std::optional<Rule> rule = rule_store::findById(db, id);
        if (!rule) {
            return ruleGone();
        }
        if (const auto refusal = change(*rule)) {
            return failed(what + QStringLiteral(": ") + *refusal +
                          QStringLiteral(". Nothing was saved."));
        }
        if (const auto refusal = rewriteText(*rule)) {
            return failed(what + QStringLiteral(": ") + *refusal +
                          QStringLiteral(". Nothing was saved."));
        }
        rule_store::put(db, *rule);
        return done();
    });
}

// The name of a rule that did not parse: its first comment line, if any.
QString pieceTitle(const QString& piece) {
    for (const QString& line : piece.split(u'\n')) {
        const QString text = line.trimmed();
        if (text.startsWith(QLatin1String("//"))) {
            return text.mid(2).trimmed();
        }
    }
    return {};
}

QString ruleLabel(qsizetype number, const QString& name) {
    const QString title = name.trimmed();
    return title.isEmpty() ? QStringLiteral("Rule %1").arg(number)
                           : QStringLiteral("Rule %1 (\"%2\")").arg(number).arg(title);
}

// The stored fields in which `read` differs from `rule`, by name.
QStringList differingFields(const Rule& rule, const Rule& read) {
    QStringList fields;
    const auto check = [&](const char* name, bool same) {
        if (!same) {
            fields.append(QLatin1String(name));
        }
    };
    check("name", rule.name == read.name);
    check("notes", rule.notes == read.notes);
    check("disabled", rule.disabled == read.disabled);
    check("triggers", rule.triggers == read.triggers);
    check("labelMatches", rule.labelMatches == read.labelMatches);
    check("urlMatches", rule.urlMatches == read.urlMatches);
    check("openerMatches", rule.openerMatches == read.openerMatches);
    check("hasStatusMatches", rule.hasStatusMatches == read.hasStatusMatches);
    check("duringTimeOfDayMatches", rule.duringTimeOfDayMatches == read.duringTimeOfDayMatches);
    check("cronMatches", rule.cronMatches == read.cronMatches);
    for (const RuleActionKind& kind : ruleActionKinds()) {
        check(kind.name,
              std::visit([&](auto member) { return rule.*member == read.*member; }, kind.member));
    }
    if (rule.conditions && settled(rule.conditions) != settled(read.conditions)) {
        fields.append(QStringLiteral("the layout of its conditions"));
    }
    if (rule.actions && rule.actions != read.actions) {
        fields.append(QStringLiteral("the layout of its actions"));
    }
    return fields;
}

struct SimulationRun {
    std::vector<RuleSimulationResult> results;
    QString error;
};

SimulationRun runSimulation(std::vector<Rule> rules, const QStringList& links,
                            const LinkCleaningSettings& cleaning) {
    SimulationRun run;
    try {
        Engine engine;
        engine.setRules(std::move(rules));
        engine.setLinkCleaning(LinkCleaner(cleaning.extraArguments), cleaning.beforeRules);
        const std::vector<RuleTriggers> triggers = {RuleTriggers::manualRun};
        run.results.reserve(static_cast<std::size_t>(links.size()));
        for (const QString& link : links) {
            RuleSimulationResult result{URLIntent(link), URLIntent(link), {}};
            result.simulatedIntent = result.initialIntent.clone();
            result.results = engine.runRules(result.simulatedIntent, triggers);
            run.results.push_back(std::move(result));
        }
    } catch (const std::exception& error) {
        run.results.clear();
        run.error = QString::fromUtf8(error.what());
    }
    return run;
}

}  // namespace

RuleOperations::RuleOperations(StoreHandle& store, QObject* parent)
    : QObject(parent), m_store(store) {}

RuleOperations::~RuleOperations() = default;

OperationOutcome RuleOperations::save(Rule rule, std::optional<std::int64_t> previousPosition) {
    return guarded("Saving a rule", [&]() {
        Database& db = m_store.database();
        if ((rule.conditions || rule.actions) && !rule.dsl) {
            rule.dsl = rule.toDsl();
        }
        return db.write([&]() {
            const std::vector<Rule> rules = rule_store::allInOrder(db);
            const Rule* stored = rule.id == kNotStoredId ? nullptr : findRule(rules, rule.id);
            if (rule.id != kNotStoredId && !stored) {
                return ruleGone();
            }
            // A position left as it was opened keeps the rule where it is now: another
            // operation may have moved it while the editor was open.
            if (stored && previousPosition == rule.position) {
                rule.position = stored->position;
                previousPosition = stored->position;
            }
            std::vector<NewPosition> changes;
            if (previousPosition != rule.position) {
                changes = makeRoom(rules, rule.id, rule.position);
            }
            rule_store::put(db, rule);
            writePositions(db, changes);
            return done();
        });
    });
}

OperationOutcome RuleOperations::moveUp(std::int64_t id) {
    return guarded("Moving a rule up", [&]() {
        return placeAt(
            m_store.database(), id,
            [](const std::vector<Rule>&, const Rule& rule) -> std::optional<std::int64_t> {
                return rule.position - 1;
            });
    });
}

OperationOutcome RuleOperations::moveDown(std::int64_t id) {
    // The rule passes the next rule in order. With consecutive positions the two swap, and no
    // other rule moves. Across a gap, or past a rule of the same position, the rule takes the
    // position after the next rule's and makes room there as an edit would. Giving it the next
    // rule's position instead (the mirror of "Move Up") would put it back before that rule,
    // and the order would not change.
    return guarded("Moving a rule down", [&]() {
        Database& db = m_store.database();
        return db.write([&]() {
            const std::vector<Rule> rules = rule_store::allInOrder(db);
            const auto at = std::find_if(rules.begin(), rules.end(),
                                         [id](const Rule& rule) { return rule.id == id; });
            if (at == rules.end()) {
                return ruleGone();
            }
            const auto next = std::next(at);
            std::vector<NewPosition> changes;
            if (next == rules.end()) {
                changes.push_back({id, at->position + 1});
            } else if (next->position == at->position + 1) {
                changes.push_back({id, next->position});
                changes.push_back({next->id, at->position});
            } else {
                changes = makeRoom(rules, id, next->position + 1);
                changes.push_back({id, next->position + 1});
            }
            writePositions(db, changes);
            return done();
        });
    });
}

OperationOutcome RuleOperations::reorder(std::int64_t id, int oldIndex, int newIndex) {
    return guarded("Reordering the rules", [&]() {
        Database& db = m_store.database();
        return db.write([&]() {
            std::vector<Rule> rules = rule_store::allInOrder(db);
            const auto count = static_cast<int>(rules.size());
            if (oldIndex < 0 || oldIndex >= count || newIndex < 0 || newIndex > count ||
                rules[static_cast<std::size_t>(oldIndex)].id != id) {
                return skipped(QStringLiteral("The rules changed meanwhile; nothing was moved"));
            }
            Rule moving = std::move(rules[static_cast<std::size_t>(oldIndex)]);
            rules.erase(rules.begin() + oldIndex);
            const int at = oldIndex < newIndex ? newIndex - 1 : newIndex;
            rules.insert(rules.begin() + at, std::move(moving));
            std::vector<NewPosition> changes;
            for (std::size_t i = 0; i < rules.size(); ++i) {
                const auto position = static_cast<std::int64_t>(i) + 1;
                if (rules[i].position != position) {
                    changes.push_back({rules[i].id, position});
                }
            }
            writePositions(db, changes);
            return done();
        });
    });
}

OperationOutcome RuleOperations::setDisabled(std::int64_t id, bool disabled) {
    return guarded("Enabling or disabling a rule", [&]() {
        const QString what = disabled ? QStringLiteral("Can't disable this rule")
                                      : QStringLiteral("Can't enable this rule");
        return changeRule(m_store.database(), id, what, [&](Rule& rule) -> std::optional<QString> {
            // Enabling a rule disabled in its text takes every mark away: such a text keeps no
            // marks of single lines. Otherwise the marks stay as they are.
            if (!disabled && rule.disabled && wholeMarked(rule)) {
                if (rule.conditions) {
                    clearMarks(*rule.conditions);
                }
                if (rule.actions) {
                    for (RuleAction& action : *rule.actions) {
                        action.disabled = false;
                    }
                }
            }
            rule.disabled = disabled;
            return std::nullopt;
        });
    });
}

OperationOutcome RuleOperations::setNotes(std::int64_t id, const QString& notes) {
    return guarded("Saving a rule's notes", [&]() {
        return changeRule(m_store.database(), id, QStringLiteral("Can't save these notes"),
                          [&](Rule& rule) -> std::optional<QString> {
                              rule.notes = notes;
                              return std::nullopt;
                          });
    });
}

RuleOutcome RuleOperations::duplicate(std::int64_t id) const {
    return guarded("Duplicating a rule", [&]() -> RuleOutcome {
        std::optional<Rule> rule = rule_store::findById(m_store.database(), id);
        if (!rule) {
            return {ruleGone(), std::nullopt};
        }
        rule->id = kNotStoredId;
        // Trimmed: a name is written and read back trimmed, and a rule without one would
        // otherwise be named " Duplicated".
        rule->name = (rule->name.value_or(QString()) + QStringLiteral(" Duplicated")).trimmed();
        if (const auto refusal = rewriteText(*rule)) {
            return {failed(QStringLiteral("Can't duplicate this rule: ") + *refusal), std::nullopt};
        }
        return {done(), std::move(rule)};
    });
}

RuleOutcome RuleOperations::remove(std::int64_t id) {
    return guarded("Deleting a rule", [&]() -> RuleOutcome {
        Database& db = m_store.database();
        return db.write([&]() -> RuleOutcome {
            std::optional<Rule> rule = rule_store::findById(db, id);
            if (!rule) {
                return {ruleGone(), std::nullopt};
            }
            rule_store::remove(db, id);
            return {done(), std::move(rule)};
        });
    });
}

OperationOutcome RuleOperations::restore(const Rule& rule) {
    return guarded("Restoring a rule", [&]() {
        Database& db = m_store.database();
        return db.write([&]() {
            return rule_store::insertWithId(db, rule)
                       ? done()
                       : skipped(QStringLiteral("The rule is back already"));
        });
    });
}

AddedRules RuleOperations::addFromText(const QString& text) {
    std::vector<int> firstLines;
    const QStringList pieces = splitRuleTexts(text, &firstLines);
    std::vector<Rule> rules;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        try {
            rules.push_back(parseRuleDsl(pieces[i]));
        } catch (const RuleDslParsingException& error) {
            const int line = firstLines[static_cast<std::size_t>(i)] + error.line - 1;
            return {failed(QStringLiteral("%1: Line %2, column %3: %4")
                               .arg(ruleLabel(i + 1, pieceTitle(pieces[i])))
                               .arg(line)
                               .arg(error.column)
                               .arg(error.message)),
                    0};
        }
    }
    if (rules.empty()) {
        return {};
    }
    return guarded("Adding rules from text", [&]() -> AddedRules {
        Database& db = m_store.database();
        db.write([&]() {
            std::int64_t position = rule_store::maxPosition(db).value_or(0);
            for (Rule& rule : rules) {
                rule.position = ++position;
                rule_store::put(db, rule);
            }
        });
        return {done(), static_cast<int>(rules.size())};
    });
}

ExportedRules RuleOperations::exportText(const std::vector<Rule>& rules) {
    ExportedRules exported;
    QStringList texts;
    for (const Rule& rule : rules) {
        texts.append(rule.toDsl());
    }
    exported.text = texts.join(QLatin1String("\n\n"));
    // Read back as "Add From Text" would read it.
    const QStringList pieces = splitRuleTexts(exported.text);
    if (pieces.size() != texts.size()) {
        exported.losses.append(QStringLiteral("The text reads back as %1 rules instead of %2")
                                   .arg(pieces.size())
                                   .arg(texts.size()));
        return exported;
    }
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const Rule& rule = rules[static_cast<std::size_t>(i)];
        const QString label = ruleLabel(i + 1, rule.name.value_or(QString()));
        try {
            const QStringList fields = differingFields(rule, parseRuleDsl(pieces[i]));
            if (!fields.isEmpty()) {
                exported.losses.append(label + QStringLiteral(" comes back with a different ") +
                                       fields.join(QLatin1String(", ")));
            }
        } catch (const RuleDslParsingException& error) {
            exported.losses.append(label + QStringLiteral(" does not read back: ") +
                                   error.toString());
        }
    }
    return exported;
}

TestLinks RuleOperations::testLinks(const QString& text) {
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    TestLinks found;
    for (const QString& line : text.split(lineBreak)) {
        const QString link = line.trimmed();
        if (link.isEmpty()) {
            continue;
        }
        if (!isAcceptableLink(link)) {
            ++found.dropped;
            continue;
        }
        if (found.links.size() == kMaxSimulatedLinks) {
            found.truncated = true;
            break;
        }
        found.links.append(link);
    }
    return found;
}

void RuleOperations::simulate(
    std::vector<Rule> rules, QStringList links, LinkCleaningSettings cleaning, QObject* context,
    std::function<void(std::vector<RuleSimulationResult>, QString error)> done) {
    auto* watcher = new QFutureWatcher<SimulationRun>(context);
    connect(watcher, &QFutureWatcher<SimulationRun>::finished, watcher,
            [watcher, done = std::move(done)]() {
                SimulationRun run = watcher->result();
                watcher->deleteLater();
                try {
                    done(std::move(run.results), std::move(run.error));
                } catch (const std::exception& error) {
                    qCWarning(lcModels, "Showing a simulation failed: %s", error.what());
                }
            });
    watcher->setFuture(QtConcurrent::run([rules = std::move(rules), links = std::move(links),
                                          cleaning = std::move(cleaning)]() mutable {
        return runSimulation(std::move(rules), links, cleaning);
    }));
}

}  // namespace fw
