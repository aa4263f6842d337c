// Cron expressions and times of day come from rule text. Parsing never crashes, and an accepted
// expression fires in exactly the minutes that a plain, set-based reading of the same syntax
// says, over the days and minutes that the input picks.

#include "rules/cron.h"
#include "rules/rule.h"

#include "fuzz_support.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>

#include <array>
#include <optional>
#include <set>

namespace {

// The reference: each field read into the set of values it allows, with no bit tricks.
struct Field {
    int min;
    int max;
    // names[i] stands for the value min + i. Entries from `nameCount` on are null, so loops must
    // stop there.
    std::array<const char*, 12> names{};
    int nameCount = 0;
};

const Field kSeconds{0, 59};
const Field kMinutes{0, 59};
const Field kHours{0, 23};
const Field kDays{1, 31};
const Field kMonths{
    1,
    12,
    {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"},
    12};
// Both 0 and 7 mean Sunday, but "sun" yields 0. A 7 stays in the set as it is, and
// `Reference::fires` matches it to weekday 0.
const Field kWeekdays{0, 7, {"sun", "mon", "tue", "wed", "thu", "fri", "sat"}, 7};

// Takes ASCII digits only, so signs, spaces and empty text are refused. The limit of four
// characters keeps n at 9999 or below, so it cannot overflow; "0005" reads as 5, "00005" is
// refused.
std::optional<int> plainNumber(const QString& text) {
    if (text.isEmpty() || text.size() > 4) {
        return std::nullopt;
    }
    int n = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

// Names are tried before numbers and ignore case: "MAR" in the month field is index 2, so 1 + 2 =
// 3. Numbers must lie within the field's inclusive bounds.
std::optional<int> fieldValue(const QString& text, const Field& field) {
    for (int i = 0; i < field.nameCount; ++i) {
        if (text.compare(QLatin1String(field.names[static_cast<std::size_t>(i)]),
                         Qt::CaseInsensitive) == 0) {
            return field.min + i;
        }
    }
    const auto n = plainNumber(text);
    if (!n || *n < field.min || *n > field.max) {
        return std::nullopt;
    }
    return n;
}

// One bad item refuses the whole field. Empty parts are kept by the split, so "1,,2" fails on its
// middle item; overlapping items merge in the set.
std::optional<std::set<int>> readField(const QString& text, const Field& field) {
    std::set<int> values;
    for (const QString& item : text.split(u',')) {
        const qsizetype slash = item.indexOf(u'/');
        const QString range = slash < 0 ? item : item.left(slash);
        int step = 1;
        if (slash >= 0) {
            const auto n = plainNumber(item.mid(slash + 1));
            // A step of 0 would keep the loop below from ever ending. A step larger than the range
            // is accepted and leaves just the first value.
            if (!n || *n < 1) {
                return std::nullopt;
            }
            step = *n;
        }
        int first = field.min;
        int last = field.max;
        if (range != u"*") {
            const qsizetype dash = range.indexOf(u'-');
            const auto a = fieldValue(dash < 0 ? range : range.left(dash), field);
            const auto b = dash < 0 ? a : fieldValue(range.mid(dash + 1), field);
            // Ranges do not wrap around: "fri-mon" is 5-1 and is refused.
            if (!a || !b || *a > *b) {
                return std::nullopt;
            }
            first = *a;
            // A lone value stands for itself, but with a step it runs to the field's end. In the
            // minutes field "5" gives 5, "5/20" gives 5, 25, 45, and "5-30/20" gives 5, 25.
            last = dash < 0 && slash < 0 ? *a : (dash < 0 ? field.max : *b);
        }
        for (int v = first; v <= last; v += step) {
            values.insert(v);
        }
    }
    return values;
}

struct Reference {
    std::set<int> minutes, hours, days, months, weekdays;
    bool daysRestricted = false;
    bool weekdaysRestricted = false;

    bool fires(const fw::WallTime& t) const {
        if (!minutes.count(t.minute) || !hours.count(t.hour) || !months.count(t.month)) {
            return false;
        }
        const bool day = days.count(t.day) > 0;
        const bool weekday = weekdays.count(t.weekday) > 0 || (t.weekday == 0 && weekdays.count(7));
        return daysRestricted && weekdaysRestricted ? day || weekday : day && weekday;
    }
};

std::optional<Reference> readReference(const QString& expression) {
    QString text = expression.trimmed();
    const auto is = [&text](const char* name) {
        return text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    // Shorthands are rewritten as five fields and then read like any other expression; an unknown
    // word after "@" is refused.
    if (is("@yearly") || is("@annually")) {
        text = QStringLiteral("0 0 1 1 *");
    } else if (is("@monthly")) {
        text = QStringLiteral("0 0 1 * *");
    } else if (is("@weekly")) {
        text = QStringLiteral("0 0 * * 0");
    } else if (is("@daily") || is("@midnight")) {
        text = QStringLiteral("0 0 * * *");
    } else if (is("@hourly")) {
        text = QStringLiteral("0 * * * *");
    } else if (text.startsWith(u'@')) {
        return std::nullopt;
    }
    QStringList fields = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (fields.size() == 6) {
        // A sixth field in front holds seconds. It must be valid but is then dropped, since the
        // comparison is by minute: "30 0 12 * * *" is checked as "0 12 * * *".
        if (!readField(fields.takeFirst(), kSeconds)) {
            return std::nullopt;
        }
    }
    if (fields.size() != 5) {
        return std::nullopt;
    }
    Reference r;
    const auto minutes = readField(fields[0], kMinutes);
    const auto hours = readField(fields[1], kHours);
    const auto days = readField(fields[2], kDays);
    const auto months = readField(fields[3], kMonths);
    const auto weekdays = readField(fields[4], kWeekdays);
    if (!minutes || !hours || !days || !months || !weekdays) {
        return std::nullopt;
    }
    r.minutes = *minutes;
    r.hours = *hours;
    r.days = *days;
    r.months = *months;
    r.weekdays = *weekdays;
    r.daysRestricted = !fields[2].startsWith(u'*');
    r.weekdaysRestricted = !fields[4].startsWith(u'*');
    return r;
}

fw::WallTime wallTime(const QDate& date, int minuteOfDay) {
    fw::WallTime t;
    t.year = date.year();
    t.month = date.month();
    t.day = date.day();
    // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0 and leaves the other days
    // alone.
    t.weekday = date.dayOfWeek() % 7;
    t.hour = minuteOfDay / 60;
    t.minute = minuteOfDay % 60;
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first two bytes pick the dates and the minute checked; the rest is the expression.
    const std::uint16_t pick = size >= 2 ? static_cast<std::uint16_t>(data[0] << 8 | data[1]) : 0;
    const QString expression =
        fw::fuzz::text(size >= 2 ? data + 2 : data, size >= 2 ? size - 2 : 0);

    // The result is dropped; this only checks that reading arbitrary text as a time and writing it
    // back does not crash.
    fw::Timestamp::fromText(expression).toText();

    std::optional<fw::CronSchedule> schedule;
    try {
        // A `CronFormatException` is the expected refusal and leaves `schedule` empty. Any other
        // exception escapes and ends the run as a failure.
        schedule = fw::CronSchedule::parse(expression);
    } catch (const fw::CronFormatException&) {
    }
    const std::optional<Reference> reference = readReference(expression);
    // Checked in both directions, so accepting too much fails like accepting too little. Past the
    // return below, both optionals hold a value.
    fw::fuzz::require(schedule.has_value() == reference.has_value(),
                      "the parser and the reference disagree on whether the expression is valid");
    if (!schedule) {
        return 0;
    }
    // Every minute of one day, and one minute of every day of a year (a leap year or not).
    const int year = 2000 + pick % 64;
    // In a common year, offset 365 lands on 1 January of the next one: pick = 365 gives 2045 and
    // the day 2046-01-01. That is still a valid date to compare.
    const QDate day = QDate(year, 1, 1).addDays(pick % 366);
    for (int minute = 0; minute < 24 * 60; ++minute) {
        const fw::WallTime t = wallTime(day, minute);
        fw::fuzz::require(schedule->firesInMinuteOf(t) == reference->fires(t),
                          "the schedule and the reference disagree on a minute of a day");
    }
    const int minute = pick % (24 * 60);
    // Ends when the date leaves the year, so it covers 365 or 366 days, with 29 February in leap
    // years.
    for (QDate d(year, 1, 1); d.year() == year; d = d.addDays(1)) {
        const fw::WallTime t = wallTime(d, minute);
        fw::fuzz::require(schedule->firesInMinuteOf(t) == reference->fires(t),
                          "the schedule and the reference disagree on a day of a year");
    }
    return 0;
}
