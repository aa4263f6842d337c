/*
 * Tests the rule engine from the inside out: single matchers called directly with tables of cases,
 * then whole runs, then rules whose conditions form a tree. The run tests share a fixture with an
 * engine, a link and a fixed clock. Each run replaces the engine's rules but changes the link in
 * place, so a test that runs again resets the labels or assigns a new link first. Labels serve as
 * the trace: the ones left on the link show which rules applied and in what order, while the
 * returned flags show what the caller is asked to do.
 */
#include "rules/engine.h"
#include "rules/rule_dsl_parser.h"
#include "support/test_env.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace fw {
namespace {

using Triggers = std::vector<RuleTriggers>;
// The default of both rule() and run(), so a test that names no trigger deals with a newly added
// link.
const Triggers kAdded = {RuleTriggers::urlAdded};
// Unlike urlAdded, a run by hand asks for no save of its own, so a test can see which flags an
// action sets by itself.
const Triggers kManual = {RuleTriggers::manualRun};

// Having no condition, such a rule applies whenever its triggers fit, so a test adds just the
// parts it is about.
Rule rule(Triggers triggers = kAdded) {
    Rule r;
    r.triggers = std::move(triggers);
    return r;
}

RuleLabelMatcher labels(RuleLabelMatchOperation op, QStringList list) {
    RuleLabelMatcher m;
    m.op = op;
    m.labels = std::move(list);
    return m;
}

// Without further arguments the comparison respects letter case and no argument name is set. The
// name counts for queryArgValue, where a missing one stands for the empty name.
RuleUrlMatcher urlMatcher(URLComponent component, RuleUrlMatchOperation op, QStringList values,
                          bool caseInsensitive = false, std::optional<QString> argName = {}) {
    RuleUrlMatcher m;
    m.component = component;
    m.op = op;
    m.values = std::move(values);
    m.caseInsensitive = caseInsensitive;
    m.argName = std::move(argName);
    return m;
}

// There is no component to choose here: an opener is compared as one whole name.
RuleOpenerMatcher openerMatcher(RuleUrlMatchOperation op, QStringList values,
                                bool caseInsensitive = false) {
    RuleOpenerMatcher m;
    m.op = op;
    m.values = std::move(values);
    m.caseInsensitive = caseInsensitive;
    return m;
}

// Passing std::nullopt leaves the link without a label list, which the intent keeps apart from an
// empty list; the label conditions must cope with both.
URLIntent intentWithLabels(const char* url, std::optional<QStringList> labelList) {
    URLIntent intent{QString::fromLatin1(url)};
    intent.labels = std::move(labelList);
    return intent;
}

// ---- Single matchers -------------------------------------------------------------------------

TEST(EngineMatchers, Labels) {
    using Op = RuleLabelMatchOperation;
    // `m` is the rule's list and `l` the link's, printed as M and L when a case fails.
    struct Case {
        Op op;
        QStringList m;
        std::optional<QStringList> l;
        bool holds;
    };
    // With an empty M the operation decides: all of nothing and none of nothing hold, one of
    // nothing does not. Letter case counts, so "A" is not found in a link labelled "a".
    // hasOnlyOneOf wants exactly one hit: M {"a", "b"} has one on a link with "a", two on a link
    // with both, and none on an empty list.
    const Case cases[] = {
        {Op::hasAllOf, {"a", "b"}, QStringList{"b", "a", "c"}, true},
        {Op::hasAllOf, {"a", "b"}, QStringList{"a"}, false},
        {Op::hasAllOf, {}, std::nullopt, true},
        {Op::hasAllOf, {"A"}, QStringList{"a"}, false},
        {Op::hasAnyOf, {"a", "b"}, QStringList{"b"}, true},
        {Op::hasAnyOf, {"a", "b"}, QStringList{"c"}, false},
        {Op::hasAnyOf, {}, QStringList{"a"}, false},
        {Op::hasOnlyOneOf, {"a", "b"}, QStringList{"a"}, true},
        {Op::hasOnlyOneOf, {"a", "b"}, QStringList{"a", "b"}, false},
        {Op::hasOnlyOneOf, {"a", "b"}, QStringList{}, false},
        // Entries of M are counted: "a" listed twice and present counts twice.
        {Op::hasOnlyOneOf, {"a", "a"}, QStringList{"a"}, false},
        {Op::hasNoneOf, {"a"}, std::nullopt, true},
        {Op::hasNoneOf, {"a", "b"}, QStringList{"b"}, false},
        {Op::hasNoneOf, {}, QStringList{"a"}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(labelMatches(labels(c.op, c.m), intentWithLabels("https://e.com", c.l)), c.holds)
            << int(c.op) << " M=" << c.m.join(',').toStdString()
            << " L=" << (c.l ? c.l->join(',').toStdString() : "none");
    }
}

TEST(EngineMatchers, UrlConditions) {
    using C = URLComponent;
    using Op = RuleUrlMatchOperation;
    struct Case {
        const char* url;
        RuleUrlMatcher matcher;
        bool holds;
    };
    // The values of a matcher are alternatives: with an empty list nothing can match, so contains
    // fails and doesNotContain holds. A repeated argument offers each of its values, so ?a=1&a=2
    // equals both "1" and "2", and a missing argument offers none. Argument values are decoded
    // before they are compared: a+b%21 is read as "a b!". The path keeps its leading slash, which
    // is why "/docs/a.pdf" does not start with "docs".
    const Case cases[] = {
        // fullUrl is the text as received; scheme and domain are lower case.
        {"HTTPS://Www.Example.com/Path", urlMatcher(C::fullUrl, Op::startsWith, {"HTTPS://Www"}),
         true},
        {"HTTPS://Www.Example.com/Path", urlMatcher(C::scheme, Op::equals, {"https"}), true},
        {"HTTPS://Www.Example.com/Path", urlMatcher(C::domain, Op::equals, {"www.example.com"}),
         true},
        {"HTTPS://Www.Example.com/Path", urlMatcher(C::domain, Op::equals, {"Www.Example.com"}),
         false},
        {"https://e.com/docs/a.pdf", urlMatcher(C::path, Op::endsWith, {".pdf"}), true},
        {"https://e.com/docs/a.pdf", urlMatcher(C::path, Op::startsWith, {"docs"}), false},
        {"https://e.com/?a=1&a=2", urlMatcher(C::queryArgValue, Op::equals, {"2"}, false, "a"),
         true},
        {"https://e.com/?a=1&a=2", urlMatcher(C::queryArgValue, Op::equals, {"1"}, false, "a"),
         true},
        {"https://e.com/?a=1&a=2", urlMatcher(C::queryArgValue, Op::equals, {"3"}, false, "a"),
         false},
        {"https://e.com/?q=a+b%21", urlMatcher(C::queryArgValue, Op::equals, {"a b!"}, false, "q"),
         true},
        {"https://e.com/?a=1&a=2", urlMatcher(C::hasQueryArg, Op::equals, {"a"}), true},
        {"https://e.com/?a=1", urlMatcher(C::queryArgValue, Op::contains, {"1"}, false, "b"),
         false},
        {"https://e.com/?a=1", urlMatcher(C::queryArgValue, Op::doesNotContain, {"1"}, false, "b"),
         true},
        // An absent argument name is the empty name.
        {"https://e.com/?=x", urlMatcher(C::queryArgValue, Op::equals, {"x"}), true},
        {"https://e.com/path", urlMatcher(C::hasQueryArg, Op::doesNotContain, {"utm_source"}),
         true},
        {"https://e.com/path", urlMatcher(C::hasQueryArg, Op::contains, {""}), false},
        {"https://e.com/?utm_source=x", urlMatcher(C::hasQueryArg, Op::startsWith, {"utm_"}), true},
        {"https://e.com/", urlMatcher(C::domain, Op::contains, {}), false},
        {"https://e.com/", urlMatcher(C::domain, Op::doesNotContain, {}), true},
        {"https://a.example.com/x", urlMatcher(C::domain, Op::regexp, {"^[a-z]\\.example\\.com$"}),
         true},
        {"https://ab.example.com/x", urlMatcher(C::domain, Op::regexp, {"^[a-z]\\.example"}),
         false},
        // Links are read as browsers read them: characters that should be escaped are taken
        // as they are.
        {"https://e.com/css?family=Roboto|Open+Sans",
         urlMatcher(C::queryArgValue, Op::equals, {"Roboto|Open Sans"}, false, "family"), true},
        {"https://e.com/{id}/100%", urlMatcher(C::domain, Op::equals, {"e.com"}), true},
        // A link that does not parse fails every URL condition, doesNotContain included.
        {"http://exa mple.com/", urlMatcher(C::fullUrl, Op::contains, {"exa"}), false},
        {"http://exa mple.com/", urlMatcher(C::domain, Op::doesNotContain, {"x"}), false},
    };
    for (const Case& c : cases) {
        // The matcher is called without an engine around it, so a link that does not parse has to
        // yield false here, not throw.
        URLIntent intent{QString::fromLatin1(c.url)};
        EXPECT_EQ(urlMatches(c.matcher, intent), c.holds)
            << c.url << " component " << int(c.matcher.component) << " op " << int(c.matcher.op)
            << " values " << c.matcher.values.join('|').toStdString();
    }
    // Shows why "contains exa" failed above although the text has those letters: a blank in the
    // host keeps the link from parsing, and then there is no part to compare.
    EXPECT_FALSE(URLIntent(QStringLiteral("http://exa mple.com/")).urlAsUrl().has_value());
}

// A rule sees the host the browser visits, whichever form the rule or the link writes it in.
TEST(EngineMatchers, TheHostARuleSeesIsTheHostTheBrowserVisits) {
    // Conditions are given as rule text, not as matchers, so that the spelling a user would type
    // is part of what is tested.
    struct Case {
        const char* condition;
        const char* link;
        bool holds;
    };
    const Case cases[] = {
        {"domain is \"good.example\"", "https://evil.example\\@good.example/", false},
        {"domain is \"evil.example\"", "https://evil.example\\@good.example/", true},
        {"domain ends with \"good.example\"", "https://evil.example\\.good.example/", false},
        {"path starts with \"/@good\"", "https://evil.example\\@good.example/", true},
        {"path starts with \"/public/\"", "https://x.example/public/../admin", false},
        {"path is \"/admin\"", "https://x.example/public/%2e%2e/admin", true},
        {"url starts with \"https://evil.example/\"", " https://evil.example\\x ", true},
        {"domain is \"xn--bcher-kva.example\"", "https://b\u00fccher.example/", true},
        {"domain is \"b\u00fccher.example\"", "https://xn--bcher-kva.example/", true},
        {"domain is \"B\u00dcCHER.example\"", "https://XN--BCHER-KVA.example/", true},
        {"domain ends with \".xn--bcher-kva.example\"", "https://shop.b\u00fccher.example/", true},
        {"domain is \"example.com\"",
         "https://\uff25\uff38\uff21\uff2d\uff30\uff2c\uff25\u3002com/", true},
        {"domain is \"127.0.0.1\"", "http://0x7f.1/", true},
        {"domain is \"127.0.0.1\"", "http://2130706433/", true},
        {"domain is \"127.0.0.1\"", "http://127.0.0.1./", true},
    };
    for (const Case& c : cases) {
        const Rule parsed =
            parseRuleDsl(QStringLiteral("when url is added and %1\nthen show window")
                             .arg(QString::fromUtf8(c.condition)));
        // Also guards front() below, which needs a list with at least one matcher.
        ASSERT_TRUE(parsed.urlMatches && parsed.urlMatches->size() == 1) << c.condition;
        EXPECT_EQ(urlMatches(parsed.urlMatches->front(), URLIntent(QString::fromUtf8(c.link))),
                  c.holds)
            << c.condition << " on " << c.link;
    }
}

// caseInsensitive is honoured: URL comparisons and regular expressions ignore letter case.
TEST(EngineMatchers, CaseInsensitiveIsHonoured) {
    using C = URLComponent;
    using Op = RuleUrlMatchOperation;
    const URLIntent intent{QStringLiteral("https://www.example.com/Docs/File.PDF?Ref=News")};
    struct Case {
        RuleUrlMatcher sensitive;
        bool sensitiveHolds;
    };
    // Each entry differs from the link in letter case alone, be it in the value, the pattern or
    // the argument name, so each fails as written and must hold once the flag is set.
    const Case cases[] = {
        {urlMatcher(C::domain, Op::contains, {"EXAMPLE"}), false},
        {urlMatcher(C::path, Op::endsWith, {".pdf"}), false},
        {urlMatcher(C::path, Op::startsWith, {"/docs"}), false},
        {urlMatcher(C::fullUrl, Op::equals, {"HTTPS://WWW.EXAMPLE.COM/DOCS/FILE.PDF?REF=NEWS"}),
         false},
        {urlMatcher(C::queryArgValue, Op::equals, {"news"}, false, "Ref"), false},
        // Argument names too: the text parser writes them in lower case.
        {urlMatcher(C::queryArgValue, Op::equals, {"News"}, false, "ref"), false},
        {urlMatcher(C::queryArgValue, Op::regexp, {"^News$"}, false, "REF"), false},
        {urlMatcher(C::hasQueryArg, Op::equals, {"ref"}), false},
        {urlMatcher(C::path, Op::regexp, {"^/docs/.*\\.pdf$"}), false},
    };
    for (const Case& c : cases) {
        // A copy with the flag as its one change, so a different outcome can come from nothing
        // else.
        RuleUrlMatcher insensitive = c.sensitive;
        insensitive.caseInsensitive = true;
        EXPECT_EQ(urlMatches(c.sensitive, intent), c.sensitiveHolds)
            << c.sensitive.values.join('|').toStdString();
        EXPECT_TRUE(urlMatches(insensitive, intent)) << c.sensitive.values.join('|').toStdString();
    }
    // doesNotContain ignores case the same way.
    RuleUrlMatcher notContains = urlMatcher(C::domain, Op::doesNotContain, {"EXAMPLE"});
    EXPECT_TRUE(urlMatches(notContains, intent));
    notContains.caseInsensitive = true;
    EXPECT_FALSE(urlMatches(notContains, intent));
}

// Opener conditions compare the program's name as URL conditions compare a part of the link; a
// link without an opener has nothing to compare, so only "does not contain" holds for it.
TEST(EngineMatchers, OpenerConditions) {
    using Op = RuleUrlMatchOperation;
    struct Case {
        // std::nullopt leaves the link's opener unset, while "" sets an empty name; the last case
        // below shows that an empty name counts as no opener.
        std::optional<const char*> opener;
        RuleOpenerMatcher matcher;
        bool holds;
    };
    // The cases with an empty value matter most for a link without an opener. An empty string is
    // contained in every string, so if the missing opener were compared as empty text, contains,
    // startsWith and endsWith with "" would all hold.
    const Case cases[] = {
        {"org.mozilla.Thunderbird", openerMatcher(Op::equals, {"org.mozilla.Thunderbird"}), true},
        {"org.mozilla.Thunderbird", openerMatcher(Op::equals, {"thunderbird"}), false},
        {"org.mozilla.Thunderbird", openerMatcher(Op::contains, {"zilla"}), true},
        {"org.mozilla.Thunderbird", openerMatcher(Op::startsWith, {"org.mozilla."}), true},
        {"org.mozilla.Thunderbird", openerMatcher(Op::endsWith, {"Thunderbird"}), true},
        {"org.mozilla.Thunderbird", openerMatcher(Op::endsWith, {"org"}), false},
        {"org.mozilla.Thunderbird", openerMatcher(Op::regexp, {"^org\\.[a-z]+\\.T"}), true},
        {"org.mozilla.Thunderbird", openerMatcher(Op::doesNotContain, {"zilla"}), false},
        {"org.mozilla.Thunderbird", openerMatcher(Op::equals, {"nope", "org.mozilla.Thunderbird"}),
         true},
        // The case flag, for the comparisons and for regular expressions.
        {"Thunderbird", openerMatcher(Op::equals, {"THUNDERBIRD"}), false},
        {"Thunderbird", openerMatcher(Op::equals, {"THUNDERBIRD"}, true), true},
        {"Thunderbird", openerMatcher(Op::contains, {"BIRD"}, true), true},
        {"Thunderbird", openerMatcher(Op::regexp, {"^thunder"}), false},
        {"Thunderbird", openerMatcher(Op::regexp, {"^thunder"}, true), true},
        {"Thunderbird", openerMatcher(Op::doesNotContain, {"BIRD"}, true), false},
        // No opener: nothing to compare, not even with an empty value.
        {std::nullopt, openerMatcher(Op::equals, {""}), false},
        {std::nullopt, openerMatcher(Op::contains, {""}, true), false},
        {std::nullopt, openerMatcher(Op::startsWith, {""}), false},
        {std::nullopt, openerMatcher(Op::endsWith, {""}), false},
        {std::nullopt, openerMatcher(Op::regexp, {".*"}), false},
        {std::nullopt, openerMatcher(Op::doesNotContain, {"thunderbird"}), true},
        {"", openerMatcher(Op::equals, {""}), false},
    };
    for (const Case& c : cases) {
        URLIntent intent{QStringLiteral("https://e.com/")};
        if (c.opener) {
            intent.opener = QString::fromUtf8(*c.opener);
        }
        EXPECT_EQ(openerMatches(c.matcher, intent), c.holds)
            << (c.opener ? *c.opener : "no opener") << " op " << int(c.matcher.op) << " values "
            << c.matcher.values.join('|').toStdString() << " ci " << c.matcher.caseInsensitive;
    }
}

// A window whose start is later than its end spans midnight; equal ends hold for that minute.
TEST(EngineMatchers, TimeOfDayWindows) {
    struct Case {
        int sh, sm, eh, em;
        int h, m;
        bool holds;
    };
    // Both ends belong to the window, to the minute: 9:00-17:00 holds at 17:00 and not at 17:01.
    // For 22:00-6:00 a time holds when it is at or after the start or at or before the end, so
    // 23:30, 0:00 and 5:00 are inside, 12:00 and 6:01 outside. The 9:30-9:45 cases stay within one
    // hour, so there the minutes decide.
    const Case cases[] = {
        {9, 0, 17, 0, 9, 0, true},   {9, 0, 17, 0, 17, 0, true},   {9, 0, 17, 0, 8, 59, false},
        {9, 0, 17, 0, 17, 1, false}, {9, 30, 9, 45, 9, 29, false}, {9, 30, 9, 45, 9, 46, false},
        {9, 30, 9, 45, 9, 40, true}, {22, 0, 6, 0, 23, 30, true},  {22, 0, 6, 0, 5, 0, true},
        {22, 0, 6, 0, 12, 0, false}, {22, 0, 6, 0, 22, 0, true},   {22, 0, 6, 0, 6, 0, true},
        {22, 0, 6, 0, 6, 1, false},  {22, 0, 6, 0, 21, 59, false}, {22, 0, 6, 0, 0, 0, true},
        {12, 0, 12, 0, 12, 0, true}, {12, 0, 12, 0, 12, 1, false}, {0, 0, 23, 59, 23, 59, true},
    };
    for (const Case& c : cases) {
        RuleTimeOfDayMatcher window;
        window.startTime = {c.sh, c.sm};
        window.endTime = {c.eh, c.em};
        WallTime now;
        now.hour = c.h;
        now.minute = c.m;
        EXPECT_EQ(timeOfDayMatches(window, now), c.holds)
            << c.sh << ":" << c.sm << "-" << c.eh << ":" << c.em << " at " << c.h << ":" << c.m;
    }
}

// ---- Runs ------------------------------------------------------------------------------------

class EngineRun : public ::testing::Test {
protected:
    // Numbers the rules 1, 2, 3 in list order and replaces the engine's former list. The rules are
    // copies, so the caller's keep their positions. The link is the fixture's own and is changed
    // in place: what one run does to its labels and status is still there for the next.
    RuleResultsForUrlIntent run(std::vector<Rule> rules, const Triggers& triggers = kAdded) {
        int position = 0;
        for (Rule& r : rules) {
            r.position = ++position;
        }
        engine.setRules(std::move(rules));
        return engine.runRules(intent, triggers);
    }

    // Declared ahead of the clock because members are initialised in order: localTime() must
    // already see Berlin for 10:30 to mean 10:30 there.
    test::ScopedTimeZone tz{"Europe/Berlin"};
    test::ScopedClock clock{test::localTime("2024-03-13 10:30:00")};  // a Wednesday
    // The fixture is built anew for each test, so rules and link-cleaning settings do not carry
    // over from one test to another.
    Engine engine;
    URLIntent intent{QStringLiteral("https://www.example.com/a?x=1")};
};

TEST_F(EngineRun, NoRules) {
    // A run for an added link starts with saveChanges set even when there are no rules; the other
    // triggers start from an empty result.
    RuleResultsForUrlIntent added;
    added.saveChanges = true;
    EXPECT_EQ(run({}, kAdded), added);
    EXPECT_EQ(run({}, kManual), RuleResultsForUrlIntent{});
    EXPECT_EQ(run({}, {RuleTriggers::urlUnsnoozed}), RuleResultsForUrlIntent{});
}

// Each of the three rules is kept out for a different reason: a trigger that is not in the run, no
// trigger at all, and the disabled flag in spite of a fitting trigger.
TEST_F(EngineRun, TriggersAndDisabled) {
    Rule other = rule({RuleTriggers::urlUnsnoozed});
    other.showWindow = true;
    Rule none = rule({});
    none.showWindow = true;
    Rule disabled = rule({RuleTriggers::urlAdded, RuleTriggers::manualRun});
    disabled.disabled = true;
    disabled.showWindow = true;
    EXPECT_FALSE(run({other, none, disabled}, kAdded).showWindow);
    // Sharing one trigger with the run is enough.
    EXPECT_TRUE(run({other}, {RuleTriggers::manualRun, RuleTriggers::urlUnsnoozed}).showWindow);
}

// The rule carries one kind of condition after another and is first shown to apply; then each
// breaker spoils a single kind, and the rule must stop applying. In the status, time and cron
// lists one entry that holds is enough, while in the URL, label and opener lists each entry must
// hold.
TEST_F(EngineRun, ConditionKindsAreJoinedByAndAndSomeKindsByOr) {
    Rule r = rule();
    r.addLabel = QStringList{"hit"};
    r.urlMatches =
        std::vector{urlMatcher(URLComponent::domain, RuleUrlMatchOperation::contains, {"example"}),
                    urlMatcher(URLComponent::path, RuleUrlMatchOperation::equals, {"/a"})};
    r.hasStatusMatches = std::vector{URLIntentStatus::seen, URLIntentStatus::pending};
    // At 10:30 this window is over and the next one holds, so the pair passes only if one of them
    // is enough.
    RuleTimeOfDayMatcher morning{{8, 0}, {9, 0}};
    RuleTimeOfDayMatcher forenoon{{10, 0}, {11, 0}};
    r.duringTimeOfDayMatches = std::vector{morning, forenoon};
    // The clock stands at 10:30 on a Wednesday: the first expression wants midnight on a Sunday,
    // the second fires at 10:00 and 10:30 on Wednesdays.
    r.cronMatches = QStringList{"0 0 * * sun", "*/30 10 * * wed"};
    r.labelMatches = std::vector{labels(RuleLabelMatchOperation::hasNoneOf, {"done"})};
    // Case is ignored here because the opener ends in "Mail" with a capital letter.
    r.openerMatches = std::vector{openerMatcher(RuleUrlMatchOperation::endsWith, {"mail"}, true)};
    intent.opener = QStringLiteral("org.example.Mail");
    EXPECT_TRUE(run({r}).saveChanges);
    // The label is the telling check: a run for an added link asks for a save whether or not the
    // rule applied.
    EXPECT_EQ(intent.labels, QStringList{"hit"});

    struct Breaker {
        const char* what;
        // Edits a copy of the working rule, so that each case departs from it in one place.
        std::function<void(Rule&)> change;
    };
    const Breaker breakers[] = {
        {"second URL condition", [](Rule& x) { (*x.urlMatches)[1].values = {"/b"}; }},
        {"status", [](Rule& x) { x.hasStatusMatches = std::vector{URLIntentStatus::dismissed}; }},
        {"time",
         [](Rule& x) {
             x.duringTimeOfDayMatches = std::vector{RuleTimeOfDayMatcher{{8, 0}, {9, 0}}};
         }},
        {"cron", [](Rule& x) { x.cronMatches = QStringList{"0 0 * * sun"}; }},
        {"opener",
         [](Rule& x) {
             // Added next to the opener condition that holds. The opener starts with "org", so
             // this one fails and must take the rule down with it.
             x.openerMatches->push_back(
                 openerMatcher(RuleUrlMatchOperation::startsWith, {"mail"}, true));
         }},
        {"label",
         [](Rule& x) {
             x.labelMatches->push_back(labels(RuleLabelMatchOperation::hasAnyOf, {"x"}));
         }},
    };
    for (const Breaker& b : breakers) {
        Rule broken = r;
        b.change(broken);
        // Without this, a label left by an earlier run would look like a rule that applied.
        intent.labels.reset();
        run({broken});
        EXPECT_FALSE(intent.labels.has_value()) << b.what;
    }
    // Empty lists pass their test.
    Rule empty = rule();
    empty.addLabel = QStringList{"hit"};
    // The lists are present but have no entries. That is not the same as "one entry must hold"
    // with none to choose from: status, time and cron pass here too.
    empty.urlMatches = std::vector<RuleUrlMatcher>{};
    empty.labelMatches = std::vector<RuleLabelMatcher>{};
    empty.hasStatusMatches = std::vector<URLIntentStatus>{};
    empty.duringTimeOfDayMatches = std::vector<RuleTimeOfDayMatcher>{};
    empty.cronMatches = QStringList{};
    empty.openerMatches = std::vector<RuleOpenerMatcher>{};
    intent.labels.reset();
    run({empty});
    EXPECT_EQ(intent.labels, QStringList{"hit"});
}

// Rules that record how many walks reached them: each adds the next of w1, w2, w3, ... once the
// previous one is there.
std::vector<Rule> walkCounters(int count) {
    std::vector<Rule> rules;
    // Rule i wants its own label missing and, from the second rule on, the label before it
    // present. Listed forwards, one walk would add them all, since each rule sees the label just
    // added ahead of it. Listed backwards, one walk finds a single rule ready, so the number of
    // labels is the number of walks.
    for (int i = 1; i <= count; ++i) {
        Rule r = rule();
        const QString mine = QStringLiteral("w%1").arg(i);
        r.labelMatches = std::vector{labels(RuleLabelMatchOperation::hasNoneOf, {mine})};
        if (i > 1) {
            r.labelMatches->push_back(
                labels(RuleLabelMatchOperation::hasAllOf, {QStringLiteral("w%1").arg(i - 1)}));
        }
        r.addLabel = QStringList{mine};
        rules.push_back(r);
    }
    return rules;
}

// Applies to every added link and leaves its name on it as a label, so the link tells afterwards
// that the rule was reached.
Rule labelled(const char* label) {
    Rule r = rule();
    r.addLabel = QStringList{QString::fromLatin1(label)};
    return r;
}

TEST_F(EngineRun, RestartBudgetAllowsThreeWalks) {
    // Counters in reverse order ahead of an always-restarting rule: walk k adds exactly wk, so
    // the labels show how many walks there were and that nothing after the restarter ran.
    std::vector<Rule> ordered;
    // One counter more than the walks expected: a fourth walk would show up as "w4".
    const std::vector<Rule> counters = walkCounters(4);
    ordered.assign(counters.rbegin(), counters.rend());
    Rule restart = labelled("restarter");
    restart.restartRulesForURL = true;
    ordered.push_back(restart);
    ordered.push_back(labelled("after"));
    run(ordered);
    // The first walk adds "w1" and then "restarter"; the second finds "w1" and adds "w2"; the
    // third adds "w3". The restarter applies in each walk, but its label is listed once. When the
    // restarts are used up the run ends at that rule instead of going on, so "after" is missing.
    EXPECT_EQ(intent.labels, (QStringList{"w1", "restarter", "w2", "w3"}));
}

TEST_F(EngineRun, RestartOnlyWhileItsRuleApplies) {
    Rule restartOnce = labelled("again");
    // The rule switches itself off through its own label: the first walk adds "first" and "again"
    // and restarts, the second passes over this rule and reaches "after".
    restartOnce.labelMatches = std::vector{labels(RuleLabelMatchOperation::hasNoneOf, {"again"})};
    restartOnce.restartRulesForURL = true;
    run({labelled("first"), restartOnce, labelled("after")});
    EXPECT_EQ(intent.labels, (QStringList{"first", "again", "after"}));
}

TEST_F(EngineRun, StopWinsOverRestartAndCountsOnlyWhenApplied) {
    Rule both = labelled("both");
    both.stopRulesForURL = true;
    both.restartRulesForURL = true;
    std::vector<Rule> counters = walkCounters(2);
    // The counters stand in reverse order, so a restart would add "w2" in a second walk. Its
    // absence shows that stopping won, and the absence of "after" that the walk ended there.
    run({counters[1], counters[0], both, labelled("after")});
    EXPECT_EQ(intent.labels, (QStringList{"w1", "both"}));

    Rule stopElsewhere = labelled("never");
    stopElsewhere.stopRulesForURL = true;
    stopElsewhere.urlMatches =
        std::vector{urlMatcher(URLComponent::domain, RuleUrlMatchOperation::equals, {"other.org"})};
    intent.labels.reset();
    run({stopElsewhere, labelled("after")});
    EXPECT_EQ(intent.labels, QStringList{"after"});
}

TEST_F(EngineRun, ActionsSetTheirFlagsAndChangeTheIntent) {
    using Flags = RuleResultsForUrlIntent;
    struct Case {
        const char* what;
        std::function<void(Rule&)> set;
        // Works on an empty result, so a case names just the flags its action sets. Whole results
        // are compared, which also catches a flag that should have stayed off.
        std::function<void(Flags&)> expected;  // on top of nothing (trigger manualRun)
    };
    // Actions that work on the link ask for a save even when they find nothing to change, as with
    // an empty label list, a link that is clean already or a snooze label that is not known. Those
    // for the window, the notification, opening and prompting only raise a flag for the caller to
    // act on.
    const Case cases[] = {
        {"card", [](Rule& r) { r.getSocialMediaCard = true; },
         [](Flags& f) { f.getSocialMediaCard = true; }},
        {"ignore", [](Rule& r) { r.ignore = true; }, [](Flags& f) { f.ignoreAdd = true; }},
        {"dismiss", [](Rule& r) { r.dismiss = true; }, [](Flags& f) { f.saveChanges = true; }},
        {"unsnooze", [](Rule& r) { r.unsnooze = true; }, [](Flags& f) { f.saveChanges = true; }},
        {"window", [](Rule& r) { r.showWindow = true; }, [](Flags& f) { f.showWindow = true; }},
        {"focus", [](Rule& r) { r.showWindowAndTakeFocus = true; },
         [](Flags& f) { f.showWindowAndTakeFocus = true; }},
        {"notify", [](Rule& r) { r.showNotificationMessage = true; },
         [](Flags& f) { f.showNotificationMessage = true; }},
        {"open", [](Rule& r) { r.immediatelyOpen = true; },
         [](Flags& f) { f.immediatelyOpen = true; }},
        {"prompt", [](Rule& r) { r.promptOpen = true; }, [](Flags& f) { f.promptOpen = true; }},
        {"clean link with nothing to clean", [](Rule& r) { r.cleanLink = true; },
         [](Flags& f) { f.saveChanges = true; }},
        {"empty addLabel", [](Rule& r) { r.addLabel = QStringList{}; },
         [](Flags& f) { f.saveChanges = true; }},
        {"empty removeLabel", [](Rule& r) { r.removeLabel = QStringList{}; },
         [](Flags& f) { f.saveChanges = true; }},
        {"unknown snooze", [](Rule& r) { r.snoozeTime = QStringLiteral("in 1 hour"); },
         [](Flags& f) { f.saveChanges = true; }},
        {"browser", [](Rule& r) { r.selectBrowser = QStringLiteral("Firefox"); },
         [](Flags& f) { f.saveChanges = true; }},
        {"profile", [](Rule& r) { r.selectBrowserProfile = QStringLiteral("Work"); },
         [](Flags& f) { f.saveChanges = true; }},
        // Changes nothing of the link: the controller hands it over.
        {"app", [](Rule& r) { r.openInApp = QStringLiteral("Zoom"); },
         [](Flags& f) { f.openInApp = QStringLiteral("Zoom"); }},
        {"false flags",
         [](Rule& r) {
             // A flag that is present but false must count like one that was not set.
             r.ignore = false;
             r.dismiss = false;
             r.immediatelyOpen = false;
         },
         [](Flags&) {}},
    };
    for (const Case& c : cases) {
        // Run by hand, because a run for an added link sets saveChanges by itself and would hide
        // which actions ask for it.
        Rule r = rule(kManual);
        c.set(r);
        Flags expected;
        c.expected(expected);
        // A new link with the same url drops the status, labels, snooze and browser choice that
        // the previous case may have left.
        intent = URLIntent(intent.url);
        EXPECT_EQ(run({r}, kManual), expected) << c.what;
    }

    Rule everything = rule(kManual);
    everything.dismiss = true;
    everything.addLabel = QStringList{"a", "b"};
    everything.removeLabel = QStringList{"a"};
    everything.selectBrowser = QStringLiteral("Firefox");
    everything.selectBrowserProfile = QStringLiteral("Work");
    intent = URLIntent(intent.url);
    run({everything}, kManual);
    EXPECT_EQ(intent.status, URLIntentStatus::dismissed);
    // An exact comparison works because the fixture holds the clock still.
    EXPECT_EQ(intent.lastDismissed, Clock::now());
    // Labels are added before they are removed: "a" and "b" go on, then "a" comes off. In the
    // other order "a" would remain.
    EXPECT_EQ(intent.labels, QStringList{"b"});
    EXPECT_EQ(intent.selectBrowserName, u"Firefox");
    EXPECT_EQ(intent.selectBrowserProfileName, u"Work");

    // A snooze label is looked up exactly; a known one schedules, unsnooze clears it again.
    Rule snooze = rule(kManual);
    // The capital letter matters: "in 1 hour" in the table above is not a known label and
    // schedules nothing.
    snooze.snoozeTime = QStringLiteral("In 1 hour");
    intent = URLIntent(intent.url);
    run({snooze}, kManual);
    EXPECT_EQ(intent.status, URLIntentStatus::scheduled);
    // 11:30 on the fixed clock, an hour after 10:30.
    EXPECT_EQ(intent.snoozedUntil, Clock::now() + kMicrosPerHour);
    Rule unsnooze = rule(kManual);
    unsnooze.unsnooze = true;
    // The link is not renewed before this run, since it has to be the one that was just scheduled.
    run({unsnooze}, kManual);
    EXPECT_EQ(intent.status, URLIntentStatus::pending);
    EXPECT_FALSE(intent.snoozedUntil.has_value());
}

TEST_F(EngineRun, CleanLinkKeepsTheLinkAsItArrivedAndLaterRulesSeeTheCleanedLink) {
    // Cleaning takes the target out of the `u` argument, decodes it and drops its fbclid argument;
    // the id argument belongs to the shop and stays.
    const QString received = QStringLiteral(
        "https://l.facebook.com/l.php?u=https%3A%2F%2Fshop.example%2Fitem%3Fid%3D7%26fbclid%3Dx");
    Rule clean = rule(kManual);
    clean.cleanLink = true;
    Rule onTarget = rule(kManual);
    // The link arrives with the host l.facebook.com, so this condition can hold only after the
    // rule before it has put the target in its place.
    onTarget.urlMatches = {
        urlMatcher(URLComponent::domain, RuleUrlMatchOperation::equals, {"shop.example"})};
    onTarget.addLabel = QStringList{"shop"};
    // A second cleaning in the same run finds nothing left to do and must not put the cleaned link
    // in the place of the received one.
    Rule cleanAgain = rule(kManual);
    cleanAgain.cleanLink = true;

    intent = URLIntent(received);
    const RuleResultsForUrlIntent results = run({clean, onTarget, cleanAgain}, kManual);
    EXPECT_TRUE(results.saveChanges);
    EXPECT_EQ(intent.url, QStringLiteral("https://shop.example/item?id=7"));
    EXPECT_EQ(intent.receivedUrl, received);
    // The condition was read after the link changed, within the same run.
    EXPECT_EQ(intent.labels, QStringList{"shop"});

    // Cleaning a link already clean changes nothing and keeps nothing.
    intent = URLIntent(QStringLiteral("https://shop.example/item?id=7"));
    run({clean}, kManual);
    EXPECT_EQ(intent.url, QStringLiteral("https://shop.example/item?id=7"));
    // receivedUrl is set only when cleaning altered the link, so its presence also says that the
    // link is not as it arrived.
    EXPECT_EQ(intent.receivedUrl, std::nullopt);

    // A second cleaning (a new tracking name) keeps the link as it first arrived.
    intent = URLIntent(received);
    run({clean}, kManual);
    // Gives the cleaned link something new to lose: "ref" becomes a tracking name with the cleaner
    // set on the next line.
    intent.url += QStringLiteral("&ref=feed");
    // With false, links are not cleaned ahead of the rules, but the names given here still serve
    // the rules' own cleaning action.
    engine.setLinkCleaning(LinkCleaner({QStringLiteral("ref")}), false);
    run({clean}, kManual);
    EXPECT_EQ(intent.url, QStringLiteral("https://shop.example/item?id=7"));
    // The link before this second cleaning was the shop's with "&ref=feed"; what must be kept is
    // the first one, from l.facebook.com.
    EXPECT_EQ(intent.receivedUrl, received);
}

TEST_F(EngineRun, CleaningBeforeRulesAppliesToNewLinksOnlyWithTheUsersNames) {
    // Both triggers, so that the same rule can look at the link when it is added and when it is
    // run by hand.
    Rule onClean = rule({RuleTriggers::urlAdded, RuleTriggers::manualRun});
    // An exact match on the cleaned link: the label can appear only if cleaning came before the
    // conditions were read.
    onClean.urlMatches = {urlMatcher(URLComponent::fullUrl, RuleUrlMatchOperation::equals,
                                     {"https://example.org/a?x=1"})};
    onClean.addLabel = QStringList{"clean"};
    const QString received = QStringLiteral("https://example.org/a?x=1&utm_source=m&src=feed");

    intent = URLIntent(received);
    run({onClean});
    EXPECT_EQ(intent.url, received) << "off unless switched on";
    EXPECT_EQ(intent.labels, std::nullopt);

    // The list adds to the names the cleaner knows: utm_source goes without being listed, src
    // because it is listed, and x=1 stays.
    engine.setLinkCleaning(LinkCleaner({QStringLiteral("src")}), true);
    intent = URLIntent(received);
    run({onClean});
    EXPECT_EQ(intent.url, QStringLiteral("https://example.org/a?x=1"));
    EXPECT_EQ(intent.receivedUrl, received);
    EXPECT_EQ(intent.labels, QStringList{"clean"});

    // A link already stored, run again by hand, is left as the user keeps it.
    intent = URLIntent(received);
    // Cleaning is still switched on, so the trigger alone makes the difference.
    run({onClean}, kManual);
    EXPECT_EQ(intent.url, received);
}

TEST_F(EngineRun, IgnoreThenChangeKeepsIgnoreAndSavesAgain) {
    // A run for an added link starts with a save due. Ignoring takes that back, and the label rule
    // after it asks for the save again without lifting ignoreAdd, so both flags end up set.
    Rule ignore = rule();
    ignore.ignore = true;
    Rule label = labelled("later");
    const RuleResultsForUrlIntent results = run({ignore, label});
    EXPECT_TRUE(results.ignoreAdd);
    EXPECT_TRUE(results.saveChanges);
    // Without a later change the ignore clears the save of urlAdded.
    EXPECT_FALSE(run({ignore}).saveChanges);
}

// A regular expression or cron expression that does not parse can only come from an older
// store (the parser refuses them): its rule does not apply, is named once, and the others run.
TEST_F(EngineRun, ABrokenRuleIsSkippedNamedOnceAndTheOthersRun) {
    // Sound rules stand on both sides of the broken ones, which shows that the walk goes on past a
    // failure.
    Rule first = labelled("first");
    Rule badRegex = labelled("second");
    badRegex.name = QStringLiteral("Broken");
    badRegex.urlMatches = std::vector{
        urlMatcher(URLComponent::fullUrl, RuleUrlMatchOperation::regexp, {"(unclosed"})};
    Rule last = labelled("last");
    Rule badCron = labelled("cron");
    badCron.name = QStringLiteral("Bad cron");
    // The first expression is sound but means 9:00, not 10:30, so the second is reached and fails
    // to parse.
    badCron.cronMatches = QStringList{"0 9 * * *", "not a cron"};
    // Set once and not through run(), which would hand the engine a new list for each of the three
    // runs below; the single message is counted over one list.
    engine.setRules({first, badRegex, badCron, last});

    testing::internal::CaptureStderr();
    for (int run = 0; run < 3; ++run) {
        intent.labels.reset();
        EXPECT_NO_THROW(engine.runRules(intent, kAdded));
        EXPECT_EQ(intent.labels, (QStringList{"first", "last"}));
    }
    const QString console = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_EQ(console.count(QStringLiteral("Rule \"Broken\"")), 1) << console.toStdString();
    EXPECT_EQ(console.count(QStringLiteral("Rule \"Bad cron\"")), 1) << console.toStdString();
    EXPECT_TRUE(console.contains(QStringLiteral("(unclosed"))) << console.toStdString();
    // One line for each broken rule over all three runs, and nothing else on the console.
    EXPECT_EQ(console.count(u'\n'), 2) << console.toStdString();

    // A value that matched first keeps the bad one from being reached: the rule applies.
    badRegex.urlMatches->front().values = QStringList{"example", "(unclosed"};
    Rule cron = labelled("cron");
    // The first expression fires at the fixed 10:30, so the second is not read and the rule
    // applies, just as "example" settles the regular expressions above.
    cron.cronMatches = QStringList{"30 10 * * *", "not a cron"};
    intent.labels.reset();
    run({badRegex, cron});
    EXPECT_EQ(intent.labels, (QStringList{"second", "cron"}));
}

TEST_F(EngineRun, ASnoozeToAMomentAlreadyPastIsNotApplied) {
    // 10:30 on the fixed clock: "9am Today" has passed, "5pm Today" has not.
    struct Case {
        const char* label;
        bool snoozes;
    };
    for (const Case& c : {Case{"9am Today", false}, Case{"5pm Today", true}}) {
        // This trigger asks for no save by itself, so the saveChanges expected below comes from
        // the snooze action, which sets it even when the time is refused.
        Rule r = rule({RuleTriggers::urlUnsnoozed});
        r.name = QStringLiteral("Again");
        r.snoozeTime = QString::fromLatin1(c.label);
        intent = URLIntent(QStringLiteral("https://www.example.com/a?x=1"));
        testing::internal::CaptureStderr();
        const RuleResultsForUrlIntent results = run({r}, {RuleTriggers::urlUnsnoozed});
        const QString console = QString::fromStdString(testing::internal::GetCapturedStderr());
        EXPECT_EQ(intent.status == URLIntentStatus::scheduled, c.snoozes) << c.label;
        EXPECT_EQ(intent.snoozedUntil.has_value(), c.snoozes) << c.label;
        EXPECT_TRUE(results.saveChanges) << c.label;
        // A refused snooze is reported under the rule's name; one that is applied does not mention
        // the rule.
        EXPECT_EQ(console.contains(QStringLiteral("Rule \"Again\"")), !c.snoozes)
            << c.label << ": " << console.toStdString();
    }
}

TEST_F(EngineRun, ReadsTheClockOncePerRunForCronAndWindows) {
    Rule r = labelled("at 10:30");
    r.cronMatches = QStringList{"30 10 * * *"};
    // Start and end are equal, so the window lasts for the one minute in which the cron expression
    // fires too.
    r.duringTimeOfDayMatches = std::vector{RuleTimeOfDayMatcher{{10, 30}, {10, 30}}};
    run({r});
    EXPECT_EQ(intent.labels, QStringList{"at 10:30"});
    intent.labels.reset();
    // Takes over from the fixture's clock for the rest of the test. One minute on, neither the
    // expression nor the window holds.
    test::ScopedClock later(test::localTime("2024-03-13 10:31:00"));
    run({r});
    EXPECT_FALSE(intent.labels.has_value());
}

// ---- Rules with a condition tree -------------------------------------------------------------

RuleCondition leaf(const char* type, QJsonObject params, bool disabled = false) {
    // `params` carries the keys that the type reads: component, op, caseInsensitive and values for
    // a URL condition, start and end for a time window, a single value for status and cron.
    RuleCondition node;
    node.type = QString::fromLatin1(type);
    node.params = std::move(params);
    node.disabled = disabled;
    return node;
}

// Ignores letter case, so "EXAMPLE" matches the fixture's host. `disabled` marks the condition as
// left out without removing it from the tree.
RuleCondition domainContains(const char* text, bool disabled = false) {
    return leaf(RuleCondition::kUrlMatch,
                {{"component", "domain"},
                 {"op", "contains"},
                 {"caseInsensitive", true},
                 {"values", QJsonArray{QString::fromLatin1(text)}}},
                disabled);
}

TEST_F(EngineRun, ConditionTreeIsEvaluatedAsWritten) {
    struct Case {
        const char* what;
        RuleCondition tree;
        bool holds;
    };
    const Case cases[] = {
        {"or, second holds",
         RuleCondition::group("or", {domainContains("other.org"), domainContains("EXAMPLE")}),
         true},
        {"or, none holds",
         RuleCondition::group("or", {domainContains("other.org"), domainContains("third.net")}),
         false},
        {"and, one fails",
         RuleCondition::group("and", {domainContains("example"), domainContains("other.org")}),
         false},
        {"and, disabled failing leaf skipped",
         RuleCondition::group("and",
                              {domainContains("example"), domainContains("other.org", true)}),
         true},
        {"or, disabled holding leaf skipped",
         RuleCondition::group("or", {domainContains("other.org"), domainContains("example", true)}),
         false},
        {"empty group", RuleCondition::group("and", {}), true},
        {"empty or group", RuleCondition::group("or", {}), true},
        {"group of disabled leaves",
         RuleCondition::group("or", {domainContains("other.org", true)}), true},
        // A marked condition is as if not written: "a or (# b)" is "a", never "a or true".
        {"or with a member group of marked leaves only",
         RuleCondition::group("or",
                              {domainContains("other.org"),
                               RuleCondition::group("and", {domainContains("example", true)})}),
         false},
        {"nested: a and (b or c)",
         RuleCondition::group("and", {domainContains("www"),
                                      RuleCondition::group("or", {domainContains("nope"),
                                                                  leaf(RuleCondition::kStatusMatch,
                                                                       {{"value", "pending"}})})}),
         true},
        {"time and cron leaves",
         RuleCondition::group(
             "and", {leaf(RuleCondition::kTimeOfDayMatch, {{"start", "22:00"}, {"end", "11:00"}}),
                     leaf(RuleCondition::kCronMatch, {{"value", "* 10 * * wed"}})}),
         true},
        {"label leaf",
         RuleCondition::group("and", {leaf(RuleCondition::kLabelMatch,
                                           {{"op", "hasAnyOf"}, {"labels", QJsonArray{"x"}}})}),
         false},
        // The link came from no program: only the negated form holds.
        {"opener leaf, no opener",
         RuleCondition::group(
             "or",
             {leaf(RuleCondition::kOpenerMatch,
                   {{"op", "contains"}, {"caseInsensitive", true}, {"values", QJsonArray{""}}})}),
         false},
        {"negated opener leaf, no opener",
         RuleCondition::group(
             "and", {domainContains("example"),
                     leaf(RuleCondition::kOpenerMatch, {{"op", "doesNotContain"},
                                                        {"caseInsensitive", true},
                                                        {"values", QJsonArray{"mail"}}})}),
         true},
    };
    for (const Case& c : cases) {
        Rule r = labelled("hit");
        r.conditions = c.tree;
        // The stored list says otherwise: the tree decides.
        r.urlMatches =
            std::vector{urlMatcher(URLComponent::domain, RuleUrlMatchOperation::equals, {"never"})};
        intent.labels.reset();
        run({r});
        // The stored URL list cannot match this host, so a label here can have come only through
        // the tree.
        EXPECT_EQ(intent.labels.has_value(), c.holds) << c.what;
    }
}

TEST_F(EngineRun, ConditionTreeKeepsTriggersDisabledAndErrors) {
    Rule r = labelled("hit");
    // An empty group holds, so in the next two runs nothing but the trigger or the disabled flag
    // can keep the rule from applying.
    r.conditions = RuleCondition::group("and", {});
    r.triggers = {RuleTriggers::manualRun};
    run({r}, kAdded);
    EXPECT_FALSE(intent.labels.has_value());
    r.triggers = kAdded;
    r.disabled = true;
    run({r}, kAdded);
    EXPECT_FALSE(intent.labels.has_value());
    // Enabled again, with the trigger restored, so that the pattern is the one thing left to stop
    // the rule.
    r.disabled = false;
    // The range [z-a] runs backwards and does not compile. A pattern inside a tree must fail as
    // one in a plain list does: reported on the console, not thrown, and the rule passed over.
    r.conditions = RuleCondition::group(
        "and", {leaf(RuleCondition::kUrlMatch, {{"component", "path"},
                                                {"op", "regexp"},
                                                {"caseInsensitive", false},
                                                {"values", QJsonArray{"[z-a]"}}})});
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(run({r}));
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_FALSE(intent.labels.has_value());
}

TEST_F(EngineRun, RuleFiltersUsesTheSameEvaluation) {
    Rule r = rule();
    r.conditions = RuleCondition::group("or", {domainContains("nope"), domainContains("example")});
    // The rule is handed over directly, without setRules(), and only asked whether it applies; its
    // actions are not part of the question. The tree holds both times, so the second answer turns
    // on the trigger alone.
    EXPECT_TRUE(engine.ruleFilters(r, kAdded, intent));
    EXPECT_FALSE(engine.ruleFilters(r, kManual, intent));
}

}  // namespace
}  // namespace fw
