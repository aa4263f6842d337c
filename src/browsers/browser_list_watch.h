#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>

namespace fw {

class BrowsersPubSubReplay;

// Discovers the browsers again when the desktop's list of them may have changed: a .desktop
// entry added, changed or removed in one of the application folders, or a default chosen in
// mimeapps.list. A burst of changes (a package install) leads to one discovery, `settle` after
// the last change. The folders are the XDG ones and packagedApplicationFolders() at
// construction.
class BrowserListWatch : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSettle{1000};

    explicit BrowserListWatch(BrowsersPubSubReplay& browsers,
                              std::chrono::milliseconds settle = kSettle,
                              QObject* parent = nullptr);
    ~BrowserListWatch() override;

    // What is watched now, and whether a discovery is due, for tests.
    QStringList watchedPaths() const;
    bool isSettling() const { return m_settle.isActive(); }

signals:
    // A discovery was asked for.
    void rediscoveryStarted();

private:
    void watchWhatExists();
    void onDirectoryChanged(const QString& path);
    void onSettled();
    QString mimeappsFingerprint() const;

    BrowsersPubSubReplay& m_browsers;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QStringList m_applicationFolders;
    QStringList m_mimeappsFiles;
    QString m_mimeappsState;
};

}  // namespace fw
