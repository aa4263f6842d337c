#pragma once

#include "core/clock.h"

#include <QString>

#include <bitset>
#include <stdexcept>

namespace fw {

// A reading of the local wall clock, taken once and shared by every time test of one rule run.
struct WallTime {
    int year = 1970;
    int month = 1;    // 1..12
    int day = 1;      // 1..31
    int weekday = 4;  // 0 = Sunday .. 6 = Saturday
    int hour = 0;
    int minute = 0;
    int second = 0;

    static WallTime at(Micros micros);
};

// A cron expression that does not parse.
class CronFormatException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One cron schedule: minute, hour, day of month, month and day of week, with an optional leading
// seconds field. Fields take "*", numbers, ranges "a-b", steps "*/n", "a-b/n" and "a/n", lists
// joined by ",", month names (jan..dec) and weekday names (sun..sat); Sunday is 0 or 7. The
// shorthands @yearly, @annually, @monthly, @weekly, @daily, @midnight and @hourly are accepted.
class CronSchedule {
public:
    // Throws CronFormatException.
    static CronSchedule parse(const QString& expression);

    // Whether the schedule fires in the minute of `time`. Rules are evaluated once when a link
    // arrives, at whatever second that is, so a seconds field only narrows which seconds of a
    // matching minute fire; it never makes a matching minute fail.
    bool firesInMinuteOf(const WallTime& time) const;

private:
    std::bitset<60> m_seconds;
    std::bitset<60> m_minutes;
    std::bitset<24> m_hours;
    std::bitset<32> m_days;
    std::bitset<13> m_months;
    std::bitset<7> m_weekdays;
    // A day field that starts with "*" leaves the day to the other day field; when both are
    // restricted, a day matching either of them fires.
    bool m_daysRestricted = false;
    bool m_weekdaysRestricted = false;
};

}  // namespace fw
