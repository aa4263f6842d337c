/*
 * Drives the replaying browser list and the favourites store through their subscriptions while
 * pumping a Qt event loop. The list tests inject their own discovery function, so they can count
 * runs, throw or block without a real browser. Results arrive through the event loop: a test waits
 * with processEventsUntil, and before checking that nothing more came it first waits for the
 * discovery pool and then drains events. Run counters are atomic because discovery runs on another
 * thread. The favourites tests keep their preference file under a temporary home.
 */
#include "browsers/browser_list.h"
#include "browsers/favourites_store.h"
#include "settings/preference_file.h"
#include "settings/preferences.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSettings>
#include <QThread>
#include <QThreadPool>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stdexcept>

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<Browser> browsersNamed(std::initializer_list<const char*> names) {
    std::vector<Browser> browsers;
    for (const char* name : names) {
        Browser browser;
        browser.name = QString::fromUtf8(name);
        browsers.push_back(browser);
    }
    return browsers;
}

// Keeps the list order, so the expectations below check the order of browsers as well as their
// names.
QStringList namesOf(const std::vector<Browser>& browsers) {
    QStringList names;
    for (const Browser& browser : browsers) {
        names.push_back(browser.name);
    }
    return names;
}

TEST(BrowsersPubSubReplayTest, DiscoversOnceForAllSubscribersOffTheUiThread) {
    std::atomic<int> runs = 0;
    std::atomic<Qt::HANDLE> ranOn = nullptr;
    BrowsersPubSubReplay list([&]() {
        ranOn = QThread::currentThreadId();
        ++runs;
        return browsersNamed({"A", "B"});
    });
    std::vector<QStringList> first;
    std::vector<QStringList> second;
    Subscription a =
        list.subscribe(nullptr, [&](const auto& browsers) { first.push_back(namesOf(browsers)); });
    ASSERT_TRUE(test::processEventsUntil([&] { return !first.empty(); }));
    // Subscribes only after the first subscriber has its list, so there is a stored result to
    // replay instead of a run to join.
    Subscription b =
        list.subscribe(nullptr, [&](const auto& browsers) { second.push_back(namesOf(browsers)); });
    ASSERT_TRUE(test::processEventsUntil([&] { return !second.empty(); }));
    // Any discovery the second subscriber started has ended and been delivered.
    BrowsersPubSubReplay::discoveryPool().waitForDone();
    // Draining has to follow the wait for the pool: a run that ends later could still post a
    // result after the queue was emptied.
    test::drainEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_NE(ranOn.load(), QThread::currentThreadId());
    EXPECT_THAT(first, ElementsAre(QStringList{"A", "B"}));
    EXPECT_THAT(second, ElementsAre(QStringList{"A", "B"}));

    list.refresh();
    // Three lists each: the one received before, the empty placeholder that refresh publishes, and
    // the result of run 2.
    ASSERT_TRUE(test::processEventsUntil([&] { return first.size() == 3 && second.size() == 3; }));
    EXPECT_EQ(runs, 2);
    EXPECT_THAT(first, ElementsAre(QStringList{"A", "B"}, QStringList{}, QStringList{"A", "B"}));
    // The late subscriber saw the same sequence as the early one, its first entry being a replay.
    EXPECT_EQ(first, second);
}

TEST(BrowsersPubSubReplayTest, AFailedDiscoveryPublishesNothing) {
    std::atomic<int> runs = 0;
    BrowsersPubSubReplay list([&]() -> std::vector<Browser> {
        // Counting before the comparison makes runs start at 1: run 1 throws, run 2 returns
        // "Later".
        if (++runs == 2) {
            return browsersNamed({"Later"});
        }
        throw std::runtime_error("no client list");
    });
    std::vector<QStringList> received;
    ::testing::internal::CaptureStderr();
    // Subscribing starts the first run, so stderr has to be captured already or its report could
    // slip past.
    Subscription subscription = list.subscribe(
        nullptr, [&](const auto& browsers) { received.push_back(namesOf(browsers)); });
    // The counter rises before the throw, so reaching 1 shows only that the run began; the pool
    // wait below covers its end.
    ASSERT_TRUE(test::processEventsUntil([&] { return runs == 1; }));
    // The failed discovery has ended, and its report reached the event loop.
    BrowsersPubSubReplay::discoveryPool().waitForDone();
    test::drainEvents();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "no client list\n");
    EXPECT_THAT(received, IsEmpty());  // subscribers keep waiting
    list.refresh();
    // Both lists belong to the refresh, its placeholder and its result; the failed run added none.
    ASSERT_TRUE(test::processEventsUntil([&] { return received.size() == 2; }));
    EXPECT_THAT(received, ElementsAre(QStringList{}, QStringList{"Later"}));
}

TEST(BrowsersPubSubReplayTest, TheStatusSaysADiscoveryUnderWayAndHowItEnded) {
    std::atomic<int> runs = 0;
    BrowsersPubSubReplay list([&]() -> std::vector<Browser> {
        switch (++runs) {
            case 1:
                throw std::runtime_error("no client list");
            case 2:
                return {};
            default:
                return browsersNamed({"A"});
        }
    });
    // What a screen sees, lists and statuses in the order they arrive.
    QStringList seen;
    // Statuses and lists go into one log, so their order relative to each other is checked too.
    Subscription status = list.subscribeStatus(nullptr, [&](const DiscoveryStatus& state) {
        seen.push_back(state.running ? QStringLiteral("running")
                       : state.error ? QStringLiteral("failed: ") + *state.error
                                     : QStringLiteral("idle"));
    });
    ASSERT_TRUE(test::processEventsUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(runs, 0);  // the status alone starts no discovery

    ::testing::internal::CaptureStderr();
    Subscription browsers = list.subscribe(nullptr, [&](const auto& received) {
        seen.push_back(QStringLiteral("list ") + namesOf(received).join(u','));
    });
    // Three entries: the replayed "idle", then "running" and the failure. No list, not even an
    // empty one, comes from a failed run.
    ASSERT_TRUE(test::processEventsUntil([&] { return seen.size() == 3; }));
    ::testing::internal::GetCapturedStderr();
    list.refresh();
    // A refresh adds four entries: running, the empty placeholder, the result, idle. An empty
    // result is still published, hence "list " twice.
    ASSERT_TRUE(test::processEventsUntil([&] { return seen.size() == 7; }));
    list.refresh();
    ASSERT_TRUE(test::processEventsUntil([&] { return seen.size() == 11; }));
    EXPECT_THAT(seen, ElementsAre("idle", "running", "failed: no client list",  // first run
                                  "running", "list ", "list ", "idle",          // found none
                                  "running", "list ", "list A", "idle"));       // found one
    // The error of run 1 is gone from the status once a later run has succeeded.
    EXPECT_EQ(list.status(), (DiscoveryStatus{false, std::nullopt}));
}

TEST(BrowsersPubSubReplayTest, AHeldDiscoveryStartsOnceTheLastHoldEnds) {
    std::atomic<int> runs = 0;
    BrowsersPubSubReplay list([&]() {
        ++runs;
        return browsersNamed({"A"});
    });
    std::vector<QStringList> received;
    // The optional lets the test end this hold early through its destructor, while the second hold
    // ends through release(), so both ways are covered.
    std::optional<BrowsersPubSubReplay::Hold> first(std::in_place, list);
    BrowsersPubSubReplay::Hold second(list);
    Subscription subscription = list.subscribe(
        nullptr, [&](const auto& browsers) { received.push_back(namesOf(browsers)); });
    // Subscribing asked for one discovery and this asks for another. They are not merged: two runs
    // follow when the holds end.
    list.refresh();
    // Both asked-for discoveries wait, and are said to be under way meanwhile.
    BrowsersPubSubReplay::discoveryPool().waitForDone();
    test::drainEvents();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(list.status().running);
    EXPECT_THAT(received, ElementsAre(QStringList{}));  // only the refresh's placeholder

    first.reset();
    BrowsersPubSubReplay::discoveryPool().waitForDone();
    test::drainEvents();
    EXPECT_EQ(runs, 0);  // one hold remains

    second.release();
    // Lists published in one turn of the event loop reach a subscriber as the latest one.
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return !list.status().running && received.back() == QStringList{"A"}; }));
    EXPECT_EQ(runs, 2);
    // Released already: going out of scope changes nothing, and later discoveries run at once.
    list.refresh();
    ASSERT_TRUE(test::processEventsUntil([&] { return runs == 3; }));
}

// A discovery stuck on a browser's files leaves Qt's global pool free (see
// test::globalPoolRunsATask).
TEST(BrowsersPubSubReplayTest, AStuckDiscoveryLeavesTheGlobalPoolFree) {
    // With a single global thread, a discovery placed on that pool would occupy it and the probe
    // task below could not run.
    const test::ScopedPoolThreads oneThread(*QThreadPool::globalInstance(), 1);
    QSemaphore gate;
    std::atomic<bool> started = false;
    BrowsersPubSubReplay list([&]() {
        started = true;
        gate.acquire();
        return browsersNamed({"A"});
    });
    std::vector<QStringList> received;
    Subscription subscription = list.subscribe(
        nullptr, [&](const auto& browsers) { received.push_back(namesOf(browsers)); });
    // Without this wait the probe could run before the discovery blocks, and would then prove
    // nothing.
    ASSERT_TRUE(test::processEventsUntil([&] { return started.load(); }));

    EXPECT_TRUE(test::globalPoolRunsATask());

    // Has to come before the wait for the pool, which would not return while the run is blocked on
    // the gate.
    gate.release();
    EXPECT_TRUE(test::processEventsUntil([&] { return !received.empty(); }));
    EXPECT_THAT(received, ElementsAre(QStringList{"A"}));
    // The discovery function refers to locals of this test, so the run must be over before they go
    // out of scope.
    BrowsersPubSubReplay::discoveryPool().waitForDone();
    test::drainEvents();
}

TEST(FavouritesStoreTest, TogglesStoreTheWholeSetAndPublishIt) {
    test::TempHome home;
    // The colon stays even without a profile, so the key of the browser itself, "B:", differs from
    // that of its profile, "B:P".
    EXPECT_EQ(FavouritesStore::favouriteKey(QStringLiteral("B")), QStringLiteral("B:"));
    EXPECT_EQ(FavouritesStore::favouriteKey(QStringLiteral("B"), QStringLiteral("P")),
              QStringLiteral("B:P"));

    FavouritesStore store;
    std::vector<QStringList> received;
    Subscription subscription =
        store.subscribe(nullptr, [&](const QStringList& set) { received.push_back(set); });
    ASSERT_TRUE(test::processEventsUntil([&] { return received.size() == 1; }));
    EXPECT_THAT(received.back(), IsEmpty());  // no preference yet: an empty set

    // The set goes {B:}, {B:, B:P}, {B:, B:P, Gone:}, {B:P, Gone:}, the last toggle removing "B:".
    // With the initial empty set that makes five publications.
    store.toggleFavourite(QStringLiteral("B:"));
    store.toggleFavourite(QStringLiteral("B:P"));
    store.toggleFavourite(QStringLiteral("Gone:"));
    store.toggleFavourite(QStringLiteral("B:"));
    ASSERT_TRUE(test::processEventsUntil([&] { return received.size() == 5; }));
    EXPECT_THAT(received.back(), ElementsAre("B:P", "Gone:"));
    EXPECT_THAT(prefs::favourites(), ElementsAre("B:P", "Gone:"));

    // A later subscriber gets the current set replayed; a fresh store reads the same file.
    std::vector<QStringList> late;
    Subscription lateSubscription =
        store.subscribe(nullptr, [&](const QStringList& set) { late.push_back(set); });
    ASSERT_TRUE(test::processEventsUntil([&] { return !late.empty(); }));
    EXPECT_THAT(late.front(), ElementsAre("B:P", "Gone:"));
    FavouritesStore reloaded;
    EXPECT_THAT(reloaded.loadFavourites(), ElementsAre("B:P", "Gone:"));

    // Another process's toggle in the meantime is kept.
    reloaded.toggleFavourite(QStringLiteral("C:"));
    // This store last published two entries, so the toggle must start from the file and not from
    // its own copy, or "C:" would be lost.
    store.toggleFavourite(QStringLiteral("D:"));
    EXPECT_THAT(prefs::favourites(), ElementsAre("B:P", "Gone:", "C:", "D:"));
    EXPECT_THAT(store.favourites(), ElementsAre("B:P", "Gone:", "C:", "D:"));
}

TEST(FavouritesStoreTest, AFailedWriteChangesNothing) {
    test::TempHome home;
    FavouritesStore store;
    std::vector<QStringList> received;
    Subscription subscription =
        store.subscribe(nullptr, [&](const QStringList& set) { received.push_back(set); });
    store.toggleFavourite(QStringLiteral("B:"));
    // Two publications: the initial empty set and the one holding "B:".
    ASSERT_TRUE(test::processEventsUntil([&] { return received.size() == 2; }));

    // The preferences folder becomes a file: every write fails, even as root.
    const QString folder = QFileInfo(prefs::filePath()).path();
    // The stored preferences go with the folder, so from here on "B:" exists only in the store's
    // memory.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    EXPECT_THROW(store.toggleFavourite(QStringLiteral("C:")), PreferenceError);
    test::drainEvents();
    EXPECT_EQ(received.size(), 2u);  // nothing published for the failed toggle

    // Once the folder is usable again the next toggle starts from the list that was kept.
    ASSERT_TRUE(QFile::remove(folder));
    // The file is gone, so "B:" can only come from the kept list; "C:" must be absent because its
    // toggle failed.
    store.toggleFavourite(QStringLiteral("D:"));
    EXPECT_THAT(prefs::favourites(), ElementsAre("B:", "D:"));
}

}  // namespace
}  // namespace fw
