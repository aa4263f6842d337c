/*
 * Finds the program's own files relative to the folder of the running executable, so a copy can be
 * moved as a whole. The QCoreApplication object must exist before the first call, because the
 * asset and module folders are worked out once and then kept.
 */
#include "core/install_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace fw {

namespace {

// For a program in /opt/x/bin, "../share/forkwise" becomes /opt/x/share/forkwise.
QString besideProgram(const QString& relative) {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + u'/' + relative);
}

}  // namespace

QString assetPath(const QString& name) {
    // Decided once: the programs do not move while they run.
    static const QString folder = [] {
        QString buildTree = besideProgram(QStringLiteral("assets"));
        if (QFileInfo(buildTree).isDir()) {
            return buildTree;
        }
        return besideProgram(QStringLiteral("../share/forkwise"));
    }();
    return folder + u'/' + name;
}

QString modulePath(const QString& name) {
    static const QString folder = [] {
        QString buildTree = besideProgram(QStringLiteral("modules"));
        if (QFileInfo(buildTree).isDir()) {
            return buildTree;
        }
        return besideProgram(QStringLiteral(FW_INSTALLED_MODULES));
    }();
    return folder + u'/' + name;
}

// Looked up afresh on each call.
QString installedDocPath(const QString& name) {
    const QString path = besideProgram(QStringLiteral("../share/doc/forkwise/") + name);
    return QFileInfo::exists(path) ? path : QString();
}

}  // namespace fw
