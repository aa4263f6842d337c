#pragma once

#include "cli/arguments.h"
#include "rules/rule.h"

#include <QStringList>
#include <QTextStream>

#include <functional>
#include <vector>

namespace fw {
class StoreHandle;
}

namespace fw::cli {

// `forkwisectl rules simulate [--at "YYYY-MM-DD HH:MM"] [--trigger T]... [--opener NAME]
// [--rules FILE] [--json] URL...`: what the rules would do to fresh links (opened by the program
// NAME, when given); nothing is stored, opened or fetched.
// `loadRuleFile` reads the rules of a rule file ("-" for standard input) in file order, or
// reports why it cannot and returns false.
using RuleFileLoader = std::function<bool(const QString& path, std::vector<Rule>& rules)>;
int rulesSimulateCommand(StoreHandle& store, const Arguments& args, QTextStream& out,
                         QTextStream& err, const RuleFileLoader& loadRuleFile);

}  // namespace fw::cli
