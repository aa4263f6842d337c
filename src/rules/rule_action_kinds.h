#pragma once

#include "rules/rule.h"
#include "rules/rule_results.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <variant>

namespace fw {

// Where an action kind keeps its effect in a Rule, which also says what the action carries:
// nothing (a flag, set to true), one quoted value (a later action of the kind replaces it) or
// one quoted value per action (appended).
using RuleFlagMember = std::optional<bool> Rule::*;
using RuleTextMember = std::optional<QString> Rule::*;
using RuleTextListMember = std::optional<QStringList> Rule::*;
using RuleActionMember = std::variant<RuleFlagMember, RuleTextMember, RuleTextListMember>;

// One kind of rule action. The rule-text parser and writer, the conversion of rules stored
// before the rule language, the rule store, the engine's plain results and the command line
// all read the kinds from ruleActionKinds(), so that a new kind is one row there besides its
// Rule member, its column in the store's schema and, unless `result` says it all, its effect
// in the engine.
struct RuleActionKind {
    // At once the RuleAction type, the Rule member, the stored column and the JSON key.
    const char* name;
    // The words in the rule language; nullptr for a kind the language cannot write, which is
    // stored and evaluated all the same.
    const char* phrase;
    RuleActionMember member;
    // For a flag whose whole effect is a run result of its own: that result, which the engine
    // raises for every rule that holds the flag and the run's results carry under `name`.
    bool RuleResultsForUrlIntent::*result = nullptr;

    bool takesValue() const { return !std::holds_alternative<RuleFlagMember>(member); }
};

// Every kind in the canonical order: the order in which the writer writes a rule's stored
// actions and in which old rules gain their actions.
std::span<const RuleActionKind> ruleActionKinds();
// The kind whose name is `name`, or nullptr.
const RuleActionKind* ruleActionKind(QStringView name);

// One lambda per kind of member, for std::visit over a RuleActionMember: a visit that misses a
// kind of member does not compile.
template <typename... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};
template <typename... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

}  // namespace fw
