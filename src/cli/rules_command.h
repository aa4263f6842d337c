#pragma once

#include "rules/rule.h"

#include <QJsonObject>
#include <QStringList>
#include <QTextStream>

namespace fw {
class StoreHandle;
}

namespace fw::cli {

// `forkwisectl rules check|fmt|import|export|list ...`. Rule files hold rule text, rules
// separated by blank lines.
int rulesCommand(StoreHandle& store, const QStringList& args, QTextStream& in, QTextStream& out,
                 QTextStream& err);

// A rule with every stored property under its own name (enums as codes, tri-state flags as
// true/false/null, matchers as objects, times as "HH:MM") and `dsl` = the writer's text; `id`
// and `position` only when `withIdentity` is set.
QJsonObject ruleToJson(const Rule& rule, bool withIdentity);

}  // namespace fw::cli
