// The stored fields of a parsed rule, from its text structure.

#include "rules/rule_action_kinds.h"
#include "rules/rule_dsl_parser_internal.h"

namespace fw::rule_dsl {

namespace {

// Derives a rule's flat, typed fields from its condition tree and its actions. The tree is walked
// down to its leaves, and each leaf that counts is appended to the list for its kind of match;
// then each action that counts sets the rule member its kind points to. A list comes into being
// with its first value, so a field that nothing feeds stays as it was.
template <typename T>
void append(std::optional<T>& list, typename T::value_type value) {
    if (!list) {
        list.emplace();
    }
    list->push_back(std::move(value));
}

}  // namespace

void fillStoredFields(Rule& rule) {
    // Marked pieces are left out, except when the whole rule is disabled: then they count too.
    const auto counts = [&rule](bool disabled) { return rule.disabled || !disabled; };
    std::vector<const RuleCondition*> stack;
    if (rule.conditions) {
        stack.push_back(&*rule.conditions);
    }
    while (!stack.empty()) {
        const RuleCondition* node = stack.back();
        stack.pop_back();
        if (node->isGroup()) {
            // Pushed in reverse because the stack pops the last one first: a, b, c go on as c, b,
            // a and leave in text order.
            for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
                stack.push_back(&*it);
            }
            continue;
        }
        if (!counts(node->disabled)) {
            continue;
        }
        if (auto url = node->urlMatcher()) {
            append(rule.urlMatches, std::move(*url));
        } else if (auto opener = node->openerMatcher()) {
            append(rule.openerMatches, std::move(*opener));
        } else if (auto label = node->labelMatcher()) {
            append(rule.labelMatches, std::move(*label));
        } else if (auto status = node->status()) {
            append(rule.hasStatusMatches, *status);
        } else if (auto time = node->timeOfDayMatcher()) {
            append(rule.duringTimeOfDayMatches, *time);
        } else if (auto cron = node->cronExpression()) {
            append(rule.cronMatches, *cron);
        }
    }
    // The actions must be set before this call, as they are dereferenced unchecked.
    for (const RuleAction& action : *rule.actions) {
        if (!counts(action.disabled)) {
            continue;
        }
        const RuleActionKind* kind = ruleActionKind(action.type);
        if (!kind) {
            continue;
        }
        const auto value = action.value();
        std::visit(
            Overloaded{
                [&](RuleFlagMember flag) { rule.*flag = true; },
                [&](RuleTextMember text) { rule.*text = value; },
                [&](RuleTextListMember texts) { append(rule.*texts, value.value_or(QString())); },
            },
            kind->member);
    }
}

}  // namespace fw::rule_dsl
