// The site an "Always open links from … here" choice remembers, and the rule it becomes.

#include "rules/site_rule.h"
#include "rules/engine.h"
#include "rules/rule_dsl_parser.h"
#include "support/test_env.h"
#include "test_config.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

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

// The public suffixes come from a module loaded on the first lookup. Copied away from it, the
// same program takes each host as its own site, so that an "Always open" choice covers no
// more than the host it was made for, and says once why.
TEST(SiteRuleTest, WithoutThePublicSuffixModuleEachHostIsItsOwnSite) {
    QTemporaryDir alone;
    ASSERT_TRUE(alone.isValid());
    const QString probe = QStringLiteral(FW_BIN_DIR "/page_and_site_probe");
    const struct {
        const char* where;
        QString program;
        QString sites;
        int reasons;
    } cases[] = {
        {"beside its modules", probe, QStringLiteral("example.co.uk\nexample.com\n10.0.0.1\n"), 0},
        {"without them", test::copyProgramWithoutModules(probe, alone.path()),
         QStringLiteral("docs.example.co.uk\na.b.example.com\n10.0.0.1\n"), 1},
    };
    // The loader's own reason follows the module's name.
    const QRegularExpression reason(
        QStringLiteral(
            "^Sites are whole host names: cannot load forkwise-public-suffix\\.so: \\S.*$"),
        QRegularExpression::MultilineOption);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_FALSE(c.program.isEmpty());
        QProcess process;
        process.start(c.program, {QStringLiteral("site"), QStringLiteral("docs.example.co.uk"),
                                  QStringLiteral("A.B.Example.com."), QStringLiteral("10.0.0.1")});
        ASSERT_TRUE(process.waitForFinished(30000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()), c.sites);
        EXPECT_EQ(reason.globalMatch(err).hasNext(), c.reasons > 0) << err.toStdString();
        EXPECT_EQ(err.count(QStringLiteral("cannot load")), c.reasons) << err.toStdString();
    }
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
