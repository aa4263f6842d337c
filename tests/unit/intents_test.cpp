/*
 * Follows a link from received text to stored intent: which texts are accepted, how LinkIntake
 * records and announces them, how labels and status change, and which snooze times are offered.
 * Tests that compare times set the clock with ScopedClock, and the snooze tests fix the time zone
 * too, so the expected values do not depend on when or where they run. Store tests use a database
 * file in a temporary folder and read the records back. LinkIntake writes at once but its
 * subscribers hear of it through the event loop, so the events must be processed before the
 * received ids are compared.
 */
#include "core/console.h"
#include "intents/intake_store.h"
#include "intents/link_intake.h"
#include "intents/snooze_time.h"
#include "intents/url_intent.h"
#include "intents/url_intent_store.h"
#include "store/database.h"
#include "support/test_env.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace fw {
namespace {

TEST(URLIntentTest, LabelsStayDistinctInFirstOrderAndAbsentDiffersFromEmpty) {
    URLIntent intent(QStringLiteral("https://x"));
    // Removing from absent labels leaves them absent and does not create an empty list.
    intent.removeLabel({QStringLiteral("a")});
    EXPECT_EQ(intent.labels, std::nullopt);
    // Adding nothing still turns absent labels into an empty list, which is a different value.
    intent.addLabel({});
    EXPECT_EQ(intent.labels, QStringList());
    // The second "a" is dropped and the first keeps its place.
    intent.addLabel({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")});
    EXPECT_EQ(intent.labels, (QStringList{"a", "b"}));
    intent.removeLabel({QStringLiteral("c"), QStringLiteral("A")});  // exact comparison
    EXPECT_EQ(intent.labels, (QStringList{"a", "b"}));
    intent.removeLabel({QStringLiteral("a")});
    EXPECT_EQ(intent.labels, (QStringList{"b"}));
}

TEST(URLIntentTest, StatusTransitions) {
    // Must be in place before the intent is built, as the intent takes its creation time from this
    // clock.
    test::ScopedClock clock(1000);
    URLIntent intent(QStringLiteral("https://x"));
    EXPECT_EQ(intent.status, URLIntentStatus::pending);
    EXPECT_EQ(intent.created, 1000);

    clock.set(2000);
    intent.snoozeTime(5000);
    EXPECT_EQ(intent.status, URLIntentStatus::scheduled);
    intent.markSeen();
    EXPECT_EQ(intent.status, URLIntentStatus::seen);
    EXPECT_EQ(intent.lastOpened, 2000);
    EXPECT_EQ(intent.snoozedUntil, 5000);  // opening does not clear it

    // Dismissed is sticky: the markSeen at 3000 moves lastOpened forward but leaves the status and
    // the dismissal time of 2000 alone.
    intent.dismiss();
    clock.set(3000);
    intent.markSeen();
    EXPECT_EQ(intent.status, URLIntentStatus::dismissed);
    EXPECT_EQ(intent.lastOpened, 3000);
    EXPECT_EQ(intent.lastDismissed, 2000);

    // Set by hand, since markSeen does not lead out of dismissed. Snoozing until nothing then
    // clears the time and makes the intent pending again.
    intent.status = URLIntentStatus::seen;
    intent.snoozeTime(std::nullopt);
    EXPECT_EQ(intent.status, URLIntentStatus::pending);
    EXPECT_EQ(intent.snoozedUntil, std::nullopt);
}

TEST(URLIntentTest, CloneIsUnstoredWithIndependentLabels) {
    QTemporaryDir dir;
    Database db(dir.path() + QStringLiteral("/f.sqlite"));
    URLIntent intent(QStringLiteral("https://x"));
    intent.addLabel({QStringLiteral("a")});
    intent.title = QStringLiteral("t");
    URLIntentAction entry;
    entry.action = URLIntentActions::opened;
    // The intent goes through the store first; on one that never did, a false isStored() would say
    // nothing about clone.
    intent_store::recordAction(db, intent, entry);

    URLIntent copy = intent.clone();
    EXPECT_FALSE(copy.isStored());
    EXPECT_EQ(copy.title, intent.title);
    EXPECT_EQ(copy.created, intent.created);
    // A label added to the copy must not reach the original, so the two may not share one list.
    copy.addLabel({QStringLiteral("b")});
    EXPECT_EQ(intent.labels, QStringList{QStringLiteral("a")});
}

TEST(LinkIntakeTest, AcceptsWhatABrowserOpensAndDiscardsWhatIsBroken) {
    // Being a map, it runs the cases in the order of their texts, not as listed, and a text
    // entered twice would be checked only once.
    const std::map<QString, bool> cases = {
        {QStringLiteral("https://example.org/a?b=c#d"), true},
        {QStringLiteral("HTTPS://Example.org"), true},
        {QStringLiteral("Http://example.org"), true},
        {QStringLiteral("file:///home/user/a.html"), true},
        {QStringLiteral("file://host/share/a.html"), true},
        {QStringLiteral("http://[::1]:8080/"), true},
        {QStringLiteral("http://[::ffff:1.2.3.4]/"), true},
        // Characters a link should escape but that browsers take as they are.
        {QStringLiteral("https://fonts.example/css?family=Roboto|Open+Sans"), true},
        {QStringLiteral("https://example.org/{id}"), true},
        {QStringLiteral("https://example.org/100%"), true},
        {QStringLiteral("https://example.org/a^b"), true},
        {QStringLiteral("https://example.org/say?q=\"hi\""), true},
        {QStringLiteral("https://example.org/a b"), true},
        {QStringLiteral("https://example.org/a\tb"), true},
        {QStringLiteral("https://example.org/`x`<y>"), true},
        // Shortened and hexadecimal IPv4 forms are addresses too.
        {QStringLiteral("http://127.1/"), true},
        {QStringLiteral("http://0x7f.0.0.1/"), true},
        {QStringLiteral("http://1.2.3.4./"), true},
        {QStringLiteral("http://a1.example.123x/"), true},
        // Not a web or file link, or no authority.
        {QStringLiteral("mailto:someone@example.org"), false},
        {QStringLiteral("example.org/path"), false},
        {QStringLiteral("C:\\Users\\a.html"), false},
        {QStringLiteral("C:/Users/a.html"), false},
        {QStringLiteral(""), false},
        {QStringLiteral("ftp://example.org/file"), false},
        {QStringLiteral("http:/example.org/path"), false},
        {QStringLiteral("javascript://%0aalert(1)"), false},
        // Structurally broken.
        {QStringLiteral("http://example.org:99999/"), false},
        {QStringLiteral("http://example.org:8o/"), false},
        {QStringLiteral("http://exa mple.org/"), false},
        {QStringLiteral("https://exa<mple.org/"), false},
        {QStringLiteral("http://[::1/"), false},
        {QStringLiteral("https://"), false},
        {QStringLiteral("https:///x"), false},
        {QStringLiteral("https://user@/x"), false},
        {QStringLiteral("https://:443/x"), false},
        {QStringLiteral("http://999.999.999.999/"), false},
        {QStringLiteral("http://256.1.1.1/"), false},
        {QStringLiteral("http://1.2.3.4.5/"), false},
        {QStringLiteral("http://08.1.1.1/"), false},
        {QStringLiteral("http://name.example.123/"), false},
        {QStringLiteral("file://999.999.999.999/x"), false},
    };
    for (const auto& [text, accepted] : cases) {
        EXPECT_EQ(isAcceptableLink(text), accepted) << text.toStdString();
    }
}

TEST(LinkIntakeTest, ALinkIsReadWithItsEscapesAsWritten) {
    // A stray "%" is taken as itself without touching the escapes around it.
    const auto url = parseLink(QStringLiteral("https://example.org/a%20b/100%?q=50%25%&r=%zz"));
    ASSERT_TRUE(url.has_value());
    // %20 is a valid escape and stays, while the "%" that ends the path has no digits after it and
    // becomes %25.
    EXPECT_EQ(url->path(QUrl::FullyEncoded), u"/a%20b/100%25");
    // The first %25 is kept as it is. The "%" before "&" and the one before "zz" start no escape,
    // so each gains its own 25.
    EXPECT_EQ(url->query(QUrl::FullyEncoded), u"q=50%25%25&r=%25zz");
    EXPECT_EQ(url->path(), u"/a b/100%");
    // The intent's parsed url is the same reading, so rules see every accepted link.
    const URLIntent intent(QStringLiteral("https://fonts.example/css?family=Roboto|Open+Sans"));
    ASSERT_TRUE(intent.urlAsUrl().has_value());
    // Compared in decoded form, as the QUrl may hold the pipe either plain or escaped.
    EXPECT_EQ(intent.urlAsUrl()->query(QUrl::FullyDecoded), u"family=Roboto|Open+Sans");
}

TEST(LinkIntakeTest, WritesAcceptedLinksUnchangedAndOneLinePerDiscard) {
    QTemporaryDir folder;
    StoreHandle store(folder.path() + QStringLiteral("/forkwise.sqlite"));
    IncomingURLQueue incoming;
    LinkIntake intake(store, incoming);
    auto& queue = incoming.queue;
    std::vector<std::int64_t> received;
    // Subscribed before the first link is queued, so no announcement can be missed; the ids are
    // kept in order of arrival.
    Subscription subscription =
        queue.subscribe(nullptr, [&](const std::int64_t& id) { received.push_back(id); });
    // Everything printed until GetCapturedStderr is compared as a whole, which also shows that
    // accepted links print nothing.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(intake.queueUrl(QStringLiteral("HTTPS://Example.org/A"), QStringLiteral("pid 1")));
    EXPECT_FALSE(intake.queueUrl(QStringLiteral("mailto:x@y")));
    // A discarded text cannot write a console line of its own.
    EXPECT_FALSE(intake.queueUrl(QStringLiteral("http://\nDiscarding nothing\r\x1b[2K\u2028")));
    // The same link again is accepted and gets a record of its own, with its own sender; nothing
    // is merged.
    EXPECT_TRUE(intake.queueUrl(QStringLiteral("HTTPS://Example.org/A"), QStringLiteral("pid 2")));
    const std::string err = testing::internal::GetCapturedStderr();
    // Two discards, two lines: the newline, carriage return, escape character and line separator
    // inside the second text are printed as visible escapes.
    EXPECT_EQ(err,
              "Discarding mailto:x@y\n"
              "Discarding http://\\nDiscarding nothing\\r\\x1B[2K\\u2028\n");
    // Written before anyone is told: the records are there at once.
    const auto records = intake_store::all(store.database());
    // Stops the test here if the count is wrong, as the lines below index both records.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].url, QStringLiteral("HTTPS://Example.org/A"));
    EXPECT_EQ(records[0].sender, QStringLiteral("pid 1"));
    EXPECT_EQ(records[1].url, QStringLiteral("HTTPS://Example.org/A"));
    EXPECT_EQ(records[1].sender, QStringLiteral("pid 2"));
    ASSERT_TRUE(test::processEventsUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (std::vector<std::int64_t>{records[0].id, records[1].id}));
}

TEST(ConsoleTest, ControlCharactersAreEscapedAndTheRestKept) {
    // The row of control characters gives its length of 6 because it starts with a null character,
    // which would otherwise end the text. A backslash is not escaped itself, as the path in the
    // first row shows, so the output cannot be turned back without doubt.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("plain C:\\path \u00e9\u4e2d"),
         QStringLiteral("plain C:\\path \u00e9\u4e2d")},
        {QStringLiteral("a\nb\r\tc"), QStringLiteral("a\\nb\\r\\tc")},
        {QString::fromUtf16(u"\u0000\u001f\u007f\u0085\u009f\u00a0", 6),
         QStringLiteral("\\x00\\x1F\\x7F\\x85\\x9F\u00a0")},
        {QStringLiteral("\u2028\u2029"), QStringLiteral("\\u2028\\u2029")},
        {QString(), QString()},
    };
    for (const auto& [text, escaped] : cases) {
        EXPECT_EQ(escapeControlCharacters(text), escaped) << text.toStdString();
    }
}

// Snooze times, in a zone with DST: Europe/Berlin.
class SnoozeTimesTest : public ::testing::Test {
protected:
    // A member of the fixture, so the zone holds for the whole of each test, both when local times
    // are read and when results are formatted.
    test::ScopedTimeZone tz{"Europe/Berlin"};

    // Computes the options as if it were `now` in local time and returns them as label to
    // formatted time. The clock is replaced only during the call. The map loses the order of the
    // options, so a test of the order has to call snoozeTimes itself.
    std::map<QString, QString> at(const char* now) {
        test::ScopedClock clock(test::localTime(now));
        std::map<QString, QString> out;
        for (const SnoozeTime& time : snoozeTimes()) {
            out[time.label] =
                toLocalDateTime(time.time).toString(QStringLiteral("yyyy-MM-dd HH:mm ddd"));
        }
        return out;
    }
};

TEST_F(SnoozeTimesTest, NamedTimesFromAWednesdayMorning) {
    test::ScopedClock clock(test::localTime("2026-12-16 10:07:45"));  // a Wednesday
    const auto times = snoozeTimes();
    // Guards the access to entry 13 below.
    ASSERT_EQ(times.size(), 14u);
    EXPECT_EQ(times[0].label, QStringLiteral("In 15 minutes"));
    EXPECT_EQ(times[13].label, QStringLiteral("5pm Saturday"));
    auto list = at("2026-12-16 10:07:45");
    // The format stops at minutes, so the 45 seconds do not show. A label that is not offered
    // would give an empty string here and fail the comparison.
    EXPECT_EQ(list["In 15 minutes"], "2026-12-16 10:22 Wed");
    EXPECT_EQ(list["In 1 hour"], "2026-12-16 11:07 Wed");
    // Still offered at 10:07, although it already lies in the past.
    EXPECT_EQ(list["9am Today"], "2026-12-16 09:00 Wed");
    EXPECT_EQ(list["Midday Tomorrow"], "2026-12-17 12:00 Thu");
    EXPECT_EQ(list["9am Monday"], "2026-12-21 09:00 Mon");
    EXPECT_EQ(list["5pm Saturday"], "2026-12-19 17:00 Sat");
}

TEST_F(SnoozeTimesTest, WeekdayAndDayBoundaries) {
    struct Case {
        const char* now;
        const char* label;
        const char* expected;
    };
    // A weekday's name never means today: on Monday the 21st, "9am Monday" is the 28th. The named
    // times follow the calendar and not a count of hours: 24 hours after 00:30 on the 25-hour day
    // is 23:30 of the same day, yet tomorrow must be the 26th. "In 15 minutes" counts real time,
    // so 01:50 leads to 03:05 when the hour from 02:00 is skipped.
    const Case cases[] = {
        {"2026-12-20 10:00", "9am Monday", "2026-12-21 09:00 Mon"},  // Sunday: tomorrow
        {"2026-12-20 10:00", "9am Tomorrow", "2026-12-21 09:00 Mon"},
        {"2026-12-21 10:00", "9am Monday", "2026-12-28 09:00 Mon"},    // Monday: next week
        {"2026-12-19 10:00", "9am Saturday", "2026-12-26 09:00 Sat"},  // Saturday: next week
        {"2026-12-18 10:00", "9am Saturday", "2026-12-19 09:00 Sat"},  // Friday: tomorrow
        {"2026-12-16 23:50", "In 15 minutes", "2026-12-17 00:05 Thu"},
        {"2026-12-16 23:50", "9am Tomorrow", "2026-12-17 09:00 Thu"},
        {"2026-12-31 12:00", "9am Tomorrow", "2027-01-01 09:00 Fri"},
        // Clocks go back at 03:00 on 2026-10-25: that day has 25 hours.
        {"2026-10-25 00:30", "9am Tomorrow", "2026-10-26 09:00 Mon"},
        {"2026-10-25 00:30", "9am Today", "2026-10-25 09:00 Sun"},
        {"2026-10-24 23:30", "9am Tomorrow", "2026-10-25 09:00 Sun"},
        // Clocks go forward at 02:00 on 2026-03-29: that day has 23 hours.
        {"2026-03-28 23:30", "9am Tomorrow", "2026-03-29 09:00 Sun"},
        {"2026-03-29 01:50", "In 15 minutes", "2026-03-29 03:05 Sun"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(at(c.now)[QString::fromLatin1(c.label)], c.expected) << c.now << " " << c.label;
    }
}

TEST_F(SnoozeTimesTest, SnoozeUrlRecordsTheChosenOptionAndThePastIsAllowed) {
    QTemporaryDir dir;
    Database db(dir.path() + QStringLiteral("/f.sqlite"));
    URLIntent intent(QStringLiteral("https://x"));
    // The time 42 lies long in the past and does not match the label; both are stored as given.
    snoozeUrl(db, intent, 42, QStringLiteral("9am Today"));
    // Read back from the database, so the checks below cover what was written and not just the
    // object in memory.
    const auto storedIntent = intent_store::findById(db, intent.id);
    EXPECT_EQ(storedIntent->status, URLIntentStatus::scheduled);
    EXPECT_EQ(storedIntent->snoozedUntil, 42);
    const auto actions = intent_store::actionsOf(db, intent.id);
    // One snooze leaves exactly one entry in the history, carrying both the time and the chosen
    // label.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].action, URLIntentActions::scheduled);
    EXPECT_EQ(actions[0].snoozedUntil, 42);
    EXPECT_EQ(actions[0].snoozeOption, QStringLiteral("9am Today"));
}

}  // namespace
}  // namespace fw
