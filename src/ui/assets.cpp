#include "ui/assets.h"

#include <QCoreApplication>

namespace fw {

QString assetPath(const QString& name) {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/assets/") + name;
}

}  // namespace fw
