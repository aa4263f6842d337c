/*
 * Holds the constant table that ties each action's name and phrase to its Rule field, and hands it
 * out whole or one row by exact name. Being constexpr, it is ready before any static initialiser
 * elsewhere runs.
 */
#include "rules/rule_action_kinds.h"

#include <array>

namespace fw {

namespace {

using R = RuleResultsForUrlIntent;

// The type of the member pointer decides whether a row takes a value: addLabel is an optional
// QStringList, so takesValue() is true, while ignore is an optional bool, so it is false. Rows
// without a fourth entry leave `result` null, and promptOpen has no phrase, so test both before
// use. Moving a row changes the canonical order.
constexpr std::array kKinds = {
    RuleActionKind{"cleanLink", "clean link", &Rule::cleanLink},
    RuleActionKind{"expandShortLink", "expand short link", &Rule::expandShortLink,
                   &R::expandShortLink},
    RuleActionKind{"getSocialMediaCard", "get social media card", &Rule::getSocialMediaCard,
                   &R::getSocialMediaCard},
    RuleActionKind{"ignore", "ignore", &Rule::ignore},
    RuleActionKind{"dismiss", "dismiss", &Rule::dismiss},
    RuleActionKind{"unsnooze", "unsnooze", &Rule::unsnooze},
    RuleActionKind{"showWindow", "show window", &Rule::showWindow, &R::showWindow},
    RuleActionKind{"showWindowAndTakeFocus", "show window and take focus",
                   &Rule::showWindowAndTakeFocus, &R::showWindowAndTakeFocus},
    RuleActionKind{"showNotificationMessage", "show notification message",
                   &Rule::showNotificationMessage, &R::showNotificationMessage},
    RuleActionKind{"immediatelyOpen", "immediately open", &Rule::immediatelyOpen,
                   &R::immediatelyOpen},
    RuleActionKind{"promptOpen", nullptr, &Rule::promptOpen, &R::promptOpen},
    RuleActionKind{"addLabel", "add label", &Rule::addLabel},
    RuleActionKind{"removeLabel", "remove label", &Rule::removeLabel},
    RuleActionKind{"snoozeTime", "snooze time", &Rule::snoozeTime},
    RuleActionKind{"selectBrowser", "select browser", &Rule::selectBrowser},
    RuleActionKind{"selectBrowserProfile", "select browser profile", &Rule::selectBrowserProfile},
    RuleActionKind{"openInApp", "open in app", &Rule::openInApp},
    RuleActionKind{"stopRulesForURL", "stop rules for url", &Rule::stopRulesForURL},
    RuleActionKind{"restartRulesForURL", "restart rules for url", &Rule::restartRulesForURL},
};

}  // namespace

std::span<const RuleActionKind> ruleActionKinds() {
    return kKinds;
}

// Case matters and phrases do not count: "cleanLink" finds the first row, "clean link" gives
// nullptr. The pointer refers into the static table, so it stays valid and must not be deleted.
const RuleActionKind* ruleActionKind(QStringView name) {
    for (const RuleActionKind& kind : kKinds) {
        if (name == QLatin1String(kind.name)) {
            return &kind;
        }
    }
    return nullptr;
}

}  // namespace fw
