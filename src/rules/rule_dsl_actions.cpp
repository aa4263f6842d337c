// The actions of a rule: the "then" line and the "and" lines after it.

#include "rules/rule_action_kinds.h"
#include "rules/rule_dsl_parser_internal.h"
#include "rules/rule_text_util.h"

namespace fw::rule_dsl {

namespace {

using rule_text::trimLeft;

// The action phrases that hold the word "and" ("show window and take focus"), cut around it.
const std::vector<std::pair<QString, QString>>& phrasesAroundAnd() {
    // Taken from the table so that a new phrase holding the word needs no change here. "show
    // window and take focus" gives the pair "show window" and "take focus"; a kind without a
    // phrase becomes an empty string and is passed over.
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
            // Quotes only toggle, with no escape, so an unclosed quote keeps the rest of the text
            // in one piece.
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
        const qsizetype wordEnd = wordStart + kAnd.size();
        // Whitespace must also follow the word, so "android" does not split, and neither does an
        // "and" that ends the text.
        if (wordEnd < text.size() && QStringView(text).mid(wordStart, kAnd.size()) == kAnd &&
            text[wordEnd].isSpace()) {
            qsizetype after = wordEnd;
            while (after < text.size() && text[after].isSpace()) {
                ++after;
            }
            // Both views leave out the whitespace around the word. In "show window and take focus
            // and ignore" the first "and" has "show window" before it and "take focus" after it
            // and is kept; the second has "take focus" before it and splits.
            const QStringView before = QStringView(text).mid(start, i - start);
            const QStringView rest = QStringView(text).mid(after);
            const bool inPhrase = std::any_of(
                phrasesAroundAnd().begin(), phrasesAroundAnd().end(), [&](const auto& phrase) {
                    // Tests only the end of the text before the word, because a mark or blanks may
                    // precede the phrase.
                    return before.endsWith(phrase.first) && rest.startsWith(phrase.second);
                });
            if (!inPhrase) {
                pieces.append(text.mid(start, i - start));
                start = after;
                i = after;
                continue;
            }
        }
        // Goes on at the next word. That is always further along, since the character at i was
        // whitespace.
        i = wordStart;
    }
    pieces.append(text.mid(start));
    return pieces;
}

}  // namespace

// The actions from the meaningful line `next`, which must start with "then", to the end.
std::vector<RuleAction> Parser::parseActions(std::size_t next) const {
    if (next >= m_lines.size()) {
        failRanOut(QStringLiteral("Missing actions starting with \"then\""));
    }
    // Only the first line is opened by "then"; the loop below accepts nothing but "and" lines. The
    // code relies on _fail not returning, as `rest` is dereferenced right after its check.
    if (!isThen(next)) {
        _fail(m_lines[next].line, QStringLiteral("Missing actions starting with \"then\""));
    }
    std::vector<RuleAction> actions;
    _parseActionsLine(m_lines[next].text.mid(kThenKeyword.size()), m_lines[next], actions);
    for (++next; next < m_lines.size(); ++next) {
        const auto rest = afterKeyword(m_lines[next].text, kAndKeyword);
        if (!rest) {
            _fail(m_lines[next].line, QStringLiteral("Unexpected content after actions"));
        }
        _parseActionsLine(*rest, m_lines[next], actions);
    }
    return actions;
}

void Parser::_parseActionsLine(const QString& text, const LineInfo& info,
                               std::vector<RuleAction>& actions) const {
    const QString trimmed = text.trimmed();
    // Holds only when it is the whole line, in this letter case. The line then adds no action, so
    // the result may be empty.
    if (trimmed == u"nothing" || trimmed == u"do nothing") {
        return;
    }
    const QStringList pieces = splitActions(text);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QString piece = pieces[i].trimmed();
        // A marked line disables all its actions, whereas a mark before a single piece disables
        // that one alone.
        bool disabled = info.disabled;
        if (piece.startsWith(kMark)) {
            disabled = true;
            // The blanks behind the mark must go too, because a phrase without a value is looked
            // up by its exact text.
            piece = trimLeft(piece.mid(kMark.size()));
        }
        RuleAction action = _parseAction(piece, info.line);
        action.disabled = disabled;
        // A line has one comment but may hold several actions; the last one carries it.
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
                // The quote required right after the phrase keeps "select browser" from matching a
                // "select browser profile" line, so the order of the patterns does not matter. At
                // least one character must stand between the quotes: an empty value ends up as an
                // unknown action.
                result.emplace_back(pattern(u'^' + escaped + QLatin1String("\\s+\"([^\"]+)\"\\z")),
                                    QLatin1String(kind.name));
            }
        }
        return result;
    }();
    for (const auto& [regex, type] : valued) {
        if (const auto match = regex.match(piece); match.hasMatch()) {
            // The value is passed on without its quotes and otherwise as written: `Add Label
            // "Work"` gives type addLabel with value Work.
            return RuleAction::make(type, match.captured(1));
        }
    }
    // Also reached by a flag phrase followed by a value and by a value phrase without one.
    _fail(line, QStringLiteral("Unknown action \"%1\"").arg(piece));
}

}  // namespace fw::rule_dsl
