#include "rules/cron.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace fw {
namespace {

struct FiresCase {
    const char* expression;
    const char* at;  // local "yyyy-MM-dd HH:mm[:ss]"
    bool fires;
};

// 2024 is a leap year; 2024-03-01 is a Friday, 2024-03-03 a Sunday, 2024-09-13 a Friday.
const FiresCase kFiresCases[] = {
    {"* * * * *", "2024-06-15 13:37:42", true},
    // Month ends and leap days.
    {"0 0 1 * *", "2024-03-01 00:00", true},
    {"0 0 1 * *", "2024-02-29 00:00", false},
    {"0 0 1 * *", "2024-03-01 00:01", false},
    {"0 0 29 2 *", "2024-02-29 00:00", true},
    {"0 0 29 2 *", "2023-03-01 00:00", false},
    {"0 0 28-31 2 *", "2023-02-28 00:00", true},
    {"0 0 31 * *", "2024-04-30 00:00", false},
    {"0 0 31 * *", "2024-05-01 00:00", false},
    {"0 0 31 * *", "2024-03-31 00:00", true},
    {"30 23 31 12 *", "2024-12-31 23:30", true},
    {"30 23 31 12 *", "2025-01-01 23:30", false},
    // Weekdays, by number and by name; Sunday as 0 and as 7.
    {"0 9 * * mon-fri", "2024-03-04 09:00", true},
    {"0 9 * * mon-fri", "2024-03-08 09:00", true},
    {"0 9 * * mon-fri", "2024-03-09 09:00", false},
    {"0 9 * * 0", "2024-03-03 09:00", true},
    {"0 9 * * 7", "2024-03-03 09:00", true},
    {"0 9 * * SUN", "2024-03-03 09:00", true},
    {"0 9 * * 5-7", "2024-03-03 09:00", true},
    {"0 9 * * 5-7", "2024-03-02 09:00", true},
    {"0 9 * * 5-7", "2024-03-07 09:00", false},
    {"0 9 * * 1", "2024-02-26 09:00", true},
    // Day of month and day of week both restricted: either may match.
    {"0 0 13 * fri", "2024-09-13 00:00", true},
    {"0 0 13 * fri", "2024-03-13 00:00", true},
    {"0 0 13 * fri", "2024-03-08 00:00", true},
    {"0 0 13 * fri", "2024-03-07 00:00", false},
    {"0 0 1 3 mon", "2024-03-01 00:00", true},
    {"0 0 1 3 mon", "2024-03-04 00:00", true},
    {"0 0 1 3 mon", "2024-04-01 00:00", false},
    // A day field starting with "*" leaves the choice to the other: both must hold.
    {"0 0 */2 * mon", "2024-03-11 00:00", true},
    {"0 0 */2 * mon", "2024-03-04 00:00", false},
    {"0 0 */2 * mon", "2024-03-13 00:00", false},
    {"0 0 * * *", "2024-03-13 00:00", true},
    // Steps, ranges and lists.
    {"*/15 * * * *", "2024-03-13 10:45", true},
    {"*/15 * * * *", "2024-03-13 10:50", false},
    {"5-10/2 * * * *", "2024-03-13 10:07", true},
    {"5-10/2 * * * *", "2024-03-13 10:06", false},
    {"5-10/2 * * * *", "2024-03-13 10:11", false},
    {"10/20 * * * *", "2024-03-13 10:50", true},
    {"10/20 * * * *", "2024-03-13 10:20", false},
    {"0 8,12-13,18 * * *", "2024-03-13 13:00", true},
    {"0 8,12-13,18 * * *", "2024-03-13 14:00", false},
    {"0 12 * jan,jul *", "2024-07-15 12:00", true},
    {"0 12 * jan,jul *", "2024-08-15 12:00", false},
    {"0 12 * JAN-mar *", "2024-02-29 12:00", true},
    // A leading seconds field narrows seconds only; the minute decides.
    {"30 0 9 * * *", "2024-03-13 09:00:00", true},
    {"30 0 9 * * *", "2024-03-13 09:00:45", true},
    {"30 0 9 * * *", "2024-03-13 09:01:30", false},
    {"*/10 * 9 * * sat", "2024-03-09 09:59:59", true},
    // Shorthands.
    {"@daily", "2024-03-13 00:00", true},
    {"@daily", "2024-03-13 00:01", false},
    {"@weekly", "2024-03-10 00:00", true},
    {"@weekly", "2024-03-11 00:00", false},
    {"@yearly", "2025-01-01 00:00:30", true},
    {"  0   9\t* * *  ", "2024-03-13 09:00", true},
};

TEST(CronSchedule, FiresInTheMinutesItNames) {
    test::ScopedTimeZone tz("Europe/Berlin");
    for (const FiresCase& c : kFiresCases) {
        const CronSchedule schedule = CronSchedule::parse(QString::fromLatin1(c.expression));
        EXPECT_EQ(schedule.firesInMinuteOf(WallTime::at(test::localTime(c.at))), c.fires)
            << c.expression << " at " << c.at;
    }
}

TEST(CronSchedule, ReadsTheLocalWallClock) {
    test::ScopedTimeZone tz("America/New_York");
    // 2024-03-03 23:30 in New York is already Monday 04:30 in UTC.
    const WallTime time = WallTime::at(test::localTime("2024-03-03 23:30:15"));
    EXPECT_EQ(time.weekday, 0);
    EXPECT_EQ(time.day, 3);
    EXPECT_EQ(time.hour, 23);
    EXPECT_EQ(time.minute, 30);
    EXPECT_EQ(time.second, 15);
    EXPECT_TRUE(CronSchedule::parse(QStringLiteral("30 23 * * sun")).firesInMinuteOf(time));
}

TEST(CronSchedule, RejectsWhatDoesNotParse) {
    const char* const bad[] = {
        "",
        "* * * *",
        "* * * * * * *",
        "60 * * * *",
        "* 24 * * *",
        "* * 0 * *",
        "* * 32 * *",
        "* * * 0 *",
        "* * * 13 *",
        "* * * * 8",
        "*/0 * * * *",
        "5-1 * * * *",
        "a * * * *",
        "* * * foo *",
        "1,,2 * * * *",
        "@reboot",
        "-1 * * * *",
        "* * * * mon-",
        "L * * * *",
        "+5 * * * *",
        "1/ * * * *",
        "* * * * monday",
        "61 * * * * *",
        "99999999999 * * * *",
        // Digits only: no blank of another script beside them, no digit of another script.
        "5\u2003 * * * *",
        "*/\u00a05 * * * *",
        "\u0663 * * * *",
    };
    std::vector<QString> expressions;
    for (const char* expression : bad) {
        expressions.push_back(QString::fromUtf8(expression));
    }
    // What follows a NUL character counts too.
    expressions.push_back(QString::fromUtf8("6\0* * * * *", 11));
    for (const QString& expression : expressions) {
        try {
            CronSchedule::parse(expression);
            ADD_FAILURE() << "parsed: \"" << expression.toStdString() << "\"";
        } catch (const CronFormatException& error) {
            EXPECT_NE(std::string(error.what()).find("Invalid cron expression"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace fw
