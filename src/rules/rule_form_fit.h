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

// What of the rule's name and notes its title lines ("// ..." at the top of its text) cannot say
// exactly: empty when they read back as they are.
QStringList titleCannotHold(const Rule& rule);

// Where a value typed in the form goes in the rule text: in quotes of its own (a URL or opener
// value, a label to add or remove), or in a label condition's list, separated by commas.
enum class DslValueKind { quoted, listedLabel };
// Why the rule text cannot write `value` as it is, as a sentence for the form to refuse it with;
// empty when it can.
QString dslValueProblem(const QString& value, DslValueKind kind);
// The first of `values` that the rule text cannot write, as dslValueProblem says it.
QString dslValuesProblem(const QStringList& values, DslValueKind kind);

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
