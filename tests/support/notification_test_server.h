#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace fw::test {

// A notification server of ours on the bus at `address`: records every Notify call, answers
// with increasing ids and can send ActionInvoked and NotificationClosed like a desktop would.
class NotificationTestServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString appName;
        QString appIcon;
        uint replacesId = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        uint id = 0;
        qint64 receivedMs = 0;  // since the server started
    };

    explicit NotificationTestServer(const QString& address,
                                    QStringList capabilities = {QStringLiteral("actions"),
                                                                QStringLiteral("body"),
                                                                QStringLiteral("body-markup")});
    ~NotificationTestServer() override;
    bool registered() const { return m_registered; }

    const std::vector<Call>& calls() const { return m_calls; }
    std::vector<uint> closed() const { return m_closedByClient; }
    void clear();
    // Answers the next Notify calls and then, right after the reply, invokes `action` on them.
    void invokeOnNotify(std::optional<QString> action) { m_invokeOnNotify = std::move(action); }
    void invoke(uint id, const QString& action) { emit ActionInvoked(id, action); }
    void close(uint id, uint reason) { emit NotificationClosed(id, reason); }

public slots:
    QStringList GetCapabilities();
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

signals:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    QString m_connectionName;
    QStringList m_capabilities;
    std::vector<Call> m_calls;
    std::vector<uint> m_closedByClient;
    std::optional<QString> m_invokeOnNotify;
    uint m_nextId = 1;
    QElapsedTimer m_clock;
    bool m_registered = false;
};

}  // namespace fw::test
