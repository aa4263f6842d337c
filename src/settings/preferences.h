#pragma once

#include "core/value_notifier.h"
#include "settings/preference_file.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace fw {

// Spacing of desktop notifications; an immutable value.
struct NotificationSettings {
    bool debounceEnabled = true;
    std::chrono::milliseconds debounceDelay{1000};

    NotificationSettings copyWith(std::optional<std::chrono::milliseconds> delay = std::nullopt,
                                  std::optional<bool> enabled = std::nullopt) const {
        return {enabled.value_or(debounceEnabled), delay.value_or(debounceDelay)};
    }
    bool operator==(const NotificationSettings&) const = default;
};

// How links are cleaned (link_cleaning.h): before the rules of each new link or only by the
// rules' "clean link", and the user's own tracking-argument names; whether every new short link
// is expanded (short_links.h) or only by the rules' "expand short link", and the user's own
// short-link hosts.
struct LinkCleaningSettings {
    bool beforeRules = false;
    QStringList extraArguments;
    bool expandShortLinks = false;
    QStringList extraShortLinkHosts = {};

    bool operator==(const LinkCleaningSettings&) const = default;
};

ValueNotifier<bool>& darkModeNotifier();
ValueNotifier<bool>& openMinimizedToSystemTrayNotifier();
ValueNotifier<NotificationSettings>& notificationSettingsNotifier();
ValueNotifier<LinkCleaningSettings>& linkCleaningNotifier();

// The key-value preference store: ~/.config/forkwise/forkwise.conf (INI, see PreferenceFile).
// Every reader and writer goes through these operations so the notifiers stay in step with the
// file. Loads never fail: an absent or unusable value reads as its default. Each set operation
// writes the file at once and throws PreferenceError when that fails; the notifier has then
// already taken the new value, as the user chose it.
namespace prefs {

inline constexpr auto kDarkMode = "darkMode";
inline constexpr auto kOpenMinimizedToSystemTray = "openMinimizedToSystemTray";
inline constexpr auto kNotificationDebounceEnabled = "notificationDebounceEnabled";
inline constexpr auto kNotificationDebounceDelayMs = "notificationDebounceDelayMs";
inline constexpr auto kFavourites = "favourites";
inline constexpr auto kDatabaseVersion = "databaseVersion";
inline constexpr auto kHomePage = "homePage";
inline constexpr auto kCleanLinksBeforeRules = "cleanLinksBeforeRules";
inline constexpr auto kExtraTrackingArguments = "extraTrackingArguments";
inline constexpr auto kExpandShortLinks = "expandShortLinks";
inline constexpr auto kExtraShortLinkHosts = "extraShortLinkHosts";

inline constexpr int kMinDebounceMs = 250;
inline constexpr int kMaxDebounceMs = 5000;

QString filePath();

bool loadDarkMode();
void setDarkMode(bool value);
// Whether the user chose the look (a dark-mode value is stored); until then it follows the
// desktop's.
bool hasDarkModeChoice();

// Reads the file once per process; later calls return the kept result.
bool loadOpenMinimizedToSystemTray();
void setOpenMinimizedToSystemTray(bool value);

void loadNotificationSettings();
void setNotificationDebounceEnabled(bool value);
void setNotificationDebounceDelay(std::chrono::duration<double, std::milli> delay);

void loadLinkCleaningSettings();
void setCleanLinksBeforeRules(bool value);
// Blank names are left out; the others are kept trimmed, each once, in their order.
void setExtraTrackingArguments(const QStringList& names);
void setExpandShortLinks(bool value);
// As for setExtraTrackingArguments; the hosts are kept in lower case.
void setExtraShortLinkHosts(const QStringList& hosts);

QStringList favourites();
// The same, but none when the preference is absent (never written, or its file lost).
std::optional<QStringList> storedFavourites();
void setFavourites(const QStringList& keys);

// The address of the project's home page, when one is set (a single, non-empty text).
std::optional<QString> homePage();

int databaseVersion();
void setDatabaseVersion(int version);

// Forgets the kept open-minimised result; for tests that switch preference files.
void resetForTesting();

}  // namespace prefs
}  // namespace fw
