#include "ui/assets.h"

#include <QFileInfo>
#include <QImageReader>

namespace fw {

QPixmap assetPixmap(const QString& name) {
    QImageReader reader(assetPath(name), QFileInfo(name).suffix().toLatin1());
    // Even with the format named, a reader that may guess asks every image plugin (loading
    // each, with its libraries) whether it reads that format better; ours are known formats.
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

}  // namespace fw
