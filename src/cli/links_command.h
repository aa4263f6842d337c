#pragma once

#include <QStringList>
#include <QTextStream>

namespace fw {
class StoreHandle;
}

namespace fw::cli {

// `forkwisectl links list|add|show|open|dismiss|restore|snooze|label ...`. Every command that
// writes does so in one transaction: when one of its links cannot be changed (an unknown id, a
// status that does not allow it), none is.
int linksCommand(StoreHandle& store, const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace fw::cli
