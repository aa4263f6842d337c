#include "rules/url_match.h"
#include "intents/url_intent.h"

#include <gtest/gtest.h>

namespace fw {
namespace {

// The link as the engine reads it.
QUrl parsed(const char* text) {
    // value() needs a link that yields a URL, so a text that does not parse cannot be used with
    // this helper.
    return URLIntent(QString::fromUtf8(text)).urlAsUrl().value();
}

// The path keeps %20 and its capital C and ends before the query. A link with nothing after its
// host has an empty path, not "/".
TEST(UrlParts, SchemeAndHostAreLowerCaseAndPathKeepsItsEscapes) {
    const QUrl url = parsed("HTTPS://Www.Example.COM:8080/A%20b/C?x=1#Frag");
    EXPECT_EQ(url_parts::scheme(url), u"https");
    EXPECT_EQ(url_parts::domain(url), u"www.example.com");
    EXPECT_EQ(url_parts::path(url), u"/A%20b/C");
    EXPECT_EQ(url_parts::path(parsed("https://example.com")), u"");
}

TEST(UrlParts, DomainIsLowerCaseUnicodeHoweverTheLinkWritesIt) {
    // The parser keeps some top-level domains in Unicode and others in their ACE form.
    const std::pair<const char*, const char*> cases[] = {
        {"https://b\u00fccher.de/", "b\u00fccher.de"},
        {"https://xn--bcher-kva.de/", "b\u00fccher.de"},
        {"https://B\u00dcCHER.de/", "b\u00fccher.de"},
        {"https://b\u00fccher.example/", "b\u00fccher.example"},
        {"https://xn--bcher-kva.example/a", "b\u00fccher.example"},
        {"https://XN--BCHER-KVA.EXAMPLE/", "b\u00fccher.example"},
        {"https://B\u00dcCHER.EXAMPLE/", "b\u00fccher.example"},
        {"https://shop.xn--bcher-kva.example/", "shop.b\u00fccher.example"},
        {"https://Www.Example.ORG/", "www.example.org"},
        {"http://[::1]:8080/", "::1"},
    };
    for (const auto& [link, domain] : cases) {
        EXPECT_EQ(url_parts::domain(parsed(link)), QString::fromUtf8(domain)) << link;
    }
}

// A name is listed once, where it first appears, while its values are collected from each
// occurrence: "a" gives 1 and 2. A plus sign reads as a space but %2B as a plus, so the signs must
// be replaced before the escapes are decoded. "flag" is an argument with an empty value, the empty
// piece in "&&" is skipped, and the fragment's a=9 does not count.
TEST(UrlParts, QueryNamesAndValuesAreFormDecoded) {
    const QUrl url = parsed("https://e.com/?a=1&b=x+y&a=2&c%20d=%C3%A9%2B&flag&&=nameless#a=9");
    EXPECT_EQ(url_parts::queryArgNames(url), (QStringList{"a", "b", "c d", "flag", ""}));
    EXPECT_EQ(url_parts::queryArgValues(url, "a"), (QStringList{"1", "2"}));
    EXPECT_EQ(url_parts::queryArgValues(url, "b"), (QStringList{"x y"}));
    EXPECT_EQ(url_parts::queryArgValues(url, "c d"), (QStringList{QString::fromUtf8("é+")}));
    EXPECT_EQ(url_parts::queryArgValues(url, "flag"), (QStringList{""}));
    EXPECT_EQ(url_parts::queryArgValues(url, ""), (QStringList{"nameless"}));
    EXPECT_TRUE(url_parts::queryArgValues(url, "A").isEmpty());
    EXPECT_EQ(url_parts::queryArgValues(url, "A", Qt::CaseInsensitive), (QStringList{"1", "2"}));
    EXPECT_EQ(url_parts::queryArgValues(url, "C D", Qt::CaseInsensitive),
              (QStringList{QString::fromUtf8("é+")}));
    EXPECT_TRUE(url_parts::queryArgValues(url, "missing").isEmpty());
    EXPECT_TRUE(url_parts::queryArgNames(parsed("https://e.com/path")).isEmpty());
    // Characters a link should have escaped read as themselves.
    const QUrl loose = parsed("https://fonts.example/css?family=Roboto|Open+Sans&q=a b&p=100%");
    EXPECT_EQ(url_parts::queryArgValues(loose, "family"), (QStringList{"Roboto|Open Sans"}));
    EXPECT_EQ(url_parts::queryArgValues(loose, "q"), (QStringList{"a b"}));
    EXPECT_EQ(url_parts::queryArgValues(loose, "p"), (QStringList{"100%"}));
}

// A failed row prints its operation as a number, from equals = 0 to regexp = 5.
enum class Op { equals, contains, doesNotContain, startsWith, endsWith, regexp };

// The candidates stand for texts taken from a link, the values for what a rule asks for; holds is
// the expected answer.
struct OpCase {
    Op op;
    QStringList candidates;
    QStringList values;
    Qt::CaseSensitivity cs;
    bool holds;
};

// The callback returns a reference, so the compiled expression is kept outside the lambda; a local
// inside it would be gone on return. The next request overwrites it, which ends the use of the
// earlier one.
bool regexMatch(const QStringList& candidates, const QStringList& patterns,
                Qt::CaseSensitivity cs) {
    QRegularExpression current;
    return url_ops::anyRegexMatch(candidates, patterns.size(),
                                  [&](qsizetype i) -> const QRegularExpression& {
                                      current = compileRuleRegex(patterns[i], cs);
                                      return current;
                                  });
}

bool run(const OpCase& c) {
    switch (c.op) {
        case Op::equals:
            return url_ops::anyEquals(c.candidates, c.values, c.cs);
        case Op::contains:
            return url_ops::anyContains(c.candidates, c.values, c.cs);
        case Op::doesNotContain:
            return url_ops::noneContains(c.candidates, c.values, c.cs);
        case Op::startsWith:
            return url_ops::anyStartsWith(c.candidates, c.values, c.cs);
        case Op::endsWith:
            return url_ops::anyEndsWith(c.candidates, c.values, c.cs);
        case Op::regexp:
            return regexMatch(c.candidates, c.values, c.cs);
    }
    return false;
}

// One candidate that fits one value is enough, so an empty list on either side gives false.
// doesNotContain is the exact opposite: it holds for an empty list, and a single hit makes it
// false. A regexp may match anywhere in the candidate, but ^ does not match after a line break and
// the dot does not match the break itself.
TEST(UrlOps, TableOfOperations) {
    constexpr auto S = Qt::CaseSensitive;
    constexpr auto I = Qt::CaseInsensitive;
    const OpCase cases[] = {
        {Op::equals, {"example.com"}, {"other.org", "example.com"}, S, true},
        {Op::equals, {"example.com"}, {"Example.com"}, S, false},
        {Op::equals, {"example.com"}, {"Example.COM"}, I, true},
        {Op::equals, {"1", "2"}, {"2"}, S, true},
        {Op::equals, {}, {"x"}, S, false},
        {Op::equals, {"x"}, {}, S, false},
        {Op::contains, {"www.example.com"}, {"example"}, S, true},
        {Op::contains, {"www.example.com"}, {"EXAMPLE"}, S, false},
        {Op::contains, {"www.example.com"}, {"EXAMPLE"}, I, true},
        {Op::contains, {}, {"x"}, S, false},
        {Op::contains, {"abc"}, {}, S, false},
        {Op::doesNotContain, {"www.example.com"}, {"tracker", "ads"}, S, true},
        {Op::doesNotContain, {"www.example.com"}, {"tracker", "exam"}, S, false},
        {Op::doesNotContain, {"www.example.com"}, {"EXAM"}, S, true},
        {Op::doesNotContain, {"www.example.com"}, {"EXAM"}, I, false},
        {Op::doesNotContain, {}, {"x"}, S, true},
        {Op::doesNotContain, {"abc"}, {}, S, true},
        {Op::startsWith, {"/docs/a"}, {"/docs"}, S, true},
        {Op::startsWith, {"/docs/a"}, {"docs"}, S, false},
        {Op::startsWith, {"/Docs/a"}, {"/docs"}, I, true},
        {Op::endsWith, {"/file.PDF"}, {".pdf"}, S, false},
        {Op::endsWith, {"/file.PDF"}, {".pdf"}, I, true},
        {Op::endsWith, {"/file.pdf"}, {".zip", ".pdf"}, S, true},
        {Op::regexp, {"https://a.example.com/x"}, {"^https://[a-z]+\\.example\\.com/"}, S, true},
        {Op::regexp, {"https://a.example.com/x"}, {"EXAMPLE"}, S, false},
        {Op::regexp, {"https://a.example.com/x"}, {"EXAMPLE"}, I, true},
        {Op::regexp, {"line"}, {"^line$"}, S, true},
        {Op::regexp, {"one\ntwo"}, {"^two"}, S, false},
        {Op::regexp, {"one\ntwo"}, {"one.two"}, S, false},
        {Op::regexp, {"abc"}, {"zzz", "b"}, S, true},
        {Op::regexp, {}, {"x"}, S, false},
        {Op::regexp, {"abc"}, {}, S, false},
    };
    for (const OpCase& c : cases) {
        EXPECT_EQ(run(c), c.holds)
            << int(c.op) << " " << c.candidates.join('|').toStdString() << " ~ "
            << c.values.join('|').toStdString() << " ci=" << (c.cs == I);
    }
}

TEST(RuleRegex, InvalidPatternThrowsOnlyWhenReached) {
    EXPECT_THROW(compileRuleRegex(QStringLiteral("(unclosed"), Qt::CaseSensitive),
                 RuleRegexException);
    // "zzz" does not match "abc", so the search moves on to the second pattern, and compiling that
    // one throws.
    EXPECT_THROW(regexMatch({"abc"}, {"zzz", "(unclosed"}, Qt::CaseSensitive), RuleRegexException);
    // A match before the bad pattern, or no candidate at all, ends the search before it.
    EXPECT_TRUE(regexMatch({"abc"}, {"b", "(unclosed"}, Qt::CaseSensitive));
    EXPECT_FALSE(regexMatch({}, {"(unclosed"}, Qt::CaseSensitive));
}

}  // namespace
}  // namespace fw
