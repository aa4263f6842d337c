/*
 * Plays the desktop portal's Settings interface on a test bus, backed by a map keyed by group and
 * key. The constructor exports the object and claims the service name, after which reads arrive as
 * slot calls on the event loop. A test fills the map with set(), or uses change() to have clients
 * notified as well.
 */
#include "support/portal_test_server.h"

#include <QDBusConnection>
#include <QDBusError>

namespace fw::test {

namespace {
int serverCount = 0;
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
}  // namespace

PortalTestServer::PortalTestServer(const QString& address, bool hasReadOne)
    : m_connectionName(QStringLiteral("portal-test-server-%1").arg(++serverCount)),
      m_hasReadOne(hasReadOne) {
    QDBusConnection connection = QDBusConnection::connectToBus(address, m_connectionName);
    // Export comes before the name, so the service does not appear on the bus without its object.
    m_registered =
        connection.isConnected() &&
        connection.registerObject(
            kPath, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
        connection.registerService(kService);
}

PortalTestServer::~PortalTestServer() {
    QDBusConnection connection(m_connectionName);
    connection.unregisterService(kService);
    connection.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void PortalTestServer::change(const QString& group, const QString& key, const QVariant& value) {
    set(group, key, value);
    // Sent after the map is updated, so a client that reads in response to the signal gets the new
    // value.
    emit SettingChanged(group, key, QDBusVariant(value));
}

QDBusVariant PortalTestServer::ReadOne(const QString& group, const QString& key) {
    if (!m_hasReadOne) {
        // sendErrorReply comes from QDBusContext and is meaningful while a D-Bus call is being
        // served. It also marks the reply as handled, so the empty variant returned below is not
        // sent.
        sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method ReadOne"));
        return {};
    }
    const auto found = m_settings.find({group, key});
    if (found == m_settings.end()) {
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                       QStringLiteral("Requested setting not found"));
        return {};
    }
    return QDBusVariant(found->second);
}

QDBusVariant PortalTestServer::Read(const QString& group, const QString& key) {
    // There is no m_hasReadOne check here: Read answers in both modes, which gives clients a
    // fallback when ReadOne is refused.
    const auto found = m_settings.find({group, key});
    if (found == m_settings.end()) {
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                       QStringLiteral("Requested setting not found"));
        return {};
    }
    // Read wraps the value in one more variant.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(found->second)));
}

}  // namespace fw::test
