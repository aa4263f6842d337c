/*
 * Checks the text form of rules in both directions: parseRuleDsl reads text into a Rule and toDsl
 * writes a Rule as text. A parsed Rule carries its content twice, as a tree of conditions and a
 * list of actions with comments and "#" marks, and as flat stored fields that leave out marked
 * parts unless the whole rule is disabled. A Rule built by hand or cloned has just the stored
 * fields, so the writer is tested from both starting points. The tests go from parse failures and
 * results through written layouts and round trips to the table of action kinds, which links
 * parser, writer and Engine, and end with clone().
 */
#include "rules/engine.h"
#include "rules/rule.h"
#include "rules/rule_action_kinds.h"
#include "rules/rule_dsl_parser.h"
#include "rules/rule_dsl_writer.h"
#include "rules/rule_form_fit.h"
#include "support/rule_round_trip.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSet>

namespace fw {
namespace {

// ---- Parser failures: message, line and source of each -------------------------------------

struct FailureCase {
    // The complete rule text handed to the parser, with its line breaks.
    const char* text;
    const char* message;
    // Counts from 1 over the raw text, with name, note and blank lines included. It can lie one
    // past the last line when something is missing at the end.
    int line;
    const char* source;  // the raw line reported
};

// Holds no state of its own; it exists so that the table below can be run as separate
// parameterised tests.
class ParserFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ParserFailure, ReportsMessageLineAndSource) {
    // Wording, line and source are compared exactly, so changing a message in the parser means
    // changing its row here.
    const FailureCase& c = GetParam();
    try {
        parseRuleDsl(QString::fromUtf8(c.text));
        // FAIL() records the failure and returns from the test instead of throwing the parser's
        // exception, so the catch below can't hide a text that was accepted.
        FAIL() << "parsed: " << c.text;
    } catch (const RuleDslParsingException& error) {
        EXPECT_EQ(error.message.toStdString(), c.message);
        EXPECT_EQ(error.line, c.line);
        // Errors are located by line alone: column 1 and offset 0 are expected for all rows, even
        // where the faulty piece sits in the middle of its line.
        EXPECT_EQ(error.column, 1);
        EXPECT_EQ(error.offset, 0);
        EXPECT_EQ(error.source.toStdString(), c.source);
        EXPECT_EQ(error.toString().toStdString(),
                  "Line " + std::to_string(c.line) + ", column 1: " + c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParserFailure,
    ::testing::Values(
        FailureCase{"", "Empty rule", 1, ""},
        FailureCase{"// only a name\n// and notes\n\n", "Empty rule", 1, "// only a name"},
        FailureCase{"triggers urlAdded, sometimes\nalways\nthen ignore",
                    "Unknown trigger \"sometimes\"", 1, "triggers urlAdded, sometimes"},
        FailureCase{"triggers urlAdded,\nalways\nthen ignore", "Unknown trigger \"\"", 1,
                    "triggers urlAdded,"},
        FailureCase{"// name\nif domain is \"x\"\nthen ignore", "Expected \"when\" or \"always\"",
                    2, "if domain is \"x\""},
        FailureCase{"when url is added\ndomain is \"x\"\nthen ignore", "Expected \"and\" or \"or\"",
                    2, "domain is \"x\""},
        FailureCase{"when domain has \"x\"\nthen ignore", "Invalid condition \"domain has \"x\"\"",
                    1, "when domain has \"x\""},
        FailureCase{"when\n  domain is \"a\"\n  and # domain is \"x\"\nthen ignore",
                    "Invalid condition \"# domain is \"x\"\"", 3, "  and # domain is \"x\""},
        FailureCase{"when query\tq is \"x\"\nthen ignore", "Unknown url field \"query\tq\"", 1,
                    "when query\tq is \"x\""},
        FailureCase{"when status is \"Opened\"\nthen ignore", "Unknown status \"opened\"", 1,
                    "when status is \"Opened\""},
        FailureCase{"when domain is \"x\"", "Missing actions starting with \"then\"", 2, ""},
        FailureCase{"when domain is \"x\"\n", "Missing actions starting with \"then\"", 3, ""},
        FailureCase{"triggers urlAdded", "Missing actions starting with \"then\"", 2, ""},
        FailureCase{"// n\ntriggers manualRun\n\n", "Missing actions starting with \"then\"", 5,
                    ""},
        FailureCase{"always\nignore", "Missing actions starting with \"then\"", 2, "ignore"},
        FailureCase{"always\nthen dismiss and ", "Unknown action \"dismiss and\"", 2,
                    "then dismiss and "},
        FailureCase{"always\nthen dismiss and #", "Empty action", 2, "then dismiss and #"},
        FailureCase{"always\nthen open it", "Unknown action \"open it\"", 2, "then open it"},
        FailureCase{"always\nthen add label \"\"", "Unknown action \"add label \"\"\"", 2,
                    "then add label \"\""},
        FailureCase{"always\nthen ignore\nor dismiss", "Unexpected content after actions", 3,
                    "or dismiss"},
        // A name line and a blank line come first: the error is on raw line 4.
        FailureCase{"// name\n\nwhen domain is \"x\"\nand path is\nthen ignore",
                    "Invalid condition \"path is\"", 4, "and path is"},
        // A grouped piece reports its first line.
        FailureCase{"when (domain is \"a\"\n  or host is \"b\")\nthen ignore",
                    "Invalid condition \"host is \"b\"\"", 1, "when (domain is \"a\""},
        // A pattern, cron expression or time that could never be evaluated is refused where the
        // rule enters, at its line, with the compiler's or cron parser's reason.
        FailureCase{
            "when url matches \"(unclosed\"\nthen ignore",
            "Invalid condition \"url matches \"(unclosed\"\": missing closing parenthesis at "
            "offset 9 of the pattern",
            1, "when url matches \"(unclosed\""},
        FailureCase{
            "when opener matches \"[z-a]\"\nthen ignore",
            "Invalid condition \"opener matches \"[z-a]\"\": range out of order in character "
            "class at offset 3 of the pattern",
            1, "when opener matches \"[z-a]\""},
        FailureCase{"when opener equals \"x\"\nthen ignore",
                    "Invalid condition \"opener equals \"x\"\"", 1, "when opener equals \"x\""},
        FailureCase{
            "when\n  domain is \"a\"\n  and cron is \"61 * * * *\"\nthen ignore",
            "Invalid condition \"cron is \"61 * * * *\"\": Invalid cron expression \"61 * * * "
            "*\": 61 is outside the minute field's 0 to 59",
            3, "  and cron is \"61 * * * *\""},
        FailureCase{"when time between \"25:99\" and \"06:00\"\nthen ignore",
                    "Invalid condition \"time between \"25:99\" and \"06:00\"\"", 1,
                    "when time between \"25:99\" and \"06:00\""},
        FailureCase{"when domain is \"a\"\nor time between \"08:00\" and \"12:60\"\nthen ignore",
                    "Invalid condition \"time between \"08:00\" and \"12:60\"\"", 2,
                    "or time between \"08:00\" and \"12:60\""},
        // A value written with a double quote in it is rejected, never read as another rule.
        FailureCase{"when domain is \"a\"\" or domain is \"\"b\"\nthen ignore",
                    "Invalid condition \"domain is \"a\"\" or domain is \"\"b\"\"", 1,
                    "when domain is \"a\"\" or domain is \"\"b\""}));

// ---- Parser results ---------------------------------------------------------------------------

TEST(RuleDslParser, AlwaysDoNothing) {
    // "do nothing" is a real answer, so the action list is present but empty. An absent list is
    // what clone() leaves, and the two must stay distinguishable. No trigger, condition or stored
    // id comes from this text, and the text itself is kept in dsl.
    const Rule rule = parseRuleDsl(QStringLiteral("always\nthen do nothing"));
    EXPECT_TRUE(rule.triggers.empty());
    EXPECT_FALSE(rule.conditions);
    ASSERT_TRUE(rule.actions);
    EXPECT_TRUE(rule.actions->empty());
    EXPECT_FALSE(rule.urlMatches);
    EXPECT_EQ(rule.id, kNotStoredId);
    EXPECT_EQ(rule.dsl, QStringLiteral("always\nthen do nothing"));
}

TEST(RuleDslParser, TriggersInTheWhenLine) {
    // A trigger phrase in the "when" line goes to the triggers and leaves no condition behind, so
    // the tree is absent and not an empty group.
    Rule rule = parseRuleDsl(QStringLiteral("when url is added\nthen ignore"));
    EXPECT_EQ(rule.triggers, std::vector{RuleTriggers::urlAdded});
    EXPECT_FALSE(rule.conditions);
    EXPECT_EQ(rule.ignore, true);

    // The parenthesised triggers are taken out first and keep their written order. What follows
    // the "and" is the condition, so a single domain matcher remains.
    rule = parseRuleDsl(QStringLiteral(
        "when (url is added or rules are manually run) and domain is \"intranet\"\nthen dismiss"));
    EXPECT_EQ(rule.triggers, (std::vector{RuleTriggers::urlAdded, RuleTriggers::manualRun}));
    ASSERT_TRUE(rule.urlMatches);
    ASSERT_EQ(rule.urlMatches->size(), 1u);
    EXPECT_EQ(rule.urlMatches->front().component, URLComponent::domain);
    EXPECT_EQ(rule.urlMatches->front().values, QStringList{QStringLiteral("intranet")});

    // Trigger phrases are recognised in any letter case.
    rule = parseRuleDsl(QStringLiteral("when URL Is Added\nthen ignore"));
    EXPECT_EQ(rule.triggers, std::vector{RuleTriggers::urlAdded});

    // The "triggers" line accepts names such as urlAdded next to phrases. The last two entries
    // here both read as urlUnsnoozed, and the repetition is kept in the list.
    rule =
        parseRuleDsl(QStringLiteral("triggers urlAdded, url is unsnoozed, A URL is snoozed\n"
                                    "always\nthen ignore"));
    EXPECT_EQ(rule.triggers, (std::vector{RuleTriggers::urlAdded, RuleTriggers::urlUnsnoozed,
                                          RuleTriggers::urlUnsnoozed}));
}

TEST(RuleDslParser, ConditionsAndTheirParameters) {
    // One text covers the parameters of many kinds of condition and action, so that the checks
    // below can follow a value from its written form into the stored field.
    const Rule rule = parseRuleDsl(QStringLiteral(
        "// Work links\n// name: ignored prefix\n// second note\n"
        "when url starts with \"https://intranet.example/a\"\n"
        "and query UTM_Source is \"news\"\n"
        "and label has any of \"work, , urgent\"\n"
        "and status is \"PENDING\"\n"
        "and time between \"9:05\" and \"17:30\"\n"
        "and time between \"9am\" and \"5pm\"\n"
        "and cron is \"*/5 * * * *\"\n"
        "then select browser \"Firefox\" and select browser profile \"Work\" and add label \"a\"\n"
        "and add label \"b\" and snooze time \"In 1 hour\" and show window and take focus"));
    // The first comment line becomes the name and the following ones the notes. A leading "name:"
    // is dropped, here from the second line, so it is no way to choose which line is the name.
    EXPECT_EQ(rule.name, QStringLiteral("Work links"));
    EXPECT_EQ(rule.notes, QStringLiteral("ignored prefix\nsecond note"));
    ASSERT_TRUE(rule.urlMatches);
    ASSERT_EQ(rule.urlMatches->size(), 2u);
    // The "//" of the address is inside quotes and so doesn't start a comment, which would have
    // cut the value after "https:".
    EXPECT_EQ(rule.urlMatches->at(0).values,
              QStringList{QStringLiteral("https://intranet.example/a")});
    EXPECT_EQ(rule.urlMatches->at(0).op, RuleUrlMatchOperation::startsWith);
    EXPECT_EQ(rule.urlMatches->at(1).component, URLComponent::queryArgValue);
    // The name of a query argument is lowered on reading, UTM_Source to utm_source, and the
    // matcher ignores letter case.
    EXPECT_EQ(rule.urlMatches->at(1).argName, QStringLiteral("utm_source"));
    EXPECT_TRUE(rule.urlMatches->at(1).caseInsensitive);
    ASSERT_TRUE(rule.labelMatches);
    // A label condition splits its value at commas, trims the pieces and skips blank ones: "work,
    // , urgent" gives two labels, not three.
    EXPECT_EQ(rule.labelMatches->front().labels,
              (QStringList{QStringLiteral("work"), QStringLiteral("urgent")}));
    EXPECT_EQ(rule.hasStatusMatches, std::vector{URLIntentStatus::pending});
    ASSERT_TRUE(rule.duringTimeOfDayMatches);
    ASSERT_EQ(rule.duringTimeOfDayMatches->size(), 2u);
    // "9:05" is accepted without a leading zero and becomes hour 9, minute 5.
    EXPECT_EQ(rule.duringTimeOfDayMatches->at(0).startTime, (Timestamp{9, 5}));
    EXPECT_EQ(rule.duringTimeOfDayMatches->at(0).endTime, (Timestamp{17, 30}));
    // A time that isn't written as hours and minutes with a colon is stored as 0:00, unlike
    // "25:99", which the failure table shows being refused.
    EXPECT_EQ(rule.duringTimeOfDayMatches->at(1).startTime, (Timestamp{0, 0}));
    EXPECT_EQ(rule.duringTimeOfDayMatches->at(1).endTime, (Timestamp{0, 0}));
    EXPECT_EQ(rule.cronMatches, QStringList{QStringLiteral("*/5 * * * *")});
    EXPECT_EQ(rule.selectBrowser, QStringLiteral("Firefox"));
    EXPECT_EQ(rule.selectBrowserProfile, QStringLiteral("Work"));
    // Two "add label" actions are gathered in one stored list, in the order written.
    EXPECT_EQ(rule.addLabel, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(rule.snoozeTime, QStringLiteral("In 1 hour"));
    // The longer phrase sets its own field and leaves showWindow unset, although it begins with
    // the words of that action.
    EXPECT_EQ(rule.showWindowAndTakeFocus, true);
    EXPECT_FALSE(rule.showWindow);
    ASSERT_TRUE(rule.actions);
    // Six and not five: both "add label" actions keep an entry in the action list, even though
    // they share one stored field.
    EXPECT_EQ(rule.actions->size(), 6u);

    // The leaf of a full web address keeps the whole value and has no comment.
    const RuleCondition& first = rule.conditions->children.front();
    EXPECT_EQ(first.params.value(QStringLiteral("values")).toArray().at(0).toString(),
              QStringLiteral("https://intranet.example/a"));
    EXPECT_FALSE(first.comment);
    // Time leaves keep the text as written.
    const RuleCondition& time = rule.conditions->children.at(4);
    EXPECT_EQ(time.params.value(QStringLiteral("start")).toString(), QStringLiteral("9:05"));
}

// Opener conditions take the operations of URL conditions and ignore letter case as they do; the
// word "opener" where it was already legal (a quoted value, a query argument's name) keeps its
// meaning there.
TEST(RuleDslParser, OpenerConditions) {
    using Op = RuleUrlMatchOperation;
    struct Case {
        const char* condition;
        std::optional<Op> op;  // nothing: the condition is no opener condition
        // Left empty and not read when op is absent, since the loop goes on to the next case
        // before using it.
        const char* value;
    };
    // Keywords are read in any letter case and with several blanks between them, while the quoted
    // value keeps its case. An empty value is legal and gives a list with one empty text, not an
    // empty list.
    const Case cases[] = {
        {"opener is \"thunderbird\"", Op::equals, "thunderbird"},
        {"opener contains \"Mail\"", Op::contains, "Mail"},
        {"opener does not contain \"chat\"", Op::doesNotContain, "chat"},
        {"opener starts with \"org.mozilla.\"", Op::startsWith, "org.mozilla."},
        {"opener ends with \".Thunderbird\"", Op::endsWith, ".Thunderbird"},
        {"opener matches \"^(slack|chat)$\"", Op::regexp, "^(slack|chat)$"},
        {"Opener  IS \"x\"", Op::equals, "x"},
        {"opener is \"\"", Op::equals, ""},
        {"url contains \"opener is\"", std::nullopt, ""},
        {"query opener is \"mail\"", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        const Rule rule = parseRuleDsl(QStringLiteral("when %1\nthen ignore").arg(c.condition));
        // These texts have the word "opener" inside a value or as an argument name. They must
        // yield one url matcher and no opener matcher.
        if (!c.op) {
            EXPECT_FALSE(rule.openerMatches);
            ASSERT_TRUE(rule.urlMatches);
            EXPECT_EQ(rule.urlMatches->size(), 1u);
            continue;
        }
        EXPECT_FALSE(rule.urlMatches);
        ASSERT_TRUE(rule.openerMatches);
        ASSERT_EQ(rule.openerMatches->size(), 1u);
        const RuleOpenerMatcher& matcher = rule.openerMatches->front();
        EXPECT_EQ(matcher.op, *c.op);
        EXPECT_TRUE(matcher.caseInsensitive);
        EXPECT_EQ(matcher.values, QStringList{QString::fromUtf8(c.value)});
        // A single condition is the root of the tree without a group around it. The matcher
        // rebuilt from this node has to equal the stored one, or the tree and the stored fields
        // would describe different rules.
        EXPECT_EQ(rule.conditions->type, QLatin1String(RuleCondition::kOpenerMatch));
        EXPECT_EQ(rule.conditions->openerMatcher(), matcher);
    }
    // The loop checks just the number of url matchers for this text; here the word is confirmed to
    // have become the name of the argument.
    const Rule query = parseRuleDsl(QStringLiteral("when query opener is \"mail\"\nthen ignore"));
    EXPECT_EQ(query.urlMatches->front().argName, QStringLiteral("opener"));
}

TEST(RuleDslParser, GroupingIsLeftToRightAcrossLinesAndOrBindsLooserWithinALine) {
    // A new line applies its operator to all that came before it, so this reads as (a or b) and c.
    // The precedence used within a line would have made it a or (b and c), with "or" at the root.
    Rule rule = parseRuleDsl(QStringLiteral(
        "when domain is \"a\"\nor domain is \"b\"\nand domain is \"c\"\nthen ignore"));
    ASSERT_TRUE(rule.conditions);
    EXPECT_EQ(rule.conditions->op, QStringLiteral("and"));
    ASSERT_EQ(rule.conditions->children.size(), 2u);
    EXPECT_EQ(rule.conditions->children[0].op, QStringLiteral("or"));

    // Within one line "and" binds tighter than "or".
    rule =
        parseRuleDsl(QStringLiteral("when domain is \"a\" and domain is \"b\" or domain is \"c\" "
                                    "or domain is \"d\"\nthen ignore"));
    // or(and(a, b), c, d): a chain of one operator is one group.
    EXPECT_EQ(rule.conditions->op, QStringLiteral("or"));
    ASSERT_EQ(rule.conditions->children.size(), 3u);
    EXPECT_EQ(rule.conditions->children[0].op, QStringLiteral("and"));
    EXPECT_FALSE(rule.conditions->children[1].isGroup());
    // The stored list is flat: it holds all four url conditions and nothing of how they are
    // grouped, which is known from the tree alone.
    EXPECT_EQ(rule.urlMatches->size(), 4u);
}

TEST(RuleDslParser, ShowWindowAndTakeFocusIsOneActionAndQuotedAndIsNotASeparator) {
    // Splitting at " and " has two exceptions here: inside the phrase that contains the word
    // itself, and inside quotes. Splitting blindly would give five pieces in place of three.
    const Rule rule = parseRuleDsl(QStringLiteral(
        "always\nthen show window and take focus and dismiss and add label \"this and that\""));
    ASSERT_EQ(rule.actions->size(), 3u);
    EXPECT_EQ(rule.actions->at(0).type, QStringLiteral("showWindowAndTakeFocus"));
    EXPECT_EQ(rule.actions->at(1).type, QStringLiteral("dismiss"));
    EXPECT_EQ(rule.addLabel, QStringList{QStringLiteral("this and that")});
}

TEST(RuleDslParser, CommentsAndMarks) {
    // The "//" in the quoted value stays part of it, while the one after the closing quote starts
    // the comment of the condition.
    Rule rule = parseRuleDsl(QStringLiteral(
        "when domain is \"a//b\" // the domain\nthen dismiss and ignore // both\nand # unsnooze"));
    EXPECT_EQ(rule.urlMatches->front().values, QStringList{QStringLiteral("a//b")});
    EXPECT_EQ(rule.conditions->comment, QStringLiteral("the domain"));
    ASSERT_EQ(rule.actions->size(), 3u);
    // The comment ends a line with two actions and belongs to the last of them, so "dismiss" has
    // none.
    EXPECT_FALSE(rule.actions->at(0).comment);
    EXPECT_EQ(rule.actions->at(1).comment, QStringLiteral("both"));
    // The marked action stays in the list, where its "#" can be written back. The rule counts as
    // enabled because other lines carry no mark.
    EXPECT_TRUE(rule.actions->at(2).disabled);
    EXPECT_FALSE(rule.disabled);
    // A marked action takes no effect while the rule is enabled.
    EXPECT_FALSE(rule.unsnooze);

    // One marked line among enabled ones: enabled rule, the marked condition kept out.
    rule = parseRuleDsl(
        QStringLiteral("when\n  domain is \"a\"\n  # and domain is \"b\"\nthen ignore"));
    EXPECT_FALSE(rule.disabled);
    // The tree keeps both conditions and records the mark on the second. Dropping it there would
    // lose the line at the next writing.
    ASSERT_EQ(rule.conditions->children.size(), 2u);
    EXPECT_TRUE(rule.conditions->children[1].disabled);
    ASSERT_EQ(rule.urlMatches->size(), 1u);
    EXPECT_EQ(rule.urlMatches->front().values, QStringList{QStringLiteral("a")});

    // Every meaningful line marked: a disabled rule, all nodes marked, all fields filled.
    rule = parseRuleDsl(
        QStringLiteral("// name\n# when domain is \"a\"\n#   or domain is \"b\"\n# then ignore"));
    // The rule's own flag now says that it is off, so the marks don't empty the stored fields:
    // both url values and the ignore action are still there, ready for when the rule is enabled.
    EXPECT_TRUE(rule.disabled);
    EXPECT_TRUE(rule.conditions->disabled);
    EXPECT_TRUE(rule.conditions->children[0].disabled);
    EXPECT_TRUE(rule.conditions->children[1].disabled);
    EXPECT_EQ(rule.urlMatches->size(), 2u);
    EXPECT_EQ(rule.ignore, true);
}

TEST(RuleDslParser, AMarkedLineIsInertInsideAGroupToo) {
    struct Case {
        const char* text;
        // In text order, with the values of marked conditions left out.
        QStringList active;       // the URL values left in the stored fields
        std::vector<bool> marks;  // every leaf's mark, in order
        // Whether the top node itself is marked. That needs all conditions below it to be marked,
        // not just one.
        bool rootMarked;
    };
    // In the second case the text is x and (/a or /b or /c) with the /b line marked. The marks in
    // leaf order are false, false, true, false, and the values left are x, /a and /c.
    const Case cases[] = {
        {"when (\n  domain is \"a\"\n  # or domain is \"b\"\n)\nthen ignore",
         {"a"},
         {false, true},
         false},
        {"when domain is \"x\"\nand (path is \"/a\"\n  # or path is \"/b\"\n  or path is \"/c\")\n"
         "then ignore",
         {"x", "/a", "/c"},
         {false, false, true, false},
         false},
        // The line that opens the group holds a condition: that one is off, the rest count.
        {"when (\n# domain is \"a\" or domain is \"b\"\n  or domain is \"c\")\nthen ignore",
         {"c"},
         {true, true, false},
         false},
        // Every condition of the group marked: the group is off as a whole, even though the
        // lines that only open and close it are not marked.
        {"when (\n#  domain is \"a\"\n#  or domain is \"b\"\n)\nthen ignore",
         {},
         {true, true},
         true},
    };
    for (const Case& c : cases) {
        const Rule rule = parseRuleDsl(QString::fromUtf8(c.text));
        QStringList active;
        // With all conditions marked there may be no list at all, so value_or turns a missing one
        // into an empty one. It returns a copy, which the loop keeps alive until it ends.
        for (const RuleUrlMatcher& matcher :
             rule.urlMatches.value_or(std::vector<RuleUrlMatcher>{})) {
            active += matcher.values;
        }
        EXPECT_EQ(active, c.active) << c.text;
        std::vector<bool> marks;
        // The leaves come from the tree, which still contains the marked ones, so a lost leaf
        // shows up as a shorter list of marks.
        for (const RuleCondition& leaf : test::leavesOf(rule)) {
            marks.push_back(leaf.disabled);
        }
        EXPECT_EQ(marks, c.marks) << c.text;
        EXPECT_EQ(rule.conditions->disabled, c.rootMarked) << c.text;
        // The unmarked "when" and "then" lines keep the rule enabled even if nothing inside the
        // group counts.
        EXPECT_FALSE(rule.disabled) << c.text;
    }
}

TEST(RuleDslParser, GroupedPieceCommentGoesToItsFirstLeafWhenTheFirstLineOnlyOpens) {
    // A group spread over lines is read as one piece with room for one comment. As the first line
    // holds nothing but the parenthesis, that comment goes to the first condition, and the one on
    // the second condition is lost.
    const Rule rule = parseRuleDsl(QStringLiteral(
        "when (\n  domain is \"a\" // first\n  or domain is \"b\" // dropped\n)\nthen ignore"));
    ASSERT_TRUE(rule.conditions);
    EXPECT_EQ(rule.conditions->op, QStringLiteral("or"));
    EXPECT_FALSE(rule.conditions->comment);
    EXPECT_EQ(rule.conditions->children[0].comment, QStringLiteral("first"));
    EXPECT_FALSE(rule.conditions->children[1].comment);

    // Here the first line holds a condition and the comment follows the closing parenthesis, so it
    // goes to the group node.
    const Rule late = parseRuleDsl(
        QStringLiteral("when (domain is \"a\"\n  or domain is \"b\") // group\nthen ignore"));
    EXPECT_EQ(late.conditions->comment, QStringLiteral("group"));
}

TEST(RuleDslParser, UnicodeWhitespaceAndCarriageReturns) {
    // No-break, em and ideographic spaces count as blanks, both at the ends of a line and between
    // words. U+2028 does too: it is trimmed after the value and doesn't start a line. The carriage
    // returns must go as well, or the name would be "Name" with one at its end.
    const Rule rule = parseRuleDsl(QStringLiteral(
        "\u00a0// Name\u2003\r\nwhen domain\u00a0is\u3000\"x\"\u2028\r\n\tthen\u0020ignore\r\n"));
    EXPECT_EQ(rule.name, QStringLiteral("Name"));
    ASSERT_TRUE(rule.urlMatches);
    EXPECT_EQ(rule.urlMatches->front().values, QStringList{QStringLiteral("x")});
    EXPECT_EQ(rule.ignore, true);
    EXPECT_TRUE(rule.triggers.empty());
}

TEST(RuleDslParser, RefusesConditionTreesTooDeepForAnyPerson) {
    // Deep parentheses alone are harmless; deep and/or nesting is refused, not a crash.
    const QString wrapped =
        QString(5000, u'(') + QStringLiteral("domain is \"x\"") + QString(5000, u')');
    EXPECT_EQ(parseRuleDsl(QStringLiteral("when %1\nthen ignore").arg(wrapped)).urlMatches->size(),
              1u);

    // A long chain of one operator is one group, however long: it does not nest.
    for (const char* op : {"and", "or"}) {
        // The loop starts at 1 because condition 0 is already there, which makes 3000 in all. If
        // each operator opened a group inside the last one, this would be 2999 levels deep and
        // refused.
        QString chain = QStringLiteral("when domain is \"0\"");
        for (int i = 1; i < 3000; ++i) {
            chain += QStringLiteral(" %1 domain is \"%2\"").arg(QLatin1String(op)).arg(i);
        }
        const Rule rule = parseRuleDsl(chain + QStringLiteral("\nthen ignore"));
        EXPECT_EQ(rule.urlMatches->size(), 3000u) << op;
        EXPECT_EQ(rule.conditions->children.size(), 3000u) << op;
        EXPECT_EQ(rule.conditions->op, QLatin1String(op));
    }

    // Real nesting: "a or (a and (a or (...)))" 101 groups deep.
    QString nested = QStringLiteral("domain is \"x\"");
    // The operators alternate so that neighbouring levels can't be read as one chain. Each pass
    // wraps the text so far in one more group.
    for (int i = 0; i < 101; ++i) {
        nested = QStringLiteral("domain is \"x\" %1 (%2)")
                     .arg(i % 2 ? QStringLiteral("and") : QStringLiteral("or"), nested);
    }
    try {
        parseRuleDsl(QStringLiteral("// n\nwhen %1\nthen ignore").arg(nested));
        FAIL();
    } catch (const RuleDslParsingException& error) {
        EXPECT_EQ(error.line, 2);
        EXPECT_TRUE(error.message.startsWith(QLatin1String("Invalid condition"))) << error.what();
    }

    QString lines = QStringLiteral("when\ndomain is \"a\"\n");
    for (int i = 0; i < 3000; ++i) {
        lines += (i % 2 ? QStringLiteral("and") : QStringLiteral("or")) +
                 QStringLiteral(" path is \"/\"\n");
    }
    try {
        parseRuleDsl(lines + QStringLiteral("then ignore"));
        FAIL();
    } catch (const RuleDslParsingException& error) {
        EXPECT_EQ(error.line, 102);
    }
}

TEST(RuleEnums, FromDslIsCaseInsensitiveWithExactSpacing) {
    // These lookups ignore letter case but not spacing: two blanks between words find nothing,
    // although the parser accepts "Opener  IS". A caller has to reduce runs of blanks before the
    // lookup.
    EXPECT_EQ(fromDsl<URLComponent>(QStringLiteral("Has Query ARG")), URLComponent::hasQueryArg);
    EXPECT_FALSE(fromDsl<URLComponent>(QStringLiteral("has  query arg")));
    EXPECT_EQ(fromDsl<RuleUrlMatchOperation>(QStringLiteral("DOES NOT CONTAIN")),
              RuleUrlMatchOperation::doesNotContain);
    EXPECT_FALSE(fromDsl<RuleUrlMatchOperation>(QStringLiteral("does not  contain")));
    EXPECT_EQ(fromDsl<RuleLabelMatchOperation>(QStringLiteral("has Only One of")),
              RuleLabelMatchOperation::hasOnlyOneOf);
    // The lookup knows the written phrase, not the name of the enumerator.
    EXPECT_FALSE(fromDsl<RuleLabelMatchOperation>(QStringLiteral("hasOnlyOneOf")));
    EXPECT_EQ(label(RuleTriggers::urlUnsnoozed), QStringLiteral("When a URL is snoozed"));
    EXPECT_EQ(fromIndex<RuleTriggers>(7), RuleTriggers::urlAdded);
}

// ---- Writer -------------------------------------------------------------------------------------

Rule storedRule() {
    // A rule as it would come from storage: one trigger and no tree, action list or text, so toDsl
    // has to build its output from the stored fields.
    Rule rule;
    rule.triggers = {RuleTriggers::urlAdded};
    return rule;
}

// Sets the members that the writer needs and leaves the others at their defaults. argName is for
// query conditions, which write it between "query" and the operation.
RuleUrlMatcher urlMatcher(URLComponent component, RuleUrlMatchOperation op, QStringList values,
                          std::optional<QString> argName = std::nullopt) {
    RuleUrlMatcher matcher;
    matcher.component = component;
    matcher.op = op;
    matcher.values = std::move(values);
    matcher.argName = std::move(argName);
    return matcher;
}

TEST(RuleDslWriter, StoredRepresentation) {
    // Both halves of a rule need some words, so no triggers and no conditions gives "always", and
    // no actions gives "do nothing".
    Rule empty;
    EXPECT_EQ(empty.toDsl(), QStringLiteral("always\nthen do nothing"));

    // Triggers on their own are joined with "or" and get no parentheses. Once a condition follows
    // they are wrapped, as in the next case, so that the "and" applies to all of them.
    Rule twoTriggers;
    twoTriggers.triggers = {RuleTriggers::urlAdded, RuleTriggers::manualRun};
    twoTriggers.ignore = true;
    EXPECT_EQ(twoTriggers.toDsl(),
              QStringLiteral("when url is added or rules are manually run\nthen ignore"));

    Rule one = storedRule();
    one.urlMatches = {{urlMatcher(URLComponent::path, RuleUrlMatchOperation::startsWith,
                                  {QStringLiteral("/docs")})}};
    EXPECT_EQ(one.toDsl(), QStringLiteral("when (url is added) and path starts with \"/docs\"\n"
                                          "then do nothing"));

    // Conditions are written in a fixed order by kind: url, label, status, time, cron.
    Rule two = one;
    two.urlMatches->push_back(urlMatcher(URLComponent::queryArgValue, RuleUrlMatchOperation::equals,
                                         {QStringLiteral("news")}, QStringLiteral("utm_source")));
    two.labelMatches = {{RuleLabelMatcher{RuleLabelMatchOperation::hasAnyOf,
                                          {QStringLiteral("work"), QStringLiteral("urgent")}}}};
    two.hasStatusMatches = {{URLIntentStatus::scheduled}};
    // Hours and minutes are padded to two digits but not cut or checked: 9 becomes "09" and 117
    // stays "117".
    two.duringTimeOfDayMatches = {{RuleTimeOfDayMatcher{{9, 0}, {117, 30}}}};
    two.cronMatches = QStringList{QStringLiteral("0 9 * * 1")};
    two.dismiss = true;
    // Neither this nor the false ignore below shows up in the text: promptOpen writes no words,
    // and a flag that is false writes nothing. The actions also come out in the writer's own
    // order, not in the order assigned here.
    two.promptOpen = true;
    two.ignore = false;
    two.addLabel = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    two.selectBrowser = QStringLiteral("Firefox");
    two.restartRulesForURL = true;
    two.getSocialMediaCard = true;
    EXPECT_EQ(
        two.toDsl(),
        QStringLiteral("when (url is added) and path starts with \"/docs\"\n"
                       "and query utm_source is \"news\"\n"
                       "and label has any of \"work, urgent\"\n"
                       "and status is \"scheduled\"\n"
                       "and time between \"09:00\" and \"117:30\"\n"
                       "and cron is \"0 9 * * 1\"\n"
                       "then get social media card and dismiss and add label \"a\" and add "
                       "label \"b\" and select browser \"Firefox\" and restart rules for url"));

    // Opener conditions follow those on the link.
    Rule opened = one;
    RuleOpenerMatcher program;
    program.op = RuleUrlMatchOperation::endsWith;
    // Several values of one condition are written inside one pair of quotes, separated by a comma
    // and a blank.
    program.values = {QStringLiteral("Mail"), QStringLiteral("Chat")};
    opened.openerMatches = {{program}};
    opened.labelMatches = {{RuleLabelMatcher{RuleLabelMatchOperation::hasNoneOf, {"x"}}}};
    EXPECT_EQ(opened.toDsl(), QStringLiteral("when (url is added) and path starts with \"/docs\"\n"
                                             "and opener ends with \"Mail, Chat\"\n"
                                             "and label has none of \"x\"\n"
                                             "then do nothing"));

    Rule named;
    // Name and note lines are trimmed one by one, and an empty note line stays as an empty
    // comment. Because the rule is disabled, "# " is put before all lines, the name and notes
    // included.
    named.name = QStringLiteral("  Title ");
    named.notes = QStringLiteral("first\n\n  second  ");
    named.disabled = true;
    named.urlMatches = {{urlMatcher(URLComponent::domain, RuleUrlMatchOperation::equals, {}),
                         urlMatcher(URLComponent::queryArgValue, RuleUrlMatchOperation::equals,
                                    {QStringLiteral("x")})}};
    EXPECT_EQ(named.toDsl(), QStringLiteral("# // Title\n# // first\n# // \n# // second\n# when\n"
                                            "# domain is \"\"\n# query  is \"x\"\n"
                                            "# then do nothing"));
}

TEST(RuleDslWriter, ValuesReadBackAsDocumented) {
    // The number of values is not kept. Two values are joined when written and come back as the
    // single value "a, b", because only label conditions split at commas; an empty list comes back
    // as one empty value.
    Rule rule;
    rule.urlMatches = {{urlMatcher(URLComponent::fullUrl, RuleUrlMatchOperation::contains,
                                   {QStringLiteral("a"), QStringLiteral("b")}),
                        urlMatcher(URLComponent::fullUrl, RuleUrlMatchOperation::startsWith, {})}};
    const Rule back = parseRuleDsl(rule.toDsl());
    EXPECT_EQ(back.urlMatches->at(0).values, QStringList{QStringLiteral("a, b")});
    EXPECT_EQ(back.urlMatches->at(1).values, QStringList{QString()});
}

TEST(RuleDslWriter, DoubleQuotesAndLineBreaksInValuesAreRejectedOnReadBack) {
    // Each value holds characters that could pass for syntax. Read loosely, the first rule would
    // gain a second condition and the second one two more actions.
    const std::vector<Rule> rules = [] {
        std::vector<Rule> result;
        Rule quoteInCondition;
        quoteInCondition.urlMatches = {
            {urlMatcher(URLComponent::domain, RuleUrlMatchOperation::equals,
                        {QStringLiteral("x\" or domain is \"y")})}};
        result.push_back(quoteInCondition);
        Rule quoteInAction;
        quoteInAction.selectBrowser = QStringLiteral("a\" and dismiss and add label \"b");
        result.push_back(quoteInAction);
        Rule lineBreak;
        lineBreak.urlMatches = {{urlMatcher(URLComponent::domain, RuleUrlMatchOperation::equals,
                                            {QStringLiteral("(x\ny)")})}};
        result.push_back(lineBreak);
        Rule labelBreak;
        labelBreak.addLabel = QStringList{QStringLiteral("a\nthen dismiss")};
        result.push_back(labelBreak);
        return result;
    }();
    for (const Rule& rule : rules) {
        // The writer doesn't refuse these values; it writes text that the parser rejects. The
        // check thus sits where the text is read, and a changed rule can't slip through.
        const QString text = rule.toDsl();
        EXPECT_THROW(parseRuleDsl(text), RuleDslParsingException) << text.toStdString();
    }
    // The quote is doubled, which doesn't make the value readable but keeps the quote from being
    // taken for the end of the value, so the parser can recognise it and refuse.
    EXPECT_EQ(quoteDslValue(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
}

// What the text cannot hold is named exactly when the text does not read back as the rule, so
// the editor says it before the first keystroke and the form refuses such values.
TEST(RuleDslWriter, WhatTheTextCannotHoldIsNamedExactlyWhenItDoesNotReadBack) {
    // A url value is written whole between quotes, so commas and blanks at its ends survive.
    // Double quotes and line breaks don't.
    const auto withUrlValue = [](const char* value) {
        Rule rule = storedRule();
        rule.urlMatches = {{urlMatcher(URLComponent::domain, RuleUrlMatchOperation::contains,
                                       {QString::fromUtf8(value)})}};
        return rule;
    };
    // A listed label shares its quotes with the others and is split and trimmed on reading. "a,b"
    // would come back as two labels and "work " as "work", so more values are ruled out here than
    // for a label to add.
    const auto withLabel = [](const char* label) {
        Rule rule = storedRule();
        rule.labelMatches = {
            {RuleLabelMatcher{RuleLabelMatchOperation::hasAnyOf, {QString::fromUtf8(label)}}}};
        return rule;
    };
    // Each label to add is an action with quotes of its own, so commas and outer blanks are no
    // problem.
    const auto withAddedLabel = [](const char* label) {
        Rule rule = storedRule();
        rule.addLabel = QStringList{QString::fromUtf8(label)};
        return rule;
    };
    // Takes optionals so that a missing name and an empty one can be tried separately.
    const auto titled = [](std::optional<QString> name, std::optional<QString> notes) {
        Rule rule = storedRule();
        rule.dismiss = true;
        rule.name = std::move(name);
        rule.notes = std::move(notes);
        return rule;
    };
    Rule quotedBrowser = storedRule();
    quotedBrowser.selectBrowser = QStringLiteral("Firefox \"Nightly\"");
    const struct {
        const char* what;
        Rule rule;
        // The expected answer to two questions: does the reread rule behave the same, and does
        // textCannotHold stay silent. Sharing one value is what ties the warning to the real
        // outcome in both directions.
        bool valuesReadBack;
        // The same for name and notes. Notes without a name fail because the first comment line is
        // read as the name, so "a note" would change its place. A name that itself begins with
        // "name:" still has to come back whole, although the parser drops such a prefix.
        bool titleReadsBack;
    } cases[] = {
        {"a plain value", withUrlValue("example"), true, true},
        {"a value with a comma", withUrlValue("a,b"), true, true},
        {"a value with blanks at its ends", withUrlValue(" a "), true, true},
        {"a value with a double quote", withUrlValue("a\"b"), false, true},
        {"a value with a line break", withUrlValue("a\nb"), false, true},
        {"a listed label", withLabel("work"), true, true},
        {"a listed label with a comma", withLabel("a,b"), false, true},
        {"a listed label with a blank at its end", withLabel("work "), false, true},
        {"a listed blank label", withLabel(" "), false, true},
        {"a label to add with blanks", withAddedLabel(" a b "), true, true},
        {"a label to add with a double quote", withAddedLabel("say \"hi\""), false, true},
        {"a browser name with double quotes", quotedBrowser, false, true},
        {"a name and notes", titled(QStringLiteral("Work"), QStringLiteral("one\ntwo")), true,
         true},
        {"a name that reads \"name: x\"",
         titled(QStringLiteral("name: Work"), QStringLiteral("Name: notes")), true, true},
        {"a name with blanks at its ends", titled(QStringLiteral(" Work "), std::nullopt), true,
         false},
        {"notes without a name", titled(std::nullopt, QStringLiteral("a note")), true, false},
        {"notes with an empty name", titled(QString(), QStringLiteral("a note")), true, false},
        {"notes with a blank line", titled(QStringLiteral("W"), QStringLiteral("a\n\nb")), true,
         false},
        {"notes with an indented line", titled(QStringLiteral("W"), QStringLiteral("a\n  b")), true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = c.rule.toDsl();
        // Stays empty if the text is refused, which counts as not reading back just like a rule
        // that comes back different.
        std::optional<Rule> back;
        try {
            back = parseRuleDsl(text);
        } catch (const RuleDslParsingException&) {
        }
        EXPECT_EQ(back && back->storedBehaviourEquals(c.rule), c.valuesReadBack)
            << text.toStdString();
        EXPECT_EQ(textCannotHold(c.rule).isEmpty(), c.valuesReadBack)
            << textCannotHold(c.rule).join(u'|').toStdString();
        if (back) {
            // A missing text and an empty one count as equal here, since the written form can't
            // tell them apart.
            EXPECT_EQ(back->name.value_or(QString()) == c.rule.name.value_or(QString()) &&
                          back->notes.value_or(QString()) == c.rule.notes.value_or(QString()),
                      c.titleReadsBack)
                << text.toStdString();
        }
        // Checked even if the text was refused: a bad value says nothing about the title, and the
        // two kinds of warning must not mix.
        EXPECT_EQ(titleCannotHold(c.rule).isEmpty(), c.titleReadsBack)
            << titleCannotHold(c.rule).join(u'|').toStdString();
    }
}

TEST(RuleDslWriter, TheFormRefusesValuesTheTextCannotWrite) {
    const struct {
        QString value;
        // Decides how strict the check is. Both kinds refuse double quotes and line breaks; a
        // listed label also refuses commas and blanks at its ends, so " a, b " passes as a quoted
        // value.
        DslValueKind kind;
        bool refused;
    } cases[] = {
        {QStringLiteral("plain"), DslValueKind::quoted, false},
        {QStringLiteral(" a, b "), DslValueKind::quoted, false},
        {QStringLiteral("a\"b"), DslValueKind::quoted, true},
        {QStringLiteral("a\nb"), DslValueKind::quoted, true},
        {QStringLiteral("work"), DslValueKind::listedLabel, false},
        {QStringLiteral("a,b"), DslValueKind::listedLabel, true},
        {QStringLiteral(" work"), DslValueKind::listedLabel, true},
        {QStringLiteral("work\t"), DslValueKind::listedLabel, true},
        {QStringLiteral("a\"b"), DslValueKind::listedLabel, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        // An empty answer means that the value can be written.
        EXPECT_EQ(!dslValueProblem(c.value, c.kind).isEmpty(), c.refused);
    }
    EXPECT_EQ(dslValueProblem(QStringLiteral("a,b"), DslValueKind::listedLabel),
              QStringLiteral("\"a,b\" holds a comma, which separates the labels of a label "
                             "condition."));
}

TEST(RuleDslWriter, FormatLine) {
    // The opening words go behind the mark. Putting them in front would give "when # domain …",
    // which no longer marks the line.
    EXPECT_EQ(formatLine(QStringLiteral("# domain is \"x\""), QStringLiteral("when")),
              QStringLiteral("# when domain is \"x\""));
    // Blanks before the content are dropped, while those after it are left as they are.
    EXPECT_EQ(formatLine(QStringLiteral("  (  "), QStringLiteral("when (url is added) and")),
              QStringLiteral("when (url is added) and (  "));
}

TEST(RuleDslWriter, OrGroupWithCommentIsWrittenOnThreeLinesAndReadsBackTheSame) {
    // A comment runs to the end of its line, so the group can't be written on one line without the
    // second condition becoming part of the comment. The parentheses then hold the lines together.
    const Rule rule = parseRuleDsl(QStringLiteral(
        "when\n  url contains \"a\" // first one\n  or url contains \"b\"\nthen ignore"));
    ASSERT_EQ(rule.conditions->op, QStringLiteral("or"));
    const QString text = rule.toDsl();
    EXPECT_EQ(text, QStringLiteral("when (\n  url contains \"a\" // first one\n"
                                   "  or url contains \"b\")\nthen ignore"));
    const Rule back = parseRuleDsl(text);
    // Comparing the trees includes the comment and the grouping; the stored fields compared next
    // know neither.
    EXPECT_EQ(back.conditions, rule.conditions);
    EXPECT_TRUE(back.storedContentEquals(rule));
}

TEST(RuleDslWriter, TreeLayouts) {
    struct Case {
        // Free in its layout; what is written back follows the writer's layout.
        const char* input;
        const char* written;
    };
    // The layout depends on what the tree holds. Without comments or marks the conditions are put
    // on one line, even if they came on several. In the second case the mark needs a line of its
    // own, and "and # dismiss" moves to a new line because the comment "// x" fills the rest of
    // the one before.
    const Case cases[] = {
        // Block of plain "and" lines: one line.
        {"when\n domain is \"a\"\n and path is \"/b\"\nthen ignore",
         "when domain is \"a\" and path is \"/b\"\nthen ignore"},
        // A marked line keeps the block form and its mark; the marked action keeps its mark.
        {"when url is added\nand domain is \"a\"\n# and path is \"/b\" // off\nthen ignore // x\n"
         "and # dismiss",
         "when (url is added) and domain is \"a\"\n  # and path is \"/b\" // off\n"
         "then ignore // x\nand # dismiss"},
        // Nested groups.
        {"when domain is \"a\" and (path is \"/b\" or path is \"/c\")\nthen ignore",
         "when domain is \"a\" and (path is \"/b\" or path is \"/c\")\nthen ignore"},
        // Disabled rule: every line marked.
        {"// n\n# when domain is \"a\" or domain is \"b\"\n# then ignore",
         "# // n\n# when (\n#   domain is \"a\"\n#   or domain is \"b\")\n# then ignore"},
    };
    for (const Case& c : cases) {
        const Rule rule = parseRuleDsl(QString::fromUtf8(c.input));
        EXPECT_EQ(rule.toDsl().toStdString(), c.written) << c.input;
        // No problem found means that the written text can be read again without loss, so the
        // expected layouts above are also valid input.
        EXPECT_EQ(test::roundTripProblem(QString::fromUtf8(c.input)), std::nullopt);
    }
}

TEST(RuleDslWriter, EveryMarkSurvivesWritingAndReadingBack) {
    struct Case {
        const char* what;
        const char* text;
        QStringList active;  // the URL values in the stored fields, before and after
    };
    // The marks sit on different levels: on the whole condition, on a group within it, on the
    // first or a later alternative, and on a group inside a group. The writer has to put "#" on
    // all lines of a marked group, or its remaining lines would become active.
    const Case cases[] = {
        {"marked top-level and group",
         "# when domain is \"a\" and path is \"/b\" // both\nthen ignore",
         {}},
        {"marked top-level and group after triggers",
         "# when (url is added) and domain is \"a\" and path is \"/b\" // both\nthen ignore",
         {}},
        {"marked wrapped group",
         "when domain is \"x\"\n# and (path is \"/a\"\n#   or path is \"/b\"\n#   or path is "
         "\"/c\")\nthen ignore",
         {"x"}},
        {"marked or alternative",
         "when\n  domain is \"a\"\n  # or domain is \"b\"\nthen ignore",
         {"a"}},
        {"marked first alternative",
         "when\n  # domain is \"a\" // off\n  or domain is \"b\"\nthen ignore",
         {"b"}},
        // Every condition and action line marked, but not the rule: it stays enabled.
        {"marked condition after triggers",
         "when url is added\n# and domain is \"a\"\n# then ignore",
         {}},
        {"marked only condition", "when\n# domain is \"a\"\n# then ignore", {}},
        {"marked nested group inside a group",
         "when (domain is \"a\"\n  # or (path is \"/b\" and path is \"/c\")\n  or path is \"/d\")\n"
         "then ignore",
         {"a", "/d"}},
    };
    for (const Case& c : cases) {
        const Rule rule = parseRuleDsl(QString::fromUtf8(c.text));
        const QString written = rule.toDsl();
        const Rule back = parseRuleDsl(written);
        // The original and the reread rule are held to the same expected values, so an error in
        // the first reading can't pass just because the second repeats it.
        for (const Rule* r : {&rule, &back}) {
            QStringList active;
            for (const RuleUrlMatcher& m : r->urlMatches.value_or(std::vector<RuleUrlMatcher>{})) {
                active += m.values;
            }
            EXPECT_EQ(active, c.active) << c.what << "\n" << written.toStdString();
        }
        // This also compares comments and marks of the conditions, which the url values alone
        // would not reveal.
        EXPECT_EQ(test::leavesOf(back), test::leavesOf(rule)) << c.what << "\n"
                                                              << written.toStdString();
        // If all written lines were marked, the text would read as a disabled rule. An unmarked
        // line has to remain, such as the bare "when" in the case with one marked condition.
        EXPECT_FALSE(back.disabled) << c.what << "\n" << written.toStdString();
        EXPECT_EQ(test::roundTripProblem(QString::fromUtf8(c.text)), std::nullopt) << c.what;
    }
}

TEST(RuleDslWriter, SeveralStatusesWindowsOrCronsAreWrittenAsAnyOf) {
    // A link has one status, so two statuses joined with "and" could never match, and the two time
    // windows don't overlap either. Such lists mean "any of" and need an "or" group, while several
    // url conditions are joined with "and".
    Rule rule = storedRule();
    rule.hasStatusMatches = {{URLIntentStatus::pending, URLIntentStatus::scheduled}};
    rule.duringTimeOfDayMatches = {
        {RuleTimeOfDayMatcher{{9, 0}, {12, 0}}, RuleTimeOfDayMatcher{{14, 0}, {17, 0}}}};
    rule.cronMatches = QStringList{QStringLiteral("0 9 * * *"), QStringLiteral("0 17 * * *")};
    rule.showWindow = true;
    const QString text = rule.toDsl();
    EXPECT_EQ(text,
              QStringLiteral(
                  "when (url is added) and (status is \"pending\" or status is \"scheduled\")\n"
                  "and (time between \"09:00\" and \"12:00\" or time between \"14:00\" and "
                  "\"17:00\")\n"
                  "and (cron is \"0 9 * * *\" or cron is \"0 17 * * *\")\n"
                  "then show window"));
    const Rule back = parseRuleDsl(text);
    // The rule built by hand has no tree but the reread one does, so the stored fields are
    // compared. They are flat, and the "or" groups give the same lists again.
    EXPECT_TRUE(back.storedContentEquals(rule));
    ASSERT_TRUE(back.conditions);
    ASSERT_EQ(back.conditions->children.size(), 3u);
    for (const RuleCondition& group : back.conditions->children) {
        EXPECT_EQ(group.op, QStringLiteral("or"));
        EXPECT_EQ(group.children.size(), 2u);
    }
}

TEST(RuleDslWriter, LongInlineConditionsBreakIntoLines) {
    // The text fills all three places with the same 80 letters. The values alone take 240
    // characters, so the condition can't stay on one line of at most 200.
    QString text = QStringLiteral(
                       "when domain is \"%1\" and path is \"%1\" and domain is \"%1\"\n"
                       "then ignore")
                       .arg(QString(80, u'x'));
    const Rule rule = parseRuleDsl(text);
    const QStringList lines = rule.toDsl().split(u'\n');
    EXPECT_EQ(lines.front(), QStringLiteral("when"));
    // Five lines are the least possible: "when", three conditions and the actions.
    EXPECT_GT(lines.size(), 4);
    for (const QString& line : lines) {
        EXPECT_LE(line.size(), 200);
    }
    EXPECT_EQ(test::roundTripProblem(text), std::nullopt);
}

// ---- Round trip over a corpus -----------------------------------------------------------------

TEST(RuleDslRoundTrip, Corpus) {
    // Texts that combine features the tests above take one at a time. Some are there for a single
    // trap: parentheses inside quotes must not open a group, a window may run past midnight,
    // "24:00" is a legal end, and "do nothing" can itself be marked. The layout may change in the
    // round trip, but the content may not.
    const char* corpus[] = {
        "always\nthen do nothing",
        "// Newsletters\n// From the weekly digest\nwhen url is added and domain ends with "
        "\"news.example\"\nthen add label \"news\" and snooze time \"Tomorrow morning\"",
        "triggers urlAdded, manualRun\nwhen\n  domain is \"a\"\n  or domain is \"b\"\n"
        "  and label has none of \"read\"\nthen dismiss",
        "when (url is added or url is unsnoozed) and (domain is \"a\" or (path contains \"x\" "
        "and has query arg is \"q\"))\nthen immediately open and select browser \"Chromium\"",
        "when query ref is \"tw\" and status is \"scheduled\"\nthen unsnooze and stop rules for "
        "url",
        "when time between \"22:00\" and \"06:00\" and cron is \"0 * * * *\"\nthen show window",
        "when rules are manually run\nthen restart rules for url and remove label \"old\"",
        "when url matches \"^https?://(www\\.)?example\\.org/.*$\"\nthen show notification message "
        "and get social media card",
        "// Disabled\n# when domain is \"x\"\n# then ignore",
        "when\n  (\n    domain is \"a\" // a comment\n    or domain is \"b\")\n  and path is "
        "\"/\"\n"
        "then ignore",
        "when domain is \"a\"\n# or domain is \"b\"\nthen # ignore and dismiss",
        "# when domain is \"a\"\nthen ignore",
        "when scheme is \"file\"\nthen # do nothing",
        "when domain is \"(\" and path is \")\"\nthen ignore",
        // An empty comment on the last line of a group: the group still closes before it.
        "when\n  domain is \"a\"\n  or domain is \"b\" //\nthen ignore",
        "// name: Only the name\nwhen url does not contain \"a, b\"\nthen select browser profile "
        "\"Person 1\"",
        "when time between \"22:00\" and \"24:00\" or status is \"seen\" or status is \"pending\"\n"
        "then ignore",
        "when\n  domain is \"a\" // one\n  # or domain is \"b\" // two\n  or (path is \"/c\"\n"
        "  # and path is \"/d\")\nthen ignore",
        "when domain ends with \"mail.example\"\nthen clean link and add label \"mail\"\n"
        "and # clean link // twice",
        "when url is added and opener is \"thunderbird\" and domain contains \"opener\"\n"
        "then add label \"mail\"",
        "when\n  opener matches \"^org\\.example\\.\" // desktop ids\n"
        "  or opener does not contain \"chat\"\n  # and opener starts with \"x\"\n"
        "then ignore",
        "when query opener ends with \"b\" or opener contains \"\"\nthen dismiss",
    };
    for (const char* text : corpus) {
        const QString input = QString::fromUtf8(text);
        EXPECT_EQ(test::roundTripProblem(input), std::nullopt);
    }
}

// ---- Action kinds --------------------------------------------------------------------------

// Whether the kind's member of `rule` holds anything, and whether that is the one sample value
// ("true" for a flag, "v" otherwise).
bool holdsAnything(const Rule& rule, const RuleActionKind& kind) {
    // The three kinds of member are optionals of different types, so one generic lambda can ask
    // whether any of them is set.
    return std::visit([&rule](auto member) { return (rule.*member).has_value(); }, kind.member);
}

// The type of the member pointer selects the branch. An unset optional compares unequal to a
// value, so no separate check for presence is needed. A new type of member won't compile until it
// has a branch here.
bool holdsSample(const Rule& rule, const RuleActionKind& kind) {
    return std::visit(Overloaded{
                          [&](RuleFlagMember flag) { return rule.*flag == true; },
                          [&](RuleTextMember text) { return rule.*text == u"v"; },
                          [&](RuleTextListMember texts) {
                              return rule.*texts == QStringList{QStringLiteral("v")};
                          },
                      },
                      kind.member);
}

// Every row of the action table, read, written, stored-only and converted from an old rule,
// alone and in one chain with all the others: a row that some user of the table misses, or
// that points at another row's member, fails here.
TEST(RuleActionKinds, EveryKindReadsWritesAndConvertsThroughItsRow) {
    // The sets find names or phrases used twice, which would make reading ambiguous. The two lists
    // collect the text and the parsed action of each writable kind for the combined rule at the
    // end.
    QSet<QString> names;
    QSet<QString> phrases;
    QStringList chain;
    std::vector<RuleAction> chainActions;
    for (const RuleActionKind& kind : ruleActionKinds()) {
        SCOPED_TRACE(kind.name);
        const QString name = QLatin1String(kind.name);
        EXPECT_FALSE(names.contains(name));
        names.insert(name);
        // A kind without a phrase is held in storage but has no text form. It must be missing from
        // the known action types, and setting its member must leave the written rule at "do
        // nothing".
        if (!kind.phrase) {
            EXPECT_FALSE(RuleAction::types().contains(name));
            Rule unwritable;
            std::visit(Overloaded{
                           [&](RuleFlagMember flag) { unwritable.*flag = true; },
                           [&](RuleTextMember text) { unwritable.*text = QStringLiteral("v"); },
                           [&](RuleTextListMember texts) {
                               unwritable.*texts = QStringList{QStringLiteral("v")};
                           },
                       },
                       kind.member);
            EXPECT_EQ(unwritable.toDsl(), QStringLiteral("always\nthen do nothing"));
            // The rest of the loop reads text, which these kinds don't have.
            continue;
        }
        const QString phrase = QLatin1String(kind.phrase);
        EXPECT_FALSE(phrases.contains(phrase));
        phrases.insert(phrase);
        const QString action = kind.takesValue() ? phrase + QStringLiteral(" \"v\"") : phrase;
        const QString text = QStringLiteral("always\nthen ") + action;
        chain.append(action);

        const Rule parsed = parseRuleDsl(text);
        // Has to stop the test on failure, because front() on an empty list is undefined.
        ASSERT_EQ(parsed.actions->size(), 1u);
        const RuleAction& read = parsed.actions->front();
        EXPECT_EQ(read.type, name);
        EXPECT_EQ(read.value(), kind.takesValue() ? std::optional(QStringLiteral("v"))
                                                  : std::optional<QString>());
        chainActions.push_back(read);
        for (const RuleActionKind& other : ruleActionKinds()) {
            // Exactly the member of this row may be set. Comparing addresses works as long as
            // ruleActionKinds() hands out the same table on both calls, not a fresh copy.
            EXPECT_EQ(holdsAnything(parsed, other), &other == &kind) << other.name;
        }
        EXPECT_TRUE(holdsSample(parsed, kind));
        EXPECT_EQ(parsed.toDsl(), text);

        // The clone has lost text and action list, so this writes from the stored field. It has to
        // be checked before ensureDslAndActions, which brings both back.
        Rule stored = parsed.clone();
        EXPECT_EQ(stored.toDsl(), text);
        stored.ensureDslAndActions();
        EXPECT_EQ(*stored.actions, *parsed.actions);
        EXPECT_EQ(stored.dsl, text);

        if (kind.result) {
            RuleResultsForUrlIntent results;
            URLIntent intent(QStringLiteral("https://example.org/"));
            // Kinds with a result flag also go through the engine. The whole set of results is
            // compared, so a row that sets a second flag or the wrong one fails.
            Engine::ruleMainResults(parsed, results, intent);
            RuleResultsForUrlIntent expected;
            expected.*kind.result = true;
            EXPECT_EQ(results, expected);
        }
    }
    // Together with the check for kinds without a phrase, equal counts mean that the list of types
    // has no entry that the table lacks.
    EXPECT_EQ(RuleAction::types().size(), phrases.size());

    // The chain follows the order of the table. That matters for the clone below: it has no action
    // list to remember an order, so its text matches only because the writer uses the table's
    // order too.
    const QString text = QStringLiteral("always\nthen ") + chain.join(QStringLiteral(" and "));
    const Rule all = parseRuleDsl(text);
    EXPECT_EQ(*all.actions, chainActions);
    EXPECT_EQ(all.toDsl(), text);
    EXPECT_EQ(all.clone().toDsl(), text);
}

// ---- Clone --------------------------------------------------------------------------------------

TEST(RuleClone, CopiesStoredFieldsIndependentlyAndDropsTheTextStructure) {
    // The text fills each of the list fields that are altered in the copy further down. A new list
    // field belongs in both places.
    Rule source = parseRuleDsl(QStringLiteral(
        "// n\nwhen url is added and domain is \"a\" and label has all of \"x, y\"\n"
        "and opener is \"o\"\n"
        "and status is \"seen\" and cron is \"* * * * *\" and time between \"1:00\" and \"2:00\"\n"
        "then add label \"l\" and remove label \"r\" and dismiss"));
    source.id = 7;
    source.position = 3;
    // This member has no written form, so a clone made by writing and reading the text would lose
    // it.
    source.promptOpen = true;
    Rule copy = source.clone();
    // The text structure is left behind on purpose: after a change to the copy's fields, an old
    // tree or text would contradict them.
    EXPECT_FALSE(copy.dsl);
    EXPECT_FALSE(copy.conditions);
    EXPECT_FALSE(copy.actions);
    EXPECT_TRUE(copy.storedContentEquals(source));
    EXPECT_EQ(copy.id, 7);
    EXPECT_EQ(copy.position, 3);

    // A snapshot to compare with, taken before the copy is changed.
    const Rule before = source;
    copy.urlMatches->front().values.append(QStringLiteral("b"));
    copy.openerMatches->front().values.append(QStringLiteral("p"));
    copy.labelMatches->front().labels.clear();
    copy.triggers.push_back(RuleTriggers::manualRun);
    copy.addLabel->append(QStringLiteral("m"));
    copy.removeLabel->clear();
    copy.cronMatches->clear();
    copy.hasStatusMatches->clear();
    // This reaches into an element and not just the list, so a copy that shared its elements with
    // the source would show here.
    copy.duringTimeOfDayMatches->front().startTime.hour = 5;
    EXPECT_EQ(source, before);
}

}  // namespace
}  // namespace fw
