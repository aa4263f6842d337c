/*
 * Checks the figures counted from the stored links: totals by status, the most used labels and
 * openers, and outcomes per local day, along with the text for a percentage. The store tests write
 * links to a database in a temporary directory and count them against a fixed noon in Berlin, so
 * that the day limits are known. The last test covers the source that keeps such figures current:
 * it recounts while active when the store changes, and catches up when activated again.
 */
#include "models/link_stats.h"
#include "intents/url_intent.h"
#include "intents/url_intent_store.h"
#include "store/database.h"
#include "support/qt_print.h"
#include "support/test_env.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace fw {

// Lets GoogleTest print a label as "work" x2 when a comparison fails. It finds this function
// through the namespace of its argument, so it has to stay outside the unnamed namespace below.
void PrintTo(const LabelCount& label, std::ostream* os) {
    *os << '"' << label.label.toStdString() << "\" x" << label.count;
}

namespace {

using Status = URLIntentStatus;

TEST(LinkStatsTest, PercentagesHaveOneDecimalWithHalvesRoundedUp) {
    struct Case {
        std::int64_t count;
        std::int64_t total;
        const char* expected;
    };
    // 1 of 16 is 6.25%, which becomes 6.3; rounding halves to the even digit would give 6.2. 1 of
    // 2001 is just under 0.05% and so falls to 0.0. A total of zero gives an empty text instead of
    // a division.
    const Case cases[] = {
        {1, 3, "33.3% of total"},   {2, 3, "66.7% of total"},
        {0, 3, "0.0% of total"},    {1, 16, "6.3% of total"},
        {3, 16, "18.8% of total"},  {3, 3, "100.0% of total"},
        {1, 8, "12.5% of total"},   {1, 1000, "0.1% of total"},
        {1, 2001, "0.0% of total"}, {1, 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(percentOfTotal(c.count, c.total), QString::fromUtf8(c.expected))
            << c.count << " of " << c.total;
    }
}

// Member order matters here. The time zone must be set before now is worked out from local time,
// and the directory must exist before the store opens a file in it. Destruction runs in reverse,
// so the store is closed before its directory is deleted.
class LinkStatsStoreTest : public ::testing::Test {
protected:
    // Gives each link a URL of its own and returns the stored record, which callers can change and
    // store again. A created time of 0 stands for now, so a link created at time 0 itself cannot
    // be made this way.
    URLIntent add(Status status, std::optional<QStringList> labels = std::nullopt,
                  Micros created = 0) {
        URLIntent intent(QStringLiteral("https://example.org/%1").arg(++m_next));
        intent.status = status;
        intent.labels = std::move(labels);
        intent.created = created ? created : now;
        intent_store::store(db(), intent);
        return intent;
    }
    LinkStats count() { return countLinkStats(db(), now); }
    Database& db() { return store.database(); }

    test::ScopedTimeZone tz{"Europe/Berlin"};
    Micros now = test::localTime("2026-03-29 12:00");
    QTemporaryDir dir;
    StoreHandle store{dir.path() + QStringLiteral("/db/forkwise.sqlite")};

private:
    int m_next = 0;
};

// Days without links are still listed, each with a total of zero, so the list has its full length
// even for an empty store.
TEST_F(LinkStatsStoreTest, AnEmptyStoreCountsNothing) {
    const LinkStats stats = count();
    EXPECT_EQ(stats.total(), 0);
    EXPECT_TRUE(stats.labels.empty());
    ASSERT_EQ(stats.days.size(), static_cast<std::size_t>(kDaysShown));
    for (const DayOutcomes& day : stats.days) {
        EXPECT_EQ(day.total(), 0);
    }
}

TEST_F(LinkStatsStoreTest, CountsStatusesAndTrimmedLabels) {
    add(Status::pending, QStringList{QStringLiteral(" work "), QStringLiteral("   ")});
    add(Status::dismissed, QStringList{QStringLiteral("work"), QStringLiteral("\tnews\n")});
    add(Status::dismissed, QStringList{});
    add(Status::seen, QStringList{QStringLiteral("b"), QStringLiteral("b")});
    add(Status::scheduled, QStringList{QStringLiteral("a"), QStringLiteral("News")});

    const LinkStats stats = count();
    EXPECT_EQ(stats.pending, 1);
    EXPECT_EQ(stats.seen, 1);
    EXPECT_EQ(stats.dismissed, 2);
    EXPECT_EQ(stats.scheduled, 1);
    EXPECT_EQ(stats.total(), 5);
    // " work " and "work" are one label; a blank one is none; a label twice on one link counts
    // twice; equal counts in alphabetical order, letter case apart.
    const std::vector<LabelCount> expected = {
        {QStringLiteral("b"), 2},    {QStringLiteral("work"), 2}, {QStringLiteral("a"), 1},
        {QStringLiteral("News"), 1}, {QStringLiteral("news"), 1},
    };
    // News comes after a because case is ignored at first; ordering by character code would put
    // the capital N before both small letters.
    EXPECT_EQ(stats.labels, expected);
}

TEST_F(LinkStatsStoreTest, CountsTheTopOpenersMostLinksFirst) {
    EXPECT_TRUE(count().openers.empty());
    // The opener is set on a link already stored, and storing it again updates that link, so three
    // rounds count as three links and not six.
    const auto from = [this](const char* opener, int links) {
        for (int i = 0; i < links; ++i) {
            URLIntent intent = add(Status::pending);
            intent.opener = QString::fromUtf8(opener);
            intent_store::store(db(), intent);
        }
    };
    from("org.mozilla.Thunderbird", 3);
    from("chat", 2);
    from("b-editor", 1);
    from("a-editor", 1);
    from("", 4);        // not a name: not counted
    add(Status::seen);  // no opener known
    for (int i = 0; i < kOpenersShown; ++i) {
        // The number is padded to two digits so that alphabetical order, which settles equal
        // counts, is also numeric order.
        from(qPrintable(QStringLiteral("tool-%1").arg(i, 2, 10, QChar(u'0'))), 1);
    }
    const LinkStats stats = count();
    ASSERT_EQ(stats.openers.size(), static_cast<std::size_t>(kOpenersShown));
    const std::vector<OpenerCount> top = {
        {QStringLiteral("org.mozilla.Thunderbird"), 3},
        {QStringLiteral("chat"), 2},
        {QStringLiteral("a-editor"), 1},
        {QStringLiteral("b-editor"), 1},
        {QStringLiteral("tool-00"), 1},
    };
    EXPECT_EQ(std::vector<OpenerCount>(stats.openers.begin(), stats.openers.begin() + 5), top);
    // Four named openers come first, so ending at tool-05 means ten places in all, with the later
    // tools cut off.
    EXPECT_EQ(stats.openers.back().opener, QStringLiteral("tool-05"));
}

TEST_F(LinkStatsStoreTest, CountsTheLinksOfEachOfTheLastThirtyLocalDaysByHowTheyEnded) {
    // Berlin moves to summer time this morning: today has 23 hours, and the day before 24.
    add(Status::seen, {}, test::localTime("2026-03-29 00:30"));
    add(Status::dismissed, {}, test::localTime("2026-03-29 23:59"));
    // Counting back 24 hours from midnight on 30 March would reach 23:00 on the 28th, because the
    // 29th has only 23 hours, and this link would land on the wrong day. The limits must come from
    // the calendar.
    add(Status::pending, {}, test::localTime("2026-03-28 23:59"));
    add(Status::scheduled, {}, test::localTime("2026-02-28 00:00"));  // the first day shown
    add(Status::seen, {}, test::localTime("2026-02-27 23:59"));       // before it
    add(Status::seen, {}, test::localTime("2026-03-30 00:00"));       // tomorrow

    const LinkStats stats = count();
    ASSERT_EQ(stats.days.size(), static_cast<std::size_t>(kDaysShown));
    EXPECT_EQ(stats.days.front().day, QDate(2026, 2, 28));
    EXPECT_EQ(stats.days.back().day, QDate(2026, 3, 29));
    // Seen and dismissed links have a count each, while pending and scheduled ones share the last,
    // as the next two checks show.
    EXPECT_EQ(stats.days.back(), (DayOutcomes{QDate(2026, 3, 29), 1, 1, 0}));
    EXPECT_EQ(stats.days[kDaysShown - 2], (DayOutcomes{QDate(2026, 3, 28), 0, 0, 1}));
    EXPECT_EQ(stats.days.front(), (DayOutcomes{QDate(2026, 2, 28), 0, 0, 1}));
    // Six links were added and two lie outside the thirty days. The sum shows that these two were
    // left out and not pushed into the first or last day.
    std::int64_t shown = 0;
    for (const DayOutcomes& day : stats.days) {
        shown += day.total();
    }
    EXPECT_EQ(shown, 4);
}

TEST_F(LinkStatsStoreTest, RecountsAfterAChangeMadeElsewhereAndCatchesUpWhenShownAgain) {
    URLIntent intent = add(Status::pending, QStringList{QStringLiteral("work")});
    LinkStatsSource source(db());
    QSignalSpy changed(&source, &LinkStatsSource::statsChanged);
    source.setActive(true);
    ASSERT_TRUE(source.stats());
    EXPECT_EQ(source.stats()->pending, 1);

    // Dismissed through a connection of its own, as forkwisectl or a prompt window would.
    {
        Database other(store.filePath());
        URLIntent copy = *intent_store::findById(other, intent.id);
        copy.dismiss();
        intent_store::store(other, copy);
    }
    // The source learns of the other connection's write only while events are processed, so the
    // test has to wait for the new figures.
    ASSERT_TRUE(test::processEventsUntil([&] { return source.stats()->dismissed == 1; }));
    EXPECT_EQ(source.stats()->pending, 0);

    // Hidden: the change is only noted; shown again, it is counted at once.
    source.setActive(false);
    add(Status::seen);
    // Lets news of the change arrive while the source is inactive. No events are processed after
    // it is activated, so the new figure has to be there as soon as setActive returns.
    test::drainEvents();
    source.setActive(true);
    EXPECT_EQ(source.stats()->seen, 1);
}

}  // namespace
}  // namespace fw
