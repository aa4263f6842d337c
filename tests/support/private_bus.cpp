/*
 * Starts a dbus-daemon on a socket in a temporary directory and points the process environment at
 * it, then undoes both on destruction. The constructor returns early when a step fails, which
 * leaves the address empty and started() false.
 */
#include "support/private_bus.h"

#include <QFile>

namespace fw::test {

PrivateSessionBus::PrivateSessionBus() {
    // An unset variable stays distinct from an empty one, so the destructor can put back either
    // state.
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) {
        m_savedAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    file.write(
        QStringLiteral(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <type>session</type>\n"
            "  <listen>unix:dir=%1</listen>\n"
            "  <auth>EXTERNAL</auth>\n"
            "  <policy context=\"default\">\n"
            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n"
            "    <allow own=\"*\"/>\n"
            "  </policy>\n"
            "</busconfig>\n")
            .arg(m_dir.path())
            .toUtf8());
    // Flushes the configuration to disk before the daemon reads it.
    file.close();
    // Without forking, the daemon stays the direct child that m_daemon can stop, and its address
    // arrives on standard output.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config, QStringLiteral("--print-address"),
                    QStringLiteral("--nofork")});
    if (!m_daemon.waitForStarted(10000)) {
        return;
    }
    // Waits for a whole line, since the address could come in parts; ends early when 10 seconds
    // pass without output or the daemon exits.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) {
    }
    const QString address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (address.isEmpty()) {
        return;
    }
    m_address = address;
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
}

PrivateSessionBus::~PrivateSessionBus() {
    if (m_savedAddress) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", *m_savedAddress);
    } else {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        // Five seconds to exit by itself, then it is killed.
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
}

}  // namespace fw::test
