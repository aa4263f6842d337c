#include "browsers/browser_list_watch.h"

#include "browsers/browser_list.h"
#include "browsers/browser_registration.h"
#include "browsers/gio_handler_channel.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace fw {

namespace {

QStringList applicationFolders() {
    QStringList folders = {userApplicationsFolder()};
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty()) {
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    }
    for (const QString& dir : dataDirs.split(u':', Qt::SkipEmptyParts)) {
        folders.append(QDir(dir).filePath(QStringLiteral("applications")));
    }
    folders += packagedApplicationFolders();
    folders.removeDuplicates();
    return folders;
}

// The user's mimeapps.list and the desktop-specific ones read before it.
QStringList mimeappsFiles() {
    const QString general = userMimeappsListFile();
    const QString folder = QFileInfo(general).path();
    QStringList files;
    const QString desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toLower();
    for (const QString& desktop : desktops.split(u':', Qt::SkipEmptyParts)) {
        files.append(QDir(folder).filePath(desktop + QStringLiteral("-mimeapps.list")));
    }
    files.append(general);
    return files;
}

}  // namespace

BrowserListWatch::BrowserListWatch(BrowsersPubSubReplay& browsers, std::chrono::milliseconds settle,
                                   QObject* parent)
    : QObject(parent),
      m_browsers(browsers),
      m_applicationFolders(applicationFolders()),
      m_mimeappsFiles(mimeappsFiles()) {
    m_settle.setSingleShot(true);
    m_settle.setInterval(settle);
    connect(&m_settle, &QTimer::timeout, this, &BrowserListWatch::onSettled);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this]() { m_settle.start(); });
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this,
            &BrowserListWatch::onDirectoryChanged);
    m_mimeappsState = mimeappsFingerprint();
    watchWhatExists();
}

BrowserListWatch::~BrowserListWatch() = default;

QStringList BrowserListWatch::watchedPaths() const {
    return m_watcher.files() + m_watcher.directories();
}

void BrowserListWatch::watchWhatExists() {
    QStringList paths;
    for (const QString& folder : m_applicationFolders) {
        paths.append(folder);
    }
    for (const QString& file : m_mimeappsFiles) {
        // The folder too: an editor or GIO replaces the file by renaming a new one over it,
        // which ends the watch of the old file, and a file that does not exist yet cannot be
        // watched at all.
        paths.append(QFileInfo(file).path());
        paths.append(file);
    }
    paths.removeDuplicates();
    const QStringList watched = watchedPaths();
    QStringList missing;
    for (const QString& path : paths) {
        if (!watched.contains(path) && QFileInfo::exists(path)) {
            missing.append(path);
        }
    }
    if (!missing.isEmpty()) {
        m_watcher.addPaths(missing);
    }
}

QString BrowserListWatch::mimeappsFingerprint() const {
    QString state;
    for (const QString& file : m_mimeappsFiles) {
        const QFileInfo info(file);
        state +=
            info.exists()
                ? QStringLiteral("%1:%2:%3;")
                      .arg(info.lastModified().toMSecsSinceEpoch())
                      .arg(info.size())
                      .arg(info.fileTime(QFileDevice::FileMetadataChangeTime).toMSecsSinceEpoch())
                : QStringLiteral("-;");
    }
    return state;
}

void BrowserListWatch::onDirectoryChanged(const QString& path) {
    if (m_applicationFolders.contains(path)) {
        m_settle.start();
        return;
    }
    // The configuration folder holds many other programs' files: only a change of a
    // mimeapps.list counts.
    const QString state = mimeappsFingerprint();
    if (state != m_mimeappsState) {
        m_mimeappsState = state;
        m_settle.start();
    }
}

void BrowserListWatch::onSettled() {
    m_mimeappsState = mimeappsFingerprint();
    // Files replaced since, and folders made since (the first registration makes the user's
    // applications folder), are watched from now on.
    watchWhatExists();
    m_browsers.rediscover();
    emit rediscoveryStarted();
}

}  // namespace fw
