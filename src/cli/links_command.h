#pragma once

#include <QStringList>
#include <QTextStream>

namespace fw::cli {

// `forkwisectl links list [--status S]... [--json]`.
int linksCommand(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace fw::cli
