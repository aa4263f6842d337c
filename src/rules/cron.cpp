/*
 * Turns cron text into bit sets once, so that asking whether a schedule fires in a given minute
 * takes only a few bit lookups on a WallTime. CronSchedule::parse expands an @ shorthand, splits
 * the text at blanks and hands each field with its FieldRange to a FieldParser, whose 64-bit
 * result is narrowed into the schedule's own sets. Parse errors go through fail, which throws, so
 * a schedule returned by parse is complete. Matching reads those sets and the time passed in, not
 * the clock.
 */
#include "rules/cron.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>

namespace fw {

WallTime WallTime::at(Micros micros) {
    const QDateTime local = toLocalDateTime(micros);
    const QDate date = local.date();
    const QTime clock = local.time();
    WallTime time;
    time.year = date.year();
    time.month = date.month();
    time.day = date.day();
    // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0 and leaves the other days
    // as they are, which is cron's numbering.
    time.weekday = date.dayOfWeek() % 7;
    time.hour = clock.hour();
    time.minute = clock.minute();
    time.second = clock.second();
    return time;
}

namespace {

constexpr std::array<const char*, 12> kMonthNames = {"jan", "feb", "mar", "apr", "may", "jun",
                                                     "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr std::array<const char*, 7> kWeekdayNames = {"sun", "mon", "tue", "wed",
                                                      "thu", "fri", "sat"};

// The limits of one field and, for months and weekdays, the names it accepts. min is also the
// offset of the bit set: bit 0 stands for min, so day 1 is bit 0 until parse shifts it.
struct FieldRange {
    const char* name;
    int min;
    int max;
    const char* const* names = nullptr;  // names[i] stands for min + i
    int nameCount = 0;
};

constexpr FieldRange kSecondRange{"second", 0, 59};
constexpr FieldRange kMinuteRange{"minute", 0, 59};
constexpr FieldRange kHourRange{"hour", 0, 23};
constexpr FieldRange kDayRange{"day of month", 1, 31};
constexpr FieldRange kMonthRange{"month", 1, 12, kMonthNames.data(), 12};
// 7 is Sunday as well as 0; it is folded onto 0 after parsing.
constexpr FieldRange kWeekdayRange{"day of week", 0, 7, kWeekdayNames.data(), 7};

// Both texts go into one arg call, so a "%2" typed by the user in the expression is not taken for
// a placeholder.
[[noreturn]] void fail(const QString& expression, const QString& why) {
    throw CronFormatException(
        QStringLiteral("Invalid cron expression \"%1\": %2").arg(expression, why).toStdString());
}

// Parses one field. It keeps references only, so the expression and the range must outlive it;
// parse uses it as a temporary within a single statement.
class FieldParser {
public:
    FieldParser(const QString& expression, const FieldRange& range)
        : m_expression(expression), m_range(range) {}

    // Bit i set means the value min + i fires.
    std::bitset<64> parse(const QString& field) const {
        std::bitset<64> bits;
        // Empty parts are kept by this split, so "1,,2" and a trailing comma reach addItem as an
        // empty item and fail there.
        const QStringList items = field.split(u',');
        for (const QString& item : items) {
            addItem(item, bits);
        }
        return bits;
    }

private:
    void addItem(const QString& item, std::bitset<64>& bits) const {
        if (item.isEmpty()) {
            fail(m_expression,
                 QStringLiteral("empty list entry in the %1 field").arg(m_range.name));
        }
        QString range = item;
        int step = 1;
        const qsizetype slash = item.indexOf(u'/');
        bool stepped = false;
        if (slash >= 0) {
            range = item.left(slash);
            // Everything after the first slash must be a number, so "1/2/3" fails on "2/3".
            step = number(item.mid(slash + 1));
            stepped = true;
            // A step of 0 would keep the loop below from ever ending.
            if (step < 1) {
                fail(m_expression, QStringLiteral("step \"%1\" in the %2 field must be at least 1")
                                       .arg(item.mid(slash + 1), m_range.name));
            }
        }
        int first = m_range.min;
        int last = m_range.max;
        if (range == u"*") {
            // the whole field
        } else {
            const qsizetype dash = range.indexOf(u'-');
            if (dash >= 0) {
                first = value(range.left(dash));
                last = value(range.mid(dash + 1));
                // Names are compared as numbers: "fri-sun" is 5 to 0 and fails, while "fri-7" is 5
                // to 7 and gives Friday to Sunday.
                if (first > last) {
                    fail(m_expression, QStringLiteral("range \"%1\" in the %2 field runs backwards")
                                           .arg(range, m_range.name));
                }
            } else {
                first = value(range);
                // "a/n" runs from a to the end of the field; a lone value is just itself.
                last = stepped ? m_range.max : first;
            }
        }
        // "10/15" in the minute field sets 10, 25, 40 and 55. A step larger than the range leaves
        // just the first value, and the four-digit limit on numbers keeps v far from overflow.
        for (int v = first; v <= last; v += step) {
            bits.set(static_cast<std::size_t>(v - m_range.min));
        }
    }

    // A plain non-negative number of at most four ASCII digits, or fails. toInt alone reads
    // "6\0*" as 6: it stops at a NUL character.
    int number(const QString& text) const {
        const bool digitsOnly =
            std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        bool ok = false;
        const int n = text.toInt(&ok);
        // toInt also takes a sign, which the digit test refuses; an empty text passes that test,
        // since all_of holds for no characters, and is refused here.
        if (!ok || text.isEmpty() || !digitsOnly || text.size() > 4) {
            fail(m_expression,
                 QStringLiteral("\"%1\" in the %2 field is not a number").arg(text, m_range.name));
        }
        return n;
    }

    // A name or a number within the field's range, or fails. Names are tried first, in any letter
    // case: "mar" is at index 2 of a field starting at 1, so it gives 3.
    int value(const QString& text) const {
        for (int i = 0; i < m_range.nameCount; ++i) {
            if (text.compare(QLatin1String(m_range.names[i]), Qt::CaseInsensitive) == 0) {
                return m_range.min + i;
            }
        }
        const int n = number(text);
        if (n < m_range.min || n > m_range.max) {
            fail(m_expression, QStringLiteral("%1 is outside the %2 field's %3 to %4")
                                   .arg(n)
                                   .arg(m_range.name)
                                   .arg(m_range.min)
                                   .arg(m_range.max));
        }
        return n;
    }

    const QString& m_expression;
    const FieldRange& m_range;
};

// Copies the lowest N bits and drops the rest; N must not exceed 64.
template <std::size_t N>
std::bitset<N> narrow(const std::bitset<64>& bits) {
    std::bitset<N> out;
    for (std::size_t i = 0; i < N; ++i) {
        out[i] = bits[i];
    }
    return out;
}

std::optional<QString> shorthand(const QString& text) {
    static const std::array<std::pair<const char*, const char*>, 7> kShorthands = {{
        {"@yearly", "0 0 1 1 *"},
        {"@annually", "0 0 1 1 *"},
        {"@monthly", "0 0 1 * *"},
        {"@weekly", "0 0 * * 0"},
        {"@daily", "0 0 * * *"},
        {"@midnight", "0 0 * * *"},
        {"@hourly", "0 * * * *"},
    }};
    for (const auto& [name, fields] : kShorthands) {
        if (text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            return QString::fromLatin1(fields);
        }
    }
    return std::nullopt;
}

}  // namespace

CronSchedule CronSchedule::parse(const QString& expression) {
    const QString trimmed = expression.trimmed();
    QString text = trimmed;
    // The expansions have five fields and go through the same parsing as typed text. Errors still
    // quote the expression as it was given.
    if (text.startsWith(u'@')) {
        const auto expanded = shorthand(text);
        if (!expanded) {
            fail(expression, QStringLiteral("unknown shorthand \"%1\"").arg(text));
        }
        text = *expanded;
    }
    static const QRegularExpression kBlanks(QStringLiteral("\\s+"));
    QStringList fields = text.split(kBlanks, Qt::SkipEmptyParts);
    if (fields.size() != 5 && fields.size() != 6) {
        fail(expression,
             QStringLiteral("expected 5 fields (or 6 with seconds), found %1").arg(fields.size()));
    }
    CronSchedule schedule;
    if (fields.size() == 6) {
        // takeFirst removes the seconds, so that fields[0] is the minute field in both forms.
        schedule.m_seconds =
            narrow<60>(FieldParser(expression, kSecondRange).parse(fields.takeFirst()));
    } else {
        schedule.m_seconds.set(0);
    }
    schedule.m_minutes = narrow<60>(FieldParser(expression, kMinuteRange).parse(fields[0]));
    schedule.m_hours = narrow<24>(FieldParser(expression, kHourRange).parse(fields[1]));
    // Day numbers start at 1; bit 0 stays clear.
    schedule.m_days = narrow<32>(FieldParser(expression, kDayRange).parse(fields[2]) << 1);
    // Shifted like the days: January is bit 0 from the parser and bit 1 here, so matching can
    // index by the month number itself.
    schedule.m_months = narrow<13>(FieldParser(expression, kMonthRange).parse(fields[3]) << 1);
    const std::bitset<64> weekdays = FieldParser(expression, kWeekdayRange).parse(fields[4]);
    // The parser's set has eight weekday bits, 0 to 7; narrowing drops bit 7, which is why it is
    // read from the wide set and folded onto Sunday afterwards.
    schedule.m_weekdays = narrow<7>(weekdays);
    if (weekdays[7]) {
        schedule.m_weekdays.set(0);
    }
    schedule.m_daysRestricted = !fields[2].startsWith(u'*');
    schedule.m_weekdaysRestricted = !fields[4].startsWith(u'*');
    return schedule;
}

bool CronSchedule::firesInMinuteOf(const WallTime& time) const {
    // The bit sets are indexed without a range check, so the time must keep to the ranges given in
    // WallTime.
    if (!m_minutes[static_cast<std::size_t>(time.minute)] ||
        !m_hours[static_cast<std::size_t>(time.hour)] ||
        !m_months[static_cast<std::size_t>(time.month)]) {
        return false;
    }
    const bool dayMatches = m_days[static_cast<std::size_t>(time.day)];
    const bool weekdayMatches = m_weekdays[static_cast<std::size_t>(time.weekday)];
    if (m_daysRestricted && m_weekdaysRestricted) {
        return dayMatches || weekdayMatches;
    }
    return dayMatches && weekdayMatches;
}

}  // namespace fw
