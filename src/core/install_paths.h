#pragma once

#include <QString>

namespace fw {

// Where the program's own files are. A build tree keeps the assets beside the programs
// (bin/assets/); an installed copy keeps them in <prefix>/share/forkwise/ and its documents in
// <prefix>/share/doc/forkwise/, next to <prefix>/bin/.

// An asset file, e.g. assetPath("icon.png").
QString assetPath(const QString& name);

// A document installed with the program (e.g. "README.md"); empty when this copy has none
// (a build tree).
QString installedDocPath(const QString& name);

}  // namespace fw
