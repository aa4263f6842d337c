#include "ui/assets.h"

#include "settings/preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QUrl>

namespace fw {

QString assetPath(const QString& name) {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/assets/") + name;
}

QString projectHomePage() {
    if (const std::optional<QString> configured = prefs::homePage()) {
        return *configured;
    }
    const QString installed =
        QDir(QCoreApplication::applicationDirPath())
            .absoluteFilePath(QStringLiteral("../share/doc/forkwise/README.md"));
    const QString readme = QFileInfo::exists(installed) ? QDir::cleanPath(installed)
                                                        : QStringLiteral(FW_SOURCE_README);
    return QUrl::fromLocalFile(readme).toString();
}

}  // namespace fw

namespace fw {

QPixmap assetPixmap(const QString& name) {
    QImageReader reader(assetPath(name), QFileInfo(name).suffix().toLatin1());
    // Even with the format named, a reader that may guess asks every image plugin (loading
    // each, with its libraries) whether it reads that format better; ours are known formats.
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

}  // namespace fw
