#include "ui/assets.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace fw {

QString assetPath(const QString& name) {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/assets/") + name;
}

}  // namespace fw

namespace fw {

QPixmap assetPixmap(const QString& name) {
    const QByteArray format = QFileInfo(name).suffix().toLatin1();
    return QPixmap(assetPath(name), format.isEmpty() ? nullptr : format.constData());
}

}  // namespace fw
