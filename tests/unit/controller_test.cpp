#include "app/forkwise_controller.h"
#include "browsers/browser_list.h"
#include "intents/link_intake.h"
#include "intents/url_intent_store.h"
#include "store/database.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace fw {
namespace {

// One store for this test program: DatabaseSingleton opens it once, in the private HOME.
class ControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { home = new test::TempHome; }
    static void TearDownTestSuite() { delete home; }
    static test::TempHome* home;

    Database& db() { return DatabaseSingleton::database(); }
    void SetUp() override {
        db().exec("DELETE FROM URLIntentLabel; DELETE FROM URLIntentAction; DELETE FROM URLIntent");
    }
};
test::TempHome* ControllerTest::home = nullptr;

TEST_F(ControllerTest, StoreLivesInTheApplicationDataFolder) {
    EXPECT_EQ(db().filePath(), home->databaseFile());
}

TEST_F(ControllerTest, LinksQueuedBeforeSubscribingAreStoredPendingNewestFirst) {
    queueUrl(QStringLiteral("https://example.org/1"));
    queueUrl(QStringLiteral("https://example.org/2"));
    ForkwiseController controller;
    QStringList handled;
    QObject::connect(&controller, &ForkwiseController::linkHandled,
                     [&](const QString& url) { handled << url; });
    controller.autoAddUrlIntents();
    controller.autoAddUrlIntents();  // a second call does not subscribe twice
    queueUrl(QStringLiteral("https://example.org/3"));
    ASSERT_TRUE(test::processEventsUntil([&] { return handled.size() == 3; }));
    EXPECT_EQ(handled, (QStringList{"https://example.org/2", "https://example.org/1",
                                    "https://example.org/3"}));
    const auto pending = intent_store::pending(db());
    ASSERT_EQ(pending.size(), 3u);
    for (const URLIntent& intent : pending) {
        EXPECT_EQ(intent.status, URLIntentStatus::pending);
        EXPECT_TRUE(intent_store::actionsOf(db(), intent.id).empty());
    }
    controller.dispose();
    queueUrl(QStringLiteral("https://example.org/after-dispose"));
    test::processEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(intent_store::pending(db()).size(), 3u);
    // Leave nothing buffered for the next test.
    Subscription drain =
        IncomingURLQueue::_singleton().queue.subscribe(nullptr, [](const QString&) {});
}

TEST_F(ControllerTest, TickWakesOnlyIntentsWhoseTimeHasStrictlyPassed) {
    const Micros now = test::localTime("2026-12-15 12:00");
    test::ScopedClock clock(now);
    URLIntent due(QStringLiteral("https://example.org/due"));
    due.snoozeTime(now - 1);
    intent_store::store(db(), due);
    URLIntent exactlyNow(QStringLiteral("https://example.org/now"));
    exactlyNow.snoozeTime(now);
    intent_store::store(db(), exactlyNow);

    ForkwiseController controller;
    controller._tick();
    const auto woken = intent_store::findById(db(), due.id);
    EXPECT_EQ(woken->status, URLIntentStatus::pending);
    EXPECT_EQ(woken->snoozedUntil, std::nullopt);
    const auto actions = intent_store::actionsOf(db(), due.id);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].action, URLIntentActions::restored);
    EXPECT_EQ(intent_store::findById(db(), exactlyNow.id)->status, URLIntentStatus::scheduled);

    clock.set(now + kMicrosPerMinute);  // the next tick
    controller._tick();
    EXPECT_EQ(intent_store::findById(db(), exactlyNow.id)->status, URLIntentStatus::pending);
}

TEST_F(ControllerTest, TheFirstBrowserListStaysTheCacheAfterARefresh) {
    auto list = [](const char* name) {
        Browser browser;
        browser.name = QString::fromLatin1(name);
        return std::vector<Browser>{browser};
    };
    // Published before anyone listens, so no discovery runs in this test.
    BrowsersPubSubReplay::instance().channel().publish(list("First"));
    ForkwiseController controller;
    QStringList seen;
    controller.withBrowsers(
        [&](const std::vector<Browser>& browsers) { seen << browsers.front().name; });
    ASSERT_TRUE(test::processEventsUntil([&] { return seen.size() == 1; }));
    BrowsersPubSubReplay::instance().channel().publish(list("Refreshed"));
    test::processEventsFor(std::chrono::milliseconds(50));
    controller.withBrowsers(
        [&](const std::vector<Browser>& browsers) { seen << browsers.front().name; });
    EXPECT_EQ(seen, (QStringList{"First", "First"}));
}

TEST_F(ControllerTest, APromptResultKeepsTheLinkPendingAndShowsTheWindowWithoutFocus) {
    ForkwiseController controller;
    std::vector<bool> shown;
    QObject::connect(&controller, &ForkwiseController::showWindowRequested,
                     [&](bool focus) { shown.push_back(focus); });
    URLIntent intent(QStringLiteral("https://example.org/ask"));
    RuleResultsForUrlIntent results;
    results.promptOpen = true;
    controller.handleRuleResults(db(), intent, results);
    EXPECT_EQ(shown, std::vector<bool>{false});
    ASSERT_EQ(intent_store::pending(db()).size(), 1u);
}

}  // namespace
}  // namespace fw
