/*
 * Holds the fixed texts of the rule enums and the helpers that read, build and compare rules. One
 * table per enum gives the code and rule-language text of each member, and small templates search
 * these tables in both directions. RuleCondition's readers turn the loose JSON params of a
 * condition into typed matchers: they check the type first, and fill in defaults where a setting
 * is absent or unknown. The rest settles disabled marks through a condition tree, builds actions,
 * and compares rules by their stored content.
 */
#include "rules/rule.h"

#include "rules/rule_action_kinds.h"

#include <QHash>
#include <QJsonArray>

#include <array>

namespace fw {

namespace {

// The two spellings of an enum member: `code` is the exact name looked up in condition params,
// `dsl` the phrase of the rule language, which is found in any letter case.
struct EnumText {
    const char* code;
    const char* dsl;
};

constexpr std::array<EnumText, 3> kTriggers = {{
    {"urlAdded", "url is added"},
    {"urlUnsnoozed", "url is unsnoozed"},
    {"manualRun", "rules are manually run"},
}};
constexpr std::array<const char*, 3> kTriggerLabels = {
    "When a URL is added", "When a URL is snoozed", "When rules are manually run"};
constexpr std::array<EnumText, 6> kComponents = {{
    {"fullUrl", "url"},
    {"scheme", "scheme"},
    {"domain", "domain"},
    {"path", "path"},
    {"hasQueryArg", "has query arg"},
    {"queryArgValue", "query"},
}};
constexpr std::array<EnumText, 6> kUrlOps = {{
    {"equals", "is"},
    {"contains", "contains"},
    {"doesNotContain", "does not contain"},
    {"startsWith", "starts with"},
    {"endsWith", "ends with"},
    {"regexp", "matches"},
}};
constexpr std::array<EnumText, 4> kLabelOps = {{
    {"hasAllOf", "has all of"},
    {"hasAnyOf", "has any of"},
    {"hasOnlyOneOf", "has only one of"},
    {"hasNoneOf", "has none of"},
}};

// One entry per enum member, in the members' order (values are stored by index).
static_assert(kTriggers.size() == static_cast<std::size_t>(RuleTriggers::manualRun) + 1);
static_assert(kTriggerLabels.size() == kTriggers.size());
// The last member's index plus one is the table's size: queryArgValue is 5, so six entries are
// needed. This catches a missing entry but not two that are swapped; the order has to be kept by
// hand.
static_assert(kComponents.size() == static_cast<std::size_t>(URLComponent::queryArgValue) + 1);
static_assert(kUrlOps.size() == static_cast<std::size_t>(RuleUrlMatchOperation::regexp) + 1);
static_assert(kLabelOps.size() == static_cast<std::size_t>(RuleLabelMatchOperation::hasNoneOf) + 1);

// A value outside the table gives the first entry. A negative one becomes a huge number in the
// unsigned cast and ends there too.
template <typename E, std::size_t N>
const EnumText& entry(const std::array<EnumText, N>& table, E value) {
    const auto index = static_cast<std::size_t>(value);
    return table[index < N ? index : 0];
}

// Rebuilds the enum's values from the table positions, which works only while the members are
// numbered from 0 without gaps.
template <typename E, std::size_t N>
std::vector<E> members(const std::array<EnumText, N>&) {
    std::vector<E> result;
    for (std::size_t i = 0; i < N; ++i) {
        result.push_back(static_cast<E>(i));
    }
    return result;
}

// The match is exact and case-sensitive, unlike byDsl; an unknown code gives nullopt, so that the
// caller picks the default.
template <typename E, std::size_t N>
std::optional<E> byCode(const std::array<EnumText, N>& table, const QString& code) {
    for (std::size_t i = 0; i < N; ++i) {
        if (code == QLatin1String(table[i].code)) {
            return static_cast<E>(i);
        }
    }
    return std::nullopt;
}

// The range is checked on the signed number, before the cast. For the triggers, both -1 and 3 give
// urlAdded, the member at 0.
template <typename E, std::size_t N>
E byIndex(const std::array<EnumText, N>&, std::int64_t index) {
    return index >= 0 && index < static_cast<std::int64_t>(N) ? static_cast<E>(index)
                                                              : static_cast<E>(0);
}

// The enum's _dslMap: built once, keyed by the lowercased rule-language text.
template <typename E, std::size_t N>
std::optional<E> byDsl(const std::array<EnumText, N>& table, const QString& text) {
    // The static map belongs to the pair of enum type and table size, not to the table passed in.
    // A second table of the same enum and size would be answered from the first one's map.
    static const QHash<QString, E> dslMap = [&table]() {
        QHash<QString, E> map;
        for (std::size_t i = 0; i < N; ++i) {
            map.insert(QString::fromLatin1(table[i].dsl).toLower(), static_cast<E>(i));
        }
        return map;
    }();
    // Both sides are lowercased, so "Starts With" finds startsWith. Spaces are not trimmed or
    // merged.
    const auto it = dslMap.constFind(text.toLower());
    if (it == dslMap.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

// A value that is not an array gives an empty list. An item that is not a string is kept as an
// empty string, so ["a", 3] gives "a" and "".
QStringList stringList(const QJsonValue& value) {
    QStringList result;
    for (const QJsonValue item : value.toArray()) {
        result.append(item.toString());
    }
    return result;
}

// Keeps "not given" apart from "given but empty": a missing key or a value of another type gives
// nullopt, an empty string is returned as it is.
std::optional<QString> textParam(const QJsonObject& params, const char* key) {
    const QJsonValue value = params.value(QLatin1String(key));
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString();
}

}  // namespace

QString code(RuleTriggers value) {
    return QLatin1String(entry(kTriggers, value).code);
}
QString dsl(RuleTriggers value) {
    return QLatin1String(entry(kTriggers, value).dsl);
}
QString label(RuleTriggers value) {
    // Same fallback as entry(), written out because the labels are plain strings in an array of
    // their own.
    const auto index = static_cast<std::size_t>(value);
    return QLatin1String(kTriggerLabels[index < kTriggerLabels.size() ? index : 0]);
}
QString code(URLComponent value) {
    return QLatin1String(entry(kComponents, value).code);
}
QString dsl(URLComponent value) {
    return QLatin1String(entry(kComponents, value).dsl);
}
QString code(RuleUrlMatchOperation value) {
    return QLatin1String(entry(kUrlOps, value).code);
}
QString dsl(RuleUrlMatchOperation value) {
    return QLatin1String(entry(kUrlOps, value).dsl);
}
QString code(RuleLabelMatchOperation value) {
    return QLatin1String(entry(kLabelOps, value).code);
}
QString dsl(RuleLabelMatchOperation value) {
    return QLatin1String(entry(kLabelOps, value).dsl);
}

// These specialisations build each list once, on first use, so the returned reference stays valid
// for later callers.
template <>
const std::vector<RuleTriggers>& allValues<RuleTriggers>() {
    static const auto values = members<RuleTriggers>(kTriggers);
    return values;
}
template <>
const std::vector<URLComponent>& allValues<URLComponent>() {
    static const auto values = members<URLComponent>(kComponents);
    return values;
}
template <>
const std::vector<RuleUrlMatchOperation>& allValues<RuleUrlMatchOperation>() {
    static const auto values = members<RuleUrlMatchOperation>(kUrlOps);
    return values;
}
template <>
const std::vector<RuleLabelMatchOperation>& allValues<RuleLabelMatchOperation>() {
    static const auto values = members<RuleLabelMatchOperation>(kLabelOps);
    return values;
}

// These specialisations tie each enum to its own table; callers name only the enum.
template <>
std::optional<RuleTriggers> fromCode<RuleTriggers>(const QString& code) {
    return byCode<RuleTriggers>(kTriggers, code);
}
template <>
std::optional<URLComponent> fromCode<URLComponent>(const QString& code) {
    return byCode<URLComponent>(kComponents, code);
}
template <>
std::optional<RuleUrlMatchOperation> fromCode<RuleUrlMatchOperation>(const QString& code) {
    return byCode<RuleUrlMatchOperation>(kUrlOps, code);
}
template <>
std::optional<RuleLabelMatchOperation> fromCode<RuleLabelMatchOperation>(const QString& code) {
    return byCode<RuleLabelMatchOperation>(kLabelOps, code);
}

// For values stored as numbers: an index out of range becomes the first member instead of an
// error.
template <>
RuleTriggers fromIndex<RuleTriggers>(std::int64_t index) {
    return byIndex<RuleTriggers>(kTriggers, index);
}
template <>
URLComponent fromIndex<URLComponent>(std::int64_t index) {
    return byIndex<URLComponent>(kComponents, index);
}
template <>
RuleUrlMatchOperation fromIndex<RuleUrlMatchOperation>(std::int64_t index) {
    return byIndex<RuleUrlMatchOperation>(kUrlOps, index);
}
template <>
RuleLabelMatchOperation fromIndex<RuleLabelMatchOperation>(std::int64_t index) {
    return byIndex<RuleLabelMatchOperation>(kLabelOps, index);
}

template <>
std::optional<URLComponent> fromDsl<URLComponent>(const QString& text) {
    return byDsl<URLComponent>(kComponents, text);
}
template <>
std::optional<RuleUrlMatchOperation> fromDsl<RuleUrlMatchOperation>(const QString& text) {
    return byDsl<RuleUrlMatchOperation>(kUrlOps, text);
}
template <>
std::optional<RuleLabelMatchOperation> fromDsl<RuleLabelMatchOperation>(const QString& text) {
    return byDsl<RuleLabelMatchOperation>(kLabelOps, text);
}

// Both parts are padded to two digits: 9 and 5 give "09:05".
QString Timestamp::toText() const {
    return QStringLiteral("%1:%2")
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(minute, 2, 10, QLatin1Char('0'));
}

// Returns nullopt only for a condition of another type; bad settings fall back to defaults. Params
// holding just values ["a"] are read as: the full URL contains "a", ignoring letter case.
std::optional<RuleUrlMatcher> RuleCondition::urlMatcher() const {
    if (type != QLatin1String(kUrlMatch)) {
        return std::nullopt;
    }
    RuleUrlMatcher matcher;
    matcher.component = fromCode<URLComponent>(params.value(QLatin1String("component")).toString())
                            .value_or(URLComponent::fullUrl);
    matcher.op = fromCode<RuleUrlMatchOperation>(params.value(QLatin1String("op")).toString())
                     .value_or(RuleUrlMatchOperation::contains);
    matcher.caseInsensitive = params.value(QLatin1String("caseInsensitive")).toBool(true);
    // Stays nullopt when no name was given, so it can be told from an empty name.
    matcher.argName = textParam(params, "argName");
    matcher.values = stringList(params.value(QLatin1String("values")));
    return matcher;
}

// Uses the same defaults as urlMatcher(): "contains", ignoring letter case. There is no component
// to choose here.
std::optional<RuleOpenerMatcher> RuleCondition::openerMatcher() const {
    if (type != QLatin1String(kOpenerMatch)) {
        return std::nullopt;
    }
    RuleOpenerMatcher matcher;
    matcher.op = fromCode<RuleUrlMatchOperation>(params.value(QLatin1String("op")).toString())
                     .value_or(RuleUrlMatchOperation::contains);
    matcher.caseInsensitive = params.value(QLatin1String("caseInsensitive")).toBool(true);
    matcher.values = stringList(params.value(QLatin1String("values")));
    return matcher;
}

std::optional<RuleLabelMatcher> RuleCondition::labelMatcher() const {
    if (type != QLatin1String(kLabelMatch)) {
        return std::nullopt;
    }
    RuleLabelMatcher matcher;
    // A missing or unknown operation is read as "has any of".
    matcher.op = fromCode<RuleLabelMatchOperation>(params.value(QLatin1String("op")).toString())
                     .value_or(RuleLabelMatchOperation::hasAnyOf);
    matcher.labels = stringList(params.value(QLatin1String("labels")));
    return matcher;
}

// Nullopt can mean a condition of another type or a status value that is not a string, so check
// the type where the difference matters.
std::optional<URLIntentStatus> RuleCondition::status() const {
    if (type != QLatin1String(kStatusMatch)) {
        return std::nullopt;
    }
    const auto value = textParam(params, "value");
    return value ? urlIntentStatusFromCode(*value) : std::nullopt;
}

bool Timestamp::isTimeText(const QString& text) {
    const QString trimmed = text.trimmed();
    const qsizetype colon = trimmed.indexOf(u':');
    // Accepts one or two characters before the colon and exactly two after it. "9:05" has its
    // colon at 1 and 4 - 1 - 1 = 2 left; "9:5" leaves 1 and is refused. A text without a colon has
    // index -1 and fails the first test.
    if (colon < 1 || colon > 2 || trimmed.size() - colon - 1 != 2) {
        return false;
    }
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        // Compares with '0' to '9' directly, so digits of other scripts are refused. A second
        // colon fails here as well.
        if (i != colon && !(trimmed[i] >= u'0' && trimmed[i] <= u'9')) {
            return false;
        }
    }
    return true;
}

// A text that isTimeText() refuses gives a default Timestamp, which looks like any other time;
// call isTimeText() first where the difference matters.
Timestamp Timestamp::fromText(const QString& text) {
    Timestamp time;
    if (!isTimeText(text)) {
        return time;
    }
    const QString trimmed = text.trimmed();
    const qsizetype colon = trimmed.indexOf(u':');
    // The shape check leaves only one or two digits here, so the conversion cannot fail.
    time.hour = trimmed.left(colon).toLongLong();
    time.minute = trimmed.mid(colon + 1).toLongLong();
    return time;
}

std::optional<RuleTimeOfDayMatcher> RuleCondition::timeOfDayMatcher() const {
    if (type != QLatin1String(kTimeOfDayMatch)) {
        return std::nullopt;
    }
    const auto start = textParam(params, "start");
    const auto end = textParam(params, "end");
    // A window needs both ends; with one of them absent no matcher is made.
    if (!start || !end) {
        return std::nullopt;
    }
    return RuleTimeOfDayMatcher{Timestamp::fromText(*start), Timestamp::fromText(*end)};
}

std::optional<QString> RuleCondition::cronExpression() const {
    if (type != QLatin1String(kCronMatch)) {
        return std::nullopt;
    }
    // The text is handed on unparsed, so it may still be refused by CronSchedule::parse.
    return textParam(params, "value");
}

RuleCondition RuleCondition::group(const QString& op, std::vector<RuleCondition> children) {
    RuleCondition node;
    node.op = op;
    node.children = std::move(children);
    return node;
}

// Marks travel both ways: a disabled group disables everything below it, and a group whose
// children are all disabled becomes disabled itself. Marks are only added, so a second call
// changes nothing.
void RuleCondition::settleMarks(bool inherited) {
    disabled = disabled || inherited;
    // A node without children must not count as "all children marked", or every leaf would end up
    // disabled.
    bool allMarked = !children.empty();
    for (RuleCondition& child : children) {
        // The child is settled before its mark is read, so a group emptied further down counts. If
        // A holds only B, and B holds two disabled leaves, B is marked first and then A.
        child.settleMarks(disabled);
        allMarked = allMarked && child.disabled;
    }
    disabled = disabled || allMarked;
}

const QStringList& RuleAction::types() {
    static const QStringList types = [] {
        QStringList names;
        for (const RuleActionKind& kind : ruleActionKinds()) {
            // Kinds without a phrase are left out; the others keep the order of ruleActionKinds().
            if (kind.phrase) {
                names.append(QLatin1String(kind.name));
            }
        }
        return names;
    }();
    return types;
}

std::optional<QString> RuleAction::value() const {
    return textParam(params, "value");
}

RuleAction RuleAction::make(const QString& type, const std::optional<QString>& value) {
    RuleAction action;
    action.type = type;
    // Without a value the key is left out, so value() gives nullopt again; an empty string is
    // stored and comes back as an empty string.
    if (value) {
        action.params.insert(QStringLiteral("value"), *value);
    }
    return action;
}

// Not a full copy: dsl, actions and conditions are unset in the result. The comparisons below rely
// on this to leave them out.
Rule Rule::clone() const {
    Rule copy = *this;
    copy.dsl.reset();
    copy.actions.reset();
    copy.conditions.reset();
    return copy;
}

bool Rule::storedContentEquals(const Rule& other) const {
    Rule a = clone();
    Rule b = other.clone();
    // Giving both copies the same id and position takes these out of the comparison: the same rule
    // at positions 2 and 5 counts as equal.
    a.id = b.id;
    a.position = b.position;
    return a == b;
}

// Like storedContentEquals(), but a different name or different notes do not count either.
bool Rule::storedBehaviourEquals(const Rule& other) const {
    Rule a = clone();
    a.name = other.name;
    a.notes = other.notes;
    return a.storedContentEquals(other);
}

RuleDslParsingException::RuleDslParsingException(QString message, QString source, int line)
    : message(std::move(message)), source(std::move(source)), line(line) {
    // toString() reads the members, which are set by now, and not the moved-from parameters of the
    // same names.
    m_what = toString().toStdString();
}

QString RuleDslParsingException::toString() const {
    // The message is put in last, so a "%1" inside it is not taken for a placeholder.
    return QStringLiteral("Line %1, column %2: %3").arg(line).arg(column).arg(message);
}

}  // namespace fw
