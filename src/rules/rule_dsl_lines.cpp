// The rule text as lines: marks, comments, the name and notes, and the triggers line.

#include "rules/rule_dsl_parser_internal.h"
#include "rules/rule_text_util.h"

namespace fw::rule_dsl {

using rule_text::trimLeft;
using rule_text::trimRight;

// Splits the raw rule text into meaningful lines and holds the lookups and error reports that the
// parsing steps share. readLines must run first: it fills the line list that parseTriggersLine and
// the condition parsing index into, and puts the name and notes straight into the rule. Failures
// leave by exception, carrying a one-based line number and that line's source text.
QRegularExpression pattern(const QString& text) {
    QRegularExpression regex(text, QRegularExpression::CaseInsensitiveOption |
                                       QRegularExpression::UseUnicodePropertiesOption);
    regex.optimize();
    return regex;
}

QRegularExpression pattern(const char* text) {
    return pattern(QString::fromUtf8(text));
}

// Drops whitespace inside the text as well as around it, so "URL is  Added" and "urlisadded" give
// the same key.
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

// Built once, on first use. Each trigger is entered under its code, its rule-language wording and
// its label, all normalised, so lookups must normalise their text too.
const QHash<QString, RuleTriggers>& triggerMap() {
    static const QHash<QString, RuleTriggers> map = []() {
        QHash<QString, RuleTriggers> result;
        static const QRegularExpression leadingWhen = pattern("^when\\s*");
        for (RuleTriggers trigger : allValues<RuleTriggers>()) {
            result.insert(normalise(code(trigger)), trigger);
            result.insert(normalise(dsl(trigger)), trigger);
            // Condition parsing looks up the words after "when", so the label is stored without a
            // leading one.
            result.insert(normalise(label(trigger).remove(leadingWhen)), trigger);
        }
        return result;
    }();
    return map;
}

void Parser::_fail(int line, const QString& message) const {
    const QString source =
        line >= 1 && line <= m_rawLines.size() ? m_rawLines[line - 1] : QString();
    throw RuleDslParsingException(message, source, line);
}

// Reports the line just past the end, for which _fail supplies an empty source text.
void Parser::failRanOut(const QString& message) const {
    _fail(static_cast<int>(m_rawLines.size()) + 1, message);
}

// Keeps the meaningful lines, each without its mark and comment, and takes the name and notes
// from the comment lines: the first is the name, the others the notes.
void Parser::readLines(Rule& rule) {
    static const QRegularExpression namePrefix = pattern("^name\\s*:\\s*(.+)$");
    QStringList notes;
    bool haveName = false;
    for (qsizetype index = 0; index < m_rawLines.size(); ++index) {
        QString text = m_rawLines[index].trimmed();
        if (text.isEmpty()) {
            continue;
        }
        bool disabled = false;
        // The mark comes off before the comment test, so a marked comment line still gives the
        // name or a note.
        if (text.startsWith(kMark)) {
            disabled = true;
            text = trimLeft(text.mid(kMark.size()));
        }
        if (text.startsWith(kCommentMarker)) {
            QString comment = text.mid(kCommentMarker.size()).trimmed();
            if (comment.isEmpty()) {
                continue;
            }
            if (const auto match = namePrefix.match(comment); match.hasMatch()) {
                comment = match.captured(1).trimmed();
            }
            // The "name:" prefix is optional and only stripped: "name: A" followed by "name: B"
            // gives the name A and the note B.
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
        // Counts raw lines, blank and comment lines included, because _fail uses it to find the
        // source text.
        info.line = static_cast<int>(index) + 1;
        const qsizetype at = rule_text::commentStart(text);
        if (at >= 0) {
            info.comment = text.mid(at + kCommentMarker.size()).trimmed();
            info.text = trimRight(text.left(at));
        } else {
            info.text = text;
        }
        m_lines.push_back(std::move(info));
    }
    // Comments alone do not make a rule. This check also lets parseTriggersLine read the first
    // entry without testing for one.
    if (m_lines.empty()) {
        _fail(1, QStringLiteral("Empty rule"));
    }
    if (!notes.isEmpty()) {
        rule.notes = notes.join(u'\n');
    }
}

// "triggers urlAdded, manualRun" as the first line. Returns the index of the line after it.
std::size_t Parser::parseTriggersLine(Rule& rule) const {
    const auto list = afterKeyword(m_lines[0].text, kTriggersKeyword);
    if (!list) {
        // Nothing is consumed, so the first line is left for the next parsing step.
        return 0;
    }
    for (const QString& piece : list->split(u',')) {
        const auto it = triggerMap().constFind(normalise(piece.trimmed()));
        if (it == triggerMap().constEnd()) {
            _fail(m_lines[0].line, QStringLiteral("Unknown trigger \"%1\"").arg(piece.trimmed()));
        }
        rule.triggers.push_back(*it);
    }
    return 1;
}

}  // namespace fw::rule_dsl
