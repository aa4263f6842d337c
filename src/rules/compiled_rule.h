#pragma once

#include "rules/cron.h"
#include "rules/rule.h"
#include "rules/url_match.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace fw {

// The single tests of the engine, usable on their own (editor previews, tests).
bool labelMatches(const RuleLabelMatcher& matcher, const URLIntent& intent);
// Throws RuleRegexException for a bad regular expression that is reached.
bool urlMatches(const RuleUrlMatcher& matcher, const URLIntent& intent);
bool openerMatches(const RuleOpenerMatcher& matcher, const URLIntent& intent);
// Inclusive at both ends; a window whose start is later than its end spans midnight.
bool timeOfDayMatches(const RuleTimeOfDayMatcher& matcher, const WallTime& now);

// Rules as the engine evaluates them: every rule's conditions compiled into one tree when the
// cache is filled, so that a run over a link reads nothing twice.
namespace engine_detail {

// The comparison of a URL or opener condition, ready to run: values case-folded once when letter
// case is to be ignored, and regular expressions compiled when first reached and then kept with
// the rule.
struct TextTest {
    RuleUrlMatchOperation op = RuleUrlMatchOperation::contains;
    bool foldCase = false;
    QStringList values;
    mutable std::vector<std::optional<QRegularExpression>> regexes;

    TextTest(RuleUrlMatchOperation op, bool caseInsensitive, QStringList values);
    // Whether the texts compared must come case-folded (regular expressions ignore case
    // themselves).
    bool foldsCandidates() const { return foldCase && op != RuleUrlMatchOperation::regexp; }
    // Throws RuleRegexException for a regular expression that does not compile once reached.
    bool holds(const QStringList& candidates) const;
};

struct UrlLeaf {
    URLComponent component = URLComponent::fullUrl;
    QString argName;
    TextTest test;

    explicit UrlLeaf(const RuleUrlMatcher& matcher);
};

struct OpenerLeaf {
    TextTest test;

    explicit OpenerLeaf(const RuleOpenerMatcher& matcher);
};

struct CronLeaf {
    QString expression;
    mutable std::optional<CronSchedule> schedule;
};

// One rule's conditions as a tree: disabled nodes dropped, leaves read once from the rule.
struct CompiledCondition {
    enum class Kind { group, url, opener, label, status, timeOfDay, cron, unreadable };
    Kind kind = Kind::group;
    bool isOr = false;
    std::vector<CompiledCondition> children;
    std::variant<std::monostate, UrlLeaf, OpenerLeaf, RuleLabelMatcher, URLIntentStatus,
                 RuleTimeOfDayMatcher, CronLeaf>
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

// The rules in evaluation order, each next to its compiled form.
struct CompiledRules {
    std::vector<CompiledRule> compiled;
    std::vector<Rule> rules;
};

unsigned triggerBit(RuleTriggers trigger);
unsigned triggerMask(const std::vector<RuleTriggers>& triggers);

// Everything one run reads once: the clock, and the link's parts as conditions ask for them.
class RunContext {
public:
    explicit RunContext(const URLIntent& intent) : intent(intent) {}

    const URLIntent& intent;

    const WallTime& now();
    const std::optional<QUrl>& url();
    // The candidates of a component other than queryArgValue, case-folded or as they are.
    const QStringList& candidates(URLComponent component, bool folded);
    QStringList queryValues(const QString& name, Qt::CaseSensitivity nameCase, bool folded);
    // The opener, when the link has one, case-folded or as it is.
    const QStringList& openerCandidates(bool folded);
    // The link of the intent changed (cleaned by a rule): what was read of it is read afresh.
    void forgetUrl();

private:
    void readLink();
    QStringList build(URLComponent component);

    static constexpr std::size_t kComponentCount =
        static_cast<std::size_t>(URLComponent::queryArgValue) + 1;

    std::optional<WallTime> m_now;
    bool m_urlParsed = false;
    std::optional<QUrl> m_url;
    // The link as a browser reads it: what the full-link conditions see.
    QString m_urlText;
    // One slot per component, as it is and case-folded.
    std::array<QStringList, kComponentCount * 2> m_candidates;
    std::array<bool, kComponentCount * 2> m_built{};
    std::array<std::optional<QStringList>, 2> m_opener;
};

CompiledRule compileRule(const Rule& rule);
std::shared_ptr<const CompiledRules> compileAll(std::vector<Rule> rules);

// Whether the condition tree holds for the link of `context`. Throws RuleRegexException or
// CronFormatException for an expression that does not parse.
bool holds(const CompiledCondition& node, RunContext& context);

// Whether the rule is enabled, fires on one of `triggers` and its conditions hold. Inline: the
// run loop rejects most rules on the first two tests.
inline bool applies(const CompiledRule& rule, unsigned triggers, RunContext& context) {
    return !rule.disabled && (rule.triggerMask & triggers) != 0 && holds(rule.condition, context);
}

// How a rule is named on the console.
QString ruleTitle(const Rule& rule);

}  // namespace engine_detail
}  // namespace fw
