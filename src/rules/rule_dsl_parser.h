#pragma once

#include "rules/rule.h"

#include <QString>

namespace fw {

// Reads the text of one rule in the rule language into a new Rule with both its stored fields
// and its text structure; `id` stays unassigned and `position` unset. Raises
// RuleDslParsingException on bad input.
//
// A condition or action marked with "#" while other lines of the rule are not stays in the text
// structure but is kept out of the stored fields, so that it takes no effect. A rule whose every
// line is marked is disabled and keeps all its stored fields.
Rule parseRuleDsl(const QString& text);

// Cuts a text holding several rules into the text of each, at blank lines (a line break, any
// white space, a line break); each piece is trimmed and empty pieces are dropped. `firstLines`
// receives the 1-based line of the whole text on which each piece starts.
QStringList splitRuleTexts(const QString& text, std::vector<int>* firstLines = nullptr);

}  // namespace fw
