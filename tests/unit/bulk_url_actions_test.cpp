// The pending page's bulk and quick actions over a real store, with browsers that are small
// scripts recording the links they were started with.

#include "models/bulk_url_actions.h"

#include "browsers/escape_executable.h"
#include "intents/intake_store.h"
#include "intents/link_intake.h"
#include "support/fake_event_clock.h"
#include "unit/browsers_fixture.h"
#include "unit/link_operations_fixture.h"

#include <QFile>

#include <cerrno>
#include <cstring>

namespace fw {
namespace {

using test::LinkOperationsTest;
using Kind = OperationOutcome::Kind;
using Status = URLIntentStatus;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAreArray;
using namespace std::chrono_literals;

// The two spacings differ so that a test can tell which of them a walk kept.
// OpensWaitTheirSpacingBetweenLaunches steps the clock to 1 ms short of each, and run() steps by
// the longer one.
constexpr auto kBulkSpacing = 400ms;
constexpr auto kOpenAllSpacing = 500ms;

// What one run of a bulk action reported.
struct RunResult {
    // Stays empty until the done callback runs; the loop in run() takes an engaged value as the
    // end of the action.
    std::optional<OperationOutcome> outcome;
    QStringList progress;
};

// Holds two browsers that bulk() can offer as installed: "Fake", a script that logs its link, and
// "Broken", whose path has no file behind it. Tests use the name "Gone" for a browser that is in
// neither. Tests add links with pending(), then call bulk(), and only then execute(), because
// m_bulk is null before that.
class BulkUrlActionsTest : public LinkOperationsTest {
protected:
    BulkUrlActionsTest() {
        fake.name = QStringLiteral("Fake");
        fake.executable = escapeExecutable(writeLogger(QStringLiteral("fake-browser")));
        broken.name = QStringLiteral("Broken");
        broken.executable = escapeExecutable(fixture.bin() + QStringLiteral("/missing-browser"));
    }

    // A browser that appends the link it was given to the launch log.
    QString writeLogger(const QString& name) {
        QString path = fixture.bin() + u'/' + name;
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        QString log = launchLog();
        // The log path stands in single quotes in the shell script, where a quote cannot be
        // escaped. Each one closes the string, adds an escaped quote and opens it again: it's
        // becomes it'\''s.
        log.replace(u'\'', QStringLiteral("'\\''"));
        script.write(
            QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(log).toUtf8());
        // Closing writes the buffered text out, and it must come before the first launch: Linux
        // refuses to execute a file that is still open for writing.
        script.close();
        // A file made by QFile is not executable by default, so without ExeOwner the browser could
        // not be started.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    QString launchLog() const { return fixture.root() + QStringLiteral("/launches.log"); }

    // The links the browsers were started with, in no particular order (they run on their own),
    // once `expected` of them have arrived.
    QStringList launches(int expected) const {
        QStringList lines;
        // Rereads the whole log at each poll, and a log that does not exist yet counts as no
        // lines. With `expected` 0 the condition already holds, so cases without a launch need no
        // wait. The result of the wait is ignored: if too few links arrive, the short list is
        // returned and the caller's comparison fails.
        test::processEventsUntil([&]() {
            QFile log(launchLog());
            lines = log.open(QIODevice::ReadOnly)
                        ? QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts)
                        : QStringList();
            return lines.size() >= expected;
        });
        return lines;
    }

    // A pending link created `age` before now.
    std::int64_t pending(const char* url, Micros age, std::optional<QString> browser = {},
                         std::optional<QString> label = {}, Status status = Status::pending) {
        URLIntent intent{QString::fromUtf8(url)};
        // The age counts back from Clock::now(), so a larger age makes an older link. Tests give
        // their links distinct ages, which leaves no tie in newest-first or oldest-first order.
        intent.created = Clock::now() - age;
        intent.status = status;
        intent.selectBrowserName = std::move(browser);
        if (label) {
            intent.labels = QStringList{*label};
        }
        intent_store::store(db(), intent);
        // The id is read after store(), since the intent was built here without one.
        return intent.id;
    }

    // Builds the actions anew for the given installed browsers. A reference from an earlier call
    // dangles afterwards, because the assignment to m_bulk destroys the object it named.
    BulkUrlActions& bulk(const std::vector<Browser>& installed) {
        m_operations = operations(test::kPending, installed);
        m_bulk = std::make_unique<BulkUrlActions>(store, *m_operations, clock, kBulkSpacing,
                                                  kOpenAllSpacing);
        return *m_bulk;
    }

    // Runs `start` to its end, letting each wait between launches pass as soon as it begins.
    template <typename Start>
    RunResult run(Start start) {
        // The callbacks share ownership of the result, because the loop below can give up while
        // the action is still alive. A late report then writes to memory that still exists.
        auto result = std::make_shared<RunResult>();
        std::shared_ptr<BulkRun> handle =
            start([result](const QString& text, int, int) { result->progress.append(text); },
                  [result](OperationOutcome outcome) { result->outcome = std::move(outcome); });
        EXPECT_FALSE(result->outcome.has_value());  // never before start() returns
        // Each turn lets events run until the action has ended or sits in a wait, and then ends
        // that wait. An action that does neither is reported as a failure instead of hanging the
        // test.
        while (!result->outcome) {
            if (!test::processEventsUntil(
                    [&]() { return result->outcome.has_value() || clock.waiting() > 0; })) {
                ADD_FAILURE() << "the bulk action neither ended nor waited";
                break;
            }
            if (!result->outcome) {
                // One step of 500 ms covers the 400 ms spacing as well, so the same loop serves
                // execute() and openAllSelected().
                clock.advance(kOpenAllSpacing);
            }
        }
        EXPECT_TRUE(handle->finished());
        return *result;
    }

    RunResult execute(const BulkUrlActionRequest& request) {
        return run([&](auto progress, auto done) {
            return m_bulk->execute(request, std::move(progress), std::move(done));
        });
    }

    // The links with an "opened" entry, in the order they were opened.
    QStringList openedInOrder() {
        QStringList urls;
        // Action 0 is the "opened" entry, and a.url holds the id of the link, not its address.
        // Entry ids grow as rows are added, so sorting by them gives the order of opening; a link
        // opened twice would be listed twice and fail the comparison.
        Statement statement = db().prepare(
            "SELECT i.url FROM URLIntentAction a JOIN URLIntent i ON i.id = a.url "
            "WHERE a.action = 0 ORDER BY a.id");
        while (statement.step()) {
            urls.append(statement.text(0));
        }
        return urls;
    }

    // The links with a "dismissed" entry, in the order they were dismissed.
    QStringList dismissedInOrder() {
        QStringList urls;
        // The same query for action 1, the "dismissed" entry. Sorting by entry id also shows the
        // order inside one batch, where the times of the entries can be equal.
        Statement statement = db().prepare(
            "SELECT i.url FROM URLIntentAction a JOIN URLIntent i ON i.id = a.url "
            "WHERE a.action = 1 ORDER BY a.id");
        while (statement.step()) {
            urls.append(statement.text(0));
        }
        return urls;
    }

    test::FakeEventClock clock;
    test::BrowserFixture fixture;
    Browser fake;
    Browser broken;
    // Declared before m_bulk and so destroyed after it: the actions work through these operations
    // and must go first.
    std::unique_ptr<LinkOperations> m_operations;
    std::unique_ptr<BulkUrlActions> m_bulk;
};

// The reason is taken from strerror at run time because its text depends on the system and locale.
// ENOENT is what starting a path without a file gives.
QString startError() {
    return QStringLiteral("Could not start Broken: %1.")
        .arg(QString::fromLocal8Bit(std::strerror(ENOENT)));
}

// Runs each request against the same ten links, eight of them pending, and checks the outcome, the
// history, the browsers' log and the stored rows. Links that were passed over or failed to start
// must still be pending.
TEST_F(BulkUrlActionsTest, ActsOnTheLinksTheRequestSelectsInItsOrder) {
    using K = BulkUrlActionKind;
    struct Case {
        const char* name;
        // The values are the kind, the count, the time span and the label. An empty count takes
        // all matches, and an empty span or label does not filter.
        BulkUrlActionRequest request;
        QString message;
        Kind kind;
        QStringList opened;     // in this order
        QStringList dismissed;  // in this order
    };
    // Spans of requests and ages of links come from the same helpers, so the limits can be met
    // exactly. A link aged hours(2) lies right on the edge of an hours(2) span and is left out.
    const auto minutes = [](int n) { return bulkDuration(n, BulkDurationUnit::minutes); };
    const auto hours = [](int n) { return bulkDuration(n, BulkDurationUnit::hours); };
    const QString okOne = QStringLiteral("Opened 1 URL successfully.");
    const QString nothing = QStringLiteral("No URLs matched your filters.");
    const std::vector<Case> cases = {
        // The newest link has no browser: it is passed over and does not count.
        {"open the 2 latest",
         {K::openLatest, 2, {}, {}},
         QStringLiteral("Opened 2 URLs successfully."),
         Kind::done,
         {"https://e/", "https://d/"},
         {}},
        {"open all latest with label WORK (the match has a browser, its twin has none)",
         {K::openLatest, {}, {}, QStringLiteral("WORK")},
         okOne,
         Kind::done,
         {"https://d/"},
         {}},
        {"open the oldest: the oldest link's browser is gone and is named",
         {K::openOldest, 1, {}, {}},
         okOne + QStringLiteral(" The selected browser \"Gone\" is not installed."),
         Kind::failed,
         {"https://a/"},
         {}},
        {"open a browser that cannot start: it takes its turn, the failure is named",
         {K::openLatest, 2, {}, QStringLiteral("broken")},
         startError(),
         Kind::failed,
         {},
         {}},
        {"open all latest of the last 5 minutes: none has a browser",
         {K::openLatest, {}, minutes(5), {}},
         QStringLiteral("No URLs with a selected browser were available to open."),
         Kind::done,
         {},
         {}},
        {"open with a span that ends right at the newest link: nothing is strictly later",
         {K::openLatest, {}, minutes(1), {}},
         nothing,
         Kind::done,
         {},
         {}},
        {"dismiss the 2 latest",
         {K::dismissLatest, 2, {}, {}},
         QStringLiteral("Dismissed 2 URLs"),
         Kind::done,
         {},
         {"https://f/", "https://e/"}},
        {"dismiss 1",
         {K::dismissLatest, 1, {}, {}},
         QStringLiteral("Dismissed 1 URL"),
         Kind::done,
         {},
         {"https://f/"}},
        {"dismiss the oldest labelled work, in any case",
         {K::dismissOldest, {}, {}, "work"},
         QStringLiteral("Dismissed 2 URLs"),
         Kind::done,
         {},
         {"https://c/", "https://d/"}},
        {"dismiss the latest of the last 2 hours (the link of exactly 2 hours ago is out)",
         {K::dismissLatest, {}, hours(2), {}},
         QStringLiteral("Dismissed 3 URLs"),
         Kind::done,
         {},
         {"https://f/", "https://e/", "https://d/"}},
        {"dismiss with a label no link has",
         {K::dismissOldest, {}, {}, QStringLiteral("none")},
         nothing,
         Kind::done,
         {},
         {}},
        {"dismiss every pending link, oldest first",
         {K::dismissOldest, {}, {}, {}},
         QStringLiteral("Dismissed 8 URLs"),
         Kind::done,
         {},
         {"https://g/", "https://a/", "https://broken/", "https://b/", "https://c/", "https://d/",
          "https://e/", "https://f/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The checks read the whole history and look links up by address, so rows left from the
        // previous case would be counted in this one.
        db().write([&]() {
            for (const char* table : {"URLIntentLabel", "URLIntentAction", "URLIntent"}) {
                db().exec(QStringLiteral("DELETE FROM %1").arg(table).toUtf8().constData());
            }
        });
        QFile::remove(launchLog());
        const QString f = QStringLiteral("Fake");
        // Ages fall from 6 days to 1 minute, so oldest first is g, a, broken, b, c, d, e, f.
        // Opening the 2 latest passes over f, which has no browser, and takes e and d. Opening 1
        // oldest meets g first, whose browser is not installed; it is named in the message but
        // does not use up the count, so a is opened too.
        pending("https://g/", 6 * hours(24), QStringLiteral("Gone"));
        pending("https://a/", 5 * hours(24), f, QStringLiteral("Home"));
        pending("https://broken/", 4 * hours(24), QStringLiteral("Broken"), "Broken");
        pending("https://b/", hours(3), f);
        pending("https://c/", hours(2), {}, QStringLiteral("work"));
        pending("https://d/", minutes(30), f, QStringLiteral("Work"));
        pending("https://e/", minutes(10), f);
        pending("https://f/", minutes(1));
        // Never touched: not pending.
        const std::int64_t seen = pending("https://x/", minutes(20), f, {}, Status::seen);
        const std::int64_t snoozed = pending("https://y/", minutes(15), f, {}, Status::scheduled);
        // Whole copies are kept, so a change to any compared field of these two links shows up
        // below, not just a new status.
        const URLIntent seenBefore = stored(seen);
        const URLIntent snoozedBefore = stored(snoozed);
        bulk({fake, broken});

        testing::internal::CaptureStderr();
        const RunResult result = execute(c.request);
        // The capture ends before the first ASSERT. An ASSERT returns from the test, and a capture
        // still open then would make the next CaptureStderr() abort.
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(result.outcome.has_value());
        EXPECT_EQ(result.outcome->message, c.message);
        EXPECT_EQ(result.outcome->kind, c.kind);
        EXPECT_EQ(openedInOrder(), c.opened);
        EXPECT_EQ(dismissedInOrder(), c.dismissed);
        // The history above proves the order of opening. The log can only prove the set, as the
        // scripts run as separate processes and may write in another order.
        EXPECT_THAT(launches(static_cast<int>(c.opened.size())),
                    UnorderedElementsAreArray(c.opened));
        for (const QString& url : c.opened) {
            const URLIntent intent = *intent_store::findNewestByUrl(db(), url);
            EXPECT_EQ(intent.status, Status::seen) << url.toStdString();
            // Holds only while Clock::now() gives the same value at the launch and here, even
            // though run() has moved `clock` forward in between.
            EXPECT_EQ(intent.lastOpened, Clock::now());
        }
        for (const QString& url : c.dismissed) {
            const URLIntent intent = *intent_store::findNewestByUrl(db(), url);
            EXPECT_EQ(intent.status, Status::dismissed) << url.toStdString();
            EXPECT_EQ(intent.lastDismissed, Clock::now());
        }
        // Eight links start out pending. After "dismiss the latest of the last 2 hours" five are
        // left, and after the browser that cannot start all eight are: a failed launch does not
        // mark its link as seen.
        EXPECT_EQ(intent_store::countByStatus(db(), Status::pending),
                  8 - c.opened.size() - c.dismissed.size());
        EXPECT_EQ(stored(seen), seenBefore);
        EXPECT_EQ(stored(snoozed), snoozedBefore);
        EXPECT_TRUE(intent_store::actionsOf(db(), seen).empty());
    }
}

// Checks both ways of opening against their own spacing: nothing may launch 1 ms early, and the
// next launch must come with the last millisecond.
TEST_F(BulkUrlActionsTest, OpensWaitTheirSpacingBetweenLaunches) {
    const struct {
        const char* name;
        std::chrono::milliseconds spacing;
        bool openAll;
    } cases[] = {{"bulk open", kBulkSpacing, false},
                 {"open all ready URLs", kOpenAllSpacing, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db().write([&]() { db().exec("DELETE FROM URLIntentAction; DELETE FROM URLIntent"); });
        std::vector<std::int64_t> shown;
        for (const char* url : {"https://1/", "https://2/", "https://3/"}) {
            shown.push_back(pending(url, kMicrosPerMinute * (url[8] - '0'), fake.name));
        }
        BulkUrlActions& actions = bulk({fake});
        std::optional<OperationOutcome> outcome;
        QStringList progress;
        auto onProgress = [&](const QString& text, int, int) { progress.append(text); };
        auto onDone = [&](OperationOutcome o) { outcome = std::move(o); };
        const auto handle = c.openAll ? actions.openAllSelected(shown, onProgress, onDone)
                                      : actions.execute({BulkUrlActionKind::openLatest, {}, {}, {}},
                                                        onProgress, onDone);
        // A running wait means that the first launch is done and recorded.
        ASSERT_TRUE(test::processEventsUntil([&]() { return clock.waiting() > 0; }));
        for (int opened = 1; opened < 3; ++opened) {
            EXPECT_EQ(openedInOrder().size(), opened);
            // For the bulk spacing this is 399 ms. Draining the events gives a launch that came
            // too early the chance to show itself before the count is checked.
            clock.advance(c.spacing - 1ms);
            test::drainEvents();
            EXPECT_EQ(openedInOrder().size(), opened) << "the next launch came early";
            clock.advance(1ms);
            // After the second launch a new wait begins, but after the third the walk ends without
            // one, so either must end this wait for events.
            ASSERT_TRUE(test::processEventsUntil([&]() { return outcome || clock.waiting() > 0; }));
        }
        // No wait after the last launch.
        ASSERT_TRUE(test::processEventsUntil([&]() { return outcome.has_value(); }));
        EXPECT_EQ(openedInOrder(), (QStringList{"https://1/", "https://2/", "https://3/"}));
        // Waiting for all three lines before the log is removed keeps a slow script from writing
        // into the log of the next case.
        EXPECT_EQ(launches(3).size(), 3);
        QFile::remove(launchLog());
        EXPECT_EQ(progress, (QStringList{"Opening 1 of 3…", "Opening 2 of 3…", "Opening 3 of 3…"}));
        EXPECT_EQ(outcome->message, c.openAll ? QStringLiteral("Opened 3 queued URLs")
                                              : QStringLiteral("Opened 3 URLs successfully."));
        EXPECT_TRUE(handle->finished());
    }
}

// A walk must look at a link again when its turn comes, since it may have been opened or dismissed
// after the walk began.
TEST_F(BulkUrlActionsTest, LinksHandledMeanwhileAreLeftAlone) {
    const std::int64_t newest = pending("https://3/", kMicrosPerMinute, fake.name);
    const std::int64_t middle = pending("https://2/", 2 * kMicrosPerMinute, fake.name);
    const std::int64_t oldest = pending("https://1/", 3 * kMicrosPerMinute, fake.name);
    BulkUrlActions& actions = bulk({fake});
    std::optional<OperationOutcome> outcome;
    actions.execute({BulkUrlActionKind::openLatest, 2, {}, {}}, {},
                    [&](OperationOutcome o) { outcome = std::move(o); });
    ASSERT_TRUE(test::processEventsUntil([&]() { return clock.waiting() > 0; }));
    EXPECT_EQ(stored(newest).status, Status::seen);

    // The user dismisses the next link while the action waits between launches.
    URLIntent dismissed = stored(middle);
    dismissed.dismiss();
    URLIntentAction entry;
    entry.action = URLIntentActions::dismissed;
    // Stands for the user's own dismissal, with its history entry. The count of one entry further
    // down shows that the walk added none of its own.
    intent_store::recordAction(db(), dismissed, entry);
    const URLIntent before = stored(middle);
    clock.advance(kBulkSpacing);
    ASSERT_TRUE(test::processEventsUntil([&]() { return outcome.has_value(); }));

    EXPECT_EQ(outcome->message, QStringLiteral("Opened 2 URLs successfully."));
    EXPECT_EQ(stored(middle), before);
    EXPECT_EQ(intent_store::actionsOf(db(), middle).size(), 1u);
    EXPECT_EQ(stored(oldest).status, Status::seen);
    EXPECT_THAT(launches(2), UnorderedElementsAreArray({"https://3/", "https://1/"}));

    // A dismiss walk likewise passes over a link opened after the walk chose its links.
    const std::int64_t opened = pending("https://4/", 4 * kMicrosPerMinute, fake.name);
    const std::int64_t waiting = pending("https://5/", 5 * kMicrosPerMinute);
    // Without the reset the wait below would end at once on the outcome of the first walk.
    outcome.reset();
    actions.execute({BulkUrlActionKind::dismissOldest, {}, {}, {}}, {},
                    [&](OperationOutcome o) { outcome = std::move(o); });
    URLIntent intent = stored(opened);
    intent.markSeen();
    // This runs after execute() has returned but before events are processed, so the walk has not
    // yet dismissed anything. The link is stored without a history entry, which is why its history
    // must still be empty at the end.
    intent_store::store(db(), intent);
    const URLIntent openedBefore = stored(opened);
    ASSERT_TRUE(test::processEventsUntil([&]() { return outcome.has_value(); }));
    EXPECT_EQ(outcome->message, QStringLiteral("Dismissed 1 URL"));
    EXPECT_EQ(stored(opened), openedBefore);
    EXPECT_TRUE(intent_store::actionsOf(db(), opened).empty());
    EXPECT_EQ(stored(waiting).status, Status::dismissed);
}

// Makes the store fail in the middle of a walk by dropping the history table from the progress
// callback, then checks what was kept and what the message says.
TEST_F(BulkUrlActionsTest, AStoreErrorEndsTheWalkAndSaysHowFarItGot) {
    const int batch = BulkUrlActions::kDismissBatch;
    const struct {
        const char* name;
        BulkUrlActionKind kind;
        // For dismissing, 1010 links make batches of 500, 500 and 10. The first is kept, the
        // second fails, and 1010 - 500 = 510 links stay pending.
        int links;
        QStringList progress;  // until the history table goes away, after the first report
        const char* message;
        int done;  // links that stay opened or dismissed
    } cases[] = {
        // The failed batch is rolled back whole; the one before stays.
        {"dismissing more than a batch",
         BulkUrlActionKind::dismissLatest,
         batch * 2 + 10,
         {"Dismissing 500 of 1010…"},
         "Dismissed 500 URLs, then stopped: ",
         batch},
        {"opening",
         BulkUrlActionKind::openLatest,
         3,
         {"Opening 1 of 3…"},
         "Opened 1 URL, then stopped: ",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db().write([&]() {
            // The previous case dropped this table, so it has to be made again before the next
            // one. In the first case it still exists and the statement does nothing.
            db().exec(
                "CREATE TABLE IF NOT EXISTS URLIntentAction (id INTEGER PRIMARY KEY, action "
                "INTEGER NOT NULL, browserName TEXT, browserProfileName TEXT, created INTEGER NOT "
                "NULL, snoozeOption TEXT, snoozedUntil INTEGER, url INTEGER)");
            db().exec(
                "DELETE FROM URLIntentAction; DELETE FROM URLIntentLabel; "
                "DELETE FROM URLIntent");
            for (int i = 0; i < c.links; ++i) {
                // Ages of 1, 2, 3 and more microseconds keep the order definite although the links
                // share one address.
                pending("https://example.org/", i + 1, fake.name);
            }
        });
        QFile::remove(launchLog());
        BulkUrlActions& actions = bulk({fake});
        std::optional<OperationOutcome> outcome;
        QStringList progress;
        actions.execute(
            {c.kind, {}, {}, {}},
            [&](const QString& text, int, int) {
                progress.append(text);
                // The report must come after the first link or batch has been recorded: the table
                // vanishes here, yet that work still counts as done. IF EXISTS lets the callback
                // run again without an error of its own.
                db().exec("DROP TABLE IF EXISTS URLIntentAction");
            },
            [&](OperationOutcome o) { outcome = std::move(o); });
        testing::internal::CaptureStderr();
        // Ends on the outcome, or when neither an outcome nor a wait turns up in time; the ASSERT
        // after the loop then reports the missing outcome.
        while (!outcome && test::processEventsUntil(
                               [&]() { return outcome.has_value() || clock.waiting() > 0; })) {
            clock.advance(kBulkSpacing);
        }
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(progress, c.progress);
        EXPECT_EQ(outcome->kind, Kind::failed);
        EXPECT_THAT(outcome->message.toStdString(), HasSubstr(c.message));
        // The message must carry the store's own error text, recognised here by the name of the
        // dropped table.
        EXPECT_THAT(outcome->message.toStdString(), HasSubstr("URLIntentAction"));
        EXPECT_EQ(intent_store::countByStatus(db(), Status::pending), c.links - c.done);
        // Opening waits for two launches although one link counts as opened: the second browser is
        // started before the entry for its link fails to be written. For dismissing, 0 returns
        // without waiting.
        launches(opensLinks(c.kind) ? 2 : 0);  // let the started browsers finish
    }
}

TEST_F(BulkUrlActionsTest, CancelStopsBeforeTheNextLink) {
    for (int i = 1; i <= 3; ++i) {
        pending("https://example.org/", i * kMicrosPerMinute, fake.name);
    }
    BulkUrlActions& actions = bulk({fake});
    std::optional<OperationOutcome> outcome;
    const auto handle = actions.execute({BulkUrlActionKind::openOldest, {}, {}, {}}, {},
                                        [&](OperationOutcome o) { outcome = std::move(o); });
    ASSERT_TRUE(test::processEventsUntil([&]() { return clock.waiting() > 0; }));
    handle->cancel();
    // Cancelling during a wait does not end the run on the spot. The walk notices it when the wait
    // is over, and only then reports its outcome and counts as finished.
    EXPECT_FALSE(handle->finished());
    clock.advance(kBulkSpacing);
    ASSERT_TRUE(test::processEventsUntil([&]() { return outcome.has_value(); }));
    EXPECT_EQ(outcome->message, QStringLiteral("Opened 1 URL, then cancelled"));
    EXPECT_TRUE(handle->finished());
    EXPECT_EQ(openedInOrder().size(), 1);
    EXPECT_EQ(launches(1).size(), 1);
    EXPECT_EQ(intent_store::countByStatus(db(), Status::pending), 2);

    // A walk whose page went away stops without a word.
    bool called = false;
    m_bulk->execute({BulkUrlActionKind::dismissLatest, {}, {}, {}}, {},
                    [&](const OperationOutcome&) { called = true; });
    // Destroys the actions before the event loop has run, so the walk has had no turn yet. Neither
    // its callback nor a dismissal may follow, and `actions` must not be used from here on.
    m_bulk.reset();
    test::drainEvents();
    EXPECT_FALSE(called);
    EXPECT_EQ(intent_store::countByStatus(db(), Status::pending), 2);
}

// Opening without a browser list must fail with a message and leave the link pending, instead of
// treating its browser as not installed.
TEST_F(BulkUrlActionsTest, OpensWaitForTheBrowserList) {
    pending("https://a/", kMicrosPerMinute, fake.name);
    // A discovery that never delivers: the list has not arrived.
    BrowsersPubSubReplay loading{
        []() -> std::vector<Browser> { throw std::runtime_error("still looking"); }};
    // Built by hand because the list has to be `loading`, which bulk() does not take. The list is
    // declared before the page and the page before the actions, so that they are destroyed in the
    // reverse order.
    LinkOperations page(store, engine, ruleResults, loading, test::kPending);
    BulkUrlActions actions(store, page, clock);
    const QString loadingText =
        QStringLiteral("Browsers are still loading. Please try again shortly.");
    for (const auto kind : {BulkUrlActionKind::openLatest, BulkUrlActionKind::openOldest}) {
        // The refusal goes through run() as well, which checks that even this outcome is not
        // reported before execute() has returned.
        const RunResult result = run([&](auto progress, auto done) {
            return actions.execute({kind, {}, {}, {}}, progress, done);
        });
        EXPECT_EQ(result.outcome->message, loadingText);
        EXPECT_EQ(result.outcome->kind, Kind::failed);
    }
    const RunResult all =
        run([&](auto progress, auto done) { return actions.openAllSelected({1}, progress, done); });
    EXPECT_EQ(all.outcome->message, loadingText);
    EXPECT_EQ(intent_store::countByStatus(db(), Status::pending), 1);
    // Dismissing needs no browser.
    const RunResult dismissed = run([&](auto progress, auto done) {
        return actions.execute({BulkUrlActionKind::dismissLatest, {}, {}, {}}, progress, done);
    });
    EXPECT_EQ(dismissed.outcome->message, QStringLiteral("Dismissed 1 URL"));
}

TEST_F(BulkUrlActionsTest, OpenAllReadyOpensTheShownLinksThatAreStillReady) {
    const std::int64_t ready = pending("https://ready/", kMicrosPerMinute, fake.name);
    const std::int64_t none = pending("https://none/", 2 * kMicrosPerMinute);
    const std::int64_t gone = pending("https://gone/", 3 * kMicrosPerMinute, fake.name);
    const std::int64_t left =
        pending("https://left/", 4 * kMicrosPerMinute, fake.name, {}, Status::dismissed);
    bulk({fake});
    const RunResult one = run([&](auto progress, auto done) {
        // Of the four ids one can be opened: `none` has no browser, gone + 1000 belongs to no
        // link, and `left` is already dismissed. These three are passed over without a word in the
        // message.
        return m_bulk->openAllSelected({ready, none, gone + 1000, left}, progress, done);
    });
    EXPECT_EQ(one.outcome->message, QStringLiteral("Opened 1 queued URL"));
    EXPECT_EQ(openedInOrder(), QStringList{"https://ready/"});
    EXPECT_EQ(launches(1), QStringList{"https://ready/"});
    // `ready` became seen in the first run, so the same id no longer counts as ready. Finding
    // nothing to open is still an outcome of kind done, not a failure.
    const RunResult nothing = run([&](auto progress, auto done) {
        return m_bulk->openAllSelected({ready, none}, progress, done);
    });
    EXPECT_EQ(nothing.outcome->message,
              QStringLiteral("No URLs with a selected browser were available to open."));
    EXPECT_EQ(nothing.outcome->kind, Kind::done);

    // A link whose browser is not installed is named after the count, as a sentence of its own.
    const std::int64_t again = pending("https://again/", 5 * kMicrosPerMinute, fake.name);
    const std::int64_t missing =
        pending("https://missing/", 6 * kMicrosPerMinute, QStringLiteral("Gone"));
    const RunResult partly = run([&](auto progress, auto done) {
        // The link that cannot be opened comes first, which shows that it does not stop the walk.
        // One such link makes the whole outcome failed, even though the other was opened.
        return m_bulk->openAllSelected({missing, again}, progress, done);
    });
    EXPECT_EQ(
        partly.outcome->message,
        QStringLiteral("Opened 1 queued URL. The selected browser \"Gone\" is not installed."));
    EXPECT_EQ(partly.outcome->kind, Kind::failed);
}

TEST_F(BulkUrlActionsTest, CandidateForOpenIsTheNewestOrOldestLinkOfAnInstalledBrowser) {
    pending("https://newest-no-browser/", 1);
    pending("https://newest-gone/", 2, QStringLiteral("Gone"));
    // An engaged optional that holds a null string, unlike the first link, which has no value at
    // all. Neither may be chosen.
    pending("https://newest-empty-name/", 3, QString());
    pending("https://newer/", 4, QStringLiteral("Fake"));
    pending("https://seen/", 5, QStringLiteral("Fake"), {}, Status::seen);
    pending("https://quote/", 6, QStringLiteral("It's \"odd\""));
    pending("https://older/", 7, QStringLiteral("Other"));
    pending("https://oldest-gone/", 8, QStringLiteral("Gone"));
    // The ages run from 1 to 8 microseconds in the order above. The latest for Fake and Other
    // skips the three newest links and gives age 4; the oldest skips "Gone" at age 8 and gives age
    // 7. With Fake alone the oldest is again age 4, because the older link at age 5 is already
    // seen. The name with both kinds of quotes must be matched literally.
    const struct {
        bool latest;
        QStringList installed;
        std::optional<QString> url;
    } cases[] = {
        {true, {"Fake", "Other"}, "https://newer/"},
        {false, {"Fake", "Other"}, "https://older/"},
        {false, {"Fake"}, "https://newer/"},
        {true, {"Other"}, "https://older/"},
        {true, {"It's \"odd\""}, "https://quote/"},
        {true, {"Firefox"}, std::nullopt},
        {true, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.installed.join(u',').toStdString() + (c.latest ? " latest" : " oldest"));
        const std::optional<URLIntent> candidate = candidateForOpen(db(), c.latest, c.installed);
        // The candidate is reduced to its address, so that "no candidate" compares equal to
        // nullopt.
        EXPECT_EQ(candidate ? std::optional<QString>(candidate->url) : std::nullopt, c.url);
    }
}

// Lines are trimmed first. Blank ones count neither as added nor as ignored, while text that is
// not a link counts as ignored.
TEST_F(BulkUrlActionsTest, AddsTheTypedLinesThatAreLinks) {
    IncomingURLQueue incoming;
    LinkIntake intake(store, incoming);
    const struct {
        QStringList lines;
        int added;
        int ignored;
        QString message;
        QStringList received;  // trimmed, in order
    } cases[] = {
        {{"https://a.example/", "", "  https://b.example/  "},
         2,
         0,
         "Added 2 URLs",
         {"https://a.example/", "https://b.example/"}},
        {{"https://a.example/\r", "not a link", "\t"},
         1,
         1,
         "Added 1 URL (1 ignored)",
         {"https://a.example/"}},
        {{"", " "}, 0, 0, "Added 0 URLs", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.join(u'|').toStdString());
        // The check below reads all intake rows, so those of the previous case have to go.
        db().write([&]() { db().exec("DELETE FROM LinkIntake"); });
        testing::internal::CaptureStderr();
        const AddedUrls result = addUrls(intake, c.lines);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(result.added, c.added);
        EXPECT_EQ(result.ignored, c.ignored);
        EXPECT_EQ(result.message(), c.message);
        QStringList received;
        for (const IntakeRecord& record : intake_store::all(db())) {
            received.append(record.url);
        }
        EXPECT_EQ(received, c.received);
    }

    // The store fails part way: what was added stays, and the message says where it stopped.
    const AddedUrls first = addUrls(intake, {QStringLiteral("https://c.example/")});
    EXPECT_EQ(first.added, 1);
    // Nothing after this can add a link in this test, so it has to stay the last step. The call
    // above has shown that the same intake worked while the table was there.
    db().exec("DROP TABLE LinkIntake");
    const AddedUrls failed = addUrls(intake, {QStringLiteral("https://d.example/")});
    // A store error is told apart from ignored lines: the address is a valid link, and the message
    // gives the count reached before the error.
    EXPECT_TRUE(failed.failed());
    EXPECT_THAT(failed.message().toStdString(), HasSubstr("Added 0 URLs, then stopped: "));
}

}  // namespace
}  // namespace fw
