#pragma once

#include "core/install_paths.h"

#include <QPixmap>
#include <QString>

namespace fw {

// The picture of an asset file, read in the format its name ends in. A named format spares the
// start-up the loading of every image plugin to guess one; a null pixmap when it cannot be read.
QPixmap assetPixmap(const QString& name);

// The address behind the version line: the project's home page.
inline constexpr auto kProjectHomePage = "https://forkwise.example.org/";

}  // namespace fw
