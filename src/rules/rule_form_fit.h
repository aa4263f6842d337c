#pragma once

#include "rules/rule.h"

#include <QStringList>

namespace fw {

// A rule has two editable shapes: its stored fields, which the editor's form shows, and its
// text. Each can say things the other cannot. These name what would be lost on the way from
// one to the other, as short phrases for the user ("conditions joined by \"or\"").

// What the rule's text structure says that its stored fields cannot: empty when the form
// shows the whole rule.
QStringList formCannotHold(const Rule& rule);

// What the rule's stored fields say that the rule language cannot write: empty when the
// rule's text reads back as the same rule.
QStringList textCannotHold(const Rule& rule);

// Replaces the text structure with one built from the stored fields, so that the two agree
// after the fields were edited.
void rebuildTextFromFields(Rule& rule);

// Why the stored conditions cannot be evaluated: a regular expression that does not compile or
// a cron expression that does not parse, with the library's own message. Empty when they can.
QString conditionProblem(const Rule& rule);
QString urlMatcherProblem(const RuleUrlMatcher& matcher);
QString openerMatcherProblem(const RuleOpenerMatcher& matcher);
QString cronProblem(const QString& expression);

}  // namespace fw
