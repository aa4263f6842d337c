#pragma once

#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>
#include <QString>

#include <map>
#include <utility>

namespace fw::test {

// The desktop portal's Settings interface, ours, on the bus at `address`: answers Read and
// ReadOne from the settings it is given and sends SettingChanged when one changes. Without
// ReadOne it answers as portals before that method did.
class PortalTestServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit PortalTestServer(const QString& address, bool hasReadOne = true);
    ~PortalTestServer() override;
    bool registered() const { return m_registered; }

    // Sets a setting and tells the bus.
    void change(const QString& group, const QString& key, const QVariant& value);
    void set(const QString& group, const QString& key, const QVariant& value) {
        m_settings[{group, key}] = value;
    }

public slots:
    QDBusVariant ReadOne(const QString& group, const QString& key);
    QDBusVariant Read(const QString& group, const QString& key);

signals:
    void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    QString m_connectionName;
    bool m_hasReadOne;
    bool m_registered = false;
    std::map<std::pair<QString, QString>, QVariant> m_settings;
};

}  // namespace fw::test
