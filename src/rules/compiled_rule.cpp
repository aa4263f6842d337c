/*
 * Turns stored rules into trees of conditions that can be tested repeatedly, and tests those trees
 * against a link. compileAll() runs each rule through compileRule(), which builds its tree from
 * the rule's own condition tree or, without one, from its stored lists; holds() then walks the
 * tree. RunContext supplies what the leaves compare against, working out the parsed link, its
 * texts and the time on first need and keeping them for later leaves. Ignoring case takes both
 * sides: TextTest folds the rule's values once, RunContext folds the link's texts. Regular
 * expressions and cron schedules are compiled on first test and kept in the leaf.
 */
#include "rules/compiled_rule.h"

#include "core/clock.h"
#include "intents/web_link.h"

#include <algorithm>
#include <utility>

namespace fw {

namespace engine_detail {

TextTest::TextTest(RuleUrlMatchOperation op, bool caseInsensitive, QStringList values)
    : op(op), foldCase(caseInsensitive), values(std::move(values)) {
    // Patterns are left unfolded, because folding would change their meaning: "\D" would turn into
    // "\d". Only the slots are made here, one per value; holds() fills them. From here on
    // this->values is needed, since the parameter of the same name has been moved from.
    if (op == RuleUrlMatchOperation::regexp) {
        regexes.resize(static_cast<std::size_t>(this->values.size()));
    } else if (foldCase) {
        for (QString& value : this->values) {
            value = value.toCaseFolded();
        }
    }
}

// Compares case-sensitively even when case is ignored, as the values were folded in the
// constructor. The candidates must therefore arrive in the form foldsCandidates() asks for.
bool TextTest::holds(const QStringList& candidates) const {
    constexpr auto cs = Qt::CaseSensitive;
    switch (op) {
        case RuleUrlMatchOperation::equals:
            return url_ops::anyEquals(candidates, values, cs);
        case RuleUrlMatchOperation::contains:
            return url_ops::anyContains(candidates, values, cs);
        case RuleUrlMatchOperation::doesNotContain:
            return url_ops::noneContains(candidates, values, cs);
        case RuleUrlMatchOperation::startsWith:
            return url_ops::anyStartsWith(candidates, values, cs);
        case RuleUrlMatchOperation::endsWith:
            return url_ops::anyEndsWith(candidates, values, cs);
        case RuleUrlMatchOperation::regexp:
            return url_ops::anyRegexMatch(
                candidates, values.size(), [this](qsizetype i) -> const QRegularExpression& {
                    auto& slot = regexes[static_cast<std::size_t>(i)];
                    if (!slot) {
                        // Slot i belongs to values[i] and is filled the first time that pattern is
                        // reached, so a pattern never reached is never compiled. Case is ignored
                        // through the regex option here, the pattern being kept as written.
                        slot = compileRuleRegex(values[i],
                                                foldCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
                    }
                    return *slot;
                });
    }
    return false;
}

namespace {
// A host written in a rule compares in the form the link's host is read in, so that a punycode
// name and its Unicode form are the same host; a regular expression is taken as written.
QStringList comparedValues(const RuleUrlMatcher& matcher) {
    if (matcher.component != URLComponent::domain || matcher.op == RuleUrlMatchOperation::regexp) {
        return matcher.values;
    }
    QStringList values = matcher.values;
    for (QString& value : values) {
        value = unicodeHostForm(value);
    }
    return values;
}
}  // namespace

// Host values are converted to their Unicode form before TextTest folds them, so folding works on
// the text that is really compared. A missing argument name becomes an empty one.
UrlLeaf::UrlLeaf(const RuleUrlMatcher& matcher)
    : component(matcher.component),
      argName(matcher.argName.value_or(QString())),
      test(matcher.op, matcher.caseInsensitive, comparedValues(matcher)) {}

OpenerLeaf::OpenerLeaf(const RuleOpenerMatcher& matcher)
    : test(matcher.op, matcher.caseInsensitive, matcher.values) {}

// Every trigger has its bit in one unsigned mask.
static_assert(static_cast<unsigned>(RuleTriggers::manualRun) < sizeof(unsigned) * 8);

unsigned triggerBit(RuleTriggers trigger) {
    return 1u << static_cast<unsigned>(trigger);
}

// Triggers with the values 0 and 2 give 1 | 4 = 5. A trigger listed twice changes nothing, and an
// empty list gives 0, which shares no bit with any trigger.
unsigned triggerMask(const std::vector<RuleTriggers>& triggers) {
    unsigned mask = 0;
    for (RuleTriggers trigger : triggers) {
        mask |= triggerBit(trigger);
    }
    return mask;
}

// The clock is read once per context, so all time conditions tested with it see the same minute,
// even when the minute turns between two of them.
const WallTime& RunContext::now() {
    if (!m_now) {
        m_now = WallTime::at(Clock::now());
    }
    return *m_now;
}

const std::optional<QUrl>& RunContext::url() {
    readLink();
    return m_url;
}

void RunContext::readLink() {
    if (m_urlParsed) {
        return;
    }
    if (std::optional<WebLink> link = readWebLink(intent.url)) {
        m_url = std::move(link->url);
        m_urlText = std::move(link->text);
    }
    // Set for a link that could not be read too: m_url then stays empty and the text is not parsed
    // again for each condition.
    m_urlParsed = true;
}

// Needed once intent.url changes, or conditions would go on testing the old link. The time and the
// opener texts stay, as they don't come from the URL. Clearing the m_built flags is enough for the
// candidate lists: a stale one is overwritten before it is handed out again.
void RunContext::forgetUrl() {
    m_urlParsed = false;
    m_url.reset();
    m_urlText.clear();
    m_built.fill(false);
}

namespace {
QStringList foldAll(QStringList texts) {
    for (QString& text : texts) {
        text = text.toCaseFolded();
    }
    return texts;
}
}  // namespace

const QStringList& RunContext::candidates(URLComponent component, bool folded) {
    // Two neighbouring slots per component, plain then folded: the component with value 3 uses 6
    // and 7.
    const auto index = static_cast<std::size_t>(component) * 2 + (folded ? 1 : 0);
    if (!m_built[index]) {
        // The folded list is made from a copy of the plain one, which is built and kept on the
        // way, so build() runs once per component however many forms are asked for.
        m_candidates[index] = folded ? foldAll(candidates(component, false)) : build(component);
        m_built[index] = true;
    }
    return m_candidates[index];
}

// Not kept between calls, since the result depends on the argument name. The case of the name and
// the folding of the values are separate choices. A link that cannot be read has no values.
QStringList RunContext::queryValues(const QString& name, Qt::CaseSensitivity nameCase,
                                    bool folded) {
    QStringList values = url() ? url_parts::queryArgValues(*url(), name, nameCase) : QStringList();
    return folded ? foldAll(values) : values;
}

const QStringList& RunContext::openerCandidates(bool folded) {
    std::optional<QStringList>& slot = m_opener[folded ? 1 : 0];
    if (!slot) {
        // An empty opener counts as none. The filled slot then holds an empty list, which differs
        // from an unfilled slot, so this is worked out once as well.
        slot = intent.opener && !intent.opener->isEmpty()
                   ? QStringList{folded ? intent.opener->toCaseFolded() : *intent.opener}
                   : QStringList();
    }
    return *slot;
}

QStringList RunContext::build(URLComponent component) {
    // Has to come before the switch: url() also fills m_urlText, which the full-URL case returns.
    const std::optional<QUrl>& parsed = url();
    if (!parsed) {
        return {};
    }
    switch (component) {
        case URLComponent::fullUrl:
            return {m_urlText};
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

QString ruleTitle(const Rule& rule) {
    if (rule.name && !rule.name->isEmpty()) {
        return QStringLiteral("Rule \"%1\"").arg(*rule.name);
    }
    return QStringLiteral("Rule at position %1").arg(rule.position);
}

namespace {

using Kind = CompiledCondition::Kind;

// Nothing for a group none of whose members is active: a marked condition is as if it were not
// written, so "a or (# b)" is "a", never "a or true".
std::optional<CompiledCondition> compileTree(const RuleCondition& node) {
    if (node.isGroup()) {
        CompiledCondition out = CompiledCondition::group(node.isOr());
        for (const RuleCondition& child : node.children) {
            // Only children are checked for the mark; that of the root is handled by
            // compileRule().
            if (child.disabled) {
                continue;
            }
            if (auto compiled = compileTree(child)) {
                out.children.push_back(std::move(*compiled));
            }
        }
        // Nothing is returned rather than an empty group, because holds() takes an empty group as
        // true. The parent then leaves this group out, and if that empties the parent, it vanishes
        // in the same way.
        if (out.children.empty()) {
            return std::nullopt;
        }
        return out;
    }
    // A node that is not a group must have its type set.
    const QString& type = *node.type;
    if (type == QLatin1String(RuleCondition::kUrlMatch)) {
        if (auto matcher = node.urlMatcher()) {
            return CompiledCondition::make(Kind::url, UrlLeaf(*matcher));
        }
    } else if (type == QLatin1String(RuleCondition::kOpenerMatch)) {
        if (auto matcher = node.openerMatcher()) {
            return CompiledCondition::make(Kind::opener, OpenerLeaf(*matcher));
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
    // Kept as a leaf that is false instead of being left out: "a and (unreadable)" must not shrink
    // to "a". Both an unknown type and a known one whose contents cannot be read end here. In an
    // "or" group the other members can still hold.
    unreadable.kind = Kind::unreadable;
    return unreadable;
}

// The stored lists in the order they are tested: labels and URL conditions each on their own,
// then any of the statuses, any of the windows, any of the cron expressions. Empty lists pass.
CompiledCondition compileStoredLists(const Rule& rule) {
    // An "and" group: each label, URL and opener condition becomes a child of its own, so all of
    // them must hold.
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
    if (rule.openerMatches) {
        for (const RuleOpenerMatcher& matcher : *rule.openerMatches) {
            all.children.push_back(CompiledCondition::make(Kind::opener, OpenerLeaf(matcher)));
        }
    }
    // Wraps a whole list in one "or" child. Statuses A and B with one time window W become "(A or
    // B) and (W)".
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

bool urlLeafHolds(const UrlLeaf& leaf, RunContext& context) {
    // A link that cannot be read fails every URL condition, doesNotContain included, which might
    // otherwise pass for want of any text to find the value in.
    if (!context.url()) {
        return false;
    }
    const bool folded = leaf.test.foldsCandidates();
    if (leaf.component == URLComponent::queryArgValue) {
        // The argument name follows the rule's case setting directly, while the values follow
        // foldsCandidates().
        return leaf.test.holds(context.queryValues(
            leaf.argName, leaf.test.foldCase ? Qt::CaseInsensitive : Qt::CaseSensitive, folded));
    }
    return leaf.test.holds(context.candidates(leaf.component, folded));
}

bool openerLeafHolds(const OpenerLeaf& leaf, RunContext& context) {
    return leaf.test.holds(context.openerCandidates(leaf.test.foldsCandidates()));
}

}  // namespace

bool holds(const CompiledCondition& node, RunContext& context) {
    switch (node.kind) {
        case Kind::group:
            // A rule with nothing to test applies. Without this check an empty "or" group would
            // fall through to false.
            if (node.children.empty()) {
                return true;
            }
            for (const CompiledCondition& child : node.children) {
                // Stops at the first child that settles the group: a true one in an "or", a false
                // one in an "and". If none does, the result is the opposite, so "a and b" with
                // both true ends at !isOr, which is true.
                if (holds(child, context) == node.isOr) {
                    return node.isOr;
                }
            }
            return !node.isOr;
        case Kind::url:
            return urlLeafHolds(std::get<UrlLeaf>(node.leaf), context);
        case Kind::opener:
            return openerLeafHolds(std::get<OpenerLeaf>(node.leaf), context);
        case Kind::label:
            return labelMatches(std::get<RuleLabelMatcher>(node.leaf), context.intent);
        case Kind::status:
            return context.intent.status == std::get<URLIntentStatus>(node.leaf);
        case Kind::timeOfDay:
            return timeOfDayMatches(std::get<RuleTimeOfDayMatcher>(node.leaf), context.now());
        case Kind::cron: {
            const CronLeaf& cron = std::get<CronLeaf>(node.leaf);
            // The expression is parsed at the first test of this leaf and the schedule stays in it
            // for later links.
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

// The disabled flag and the trigger mask are only carried along; holds() looks at neither, so
// whoever evaluates the rule has to check them first.
CompiledRule compileRule(const Rule& rule) {
    CompiledRule out;
    out.disabled = rule.disabled;
    out.triggerMask = triggerMask(rule.triggers);
    // A condition tree takes the place of the stored lists entirely: they are read only when there
    // is no tree.
    if (!rule.conditions) {
        out.condition = compileStoredLists(rule);
    } else if (rule.conditions->disabled) {
        // A marked root takes no part, like any marked node: nothing is left to test.
        out.condition = CompiledCondition::group(false);
    } else {
        // A tree whose members are all marked leaves an empty group, which holds for every link.
        out.condition = compileTree(*rule.conditions).value_or(CompiledCondition::group(false));
    }
    return out;
}

std::shared_ptr<const CompiledRules> compileAll(std::vector<Rule> rules) {
    auto all = std::make_shared<CompiledRules>();
    all->compiled.reserve(rules.size());
    for (const Rule& rule : rules) {
        // Disabled rules are compiled too, so that compiled[i] belongs to rules[i].
        all->compiled.push_back(compileRule(rule));
    }
    // Moved only after the loop, which still reads the rules.
    all->rules = std::move(rules);
    return all;
}

}  // namespace engine_detail

bool labelMatches(const RuleLabelMatcher& matcher, const URLIntent& intent) {
    static const QStringList kNoLabels;
    const QStringList& have = intent.labels ? *intent.labels : kNoLabels;
    // Counts the rule's labels found on the link, not the link's own. Rule labels [a, b] against a
    // link with [a, c] give 1: hasAnyOf and hasOnlyOneOf hold, hasAllOf and hasNoneOf don't. The
    // extra c plays no part. With no labels in the rule the count is 0, so hasAllOf and hasNoneOf
    // both hold.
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

// Goes through the same leaf test as a compiled rule, so both give the same answer, but the leaf
// and the context are built anew for each call.
bool urlMatches(const RuleUrlMatcher& matcher, const URLIntent& intent) {
    engine_detail::RunContext context(intent);
    return engine_detail::urlLeafHolds(engine_detail::UrlLeaf(matcher), context);
}

bool openerMatches(const RuleOpenerMatcher& matcher, const URLIntent& intent) {
    engine_detail::RunContext context(intent);
    return engine_detail::openerLeafHolds(engine_detail::OpenerLeaf(matcher), context);
}

bool timeOfDayMatches(const RuleTimeOfDayMatcher& matcher, const WallTime& now) {
    // Pairs compare by hour first, then by minute, so 9:30 comes before 10:00. Seconds are not
    // looked at.
    const auto at = std::pair<std::int64_t, std::int64_t>(now.hour, now.minute);
    const auto start = std::pair(matcher.startTime.hour, matcher.startTime.minute);
    const auto end = std::pair(matcher.endTime.hour, matcher.endTime.minute);
    // Both ends count: a window ending at 17:00 lasts through that whole minute, and equal times
    // give a window of one minute. When the start is later, as in 22:00 to 06:00, 23:15 passes by
    // the start and 05:00 by the end, while 12:00 passes by neither.
    if (start <= end) {
        return start <= at && at <= end;
    }
    // 22:00 to 06:00 means the night between them, not an empty window.
    return at >= start || at <= end;
}

}  // namespace fw
