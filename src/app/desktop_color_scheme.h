#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

#include <optional>

namespace fw {

// The desktop's light or dark preference ("org.freedesktop.appearance" "color-scheme"), read
// from the desktop portal's settings on the given bus and followed while it changes. Without a
// portal nothing is ever reported, and the program keeps its own look.
class DesktopColorScheme : public QObject {
    Q_OBJECT
public:
    enum class Scheme { noPreference = 0, dark = 1, light = 2 };

    explicit DesktopColorScheme(QDBusConnection bus, QObject* parent = nullptr);

    // None until the portal answered, and where there is none.
    std::optional<Scheme> scheme() const { return m_scheme; }

    // The scheme a setting's value names (a number, possibly wrapped in variants, as the
    // portal's Read returns it); none for anything else.
    static std::optional<Scheme> schemeOf(const QVariant& value);

signals:
    // Once the first answer arrives, and on every change after.
    void schemeChanged(fw::DesktopColorScheme::Scheme scheme);

private slots:
    // QtDBus delivers bus signals to slots named by text only.
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void read(const char* method);
    void take(const QVariant& value);

    QDBusConnection m_bus;
    std::optional<Scheme> m_scheme;
};

// Dark mode follows the desktop's preference until the user chooses the look ("Dark Mode
// Toggle", which stores the choice); a desktop without a preference gets the light look.
void followDesktopColorScheme(DesktopColorScheme& desktop);

}  // namespace fw
