#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace fw {

// The files a multi-step change touches, as they were before it: unless the change is kept,
// the destructor puts each back (its bytes, the link it was, or its absence), so a change that
// fails half-way leaves nothing half done.
class FileChanges {
public:
    FileChanges() = default;
    ~FileChanges();
    FileChanges(const FileChanges&) = delete;
    FileChanges& operator=(const FileChanges&) = delete;

    // Remembers `path` as it is now, the first time it is named.
    void touch(const QString& path);
    // The change is complete: nothing is put back.
    void keep() { m_files.clear(); }

private:
    struct Before {
        QString path;
        bool existed = false;
        QString linkTarget;  // when it was a symbolic link
        QByteArray data;
    };
    std::vector<Before> m_files;
};

}  // namespace fw
