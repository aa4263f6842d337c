#pragma once

// A private X display (Xvfb) with a system tray (trayer) on it and a session bus beside it, for
// benchmarks of the windowed programs: with a tray they can hide their window, as on a desktop.
// Without a bus, the first D-Bus use of every Qt program (the accessibility bridge, the tray
// icon) would fork it to look for a bus launcher, which no desktop session does, and a larger
// program pays more for the fork. Stopped on destruction.

#include "support/private_bus.h"

#include <QProcess>
#include <QThread>

#include <cstdio>

namespace fw::bench {

class BenchDisplay {
public:
    BenchDisplay() {
        if (!m_bus.started()) {
            std::fprintf(stderr, "could not start dbus-daemon\n");
            return;
        }
        // Xvfb picks a free display number and writes it to the given descriptor (its stdout).
        m_server.start(
            QStringLiteral("Xvfb"),
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
             QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
             QStringLiteral("tcp")});
        if (!m_server.waitForStarted() || !m_server.waitForReadyRead(10000)) {
            std::fprintf(stderr, "could not start Xvfb\n");
            return;
        }
        m_display = QStringLiteral(":") + QString::fromLatin1(m_server.readLine().trimmed());
        qputenv("DISPLAY", m_display.toUtf8());
        qputenv("QT_QPA_PLATFORM", "xcb");
        m_tray.start(QStringLiteral("trayer"),
                     {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                      QStringLiteral("right"), QStringLiteral("--widthtype"),
                      QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("200")});
        if (!m_tray.waitForStarted()) {
            std::fprintf(stderr, "could not start trayer\n");
            m_display.clear();
            return;
        }
        QThread::msleep(500);  // trayer claims the tray selection
    }

    ~BenchDisplay() {
        for (QProcess* process : {&m_tray, &m_server}) {
            process->terminate();
            process->waitForFinished();
        }
    }

    BenchDisplay(const BenchDisplay&) = delete;
    BenchDisplay& operator=(const BenchDisplay&) = delete;

    bool ok() const {
        return !m_display.isEmpty() && m_tray.state() == QProcess::Running && m_bus.started();
    }

private:
    fw::test::PrivateSessionBus m_bus;
    QProcess m_server;
    QProcess m_tray;
    QString m_display;
};

}  // namespace fw::bench
