#pragma once

#include "cli/arguments.h"

#include <QTextStream>

namespace fw {
class StoreHandle;
}

namespace fw::cli {

// `forkwisectl rules remove|enable|disable ID...` and `rules move ID --to POSITION`: the
// Rules page's writes, each command in one transaction, so that an unknown id or a rule that
// cannot be changed as asked leaves every rule as it was; that is raised as a Refusal.
int rulesEditCommand(StoreHandle& store, const QString& command, const Arguments& args,
                     QTextStream& out);

}  // namespace fw::cli
