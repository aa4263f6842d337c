#include "app/desktop_color_scheme.h"

#include "settings/preferences.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace fw {

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
}  // namespace

DesktopColorScheme::DesktopColorScheme(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)) {
    if (!m_bus.isConnected()) {
        return;
    }
    // From the portal's owner only: QtDBus matches the sender against the name's owner.
    // QtDBus looks the slot's argument types up by name, which knows of QDBusVariant only once
    // it is registered; otherwise the connection fails until something else used the type.
    qRegisterMetaType<QDBusVariant>();
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    read("ReadOne");
}

void DesktopColorScheme::read(const char* method) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QString::fromLatin1(method));
    call << kGroup << kKey;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    const bool first = qstrcmp(method, "ReadOne") == 0;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, first]() {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        if (!reply.isError()) {
            take(reply.value().variant());
        } else if (first && reply.error().type() == QDBusError::UnknownMethod) {
            // Portals before ReadOne have only Read, which wraps the value once more.
            read("Read");
        }
    });
}

void DesktopColorScheme::onSettingChanged(const QString& group, const QString& key,
                                          const QDBusVariant& value) {
    if (group == kGroup && key == kKey) {
        take(value.variant());
    }
}

std::optional<DesktopColorScheme::Scheme> DesktopColorScheme::schemeOf(const QVariant& value) {
    QVariant inner = value;
    // Unwrapped down to the number (Read returns it in two variants), a few levels at most.
    for (int depth = 0; depth < 4 && inner.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth) {
        inner = inner.value<QDBusVariant>().variant();
    }
    // A 32-bit unsigned number; some desktops send it signed.
    const QMetaType type = inner.metaType();
    if (type != QMetaType::fromType<uint>() && type != QMetaType::fromType<int>()) {
        return std::nullopt;
    }
    const qlonglong number = inner.toLongLong();
    if (number < 0 || number > 2) {
        return std::nullopt;
    }
    return static_cast<Scheme>(number);
}

void DesktopColorScheme::take(const QVariant& value) {
    const std::optional<Scheme> scheme = schemeOf(value);
    if (!scheme) {
        return;
    }
    m_scheme = scheme;
    emit schemeChanged(*scheme);
}

void followDesktopColorScheme(DesktopColorScheme& desktop) {
    QObject::connect(
        &desktop, &DesktopColorScheme::schemeChanged, &desktop,
        [](DesktopColorScheme::Scheme scheme) {
            if (!prefs::hasDarkModeChoice()) {
                darkModeNotifier().setValue(scheme == DesktopColorScheme::Scheme::dark);
            }
        });
}

}  // namespace fw
