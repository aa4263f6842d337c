// What the main instance makes of one message's payload on the instance socket.

#include "app/single_instance.h"

#include <gtest/gtest.h>

namespace fw {
namespace {

TEST(InstanceMessageTest, PayloadsDecodeToArgumentsWindowMessagesOrRefusals) {
    enum class Kind { arguments, window, refused };
    struct Case {
        const char* payload;
        Kind kind;
        QStringList args = {};
        std::optional<std::int64_t> deadline = std::nullopt;
        std::optional<QString> opener = std::nullopt;
    };
    const Case cases[] = {
        {R"(["https://example.org/","--help"])",
         Kind::arguments,
         {"https://example.org/", "--help"}},
        {R"({"arguments":["a"],"deadline":1234})", Kind::arguments, {"a"}, 1234},
        // A deadline no clock reaches, or one that is not a number, is no deadline.
        {R"({"arguments":["a"],"deadline":1e300})", Kind::arguments, {"a"}},
        {R"({"arguments":["a"],"deadline":-1e300})", Kind::arguments, {"a"}},
        {R"({"arguments":["a"],"deadline":"soon"})", Kind::arguments, {"a"}},
        // The opener, added to version 2 later: a name, or nothing when it is anything else.
        {R"({"arguments":["a"],"deadline":7,"opener":"org.mozilla.Thunderbird"})",
         Kind::arguments,
         {"a"},
         7,
         "org.mozilla.Thunderbird"},
        {R"({"arguments":["a"],"opener":" mail "})", Kind::arguments, {"a"}, {}, "mail"},
        {R"({"arguments":["a"],"opener":5})", Kind::arguments, {"a"}},
        {R"({"arguments":["a"],"opener":["mail"]})", Kind::arguments, {"a"}},
        {R"({"arguments":["a"],"opener":"   "})", Kind::arguments, {"a"}},
        {R"({"arguments":["a"],"opener":null})", Kind::arguments, {"a"}},
        {R"({"method":"promptResult","args":{"result":"open"}})", Kind::window},
        // forkwisectl ask: taken only when well-formed, so that it hears why not.
        {R"({"method":"askNextLink","args":{"mode":"next"}})", Kind::window},
        {R"({"method":"askNextLink","args":{"mode":"period","seconds":900}})", Kind::window},
        {R"({"method":"askNextLink","args":{"mode":"off"}})", Kind::window},
        {R"({"method":"askNextLink","args":{"mode":"period"}})", Kind::refused},
        {R"({"method":"askNextLink","args":{"mode":"period","seconds":0.5}})", Kind::refused},
        {R"({"method":"askNextLink","args":{"mode":"period","seconds":1e300}})", Kind::refused},
        {R"({"method":"askNextLink","args":{"mode":"period","seconds":"900"}})", Kind::refused},
        {R"({"method":"askNextLink","args":{"mode":"always"}})", Kind::refused},
        {R"({"method":"askNextLink"})", Kind::refused},
        {R"(["a",1])", Kind::refused},
        {R"({"arguments":"a"})", Kind::refused},
        {R"({"method":"other"})", Kind::refused},
        {R"(["\ud800"])", Kind::refused},
        {"[", Kind::refused},
        {R"({"arguments":["a"],"deadline":1e400})", Kind::refused},  // not a JSON number
        {"", Kind::refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        const InstanceMessage message = decodeInstanceMessage(QByteArray(c.payload));
        EXPECT_EQ(message.refusal.has_value(), c.kind == Kind::refused);
        EXPECT_EQ(message.windowMessage.has_value(), c.kind == Kind::window);
        if (c.kind == Kind::arguments) {
            EXPECT_EQ(message.arguments.args, c.args);
            EXPECT_EQ(message.arguments.deadlineMs, c.deadline);
            EXPECT_EQ(message.arguments.opener, c.opener);
        }
    }
    // A name longer than any program's is cut, not refused.
    const InstanceMessage longName = decodeInstanceMessage(
        QByteArray(R"({"arguments":["a"],"opener":")") + QByteArray(500, 'x') + R"("})");
    EXPECT_EQ(longName.refusal, std::nullopt);
    EXPECT_EQ(longName.arguments.opener, QString(200, u'x'));
}

}  // namespace
}  // namespace fw
