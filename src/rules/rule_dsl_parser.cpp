/*
 * Turns the text of one rule into a Rule, and cuts a longer text into the texts of single rules.
 * Parsing runs in phases over one shared list of meaningful lines; an index passed from phase to
 * phase says where the triggers and conditions ended. The stored fields are filled last, from the
 * finished text structure.
 */
#include "rules/rule_dsl_parser.h"

#include "rules/rule_dsl_parser_internal.h"

#include <algorithm>

namespace fw {

namespace rule_dsl {

Rule Parser::parse() {
    Rule rule;
    readLines(rule);
    rule.dsl = m_text.trimmed();
    rule.disabled = std::all_of(m_lines.begin(), m_lines.end(),
                                [](const LineInfo& line) { return line.disabled; });
    std::size_t next = parseTriggersLine(rule);
    std::optional<RuleCondition> conditions = parseConditions(rule, next);
    std::vector<RuleAction> actions = parseActions(next);
    // Marks are settled before fillStoredFields runs, since that step leaves marked lines out
    // unless the whole rule is marked.
    if (conditions) {
        conditions->settleMarks(rule.disabled);
    }
    rule.conditions = std::move(conditions);
    rule.actions = std::move(actions);
    fillStoredFields(rule);
    return rule;
}

}  // namespace rule_dsl

Rule parseRuleDsl(const QString& text) {
    return rule_dsl::Parser(text).parse();
}

QStringList splitRuleTexts(const QString& text, std::vector<int>* firstLines) {
    static const QRegularExpression blank(QStringLiteral("\\n\\s*\\n"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    QStringList pieces;
    qsizetype start = 0;
    // Line numbers are counted on from the last piece, so that a long text costs linear time.
    qsizetype counted = 0;
    int line = 1;
    const auto take = [&](qsizetype end) {
        const QString piece = text.mid(start, end - start);
        const QString trimmed = piece.trimmed();
        if (trimmed.isEmpty()) {
            return;
        }
        pieces.append(trimmed);
        if (firstLines) {
            // Only white space precedes the trimmed text, so the first match of its first
            // character is where the piece starts. For "a\n\nb" the second piece has offset 3; two
            // line feeds are counted and the line goes from 1 to 3.
            const qsizetype offset = start + piece.indexOf(trimmed.front());
            line += static_cast<int>(QStringView(text).mid(counted, offset - counted).count(u'\n'));
            counted = offset;
            firstLines->push_back(line);
        }
    };
    auto it = blank.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        take(match.capturedStart());
        start = match.capturedEnd();
    }
    take(text.size());
    return pieces;
}

}  // namespace fw
