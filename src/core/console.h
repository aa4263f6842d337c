#pragma once

#include <QString>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace fw {

// One line on the console (stderr): how background flows report what they skipped or what
// failed. There is no log file and there are no levels.
inline void consoleLine(const QString& line) {
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

// `text` with its control characters written as escapes (a line feed as \n, a tab as \t, ESC as
// \x1B, a line separator as \u2028), so that outside text quoted on the console stays on its one
// line and cannot pass for a line of its own. Everything else, backslashes included, is kept.
inline QString escapeControlCharacters(const QString& text) {
    auto needsEscape = [](char16_t c) {
        return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029;
    };
    if (std::none_of(text.cbegin(), text.cend(),
                     [&](QChar c) { return needsEscape(c.unicode()); })) {
        return text;
    }
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (!needsEscape(code)) {
            escaped.append(c);
        } else if (code == u'\n') {
            escaped.append(QLatin1String("\\n"));
        } else if (code == u'\r') {
            escaped.append(QLatin1String("\\r"));
        } else if (code == u'\t') {
            escaped.append(QLatin1String("\\t"));
        } else if (code < 0x100) {
            escaped.append(QLatin1String("\\x") +
                           QString::number(code, 16).rightJustified(2, u'0').toUpper());
        } else {
            escaped.append(QLatin1String("\\u") + QString::number(code, 16).toUpper());
        }
    }
    return escaped;
}

inline void consoleError(const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    std::fflush(stderr);
}

}  // namespace fw
