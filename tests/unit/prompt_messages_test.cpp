// The arguments of an "Open Link" window's start and the result it reports.

#include "intents/prompt_messages.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace fw {
namespace {

// Checks both directions of two formats: the three-word argument list that starts a window, and
// the JSON result the window sends back. Tables of good and malformed input go to
// parsePromptArguments and parsePromptResult, which return an empty optional for what they refuse.
// The round trips hand what promptArguments and promptResultMessage build straight to the matching
// parser, so a field that writer and reader treat differently fails here. The tests share no
// state.
TEST(PromptMessagesTest, StartArgumentsAreReadOnlyWhenWellFormed) {
    // What the arguments ask for: the window, an ordinary start (they name no link), or
    // neither.
    enum class Asks { window, ordinaryStart, nothing };
    // Rows that expect no window leave windowId at 0, since the loop compares it only when a start
    // was read.
    struct Case {
        QStringList args;
        Asks asks;
        int windowId = 0;
    };
    // Each row that expects a window carries this same link, so the loop can compare with one
    // value.
    const QString url = QStringLiteral("https://docs.example.co.uk/a?b=1");
    const Case cases[] = {
        {{"multi_window", "3", R"({"url":"https://docs.example.co.uk/a?b=1"})"}, Asks::window, 3},
        {{"multi_window", "2147483647", R"({"url":"https://docs.example.co.uk/a?b=1"})"},
         Asks::window,
         2147483647},
        // The id: decimal digits only, from 1 up.
        {{"multi_window", "0", R"({"url":"https://a.org/"})"}, Asks::nothing},
        {{"multi_window", "-1", R"({"url":"https://a.org/"})"}, Asks::nothing},
        {{"multi_window", "+1", R"({"url":"https://a.org/"})"}, Asks::nothing},
        {{"multi_window", " 1", R"({"url":"https://a.org/"})"}, Asks::nothing},
        {{"multi_window", "1x", R"({"url":"https://a.org/"})"}, Asks::nothing},
        {{"multi_window", "2147483648", R"({"url":"https://a.org/"})"}, Asks::nothing},
        {{"multi_window", "99999999999999999999", R"({"url":"https://a.org/"})"}, Asks::nothing},
        {{"multi_window", "", R"({"url":"https://a.org/"})"}, Asks::nothing},
        {{"multi_window", "x", "{}"}, Asks::nothing},
        // The JSON: an object whose "url" is a text the program takes in as a link.
        {{"multi_window", "1", "[]"}, Asks::nothing},
        {{"multi_window", "1", "{"}, Asks::nothing},
        {{"multi_window", "1", R"({"url":5})"}, Asks::nothing},
        {{"multi_window", "1", R"({"url":"ftp://a.org/"})"}, Asks::nothing},
        {{"multi_window", "1", R"({"url":"not a link"})"}, Asks::nothing},
        {{"multi_window", "1", R"({"url":"https://a.org/","browserName":1})"}, Asks::nothing},
        // An object without "url", an empty argument or none: no window, an ordinary start.
        {{"multi_window", "1", "{}"}, Asks::ordinaryStart},
        {{"multi_window", "1", R"({"url":null})"}, Asks::ordinaryStart},
        {{"multi_window", "1", R"({"browserName":"Firefox"})"}, Asks::ordinaryStart},
        {{"multi_window", "1", ""}, Asks::ordinaryStart},
        {{"multi_window", "1"}, Asks::ordinaryStart},
        // At most the three words, the marker first.
        {{"multi_window"}, Asks::nothing},
        {{"multi_window", "1", R"({"url":"https://a.org/"})", "x"}, Asks::nothing},
        {{"multi_window", "1", "{}", "x"}, Asks::nothing},
        {{"https://a.org/", "1", R"({"url":"https://a.org/"})"}, Asks::nothing},
    };
    for (const Case& c : cases) {
        // Names the failing row in the output by its arguments, joined with blanks.
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        QString error;
        // Starts as true so that the parser has to write false itself: a flag left untouched would
        // fail each row that asks for a window or for nothing.
        bool ordinaryStart = true;
        const std::optional<PromptStart> start =
            parsePromptArguments(c.args, &error, &ordinaryStart);
        // A mismatch here ends the whole test, so the rows after the failing one are not tried.
        ASSERT_EQ(start.has_value(), c.asks == Asks::window);
        EXPECT_EQ(ordinaryStart, c.asks == Asks::ordinaryStart);
        // An ordinary start fills the error text too. For {"multi_window", "1", "{}"} there is no
        // start, the flag is true and the error is not empty, so a caller has to look at the flag
        // before it treats the text as a failure.
        EXPECT_EQ(error.isEmpty(), c.asks == Asks::window);
        if (start) {
            EXPECT_EQ(start->windowId, c.windowId);
            EXPECT_EQ(start->url, url);
        }
    }
}

TEST(PromptMessagesTest, StartArgumentsRoundTripTheRulesChoice) {
    PromptStart start;
    start.windowId = 7;
    // The blank and the quotes have to survive JSON escaping and come back as they were, with no
    // percent-encoding added.
    start.url = QStringLiteral("https://example.org/a b?\"q\"=1");
    start.browserName = QStringLiteral("Fire \"fox\"");
    start.profileName = QStringLiteral("Work");
    start.cascade = 2;
    const QStringList args = promptArguments(start);
    // The size has to hold before args[0] is read, as indexing past the end of the list is not
    // allowed.
    ASSERT_EQ(args.size(), 3);
    EXPECT_EQ(args[0], QStringLiteral("multi_window"));
    QString error;
    const std::optional<PromptStart> read = parsePromptArguments(args, &error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(read->windowId, 7);
    EXPECT_EQ(read->url, start.url);
    EXPECT_EQ(read->browserName, start.browserName);
    EXPECT_EQ(read->profileName, start.profileName);
    EXPECT_EQ(read->cascade, 2);

    // With both names unset, the reader has to give back unset optionals, not empty strings, so
    // that "no choice" stays distinct from a name.
    start.browserName.reset();
    start.profileName.reset();
    start.cascade = 0;
    const std::optional<PromptStart> bare = parsePromptArguments(promptArguments(start), &error);
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->browserName);
    EXPECT_FALSE(bare->profileName);
    EXPECT_EQ(bare->cascade, 0);
    // A place that is no small whole number is the first place, not a refused start.
    for (const char* cascade : {"-1", "1.5", "\"x\"", "1e12"}) {
        // The value is pasted into the JSON unquoted, so each one arrives as its own JSON type:
        // -1, 1.5 and 1e12 as numbers, "x" as a string. 1e12 is whole but beyond the int range,
        // and it too gives place 0.
        const std::optional<PromptStart> odd = parsePromptArguments(
            {QStringLiteral("multi_window"), QStringLiteral("1"),
             QStringLiteral(R"({"url":"https://a.example/","cascade":%1})").arg(cascade)},
            &error);
        ASSERT_TRUE(odd) << cascade << ": " << error.toStdString();
        EXPECT_EQ(odd->cascade, 0) << cascade;
    }
}

TEST(PromptMessagesTest, ResultsCarryTheirWindowAndLinkAndOpenCarriesTheBrowser) {
    PromptResult open;
    open.kind = PromptResult::Kind::open;
    open.windowId = 2;
    open.url = QStringLiteral("https://example.org/");
    open.browserName = QStringLiteral("Firefox");
    open.profileName = QStringLiteral("Work");
    open.always = true;
    const QJsonObject message = promptResultMessage(open);
    EXPECT_EQ(message.value(u"method").toString(), QStringLiteral("promptResult"));
    // The fields sit one level down, under "args", beside "method".
    const QJsonObject args = message.value(u"args").toObject();
    EXPECT_EQ(args.value(u"result").toString(), QStringLiteral("open"));
    EXPECT_EQ(args.value(u"url").toString(), open.url);
    QString error;
    // The object is parsed directly, without a detour through text, so this covers the fields and
    // not their serialisation.
    const std::optional<PromptResult> read = parsePromptResult(message, &error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(read->windowId, 2);
    EXPECT_EQ(read->browserName, open.browserName);
    EXPECT_EQ(read->profileName, open.profileName);
    EXPECT_TRUE(read->always);

    // Only acceptance is compared; the fields of an accepted result are covered by the round trip
    // above.
    struct Case {
        const char* json;
        bool ok;
    };
    // Every kind needs a text "url" and a whole "windowId" from 1 up that fits an int, so "1",
    // 1.5, 0 and 1e300 are refused. Only "open" also needs a browserName that is not empty. The
    // accepted rows have no "method", so the parser does not ask for one.
    const Case cases[] = {
        {R"({"args":{"result":"dismiss","url":"https://a.org/","windowId":1}})", true},
        {R"({"args":{"result":"snooze","url":"https://a.org/","windowId":1}})", true},
        {R"({"args":{"result":"open","url":"https://a.org/","windowId":1,"browserName":"B"}})",
         true},
        {R"({"args":{"result":"open","url":"https://a.org/","windowId":1}})", false},
        {R"({"args":{"result":"open","url":"https://a.org/","windowId":1,"browserName":""}})",
         false},
        {R"({"args":{"result":"open","url":"https://a.org/","windowId":1,"browserName":"B",
             "profileName":3}})",
         false},
        {R"({"args":{"result":"close","url":"https://a.org/","windowId":1}})", false},
        {R"({"args":{"result":"dismiss","windowId":1}})", false},
        {R"({"args":{"result":"dismiss","url":7,"windowId":1}})", false},
        {R"({"args":{"result":"dismiss","url":"https://a.org/"}})", false},
        {R"({"args":{"result":"dismiss","url":"https://a.org/","windowId":"1"}})", false},
        {R"({"args":{"result":"dismiss","url":"https://a.org/","windowId":1.5}})", false},
        {R"({"args":{"result":"dismiss","url":"https://a.org/","windowId":0}})", false},
        {R"({"args":{"result":"dismiss","url":"https://a.org/","windowId":1e300}})", false},
        {R"({"args":[]})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // Text that is not valid JSON would become an empty object here, which is refused as well.
        // A typing slip in a row that expects false would therefore pass unnoticed, so new rows
        // need care.
        const QJsonObject object = QJsonDocument::fromJson(QByteArray(c.json)).object();
        EXPECT_EQ(parsePromptResult(object, &error).has_value(), c.ok);
    }
}

}  // namespace
}  // namespace fw
