#pragma once

#include "core/install_paths.h"

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace fw {

// The picture of an asset file, read in the format its name ends in, without the image plugins
// for PNG; a null pixmap when it cannot be read.
QPixmap assetPixmap(const QString& name);

// The program's icon in its small sizes (16 to 64 px), every one of them read.
QIcon appIcon();
// The program's icon at `size` device-independent pixels on a screen of `devicePixelRatio`,
// read from the one file that fits.
QPixmap appIconPixmap(int size, qreal devicePixelRatio);
// The stand-in picture of a link without one of its own (a disc with a question mark), sized
// as appIconPixmap is.
QPixmap questionPixmap(int size, qreal devicePixelRatio);

// The project's home page, behind the version line and on the About page: the "homePage"
// preference when set, else the README installed with the program (or, in a build tree, the
// source tree's README) as a file:// address.
QString projectHomePage();

}  // namespace fw
