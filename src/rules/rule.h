#pragma once

#include "intents/url_intent.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace fw {

// Events on which a rule is considered. Stored by index.
enum class RuleTriggers : std::uint8_t { urlAdded, urlUnsnoozed, manualRun };
// The part of a link a URL condition looks at. Stored by index.
enum class URLComponent : std::uint8_t {
    fullUrl,
    scheme,
    domain,
    path,
    hasQueryArg,
    queryArgValue
};
enum class RuleUrlMatchOperation : std::uint8_t {
    equals,
    contains,
    doesNotContain,
    startsWith,
    endsWith,
    regexp
};
enum class RuleLabelMatchOperation : std::uint8_t { hasAllOf, hasAnyOf, hasOnlyOneOf, hasNoneOf };

// code: the member name, a stable key. dsl: the member's words in the rule language.
QString code(RuleTriggers value);
QString dsl(RuleTriggers value);
// The caption beside the trigger's checkbox in the editor.
QString label(RuleTriggers value);
QString code(URLComponent value);
QString dsl(URLComponent value);
QString code(RuleUrlMatchOperation value);
QString dsl(RuleUrlMatchOperation value);
QString code(RuleLabelMatchOperation value);
QString dsl(RuleLabelMatchOperation value);

// Every member in index order (RuleTriggers, URLComponent, RuleUrlMatchOperation,
// RuleLabelMatchOperation).
template <typename E>
const std::vector<E>& allValues();
// The member whose code is exactly `code`.
template <typename E>
std::optional<E> fromCode(const QString& code);
// A stored index; an index that names no member reads as the first member.
template <typename E>
E fromIndex(std::int64_t index);
// The member whose rule-language text equals `text` ignoring letter case (URLComponent,
// RuleUrlMatchOperation, RuleLabelMatchOperation). Words must be separated by one blank.
template <typename E>
std::optional<E> fromDsl(const QString& text);

template <>
const std::vector<RuleTriggers>& allValues<RuleTriggers>();
template <>
const std::vector<URLComponent>& allValues<URLComponent>();
template <>
const std::vector<RuleUrlMatchOperation>& allValues<RuleUrlMatchOperation>();
template <>
const std::vector<RuleLabelMatchOperation>& allValues<RuleLabelMatchOperation>();
template <>
std::optional<RuleTriggers> fromCode<RuleTriggers>(const QString& code);
template <>
std::optional<URLComponent> fromCode<URLComponent>(const QString& code);
template <>
std::optional<RuleUrlMatchOperation> fromCode<RuleUrlMatchOperation>(const QString& code);
template <>
std::optional<RuleLabelMatchOperation> fromCode<RuleLabelMatchOperation>(const QString& code);
template <>
RuleTriggers fromIndex<RuleTriggers>(std::int64_t index);
template <>
URLComponent fromIndex<URLComponent>(std::int64_t index);
template <>
RuleUrlMatchOperation fromIndex<RuleUrlMatchOperation>(std::int64_t index);
template <>
RuleLabelMatchOperation fromIndex<RuleLabelMatchOperation>(std::int64_t index);
template <>
std::optional<URLComponent> fromDsl<URLComponent>(const QString& text);
template <>
std::optional<RuleUrlMatchOperation> fromDsl<RuleUrlMatchOperation>(const QString& text);
template <>
std::optional<RuleLabelMatchOperation> fromDsl<RuleLabelMatchOperation>(const QString& text);

// A wall-clock time of day. No range check: the rule language accepts "24:75".
struct Timestamp {
    std::int64_t hour = 0;
    std::int64_t minute = 0;

    Timestamp clone() const { return *this; }
    // The rule language's form: "H:MM" or "HH:MM" (ASCII digits); any other text is 00:00.
    static Timestamp fromText(const QString& text);
    // Whether `text` is written in that form (blanks around it aside), so that it is no 00:00
    // by accident.
    static bool isTimeText(const QString& text);
    // Two-digit hour, ":", two-digit minute (larger numbers in full).
    QString toText() const;
    bool operator==(const Timestamp&) const = default;
};

struct RuleUrlMatcher {
    URLComponent component = URLComponent::fullUrl;
    RuleUrlMatchOperation op = RuleUrlMatchOperation::contains;
    bool caseInsensitive = true;
    std::optional<QString> argName;  // only with queryArgValue
    QStringList values;              // the condition holds if any value matches

    RuleUrlMatcher clone() const { return *this; }
    QString toDsl() const;
    bool operator==(const RuleUrlMatcher&) const = default;
};

// A condition on the program that handed the link over (URLIntent::opener), compared the way URL
// conditions compare. A link without an opener gives nothing to compare: of the operations only
// doesNotContain holds for it, as for a URL part that is not there.
struct RuleOpenerMatcher {
    RuleUrlMatchOperation op = RuleUrlMatchOperation::contains;
    bool caseInsensitive = true;
    QStringList values;  // the condition holds if any value matches

    RuleOpenerMatcher clone() const { return *this; }
    QString toDsl() const;
    bool operator==(const RuleOpenerMatcher&) const = default;
};

struct RuleLabelMatcher {
    RuleLabelMatchOperation op = RuleLabelMatchOperation::hasAllOf;
    QStringList labels;

    RuleLabelMatcher clone() const { return *this; }
    QString toDsl() const;
    bool operator==(const RuleLabelMatcher&) const = default;
};

struct RuleTimeOfDayMatcher {
    Timestamp startTime;
    Timestamp endTime;

    RuleTimeOfDayMatcher clone() const { return *this; }
    QString toDsl() const;
    bool operator==(const RuleTimeOfDayMatcher&) const = default;
};

// One node of a rule's condition tree as written in the rule language. A node with a `type`
// is a leaf; a node without one is a group whose children are combined with `op`.
struct RuleCondition {
    // Leaf kinds.
    static constexpr auto kUrlMatch = "urlMatch";
    static constexpr auto kOpenerMatch = "openerMatch";
    static constexpr auto kLabelMatch = "labelMatch";
    static constexpr auto kStatusMatch = "statusMatch";
    static constexpr auto kTimeOfDayMatch = "timeOfDayMatch";
    static constexpr auto kCronMatch = "cronMatch";

    std::optional<QString> type;
    // Leaf parameters: "urlMatch": component, op (codes), caseInsensitive, argName (absent when
    // none), values; "openerMatch": op (code), caseInsensitive, values; "labelMatch": op (code),
    // labels; "statusMatch": value (status code); "timeOfDayMatch": start, end ("HH:MM" as
    // written); "cronMatch": value.
    QJsonObject params;
    std::optional<QString> op;  // "and" or "or"; absent counts as "and"
    std::vector<RuleCondition> children;
    std::optional<QString> comment;
    bool disabled = false;  // the node was marked with "#" (or lies under a marked node)

    bool isGroup() const { return !type.has_value(); }
    bool isOr() const { return op && *op == u"or"; }
    // The group's operator, "and" when absent.
    QString groupOp() const { return op.value_or(QStringLiteral("and")); }

    // The leaf read back as the stored condition it stands for; nothing when the leaf is of
    // another kind or lacks a parameter. Unknown codes fall back as the text writer does.
    std::optional<RuleUrlMatcher> urlMatcher() const;
    std::optional<RuleOpenerMatcher> openerMatcher() const;
    std::optional<RuleLabelMatcher> labelMatcher() const;
    std::optional<URLIntentStatus> status() const;
    std::optional<RuleTimeOfDayMatcher> timeOfDayMatcher() const;
    std::optional<QString> cronExpression() const;

    static RuleCondition group(const QString& op, std::vector<RuleCondition> children);

    // Makes the marks say the same thing in one way only: everything under a marked node, or
    // under `inherited`, is marked, and so is a group whose every member is marked (as if it were
    // not written at all, which is what a mark means).
    void settleMarks(bool inherited = false);

    bool operator==(const RuleCondition&) const = default;
};

// One action as written in the rule language.
struct RuleAction {
    // The types the rule language can write, in the canonical order (ruleActionKinds()).
    static const QStringList& types();

    QString type;
    QJsonObject params;  // "value": the quoted argument of an action that takes one
    std::optional<QString> comment;
    bool disabled = false;

    std::optional<QString> value() const;
    static RuleAction make(const QString& type, const std::optional<QString>& value = {});

    bool operator==(const RuleAction&) const = default;
};

// One user instruction: when these triggers fire and these conditions hold, do these things.
// Only the stored fields are kept in the store and evaluated; `dsl`, `actions` and
// `conditions` are the text structure that lets a rule typed as text come back as written.
struct Rule {
    std::int64_t id = kNotStoredId;
    std::optional<QString> name;
    std::optional<QString> notes;
    std::optional<QString> dsl;
    std::optional<std::vector<RuleAction>> actions;
    std::optional<RuleCondition> conditions;
    std::int64_t position = 0;
    bool disabled = false;
    std::vector<RuleTriggers> triggers;
    std::optional<std::vector<RuleLabelMatcher>> labelMatches;
    std::optional<std::vector<RuleUrlMatcher>> urlMatches;
    std::optional<std::vector<RuleOpenerMatcher>> openerMatches;
    std::optional<std::vector<URLIntentStatus>> hasStatusMatches;
    std::optional<std::vector<RuleTimeOfDayMatcher>> duringTimeOfDayMatches;
    std::optional<QStringList> cronMatches;
    // Action fields, one per row of ruleActionKinds() (rule_action_kinds.h). Flags: absent /
    // false / true; only true acts.
    std::optional<bool> cleanLink;
    std::optional<bool> expandShortLink;
    std::optional<bool> getSocialMediaCard;
    std::optional<bool> ignore;
    std::optional<bool> dismiss;
    std::optional<bool> unsnooze;
    std::optional<bool> showWindow;
    std::optional<bool> showWindowAndTakeFocus;
    std::optional<bool> showNotificationMessage;
    std::optional<bool> immediatelyOpen;
    std::optional<bool> promptOpen;
    std::optional<QStringList> addLabel;
    std::optional<QStringList> removeLabel;
    std::optional<QString> snoozeTime;
    std::optional<QString> selectBrowser;
    std::optional<QString> selectBrowserProfile;
    std::optional<QString> openInApp;  // the app's name (open_in_app.h)
    std::optional<bool> stopRulesForURL;
    std::optional<bool> restartRulesForURL;

    bool hasTextStructure() const { return conditions || actions || dsl; }

    // The rule as rule-language text (rule_dsl_writer.cpp).
    QString toDsl() const;
    // The stored fields only: the clone has no text structure.
    Rule clone() const;
    // True when every stored field but `id` and `position` is equal.
    bool storedContentEquals(const Rule& other) const;
    // True when every stored field but `id`, `position`, `name` and `notes` is equal: the two do
    // the same. The title lines of a rule's text cannot hold every name and notes exactly (see
    // titleCannotHold), so a stored text is matched against its rule this way.
    bool storedBehaviourEquals(const Rule& other) const;

    // Fills the text structure from the stored fields where it is missing (rule_migration.cpp).
    void ensureDslAndActions();
    void populateConditionsFromLegacy();
    void populateActionsFromLegacy();

    bool operator==(const Rule&) const = default;
};

// The format error of the rule-text parser.
class RuleDslParsingException : public std::exception {
public:
    RuleDslParsingException(QString message, QString source, int line);

    QString message;
    QString source;  // the offending raw line, empty when the text ran out
    int offset = 0;
    int line = 1;  // 1-based, counting every raw line
    int column = 1;

    // "Line 3, column 1: Empty action".
    QString toString() const;
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    std::string m_what;
};

}  // namespace fw
