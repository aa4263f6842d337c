#pragma once

#include "cli/arguments.h"

#include <QTextStream>

namespace fw {
class StoreHandle;
}

namespace fw::cli {

// `forkwisectl links add URL... [--json]`: hands the links to the running instance, the way a
// later start of the program does, so that the rules run on them at once; when no instance
// runs, writes them to the store's intake, from which the program takes them (rules and all)
// when it next starts. Every URL must be a link the program takes, or none is handed on.
int linksAddCommand(StoreHandle& store, const Arguments& args, QTextStream& out, QTextStream& err);

}  // namespace fw::cli
