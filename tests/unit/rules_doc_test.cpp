// The rule language's user documentation: every example in it is a rule the parser takes, and
// together the examples show every trigger, condition, action and snooze time.

#include "intents/snooze_time.h"
#include "rules/rule_action_kinds.h"
#include "rules/rule_dsl_parser.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace fw {
namespace {

// The texts of the ```rule blocks of the document, each with the document line it starts on.
std::vector<std::pair<QString, int>> exampleBlocks() {
    // A failed open stops nothing here: EXPECT records the failure, and the empty read gives no
    // blocks, so the test ends later at its check for at least ten rules. ASSERT could not be
    // used, since it needs a function that returns void.
    QFile file(QStringLiteral(FW_RULES_DOC));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << FW_RULES_DOC;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    std::vector<std::pair<QString, int>> blocks;
    std::optional<int> start;
    QStringList block;
    for (int i = 0; i < lines.size(); ++i) {
        // The fence has to be the whole line: an indent, a trailing space or a carriage return
        // leaves the block unseen.
        if (!start && lines[i] == u"```rule") {
            start = i + 2;
            block.clear();
        } else if (start && lines[i] == u"```") {
            blocks.emplace_back(block.join(u'\n'), *start);
            start.reset();
        } else if (start) {
            block.append(lines[i]);
        }
    }
    // A block still open at the end was not added to the result, so without this check its rule
    // would go untested.
    EXPECT_FALSE(start.has_value()) << "a ```rule block is not closed";
    return blocks;
}

// Parses the blocks, each of which may hold several rules. A rule that fails is reported and left
// out while the loop goes on, so one run names every broken example.
std::vector<Rule> examples() {
    std::vector<Rule> rules;
    for (const auto& [text, line] : exampleBlocks()) {
        std::vector<int> firstLines;
        const QStringList pieces = splitRuleTexts(text, &firstLines);
        EXPECT_FALSE(pieces.isEmpty()) << "empty example at line " << line;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            try {
                rules.push_back(parseRuleDsl(pieces[i]));
            } catch (const RuleDslParsingException& error) {
                ADD_FAILURE() << "the example at line " << line + firstLines[i] - 1
                              << " does not parse: " << error.toString().toStdString();
            }
        }
    }
    return rules;
}

// Collects what one condition tree holds.
void collect(const RuleCondition& node, QSet<QString>& seen) {
    if (node.isGroup()) {
        seen.insert(node.isOr() ? QStringLiteral("group or") : QStringLiteral("group and"));
        for (const RuleCondition& child : node.children) {
            collect(child, seen);
        }
        return;
    }
    // A leaf must have a type, as it is read here unchecked.
    seen.insert(*node.type);
    if (const auto url = node.urlMatcher()) {
        seen.insert(QStringLiteral("component ") + code(url->component));
        seen.insert(QStringLiteral("op ") + code(url->op));
    }
    if (const auto label = node.labelMatcher()) {
        seen.insert(QStringLiteral("label ") + code(label->op));
    }
}

TEST(RulesDocTest, EveryExampleParsesAndTheExamplesShowTheWholeLanguage) {
    const std::vector<Rule> rules = examples();
    ASSERT_GE(rules.size(), 10u);
    QSet<QString> seen;
    for (const Rule& rule : rules) {
        for (const RuleTriggers trigger : rule.triggers) {
            seen.insert(QStringLiteral("trigger ") + code(trigger));
        }
        if (rule.conditions) {
            // The walk ignores marks, so a condition on a marked line counts as shown.
            collect(*rule.conditions, seen);
        }
        for (const RuleAction& action : rule.actions.value_or(std::vector<RuleAction>())) {
            seen.insert(QStringLiteral("action ") + action.type);
            if (action.disabled) {
                seen.insert(QStringLiteral("a marked line"));
            }
        }
        if (rule.snoozeTime) {
            seen.insert(QStringLiteral("snooze ") + *rule.snoozeTime);
        }
        if (rule.disabled) {
            seen.insert(QStringLiteral("a disabled rule"));
        }
    }
    QStringList expected = {QStringLiteral("group or"), QStringLiteral("group and"),
                            QStringLiteral("a marked line"), QStringLiteral("a disabled rule")};
    for (const RuleTriggers trigger : allValues<RuleTriggers>()) {
        expected.append(QStringLiteral("trigger ") + code(trigger));
    }
    for (const URLComponent component : allValues<URLComponent>()) {
        expected.append(QStringLiteral("component ") + code(component));
    }
    for (const RuleUrlMatchOperation op : allValues<RuleUrlMatchOperation>()) {
        expected.append(QStringLiteral("op ") + code(op));
    }
    for (const RuleLabelMatchOperation op : allValues<RuleLabelMatchOperation>()) {
        expected.append(QStringLiteral("label ") + code(op));
    }
    // URL and label conditions are missing from this list because their components and operations
    // are expected one by one above.
    for (const char* type : {RuleCondition::kOpenerMatch, RuleCondition::kStatusMatch,
                             RuleCondition::kTimeOfDayMatch, RuleCondition::kCronMatch}) {
        expected.append(QLatin1String(type));
    }
    for (const RuleActionKind& kind : ruleActionKinds()) {
        if (kind.phrase) {  // the others are not part of the language
            expected.append(QStringLiteral("action ") + QLatin1String(kind.name));
        }
    }
    for (const SnoozeTime& time : snoozeTimes()) {
        expected.append(QStringLiteral("snooze ") + time.label);
    }
    // The check goes one way: entries of seen that nothing expects, such as the type names of URL
    // leaves, do no harm.
    for (const QString& item : expected) {
        EXPECT_TRUE(seen.contains(item)) << "no example shows " << item.toStdString();
    }
}

}  // namespace
}  // namespace fw
