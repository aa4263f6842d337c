// "Ask me next time": which new links it asks about, how long it lasts, and its message.

#include "intents/ask_next_link.h"
#include "support/test_env.h"

#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace fw {
namespace {

constexpr Micros kNow = 1'800'000'000 * kMicrosPerSecond;

class AskNextLinkTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setFixed(kNow); }
    void TearDown() override { Clock::setFixed(std::nullopt); }
};

TEST_F(AskNextLinkTest, TheNextLinkIsOneLinkAndAPeriodEveryLinkUntilItEnds) {
    AskNextLink ask;
    QSignalSpy changes(&ask, &AskNextLink::changed);
    EXPECT_FALSE(ask.asks(0));
    EXPECT_TRUE(ask.description().isEmpty());

    ask.askNext();
    EXPECT_TRUE(ask.asks(0));
    EXPECT_FALSE(ask.asks(1));  // a second link of the same arrival goes by the rules
    EXPECT_EQ(ask.description(), "Asking where to open the next link");
    ask.asked();
    EXPECT_FALSE(ask.state().on());
    EXPECT_EQ(changes.count(), 2);

    ask.askUntil(kNow + 15 * kMicrosPerMinute);
    EXPECT_TRUE(ask.asks(0));
    EXPECT_TRUE(ask.asks(3));
    ask.asked();  // a period goes on after a link
    EXPECT_TRUE(ask.state().until.has_value());
    EXPECT_TRUE(ask.description().startsWith("Asking where to open every link until "));

    Clock::setFixed(kNow + 15 * kMicrosPerMinute);  // the end itself is past the period
    EXPECT_FALSE(ask.asks(0));
    EXPECT_FALSE(ask.state().on());

    // A moment already past asks nothing; stop() ends either kind.
    ask.askUntil(kNow);
    EXPECT_FALSE(ask.state().on());
    ask.askNext();
    ask.stop();
    EXPECT_FALSE(ask.asks(0));
}

// The tray learns of a period's end without anyone asking.
TEST(AskNextLinkPeriodTest, APeriodEndsByItselfAndSaysSo) {
    AskNextLink ask;
    QSignalSpy changes(&ask, &AskNextLink::changed);
    ask.askUntil(Clock::now() + Micros{150} * 1000);
    ASSERT_EQ(changes.count(), 1);
    ASSERT_TRUE(test::processEventsUntil([&] { return changes.count() == 2; }));
    EXPECT_FALSE(ask.state().on());
}

TEST_F(AskNextLinkTest, RequestsTravelAsMessagesAndDoWhatTheySay) {
    struct Case {
        AskRequest request;
        AskNextLink::State expected;
    };
    const Case cases[] = {
        {{AskRequest::Kind::next, 0}, {true, std::nullopt}},
        {{AskRequest::Kind::period, 15 * kMicrosPerMinute}, {false, kNow + 15 * kMicrosPerMinute}},
        {{AskRequest::Kind::off, 0}, {}},
    };
    for (const Case& c : cases) {
        const QJsonObject message = askRequestMessage(c.request);
        SCOPED_TRACE(QJsonDocument(message).toJson().toStdString());
        // Through the text the socket carries.
        const QJsonObject received =
            QJsonDocument::fromJson(QJsonDocument(message).toJson()).object();
        QString error;
        const std::optional<AskRequest> parsed = parseAskRequest(received, &error);
        ASSERT_TRUE(parsed) << error.toStdString();
        AskNextLink ask;
        ask.askNext();  // each request replaces what was asked before
        applyAskRequest(ask, *parsed);
        EXPECT_EQ(ask.state(), c.expected);
    }
}

}  // namespace
}  // namespace fw
