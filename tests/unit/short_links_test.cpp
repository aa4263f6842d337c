// Short links followed to where they lead, against a loopback server that plays a link
// shortener: chains, loops, too many hops, a silent host, a redirect to an app's address.

#include "intents/short_links.h"
#include "support/http_test_server.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace fw {
namespace {

using Response = test::HttpTestServer::Response;

Response redirectTo(const QByteArray& location, const QByteArray& status = "301 Moved") {
    Response response;
    response.status = status;
    response.headers = {{"Location", location}};
    return response;
}

class ShortLinksTest : public ::testing::Test {
protected:
    // The address on the same server under its other name, which is no short-link host.
    QByteArray elsewhere(const QByteArray& path) const {
        return server.url(path)
            .replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"))
            .toUtf8();
    }

    QString expand(const ShortLinkExpander& expander, const QString& url) {
        std::optional<QString> result;
        QObject context;
        expander.expand(url, &context, [&](const QString& link) { result = link; });
        EXPECT_FALSE(result.has_value());  // never at once
        EXPECT_TRUE(
            test::processEventsUntil([&] { return result.has_value(); }, std::chrono::seconds(10)));
        return result.value_or(QStringLiteral("<no answer>"));
    }

    test::HttpTestServer server;
    // The loopback server's own name is a short-link host here, as a user could add it.
    ShortLinkExpander expander{{QStringLiteral(" 127.0.0.1 ")}};
};

TEST_F(ShortLinksTest, TheShippedAndTheUsersHostsAreShortLinkHosts) {
    struct Case {
        const char* url;
        bool shortLink;
    } const cases[] = {
        {"https://bit.ly/3xYz", true},
        {"https://www.bit.ly/3xYz", true},
        {"http://T.CO/abc", true},
        {"https://youtu.be/dQw4w9WgXcQ", true},
        {"https://bit.ly.example/3xYz", false},
        {"https://example.org/bit.ly", false},
        {"ftp://bit.ly/x", false},
        {"https://notbit.ly/x", false},
        {"http://127.0.0.1:1/x", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(expander.isShortLink(QString::fromUtf8(c.url)), c.shortLink) << c.url;
    }
    EXPECT_FALSE(ShortLinkExpander().isShortLink(QStringLiteral("http://127.0.0.1:1/x")));
}

TEST_F(ShortLinksTest, RedirectsAreFollowedToTheFirstAddressOffTheListWithoutCookies) {
    Response first = redirectTo("/b");  // relative, as some shorteners answer
    first.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("visitor=42; Path=/")));
    server.route("/a", first);
    server.route("/b", redirectTo(server.url("/c").toUtf8(), "302 Found"));
    server.route("/c", redirectTo(elsewhere("/final?utm_source=x")));
    testing::internal::CaptureStderr();
    EXPECT_EQ(expand(expander, server.url("/a")),
              QString::fromUtf8(elsewhere("/final?utm_source=x")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (const QByteArray path : {"/a", "/b", "/c"}) {
        EXPECT_EQ(server.hits(path), 1) << path.constData();
        EXPECT_TRUE(server.lastRequest(path).startsWith("HEAD " + path + " ")) << path.constData();
        EXPECT_FALSE(server.lastRequest(path).toLower().contains("\r\ncookie:"))
            << server.lastRequest(path).constData();
    }
    EXPECT_EQ(server.hits("/final?utm_source=x"), 0);  // where it leads is not asked

    // A host that needs it is asked with GET.
    server.route("/g", redirectTo(elsewhere("/got")));
    EXPECT_EQ(expand(ShortLinkExpander({"127.0.0.1"}, {"127.0.0.1"}), server.url("/g")),
              QString::fromUtf8(elsewhere("/got")));
    EXPECT_TRUE(server.lastRequest("/g").startsWith("GET /g "));
}

TEST_F(ShortLinksTest, AnythingThatFailsKeepsTheLinkAsItCame) {
    // A loop.
    server.route("/l1", redirectTo("/l2"));
    server.route("/l2", redirectTo("/l1"));
    // Six hops on the list before leaving it: one more than allowed.
    for (int i = 1; i <= 6; ++i) {
        server.route("/h" + QByteArray::number(i), redirectTo("/h" + QByteArray::number(i + 1)));
    }
    server.route("/h7", redirectTo(elsewhere("/far")));
    // Five hops are allowed.
    for (int i = 1; i <= 4; ++i) {
        server.route("/k" + QByteArray::number(i), redirectTo("/k" + QByteArray::number(i + 1)));
    }
    server.route("/k5", redirectTo(elsewhere("/near")));
    // To an app's address, to nothing, an answer that is the page itself, a missing link, a
    // host that never answers.
    server.route("/app", redirectTo("zoommtg://zoom.us/join?confno=1"));
    server.route("/empty", redirectTo(""));
    Response page;
    page.body = "<html></html>";
    server.route("/page", page);
    Response silent;
    silent.silent = true;
    server.route("/silent", silent);

    EXPECT_EQ(expand(expander, server.url("/k1")), QString::fromUtf8(elsewhere("/near")));
    for (const char* path : {"/l1", "/h1", "/app", "/empty", "/page", "/missing", "/silent"}) {
        SCOPED_TRACE(path);
        const QString link = server.url(path);
        testing::internal::CaptureStderr();
        EXPECT_EQ(expand(expander, link), link);
        const std::string console = testing::internal::GetCapturedStderr();
        EXPECT_NE(console.find("is kept as it is"), std::string::npos) << console;
    }
    EXPECT_EQ(server.hits("/l1"), 1);
    EXPECT_EQ(server.hits("/h6"), 0);  // the sixth request is never made
    EXPECT_EQ(server.hits("/far"), 0);

    // A link that is no short link is handed back as it is, without a request.
    const QString plain = QString::fromUtf8(elsewhere("/plain"));
    EXPECT_EQ(expand(expander, plain), plain);
    EXPECT_EQ(server.hits("/plain"), 0);
}

}  // namespace
}  // namespace fw
