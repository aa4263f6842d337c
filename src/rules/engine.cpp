#include "rules/engine.h"

#include "intents/snooze_time.h"
#include "rules/rule_store.h"
#include "store/database.h"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

namespace fw {

namespace engine_detail {

// A condition tree reduced to what evaluation needs: disabled nodes dropped, leaves read once
// from their parameters when the cache is filled rather than on every link.
struct CompiledCondition {
    enum class Kind { group, url, label, status, timeOfDay, cron, unreadable };
    Kind kind = Kind::group;
    bool isOr = false;
    std::vector<CompiledCondition> children;
    RuleUrlMatcher url;
    RuleLabelMatcher label;
    URLIntentStatus status = URLIntentStatus::pending;
    RuleTimeOfDayMatcher window;
    QString cron;
};

struct CompiledRule {
    Rule rule;
    std::optional<CompiledCondition> tree;
};

// Everything one run reads once: the clock, and the link's parts as conditions ask for them.
struct RunContext {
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

    const QStringList& candidates(URLComponent component) {
        const auto index = static_cast<std::size_t>(component);
        if (!m_candidatesBuilt[index]) {
            m_candidates[index] = build(component);
            m_candidatesBuilt[index] = true;
        }
        return m_candidates[index];
    }

    QStringList queryValues(const QString& name) {
        return url() ? url_parts::queryArgValues(*url(), name) : QStringList();
    }

private:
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
    std::array<QStringList, 6> m_candidates;
    std::array<bool, 6> m_candidatesBuilt{};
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

CompiledCondition compileCondition(const RuleCondition& node) {
    using Kind = CompiledCondition::Kind;
    CompiledCondition out;
    if (node.isGroup()) {
        out.kind = Kind::group;
        out.isOr = node.isOr();
        for (const RuleCondition& child : node.children) {
            if (!child.disabled) {
                out.children.push_back(compileCondition(child));
            }
        }
        return out;
    }
    const QString& type = *node.type;
    out.kind = Kind::unreadable;
    if (type == QLatin1String(RuleCondition::kUrlMatch)) {
        if (auto matcher = node.urlMatcher()) {
            out.kind = Kind::url;
            out.url = std::move(*matcher);
        }
    } else if (type == QLatin1String(RuleCondition::kLabelMatch)) {
        if (auto matcher = node.labelMatcher()) {
            out.kind = Kind::label;
            out.label = std::move(*matcher);
        }
    } else if (type == QLatin1String(RuleCondition::kStatusMatch)) {
        if (auto status = node.status()) {
            out.kind = Kind::status;
            out.status = *status;
        }
    } else if (type == QLatin1String(RuleCondition::kTimeOfDayMatch)) {
        if (auto window = node.timeOfDayMatcher()) {
            out.kind = Kind::timeOfDay;
            out.window = *window;
        }
    } else if (type == QLatin1String(RuleCondition::kCronMatch)) {
        if (auto expression = node.cronExpression()) {
            out.kind = Kind::cron;
            out.cron = std::move(*expression);
        }
    }
    return out;
}

bool urlMatchIn(const RuleUrlMatcher& matcher, RunContext& context, RegexCache& regexes) {
    if (!context.url()) {
        return false;
    }
    const Qt::CaseSensitivity cs =
        matcher.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QStringList queryValues;
    const QStringList* candidates = nullptr;
    if (matcher.component == URLComponent::queryArgValue) {
        queryValues = context.queryValues(matcher.argName.value_or(QString()));
        candidates = &queryValues;
    } else {
        candidates = &context.candidates(matcher.component);
    }
    switch (matcher.op) {
        case RuleUrlMatchOperation::equals:
            return url_ops::anyEquals(*candidates, matcher.values, cs);
        case RuleUrlMatchOperation::contains:
            return url_ops::anyContains(*candidates, matcher.values, cs);
        case RuleUrlMatchOperation::doesNotContain:
            return url_ops::noneContains(*candidates, matcher.values, cs);
        case RuleUrlMatchOperation::startsWith:
            return url_ops::anyStartsWith(*candidates, matcher.values, cs);
        case RuleUrlMatchOperation::endsWith:
            return url_ops::anyEndsWith(*candidates, matcher.values, cs);
        case RuleUrlMatchOperation::regexp:
            return url_ops::anyRegexMatch(*candidates, matcher.values, cs, regexes);
    }
    return false;
}

}  // namespace
}  // namespace engine_detail

using engine_detail::CompiledCondition;
using engine_detail::CompiledRule;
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

bool urlMatches(const RuleUrlMatcher& matcher, const URLIntent& intent, RegexCache& regexes) {
    RunContext context(intent);
    return engine_detail::urlMatchIn(matcher, context, regexes);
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

void Engine::setRules(std::vector<Rule> rules) {
    m_rules = compile(std::move(rules));
}

std::shared_ptr<const Engine::Rules> Engine::compile(std::vector<Rule> rules) {
    auto compiled = std::make_shared<Rules>();
    compiled->reserve(rules.size());
    for (Rule& rule : rules) {
        CompiledRule entry;
        if (rule.conditions) {
            entry.tree = engine_detail::compileCondition(*rule.conditions);
            if (rule.conditions->disabled) {
                // A marked root takes no part, like any marked node: nothing left to test.
                entry.tree = CompiledCondition{};
            }
        }
        entry.rule = std::move(rule);
        compiled->push_back(std::move(entry));
    }
    return compiled;
}

RuleResultsForUrlIntent Engine::runRules(URLIntent& intent,
                                         const std::vector<RuleTriggers>& triggers) {
    RuleResultsForUrlIntent results;
    if (std::find(triggers.begin(), triggers.end(), RuleTriggers::urlAdded) != triggers.end()) {
        results.saveChanges = true;
    }
    // Holding the list keeps it alive even if the cache is replaced while this run is on it.
    std::shared_ptr<const Rules> rules = m_rules;
    if (!rules) {
        rules = compile(rule_store::allInOrder(DatabaseSingleton::database()));
    }
    RunContext context(intent);
    int budget = kRestartBudget;
    std::size_t index = 0;
    while (index < rules->size() && budget > 0) {
        const CompiledRule& entry = (*rules)[index];
        const Rule& rule = entry.rule;
        bool applies = false;
        try {
            applies = _ruleFilters(entry, triggers, context);
        } catch (const std::exception& error) {
            throw RuleEvaluationException(QStringLiteral("%1: %2")
                                              .arg(ruleTitle(rule), QString::fromUtf8(error.what()))
                                              .toStdString());
        }
        if (!applies) {
            ++index;
            continue;
        }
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
    const std::shared_ptr<const Rules> single = compile({rule});
    RunContext context(intent);
    return _ruleFilters(single->front(), triggers, context);
}

bool Engine::_ruleFilters(const CompiledRule& entry, const std::vector<RuleTriggers>& triggers,
                          RunContext& context) {
    const Rule& rule = entry.rule;
    if (rule.disabled) {
        return false;
    }
    const bool triggered = std::any_of(triggers.begin(), triggers.end(), [&](RuleTriggers t) {
        return std::find(rule.triggers.begin(), rule.triggers.end(), t) != rule.triggers.end();
    });
    if (!triggered) {
        return false;
    }

    if (entry.tree) {
        return _holds(*entry.tree, context);
    }

    if (rule.labelMatches) {
        for (const RuleLabelMatcher& matcher : *rule.labelMatches) {
            if (!labelMatches(matcher, context.intent)) {
                return false;
            }
        }
    }
    if (rule.urlMatches) {
        for (const RuleUrlMatcher& matcher : *rule.urlMatches) {
            if (!engine_detail::urlMatchIn(matcher, context, m_regexes)) {
                return false;
            }
        }
    }
    if (rule.hasStatusMatches && !rule.hasStatusMatches->empty() &&
        std::find(rule.hasStatusMatches->begin(), rule.hasStatusMatches->end(),
                  context.intent.status) == rule.hasStatusMatches->end()) {
        return false;
    }
    if (rule.duringTimeOfDayMatches && !rule.duringTimeOfDayMatches->empty() &&
        std::none_of(
            rule.duringTimeOfDayMatches->begin(), rule.duringTimeOfDayMatches->end(),
            [&](const RuleTimeOfDayMatcher& m) { return timeOfDayMatches(m, context.now()); })) {
        return false;
    }
    if (rule.cronMatches && !rule.cronMatches->isEmpty() &&
        std::none_of(rule.cronMatches->begin(), rule.cronMatches->end(),
                     [&](const QString& expression) { return _cronFires(expression, context); })) {
        return false;
    }
    return true;
}

bool Engine::_holds(const CompiledCondition& node, RunContext& context) {
    using Kind = CompiledCondition::Kind;
    switch (node.kind) {
        case Kind::group: {
            if (node.children.empty()) {
                return true;
            }
            for (const CompiledCondition& child : node.children) {
                if (_holds(child, context) == node.isOr) {
                    return node.isOr;
                }
            }
            return !node.isOr;
        }
        case Kind::url:
            return engine_detail::urlMatchIn(node.url, context, m_regexes);
        case Kind::label:
            return labelMatches(node.label, context.intent);
        case Kind::status:
            return context.intent.status == node.status;
        case Kind::timeOfDay:
            return timeOfDayMatches(node.window, context.now());
        case Kind::cron:
            return _cronFires(node.cron, context);
        case Kind::unreadable:
            return false;
    }
    return false;
}

bool Engine::_cronFires(const QString& expression, RunContext& context) {
    auto found = m_cronSchedules.constFind(expression);
    if (found == m_cronSchedules.constEnd()) {
        CronSchedule schedule = CronSchedule::parse(expression);
        if (m_cronSchedules.size() >= RegexCache::kMaxPatterns) {
            m_cronSchedules.clear();
        }
        found = m_cronSchedules.insert(expression, schedule);
    }
    return found->firesInMinuteOf(context.now());
}

void Engine::ruleMainResults(const Rule& rule, RuleResultsForUrlIntent& results,
                             URLIntent& intent) {
    if (isTrue(rule.getSocialMediaCard)) {
        results.getSocialMediaCard = true;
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
    if (isTrue(rule.showWindow)) {
        results.showWindow = true;
    }
    if (isTrue(rule.showWindowAndTakeFocus)) {
        results.showWindowAndTakeFocus = true;
    }
    if (isTrue(rule.showNotificationMessage)) {
        results.showNotificationMessage = true;
    }
    if (isTrue(rule.immediatelyOpen)) {
        results.immediatelyOpen = true;
    }
    if (isTrue(rule.promptOpen)) {
        results.promptOpen = true;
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
            intent.snoozeTime(time->time);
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
