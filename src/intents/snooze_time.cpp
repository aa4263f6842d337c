/*
 * Works out the named snooze moments from the present and applies a chosen time to an intent. The
 * list is computed afresh on each call, so a lookup by label gives the time as of the lookup, not
 * as of an earlier listing.
 */
#include "intents/snooze_time.h"

#include "intents/url_intent_store.h"

namespace fw {

namespace {

// The first date after `from` that falls on `weekday` (1 = Monday ... 7 = Sunday).
QDate nextWeekday(QDate from, int weekday) {
    // Starting a day later means that on a Monday, asking for Monday gives the date seven days on.
    // The loop ends only for a weekday from 1 to 7.
    QDate day = from.addDays(1);
    while (day.dayOfWeek() != weekday) {
        day = day.addDays(1);
    }
    return day;
}

Micros at(QDate day, int hour) {
    return fromDateTime(QDateTime(day, QTime(hour, 0), Qt::LocalTime));
}

}  // namespace

std::vector<SnoozeTime> snoozeTimes() {
    // Integer division drops the seconds: at 10:07:42 this is 10:07:00, and "In 15 minutes"
    // becomes 10:22:00.
    const Micros nowMinute = Clock::now() / kMicrosPerMinute * kMicrosPerMinute;
    const QDate today = toLocalDateTime(Clock::now()).date();
    // Calendar days rather than 24-hour steps, so that a day of 23 or 25 hours (a DST change)
    // still gives tomorrow's date.
    const QDate tomorrow = today.addDays(1);
    const QDate monday = nextWeekday(today, Qt::Monday);
    const QDate saturday = nextWeekday(today, Qt::Saturday);
    return {
        {QStringLiteral("In 15 minutes"), nowMinute + 15 * kMicrosPerMinute},
        {QStringLiteral("In 1 hour"), nowMinute + kMicrosPerHour},
        {QStringLiteral("9am Today"), at(today, 9)},
        {QStringLiteral("Midday Today"), at(today, 12)},
        {QStringLiteral("5pm Today"), at(today, 17)},
        {QStringLiteral("9am Tomorrow"), at(tomorrow, 9)},
        {QStringLiteral("Midday Tomorrow"), at(tomorrow, 12)},
        {QStringLiteral("5pm Tomorrow"), at(tomorrow, 17)},
        {QStringLiteral("9am Monday"), at(monday, 9)},
        {QStringLiteral("Midday Monday"), at(monday, 12)},
        {QStringLiteral("5pm Monday"), at(monday, 17)},
        {QStringLiteral("9am Saturday"), at(saturday, 9)},
        {QStringLiteral("Midday Saturday"), at(saturday, 12)},
        {QStringLiteral("5pm Saturday"), at(saturday, 17)},
    };
}

// The label must match exactly, including case; an unknown one gives nothing.
std::optional<SnoozeTime> snoozeTimeByLabel(const QString& label) {
    for (SnoozeTime& time : snoozeTimes()) {
        if (time.label == label) {
            return std::move(time);
        }
    }
    return std::nullopt;
}

// The same optional time goes into the intent and the history entry, so the two agree, also when
// it is empty. The intent is updated before it is handed to recordAction.
void snoozeUrl(Database& db, URLIntent& intent, std::optional<Micros> time, const QString& label) {
    intent.snoozeTime(time);
    URLIntentAction entry;
    entry.action = URLIntentActions::scheduled;
    entry.snoozedUntil = time;
    entry.snoozeOption = label;
    intent_store::recordAction(db, intent, std::move(entry));
}

}  // namespace fw
