#include "ui/assets.h"

#include "settings/preferences.h"

#include <QFileInfo>
#include <QImageReader>
#include <QUrl>

#include <algorithm>
#include <array>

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

namespace {
constexpr std::array kAppIconSizes = {16, 24, 32, 48, 64};

QString appIconFile(int size) {
    return QStringLiteral("hicolor/forkwise-%1.png").arg(size);
}
}  // namespace

QIcon appIcon() {
    QIcon icon;
    for (const int size : kAppIconSizes) {
        // addFile would probe the image plugins, loading each with its libraries.
        icon.addPixmap(assetPixmap(appIconFile(size)));
    }
    return icon;
}

QPixmap appIconPixmap(int size, qreal devicePixelRatio) {
    const int pixels = qRound(size * devicePixelRatio);
    const auto fits = std::find_if(kAppIconSizes.begin(), kAppIconSizes.end(),
                                   [pixels](int file) { return file >= pixels; });
    QPixmap pixmap =
        assetPixmap(appIconFile(fits == kAppIconSizes.end() ? kAppIconSizes.back() : *fits));
    if (pixmap.width() != pixels) {
        pixmap = pixmap.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

}  // namespace fw
