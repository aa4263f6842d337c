/*
 * Builds a rule's condition tree, action list and text from its stored fields, and does so once
 * for a whole database. ensureDslAndActions() fills the actions and conditions first and asks
 * toDsl() for the text last, when both are in place. migrateRulesIfNeeded() loads the stored
 * rules, completes and puts back each one inside a single transaction, and raises the version
 * number after that transaction has returned.
 */
#include "rules/rule_migration.h"

#include "rules/rule.h"
#include "rules/rule_action_kinds.h"
#include "rules/rule_store.h"
#include "settings/preferences.h"
#include "store/database.h"

#include <QJsonArray>

namespace fw {

namespace {

QJsonArray toJsonArray(const QStringList& list) {
    return QJsonArray::fromStringList(list);
}

RuleCondition leaf(const char* type, QJsonObject params) {
    RuleCondition node;
    node.type = QLatin1String(type);
    node.params = std::move(params);
    return node;
}

}  // namespace

// URL, opener and label matchers each become a child of the top "and", so all of them must hold.
// Two URL matchers with statuses A and B give and(url1, url2, or(A, B)). A rule without matchers
// gets an "and" with no children, which ensureDslAndActions() treats as not yet filled.
void Rule::populateConditionsFromLegacy() {
    std::vector<RuleCondition> children;
    for (const RuleUrlMatcher& matcher : urlMatches.value_or(std::vector<RuleUrlMatcher>())) {
        QJsonObject params{{QStringLiteral("component"), code(matcher.component)},
                           {QStringLiteral("op"), code(matcher.op)},
                           {QStringLiteral("caseInsensitive"), matcher.caseInsensitive},
                           {QStringLiteral("values"), toJsonArray(matcher.values)}};
        // The key is left out when there is no argument name, so that an unset name and an empty
        // one stay different.
        if (matcher.argName) {
            params.insert(QStringLiteral("argName"), *matcher.argName);
        }
        children.push_back(leaf(RuleCondition::kUrlMatch, std::move(params)));
    }
    for (const RuleOpenerMatcher& matcher :
         openerMatches.value_or(std::vector<RuleOpenerMatcher>())) {
        children.push_back(leaf(RuleCondition::kOpenerMatch,
                                {{QStringLiteral("op"), code(matcher.op)},
                                 {QStringLiteral("caseInsensitive"), matcher.caseInsensitive},
                                 {QStringLiteral("values"), toJsonArray(matcher.values)}}));
    }
    for (const RuleLabelMatcher& matcher : labelMatches.value_or(std::vector<RuleLabelMatcher>())) {
        children.push_back(leaf(RuleCondition::kLabelMatch,
                                {{QStringLiteral("op"), code(matcher.op)},
                                 {QStringLiteral("labels"), toJsonArray(matcher.labels)}}));
    }
    // The stored statuses, windows and cron expressions each mean "any of them": several of one
    // kind become one "or" group, so that the tree, which the engine evaluates, says the same.
    const auto anyOf = [&children](std::vector<RuleCondition> leaves) {
        // A single leaf needs no group around it, and an empty list adds nothing: a field that is
        // unset or holds no entries puts no condition on the rule.
        if (leaves.size() == 1) {
            children.push_back(std::move(leaves.front()));
        } else if (leaves.size() > 1) {
            children.push_back(RuleCondition::group(QStringLiteral("or"), std::move(leaves)));
        }
    };
    std::vector<RuleCondition> statuses;
    for (URLIntentStatus status : hasStatusMatches.value_or(std::vector<URLIntentStatus>())) {
        statuses.push_back(
            leaf(RuleCondition::kStatusMatch, {{QStringLiteral("value"), code(status)}}));
    }
    anyOf(std::move(statuses));
    std::vector<RuleCondition> windows;
    for (const RuleTimeOfDayMatcher& matcher :
         duringTimeOfDayMatches.value_or(std::vector<RuleTimeOfDayMatcher>())) {
        windows.push_back(leaf(RuleCondition::kTimeOfDayMatch,
                               {{QStringLiteral("start"), matcher.startTime.toText()},
                                {QStringLiteral("end"), matcher.endTime.toText()}}));
    }
    anyOf(std::move(windows));
    std::vector<RuleCondition> crons;
    for (const QString& expression : cronMatches.value_or(QStringList())) {
        crons.push_back(leaf(RuleCondition::kCronMatch, {{QStringLiteral("value"), expression}}));
    }
    anyOf(std::move(crons));
    conditions = RuleCondition::group(QStringLiteral("and"), std::move(children));
}

// The actions come out in the order of ruleActionKinds(), whatever order the rule was written in.
void Rule::populateActionsFromLegacy() {
    std::vector<RuleAction> list;
    for (const RuleActionKind& kind : ruleActionKinds()) {
        // The actions are the text structure: a kind the language cannot write has no place in it.
        if (!kind.phrase) {
            continue;
        }
        const QString type = QLatin1String(kind.name);
        std::visit(Overloaded{
                       [&](RuleFlagMember flag) {
                           // Unset and false both give no action; only the stored field keeps them
                           // apart.
                           if ((this->*flag).value_or(false)) {
                               list.push_back(RuleAction::make(type));
                           }
                       },
                       [&](RuleTextMember text) {
                           // The test is for presence, so a text that is set but empty still gives
                           // an action.
                           if (this->*text) {
                               list.push_back(RuleAction::make(type, this->*text));
                           }
                       },
                       [&](RuleTextListMember texts) {
                           // One action per value, in list order and with duplicates kept: three
                           // values give three actions of the same type.
                           for (const QString& value : (this->*texts).value_or(QStringList())) {
                               list.push_back(RuleAction::make(type, value));
                           }
                       },
                   },
                   kind.member);
    }
    actions = std::move(list);
}

// Parts that are already filled are kept, so a second call changes little or nothing. An existing
// text also stays when the actions or conditions beside it were just rebuilt.
void Rule::ensureDslAndActions() {
    if (!actions || actions->empty()) {
        populateActionsFromLegacy();
    }
    // Only an empty "and" counts as unfilled; an empty group with another operator is left alone.
    if (!conditions || (conditions->op == u"and" && conditions->children.empty())) {
        populateConditionsFromLegacy();
    }
    if (!dsl) {
        dsl = toDsl();
    }
}

void migrateRulesIfNeeded(Database& database) {
    if (prefs::databaseVersion() >= 2) {
        return;
    }
    std::vector<Rule> rules = rule_store::all(database);
    database.write([&]() {
        for (Rule& rule : rules) {
            rule.ensureDslAndActions();
            rule_store::put(database, rule);
        }
    });
    // This comes after the write so that an exception skips it. Should the program stop between
    // the two, the next start runs the migration again over rules that already have their text.
    prefs::setDatabaseVersion(2);
}

}  // namespace fw
