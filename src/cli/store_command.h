#pragma once

#include <QStringList>
#include <QTextStream>

namespace fw {
class StoreHandle;
}

namespace fw::cli {

// `forkwisectl store backup [FILE]`, `store check` and `store restore FILE`.
int storeCommand(StoreHandle& store, const QStringList& args, QTextStream& out, QTextStream& err);

// The one line that tells a user what to do about a damaged store.
QString damagedStoreAdvice(const StoreHandle& store);

}  // namespace fw::cli
