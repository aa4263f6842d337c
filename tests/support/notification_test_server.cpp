/*
 * Plays the desktop's notification daemon on a test bus. The constructor exports the object and
 * claims the service name; D-Bus calls then arrive as slot calls, which need a running event loop.
 * Notify and CloseNotification record what the client sent for the test to inspect, while
 * ActionInvoked and NotificationClosed travel the other way as exported signals.
 */
#include "support/notification_test_server.h"

#include <QTimer>

namespace fw::test {

namespace {
// Makes the connection name unique per server: connectToBus with a name already in use hands back
// the existing connection instead of opening another.
int serverCount = 0;
}

NotificationTestServer::NotificationTestServer(const QString& address, QStringList capabilities)
    : m_connectionName(QStringLiteral("notification-test-server-%1").arg(++serverCount)),
      m_capabilities(std::move(capabilities)) {
    m_clock.start();
    QDBusConnection connection = QDBusConnection::connectToBus(address, m_connectionName);
    // The name is claimed last, so a client that sees the service appear finds the object already
    // exported. The first step to fail leaves registered() false.
    m_registered = connection.isConnected() &&
                   connection.registerObject(
                       QStringLiteral("/org/freedesktop/Notifications"), this,
                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
                   connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

NotificationTestServer::~NotificationTestServer() {
    QDBusConnection connection(m_connectionName);
    connection.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    connection.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void NotificationTestServer::clear() {
    // Ids and the clock run on: after two calls and a clear() the next id is 3.
    m_calls.clear();
    m_closedByClient.clear();
}

QStringList NotificationTestServer::GetCapabilities() {
    return m_capabilities;
}

uint NotificationTestServer::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                    const QString& summary, const QString& body,
                                    const QStringList& actions, const QVariantMap& hints,
                                    int expireTimeout) {
    // A replacing call gets a new id too; replacesId is just recorded.
    const uint id = m_nextId++;
    m_calls.push_back({appName, appIcon, replacesId, summary, body, actions, hints, expireTimeout,
                       id, m_clock.elapsed()});
    // The action is copied into the timer's lambda, so a later invokeOnNotify() does not alter an
    // invocation already queued.
    if (m_invokeOnNotify) {
        // Right after the reply has gone out, as fast as a desktop could possibly be.
        QTimer::singleShot(0, this,
                           [this, id, action = *m_invokeOnNotify]() { invoke(id, action); });
    }
    return id;
}

void NotificationTestServer::CloseNotification(uint id) {
    m_closedByClient.push_back(id);
}

QString NotificationTestServer::GetServerInformation(QString& vendor, QString& version,
                                                     QString& specVersion) {
    // QtDBus sends the non-const reference parameters as further reply values after the returned
    // name.
    vendor = QStringLiteral("tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("notification-test-server");
}

}  // namespace fw::test
