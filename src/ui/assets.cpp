#include "ui/assets.h"

#include "settings/preferences.h"

#include <QFileInfo>
#include <QImageReader>
#include <QUrl>

namespace fw {

QString projectHomePage() {
    if (const std::optional<QString> configured = prefs::homePage()) {
        return *configured;
    }
    const QString installed = installedDocPath(QStringLiteral("README.md"));
    return QUrl::fromLocalFile(installed.isEmpty() ? QStringLiteral(FW_SOURCE_README) : installed)
        .toString();
}

QPixmap assetPixmap(const QString& name) {
    QImageReader reader(assetPath(name), QFileInfo(name).suffix().toLatin1());
    // Even with the format named, a reader that may guess asks every image plugin (loading
    // each, with its libraries) whether it reads that format better; ours are known formats.
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QIcon appIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64}) {
        // addFile would probe the image plugins, loading each with its libraries.
        icon.addPixmap(assetPixmap(QStringLiteral("hicolor/forkwise-%1.png").arg(size)));
    }
    return icon;
}

}  // namespace fw
