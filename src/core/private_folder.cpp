/*
 * Creates the folder chain, then walks back up it one parent at a time to restrict each level.
 */
#include "core/private_folder.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace fw {

bool makePrivateFolders(const QString& own, const QString& folder) {
    if (!QDir().mkpath(folder)) {
        return false;
    }
    const QString top = QDir::cleanPath(own);
    for (QString path = QDir::cleanPath(folder); path.startsWith(top);) {
        ::chmod(QFile::encodeName(path).constData(), 0700);
        // Compared after the chmod, so `own` itself becomes private too.
        if (path == top) {
            break;
        }
        path = path.left(path.lastIndexOf(u'/'));
    }
    return true;
}

}  // namespace fw
