/*
 * Turns a rule back into the text of the rule language, the reverse of parseRuleDsl. Rule::toDsl
 * collects lines in the order title, triggers with conditions, actions, and joins them at the end.
 * For conditions and for actions it takes the text structure when there is one and otherwise
 * builds the lines from the stored fields. The condition tree is rendered recursively, on one line
 * where the layout rules allow it, else one member per line. Marks and comments drive that layout,
 * because a mark works from the start of its line and a comment runs to the end of it.
 */
#include "rules/rule_dsl_writer.h"

#include "rules/rule_action_kinds.h"
#include "rules/rule_text_util.h"

#include <QRegularExpression>

namespace fw {

namespace {

using rule_text::trimLeft;
using rule_text::trimRight;

// A comment ends its line; one that holds a line break (possible only for rules built in code)
// is kept on that line.
QString commentSuffix(const std::optional<QString>& comment) {
    // No comment gives nothing at all, while an empty one still gives " // ", so the two stay
    // distinct in the text. The result brings its own leading blank, so callers append it
    // directly.
    if (!comment) {
        return {};
    }
    QString text = *comment;
    text.replace(u'\n', u' ');
    return QStringLiteral(" // ") + text;
}

// A missing key and a value that is not a string both come back as nullopt; an empty string counts
// as present.
std::optional<QString> textParam(const QJsonObject& params, const char* key) {
    const QJsonValue value = params.value(QLatin1String(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

QString statusToDsl(const QString& statusCode) {
    return QStringLiteral("status is ") + quoteDslValue(statusCode);
}

QString cronToDsl(const QString& expression) {
    return QStringLiteral("cron is ") + quoteDslValue(expression);
}

// URL, opener and label conditions are written through their matchers. Status, time and cron come
// from the raw params, so a time stays as it was stored: "9:05" is not turned into "09:05" here.
// An unknown type or a missing parameter yields an empty string.
QString _conditionToDsl(const RuleCondition& leaf) {
    if (const auto url = leaf.urlMatcher()) {
        return url->toDsl();
    }
    if (const auto opener = leaf.openerMatcher()) {
        return opener->toDsl();
    }
    if (const auto label = leaf.labelMatcher()) {
        return label->toDsl();
    }
    if (leaf.type == QLatin1String(RuleCondition::kStatusMatch)) {
        const auto value = textParam(leaf.params, "value");
        return value ? statusToDsl(*value) : QString();
    }
    if (leaf.type == QLatin1String(RuleCondition::kTimeOfDayMatch)) {
        const auto start = textParam(leaf.params, "start");
        const auto end = textParam(leaf.params, "end");
        // The two-argument arg() fills both places in one pass, so a "%2" inside the start value
        // is not taken for a placeholder.
        return start && end ? QStringLiteral("time between %1 and %2")
                                  .arg(quoteDslValue(*start), quoteDslValue(*end))
                            : QString();
    }
    if (leaf.type == QLatin1String(RuleCondition::kCronMatch)) {
        const auto value = textParam(leaf.params, "value");
        return value ? cronToDsl(*value) : QString();
    }
    return {};
}

// Tells whether a comment or a mark that counts sits in the subtree, which makes the caller spread
// the group over lines. parentDisabled goes down unchanged: when the whole rule is disabled,
// single marks do not count, but comments still do.
bool condHasMeta(const RuleCondition& node, bool parentDisabled) {
    if (node.comment || (node.disabled && !parentDisabled)) {
        return true;
    }
    return std::any_of(node.children.begin(), node.children.end(),
                       [parentDisabled](const RuleCondition& child) {
                           return condHasMeta(child, parentDisabled);
                       });
}

// Longest one-line form in characters, measured before toDsl puts "when" and the triggers in
// front, so the finished line can be longer.
constexpr qsizetype kInlineLimit = 200;

// `inlineForm` forces a single line whatever its length. `depth` is 0 for the root and 1 for what
// lies beneath it in the multi-line form, so deeper groups are not indented further. An empty
// group gives an empty string, which toDsl takes to mean that there are no conditions.
QString conditionBlockToDsl(const RuleCondition& node, bool inlineForm, bool parentDisabled,
                            int depth) {
    const QString indent(qsizetype{2} * depth, u' ');
    const bool marked = node.disabled && !parentDisabled;
    if (!node.isGroup()) {
        QString text = _conditionToDsl(node);
        if (marked) {
            text.prepend(QLatin1String("# "));
        }
        return indent + text + commentSuffix(node.comment);
    }
    if (node.children.empty()) {
        return {};
    }
    const QString op = node.groupOp();
    const bool twoOrMore = node.children.size() >= 2;
    bool multiLine = false;
    // A root "and" stays on one line unless it holds a comment or a mark that counts. An "or" at
    // the root, or a group further down, is spread out as soon as it has two members.
    if (!inlineForm) {
        const bool meta = condHasMeta(node, parentDisabled);
        // A mark can only stand at the start of a line, so a group that holds one is never
        // written on one line with others.
        multiLine = depth > 0 || op == u"or" ? twoOrMore || meta : meta;
    }
    if (!multiLine) {
        // A nested group of two or more members gets parentheses, so that its operator stays
        // inside: an "and" of a and the group b "or" c gives `a and (b or c)`. A group of one
        // needs none.
        QStringList parts;
        for (const RuleCondition& child : node.children) {
            QString text = conditionBlockToDsl(child, true, node.disabled, 0).trimmed();
            if (child.isGroup() && child.children.size() > 1) {
                text = u'(' + text + u')';
            }
            parts.append(text);
        }
        QString line = indent + parts.join(u' ' + op + u' ');
        if (marked) {
            line = QStringLiteral("# ") + trimLeft(line);
        }
        line += commentSuffix(node.comment);
        // A line of 200 characters is kept; one of 201 falls through to the form with one member
        // per line. An inline call returns here at any length, since its caller joins the result
        // into a single line.
        if (inlineForm || line.size() <= kInlineLimit) {
            return line;
        }
    }

    // The root "and" goes without parentheses, as its lines are joined by "and" anyway. Other
    // groups need them, or their members would mix with the conditions around them.
    const bool wrapped = depth > 0 || op == u"or";
    const int childDepth = std::max(depth, 1);
    const QString childIndent(qsizetype{2} * childDepth, u' ');
    QStringList lines;
    // Every line of a marked group carries its own mark (the marks are settled, so each member
    // of a marked group is marked too): a line is inert by its own mark, wherever it stands.
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        const QStringList childLines =
            conditionBlockToDsl(node.children[i], false, parentDisabled, childDepth).split(u'\n');
        if (i == 0) {
            lines.append(childLines);
            continue;
        }
        // The operator goes after the mark, because the mark has to open the line: the member `#
        // b` of an "or" becomes `# or b`, not `or # b`.
        const QString first = trimLeft(childLines.front());
        if (first.startsWith(QLatin1String("# "))) {
            lines.append(childIndent + QStringLiteral("# ") + op + u' ' + trimLeft(first.mid(2)));
        } else {
            lines.append(childIndent + op + u' ' + first);
        }
        // The later lines of a nested group already carry their operators, so they are just moved
        // to this group's indent.
        for (qsizetype j = 1; j < childLines.size(); ++j) {
            lines.append(childIndent + trimLeft(childLines[j]));
        }
    }
    if (wrapped) {
        lines.prepend(marked ? QStringLiteral("# (") : indent + u'(');
        // The closing parenthesis goes before a trailing comment, which would otherwise swallow
        // it: `or b // why` becomes `or b) // why`. The group's own comment follows the
        // parenthesis.
        QString last = trimRight(lines.back());
        const qsizetype comment = rule_text::commentStart(last);
        if (comment >= 0) {
            // An empty comment leaves only "//" at the end of the trimmed line.
            last = trimRight(last.left(comment)) + QStringLiteral(") ") + last.mid(comment);
        } else {
            last += u')';
        }
        last += commentSuffix(node.comment);
        if (marked && !trimLeft(last).startsWith(u'#')) {
            last = QStringLiteral("# ") + trimLeft(last);
        }
        lines.back() = last;
    } else {
        lines.back() += commentSuffix(node.comment);
    }
    return lines.join(u'\n');
}

// One rendered action; `hasComment` ends its line.
struct ActionText {
    QString text;
    bool hasComment = false;
};

// An action whose type is unknown or has no phrase gives nullopt and is left out of the text. The
// mark is written only while the rule itself is enabled, because toDsl marks the whole lines of a
// disabled rule. A missing value is written as an empty pair of quotes.
std::optional<ActionText> _actionToDsl(const RuleAction& action, bool ruleDisabled) {
    const RuleActionKind* kind = ruleActionKind(action.type);
    if (!kind || !kind->phrase) {
        return std::nullopt;
    }
    QString text = QLatin1String(kind->phrase);
    if (kind->takesValue()) {
        text += u' ' + quoteDslValue(action.value().value_or(QString()));
    }
    if (action.disabled && !ruleDisabled) {
        text.prepend(QLatin1String("# "));
    }
    text += commentSuffix(action.comment);
    return ActionText{text, action.comment.has_value()};
}

// The actions of a rule that has only its stored fields, in the canonical order.
std::vector<ActionText> storedActions(const Rule& rule) {
    std::vector<ActionText> result;
    // The order comes from the table of kinds, not from the rule. A flag gives an action only when
    // it is true, a text when it is present, and a list gives one action per value: two labels to
    // add become two actions.
    for (const RuleActionKind& kind : ruleActionKinds()) {
        if (!kind.phrase) {
            continue;
        }
        const QLatin1String phrase(kind.phrase);
        const auto valued = [&result, phrase](const QString& value) {
            result.push_back({phrase + u' ' + quoteDslValue(value)});
        };
        // kind.member is a pointer to a field of Rule, and the type of that field picks the
        // branch.
        std::visit(Overloaded{
                       [&](RuleFlagMember flag) {
                           if ((rule.*flag).value_or(false)) {
                               result.push_back({phrase});
                           }
                       },
                       [&](RuleTextMember text) {
                           if (rule.*text) {
                               valued(*(rule.*text));
                           }
                       },
                       [&](RuleTextListMember texts) {
                           for (const QString& value : (rule.*texts).value_or(QStringList())) {
                               valued(value);
                           }
                       },
                   },
                   kind.member);
    }
    return result;
}

}  // namespace

QString quoteDslValue(const QString& value) {
    QString escaped = value;
    // Double quotes are doubled before line feeds are replaced; the other way round, the pair put
    // in for a line feed would itself be doubled to four.
    escaped.replace(u'"', QLatin1String("\"\""));
    escaped.replace(u'\n', QLatin1String("\"\""));
    return u'"' + escaped + u'"';
}

QString formatLine(const QString& line, const QString& keyword) {
    // The mark is seen only at the very start, so a caller whose line may be both indented and
    // marked trims it first. `# b` with the keyword "and" gives `# and b`.
    if (line.startsWith(QLatin1String("# "))) {
        return QStringLiteral("# ") + keyword + u' ' + trimLeft(line.mid(2));
    }
    return keyword + u' ' + trimLeft(line);
}

// The values share one pair of quotes: a and b give "a, b". caseInsensitive is not written;
// textCannotHold reports such details that the text does not keep.
QString RuleUrlMatcher::toDsl() const {
    QString field = fw::dsl(component);
    if (component == URLComponent::queryArgValue) {
        field += u' ' + argName.value_or(QString());
    }
    return field + u' ' + fw::dsl(op) + u' ' + quoteDslValue(values.join(QLatin1String(", ")));
}

QString RuleOpenerMatcher::toDsl() const {
    return QStringLiteral("opener ") + fw::dsl(op) + u' ' +
           quoteDslValue(values.join(QLatin1String(", ")));
}

QString RuleLabelMatcher::toDsl() const {
    return QStringLiteral("label ") + fw::dsl(op) + u' ' +
           quoteDslValue(labels.join(QLatin1String(", ")));
}

QString RuleTimeOfDayMatcher::toDsl() const {
    return QStringLiteral("time between %1 and %2")
        .arg(quoteDslValue(startTime.toText()), quoteDslValue(endTime.toText()));
}

QString Rule::toDsl() const {
    QStringList lines;
    // A title line that itself reads "name: x" is read as x: written after a "name: " of its
    // own, it reads back as it is.
    static const QRegularExpression namePrefix(QStringLiteral("^name\\s*:\\s*.+$"),
                                               QRegularExpression::CaseInsensitiveOption);
    const auto titleLine = [&lines](const QString& line) {
        const QString text = line.trimmed();
        lines.append((namePrefix.match(text).hasMatch() ? QStringLiteral("// name: ")
                                                        : QStringLiteral("// ")) +
                     text);
    };
    if (name && !name->trimmed().isEmpty()) {
        // A name with line breaks (possible only from the form) keeps every line a comment.
        for (const QString& line : name->trimmed().split(u'\n')) {
            if (!line.trimmed().isEmpty()) {
                titleLine(line);
            }
        }
    }
    // Unlike the name, the notes keep their blank lines, each as a bare "// " line.
    if (notes && !notes->trimmed().isEmpty()) {
        for (const QString& line : notes->split(u'\n')) {
            titleLine(line);
        }
    }

    QStringList conditionLines;
    const bool fromTree = conditions.has_value();
    if (fromTree) {
        // Settling works on a copy, so this const method leaves the rule's tree alone. The
        // renderer relies on settled marks when it spreads a marked group over several lines.
        RuleCondition settled = *conditions;
        settled.settleMarks();
        const QString block = conditionBlockToDsl(settled, false, disabled, 0);
        if (!block.isEmpty()) {
            conditionLines = block.split(u'\n');
        }
    } else {
        // Each matcher becomes a line of its own without an operator; when there are triggers, the
        // "and" is added where they are written.
        for (const RuleUrlMatcher& matcher : urlMatches.value_or(std::vector<RuleUrlMatcher>())) {
            conditionLines.append(matcher.toDsl());
        }
        for (const RuleOpenerMatcher& matcher :
             openerMatches.value_or(std::vector<RuleOpenerMatcher>())) {
            conditionLines.append(matcher.toDsl());
        }
        for (const RuleLabelMatcher& matcher :
             labelMatches.value_or(std::vector<RuleLabelMatcher>())) {
            conditionLines.append(matcher.toDsl());
        }
        // Several statuses, windows or cron expressions mean any of them: one "or" line each.
        const auto anyOf = [&conditionLines](const QStringList& texts) {
            // Several texts become one line in parentheses, so that their "or" stays apart from
            // the "and" joining the other lines: `(status is "a" or status is "b")`.
            if (texts.size() == 1) {
                conditionLines.append(texts.front());
            } else if (texts.size() > 1) {
                conditionLines.append(u'(' + texts.join(QLatin1String(" or ")) + u')');
            }
        };
        QStringList statuses;
        for (URLIntentStatus status : hasStatusMatches.value_or(std::vector<URLIntentStatus>())) {
            statuses.append(statusToDsl(code(status)));
        }
        anyOf(statuses);
        QStringList windows;
        for (const RuleTimeOfDayMatcher& matcher :
             duringTimeOfDayMatches.value_or(std::vector<RuleTimeOfDayMatcher>())) {
            windows.append(matcher.toDsl());
        }
        anyOf(windows);
        QStringList crons;
        for (const QString& expression : cronMatches.value_or(QStringList())) {
            crons.append(cronToDsl(expression));
        }
        anyOf(crons);
    }

    // A marked first condition line keeps its mark to itself: merged into the "when" line, the
    // mark would cover the triggers too, and with every other line marked as well the rule
    // would read back as disabled.
    const bool firstMarked =
        !conditionLines.isEmpty() && trimLeft(conditionLines.front()).startsWith(u'#');
    if (!triggers.empty()) {
        QStringList names;
        for (RuleTriggers trigger : triggers) {
            names.append(fw::dsl(trigger));
        }
        const QString joined = names.join(QLatin1String(" or "));
        // The triggers are themselves joined by "or", so they need parentheses once a condition
        // follows: `when (a or b) and c`. Alone they stand bare: `when a or b`.
        const QString keyword = QStringLiteral("when (") + joined + QStringLiteral(") and");
        if (conditionLines.isEmpty()) {
            lines.append(QStringLiteral("when ") + joined);
        } else {
            if (firstMarked) {
                lines.append(QStringLiteral("when ") + joined);
                lines.append(formatLine(trimLeft(conditionLines.front()), QStringLiteral("and")));
            } else {
                lines.append(formatLine(trimLeft(conditionLines.front()), keyword));
            }
            for (qsizetype i = 1; i < conditionLines.size(); ++i) {
                // Lines from the tree already hold their operators and indent; lines from the
                // stored fields are bare and get "and" here.
                lines.append(fromTree ? conditionLines[i]
                                      : QStringLiteral("and ") + conditionLines[i]);
            }
        }
    } else if (conditionLines.isEmpty()) {
        lines.append(QStringLiteral("always"));
    } else if (conditionLines.size() == 1 && !firstMarked) {
        lines.append(formatLine(conditionLines.front(), QStringLiteral("when")));
    } else {
        // Several lines, or a single marked one, go below a bare "when", so that a mark does not
        // cover the keyword. A block whose first line is just "(" has it pulled up to give `when
        // (`.
        QString first = trimLeft(conditionLines.front());
        if (first == u"(") {
            lines.append(formatLine(conditionLines.front(), QStringLiteral("when")));
            lines.append(conditionLines.mid(1));
        } else {
            lines.append(QStringLiteral("when"));
            lines.append(conditionLines);
        }
    }

    std::vector<ActionText> rendered;
    // An empty list counts like a missing one and falls back to the stored fields. A list in which
    // no action can be written does not fall back and ends as "do nothing".
    if (actions && !actions->empty()) {
        for (const RuleAction& action : *actions) {
            if (auto text = _actionToDsl(action, disabled)) {
                rendered.push_back(std::move(*text));
            }
        }
    } else {
        rendered = storedActions(*this);
    }
    if (rendered.empty()) {
        lines.append(QStringLiteral("then do nothing"));
    } else {
        QString line = QStringLiteral("then ") + rendered.front().text;
        for (std::size_t i = 1; i < rendered.size(); ++i) {
            // A comment would swallow whatever follows it, so the next action opens a new line:
            // `then a // why`, then `and b`. Without comments the actions share one line.
            if (rendered[i - 1].hasComment) {
                lines.append(line);
                line = QStringLiteral("and ") + rendered[i].text;
            } else {
                line += QStringLiteral(" and ") + rendered[i].text;
            }
        }
        lines.append(line);
    }

    if (disabled) {
        // Title lines are marked too (`# // title`), because a rule reads back as disabled only
        // when all its lines are marked. A line that already opens with "#" gets no second mark.
        for (QString& line : lines) {
            if (!line.startsWith(u'#')) {
                line.prepend(QLatin1String("# "));
            }
        }
    }
    return lines.join(u'\n');
}

}  // namespace fw
