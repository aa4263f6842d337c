// The site an "Always open links from … here" choice remembers, and the rule it becomes.

#include "rules/site_rule.h"
#include "rules/engine.h"
#include "rules/rule_dsl_parser.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace fw {
namespace {

TEST(SiteRuleTest, TheSiteIsTheRegistrableDomain) {
    const std::pair<const char*, const char*> cases[] = {
        {"docs.example.co.uk", "example.co.uk"},
        {"example.co.uk", "example.co.uk"},
        {"a.b.example.com", "example.com"},
        {"Docs.Example.COM", "example.com"},
        {"example.com.", "example.com"},
        {"user.github.io", "user.github.io"},  // a suffix anyone registers under
        {"192.168.1.20", "192.168.1.20"},
        {"[::1]", "[::1]"},
        {"::1", "::1"},
        {"co.uk", "co.uk"},  // a bare public suffix
        {"com", "com"},
        {"localhost", "localhost"},
        {"bücher.example.de", "example.de"},
        {"", ""},
    };
    for (const auto& [host, site] : cases) {
        SCOPED_TRACE(host);
        EXPECT_EQ(registrableDomain(QString::fromUtf8(host)), QString::fromUtf8(site));
    }
    EXPECT_EQ(siteOfLink(QStringLiteral("https://docs.example.co.uk:8443/a?b=1")),
              QStringLiteral("example.co.uk"));
    EXPECT_EQ(siteOfLink(QStringLiteral("http://10.0.0.1/x")), QStringLiteral("10.0.0.1"));
    EXPECT_FALSE(siteOfLink(QStringLiteral("not a link")));
}

TEST(SiteRuleTest, TheRuleOpensTheSiteAndItsSubdomainsOnlyInTheChosenBrowser) {
    const Rule rule = alwaysOpenRule(QStringLiteral("example.co.uk"), QStringLiteral("Firefox"),
                                     QStringLiteral("Work"));
    // The stored text is what the Rules page shows, and reads back as the same rule.
    ASSERT_TRUE(rule.dsl);
    EXPECT_EQ(parseRuleDsl(*rule.dsl), rule);
    EXPECT_EQ(rule.name, QStringLiteral("Always open links from example.co.uk here"));

    const std::pair<const char*, bool> links[] = {
        {"https://example.co.uk/", true},           {"https://docs.example.co.uk/a", true},
        {"http://A.EXAMPLE.CO.UK/", true},          {"https://notexample.co.uk/", false},
        {"https://example.co.uk.evil.org/", false}, {"https://other.co.uk/?u=example.co.uk", false},
    };
    Engine engine;
    Rule stored = rule;
    stored.position = 1;
    engine.setRules({stored});
    for (const auto& [link, opens] : links) {
        SCOPED_TRACE(link);
        URLIntent intent{QString::fromLatin1(link)};
        const RuleResultsForUrlIntent results = engine.runRules(intent, {RuleTriggers::urlAdded});
        EXPECT_EQ(results.immediatelyOpen, opens);
        EXPECT_EQ(intent.selectBrowserName.has_value(), opens);
        if (opens) {
            EXPECT_EQ(intent.selectBrowserName, QStringLiteral("Firefox"));
            EXPECT_EQ(intent.selectBrowserProfileName, QStringLiteral("Work"));
        }
    }

    const Rule noProfile =
        alwaysOpenRule(QStringLiteral("10.0.0.1"), QStringLiteral("Chromium"), std::nullopt);
    EXPECT_FALSE(noProfile.selectBrowserProfile);
    // A name the rule language cannot hold is refused rather than read back as another rule.
    EXPECT_THROW(
        alwaysOpenRule(QStringLiteral("example.org"), QStringLiteral("Fire\"fox"), std::nullopt),
        RuleDslParsingException);
}

}  // namespace
}  // namespace fw
