#pragma once

#include <QString>

namespace fw::rule_text {

// Helpers that the rule-text parser and writer share, so that both see a line alike.

// Whitespace trimming on one side only (QString::trimmed takes both), as the rule text needs
// to keep indentation or trailing comments apart.
inline QString trimLeft(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && text[start].isSpace()) {
        ++start;
    }
    return text.mid(start);
}

inline QString trimRight(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace()) {
        --end;
    }
    return text.left(end);
}

// Index of the first "//" outside double quotes, where a line's comment starts, or -1.
inline qsizetype commentStart(const QString& line) {
    bool quoted = false;
    for (qsizetype i = 0; i + 1 < line.size(); ++i) {
        if (line[i] == u'"') {
            quoted = !quoted;
        } else if (!quoted && line[i] == u'/' && line[i + 1] == u'/') {
            return i;
        }
    }
    return -1;
}

}  // namespace fw::rule_text
