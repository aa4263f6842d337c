// New short links on their way to the rules: expanded first when the setting or a rule says
// so, their intake records kept in the store meanwhile, and the rules then see where they lead.

#include "app/forkwise_controller.h"
#include "intents/intake_store.h"
#include "intents/link_intake.h"
#include "intents/url_intent_store.h"
#include "rules/rule_store.h"
#include "store/database.h"
#include "support/http_test_server.h"
#include "support/test_env.h"
#include "support/test_services.h"

#include <gtest/gtest.h>

namespace fw {
namespace {

// A rule for new links whose `component` is `value`.
Rule ruleFor(URLComponent component, const QString& value, std::int64_t position) {
    Rule rule;
    rule.triggers = {RuleTriggers::urlAdded};
    RuleUrlMatcher matcher;
    matcher.component = component;
    matcher.op = RuleUrlMatchOperation::equals;
    matcher.values = {value};
    rule.urlMatches = std::vector{matcher};
    rule.position = position;
    return rule;
}

class ShortLinkIntakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        QObject::connect(&controller, &ForkwiseController::linkHandled,
                         [this](const QString& url) { handled << url; });
        controller.autoAddUrlIntents();
        // Where the short link leads: the server under its other name, no short-link host.
        test::HttpTestServer::Response redirect;
        redirect.status = "301 Moved Permanently";
        redirect.headers = {{"Location", landing().toUtf8()}};
        server.route("/s", redirect);
        // A rule that can only hold for the link the short link leads to.
        Rule label = ruleFor(URLComponent::domain, QStringLiteral("localhost"), 2);
        label.addLabel = QStringList{QStringLiteral("landed")};
        rule_store::store(s.db(), label);
        test::drainEvents();
    }

    QString landing() const {
        return server.url("/landing")
            .replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    }

    // Hands `link` in and waits until it is stored; the stored record.
    URLIntent receive(const QString& link) {
        handled.clear();
        EXPECT_TRUE(s.intake().queueUrl(link));
        EXPECT_TRUE(
            test::processEventsUntil([&] { return !handled.isEmpty(); }, std::chrono::seconds(10)));
        const std::vector<URLIntent> stored = intent_store::find(s.db(), {});
        return stored.empty() ? URLIntent() : stored.front();  // newest first
    }

    test::HttpTestServer server;
    test::TestServices s;
    ForkwiseController controller{s.services()};
    QStringList handled;
};

TEST_F(ShortLinkIntakeTest, TheSettingExpandsEveryNewShortLinkBeforeItsRules) {
    const QString shortLink = server.url("/s");
    URLIntent stored = receive(shortLink);  // off by default
    EXPECT_EQ(stored.url, shortLink);
    EXPECT_EQ(server.hits("/s"), 0);

    controller.setShortLinks(ShortLinkExpander({QStringLiteral("127.0.0.1")}), true);
    stored = receive(shortLink);
    EXPECT_EQ(stored.url, landing());
    EXPECT_EQ(stored.receivedUrl, shortLink);
    EXPECT_EQ(stored.labels, QStringList{"landed"});
    EXPECT_EQ(server.hits("/landing"), 0);
    EXPECT_TRUE(intake_store::all(s.db()).empty());
}

TEST_F(ShortLinkIntakeTest, ARulesPhraseExpandsTheLinksItHoldsForOnly) {
    Rule expand = ruleFor(URLComponent::path, QStringLiteral("/s"), 1);
    expand.expandShortLink = true;
    rule_store::store(s.db(), expand);
    test::drainEvents();
    controller.setShortLinks(ShortLinkExpander({QStringLiteral("127.0.0.1")}), false);

    URLIntent stored = receive(server.url("/s"));
    EXPECT_EQ(stored.url, landing());
    EXPECT_EQ(stored.labels, QStringList{"landed"});
    // Another short link no rule asks about stays as it is, unasked.
    stored = receive(server.url("/other"));
    EXPECT_EQ(stored.url, server.url("/other"));
    EXPECT_EQ(server.hits("/other"), 0);
}

// A host that does not answer holds the link back for the time limit at most; meanwhile it is
// in the store's intake, and then it is stored as it came.
TEST_F(ShortLinkIntakeTest, ALinkWaitingForItsExpansionIsKeptInTheIntake) {
    test::HttpTestServer::Response silent;
    silent.silent = true;
    server.route("/slow", silent);
    controller.setShortLinks(ShortLinkExpander({QStringLiteral("127.0.0.1")}), true);
    const QString link = server.url("/slow");
    ASSERT_TRUE(s.intake().queueUrl(link));
    ASSERT_TRUE(test::processEventsUntil([&] { return server.hits("/slow") == 1; }));
    EXPECT_EQ(intake_store::all(s.db()).size(), 1u);
    EXPECT_TRUE(intent_store::find(s.db(), {}).empty());

    testing::internal::CaptureStderr();  // "The short link … is kept as it is"
    ASSERT_TRUE(
        test::processEventsUntil([&] { return handled.contains(link); }, std::chrono::seconds(10)));
    testing::internal::GetCapturedStderr();
    const std::vector<URLIntent> stored = intent_store::find(s.db(), {});
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].url, link);
    EXPECT_FALSE(stored[0].receivedUrl.has_value());
    EXPECT_TRUE(intake_store::all(s.db()).empty());
}

}  // namespace
}  // namespace fw
