#pragma once

#include "support/test_env.h"
#include "test_config.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <memory>
#include <vector>

namespace fw::test {

// The real binaries in a private HOME, XDG folders and runtime folder.
class E2eHome : public TempHome {
public:
    E2eHome();
    ~E2eHome();

    QProcessEnvironment environment() const;
    static QString binary(const QString& name) { return QStringLiteral(FW_BIN_DIR "/") + name; }

    // Starts `forkwise ARGS` and lets it run (it becomes or forwards to the main instance).
    QProcess* start(const QStringList& args);
    // Takes over a started process, to end it after the test.
    void adopt(std::unique_ptr<QProcess> process) { m_processes.push_back(std::move(process)); }
    // What a process from start() wrote to stderr so far.
    QString errorOutputOf(QProcess* process) const;
    // Runs `forkwise ARGS` to its end; returns the exit code (-1 when it did not end in time).
    int run(const QStringList& args, QString* errorOutput = nullptr, int timeoutMs = 15000);
    // Runs forkwisectl to its end.
    int ctl(const QStringList& args, QByteArray* output = nullptr);

    QString socketPath() const { return runtimeDir() + QStringLiteral("/forkwise/instance"); }
    // Waits until a main instance accepts connections.
    bool waitForMainInstance(int timeoutMs = 15000);
    // The stored link texts, oldest record first.
    QStringList storedUrls();

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// A private X server (Xvfb), so that windows are really shown; stopped with the test. The
// display stays empty when it could not start.
class XDisplay {
public:
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    const QString& display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

}  // namespace fw::test
