#pragma once

// The rule-text parser's own parts, shared by its files: rule_dsl_lines.cpp (lines, marks,
// comments, name, notes, triggers), rule_dsl_conditions.cpp, rule_dsl_actions.cpp and
// rule_dsl_fields.cpp (the stored fields from the text structure). Nothing outside the parser
// includes this.

#include "rules/rule.h"

#include <QHash>
#include <QLatin1String>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace fw::rule_dsl {

// The words that open a line, each with the blank that must follow it.
inline constexpr QLatin1String kTriggersKeyword("triggers ");
inline constexpr QLatin1String kWhenKeyword("when ");
inline constexpr QLatin1String kThenKeyword("then ");
inline constexpr QLatin1String kAndKeyword("and ");
inline constexpr QLatin1String kOrKeyword("or ");
// The mark that makes a line or an action inert, as the writer puts it (the reader takes "#"
// with or without the blank at the start of a line).
inline constexpr QLatin1String kMarkKeyword("# ");
inline constexpr QLatin1String kMark("#");
inline constexpr QLatin1String kCommentMarker("//");

// The group operators, which also join conditions inside a line with a blank on each side.
inline constexpr QLatin1String kAnd("and");
inline constexpr QLatin1String kOr("or");

// The length of `word` with a blank on each side (" and ").
constexpr qsizetype spacedLength(QLatin1String word) {
    return word.size() + 2;
}

// The text after `keyword` when `text` starts with it.
inline std::optional<QString> afterKeyword(const QString& text, QLatin1String keyword) {
    if (!text.startsWith(keyword)) {
        return std::nullopt;
    }
    return text.mid(keyword.size());
}

// A pattern of the rule language: letter case ignored, Unicode white space.
QRegularExpression pattern(const QString& text);
QRegularExpression pattern(const char* text);

// Lowercased with every whitespace character removed.
QString normalise(const QString& text);
// Every way a trigger may be written, normalised.
const QHash<QString, RuleTriggers>& triggerMap();

// One meaningful line: its content without disable mark and comment.
struct LineInfo {
    QString text;
    std::optional<QString> comment;
    bool disabled = false;
    int line = 0;  // 1-based raw line number
};

// A piece of condition text with the meaningful lines it was read from.
struct Piece {
    QString text;
    std::size_t firstLine = 0;  // index into the meaningful lines
    std::size_t lastLine = 0;
    // Where the text of each line, from the first on, starts in `text`.
    std::vector<qsizetype> lineStarts;
    bool grouped() const { return lastLine > firstLine; }
};

// Reads one rule's text in phases, each on from the meaningful line where the last one stopped.
class Parser {
public:
    explicit Parser(const QString& text) : m_text(text), m_rawLines(text.split(u'\n')) {}

    Rule parse();

private:
    [[noreturn]] void _fail(int line, const QString& message) const;
    [[noreturn]] void failRanOut(const QString& message) const;

    // Phases, in order (rule_dsl_lines.cpp, rule_dsl_conditions.cpp, rule_dsl_actions.cpp).
    void readLines(Rule& rule);
    std::size_t parseTriggersLine(Rule& rule) const;
    std::optional<RuleCondition> parseConditions(Rule& rule, std::size_t& next);
    std::vector<RuleAction> parseActions(std::size_t next) const;

    // Conditions.
    bool isThen(std::size_t index) const;
    std::optional<std::vector<RuleTriggers>> _tryParseTriggers(const QString& text) const;
    void parseConditionBlock(std::optional<RuleCondition>& root, std::size_t& next);
    void parseWhenLine(Rule& rule, std::optional<RuleCondition>& root, std::size_t& next);
    RuleCondition takePiece(const QString& text, std::size_t lineIndex, std::size_t& next) const;
    Piece extend(const QString& text, std::size_t lineIndex, std::size_t& next) const;
    RuleCondition parsePiece(const Piece& piece) const;
    RuleCondition _parseConditionExpression(const Piece& piece,
                                            const std::vector<qsizetype>& parens, qsizetype begin,
                                            qsizetype end, int depth) const;
    bool spanOnMarkedLine(const Piece& piece, qsizetype begin, qsizetype end) const;
    void combineChecked(std::optional<RuleCondition>& root, RuleCondition node,
                        const QString& connector, const LineInfo& line);
    RuleCondition _parseLeafCondition(const QString& text, int line) const;

    // Actions.
    void _parseActionsLine(const QString& text, const LineInfo& info,
                           std::vector<RuleAction>& actions) const;
    RuleAction _parseAction(const QString& piece, int line) const;

    QString m_text;
    QStringList m_rawLines;
    std::vector<LineInfo> m_lines;
    int m_rootDepth = 0;
};

// Fills the stored fields from the text structure. Lines marked with "#" take no effect
// unless the whole rule is marked (then it is disabled and keeps everything).
void fillStoredFields(Rule& rule);

}  // namespace fw::rule_dsl
