/*
 * Drives the controller from end to end: a link is queued in the intake, the controller takes it
 * through the rules, and the test reads back what was stored or whom the prompt opener was called
 * for. Rules are written to the database and reach the engine through its watch, so events must be
 * drained before a link is sent. The linkHandled signal fills `handled`, which tells a test when a
 * link has gone through. The tick tests bypass the intake: they store a snoozed intent under a
 * fixed clock and call _tick() directly.
 */
#include "app/forkwise_controller.h"
#include "intents/link_intake.h"
#include "intents/url_intent_store.h"
#include "rules/engine.h"
#include "rules/rule_store.h"
#include "store/database.h"
#include "support/test_env.h"
#include "support/test_services.h"

#include <gtest/gtest.h>

namespace fw {
namespace {

// Each test has a store of its own, whose rules the controller's engine watches.
class ControllerRules : public ::testing::Test {
protected:
    // The signal is connected before a test can queue a link, so `receive` cannot miss it. The
    // final drain lets work queued by the set-up finish before the first rule or link arrives.
    void SetUp() override {
        controller.autoAddUrlIntents();
        QObject::connect(&controller, &ForkwiseController::linkHandled,
                         [this](const QString& url) { handled << url; });
        test::drainEvents();
    }

    // Takes a copy because it numbers the rule: the first one a test adds gets position 1, the
    // next 2, and so on.
    void addRule(Rule rule) {
        rule.position = ++m_position;
        rule_store::store(db(), rule);
        test::drainEvents();  // the engine's watch delivers the new list
    }

    // Returns once linkHandled has named this very url. A url already in `handled` ends the wait
    // at once, so a test that sends the same link twice has to clear the list in between. A failed
    // ASSERT leaves this helper, not the test that called it.
    void receive(const QString& url) {
        ASSERT_TRUE(s.intake().queueUrl(url));
        ASSERT_TRUE(test::processEventsUntil([&] { return handled.contains(url); }));
    }

    // Compares the url exactly, as text. Returning a list lets a test tell a link stored once from
    // one stored twice or not at all.
    std::vector<URLIntent> storedWithUrl(const QString& url) {
        std::vector<URLIntent> found;
        for (URLIntent& intent : intent_store::find(db(), {})) {
            if (intent.url == url) {
                found.push_back(std::move(intent));
            }
        }
        return found;
    }

    Database& db() { return s.db(); }

    // Declared ahead of the controller, which is built from its services: members are destroyed in
    // reverse order, so the controller goes while the services still exist.
    test::TestServices s;
    ForkwiseController controller{s.services()};
    // The urls named by linkHandled, in order of arrival. Entries stay until a test clears them.
    QStringList handled;
    int m_position = 0;
};

// The rule has one condition, an exact match on the domain, and no action yet; each test adds the
// actions it is about.
Rule forDomain(const char* domain, std::vector<RuleTriggers> triggers = {RuleTriggers::urlAdded}) {
    Rule rule;
    rule.triggers = std::move(triggers);
    RuleUrlMatcher matcher;
    matcher.component = URLComponent::domain;
    matcher.op = RuleUrlMatchOperation::equals;
    matcher.values = {QString::fromLatin1(domain)};
    rule.urlMatches = std::vector{matcher};
    return rule;
}

TEST_F(ControllerRules, NewLinkWithoutRulesIsStoredPending) {
    const QString url = QStringLiteral("https://plain.example/a");
    receive(url);
    const auto stored = storedWithUrl(url);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].status, URLIntentStatus::pending);
}

TEST_F(ControllerRules, IgnoreRuleKeepsTheLinkOutAndOtherLinksIn) {
    Rule ignore = forDomain("ignored.example");
    ignore.ignore = true;
    addRule(ignore);
    Rule label = forDomain("kept.example");
    label.addLabel = QStringList{"kept"};
    addRule(label);
    receive(QStringLiteral("https://ignored.example/x"));
    receive(QStringLiteral("https://kept.example/x"));
    // `receive` has already waited for this link to be handled, so its absence means that it was
    // dropped, not that it is still on its way.
    EXPECT_TRUE(storedWithUrl(QStringLiteral("https://ignored.example/x")).empty());
    const auto kept = storedWithUrl(QStringLiteral("https://kept.example/x"));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].labels, QStringList{"kept"});
}

// A bad pattern can only come from an older store: its rule is skipped with one console line,
// and the other rules still do their work.
TEST_F(ControllerRules, BrokenRuleIsSkippedWithOneConsoleLineAndTheOthersApply) {
    Rule dismiss = forDomain("broken.example");
    dismiss.dismiss = true;
    dismiss.addLabel = QStringList{"done"};
    addRule(dismiss);
    Rule bad = forDomain("broken.example");
    bad.name = QStringLiteral("Bad pattern");
    // Turns the domain comparison into a regular expression with an unclosed group, which cannot
    // be compiled.
    bad.urlMatches->front().op = RuleUrlMatchOperation::regexp;
    bad.urlMatches->front().values = {QStringLiteral("(")};
    // If the failed pattern counted as a match, the link would be ignored and nothing stored, so
    // the stored link below also shows that the rule did not apply.
    bad.ignore = true;
    addRule(bad);

    const QString url = QStringLiteral("https://broken.example/x");
    // Capture begins after the rules are stored, so the line count covers what is printed while
    // the link is handled. An unrelated message in that time would fail the count as well.
    testing::internal::CaptureStderr();
    receive(url);
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_NE(console.find("Rule \"Bad pattern\""), std::string::npos) << console;
    EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1) << console;

    const auto stored = storedWithUrl(url);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].status, URLIntentStatus::dismissed);
    EXPECT_EQ(stored[0].labels, QStringList{"done"});
}

// A rule that snoozes woken links to a moment already past must not wake them every minute.
TEST_F(ControllerRules, TickDoesNotSnoozeAWokenLinkIntoThePast) {
    // At ten o'clock the link's own snooze, 09:30, has run out, so the tick wakes it; "9am Today"
    // then means 09:00, an hour ago.
    test::ScopedClock clock(test::localTime("2024-03-13 10:00:00"));
    Rule again = forDomain("snoozed.example", {RuleTriggers::urlUnsnoozed});
    again.snoozeTime = QStringLiteral("9am Today");
    addRule(again);

    URLIntent intent(QStringLiteral("https://snoozed.example/"));
    intent.snoozeTime(test::localTime("2024-03-13 09:30:00"));
    intent_store::store(db(), intent);
    testing::internal::CaptureStderr();
    controller._tick();
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_NE(console.find("9am Today"), std::string::npos) << console;
    const auto stored = intent_store::findById(db(), intent.id);
    ASSERT_TRUE(stored.has_value());
    // Had the snooze been applied, the link would be scheduled for 09:00 and due again at the next
    // tick.
    EXPECT_EQ(stored->status, URLIntentStatus::pending);
    EXPECT_FALSE(stored->snoozedUntil.has_value());
}

TEST_F(ControllerRules, TickRunsRulesOnWokenLinks) {
    test::ScopedClock clock(test::localTime("2024-03-13 10:00:00"));
    Rule woken = forDomain("snoozed.example", {RuleTriggers::urlUnsnoozed});
    woken.addLabel = QStringList{"woken"};
    addRule(woken);
    // Same domain, other trigger: if a woken link also ran the rules for added links, it would end
    // up dismissed instead of pending.
    Rule notOnAdd = forDomain("snoozed.example", {RuleTriggers::urlAdded});
    notOnAdd.dismiss = true;
    addRule(notOnAdd);

    URLIntent intent(QStringLiteral("https://snoozed.example/"));
    intent.snoozeTime(test::localTime("2024-03-13 09:00:00"));
    intent_store::store(db(), intent);
    bool ticked = false;
    QObject::connect(&controller, &ForkwiseController::tickFinished, [&] { ticked = true; });
    controller._tick();
    // No events are processed after _tick(), so tickFinished has to be emitted before that call
    // returns.
    ASSERT_TRUE(ticked);
    const auto stored = intent_store::findById(db(), intent.id);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->status, URLIntentStatus::pending);
    EXPECT_EQ(stored->labels, QStringList{"woken"});
}

// "Ask me next time" sets the rules' routing aside for the links it asks about, keeping their
// labels and browser choice for the window; the links after them go by the rules again.
TEST_F(ControllerRules, AskingAboutTheNextLinkPromptsForItWhateverTheRulesSay) {
    // Dismiss and ignore would keep the link from the user and must be set aside; the label and
    // the browser choice must survive.
    Rule route = forDomain("routed.example");
    route.dismiss = true;
    route.ignore = true;
    route.addLabel = QStringList{"routed"};
    route.selectBrowser = QStringLiteral("Chosen");
    addRule(route);
    QStringList prompted;
    controller.setPromptOpener([&](const URLIntent& intent) {
        prompted << intent.url;
        return true;
    });

    controller.askNextLink().askNext();
    const QString asked = QStringLiteral("https://routed.example/asked");
    receive(asked);
    EXPECT_EQ(prompted, QStringList{asked});
    // The request is used up by one link, so the state is off again before the next arrives.
    EXPECT_FALSE(controller.askNextLink().state().on());
    const auto stored = storedWithUrl(asked);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].status, URLIntentStatus::pending);
    // Checked beside the status because a dismissal that was merely undone could leave its time
    // behind.
    EXPECT_FALSE(stored[0].lastDismissed.has_value());
    EXPECT_EQ(stored[0].labels, QStringList{"routed"});
    EXPECT_EQ(stored[0].selectBrowserName, QStringLiteral("Chosen"));

    // Routing is back with the rules: ignored, and nobody is asked.
    const QString after = QStringLiteral("https://routed.example/after");
    receive(after);
    EXPECT_EQ(prompted, QStringList{asked});
    EXPECT_TRUE(storedWithUrl(after).empty());
}

// Links that arrive together: the next link is the first of them; a period takes them all.
TEST_F(ControllerRules, AskingForAPeriodPromptsForEveryLinkOfIt) {
    QStringList prompted;
    controller.setPromptOpener([&](const URLIntent& intent) {
        prompted << intent.url;
        return true;
    });
    const QStringList links = {"https://a.example/1", "https://a.example/2"};
    // The single request goes first, as it switches itself off; the period is still running when
    // its round ends and would take in the links of a later one.
    for (const bool period : {false, true}) {
        SCOPED_TRACE(period ? "period" : "next");
        prompted.clear();
        handled.clear();
        if (period) {
            controller.askNextLink().askUntil(Clock::now() + kMicrosPerHour);
        } else {
            controller.askNextLink().askNext();
        }
        // Both in the intake before the controller takes either.
        ASSERT_TRUE(s.intake().queueUrl(links[0]));
        ASSERT_TRUE(s.intake().queueUrl(links[1]));
        ASSERT_TRUE(test::processEventsUntil([&] { return handled.size() == 2; }));
        // The single request prompts for links[0] alone and is then off; the period prompts for
        // both in order of arrival and stays on, having an hour to run.
        EXPECT_EQ(prompted, period ? links : links.mid(0, 1));
        EXPECT_EQ(controller.askNextLink().state().on(), period);
    }
}

}  // namespace
}  // namespace fw
