#pragma once

#include <QStringList>
#include <QTextStream>

namespace fw {
class StoreHandle;
}

namespace fw::cli {

// `forkwisectl links list [--status S]... [--json]`.
int linksCommand(StoreHandle& store, const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace fw::cli
