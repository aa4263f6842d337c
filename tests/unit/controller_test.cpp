/*
 * Runs a controller against a real SQLite store and checks how links move from a durable intake
 * into stored intents, and from there to a browser, a prompt or a later wake-up. A test queues
 * links or hands over rule results, pumps the event loop until a signal or callback arrives, then
 * reads the store directly to see what was committed. Checks that nothing happened come after
 * draining events, since a late delivery would otherwise go unseen. The outside world is played by
 * a shell script acting as the browser, a second database connection holding the lock, and browser
 * lists published by hand.
 */
#include "app/forkwise_controller.h"
#include "browsers/browser_list.h"
#include "intents/forkwise_address.h"
#include "intents/intake_store.h"
#include "intents/link_intake.h"
#include "intents/notification_event_queue.h"
#include "intents/url_intent_store.h"
#include "store/database.h"
#include "support/test_env.h"
#include "support/test_services.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <semaphore>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace fw {
namespace {

using namespace std::chrono_literals;

// A browser whose program writes the link it was given to a file, so that a test sees that
// (and what) the controller opened.
struct RecordingBrowser {
    // The name is part of both the record path and the script path, so recorders with different
    // names can share a folder without mixing their links.
    explicit RecordingBrowser(const QString& folder, const QString& name = "Recorder")
        : record(folder + QStringLiteral("/opened-") + name) {
        const QString script = folder + QStringLiteral("/browser-") + name;
        QFile file(script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // printf repeats its format for each argument, so every argument gets a line of its own,
        // and >> keeps the lines of earlier runs. The record path sits in single quotes, so the
        // folder must not contain one.
        file.write(
            QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n").arg(record).toUtf8());
        // Closing flushes the buffered text, so the script is complete before anything launches
        // it.
        file.close();
        // The owner's execute bit is what lets the script be started as a program.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        browser.name = name;
        browser.executable = script;
    }
    // The links opened so far, waiting up to a few seconds for `count` of them.
    QStringList opened(int count = 1) const {
        // The outcome of the wait is ignored on purpose: after a timeout the caller's comparison
        // fails and shows the lines that did arrive. The count is a minimum, so extra lines
        // already written are returned too.
        test::processEventsUntil([&] { return readLines().size() >= count; },
                                 std::chrono::seconds(5));
        return readLines();
    }
    // A missing file means that the script has not run yet and reads as an empty list, so this can
    // be polled from the start.
    QStringList readLines() const {
        QFile file(record);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        // Each record ends in a newline, so "a\nb\n" would split into three parts; dropping the
        // empty one leaves the two links.
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    QString record;
    Browser browser;
};

// A second connection to the same file, holding the write lock: another program.
struct LockHolder {
    // BEGIN IMMEDIATE takes the write lock at once, whereas a plain BEGIN would not lock anything
    // until its first statement.
    explicit LockHolder(const QString& file) {
        sqlite3_open(file.toUtf8().constData(), &db);
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    }
    // Clearing the pointer makes a second call do nothing, so an early release and the destructor
    // can both run.
    void release() {
        if (db) {
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            db = nullptr;
        }
    }
    ~LockHolder() { release(); }
    sqlite3* db = nullptr;
};

// Each test has a store of its own, with the engine and channels on it.
class ControllerTest : public ::testing::Test {
protected:
    Database& db() { return s.db(); }
    bool queueUrl(const QString& url) { return s.intake().queueUrl(url); }
    // Counts the links still waiting in the intake, which is separate from the stored intents. The
    // cast keeps comparisons with plain literals signed.
    int intakeCount() { return static_cast<int>(intake_store::all(db()).size()); }

    // As a fixture member this outlives the controllers, which are locals of the test bodies and
    // are given its services.
    test::TestServices s;
};

TEST(ProgramStoreTest, StoreLivesInTheApplicationDataFolder) {
    test::TempHome home;
    EXPECT_EQ(DatabaseSingleton::handle().filePath(), home.databaseFile());
}

TEST_F(ControllerTest, LinksQueuedBeforeSubscribingAreStoredPendingInTheOrderReceived) {
    queueUrl(QStringLiteral("https://example.org/1"));
    queueUrl(QStringLiteral("https://example.org/2"));
    // Queued means written: the links are in the store before anyone takes them.
    EXPECT_EQ(intakeCount(), 2);
    ForkwiseController controller(s.services());
    QStringList handled;
    // Connected before subscribing, so that the links already waiting are counted as well.
    QObject::connect(&controller, &ForkwiseController::linkHandled,
                     [&](const QString& url) { handled << url; });
    controller.autoAddUrlIntents();
    controller.autoAddUrlIntents();  // a second call does not subscribe twice
    queueUrl(QStringLiteral("https://example.org/3"));
    ASSERT_TRUE(test::processEventsUntil([&] { return handled.size() == 3; }));
    EXPECT_EQ(handled, (QStringList{"https://example.org/1", "https://example.org/2",
                                    "https://example.org/3"}));
    // A handled link leaves the intake, so it is held in one place: here three intents and no
    // intake rows.
    EXPECT_EQ(intakeCount(), 0);
    const auto pending = intent_store::pending(db());
    ASSERT_EQ(pending.size(), 3u);
    for (const URLIntent& intent : pending) {
        EXPECT_EQ(intent.status, URLIntentStatus::pending);
        // Merely adding a link writes no action; compare the waking test below, where a restored
        // action appears.
        EXPECT_TRUE(intent_store::actionsOf(db(), intent.id).empty());
    }
    controller.dispose();
    // Queuing does not depend on a controller: the link is still written to the intake, and the
    // drain gives a lingering subscription its chance to take it wrongly.
    queueUrl(QStringLiteral("https://example.org/after-dispose"));
    test::drainEvents();
    EXPECT_EQ(intent_store::pending(db()).size(), 3u);
    EXPECT_EQ(intakeCount(), 1);  // kept for the next controller
}

TEST_F(ControllerTest, LinksAStoppedInstanceLeftInTheIntakeAreHandledAtStart) {
    // Written straight to the intake with a chosen time and origin, as if another process had
    // received the link and ended before handling it.
    intake_store::add(db(), QStringLiteral("https://example.org/left-1"), 1000, "pid 1");
    intake_store::add(db(), QStringLiteral("https://example.org/left-2"), 2000, "pid 2");
    ForkwiseController controller(s.services());
    QStringList handled;
    QObject::connect(&controller, &ForkwiseController::linkHandled,
                     [&](const QString& url) { handled << url; });
    controller.autoAddUrlIntents();
    ASSERT_TRUE(test::processEventsUntil([&] { return handled.size() == 2; }));
    intent_store::Filter oldestFirst;
    // Puts the earlier link at index 0, which the checks below rely on.
    oldestFirst.newestFirst = false;
    const auto stored = intent_store::find(db(), oldestFirst);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].url, QStringLiteral("https://example.org/left-1"));
    EXPECT_EQ(stored[0].created, 1000);  // when it came, not when it was handled
    EXPECT_EQ(intakeCount(), 0);
}

// forkwise:ask asks where to open its link in the "Open Link" window; the link is stored
// pending first, as for a rule that prompts. An ordinary link beside it is not asked about.
TEST_F(ControllerTest, AForkwiseAskAddressOpensTheOpenLinkWindowForItsLink) {
    ForkwiseController controller(s.services());
    QStringList prompted;
    // Takes the place of the real window and notes which links it was asked to show.
    controller.setPromptOpener([&](const URLIntent& intent) {
        prompted << intent.url;
        return true;
    });
    QStringList handled;
    QObject::connect(&controller, &ForkwiseController::linkHandled,
                     [&](const QString& url) { handled << url; });
    controller.autoAddUrlIntents();
    // The link has its own ?, &, percent escapes and #. Wrapped in another address, an unescaped &
    // or # could cut it short, and decoding once too often would turn %C3%A9 into a plain letter.
    const QString asked = QStringLiteral("https://example.org/ask?a=1&b=%C3%A9#x");
    ASSERT_TRUE(queueUrl(QStringLiteral("https://example.org/plain")));
    ASSERT_TRUE(queueUrl(forkwiseAddress(ForkwiseAddress::Action::ask, asked)));
    // The open action is wrapped in the same way but must not prompt, so the action decides, not
    // the wrapping.
    ASSERT_TRUE(queueUrl(forkwiseAddress(ForkwiseAddress::Action::open,
                                         QStringLiteral("https://example.org/open"))));
    ASSERT_TRUE(test::processEventsUntil([&] { return handled.size() == 3; }));
    EXPECT_EQ(prompted, QStringList{asked});
    intent_store::Filter oldestFirst;
    oldestFirst.newestFirst = false;
    QStringList stored;
    // What is stored is the inner link, not the wrapping address, and the prompted link keeps its
    // place in the order.
    for (const URLIntent& intent : intent_store::find(db(), oldestFirst)) {
        EXPECT_EQ(intent.status, URLIntentStatus::pending);
        stored << intent.url;
    }
    EXPECT_EQ(stored,
              (QStringList{"https://example.org/plain", asked, "https://example.org/open"}));
    EXPECT_EQ(intakeCount(), 0);
}

TEST_F(ControllerTest, AStoreLockedByAnotherProgramDelaysLinksWithoutLosingThem) {
    // A blocked write gives up after 10 ms instead of holding up the thread that also runs the
    // event loop.
    s.store.setBusyTimeout(10ms);
    // Short retry delays let the planned retry fall well within the wait at the end of the test.
    ForkwiseController controller(s.services(), {.busyRetry = 20ms, .storeRetry = 20ms});
    QStringList handled;
    QObject::connect(&controller, &ForkwiseController::linkHandled,
                     [&](const QString& url) { handled << url; });
    // Added before the lock is taken, because this write would itself be refused under it.
    intake_store::add(db(), QStringLiteral("https://example.org/while-locked"), 1, "pid 1");
    {
        // The lock lasts until the closing brace, where the destructor commits and closes the
        // connection.
        LockHolder other(db().filePath());
        controller.autoAddUrlIntents();
        test::drainEvents();       // the first attempt finds the lock
        controller.drainIntake();  // and so does the next
        EXPECT_TRUE(handled.isEmpty());
        // The count can be read under the lock because BEGIN IMMEDIATE keeps out other writers,
        // not readers.
        EXPECT_EQ(intakeCount(), 1);
    }
    // The planned retry takes the link once the lock is gone.
    ASSERT_TRUE(test::processEventsUntil([&] { return handled.size() == 1; }));
    // One intent despite the failed attempts: none of them left a partial or second copy behind.
    EXPECT_EQ(intent_store::pending(db()).size(), 1u);
    EXPECT_EQ(intakeCount(), 0);
}

TEST_F(ControllerTest, TickWakesOnlyIntentsWhoseTimeHasStrictlyPassed) {
    const Micros now = test::localTime("2026-12-15 12:00");
    // The clock is fixed so that a difference of one microsecond decides the outcome.
    test::ScopedClock clock(now);
    URLIntent due(QStringLiteral("https://example.org/due"));
    due.snoozeTime(now - 1);
    intent_store::store(db(), due);
    URLIntent exactlyNow(QStringLiteral("https://example.org/now"));
    exactlyNow.snoozeTime(now);
    intent_store::store(db(), exactlyNow);

    ForkwiseController controller(s.services());
    // Called directly, so the test does not wait for a timer.
    controller._tick();
    const auto woken = intent_store::findById(db(), due.id);
    EXPECT_EQ(woken->status, URLIntentStatus::pending);
    // Waking clears the snooze time along with the status, so the link no longer looks scheduled.
    EXPECT_EQ(woken->snoozedUntil, std::nullopt);
    const auto actions = intent_store::actionsOf(db(), due.id);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].action, URLIntentActions::restored);
    // A snooze time equal to the current time has not passed yet, so this link stays scheduled
    // until a later tick.
    EXPECT_EQ(intent_store::findById(db(), exactlyNow.id)->status, URLIntentStatus::scheduled);

    clock.set(now + kMicrosPerMinute);  // the next tick
    controller._tick();
    EXPECT_EQ(intent_store::findById(db(), exactlyNow.id)->status, URLIntentStatus::pending);
}

TEST_F(ControllerTest, TickWakesEveryDueLinkInOneTransaction) {
    const Micros now = test::localTime("2026-12-15 12:00");
    test::ScopedClock clock(now);
    for (int i = 0; i < 5; ++i) {
        URLIntent due(QStringLiteral("https://example.org/due/%1").arg(i));
        // The times run from now - 1 down to now - 5, so all five links are overdue and no two are
        // equal.
        due.snoozeTime(now - 1 - i);
        intent_store::store(db(), due);
    }
    ForkwiseController controller(s.services());
    // Created after the five stores, so their commits are not counted. Waking each link in its own
    // transaction would give five signals instead of one.
    QSignalSpy commits(&db(), &Database::changed);
    controller._tick();
    EXPECT_EQ(commits.size(), 1);
    EXPECT_EQ(intent_store::pending(db()).size(), 5u);
}

TEST_F(ControllerTest, TheFirstBrowserListStaysTheCacheAfterARefresh) {
    auto list = [](const char* name) {
        Browser browser;
        browser.name = QString::fromLatin1(name);
        return std::vector<Browser>{browser};
    };
    // Published before anyone listens, so no discovery runs in this test.
    BrowsersPubSubReplay::instance().publishDiscovered(list("First"));
    ForkwiseController controller(s.services());
    QStringList seen;
    controller.withBrowsers(
        [&](const std::vector<Browser>& browsers) { seen << browsers.front().name; });
    ASSERT_TRUE(test::processEventsUntil([&] { return seen.size() == 1; }));
    // Sent on the channel directly, as an empty list. Had the cache taken it, front() in the
    // callbacks would have nothing to return.
    BrowsersPubSubReplay::instance().channel().publish({});  // a refresh's placeholder
    BrowsersPubSubReplay::instance().publishDiscovered(list("Refreshed"));
    test::drainEvents();
    controller.withBrowsers(
        [&](const std::vector<Browser>& browsers) { seen << browsers.front().name; });
    // Checked without pumping events: once the cache has a list, the callback runs within the call
    // itself. The later list reaches the channel but does not replace the first.
    EXPECT_EQ(seen, (QStringList{"First", "First"}));
}

TEST_F(ControllerTest, TheRefreshPlaceholderNeverBecomesTheBrowserCache) {
    // Discovery stalls on its worker until the test lets it go.
    std::binary_semaphore release{0};
    // The worker uses the semaphore by reference, so it is declared before this object and
    // destroyed after it.
    BrowsersPubSubReplay list([&]() {
        release.acquire();
        Browser found;
        found.name = QStringLiteral("Found");
        return std::vector<Browser>{found};
    });
    list.refresh();  // the empty placeholder is published before the cache exists
    ForkwiseController controller(s.services());
    controller.setBrowserCache(std::make_shared<FirstBrowserList>(list));
    QStringList seen;
    controller.withBrowsers([&](const std::vector<Browser>& browsers) {
        // Gives a wrongly delivered placeholder a visible name instead of calling front() on an
        // empty vector.
        seen << (browsers.empty() ? QStringLiteral("<empty>") : browsers.front().name);
    });
    test::drainEvents();
    // A non-fatal check on purpose: a fatal one would leave the test before the release below,
    // with the worker still blocked.
    EXPECT_TRUE(seen.isEmpty());
    release.release();
    ASSERT_TRUE(test::processEventsUntil([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen, QStringList{"Found"});
}

TEST_F(ControllerTest, ImmediateOpeningStoresFirstWhileTheBrowserListIsUnknown) {
    RecordingBrowser recorder(s.folder());
    BrowsersPubSubReplay list([]() -> std::vector<Browser> {
        throw std::runtime_error("discovery failed");  // the list never comes this time
    });
    auto cache = std::make_shared<FirstBrowserList>(list);
    ForkwiseController controller(s.services());
    controller.setBrowserCache(cache);
    URLIntent intent(QStringLiteral("https://example.org/open-me"));
    // Only the name is known at this point; the program behind it can be found once a list
    // arrives.
    intent.selectBrowserName = recorder.browser.name;
    RuleResultsForUrlIntent results;
    results.saveChanges = true;
    results.immediatelyOpen = true;
    bool done = false;
    testing::internal::CaptureStderr();
    controller.handleRuleResults(intent, results, [&] { done = true; });
    test::drainEvents();
    testing::internal::GetCapturedStderr();
    // Stored, pending, before any browser list: a quit now loses nothing.
    ASSERT_TRUE(intent.isStored());
    EXPECT_EQ(intent_store::findById(db(), intent.id)->status, URLIntentStatus::pending);
    // The completion callback belongs to the opening, not to the storing, so it must still be
    // waiting here.
    EXPECT_FALSE(done);

    // The late list lets the held-back opening go ahead.
    list.publishDiscovered({recorder.browser});
    ASSERT_TRUE(test::processEventsUntil([&] { return done; }));
    EXPECT_EQ(recorder.opened(), QStringList{"https://example.org/open-me"});
    EXPECT_EQ(intent_store::findById(db(), intent.id)->status, URLIntentStatus::seen);
    // Storing first adds no action of its own, so the single action comes from the opening.
    EXPECT_EQ(intent_store::actionsOf(db(), intent.id).size(), 1u);
    EXPECT_EQ(intent_store::find(db(), {}).size(), 1u);  // the same record, not a second one
}

TEST_F(ControllerTest, OpenInFromANotificationOpensThatRunsLink) {
    RecordingBrowser recorder(s.folder(), QStringLiteral("Notified"));
    BrowsersPubSubReplay list([]() { return std::vector<Browser>{}; });
    list.publishDiscovered({recorder.browser});
    ForkwiseController controller(s.services());
    controller.setBrowserCache(std::make_shared<FirstBrowserList>(list));
    // Has to be listening before the first click is published in the loop.
    controller.notificationEventHandler();

    // An older record of the same link must not be the one opened.
    URLIntent older(QStringLiteral("https://example.org/notified"));
    // Has the same address as the links below, so looking up a clicked link by address alone could
    // find this record.
    intent_store::store(db(), older);

    const struct {
        const char* name;
        bool ignore;
    } cases[] = {{"stored", false}, {"ignored", true}};
    // Serves as notification number and as running total of opened links, since the recorder's
    // file grows across both cases: the first expects one line, the second two, with its own link
    // at index 1.
    int notificationId = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        URLIntent intent(QStringLiteral("https://example.org/notified"));
        intent.selectBrowserName = recorder.browser.name;
        RuleResultsForUrlIntent results;
        results.saveChanges = true;
        // In the second case the link is not stored, so the click has no record to go by and the
        // link must come from the run itself.
        results.ignoreAdd = c.ignore;
        results.showNotificationMessage = true;
        testing::internal::CaptureStderr();  // no desktop bus here: "Notification error …"
        controller.handleRuleResults(intent, results);
        ++notificationId;
        NotificationEventQueueItem click;
        // The click has to carry the number the controller gave this run's notification, 1 and
        // then 2, even though showing it fails here.
        click.notificationId = notificationId;
        click.actionId = QString::fromLatin1(kOpenUrlAction);
        click.url = intent.url;
        s.notificationEvents.queue.publish(click);
        const QStringList opened = recorder.opened(notificationId);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(opened.size(), notificationId);
        // value() gives an empty string when the index is out of range, so a missing opening fails
        // the check rather than crashing.
        EXPECT_EQ(opened.value(notificationId - 1), intent.url);
        if (c.ignore) {
            EXPECT_FALSE(intent.isStored());
        } else {
            ASSERT_TRUE(intent.isStored());
            EXPECT_EQ(intent_store::findById(db(), intent.id)->status, URLIntentStatus::seen);
        }
    }
    // The older record was never opened; nothing was recorded for the ignored link.
    EXPECT_EQ(intent_store::findById(db(), older.id)->status, URLIntentStatus::pending);
    // Two records: the older one and the one from the stored case.
    EXPECT_EQ(intent_store::find(db(), {}).size(), 2u);
}

TEST_F(ControllerTest, APromptResultKeepsTheLinkPendingAndShowsTheWindowWithoutFocus) {
    ForkwiseController controller(s.services());
    std::vector<bool> shown;
    QObject::connect(&controller, &ForkwiseController::showWindowRequested,
                     [&](bool focus) { shown.push_back(focus); });
    URLIntent intent(QStringLiteral("https://example.org/ask"));
    RuleResultsForUrlIntent results;
    // Only the prompt is requested, and no prompt opener is set, so the request shows up as a
    // signal to show the window.
    results.promptOpen = true;
    controller.handleRuleResults(intent, results);
    // Compares the whole list, so it checks for exactly one request as well as for the missing
    // focus. No events are pumped, so the signal must come during the call.
    EXPECT_EQ(shown, std::vector<bool>{false});
    ASSERT_EQ(intent_store::pending(db()).size(), 1u);
}

}  // namespace
}  // namespace fw
