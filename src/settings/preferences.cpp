#include "settings/preferences.h"

#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace fw {

ValueNotifier<bool>& darkModeNotifier() {
    static auto* notifier = new ValueNotifier<bool>(false);
    return *notifier;
}

ValueNotifier<bool>& openMinimizedToSystemTrayNotifier() {
    static auto* notifier = new ValueNotifier<bool>(false);
    return *notifier;
}

ValueNotifier<NotificationSettings>& notificationSettingsNotifier() {
    static auto* notifier = new ValueNotifier<NotificationSettings>(NotificationSettings{});
    return *notifier;
}

namespace prefs {
namespace {

QSettings open() {
    return QSettings(filePath(), QSettings::IniFormat);
}

void write(const char* key, const QVariant& value) {
    QSettings settings = open();
    settings.setValue(QLatin1String(key), value);
    settings.sync();
}

std::optional<bool>& keptOpenMinimized() {
    static std::optional<bool> kept;
    return kept;
}

int clampDelay(long long ms) {
    return static_cast<int>(std::clamp<long long>(ms, kMinDebounceMs, kMaxDebounceMs));
}

}  // namespace

QString filePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/forkwise/forkwise.conf");
}

bool loadDarkMode() {
    const bool value = open().value(QLatin1String(kDarkMode), false).toBool();
    darkModeNotifier().setValue(value);
    return value;
}

void setDarkMode(bool value) {
    darkModeNotifier().setValue(value);
    write(kDarkMode, value);
}

bool loadOpenMinimizedToSystemTray() {
    auto& kept = keptOpenMinimized();
    if (!kept) {
        kept = open().value(QLatin1String(kOpenMinimizedToSystemTray), false).toBool();
        openMinimizedToSystemTrayNotifier().setValue(*kept);
    }
    return *kept;
}

void setOpenMinimizedToSystemTray(bool value) {
    openMinimizedToSystemTrayNotifier().setValue(value);
    write(kOpenMinimizedToSystemTray, value);
    keptOpenMinimized() = value;
}

void loadNotificationSettings() {
    QSettings settings = open();
    const bool enabled = settings.value(QLatin1String(kNotificationDebounceEnabled), true).toBool();
    bool ok = false;
    long long delay = settings.value(QLatin1String(kNotificationDebounceDelayMs)).toLongLong(&ok);
    if (!ok || delay < 1) {
        delay = 1000;
    }
    notificationSettingsNotifier().setValue(
        NotificationSettings{enabled, std::chrono::milliseconds(clampDelay(delay))});
}

void setNotificationDebounceEnabled(bool value) {
    auto& notifier = notificationSettingsNotifier();
    notifier.setValue(notifier.value().copyWith(std::nullopt, value));
    write(kNotificationDebounceEnabled, value);
}

void setNotificationDebounceDelay(std::chrono::duration<double, std::milli> delay) {
    // Whole milliseconds, truncated, then kept within the allowed spacing.
    const double ms = std::trunc(delay.count());
    const int clamped = clampDelay(
        std::isfinite(ms) ? static_cast<long long>(std::clamp(ms, -1e12, 1e12)) : kMaxDebounceMs);
    auto& notifier = notificationSettingsNotifier();
    notifier.setValue(notifier.value().copyWith(std::chrono::milliseconds(clamped)));
    write(kNotificationDebounceDelayMs, clamped);
}

QStringList favourites() {
    return open().value(QLatin1String(kFavourites)).toStringList();
}

void setFavourites(const QStringList& keys) {
    write(kFavourites, keys);
}

int databaseVersion() {
    bool ok = false;
    const int version = open().value(QLatin1String(kDatabaseVersion), 1).toInt(&ok);
    return ok ? version : 1;
}

void setDatabaseVersion(int version) {
    write(kDatabaseVersion, version);
}

void resetForTesting() {
    keptOpenMinimized().reset();
}

}  // namespace prefs
}  // namespace fw
