#pragma once

#include <QStringList>
#include <QTextStream>

namespace fw {
class StoreHandle;
}

namespace fw::cli {

// `forkwisectl stats [--json]`: the figures of the statistics page.
int statsCommand(StoreHandle& store, const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace fw::cli
