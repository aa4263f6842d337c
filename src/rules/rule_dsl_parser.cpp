#include "rules/rule_dsl_parser.h"

#include "rules/cron.h"
#include "rules/rule_action_kinds.h"
#include "rules/rule_text_util.h"

#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>

namespace fw {

namespace {

const QString kAnd = QStringLiteral("and");
const QString kOr = QStringLiteral("or");

QRegularExpression pattern(const QString& text) {
    QRegularExpression regex(text, QRegularExpression::CaseInsensitiveOption |
                                       QRegularExpression::UseUnicodePropertiesOption);
    regex.optimize();
    return regex;
}

QRegularExpression pattern(const char* text) {
    return pattern(QString::fromUtf8(text));
}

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

using rule_text::trimLeft;
using rule_text::trimRight;

// Lowercased with every whitespace character removed.
QString normalise(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        if (!c.isSpace()) {
            result.append(c);
        }
    }
    return result.toLower();
}

const QHash<QString, RuleTriggers>& triggerMap() {
    static const QHash<QString, RuleTriggers> map = []() {
        QHash<QString, RuleTriggers> result;
        static const QRegularExpression leadingWhen = pattern("^when\\s*");
        for (RuleTriggers trigger : allValues<RuleTriggers>()) {
            result.insert(normalise(code(trigger)), trigger);
            result.insert(normalise(dsl(trigger)), trigger);
            result.insert(normalise(label(trigger).remove(leadingWhen)), trigger);
        }
        return result;
    }();
    return map;
}

// Index of the first "//" outside double quotes, or -1.
qsizetype commentStart(const QString& text) {
    bool quoted = false;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == u'"') {
            quoted = !quoted;
        } else if (!quoted && text[i] == u'/' && text[i + 1] == u'/') {
            return i;
        }
    }
    return -1;
}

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
    const qsizetype length = word.size() + 2;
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

class Parser {
public:
    explicit Parser(const QString& text) : m_rawLines(text.split(u'\n')) {}

    Rule parse(const QString& text);

private:
    [[noreturn]] void _fail(int line, const QString& message) const {
        const QString source =
            line >= 1 && line <= m_rawLines.size() ? m_rawLines[line - 1] : QString();
        throw RuleDslParsingException(message, source, line);
    }
    [[noreturn]] void failRanOut(const QString& message) const {
        _fail(static_cast<int>(m_rawLines.size()) + 1, message);
    }

    std::optional<std::vector<RuleTriggers>> _tryParseTriggers(const QString& text) const;
    Piece extend(const QString& text, std::size_t lineIndex, std::size_t& next) const;
    RuleCondition parsePiece(const Piece& piece) const;
    RuleCondition _parseConditionExpression(const Piece& piece,
                                            const std::vector<qsizetype>& parens, qsizetype begin,
                                            qsizetype end, int depth) const;
    bool spanOnMarkedLine(const Piece& piece, qsizetype begin, qsizetype end) const;
    void combineChecked(std::optional<RuleCondition>& root, RuleCondition node,
                        const QString& connector, const LineInfo& line);
    RuleCondition _parseLeafCondition(const QString& text, int line) const;
    void _parseActionsLine(const QString& text, const LineInfo& info,
                           std::vector<RuleAction>& actions) const;
    RuleAction _parseAction(const QString& piece, int line) const;

    QStringList m_rawLines;
    std::vector<LineInfo> m_lines;
    int m_rootDepth = 0;
};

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
    if (text.startsWith(QLatin1String("# "))) {
        text = trimLeft(text.mid(1));
    }
    if (text.startsWith(QLatin1String("when "))) {
        text = trimLeft(text.mid(4));
    }
    if (text.startsWith(QLatin1String("and "))) {
        text = trimLeft(text.mid(3));
    } else if (text.startsWith(QLatin1String("or "))) {
        text = trimLeft(text.mid(2));
    }
    return text == u"(";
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
    while (depth > 0 && next < m_lines.size() &&
           !m_lines[next].text.startsWith(QLatin1String("then "))) {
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
    for (const auto& [word, skipTime] :
         {std::pair{QLatin1String("or"), false}, std::pair{QLatin1String("and"), true}}) {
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
            start = separator + word.size() + 2;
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
        if (field.startsWith(QLatin1String("query "))) {
            argName = field.mid(6);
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
        if (*op == RuleUrlMatchOperation::regexp &&
            !QRegularExpression(match.captured(3)).isValid()) {
            _fail(line, QStringLiteral("Invalid condition \"%1\"").arg(text));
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
        } catch (const CronFormatException&) {
            _fail(line, QStringLiteral("Invalid condition \"%1\"").arg(text));
        }
        leaf.type = QLatin1String(RuleCondition::kCronMatch);
        leaf.params.insert(QStringLiteral("value"), match.captured(1));
        return leaf;
    }
    _fail(line, QStringLiteral("Invalid condition \"%1\"").arg(text));
}

// The action phrases that hold the word "and" ("show window and take focus"), cut around it.
const std::vector<std::pair<QString, QString>>& phrasesAroundAnd() {
    static const std::vector<std::pair<QString, QString>> result = [] {
        static const QLatin1String separator(" and ");
        std::vector<std::pair<QString, QString>> found;
        for (const RuleActionKind& kind : ruleActionKinds()) {
            const QString phrase = kind.phrase ? QLatin1String(kind.phrase) : QString();
            if (const qsizetype at = phrase.indexOf(separator); at >= 0) {
                found.emplace_back(phrase.left(at), phrase.mid(at + separator.size()));
            }
        }
        return found;
    }();
    return result;
}

// Splits an actions text at every "and" surrounded by whitespace, except inside double quotes
// and inside an action phrase that holds the word.
QStringList splitActions(const QString& text) {
    QStringList pieces;
    qsizetype start = 0;
    bool quoted = false;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'"') {
            quoted = !quoted;
            ++i;
            continue;
        }
        if (quoted || !c.isSpace()) {
            ++i;
            continue;
        }
        qsizetype wordStart = i;
        while (wordStart < text.size() && text[wordStart].isSpace()) {
            ++wordStart;
        }
        const qsizetype wordEnd = wordStart + 3;
        if (wordEnd < text.size() && QStringView(text).mid(wordStart, 3) == kAnd &&
            text[wordEnd].isSpace()) {
            qsizetype after = wordEnd;
            while (after < text.size() && text[after].isSpace()) {
                ++after;
            }
            const QStringView before = QStringView(text).mid(start, i - start);
            const QStringView rest = QStringView(text).mid(after);
            const bool inPhrase = std::any_of(
                phrasesAroundAnd().begin(), phrasesAroundAnd().end(), [&](const auto& phrase) {
                    return before.endsWith(phrase.first) && rest.startsWith(phrase.second);
                });
            if (!inPhrase) {
                pieces.append(text.mid(start, i - start));
                start = after;
                i = after;
                continue;
            }
        }
        i = wordStart;
    }
    pieces.append(text.mid(start));
    return pieces;
}

void Parser::_parseActionsLine(const QString& text, const LineInfo& info,
                               std::vector<RuleAction>& actions) const {
    const QString trimmed = text.trimmed();
    if (trimmed == u"nothing" || trimmed == u"do nothing") {
        return;
    }
    const QStringList pieces = splitActions(text);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QString piece = pieces[i].trimmed();
        bool disabled = info.disabled;
        if (piece.startsWith(u'#')) {
            disabled = true;
            piece = trimLeft(piece.mid(1));
        }
        RuleAction action = _parseAction(piece, info.line);
        action.disabled = disabled;
        if (i == pieces.size() - 1) {
            action.comment = info.comment;
        }
        actions.push_back(std::move(action));
    }
}

RuleAction Parser::_parseAction(const QString& piece, int line) const {
    if (piece.isEmpty()) {
        _fail(line, QStringLiteral("Empty action"));
    }
    // A phrase alone must be written exactly; a phrase with its value in any letter case.
    static const QHash<QString, QString> flags = [] {
        QHash<QString, QString> result;
        for (const RuleActionKind& kind : ruleActionKinds()) {
            if (kind.phrase && !kind.takesValue()) {
                result.insert(QLatin1String(kind.phrase), QLatin1String(kind.name));
            }
        }
        return result;
    }();
    if (const auto it = flags.constFind(piece); it != flags.constEnd()) {
        return RuleAction::make(*it);
    }
    static const std::vector<std::pair<QRegularExpression, QString>> valued = [] {
        std::vector<std::pair<QRegularExpression, QString>> result;
        for (const RuleActionKind& kind : ruleActionKinds()) {
            if (kind.phrase && kind.takesValue()) {
                const QString escaped = QRegularExpression::escape(QLatin1String(kind.phrase));
                result.emplace_back(pattern(u'^' + escaped + QLatin1String("\\s+\"([^\"]+)\"\\z")),
                                    QLatin1String(kind.name));
            }
        }
        return result;
    }();
    for (const auto& [regex, type] : valued) {
        if (const auto match = regex.match(piece); match.hasMatch()) {
            return RuleAction::make(type, match.captured(1));
        }
    }
    _fail(line, QStringLiteral("Unknown action \"%1\"").arg(piece));
}

template <typename T>
void append(std::optional<T>& list, typename T::value_type value) {
    if (!list) {
        list.emplace();
    }
    list->push_back(std::move(value));
}

// Fills the stored fields from the text structure. Lines marked with "#" take no effect
// unless the whole rule is marked (then it is disabled and keeps everything).
void fillStoredFields(Rule& rule) {
    const auto counts = [&rule](bool disabled) { return rule.disabled || !disabled; };
    std::vector<const RuleCondition*> stack;
    if (rule.conditions) {
        stack.push_back(&*rule.conditions);
    }
    while (!stack.empty()) {
        const RuleCondition* node = stack.back();
        stack.pop_back();
        if (node->isGroup()) {
            for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
                stack.push_back(&*it);
            }
            continue;
        }
        if (!counts(node->disabled)) {
            continue;
        }
        if (auto url = node->urlMatcher()) {
            append(rule.urlMatches, std::move(*url));
        } else if (auto label = node->labelMatcher()) {
            append(rule.labelMatches, std::move(*label));
        } else if (auto status = node->status()) {
            append(rule.hasStatusMatches, *status);
        } else if (auto time = node->timeOfDayMatcher()) {
            append(rule.duringTimeOfDayMatches, *time);
        } else if (auto cron = node->cronExpression()) {
            append(rule.cronMatches, *cron);
        }
    }
    for (const RuleAction& action : *rule.actions) {
        if (!counts(action.disabled)) {
            continue;
        }
        const RuleActionKind* kind = ruleActionKind(action.type);
        if (!kind) {
            continue;
        }
        const auto value = action.value();
        std::visit(
            Overloaded{
                [&](RuleFlagMember flag) { rule.*flag = true; },
                [&](RuleTextMember text) { rule.*text = value; },
                [&](RuleTextListMember texts) { append(rule.*texts, value.value_or(QString())); },
            },
            kind->member);
    }
}

Rule Parser::parse(const QString& input) {
    static const QRegularExpression namePrefix = pattern("^name\\s*:\\s*(.+)$");
    Rule rule;
    QStringList notes;
    bool haveName = false;
    for (qsizetype index = 0; index < m_rawLines.size(); ++index) {
        QString text = m_rawLines[index].trimmed();
        if (text.isEmpty()) {
            continue;
        }
        bool disabled = false;
        if (text.startsWith(u'#')) {
            disabled = true;
            text = trimLeft(text.mid(1));
        }
        if (text.startsWith(QLatin1String("//"))) {
            QString comment = text.mid(2).trimmed();
            if (comment.isEmpty()) {
                continue;
            }
            if (const auto match = namePrefix.match(comment); match.hasMatch()) {
                comment = match.captured(1).trimmed();
            }
            if (!haveName) {
                haveName = true;
                if (!comment.isEmpty()) {
                    rule.name = comment;
                }
            } else {
                notes.append(comment);
            }
            continue;
        }
        LineInfo info;
        info.disabled = disabled;
        info.line = static_cast<int>(index) + 1;
        const qsizetype at = commentStart(text);
        if (at >= 0) {
            info.comment = text.mid(at + 2).trimmed();
            info.text = trimRight(text.left(at));
        } else {
            info.text = text;
        }
        m_lines.push_back(std::move(info));
    }
    if (m_lines.empty()) {
        _fail(1, QStringLiteral("Empty rule"));
    }
    rule.dsl = input.trimmed();
    rule.disabled = std::all_of(m_lines.begin(), m_lines.end(),
                                [](const LineInfo& line) { return line.disabled; });
    if (!notes.isEmpty()) {
        rule.notes = notes.join(u'\n');
    }

    std::size_t next = 0;
    if (m_lines[0].text.startsWith(QLatin1String("triggers "))) {
        for (const QString& piece : m_lines[0].text.mid(9).split(u',')) {
            const auto it = triggerMap().constFind(normalise(piece.trimmed()));
            if (it == triggerMap().constEnd()) {
                _fail(m_lines[0].line,
                      QStringLiteral("Unknown trigger \"%1\"").arg(piece.trimmed()));
            }
            rule.triggers.push_back(*it);
        }
        next = 1;
    }
    if (next >= m_lines.size()) {
        failRanOut(QStringLiteral("Missing actions starting with \"then\""));
    }

    const auto isThen = [this](std::size_t i) {
        return m_lines[i].text.startsWith(QLatin1String("then "));
    };
    const auto takePiece = [this](const QString& text, std::size_t lineIndex, std::size_t& after) {
        return parsePiece(extend(text, lineIndex, after));
    };
    std::optional<RuleCondition> root;
    const LineInfo& condition = m_lines[next];
    if (condition.text == u"always" || condition.text == u"when always") {
        ++next;
    } else if (condition.text == u"when") {
        ++next;
        while (next < m_lines.size() && !isThen(next)) {
            const QString& text = m_lines[next].text;
            QString connector = kAnd;
            QString piece = text;
            if (text.startsWith(QLatin1String("and "))) {
                piece = text.mid(4);
            } else if (text.startsWith(QLatin1String("or "))) {
                connector = kOr;
                piece = text.mid(3);
            }
            const LineInfo& line = m_lines[next];
            combineChecked(root, takePiece(piece, next, next), connector, line);
        }
    } else if (condition.text.startsWith(QLatin1String("when "))) {
        const QString expression = condition.text.mid(5);
        const qsizetype at = findTopLevel(expression, QLatin1String("and"), false);
        const QString head = at >= 0 ? expression.left(at) : expression;
        const QString tail = at >= 0 ? expression.mid(at + 5) : QString();
        const std::size_t conditionIndex = next;
        ++next;
        if (const auto triggers = _tryParseTriggers(head)) {
            rule.triggers.insert(rule.triggers.end(), triggers->begin(), triggers->end());
            if (!tail.trimmed().isEmpty()) {
                combineChecked(root, takePiece(tail.trimmed(), conditionIndex, next), kAnd,
                               condition);
            }
        } else {
            combineChecked(root, takePiece(expression, conditionIndex, next), kAnd, condition);
        }
        while (next < m_lines.size() && !isThen(next)) {
            const QString& text = m_lines[next].text;
            QString connector;
            if (text.startsWith(QLatin1String("and "))) {
                connector = kAnd;
            } else if (text.startsWith(QLatin1String("or "))) {
                connector = kOr;
            } else {
                _fail(m_lines[next].line, QStringLiteral("Expected \"and\" or \"or\""));
            }
            const LineInfo& line = m_lines[next];
            combineChecked(root, takePiece(text.mid(connector.size() + 1), next, next), connector,
                           line);
        }
    } else {
        _fail(condition.line, QStringLiteral("Expected \"when\" or \"always\""));
    }

    if (next >= m_lines.size()) {
        failRanOut(QStringLiteral("Missing actions starting with \"then\""));
    }
    if (!isThen(next)) {
        _fail(m_lines[next].line, QStringLiteral("Missing actions starting with \"then\""));
    }
    std::vector<RuleAction> actions;
    _parseActionsLine(m_lines[next].text.mid(5), m_lines[next], actions);
    for (++next; next < m_lines.size(); ++next) {
        if (!m_lines[next].text.startsWith(QLatin1String("and "))) {
            _fail(m_lines[next].line, QStringLiteral("Unexpected content after actions"));
        }
        _parseActionsLine(m_lines[next].text.mid(4), m_lines[next], actions);
    }

    if (root) {
        root->settleMarks(rule.disabled);
    }
    rule.conditions = std::move(root);
    rule.actions = std::move(actions);
    fillStoredFields(rule);
    return rule;
}

}  // namespace

Rule parseRuleDsl(const QString& text) {
    return Parser(text).parse(text);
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
