/*
 * Undoes a multi-step file change from snapshots held in memory: touch() records a path's state,
 * and the destructor restores the records. touch() must therefore run before the path is first
 * changed. keep() empties the records, which leaves the destructor nothing to do.
 */
#include "browsers/file_changes.h"

#include "browsers/log.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace fw {

void FileChanges::touch(const QString& path) {
    if (std::any_of(m_files.begin(), m_files.end(),
                    [&path](const Before& before) { return before.path == path; })) {
        // A second record would hold the already changed state, so the first one stands.
        return;
    }
    Before before;
    before.path = path;
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, hence the second test.
    before.existed = info.exists() || info.isSymLink();
    if (info.isSymLink()) {
        before.linkTarget = info.symLinkTarget();
    } else if (before.existed) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            before.data = file.readAll();
        }
    }
    m_files.push_back(std::move(before));
}

FileChanges::~FileChanges() {
    // In the reverse order of the change.
    for (auto it = m_files.rbegin(); it != m_files.rend(); ++it) {
        const QFileInfo info(it->path);
        // QFile::link() does not overwrite, so the path is cleared first; a link is removed
        // itself, not its target.
        if ((info.exists() || info.isSymLink()) && !QFile::remove(it->path)) {
            qCWarning(lcBrowsers, "Cannot put back %s", qUtf8Printable(it->path));
            continue;
        }
        if (!it->existed) {
            continue;
        }
        bool restored = false;
        if (!it->linkTarget.isEmpty()) {
            restored = QFile::link(it->linkTarget, it->path);
        } else {
            QSaveFile file(it->path);
            restored = file.open(QIODevice::WriteOnly) && file.write(it->data) == it->data.size() &&
                       file.commit();
        }
        if (!restored) {
            qCWarning(lcBrowsers, "Cannot put back %s", qUtf8Printable(it->path));
        }
    }
}

}  // namespace fw
