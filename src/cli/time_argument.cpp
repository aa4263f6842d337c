/*
 * Turns the time arguments of the command line into Micros. Each reader trims the text and returns
 * nothing when it does not fit as a whole; readSince tries the other two forms and a bare day in
 * turn.
 */
#include "cli/time_argument.h"

#include <QRegularExpression>

namespace fw::cli {

std::optional<Micros> readLocalTime(const QString& text) {
    const QDateTime time =
        QDateTime::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!time.isValid()) {
        return std::nullopt;
    }
    return fromDateTime(time);
}

std::optional<Micros> readDuration(const QString& text) {
    // Six digits keep a single part well inside Micros: 999999w is about 6.05e17 microseconds.
    static const QRegularExpression part(QStringLiteral("(\\d{1,6})([mhdw])"));
    const QString compact = text.trimmed().toLower();
    if (compact.isEmpty()) {
        return std::nullopt;
    }
    Micros total = 0;
    qsizetype at = 0;
    auto matches = part.globalMatch(compact);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // Each part must begin where the last one ended. "1h30m" matches at 0 and 2 and gives 90
        // minutes; in "1h 30m" the second match starts at 3 instead of 2, so the text is refused.
        if (match.capturedStart() != at) {
            return std::nullopt;
        }
        at = match.capturedEnd();
        const Micros count = match.captured(1).toLongLong();
        switch (match.captured(2).at(0).unicode()) {
            case 'm':
                total += count * kMicrosPerMinute;
                break;
            case 'h':
                total += count * kMicrosPerHour;
                break;
            case 'd':
                total += count * 24 * kMicrosPerHour;
                break;
            default:
                total += count * 7 * 24 * kMicrosPerHour;
                break;
        }
    }
    // The first test refuses leftovers after the last part, as in "30m5", and text with no part at
    // all; the second refuses "0m".
    if (at != compact.size() || total < kMicrosPerMinute) {
        return std::nullopt;
    }
    return total;
}

std::optional<Micros> readSince(const QString& text, Micros now) {
    if (const auto time = readLocalTime(text)) {
        return time;
    }
    const QDate day = QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (day.isValid()) {
        // startOfDay() gives the first moment of the day, even where a clock change skips
        // midnight.
        return fromDateTime(day.startOfDay());
    }
    if (const auto ago = readDuration(text)) {
        return now - *ago;
    }
    return std::nullopt;
}

}  // namespace fw::cli
