#pragma once

#include <QStringList>
#include <QTextStream>

namespace fw::cli {

// `forkwisectl ask (--next | --for DURATION | --off) [--json]`: tells the running Forkwise to
// open the "Open Link" window for the next link, or for every link for a while, whatever the
// rules say; --off returns routing to the rules. The running instance keeps it, so the command
// fails (exit status 1) when none runs.
int askCommand(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace fw::cli
