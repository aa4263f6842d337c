// The conditions of a rule: the "always" line, the "when" line or block and the expression
// each piece of it holds.

#include "rules/cron.h"
#include "rules/rule_dsl_parser_internal.h"
#include "rules/rule_text_util.h"

#include <QJsonArray>

#include <algorithm>

namespace fw::rule_dsl {

namespace {

using rule_text::trimLeft;

int _parenDepth(const QString& text) {
    int depth = 0;
    bool quoted = false;
    for (QChar c : text) {
        if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted) {
            depth += c == u'(' ? 1 : c == u')' ? -1 : 0;
        }
    }
    return depth;
}

// The partner of every "(" outside double quotes, or -1 for one that never closes; the other
// entries are -1 too. One pass, so that stripping deep nesting costs linear time.
std::vector<qsizetype> matchParens(const QString& text) {
    std::vector<qsizetype> match(static_cast<std::size_t>(text.size()), -1);
    std::vector<qsizetype> open;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && c == u'(') {
            open.push_back(i);
        } else if (!quoted && c == u')' && !open.empty()) {
            match[static_cast<std::size_t>(open.back())] = i;
            open.pop_back();
        }
    }
    return match;
}

QString _stripOuterParens(const QString& input) {
    const QString text = input.trimmed();
    const std::vector<qsizetype> match = matchParens(text);
    qsizetype left = 0;
    qsizetype right = text.size() - 1;
    while (left < right && text[left] == u'(' && match[static_cast<std::size_t>(left)] == right) {
        ++left;
        --right;
    }
    return text.mid(left, right - left + 1);
}

// Does the text of [begin, index) end with a quoted value that follows the words "time between"
// and whitespace? Then the " and " at `index` belongs to that condition. Looks back only over
// that value and those words, so that long chains stay linear.
bool isTimeBetweenAnd(const QString& text, qsizetype begin, qsizetype index) {
    if (index - 2 < begin || text[index - 1] != u'"') {
        return false;
    }
    const qsizetype open = text.lastIndexOf(u'"', index - 2);
    if (open <= begin) {
        return false;
    }
    qsizetype words = open;
    while (words > begin && text[words - 1].isSpace()) {
        --words;
    }
    const QLatin1String phrase("time between");
    if (words == open || words - begin < phrase.size()) {
        return false;
    }
    return QStringView(text)
               .mid(words - phrase.size(), phrase.size())
               .compare(phrase, Qt::CaseInsensitive) == 0;
}

// Where `word` stands surrounded by single blanks (" and ", " or ") outside double quotes and at
// parenthesis depth 0 of [begin, end): every place, or only the first when `firstOnly`.
std::vector<qsizetype> topLevelWords(const QString& text, qsizetype begin, qsizetype end,
                                     QLatin1String word, bool skipTimeBetween, bool firstOnly) {
    std::vector<qsizetype> found;
    int depth = 0;
    bool quoted = false;
    const qsizetype length = spacedLength(word);
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = text[i];
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        if (quoted) {
            continue;
        }
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (depth == 0 && c == u' ' && i + length <= end && text[i + length - 1] == u' ' &&
                   QStringView(text).mid(i + 1, word.size()) == word &&
                   !(skipTimeBetween && isTimeBetweenAnd(text, begin, i))) {
            found.push_back(i);
            if (firstOnly) {
                break;
            }
            i += length - 1;
        }
    }
    return found;
}

qsizetype findTopLevel(const QString& text, QLatin1String word, bool skipTimeBetween) {
    const auto found = topLevelWords(text, 0, text.size(), word, skipTimeBetween, true);
    return found.empty() ? -1 : found.front();
}

// A wall-clock time the way the rule language writes it ("H:MM" or "HH:MM") that no clock shows.
// "24:00" stands for the end of the day. Other text is not a time at all and reads as 00:00.
bool isImpossibleTime(const QString& text) {
    const Timestamp time = Timestamp::fromText(text);
    if (time == Timestamp{}) {
        return false;
    }
    const bool endOfDay = time.hour == 24 && time.minute == 0;
    return !endOfDay && (time.hour > 23 || time.minute > 59);
}

// Why the pattern of a "matches" condition does not compile, in the compiler's words and with the
// place where it stopped; nothing when it compiles.
std::optional<QString> patternProblem(const QString& pattern) {
    const QRegularExpression regex(pattern);
    if (regex.isValid()) {
        return std::nullopt;
    }
    return QStringLiteral("%1 at offset %2 of the pattern")
        .arg(regex.errorString())
        .arg(regex.patternErrorOffset());
}

// Condition trees deeper than this are refused as invalid: no rule a person writes comes near,
// and pasted text must not exhaust the stack of the parser, the writer or the engine.
constexpr int kMaxConditionDepth = 100;

int treeDepth(const RuleCondition& node) {
    int depth = 0;
    for (const RuleCondition& child : node.children) {
        depth = std::max(depth, treeDepth(child));
    }
    return depth + 1;
}

void combine(std::optional<RuleCondition>& root, RuleCondition node, const QString& connector) {
    if (!root) {
        root = std::move(node);
    } else if (root->isGroup() && root->op == connector) {
        root->children.push_back(std::move(node));
    } else {
        std::vector<RuleCondition> children;
        children.push_back(std::move(*root));
        children.push_back(std::move(node));
        root = RuleCondition::group(connector, std::move(children));
    }
}

void _applyLeadingComment(RuleCondition& node, const QString& comment) {
    RuleCondition* target = &node;
    while (target->isGroup() && !target->children.empty()) {
        target = &target->children.front();
    }
    target->comment = comment;
}

bool _lineStartsWithGroupingOpen(const QString& lineText) {
    QString text = lineText.trimmed();
    // The marks and keywords must each be followed by whitespace, as written by the writer.
    for (const QLatin1String keyword : {kMarkKeyword, kWhenKeyword}) {
        if (const auto rest = afterKeyword(text, keyword)) {
            text = trimLeft(*rest);
        }
    }
    if (const auto rest = afterKeyword(text, kAndKeyword)) {
        text = trimLeft(*rest);
    } else if (const auto rest = afterKeyword(text, kOrKeyword)) {
        text = trimLeft(*rest);
    }
    return text == u"(";
}

// A condition line that starts with its operator: the operator and the text after it.
struct Connector {
    QLatin1String op;
    QString rest;
};

std::optional<Connector> splitConnector(const QString& line) {
    for (const auto& [keyword, op] : {std::pair{kAndKeyword, kAnd}, std::pair{kOrKeyword, kOr}}) {
        if (auto rest = afterKeyword(line, keyword)) {
            return Connector{op, std::move(*rest)};
        }
    }
    return std::nullopt;
}

}  // namespace

bool Parser::isThen(std::size_t index) const {
    return m_lines[index].text.startsWith(kThenKeyword);
}

// The conditions from the meaningful line `next` on; leaves `next` at the line after them.
// Triggers written in the "when" line join the rule's triggers.
std::optional<RuleCondition> Parser::parseConditions(Rule& rule, std::size_t& next) {
    if (next >= m_lines.size()) {
        failRanOut(QStringLiteral("Missing actions starting with \"then\""));
    }
    std::optional<RuleCondition> root;
    const LineInfo& condition = m_lines[next];
    if (condition.text == u"always" || condition.text == u"when always") {
        ++next;
    } else if (condition.text == u"when") {
        ++next;
        parseConditionBlock(root, next);
    } else if (condition.text.startsWith(kWhenKeyword)) {
        parseWhenLine(rule, root, next);
    } else {
        _fail(condition.line, QStringLiteral("Expected \"when\" or \"always\""));
    }
    return root;
}

// The lines under a "when" of its own, each joined to those before by its "and" or "or" (by
// "and" when it starts with neither).
void Parser::parseConditionBlock(std::optional<RuleCondition>& root, std::size_t& next) {
    while (next < m_lines.size() && !isThen(next)) {
        const LineInfo& line = m_lines[next];
        const auto joined = splitConnector(line.text);
        combineChecked(root, takePiece(joined ? joined->rest : line.text, next, next),
                       joined ? joined->op : kAnd, line);
    }
}

// "when" with the triggers, the first condition or both ("when (url is added) and domain is
// ..."), then lines that each start with "and" or "or".
void Parser::parseWhenLine(Rule& rule, std::optional<RuleCondition>& root, std::size_t& next) {
    const LineInfo& condition = m_lines[next];
    const QString expression = condition.text.mid(kWhenKeyword.size());
    const qsizetype at = findTopLevel(expression, kAnd, false);
    const QString head = at >= 0 ? expression.left(at) : expression;
    const QString tail = at >= 0 ? expression.mid(at + spacedLength(kAnd)) : QString();
    const std::size_t conditionIndex = next;
    ++next;
    if (const auto triggers = _tryParseTriggers(head)) {
        rule.triggers.insert(rule.triggers.end(), triggers->begin(), triggers->end());
        if (!tail.trimmed().isEmpty()) {
            combineChecked(root, takePiece(tail.trimmed(), conditionIndex, next), kAnd, condition);
        }
    } else {
        combineChecked(root, takePiece(expression, conditionIndex, next), kAnd, condition);
    }
    while (next < m_lines.size() && !isThen(next)) {
        const LineInfo& line = m_lines[next];
        const auto joined = splitConnector(line.text);
        if (!joined) {
            _fail(line.line, QStringLiteral("Expected \"and\" or \"or\""));
        }
        combineChecked(root, takePiece(joined->rest, next, next), joined->op, line);
    }
}

// The condition that starts with `text` on the meaningful line `lineIndex`, with the lines its
// parentheses take in; `next` receives the line after them.
RuleCondition Parser::takePiece(const QString& text, std::size_t lineIndex,
                                std::size_t& next) const {
    return parsePiece(extend(text, lineIndex, next));
}

void Parser::combineChecked(std::optional<RuleCondition>& root, RuleCondition node,
                            const QString& connector, const LineInfo& line) {
    const int nodeDepth = treeDepth(node);
    const bool appends = root && root->isGroup() && root->op == connector;
    m_rootDepth = !root     ? nodeDepth
                  : appends ? std::max(m_rootDepth, nodeDepth + 1)
                            : std::max(m_rootDepth, nodeDepth) + 1;
    if (m_rootDepth > kMaxConditionDepth) {
        _fail(line.line, QStringLiteral("Invalid condition \"%1\"").arg(line.text));
    }
    combine(root, std::move(node), connector);
}

std::optional<std::vector<RuleTriggers>> Parser::_tryParseTriggers(const QString& text) const {
    static const QRegularExpression orSplit = pattern("\\s+or\\s+");
    const QStringList pieces = _stripOuterParens(text).split(orSplit);
    std::vector<RuleTriggers> triggers;
    for (const QString& piece : pieces) {
        const auto it = triggerMap().constFind(normalise(piece.trimmed()));
        if (it == triggerMap().constEnd()) {
            return std::nullopt;
        }
        triggers.push_back(*it);
    }
    return triggers;
}

// Takes in the following meaningful lines while the piece's parentheses stay open.
Piece Parser::extend(const QString& text, std::size_t lineIndex, std::size_t& next) const {
    Piece piece{text, lineIndex, lineIndex, {0}};
    int depth = _parenDepth(text);
    next = lineIndex + 1;
    while (depth > 0 && next < m_lines.size() && !isThen(next)) {
        piece.text += u' ';
        piece.lineStarts.push_back(piece.text.size());
        piece.text += m_lines[next].text;
        depth += _parenDepth(m_lines[next].text);
        piece.lastLine = next;
        ++next;
    }
    return piece;
}

// Whether some line that [begin, end) of the piece's text touches is marked with "#".
bool Parser::spanOnMarkedLine(const Piece& piece, qsizetype begin, qsizetype end) const {
    const auto& starts = piece.lineStarts;
    auto index = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), begin) -
                                          starts.begin() - 1);
    for (; index < starts.size() && starts[index] < end; ++index) {
        if (m_lines[piece.firstLine + index].disabled) {
            return true;
        }
    }
    return false;
}

RuleCondition Parser::parsePiece(const Piece& piece) const {
    const LineInfo& first = m_lines[piece.firstLine];
    RuleCondition node =
        _parseConditionExpression(piece, matchParens(piece.text), 0, piece.text.size(), 0);
    if (!piece.grouped()) {
        node.comment = first.comment;
        node.disabled = first.disabled;
        return node;
    }
    bool allDisabled = true;
    std::optional<QString> comment;
    std::size_t commentLine = 0;
    for (std::size_t i = piece.firstLine; i <= piece.lastLine; ++i) {
        allDisabled = allDisabled && m_lines[i].disabled;
        if (!comment && m_lines[i].comment) {
            comment = m_lines[i].comment;
            commentLine = i;
        }
    }
    node.disabled = node.disabled || allDisabled;
    if (comment) {
        const bool leading =
            commentLine == piece.firstLine ||
            (commentLine == piece.firstLine + 1 && _lineStartsWithGroupingOpen(first.text));
        if (leading) {
            _applyLeadingComment(node, *comment);
        } else {
            node.comment = comment;
        }
    }
    return node;
}

// A chain of one operator ("a or b or c") is one group of all its members, so that only
// parentheses and the mixing of "and" with "or" nest; "or" binds more loosely than "and".
RuleCondition Parser::_parseConditionExpression(const Piece& piece,
                                                const std::vector<qsizetype>& parens,
                                                qsizetype begin, qsizetype end, int depth) const {
    const QString& text = piece.text;
    const int line = m_lines[piece.firstLine].line;
    const auto trim = [&]() {
        while (begin < end && text[begin].isSpace()) {
            ++begin;
        }
        while (end > begin && text[end - 1].isSpace()) {
            --end;
        }
    };
    trim();
    while (end - begin >= 2 && text[begin] == u'(' &&
           parens[static_cast<std::size_t>(begin)] == end - 1) {
        ++begin;
        --end;
        trim();
    }
    if (depth >= kMaxConditionDepth) {
        _fail(line, QStringLiteral("Invalid condition \"%1\"").arg(text.mid(begin, end - begin)));
    }
    for (const auto& [word, skipTime] : {std::pair{kOr, false}, std::pair{kAnd, true}}) {
        const std::vector<qsizetype> at = topLevelWords(text, begin, end, word, skipTime, false);
        if (at.empty()) {
            continue;
        }
        std::vector<RuleCondition> children;
        children.reserve(at.size() + 1);
        qsizetype start = begin;
        for (const qsizetype separator : at) {
            children.push_back(
                _parseConditionExpression(piece, parens, start, separator, depth + 1));
            start = separator + spacedLength(word);
        }
        children.push_back(_parseConditionExpression(piece, parens, start, end, depth + 1));
        return RuleCondition::group(word, std::move(children));
    }
    RuleCondition leaf = _parseLeafCondition(text.mid(begin, end - begin), line);
    leaf.disabled = spanOnMarkedLine(piece, begin, end);
    return leaf;
}

RuleCondition Parser::_parseLeafCondition(const QString& text, int line) const {
    static const QRegularExpression urlPattern = pattern(
        "^(url|scheme|domain|path|has query arg|query\\s+[^\\s]+)\\s+"
        "(is|contains|does not contain|starts with|ends with|matches)\\s+\"([^\"]*)\"\\z");
    static const QRegularExpression openerPattern = pattern(
        "^opener\\s+(is|contains|does not contain|starts with|ends with|matches)\\s+"
        "\"([^\"]*)\"\\z");
    static const QRegularExpression labelPattern =
        pattern("^label\\s+(has all of|has any of|has only one of|has none of)\\s+\"([^\"]*)\"\\z");
    static const QRegularExpression statusPattern = pattern("^status\\s+is\\s+\"([^\"]+)\"\\z");
    static const QRegularExpression timePattern =
        pattern("^time between\\s+\"([^\"]+)\"\\s+and\\s+\"([^\"]+)\"\\z");
    static const QRegularExpression cronPattern = pattern("^cron\\s+is\\s+\"([^\"]+)\"\\z");

    RuleCondition leaf;
    if (const auto match = urlPattern.match(text); match.hasMatch()) {
        const QString field = match.captured(1).toLower();
        std::optional<QString> argName;
        URLComponent component = URLComponent::queryArgValue;
        static const QString queryPrefix = dsl(URLComponent::queryArgValue) + u' ';
        if (field.startsWith(queryPrefix)) {
            argName = field.mid(queryPrefix.size());
        } else if (const auto known = fromDsl<URLComponent>(field)) {
            component = *known;
        } else {
            _fail(line, QStringLiteral("Unknown url field \"%1\"").arg(field));
        }
        // Case-insensitive matching also accepts letters that only fold to the keyword (such
        // as a long s); those name no operation.
        const auto op = fromDsl<RuleUrlMatchOperation>(match.captured(2));
        if (!op) {
            _fail(line, QStringLiteral("Invalid condition \"%1\"").arg(text));
        }
        // A pattern that does not compile would stop the rule from being evaluated at all.
        if (*op == RuleUrlMatchOperation::regexp) {
            if (const auto problem = patternProblem(match.captured(3))) {
                _fail(line, QStringLiteral("Invalid condition \"%1\": %2").arg(text, *problem));
            }
        }
        leaf.type = QLatin1String(RuleCondition::kUrlMatch);
        leaf.params.insert(QStringLiteral("component"), code(component));
        leaf.params.insert(QStringLiteral("op"), code(*op));
        leaf.params.insert(QStringLiteral("caseInsensitive"), true);
        if (argName) {
            leaf.params.insert(QStringLiteral("argName"), *argName);
        }
        leaf.params.insert(QStringLiteral("values"), QJsonArray{match.captured(3)});
        return leaf;
    }
    if (const auto match = openerPattern.match(text); match.hasMatch()) {
        const auto op = fromDsl<RuleUrlMatchOperation>(match.captured(1));
        if (!op) {
            _fail(line, QStringLiteral("Invalid condition \"%1\"").arg(text));
        }
        if (*op == RuleUrlMatchOperation::regexp) {
            if (const auto problem = patternProblem(match.captured(2))) {
                _fail(line, QStringLiteral("Invalid condition \"%1\": %2").arg(text, *problem));
            }
        }
        leaf.type = QLatin1String(RuleCondition::kOpenerMatch);
        leaf.params.insert(QStringLiteral("op"), code(*op));
        leaf.params.insert(QStringLiteral("caseInsensitive"), true);
        leaf.params.insert(QStringLiteral("values"), QJsonArray{match.captured(2)});
        return leaf;
    }
    if (const auto match = labelPattern.match(text); match.hasMatch()) {
        const auto op = fromDsl<RuleLabelMatchOperation>(match.captured(1));
        if (!op) {
            _fail(line, QStringLiteral("Invalid condition \"%1\"").arg(text));
        }
        QJsonArray labels;
        for (const QString& label : match.captured(2).split(u',')) {
            const QString trimmed = label.trimmed();
            if (!trimmed.isEmpty()) {
                labels.append(trimmed);
            }
        }
        leaf.type = QLatin1String(RuleCondition::kLabelMatch);
        leaf.params.insert(QStringLiteral("op"), code(*op));
        leaf.params.insert(QStringLiteral("labels"), labels);
        return leaf;
    }
    if (const auto match = statusPattern.match(text); match.hasMatch()) {
        const QString value = match.captured(1).toLower();
        for (int i = 0; i < kURLIntentStatusCount; ++i) {
            const QString statusCode = code(static_cast<URLIntentStatus>(i));
            if (statusCode.toLower() == value) {
                leaf.type = QLatin1String(RuleCondition::kStatusMatch);
                leaf.params.insert(QStringLiteral("value"), statusCode);
                return leaf;
            }
        }
        _fail(line, QStringLiteral("Unknown status \"%1\"").arg(value));
    }
    if (const auto match = timePattern.match(text); match.hasMatch()) {
        if (isImpossibleTime(match.captured(1)) || isImpossibleTime(match.captured(2))) {
            _fail(line, QStringLiteral("Invalid condition \"%1\"").arg(text));
        }
        leaf.type = QLatin1String(RuleCondition::kTimeOfDayMatch);
        leaf.params.insert(QStringLiteral("start"), match.captured(1));
        leaf.params.insert(QStringLiteral("end"), match.captured(2));
        return leaf;
    }
    if (const auto match = cronPattern.match(text); match.hasMatch()) {
        try {
            CronSchedule::parse(match.captured(1));
        } catch (const CronFormatException& error) {
            _fail(line, QStringLiteral("Invalid condition \"%1\": %2")
                            .arg(text, QString::fromUtf8(error.what())));
        }
        leaf.type = QLatin1String(RuleCondition::kCronMatch);
        leaf.params.insert(QStringLiteral("value"), match.captured(1));
        return leaf;
    }
    _fail(line, QStringLiteral("Invalid condition \"%1\"").arg(text));
}

}  // namespace fw::rule_dsl
