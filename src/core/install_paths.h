#pragma once

#include <QString>

namespace fw {

// Where the program's own files are. A build tree keeps the assets beside the programs
// (bin/assets/); an installed copy keeps them in <prefix>/share/forkwise/ and its documents in
// <prefix>/share/doc/forkwise/, next to <prefix>/bin/.

// An asset file, e.g. assetPath("icon.png").
QString assetPath(const QString& name);

// A module the program loads when first needed, e.g. modulePath("forkwise-day-chart.so"): in
// bin/modules/ of a build tree, in <libdir>/forkwise/ of an installed copy.
QString modulePath(const QString& name);

// A document installed with the program (e.g. "README.md"); empty when this copy has none
// (a build tree).
QString installedDocPath(const QString& name);

}  // namespace fw
