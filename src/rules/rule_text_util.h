#pragma once

#include <QString>

namespace fw::rule_text {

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

}  // namespace fw::rule_text
