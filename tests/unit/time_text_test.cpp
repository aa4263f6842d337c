/*
 * Checks how an instant and a length of time, both counted in microseconds, are turned into text.
 * Each test walks a table of inputs and expected strings, and a mismatch prints the input beside
 * it. The text of an instant depends on the time zone in force, so that test sets one for each
 * row; the duration test sets none.
 */
#include "core/time_text.h"
#include "support/qt_print.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <limits>

namespace fw {
namespace {

constexpr Micros kSecond = kMicrosPerSecond;
constexpr Micros kMay1At0730Utc = 1714548600 * kSecond;

// The fraction has three digits when the instant falls on a whole millisecond and six otherwise:
// 123'000 gives .123, but 7 gives .000007.
TEST(TimeTextTest, DateTimeIsLocalWallClockWithoutZone) {
    const struct {
        const char* tz;
        Micros at;
        const char* text;
    } cases[] = {
        {"Europe/Berlin", kMay1At0730Utc, "2024-05-01 09:30:00.000"},
        {"America/New_York", kMay1At0730Utc, "2024-05-01 03:30:00.000"},
        {"UTC", kMay1At0730Utc, "2024-05-01 07:30:00.000"},
        {"Europe/Berlin", kMay1At0730Utc + 123'000, "2024-05-01 09:30:00.123"},
        {"Europe/Berlin", kMay1At0730Utc + 123'456, "2024-05-01 09:30:00.123456"},
        {"Europe/Berlin", kMay1At0730Utc + 7, "2024-05-01 09:30:00.000007"},
        // Winter time, and a local date a day after the UTC date.
        {"Europe/Berlin", 1705363199 * kSecond, "2024-01-16 00:59:59.000"},
        // The last second before and the first after the clocks go forward.
        {"Europe/Berlin", 1711846799 * kSecond, "2024-03-31 01:59:59.000"},
        {"Europe/Berlin", 1711846800 * kSecond, "2024-03-31 03:00:00.000"},
        // Before 1970 the sub-millisecond digits still count forward from the millisecond.
        {"UTC", -1, "1969-12-31 23:59:59.999999"},
        {"UTC", -kSecond, "1969-12-31 23:59:59.000"},
        {"Europe/Berlin", -1, "1970-01-01 00:59:59.999999"},
    };
    for (const auto& c : cases) {
        // dateTimeText() is given no zone, so the row's zone has to be in force before the call.
        test::ScopedTimeZone tz(c.tz);
        EXPECT_EQ(dateTimeText(c.at), QString::fromLatin1(c.text)) << c.tz << " " << c.at;
    }
}

// Units that are zero are left out and leftover seconds are dropped, not rounded. The sign
// survives even then: -30 seconds read "-0min". The lowest Micros value has no positive
// counterpart, so plain negation would overflow; its last 54 seconds are dropped too.
TEST(TimeTextTest, ShortDuration) {
    constexpr Micros kMinute = kMicrosPerMinute;
    constexpr Micros kHour = kMicrosPerHour;
    constexpr Micros kDay = 24 * kHour;
    constexpr Micros kWeek = 7 * kDay;
    const struct {
        Micros duration;
        const char* text;
    } cases[] = {
        {0, "0min"},
        {59 * kSecond, "0min"},
        {5 * kMinute, "5min"},
        {2 * kHour, "2h"},
        {kDay, "1d"},
        {kWeek, "1w"},
        {kDay + 2 * kHour + 5 * kMinute + 30 * kSecond, "1d, 2h, 5min"},
        {3 * kWeek + 15 * kMinute, "3w, 15min"},
        {kWeek - kSecond, "6d, 23h, 59min"},
        {100 * kWeek + kHour, "100w, 1h"},
        {-3 * kMinute, "-3min"},
        {-(kDay + kMinute), "-1d, 1min"},
        {-30 * kSecond, "-0min"},
        {std::numeric_limits<Micros>::min(), "-15250284w, 3d, 4h"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shortDurationText(c.duration), QString::fromLatin1(c.text)) << c.duration;
    }
}

}  // namespace
}  // namespace fw
