/*
 * Finds out what would be lost when a rule passes between its text and the stored fields that a
 * form edits. In one direction the text structure is compared with one rebuilt from the stored
 * fields; in the other, names, notes and values are tested against what Rule::toDsl can write.
 * Further checks try regular expressions and cron expressions by parsing them. Results are
 * messages for a person, and an empty result means that nothing was found. Rebuilding the text
 * from the fields discards the old structure, so a caller who wants to warn about losses has to
 * run the comparison first.
 */
#include "rules/rule_form_fit.h"

#include "rules/cron.h"

#include <QRegularExpression>

#include <algorithm>

namespace fw {

namespace {

// What a walk over conditions and actions has met. The flags are raised but not lowered, so one
// object can gather from both.
struct TreeMarks {
    bool comments = false;
    bool marked = false;
    bool orGroup = false;
};

// Marks in a disabled rule are not counted: its stored fields keep everything, so a mark hides
// nothing from them.
void scan(const RuleCondition& node, bool ruleDisabled, TreeMarks& marks) {
    marks.comments = marks.comments || node.comment.has_value();
    marks.marked = marks.marked || (node.disabled && !ruleDisabled);
    marks.orGroup = marks.orGroup || (node.isGroup() && node.isOr());
    for (const RuleCondition& child : node.children) {
        scan(child, ruleDisabled, marks);
    }
}

// The node as the stored fields can say it: no comment, no mark, "and" written out, times as
// they are read ("9:05" is 09:05).
RuleCondition plain(const RuleCondition& node) {
    RuleCondition copy;
    copy.type = node.type;
    copy.params = node.params;
    if (const auto window = node.timeOfDayMatcher()) {
        copy.params.insert(QStringLiteral("start"), window->startTime.toText());
        copy.params.insert(QStringLiteral("end"), window->endTime.toText());
    }
    if (node.isGroup()) {
        copy.op = node.groupOp();
    }
    for (const RuleCondition& child : node.children) {
        copy.children.push_back(plain(child));
    }
    return copy;
}

// The members of the outermost "and", nested "and" groups opened up: their order means nothing.
void andMembers(const RuleCondition& node, std::vector<RuleCondition>& out) {
    // An "or" group goes in whole as one member: `a and (b and (c or d))` gives a, b and the group
    // `c or d`. An empty "and" group adds nothing.
    if (node.isGroup() && !node.isOr()) {
        for (const RuleCondition& child : node.children) {
            andMembers(child, out);
        }
        return;
    }
    out.push_back(plain(node));
}

// Compares without regard to order, but repeats count: a, a, b does not match a, b, b. The sizes
// are checked first because this form of is_permutation reads as many elements from `b` as `a`
// has. A missing tree counts as no conditions.
bool sameConditions(const std::optional<RuleCondition>& written, const RuleCondition& rebuilt) {
    std::vector<RuleCondition> a;
    std::vector<RuleCondition> b;
    if (written) {
        andMembers(*written, a);
    }
    andMembers(rebuilt, b);
    return a.size() == b.size() && std::is_permutation(a.begin(), a.end(), b.begin());
}

// Carries over type and value alone, since comments and marks are reported as reasons of their
// own.
RuleAction plain(const RuleAction& action) {
    return RuleAction::make(action.type, action.value());
}

bool sameActions(const std::optional<std::vector<RuleAction>>& written,
                 const std::vector<RuleAction>& rebuilt) {
    std::vector<RuleAction> a;
    for (const RuleAction& action : written.value_or(std::vector<RuleAction>())) {
        a.push_back(plain(action));
    }
    return a.size() == rebuilt.size() && std::is_permutation(a.begin(), a.end(), rebuilt.begin());
}

}  // namespace

QStringList formCannotHold(const Rule& rule) {
    QStringList reasons;
    // With neither structure present, the rule is its stored fields alone and there is nothing to
    // compare them with.
    if (!rule.conditions && !rule.actions) {
        return reasons;
    }
    TreeMarks marks;
    if (rule.conditions) {
        scan(*rule.conditions, rule.disabled, marks);
    }
    for (const RuleAction& action : rule.actions.value_or(std::vector<RuleAction>())) {
        marks.comments = marks.comments || action.comment.has_value();
        marks.marked = marks.marked || (action.disabled && !rule.disabled);
    }
    // The rebuild runs on a clone so that the caller's rule keeps its own structure. Both populate
    // calls must leave conditions and actions set, as they are dereferenced below.
    Rule rebuilt = rule.clone();
    rebuilt.populateConditionsFromLegacy();
    rebuilt.populateActionsFromLegacy();
    if (marks.comments) {
        reasons << QStringLiteral("comments after its conditions or actions");
    }
    if (marks.marked) {
        reasons << QStringLiteral("lines turned off with \"#\"");
    }
    // Marked lines are missing from the stored fields, so they alone already make the two
    // differ; only what remains is said again.
    if (!sameConditions(rule.conditions, *rebuilt.conditions) && !marks.marked) {
        // orGroup just picks the wording. An "or" that comes back the same from the stored fields
        // causes no mismatch and is not reported.
        reasons << (marks.orGroup ? QStringLiteral("conditions joined by \"or\"")
                                  : QStringLiteral("conditions the form would combine otherwise"));
    }
    // A field such as selectBrowser holds one value, so two actions that set it shrink to one in
    // the rebuilt list and the sizes differ.
    if (!sameActions(rule.actions, *rebuilt.actions) && !marks.marked) {
        reasons << QStringLiteral("an action given more than once");
    }
    return reasons;
}

// Returns the first problem found, or an empty string. The kind `quoted` accepts commas, outer
// blanks and an empty value; `listedLabel` adds the limits of several labels sharing one pair of
// quotes.
QString dslValueProblem(const QString& value, DslValueKind kind) {
    if (value.contains(u'"')) {
        return QStringLiteral("\"%1\" holds a double quote, which the rule text cannot write.")
            .arg(value);
    }
    if (value.contains(u'\n') || value.contains(u'\r')) {
        return QStringLiteral("A value cannot hold a line break.");
    }
    if (kind == DslValueKind::listedLabel) {
        // RuleLabelMatcher::toDsl joins labels with ", ", so one label `a, b` would look the same
        // as the two labels a and b.
        if (value.contains(u',')) {
            return QStringLiteral(
                       "\"%1\" holds a comma, which separates the labels of a label "
                       "condition.")
                .arg(value);
        }
        // A blank at either end could not be told from the one written after a separating comma.
        // An empty label is refused here as well.
        if (value.trimmed() != value || value.isEmpty()) {
            return QStringLiteral(
                       "\"%1\": a label of a label condition cannot begin or end with "
                       "a blank.")
                .arg(value);
        }
    }
    return {};
}

QString dslValuesProblem(const QStringList& values, DslValueKind kind) {
    for (const QString& value : values) {
        if (QString problem = dslValueProblem(value, kind); !problem.isEmpty()) {
            return problem;
        }
    }
    return {};
}

// Mirrors how Rule::toDsl writes titles: lines are trimmed, blank lines of the name are dropped,
// and notes without a name become the first title line.
QStringList titleCannotHold(const Rule& rule) {
    QStringList reasons;
    const QString name = rule.name.value_or(QString());
    const QString notes = rule.notes.value_or(QString());
    if (name.trimmed() != name || name.contains(u'\n')) {
        reasons << QStringLiteral("blanks at the ends of the name or a line break in it");
    }
    if (name.trimmed().isEmpty() && !notes.trimmed().isEmpty()) {
        reasons << QStringLiteral("notes without a name (their first line would read as the name)");
    }
    if (!notes.trimmed().isEmpty()) {
        // A final line feed is enough to be reported: "a\n" splits into "a" and an empty line.
        // Notes made up of blanks alone do not get here, as toDsl leaves them out.
        const QStringList lines = notes.split(u'\n');
        if (std::any_of(lines.begin(), lines.end(), [](const QString& line) {
                return line.trimmed().isEmpty() || line.trimmed() != line;
            })) {
            reasons << QStringLiteral("blank lines or blanks at the ends of lines in the notes");
        }
    }
    return reasons;
}

// Looks at the stored fields, not at the text structure. Each kind of loss is named once, however
// many values share it.
QStringList textCannotHold(const Rule& rule) {
    QStringList reasons;
    // Values that an older form let through, or that came from elsewhere.
    QStringList quoted;
    for (const RuleUrlMatcher& matcher : rule.urlMatches.value_or(std::vector<RuleUrlMatcher>())) {
        quoted << matcher.values;
    }
    for (const RuleOpenerMatcher& matcher :
         rule.openerMatches.value_or(std::vector<RuleOpenerMatcher>())) {
        quoted << matcher.values;
    }
    quoted << rule.cronMatches.value_or(QStringList()) << rule.addLabel.value_or(QStringList())
           << rule.removeLabel.value_or(QStringList());
    for (const auto& value : {rule.snoozeTime, rule.selectBrowser, rule.selectBrowserProfile}) {
        if (value) {
            quoted << *value;
        }
    }
    // Labels of label conditions are kept apart because a comma matters in them; a label that an
    // action adds or removes has a pair of quotes to itself.
    QStringList listed;
    for (const RuleLabelMatcher& matcher :
         rule.labelMatches.value_or(std::vector<RuleLabelMatcher>())) {
        listed << matcher.labels;
    }
    if (!dslValuesProblem(quoted + listed, DslValueKind::quoted).isEmpty()) {
        reasons << QStringLiteral("a value with a double quote or a line break");
    }
    // Counts just the labels that passed the check above, so that one label is not blamed twice:
    // `a,b` is caught here, while `a",b` was already reported there.
    if (std::any_of(listed.begin(), listed.end(), [](const QString& label) {
            return dslValueProblem(label, DslValueKind::quoted).isEmpty() &&
                   !dslValueProblem(label, DslValueKind::listedLabel).isEmpty();
        })) {
        reasons << QStringLiteral(
            "a label with a comma or blanks at its ends in a label condition");
    }
    if (rule.promptOpen.has_value() && *rule.promptOpen) {
        reasons << QStringLiteral("\"Prompt before opening\"");
    }
    // value_or returns a new vector, and the const reference keeps it alive to the end of the
    // function, so begin() and end() below belong to the same one.
    const auto& urls = rule.urlMatches.value_or(std::vector<RuleUrlMatcher>());
    if (std::any_of(urls.begin(), urls.end(),
                    [](const RuleUrlMatcher& matcher) { return !matcher.caseInsensitive; })) {
        reasons << QStringLiteral("a case-sensitive URL condition");
    }
    // toDsl would write them as one quoted text: the values a and b become "a, b".
    if (std::any_of(urls.begin(), urls.end(),
                    [](const RuleUrlMatcher& matcher) { return matcher.values.size() > 1; })) {
        reasons << QStringLiteral("several values in one URL condition");
    }
    const auto& openers = rule.openerMatches.value_or(std::vector<RuleOpenerMatcher>());
    if (std::any_of(openers.begin(), openers.end(),
                    [](const RuleOpenerMatcher& matcher) { return !matcher.caseInsensitive; })) {
        reasons << QStringLiteral("a case-sensitive opener condition");
    }
    if (std::any_of(openers.begin(), openers.end(),
                    [](const RuleOpenerMatcher& matcher) { return matcher.values.size() > 1; })) {
        reasons << QStringLiteral("several values in one opener condition");
    }
    // The language reads a query argument's name in lower case and up to the first blank.
    if (std::any_of(urls.begin(), urls.end(), [](const RuleUrlMatcher& matcher) {
            return matcher.component == URLComponent::queryArgValue && matcher.argName &&
                   (*matcher.argName != matcher.argName->toLower() ||
                    matcher.argName->contains(QRegularExpression(QStringLiteral("\\s"))));
        })) {
        reasons << QStringLiteral("a query argument name with capitals or blanks");
    }
    return reasons;
}

// toDsl prefers conditions and actions to the stored fields, so both must be cleared or an edited
// field would not show in the new text. Comments and marks held in the old structure go with it.
void rebuildTextFromFields(Rule& rule) {
    rule.dsl.reset();
    rule.conditions.reset();
    rule.actions.reset();
    rule.ensureDslAndActions();
}

namespace {
// Values of other operations are plain text and pass untested. For a regular expression the first
// invalid value is reported and the rest are not looked at.
QString regexProblem(RuleUrlMatchOperation op, const QStringList& values) {
    if (op != RuleUrlMatchOperation::regexp) {
        return {};
    }
    for (const QString& value : values) {
        const QRegularExpression regex(value);
        if (!regex.isValid()) {
            return QStringLiteral("Invalid regular expression \"%1\": %2")
                .arg(value, regex.errorString());
        }
    }
    return {};
}
}  // namespace

QString urlMatcherProblem(const RuleUrlMatcher& matcher) {
    return regexProblem(matcher.op, matcher.values);
}

QString openerMatcherProblem(const RuleOpenerMatcher& matcher) {
    return regexProblem(matcher.op, matcher.values);
}

// The parsed schedule is thrown away; what matters is whether parsing raises CronFormatException.
// Other exceptions go through to the caller.
QString cronProblem(const QString& expression) {
    try {
        CronSchedule::parse(expression);
    } catch (const CronFormatException& error) {
        return QStringLiteral("Invalid cron expression \"%1\": %2")
            .arg(expression, QString::fromUtf8(error.what()));
    }
    return {};
}

// Checks the stored fields in the order URL, opener, cron and returns the first problem.
// Conditions kept out of those fields by a mark are therefore not checked.
QString conditionProblem(const Rule& rule) {
    for (const RuleUrlMatcher& matcher : rule.urlMatches.value_or(std::vector<RuleUrlMatcher>())) {
        if (QString problem = urlMatcherProblem(matcher); !problem.isEmpty()) {
            return problem;
        }
    }
    for (const RuleOpenerMatcher& matcher :
         rule.openerMatches.value_or(std::vector<RuleOpenerMatcher>())) {
        if (QString problem = openerMatcherProblem(matcher); !problem.isEmpty()) {
            return problem;
        }
    }
    for (const QString& expression : rule.cronMatches.value_or(QStringList())) {
        if (QString problem = cronProblem(expression); !problem.isEmpty()) {
            return problem;
        }
    }
    return {};
}

}  // namespace fw
