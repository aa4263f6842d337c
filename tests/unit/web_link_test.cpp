#include "intents/web_link.h"
#include "intents/link_intake.h"

#include <gtest/gtest.h>

namespace fw {
namespace {

// Links as a browser reads them, mostly from the URL Standard's own examples, each with the host
// that a conforming URL parser finds in it. A browser refuses the links with no host; so do we.
struct TrickyLink {
    const char* text;
    const char* browserHost;  // nullptr: no browser opens the link
};

constexpr TrickyLink kBrowserReadings[] = {
    // A backslash is a slash before the query: it ends the host.
    {"https://evil.example\\@good.example/", "evil.example"},
    {"https:\\\\evil.example\\path", "evil.example"},
    {"https://evil.example\\.good.example/", "evil.example"},
    {"https://evil.example/\\@good.example/", "evil.example"},
    {"https://good.example?a\\@evil.example/", "good.example"},
    {"file://host\\share\\x", "host"},
    // Controls and blanks around the link are trimmed, tabs and line breaks inside dropped.
    {" \x01https://example.org/\x1f ", "example.org"},
    {"\thttps://exa\tmp\nle.org/", "example.org"},
    // The host is percent-decoded and mapped as an international name.
    {"https://EXAMPLE.COM/", "example.com"},
    {"https://example%2Ecom/", "example.com"},
    {"https://fa\u00df.example/", "xn--fa-hia.example"},
    {"https://\uff25\uff38\uff21\uff2d\uff30\uff2c\uff25\u3002com/", "example.com"},
    {"https://\uff45\uff58\uff41\uff4d\uff50\uff4c\uff45\uff0ecom/", "example.com"},
    {"https://example\uff61com/", "example.com"},
    {"https://b%C3%BCcher.example/", "xn--bcher-kva.example"},
    {"https://XN--BCHER-KVA.example/", "xn--bcher-kva.example"},
    {"https://goo\u00add.example/", "good.example"},
    {"https://\u200bgood.example/", "good.example"},
    {"https://%E2%98%83.com/", "xn--n3h.com"},
    {"https://r3---sn-abc.example/", "r3---sn-abc.example"},
    {"https://x_y.example/", "x_y.example"},
    // An IPv4 address in any of its numeric forms is one address.
    {"https://0/", "0.0.0.0"},
    {"https://%30/", "0.0.0.0"},
    {"https://0x/", "0.0.0.0"},
    {"https://0xffffffff/", "255.255.255.255"},
    {"https://0x7f.1/", "127.0.0.1"},
    {"https://0177.0.0.1/", "127.0.0.1"},
    {"https://2130706433/", "127.0.0.1"},
    {"https://127.0.0.1./", "127.0.0.1"},
    {"https://4294967295/", "255.255.255.255"},
    {"https://[0:0::1]/", "::1"},
    // The user's name ends at the last "@" of the authority, the authority at "?" or "#".
    {"https://a%40b@c/", "c"},
    {"https://a:b@c:443/", "c"},
    {"https://good.example%2F@evil.example/", "evil.example"},
    {"https://good.example#@evil.example/", "good.example"},
    {"https://good.example?@evil.example/", "good.example"},
    {"file://loc%61lhost/x", ""},
    {"file:///C|/demo", ""},
    // No browser opens these.
    {"https://[0:0::1%5D/", nullptr},
    {"https://[0:0::%31]/", nullptr},
    {"https://09/", nullptr},
    {"https://example.255/", nullptr},
    {"https://example^example/", nullptr},
    {"https://1.2.3.4.5/", nullptr},
    {"https://0x100000000/", nullptr},
    {"https://4294967296/", nullptr},
    {"https://256.256.256.256/", nullptr},
    {"https://1.2.3.09/", nullptr},
    {"https://foo.0x/", nullptr},
    {"https://xn--zz.example/", nullptr},
    {"https://ex ample.org/", nullptr},
    {"https://example.com:demo", nullptr},
    {"http://[www.example.com]/", nullptr},
    {"https://good.example%40evil.example/", nullptr},
    {"https://example.com%00.evil/", nullptr},
    {"https://good.example%09.evil/", nullptr},
};

// A browser opens these, but where the parser used here could read another host (or none) we
// refuse them rather than guess; the browser's host is noted beside each.
constexpr TrickyLink kRefusedAsTooOdd[] = {
    {"https://a@b@c/", "c"},
    {"https://user:pass@good.example:8080@evil.example/", "evil.example"},
    {"https:example.org", "example.org"},
    {"https://////example.com///", "example.com"},
    {"https://-x.example/", "-x.example"},
    {"https://ex*ample.com/", "ex*ample.com"},
    {"file://C:/x", ""},
};

QString hostOf(const WebLink& link) {
    return link.url.host(QUrl::EncodeUnicode).toLower();
}

TEST(WebLinkTest, TheHostReadIsTheHostABrowserVisits) {
    for (const TrickyLink& tricky : kBrowserReadings) {
        const QString text = QString::fromUtf8(tricky.text);
        const std::optional<WebLink> link = readWebLink(text);
        if (!tricky.browserHost) {
            EXPECT_FALSE(link.has_value()) << tricky.text;
            EXPECT_FALSE(isAcceptableLink(text)) << tricky.text;
            continue;
        }
        ASSERT_TRUE(link.has_value()) << tricky.text;
        EXPECT_EQ(hostOf(*link), QString::fromUtf8(tricky.browserHost)) << tricky.text;
        EXPECT_TRUE(isAcceptableLink(text)) << tricky.text;
        // What a browser is handed reads as the same host again.
        const std::optional<WebLink> handed = readWebLink(linkForBrowser(text));
        ASSERT_TRUE(handed.has_value()) << tricky.text;
        EXPECT_EQ(hostOf(*handed), hostOf(*link)) << tricky.text;
    }
}

TEST(WebLinkTest, ALinkABrowserCouldReadOtherwiseIsRefused) {
    for (const TrickyLink& tricky : kRefusedAsTooOdd) {
        EXPECT_FALSE(isAcceptableLink(QString::fromUtf8(tricky.text)))
            << tricky.text << " (a browser visits " << tricky.browserHost << ")";
    }
}

// The path a browser asks for: dot segments resolved (escaped ones too), escapes kept.
TEST(WebLinkTest, ThePathIsThePathABrowserAsksFor) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://x.example/safe/../admin", "/admin"},
        {"https://x.example/a/./b", "/a/b"},
        {"https://x.example/a/%2e%2e/b", "/b"},
        {"https://x.example/a/.%2E/b", "/b"},
        {"https://x.example/a\\..\\b", "/b"},
        {"https://x.example/a/..", "/"},
        {"https://x.example/../a", "/a"},
        {"https://x.example/a/b/../../..", "/"},
        {"https://x.example//a//b", "//a//b"},
        {"https://x.example/a%20b/../100%", "/100%25"},
        {"https://x.example/a..b/.c/", "/a..b/.c/"},
        {"https://x.example", ""},
        {"file:///home/u/../../etc/passwd", "/etc/passwd"},
    };
    for (const auto& [text, path] : cases) {
        const std::optional<WebLink> link = readWebLink(QString::fromUtf8(text));
        ASSERT_TRUE(link.has_value()) << text;
        EXPECT_EQ(link->url.path(QUrl::FullyEncoded), QString::fromUtf8(path)) << text;
    }
}

TEST(WebLinkTest, TheBrowserIsHandedTheLinkAsRead) {
    EXPECT_EQ(linkForBrowser(QStringLiteral("https://evil.example\\@good.example/a\\b?q=\\#\\")),
              u"https://evil.example/@good.example/a/b?q=\\#\\");
    EXPECT_EQ(linkForBrowser(QStringLiteral(" https://exa\tmple.org/\n")), u"https://example.org/");
    // A link that needs nothing is handed over exactly as it came.
    EXPECT_EQ(linkForBrowser(QStringLiteral("HTTPS://Example.org/A%20b?x=%zz")),
              u"HTTPS://Example.org/A%20b?x=%zz");
}

TEST(WebLinkTest, APunycodeHostAndItsUnicodeFormAreOneForm) {
    const std::pair<const char*, const char*> cases[] = {
        {"xn--bcher-kva.example", "b\u00fccher.example"},
        {"B\u00dcCHER.example", "b\u00fccher.example"},
        {"XN--BCHER-KVA", "b\u00fccher"},
        {"shop.xn--bcher-kva", "shop.b\u00fccher"},
        {".example", ".example"},
        {"\uff25\uff38\uff21\uff2d\uff30\uff2c\uff25\u3002com", "example.com"},
        {"xn--zz.example", "xn--zz.example"},
        {"Good.Example", "Good.Example"},
    };
    for (const auto& [host, form] : cases) {
        EXPECT_EQ(unicodeHostForm(QString::fromUtf8(host)), QString::fromUtf8(form)) << host;
    }
}

}  // namespace
}  // namespace fw
