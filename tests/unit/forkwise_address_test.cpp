/*
 * Checks reading and building of forkwise: addresses from both ends. A table of texts goes through
 * intakeText and linkToAsk separately, so each row states both what is taken in and what, if
 * anything, is to be asked. A second test makes addresses with forkwiseAddress and expects
 * parseForkwiseAddress to return the same action and link.
 */
#include "intents/forkwise_address.h"

#include <gtest/gtest.h>

#include <optional>

namespace fw {
namespace {

// What the intake writes for each text, and which link the controller then asks about.
TEST(ForkwiseAddressTest, OnlyOpenAndAskOfAnAcceptableLinkGetIn) {
    // The percent-encoded form of link below. Its own ?, & and # must be escaped: a bare & would
    // start a second field and a bare # a fragment, and the table expects both to be refused.
    const QString example = QStringLiteral("https%3A%2F%2Fexample.org%2Fa%3Fb%3D1%26c%3D2%23d");
    const QString link = QStringLiteral("https://example.org/a?b=1&c=2#d");
    struct Case {
        QString text;
        // Empty means the text is refused. An open address yields its decoded link, while an ask
        // address is kept whole, still encoded, so linkToAsk can recognise it.
        std::optional<QString> intake;
        std::optional<QString> asked;
    };
    // The scheme matches in any case, but the action and field name must be lower case.
    const Case cases[] = {
        {QStringLiteral("forkwise:open?url=") + example, link, std::nullopt},
        {QStringLiteral("FORKWISE:open?url=") + example, link, std::nullopt},
        {QStringLiteral("forkwise:ask?url=") + example,
         QStringLiteral("forkwise:ask?url=") + example, link},
        // Left as it is where nothing in it needs escaping.
        {QStringLiteral("forkwise:open?url=https://example.org/x"),
         QStringLiteral("https://example.org/x"), std::nullopt},
        {QStringLiteral("forkwise:open?url=file%3A%2F%2F%2Ftmp%2Fa%20b.html"),
         QStringLiteral("file:///tmp/a b.html"), std::nullopt},
        {QStringLiteral("https://example.org/"), QStringLiteral("https://example.org/"),
         std::nullopt},
        // Refused: another action, field or form, a fragment, or a link the intake would not take.
        {QStringLiteral("forkwise:Open?url=") + example, std::nullopt, std::nullopt},
        {QStringLiteral("forkwise:run?url=") + example, std::nullopt, std::nullopt},
        {QStringLiteral("forkwise://open?url=") + example, std::nullopt, std::nullopt},
        {QStringLiteral("forkwise:open?URL=") + example, std::nullopt, std::nullopt},
        {QStringLiteral("forkwise:open?url=") + example + QStringLiteral("&x=1"), std::nullopt,
         std::nullopt},
        {QStringLiteral("forkwise:open?x=1&url=") + example, std::nullopt, std::nullopt},
        {QStringLiteral("forkwise:open?url=") + example + QStringLiteral("#top"), std::nullopt,
         std::nullopt},
        {QStringLiteral("forkwise:open?url="), std::nullopt, std::nullopt},
        {QStringLiteral("forkwise:open"), std::nullopt, std::nullopt},
        {QStringLiteral("forkwise:"), std::nullopt, std::nullopt},
        {QStringLiteral("forkwise:open?url=ftp%3A%2F%2Fexample.org%2F"), std::nullopt,
         std::nullopt},
        {QStringLiteral("forkwise:open?url=javascript%3Aalert(1)"), std::nullopt, std::nullopt},
        {QStringLiteral("forkwise:ask?url=forkwise%3Aopen%3Furl%3D") + example, std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(intakeText(c.text), c.intake);
        EXPECT_EQ(linkToAsk(c.text), c.asked);
    }
}

TEST(ForkwiseAddressTest, AnAddressBuiltForALinkGivesTheLinkBack) {
    // Each link holds characters that careless escaping would alter. For instance, %25 has to
    // travel as %2525; decoding twice would leave a lone %, and an unescaped + could come back as
    // a space.
    for (const QString& link :
         {QStringLiteral("https://example.org/a b?q=%25&r=\u00e9+s#f"),
          QStringLiteral("http://[::1]:8080/"), QStringLiteral("file:///home/u/a&b.html")}) {
        SCOPED_TRACE(link.toStdString());
        for (const auto action : {ForkwiseAddress::Action::open, ForkwiseAddress::Action::ask}) {
            const std::optional<ForkwiseAddress> address =
                parseForkwiseAddress(forkwiseAddress(action, link));
            // Stops the test here, since reading an empty optional below would be undefined.
            ASSERT_TRUE(address);
            EXPECT_EQ(address->action, action);
            EXPECT_EQ(address->link, link);
        }
    }
}

}  // namespace
}  // namespace fw
