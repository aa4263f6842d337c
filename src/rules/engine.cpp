#include "rules/engine.h"

#include "core/console.h"
#include "intents/snooze_time.h"
#include "rules/log.h"
#include "rules/rule_action_kinds.h"
#include "rules/rule_store.h"
#include "store/database.h"

#include <algorithm>
#include <array>
#include <utility>
#include <variant>

namespace fw {

namespace engine_detail {

// A URL condition ready to run: values case-folded once when letter case is to be ignored, and
// regular expressions compiled when first reached and then kept with the rule.
struct UrlLeaf {
    URLComponent component = URLComponent::fullUrl;
    RuleUrlMatchOperation op = RuleUrlMatchOperation::contains;
    bool foldCase = false;
    QString argName;
    QStringList values;
    mutable std::vector<std::optional<QRegularExpression>> regexes;

    explicit UrlLeaf(const RuleUrlMatcher& matcher)
        : component(matcher.component),
          op(matcher.op),
          foldCase(matcher.caseInsensitive),
          argName(matcher.argName.value_or(QString())),
          values(matcher.values) {
        if (op == RuleUrlMatchOperation::regexp) {
            regexes.resize(static_cast<std::size_t>(values.size()));
        } else if (foldCase) {
            for (QString& value : values) {
                value = value.toCaseFolded();
            }
        }
    }
};

struct CronLeaf {
    QString expression;
    mutable std::optional<CronSchedule> schedule;
};

// One rule's conditions as a tree: disabled nodes dropped, leaves read once from the rule.
struct CompiledCondition {
    enum class Kind { group, url, label, status, timeOfDay, cron, unreadable };
    Kind kind = Kind::group;
    bool isOr = false;
    std::vector<CompiledCondition> children;
    std::variant<std::monostate, UrlLeaf, RuleLabelMatcher, URLIntentStatus, RuleTimeOfDayMatcher,
                 CronLeaf>
        leaf;

    static CompiledCondition group(bool isOr) {
        CompiledCondition node;
        node.isOr = isOr;
        return node;
    }
    template <typename Leaf>
    static CompiledCondition make(Kind kind, Leaf leaf) {
        CompiledCondition node;
        node.kind = kind;
        node.leaf = std::move(leaf);
        return node;
    }
};

// What is looked at for every rule on every link is kept small and together; the rule itself
// is only needed once it applies.
struct CompiledRule {
    bool disabled = false;
    // The rule held a regular expression or cron expression that does not parse (possible only
    // for rules stored before the parser refused them): it has been reported and never applies.
    mutable bool broken = false;
    unsigned triggerMask = 0;
    CompiledCondition condition;
};

struct CompiledRules {
    std::vector<CompiledRule> compiled;
    std::vector<Rule> rules;
};

unsigned triggerBit(RuleTriggers trigger) {
    return 1u << static_cast<unsigned>(trigger);
}

unsigned triggerMask(const std::vector<RuleTriggers>& triggers) {
    unsigned mask = 0;
    for (RuleTriggers trigger : triggers) {
        mask |= triggerBit(trigger);
    }
    return mask;
}

// Everything one run reads once: the clock, and the link's parts as conditions ask for them.
class RunContext {
public:
    explicit RunContext(const URLIntent& intent) : intent(intent) {}

    const URLIntent& intent;

    const WallTime& now() {
        if (!m_now) {
            m_now = WallTime::at(Clock::now());
        }
        return *m_now;
    }

    const std::optional<QUrl>& url() {
        if (!m_urlParsed) {
            m_url = intent.urlAsUrl();
            m_urlParsed = true;
        }
        return m_url;
    }

    // The candidates of a component other than queryArgValue, case-folded or as they are.
    const QStringList& candidates(URLComponent component, bool folded) {
        const auto index = static_cast<std::size_t>(component) * 2 + (folded ? 1 : 0);
        if (!m_built[index]) {
            m_candidates[index] = folded ? foldAll(candidates(component, false)) : build(component);
            m_built[index] = true;
        }
        return m_candidates[index];
    }

    QStringList queryValues(const QString& name, Qt::CaseSensitivity nameCase, bool folded) {
        QStringList values =
            url() ? url_parts::queryArgValues(*url(), name, nameCase) : QStringList();
        return folded ? foldAll(values) : values;
    }

private:
    static QStringList foldAll(QStringList texts) {
        for (QString& text : texts) {
            text = text.toCaseFolded();
        }
        return texts;
    }

    QStringList build(URLComponent component) {
        const std::optional<QUrl>& parsed = url();
        if (!parsed) {
            return {};
        }
        switch (component) {
            case URLComponent::fullUrl:
                return {intent.url};
            case URLComponent::scheme:
                return {url_parts::scheme(*parsed)};
            case URLComponent::domain:
                return {url_parts::domain(*parsed)};
            case URLComponent::path:
                return {url_parts::path(*parsed)};
            case URLComponent::hasQueryArg:
                return url_parts::queryArgNames(*parsed);
            case URLComponent::queryArgValue:
                return {};  // per argument name, see queryValues
        }
        return {};
    }

    std::optional<WallTime> m_now;
    bool m_urlParsed = false;
    std::optional<QUrl> m_url;
    std::array<QStringList, 12> m_candidates;
    std::array<bool, 12> m_built{};
};

inline QString ruleTitle(const Rule& rule) {
    if (rule.name && !rule.name->isEmpty()) {
        return QStringLiteral("Rule \"%1\"").arg(*rule.name);
    }
    return QStringLiteral("Rule at position %1").arg(rule.position);
}

inline bool isTrue(const std::optional<bool>& flag) {
    return flag.value_or(false);
}

namespace {

using Kind = CompiledCondition::Kind;

// Nothing for a group none of whose members is active: a marked condition is as if it were not
// written, so "a or (# b)" is "a", never "a or true".
std::optional<CompiledCondition> compileTree(const RuleCondition& node) {
    if (node.isGroup()) {
        CompiledCondition out = CompiledCondition::group(node.isOr());
        for (const RuleCondition& child : node.children) {
            if (child.disabled) {
                continue;
            }
            if (auto compiled = compileTree(child)) {
                out.children.push_back(std::move(*compiled));
            }
        }
        if (out.children.empty()) {
            return std::nullopt;
        }
        return out;
    }
    const QString& type = *node.type;
    if (type == QLatin1String(RuleCondition::kUrlMatch)) {
        if (auto matcher = node.urlMatcher()) {
            return CompiledCondition::make(Kind::url, UrlLeaf(*matcher));
        }
    } else if (type == QLatin1String(RuleCondition::kLabelMatch)) {
        if (auto matcher = node.labelMatcher()) {
            return CompiledCondition::make(Kind::label, std::move(*matcher));
        }
    } else if (type == QLatin1String(RuleCondition::kStatusMatch)) {
        if (auto status = node.status()) {
            return CompiledCondition::make(Kind::status, *status);
        }
    } else if (type == QLatin1String(RuleCondition::kTimeOfDayMatch)) {
        if (auto window = node.timeOfDayMatcher()) {
            return CompiledCondition::make(Kind::timeOfDay, *window);
        }
    } else if (type == QLatin1String(RuleCondition::kCronMatch)) {
        if (auto expression = node.cronExpression()) {
            return CompiledCondition::make(Kind::cron, CronLeaf{std::move(*expression), {}});
        }
    }
    // A leaf the program cannot read never lets its rule apply by accident.
    CompiledCondition unreadable;
    unreadable.kind = Kind::unreadable;
    return unreadable;
}

// The stored lists in the order they are tested: labels and URL conditions each on their own,
// then any of the statuses, any of the windows, any of the cron expressions. Empty lists pass.
CompiledCondition compileStoredLists(const Rule& rule) {
    CompiledCondition all = CompiledCondition::group(false);
    for (const RuleLabelMatcher& matcher :
         rule.labelMatches.value_or(std::vector<RuleLabelMatcher>{})) {
        all.children.push_back(CompiledCondition::make(Kind::label, matcher));
    }
    if (rule.urlMatches) {
        for (const RuleUrlMatcher& matcher : *rule.urlMatches) {
            all.children.push_back(CompiledCondition::make(Kind::url, UrlLeaf(matcher)));
        }
    }
    auto anyOf = [&all](auto&& list, Kind kind, auto&& toLeaf) {
        if (!list || list->empty()) {
            return;
        }
        CompiledCondition group = CompiledCondition::group(true);
        for (const auto& item : *list) {
            group.children.push_back(CompiledCondition::make(kind, toLeaf(item)));
        }
        all.children.push_back(std::move(group));
    };
    anyOf(rule.hasStatusMatches, Kind::status, [](URLIntentStatus s) { return s; });
    anyOf(rule.duringTimeOfDayMatches, Kind::timeOfDay,
          [](const RuleTimeOfDayMatcher& m) { return m; });
    anyOf(rule.cronMatches, Kind::cron, [](const QString& e) { return CronLeaf{e, {}}; });
    return all;
}

CompiledRule compileRule(const Rule& rule) {
    CompiledRule out;
    out.disabled = rule.disabled;
    out.triggerMask = triggerMask(rule.triggers);
    if (!rule.conditions) {
        out.condition = compileStoredLists(rule);
    } else if (rule.conditions->disabled) {
        // A marked root takes no part, like any marked node: nothing is left to test.
        out.condition = CompiledCondition::group(false);
    } else {
        out.condition = compileTree(*rule.conditions).value_or(CompiledCondition::group(false));
    }
    return out;
}

bool urlLeafHolds(const UrlLeaf& leaf, RunContext& context) {
    if (!context.url()) {
        return false;
    }
    const bool regexp = leaf.op == RuleUrlMatchOperation::regexp;
    // Regular expressions ignore case themselves; the other comparisons run on folded texts.
    const bool folded = leaf.foldCase && !regexp;
    QStringList queryValues;
    const QStringList* candidates = nullptr;
    if (leaf.component == URLComponent::queryArgValue) {
        queryValues = context.queryValues(
            leaf.argName, leaf.foldCase ? Qt::CaseInsensitive : Qt::CaseSensitive, folded);
        candidates = &queryValues;
    } else {
        candidates = &context.candidates(leaf.component, folded);
    }
    constexpr auto cs = Qt::CaseSensitive;
    switch (leaf.op) {
        case RuleUrlMatchOperation::equals:
            return url_ops::anyEquals(*candidates, leaf.values, cs);
        case RuleUrlMatchOperation::contains:
            return url_ops::anyContains(*candidates, leaf.values, cs);
        case RuleUrlMatchOperation::doesNotContain:
            return url_ops::noneContains(*candidates, leaf.values, cs);
        case RuleUrlMatchOperation::startsWith:
            return url_ops::anyStartsWith(*candidates, leaf.values, cs);
        case RuleUrlMatchOperation::endsWith:
            return url_ops::anyEndsWith(*candidates, leaf.values, cs);
        case RuleUrlMatchOperation::regexp:
            return url_ops::anyRegexMatch(
                *candidates, leaf.values.size(), [&leaf](qsizetype i) -> const QRegularExpression& {
                    auto& slot = leaf.regexes[static_cast<std::size_t>(i)];
                    if (!slot) {
                        slot = compileRuleRegex(leaf.values[i], leaf.foldCase ? Qt::CaseInsensitive
                                                                              : Qt::CaseSensitive);
                    }
                    return *slot;
                });
    }
    return false;
}

bool holds(const CompiledCondition& node, RunContext& context) {
    switch (node.kind) {
        case Kind::group:
            if (node.children.empty()) {
                return true;
            }
            for (const CompiledCondition& child : node.children) {
                if (holds(child, context) == node.isOr) {
                    return node.isOr;
                }
            }
            return !node.isOr;
        case Kind::url:
            return urlLeafHolds(std::get<UrlLeaf>(node.leaf), context);
        case Kind::label:
            return labelMatches(std::get<RuleLabelMatcher>(node.leaf), context.intent);
        case Kind::status:
            return context.intent.status == std::get<URLIntentStatus>(node.leaf);
        case Kind::timeOfDay:
            return timeOfDayMatches(std::get<RuleTimeOfDayMatcher>(node.leaf), context.now());
        case Kind::cron: {
            const CronLeaf& cron = std::get<CronLeaf>(node.leaf);
            if (!cron.schedule) {
                cron.schedule = CronSchedule::parse(cron.expression);
            }
            return cron.schedule->firesInMinuteOf(context.now());
        }
        case Kind::unreadable:
            return false;
    }
    return false;
}

bool applies(const CompiledRule& rule, unsigned triggers, RunContext& context) {
    return !rule.disabled && (rule.triggerMask & triggers) != 0 && holds(rule.condition, context);
}

}  // namespace
}  // namespace engine_detail

using engine_detail::CompiledRule;
using engine_detail::CompiledRules;
using engine_detail::isTrue;
using engine_detail::ruleTitle;
using engine_detail::RunContext;

bool labelMatches(const RuleLabelMatcher& matcher, const URLIntent& intent) {
    static const QStringList kNoLabels;
    const QStringList& have = intent.labels ? *intent.labels : kNoLabels;
    const auto present = std::count_if(matcher.labels.begin(), matcher.labels.end(),
                                       [&](const QString& label) { return have.contains(label); });
    switch (matcher.op) {
        case RuleLabelMatchOperation::hasAllOf:
            return present == matcher.labels.size();
        case RuleLabelMatchOperation::hasAnyOf:
            return present > 0;
        case RuleLabelMatchOperation::hasOnlyOneOf:
            return present == 1;
        case RuleLabelMatchOperation::hasNoneOf:
            return present == 0;
    }
    return false;
}

bool urlMatches(const RuleUrlMatcher& matcher, const URLIntent& intent) {
    RunContext context(intent);
    return engine_detail::urlLeafHolds(engine_detail::UrlLeaf(matcher), context);
}

bool timeOfDayMatches(const RuleTimeOfDayMatcher& matcher, const WallTime& now) {
    const auto at = std::pair<std::int64_t, std::int64_t>(now.hour, now.minute);
    const auto start = std::pair(matcher.startTime.hour, matcher.startTime.minute);
    const auto end = std::pair(matcher.endTime.hour, matcher.endTime.minute);
    if (start <= end) {
        return start <= at && at <= end;
    }
    // 22:00 to 06:00 means the night between them, not an empty window.
    return at >= start || at <= end;
}

Engine& Engine::instance() {
    static Engine* engine = [] {
        auto* created = new Engine;
        created->watch(DatabaseSingleton::database());
        return created;
    }();
    return *engine;
}

Engine::Engine() = default;
Engine::~Engine() = default;

void Engine::watch(Database& db) {
    m_watch = rule_store::watchAllInOrder(
        db, &m_context, [this](const std::vector<Rule>& rules) { setRules(rules); });
}

namespace {
std::shared_ptr<const CompiledRules> compileAll(std::vector<Rule> rules) {
    auto all = std::make_shared<CompiledRules>();
    all->compiled.reserve(rules.size());
    for (const Rule& rule : rules) {
        all->compiled.push_back(engine_detail::compileRule(rule));
    }
    all->rules = std::move(rules);
    return all;
}
}  // namespace

void Engine::setRules(std::vector<Rule> rules) {
    m_rules = compileAll(std::move(rules));
}

RuleResultsForUrlIntent Engine::runRules(URLIntent& intent,
                                         const std::vector<RuleTriggers>& triggers) {
    RuleResultsForUrlIntent results;
    const unsigned triggerMask = engine_detail::triggerMask(triggers);
    if (triggerMask & engine_detail::triggerBit(RuleTriggers::urlAdded)) {
        results.saveChanges = true;
    }
    // Holding the list keeps it alive even if the cache is replaced while this run is on it.
    std::shared_ptr<const CompiledRules> rules = m_rules;
    if (!rules) {
        rules = compileAll(rule_store::allInOrder(DatabaseSingleton::database()));
    }
    RunContext context(intent);
    int budget = kRestartBudget;
    std::size_t index = 0;
    const std::size_t count = rules->compiled.size();
    while (index < count && budget > 0) {
        const CompiledRule& compiled = rules->compiled[index];
        bool applies = false;
        try {
            applies = !compiled.broken && engine_detail::applies(compiled, triggerMask, context);
        } catch (const std::exception& error) {
            // One broken rule must not keep every other rule from every new link.
            compiled.broken = true;
            consoleLine(QStringLiteral("%1 is skipped: %2")
                            .arg(ruleTitle(rules->rules[index]), QString::fromUtf8(error.what())));
        }
        if (!applies) {
            ++index;
            continue;
        }
        const Rule& rule = rules->rules[index];
        ruleMainResults(rule, results, intent);
        if (isTrue(rule.stopRulesForURL)) {
            break;
        }
        if (isTrue(rule.restartRulesForURL)) {
            --budget;
            index = 0;
            continue;
        }
        ++index;
    }
    return results;
}

bool Engine::ruleFilters(const Rule& rule, const std::vector<RuleTriggers>& triggers,
                         const URLIntent& intent) {
    RunContext context(intent);
    try {
        return engine_detail::applies(engine_detail::compileRule(rule),
                                      engine_detail::triggerMask(triggers), context);
    } catch (const std::exception&) {
        return false;
    }
}

void Engine::ruleMainResults(const Rule& rule, RuleResultsForUrlIntent& results,
                             URLIntent& intent) {
    // The actions whose whole effect is a run result of their own.
    for (const RuleActionKind& kind : ruleActionKinds()) {
        const auto* flag = std::get_if<RuleFlagMember>(&kind.member);
        if (kind.result && flag && isTrue(rule.**flag)) {
            results.*kind.result = true;
        }
    }
    if (isTrue(rule.ignore)) {
        results.ignoreAdd = true;
        results.saveChanges = false;
    }
    if (isTrue(rule.dismiss)) {
        intent.dismiss();
        results.saveChanges = true;
    }
    if (isTrue(rule.unsnooze)) {
        intent.snoozeTime(std::nullopt);
        results.saveChanges = true;
    }
    if (rule.addLabel) {
        intent.addLabel(*rule.addLabel);
        results.saveChanges = true;
    }
    if (rule.removeLabel) {
        intent.removeLabel(*rule.removeLabel);
        results.saveChanges = true;
    }
    if (rule.snoozeTime) {
        if (const auto time = snoozeTimeByLabel(*rule.snoozeTime)) {
            // A link snoozed to a moment already past would be woken at the next tick, run
            // through the same rule and snoozed again, every minute.
            if (time->time > Clock::now()) {
                intent.snoozeTime(time->time);
            } else {
                qCWarning(lcRules, "%s: snooze time \"%s\" is not after now; not snoozed",
                          qUtf8Printable(engine_detail::ruleTitle(rule)),
                          qUtf8Printable(*rule.snoozeTime));
            }
        }
        results.saveChanges = true;
    }
    if (rule.selectBrowser) {
        intent.selectBrowserName = *rule.selectBrowser;
        results.saveChanges = true;
    }
    if (rule.selectBrowserProfile) {
        intent.selectBrowserProfileName = *rule.selectBrowserProfile;
        results.saveChanges = true;
    }
}

}  // namespace fw
