#pragma once

// The round-trip property of the rule language, shared by the unit tests and the fuzzer: text
// that parses, written back and parsed again, says the same thing.

#include "rules/rule.h"
#include "rules/rule_dsl_parser.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <optional>
#include <string>
#include <vector>

namespace fw::test {

// The tree without comments, with and/or chains flattened ("a and (b and c)" is "a and b and c")
// and an absent operator written as "and"; the rule language keeps grouping only up to
// associativity. Marks stay: they decide what the rule does.
inline RuleCondition normalisedTree(const RuleCondition& node) {
    RuleCondition result = node;
    result.children.clear();
    result.comment.reset();
    if (node.isGroup()) {
        result.op = node.groupOp();
    }
    for (const RuleCondition& child : node.children) {
        RuleCondition normal = normalisedTree(child);
        if (normal.isGroup() && normal.op == result.op && normal.disabled == node.disabled) {
            for (RuleCondition& grandchild : normal.children) {
                result.children.push_back(std::move(grandchild));
            }
        } else {
            result.children.push_back(std::move(normal));
        }
    }
    return result;
}

// A group of one member stands for that member (the text has no way to write it).
inline RuleCondition withoutSingleMemberGroups(const RuleCondition& node) {
    if (node.isGroup() && node.children.size() == 1 && !node.disabled && !node.comment) {
        return withoutSingleMemberGroups(node.children.front());
    }
    RuleCondition result = node;
    for (RuleCondition& child : result.children) {
        child = withoutSingleMemberGroups(child);
    }
    return result;
}

// Every leaf in order, with its kind, parameters and mark.
inline void collectLeaves(const RuleCondition& node, std::vector<RuleCondition>& leaves) {
    if (!node.isGroup()) {
        RuleCondition bare;
        bare.type = node.type;
        bare.params = node.params;
        bare.disabled = node.disabled;
        leaves.push_back(bare);
    }
    for (const RuleCondition& child : node.children) {
        collectLeaves(child, leaves);
    }
}

inline std::vector<RuleCondition> leavesOf(const Rule& rule) {
    std::vector<RuleCondition> leaves;
    if (rule.conditions) {
        collectLeaves(*rule.conditions, leaves);
    }
    return leaves;
}

// A name or notes line of the form "name: x" reads back as x (a known loss of the language).
inline bool hasNamePrefix(const Rule& rule) {
    static const QRegularExpression prefix(
        QStringLiteral("(^|\\n)name\\s*:"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return prefix.match(rule.name.value_or(QString())).hasMatch() ||
           prefix.match(rule.notes.value_or(QString())).hasMatch();
}

// Nothing when `text` does not parse or survives the trip; else what went wrong.
inline std::optional<std::string> roundTripProblem(const QString& text) {
    Rule first;
    try {
        first = parseRuleDsl(text);
    } catch (const RuleDslParsingException&) {
        return std::nullopt;
    }
    const auto problem = [&](const char* what, const QString& written) {
        return std::string(what) + "\n--- input:\n" + text.toStdString() + "\n--- written:\n" +
               written.toStdString();
    };
    for (const bool fromStoredFields : {false, true}) {
        const Rule source = fromStoredFields ? first.clone() : first;
        const QString written = source.toDsl();
        Rule second;
        try {
            second = parseRuleDsl(written);
        } catch (const RuleDslParsingException& error) {
            return problem(error.what(), written);
        }
        if (!hasNamePrefix(first) && (first.name != second.name || first.notes != second.notes)) {
            return problem("name or notes changed", written);
        }
        if (first.disabled != second.disabled || first.triggers != second.triggers) {
            return problem("disabled or triggers changed", written);
        }
        const auto stored = [](Rule rule) {
            rule.name.reset();
            rule.notes.reset();
            return rule;
        };
        if (fromStoredFields) {
            // Rendered from the stored fields alone: the stored fields come back, and the tree
            // read back (which the engine evaluates) means what the stored lists mean.
            if (!stored(second).storedContentEquals(stored(first))) {
                return problem("stored fields changed (written from stored fields)", written);
            }
            Rule lists = first.clone();
            lists.populateConditionsFromLegacy();
            const bool noLists = lists.conditions->children.empty();
            if (!first.disabled &&
                (noLists ? second.conditions.has_value()
                         : !second.conditions ||
                               normalisedTree(withoutSingleMemberGroups(*lists.conditions)) !=
                                   normalisedTree(*second.conditions))) {
                return problem("meaning changed (written from stored fields)", written);
            }
            continue;
        }
        // Comments inside a group other than its first may be dropped (the language has one
        // place for them); everything else comes back: the conditions with their marks, the
        // grouping, the actions and so the stored fields.
        if (leavesOf(first) != leavesOf(second)) {
            return problem("conditions or their marks changed", written);
        }
        if (first.actions != second.actions) {
            return problem("actions changed", written);
        }
        if (!stored(second).storedContentEquals(stored(first))) {
            return problem("stored fields changed", written);
        }
        if (first.conditions.has_value() != second.conditions.has_value() ||
            (first.conditions &&
             normalisedTree(*first.conditions) != normalisedTree(*second.conditions))) {
            return problem("condition tree changed", written);
        }
    }
    return std::nullopt;
}

}  // namespace fw::test
