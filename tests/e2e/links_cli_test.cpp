/*
 * Runs forkwisectl's `links` and `stats` commands against a store in a temporary home and checks
 * exit codes, text, JSON and what is left in the store. The fixture writes three links through its
 * own Database handle. The tests run commands on that same store, then judge them by their output
 * or by reading rows and history back through the handle. Times are written and compared in one
 * fixed zone, and the ids handed out on insertion tie the expected output to the rows.
 */
#include "intents/url_intent_store.h"
#include "store/database.h"
#include "store/watch.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace fw {
namespace {

using test::CtlRun;

// Takes no home or environment, so the caller must keep a TempHome alive around the call for the
// command to find the test's store.
CtlRun forkwisectl(const QStringList& args) {
    return test::runForkwisectl(args);
}

// Three links of every kind the list shows: a labelled pending one, a snoozed one and a
// dismissed one with two labels, received a day apart; two of them say which program opened them.
class LinksCliTest : public ::testing::Test {
protected:
    // The zone is set before any time is parsed, so the local times stored here are the ones the
    // commands print. The links are added in the body, once m_db is open.
    LinksCliTest() : m_tz("UTC"), m_db(m_home.databaseFile()) {
        // Created times rise in the order of insertion, so a list with the newest first shows
        // dismissed, snoozed, pending.
        m_pending =
            add("https://a.example/one", "2024-03-10 10:00", URLIntentStatus::pending,
                QStringList{QStringLiteral("work")}, QStringLiteral("org.mozilla.Thunderbird"));
        m_snoozed = add("https://b.example/two", "2024-03-11 11:00", URLIntentStatus::scheduled,
                        std::nullopt);
        // "Work" differs only in case from the pending link's "work", which lets the label tests
        // tell matching without case from exact matching.
        m_dismissed = add("https://c.example/three", "2024-03-12 12:00", URLIntentStatus::dismissed,
                          QStringList{QStringLiteral("Work"), QStringLiteral("later")},
                          QStringLiteral("Übersetzer"));
    }

    // Writes the row straight to the store, with no command involved, so the link starts with no
    // history entries. The id is read only after store() has run, since it is the stored row's id.
    std::int64_t add(const char* url, const char* created, URLIntentStatus status,
                     std::optional<QStringList> labels, std::optional<QString> opener = {}) {
        URLIntent intent{QString::fromUtf8(url)};
        intent.opener = std::move(opener);
        intent.created = test::localTime(created);
        intent.status = status;
        intent.labels = std::move(labels);
        if (status == URLIntentStatus::scheduled) {
            intent.snoozedUntil = test::localTime("2030-01-01 09:00");
        }
        intent_store::store(m_db, intent);
        return intent.id;
    }

    // Reads the row anew on each call, so it sees what a command has just written. An id with no
    // row makes value() throw, which fails the test.
    URLIntent stored(std::int64_t id) { return intent_store::findById(m_db, id).value(); }

    QString listJson() { return forkwisectl({"links", "list", "--json"}).out; }

    // Declaration order matters: members are built from the top and destroyed from the bottom, so
    // the database is closed before the zone and the home go away.
    test::TempHome m_home;
    test::ScopedTimeZone m_tz;
    Database m_db;
    std::int64_t m_pending = 0;
    std::int64_t m_snoozed = 0;
    std::int64_t m_dismissed = 0;
};

// Keeps the order of the array, so comparing the result checks sorting as well as content. Text
// that is not a JSON array gives an empty list.
QList<qint64> idsOf(const QString& json) {
    QList<qint64> ids;
    for (const QJsonValue value : QJsonDocument::fromJson(json.toUtf8()).array()) {
        ids.append(value.toObject().value(QStringLiteral("id")).toInteger());
    }
    return ids;
}

TEST_F(LinksCliTest, ListShowsLabelsAndSnoozeTimesAndFilters) {
    CtlRun run = forkwisectl({"links", "list"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The nine spaces after each marker fill the ten-wide ID column only for one-digit ids, which
    // three links in a fresh store have.
    EXPECT_EQ(
        run.out.toStdString(),
        QStringLiteral(
            "ID        STATUS      CREATED           URL\n"
            "%1         dismissed   2024-03-12 12:00  https://c.example/three  labels: Work, "
            "later\n"
            "%2         scheduled   2024-03-11 11:00  https://b.example/two  until 2030-01-01 "
            "09:00\n"
            "%3         pending     2024-03-10 10:00  https://a.example/one  labels: work\n")
            .arg(m_dismissed)
            .arg(m_snoozed)
            .arg(m_pending)
            .toStdString());

    struct Case {
        QStringList args;
        QList<qint64> ids;
    };
    // Ids are expected newest first. --since includes its own minute: 11:00 keeps the link created
    // at 11:00, 11:01 drops it, and a bare date counts from the start of that day. Repeating
    // --status widens the choice, while different options narrow it together. "1d" counts back
    // from now, long after 2024, so it finds nothing. "thund wor" finds the pending link through
    // its opener and its label, one word in each.
    const std::vector<Case> cases = {
        {{"--label", "WORK"}, {m_dismissed, m_pending}},
        {{"--since", "2024-03-11"}, {m_dismissed, m_snoozed}},
        {{"--since", "2024-03-11 11:00"}, {m_dismissed, m_snoozed}},
        {{"--since", "2024-03-11 11:01"}, {m_dismissed}},
        {{"--limit", "1"}, {m_dismissed}},
        {{"--status", "pending", "--status", "scheduled"}, {m_snoozed, m_pending}},
        {{"--label", "work", "--status", "pending"}, {m_pending}},
        {{"--since", "1d"}, {}},
        // The whole name, letter case aside (beyond ASCII too).
        {{"--opener", "ORG.MOZILLA.THUNDERBIRD"}, {m_pending}},
        {{"--opener", "thunderbird"}, {}},
        {{"--opener", "übersetzer"}, {m_dismissed}},
        {{"--opener", "Übersetzer", "--status", "pending"}, {}},
        // Word prefixes of the link, labels and opener, accents aside; every word must match,
        // and what looks like query syntax is only words.
        {{"--search", "EXAM"}, {m_dismissed, m_snoozed, m_pending}},
        {{"--search", "uberSETZ"}, {m_dismissed}},
        {{"--search", "thund wor"}, {m_pending}},
        {{"--search", "two", "--status", "pending"}, {}},
        {{"--search", "one OR two"}, {}},
        {{"--search", "url:two"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        run = forkwisectl(QStringList{"links", "list", "--json"} + c.args);
        // A filter that matches nothing is still a success, so this holds for the cases with no
        // ids too.
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(idsOf(run.out), c.ids);
    }

    // The filter ignores case, but the output keeps the spelling that was stored.
    run = forkwisectl({"links", "list", "--json", "--opener", "org.mozilla.thunderbird"});
    EXPECT_EQ(QJsonDocument::fromJson(run.out.toUtf8()).array().at(0).toObject().value("opener"),
              QStringLiteral("org.mozilla.Thunderbird"));

    // With nothing to show, the text form prints this one sentence in place of the header row.
    run = forkwisectl({"links", "list", "--label", "nothing"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, QStringLiteral("No links.\n"));
}

// Each command changes the link the way the link pages do, history entry included.
TEST_F(LinksCliTest, ChangesLinksWithTheirHistory) {
    // The steps build on each other and cannot be reordered. The first link goes pending,
    // dismissed, pending, scheduled; the second goes scheduled, pending, scheduled, pending,
    // scheduled, dismissed.
    CtlRun run = forkwisectl({"links", "dismiss", QString::number(m_pending)});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("Dismissed link %1: https://a.example/one\n").arg(m_pending));
    EXPECT_EQ(stored(m_pending).status, URLIntentStatus::dismissed);
    EXPECT_TRUE(stored(m_pending).lastDismissed.has_value());

    // A dismissed link comes back; a snoozed one is woken without running the rules.
    run = forkwisectl(
        {"links", "restore", QString::number(m_pending), QString::number(m_snoozed), "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The JSON reply lists the links in the order of the arguments, not by date.
    EXPECT_EQ(idsOf(run.out), (QList<qint64>{m_pending, m_snoozed}));
    EXPECT_EQ(stored(m_pending).status, URLIntentStatus::pending);
    EXPECT_EQ(stored(m_snoozed).status, URLIntentStatus::pending);
    EXPECT_FALSE(stored(m_snoozed).snoozedUntil.has_value());

    const Micros before = Clock::now();
    // The name is matched without regard to case; the history checked further down shows it as "In
    // 1 hour".
    run = forkwisectl({"links", "snooze", QString::number(m_pending), "--to", "in 1 HOUR"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    URLIntent snoozed = stored(m_pending);
    EXPECT_EQ(snoozed.status, URLIntentStatus::scheduled);
    // The command reads the clock somewhere between `before` and the second Clock::now(). The
    // upper bound is therefore exact, while the lower one leaves two minutes of slack.
    EXPECT_GT(*snoozed.snoozedUntil, before + 58 * kMicrosPerMinute);
    EXPECT_LE(*snoozed.snoozedUntil, Clock::now() + kMicrosPerHour);

    run =
        forkwisectl({"links", "snooze", QString::number(m_snoozed), "--until", "2031-05-06 07:08"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(stored(m_snoozed).snoozedUntil, test::localTime("2031-05-06 07:08"));
    // Only pending links can be snoozed, so the link has to be restored before the next snooze.
    run = forkwisectl({"links", "restore", QString::number(m_snoozed)});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    run = forkwisectl({"links", "snooze", QString::number(m_snoozed), "--for", "1h30m"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // 1h30m is 90 minutes. `before` dates from ahead of the first snooze, so it is earlier than
    // this command's start and 89 minutes past it is a safe lower bound.
    EXPECT_GT(*stored(m_snoozed).snoozedUntil, before + 89 * kMicrosPerMinute);

    // Removing ignores letter case; adding a label the link has (in another case) keeps one.
    run = forkwisectl(
        {"links", "label", QString::number(m_dismissed), "-work", "+new", "LATER", "extra"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // From "Work, later": -work removes "Work", +new appends, LATER is there already and keeps its
    // old spelling, and a word with no sign is added like one with a plus.
    EXPECT_EQ(run.out, QStringLiteral("Link %1 labels: later, new, extra\n").arg(m_dismissed));
    run = forkwisectl({"links", "label", QString::number(m_dismissed), "-later", "-new", "-extra"});
    EXPECT_EQ(run.out, QStringLiteral("Link %1 has no labels\n").arg(m_dismissed));

    run = forkwisectl({"links", "show", QString::number(m_pending)});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // value() gives an empty string past the end, so output that is too short fails a comparison
    // without an out-of-range access.
    const QStringList lines = run.out.split(u'\n');
    EXPECT_EQ(lines.value(0), QStringLiteral("Link %1").arg(m_pending));
    EXPECT_EQ(lines.value(1), QStringLiteral("URL:            https://a.example/one"));
    EXPECT_EQ(lines.value(2), QStringLiteral("Status:         scheduled"));
    EXPECT_TRUE(run.out.contains(QStringLiteral("Labels:         work\n")));
    const qsizetype history = lines.indexOf(QStringLiteral("History:"));
    // A missing heading gives -1, and the lookups below would then read the top of the output as
    // history.
    ASSERT_GE(history, 0) << run.out.toStdString();
    // History runs oldest first. Only the end of each line is compared, which leaves what precedes
    // it open.
    EXPECT_TRUE(lines.value(history + 1).endsWith(QStringLiteral("  dismissed")));
    EXPECT_TRUE(lines.value(history + 2).endsWith(QStringLiteral("  restored")));
    EXPECT_TRUE(lines.value(history + 3).endsWith(QStringLiteral(" (In 1 hour)")))
        << lines.value(history + 3).toStdString();

    run = forkwisectl({"links", "show", QString::number(m_pending), "--json"});
    const QJsonObject shown = QJsonDocument::fromJson(run.out.toUtf8()).object();
    // One entry for each change made to this link: dismissed, restored, snoozed.
    EXPECT_EQ(shown.value(QStringLiteral("actions")).toArray().size(), 3);
    EXPECT_EQ(shown.value(QStringLiteral("status")), QStringLiteral("scheduled"));

    // A snoozed link one no longer wants is put aside too; its snooze time stays as it was.
    const std::optional<Micros> snoozedUntil = stored(m_snoozed).snoozedUntil;
    // Without this, the comparison after the dismissal would also pass if both times were missing.
    ASSERT_TRUE(snoozedUntil.has_value());
    run = forkwisectl({"links", "dismiss", QString::number(m_snoozed)});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const URLIntent dismissed = stored(m_snoozed);
    EXPECT_EQ(dismissed.status, URLIntentStatus::dismissed);
    EXPECT_TRUE(dismissed.lastDismissed.has_value());
    EXPECT_EQ(dismissed.snoozedUntil, snoozedUntil);
    const std::vector<URLIntentAction> entries = intent_store::actionsOf(m_db, m_snoozed);
    // back() on an empty vector is undefined, so the test has to stop here if there is no history.
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().action, URLIntentActions::dismissed);
}

// A command that cannot do all it was asked says why in one line, exits 2 and changes nothing.
TEST_F(LinksCliTest, RefusesInOneLineAndChangesNothing) {
    const QString pending = QString::number(m_pending);
    const QString dismissed = QString::number(m_dismissed);
    // `error` is a fragment the message must contain, not the whole message.
    struct Case {
        QStringList args;
        const char* error;
    };
    // Several cases put the valid pending link ahead of a bad id or a link in the wrong state. A
    // command that changed links one by one as it checked them would alter the first before
    // refusing, and the comparison after the loop would show it. "--status --json" checks that an
    // option is not swallowed as another option's value.
    const std::vector<Case> cases = {
        {{"dismiss", pending, "999"}, "no link with id 999"},
        {{"dismiss", pending, dismissed},
         "is dismissed; only pending and scheduled links can be dismissed"},
        {{"dismiss", "abc"}, "\"abc\" is not an id"},
        {{"dismiss"}, "links dismiss needs the ID of a link"},
        {{"restore", pending}, "is pending already"},
        {{"snooze", pending, dismissed, "--for", "1h"}, "only pending links can be snoozed"},
        {{"snooze", pending, "--until", "2020-01-01 10:00"},
         "2020-01-01 10:00 is not in the future"},
        {{"snooze", pending, "--until", "tomorrow"}, "--until takes a local time"},
        {{"snooze", pending, "--for", "2 fortnights"}, "--for takes a length of time"},
        {{"snooze", pending, "--to", "Tomorrow"},
         "no snooze time named \"Tomorrow\"; the snooze times are \"In 15 minutes\""},
        {{"snooze", pending}, "links snooze takes one of --until, --for and --to"},
        {{"snooze", pending, "--for", "1h", "--to", "In 1 hour"}, "takes one of"},
        {{"snooze", pending, "--for"}, "--for needs a value"},
        {{"label", "999", "+x"}, "no link with id 999"},
        {{"label", pending, "+"}, "\"+\" names no label"},
        {{"show", "999"}, "no link with id 999"},
        {{"open", "999"}, "no link with id 999"},
        {{"list", "--status"}, "--status needs a value"},
        {{"list", "--status", "--json"}, "--status needs a value"},
        {{"list", "--status", "open"}, "unknown status \"open\""},
        {{"list", "--limit", "0"}, "--limit takes a number above 0"},
        {{"list", "--since", "yesterday"}, "--since takes"},
        {{"list", "--colour"}, "unknown option \"--colour\" for \"links list\""},
        {{"frob"}, "unknown command \"links frob\""},
        {{"add", "mailto:someone@example.org"}, "is not a link Forkwise takes"},
    };
    const QString before = listJson();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CtlRun run = forkwisectl(QStringList{"links"} + c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("forkwisectl: ")) &&
                    run.err.contains(QString::fromUtf8(c.error)))
            << run.err.toStdString();
        // Exactly one line break means the message is a single, finished line.
        EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
    EXPECT_EQ(listJson(), before);
    // The pending link appears in most of the refused commands and began without history, so an
    // entry here could only come from one of them.
    EXPECT_TRUE(intent_store::actionsOf(m_db, m_pending).empty());
}

// Links, titles and labels come from outside: printed, their control characters are escaped, so
// that none repaints the terminal or forges a row; the JSON output holds them as they are.
TEST_F(LinksCliTest, OutsideTextIsPrintedWithItsControlCharactersEscaped) {
    // After the escape sequence that clears a terminal comes a line break and text laid out like a
    // row of the list, with 9 as its id.
    const QString link =
        QStringLiteral("https://d.example/\x1b[2J\n9         pending     2024-03-10 10:00  forged");
    URLIntent hostile{link};
    // A day later than the fixture's newest link, so --limit 1 lists this one alone.
    hostile.created = test::localTime("2024-03-13 10:00");
    hostile.title = QStringLiteral("Title\rStatus:        dismissed");
    // U+2028 is a line separator outside the ASCII control range, so escaping only the low codes
    // would let it through.
    hostile.labels = QStringList{QStringLiteral("a\u2028b")};
    intent_store::store(m_db, hostile);
    const QString escaped = QStringLiteral(
        "https://d.example/\\x1B[2J\\n9         pending     2024-03-10 10:00  forged");

    const CtlRun list = forkwisectl({"links", "list", "--limit", "1"});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    EXPECT_EQ(list.out, QStringLiteral("ID        STATUS      CREATED           URL\n"
                                       "%1         pending     2024-03-13 10:00  %2  labels: "
                                       "a\\u2028b\n")
                            .arg(hostile.id)
                            .arg(escaped));
    const CtlRun show = forkwisectl({"links", "show", QString::number(hostile.id)});
    EXPECT_TRUE(show.out.contains(QStringLiteral("URL:            ") + escaped + u'\n'))
        << show.out.toStdString();
    EXPECT_TRUE(
        show.out.contains(QStringLiteral("Title:          Title\\rStatus:        dismissed\n")))
        << show.out.toStdString();
    const CtlRun dismissed = forkwisectl({"links", "dismiss", QString::number(hostile.id)});
    EXPECT_EQ(dismissed.out,
              QStringLiteral("Dismissed link %1: %2\n").arg(hostile.id).arg(escaped));
    // Checks the raw characters apart from the exact texts above. The line break is left out
    // because normal output contains it.
    for (const CtlRun& run : {list, show, dismissed}) {
        EXPECT_FALSE(run.out.contains(u'\x1b') || run.out.contains(u'\r') ||
                     run.out.contains(QChar(0x2028)));
    }
    // A failed command says so on one line, whatever its words hold.
    const CtlRun label = forkwisectl({"links", "label", QString::number(hostile.id), "+\n"});
    EXPECT_EQ(label.exitCode, 2);
    // The label is nothing but a line break, so it counts as empty, and the message shows it as a
    // backslash and an n to stay on one line.
    EXPECT_EQ(label.err, QStringLiteral("forkwisectl: \"+\\n\" names no label\n"));

    const CtlRun json = forkwisectl({"links", "show", QString::number(hostile.id), "--json"});
    QJsonParseError error{};
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8(), &error).object();
    // A failed parse would give an empty object; this tells broken JSON apart from wrong values.
    EXPECT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(object.value(QStringLiteral("url")).toString(), link);
    EXPECT_EQ(object.value(QStringLiteral("title")).toString(), hostile.title);
}

TEST_F(LinksCliTest, StatsHasTheStatisticsPagesFigures) {
    // Labels are trimmed but keep their case here: " work " counts with "work", making 2, and " "
    // counts as none. With "Work" and "later" that gives 3 unique labels.
    add("https://d.example/", "2024-03-12 13:00", URLIntentStatus::dismissed,
        QStringList{QStringLiteral(" work "), QStringLiteral(" ")});
    CtlRun run = forkwisectl({"stats"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Four links, one pending (25.0%) and two dismissed (50.0%). History is 0 seen plus 2
    // dismissed, so 2.
    for (const char* line : {
             "  Total URLs                          4\n",
             "  History (seen + dismissed)          2\n",
             "  Pending                             1  25.0% of total\n",
             "  Dismissed                           2  50.0% of total\n",
             "  Seen                                0  0.0% of total\n",
             "  Unique labels                       3\n",
             "  work                                2\n",
         }) {
        EXPECT_TRUE(run.out.contains(QString::fromUtf8(line))) << line << run.out.toStdString();
    }

    run = forkwisectl({"stats", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject stats = QJsonDocument::fromJson(run.out.toUtf8()).object();
    EXPECT_EQ(stats.value(QStringLiteral("total")).toInt(), 4);
    EXPECT_EQ(stats.value(QStringLiteral("scheduled")).toInt(), 1);
    // "work" comes first with the highest count, 2; the other two labels have 1 each. Comparing
    // whole objects also rules out extra keys.
    EXPECT_EQ(stats.value(QStringLiteral("labels")).toArray().at(0).toObject(),
              (QJsonObject{{QStringLiteral("label"), QStringLiteral("work")},
                           {QStringLiteral("count"), 2}}));
    // The length does not follow the data: the four links fall on only three dates, yet there are
    // 30 entries.
    EXPECT_EQ(stats.value(QStringLiteral("days")).toArray().size(), 30);
}

// The test opens no Database itself, so the commands have to cope with a home in which no link was
// ever stored.
TEST(LinksCliEmpty, AnEmptyStoreSaysSo) {
    test::TempHome home;
    CtlRun run = forkwisectl({"links", "list"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, QStringLiteral("No links.\n"));
    run = forkwisectl({"stats"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains(QStringLiteral("  No labels applied yet.\n")));
    // With a total of 0 there is no share to work out, so no percentage may appear.
    EXPECT_FALSE(run.out.contains(QStringLiteral("% of total")));
}

// What the window watches in the store hears of a change made by forkwisectl.
TEST_F(LinksCliTest, TheWindowsWatchSeesACommandLineChange) {
    int changes = 0;
    QObject context;
    // The callback writes to `changes` by reference, so the counter is declared first and outlives
    // the subscription.
    const Subscription watch =
        watchLazy(m_db, {QStringLiteral("URLIntent")}, &context, [&changes]() { ++changes; });
    test::drainEvents();
    // Calls that were already due have been delivered by now. Resetting after the drain means that
    // only later ones count.
    changes = 0;
    ASSERT_EQ(forkwisectl({"links", "dismiss", QString::number(m_pending)}).exitCode, 0);
    // Notice arrives through the event loop, so the test has to keep it running. It asks for at
    // least one call and does not fix the number.
    EXPECT_TRUE(test::processEventsUntil([&] { return changes > 0; }));
}

}  // namespace
}  // namespace fw
