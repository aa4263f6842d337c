#include "core/time_text.h"

#include <QStringList>

namespace fw {

QString dateTimeText(Micros micros) {
    QString text = toLocalDateTime(micros).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // Floor remainder: an instant before 1970 still shows the microseconds past its millisecond.
    const Micros subMillis = ((micros % 1000) + 1000) % 1000;
    if (subMillis != 0) {
        text += QStringLiteral("%1").arg(subMillis, 3, 10, QLatin1Char('0'));
    }
    return text;
}

QString shortDurationText(Micros duration) {
    constexpr Micros kMinutesPerHour = 60;
    constexpr Micros kMinutesPerDay = 24 * kMinutesPerHour;
    constexpr Micros kMinutesPerWeek = 7 * kMinutesPerDay;

    // Whole minutes toward zero: -59 s reads "-0min", still saying the moment has passed.
    // Dividing before negating keeps the most negative duration from overflowing.
    const bool negative = duration < 0;
    Micros minutes = duration / kMicrosPerMinute;
    if (negative) {
        minutes = -minutes;
    }
    const struct {
        Micros count;
        const char* unit;
    } parts[] = {
        {minutes / kMinutesPerWeek, "w"},
        {minutes % kMinutesPerWeek / kMinutesPerDay, "d"},
        {minutes % kMinutesPerDay / kMinutesPerHour, "h"},
        {minutes % kMinutesPerHour, "min"},
    };
    QStringList texts;
    for (const auto& part : parts) {
        if (part.count > 0) {
            texts.append(QString::number(part.count) + QLatin1String(part.unit));
        }
    }
    if (texts.isEmpty()) {
        texts.append(QStringLiteral("0min"));
    }
    return (negative ? QStringLiteral("-") : QString()) + texts.join(QStringLiteral(", "));
}

}  // namespace fw
