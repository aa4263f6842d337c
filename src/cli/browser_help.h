#pragma once

#include <QString>

namespace fw::cli {

// `forkwisectl help browser`: the ways to send links to Forkwise from inside a browser (the
// forkwise: address, the bookmarklet and the extension in `extensionFolder`).
QString browserHelp(const QString& extensionFolder);

}  // namespace fw::cli
