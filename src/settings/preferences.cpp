/*
 * Keeps the user's choices in one INI file and mirrors some of them in process-wide notifiers. A
 * load reads the file, puts defaults in place of missing values and sets the notifier; a setter
 * with a notifier updates that first, then rereads the file, changes one key and saves. Until a
 * load or setter has run, a notifier holds only its built-in default. Favourites, home page and
 * database version have no notifier and are read from the file on each call.
 */
#include "settings/preferences.h"

#include <QStandardPaths>

#include <algorithm>
#include <climits>
#include <cmath>

namespace fw {

// Allocated once and never deleted, as are the notifiers below, so the reference stays valid even
// for code that runs while static objects are destroyed at exit.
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

ValueNotifier<LinkCleaningSettings>& linkCleaningNotifier() {
    static auto* notifier = new ValueNotifier<LinkCleaningSettings>(LinkCleaningSettings{});
    return *notifier;
}

namespace prefs {
namespace {

// Trims before comparing and keeps the first of equal names; letter case counts, so " a", "", "a",
// "A" become "a", "A".
QStringList cleanNames(const QStringList& names) {
    QStringList kept;
    for (const QString& name : names) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty() && !kept.contains(trimmed)) {
            kept.append(trimmed);
        }
    }
    return kept;
}

PreferenceFile read() {
    return PreferenceFile::load(filePath());
}

// The file is read again before each write, so that keys written by another process in the
// meantime are kept.
template <typename Change>
void write(Change change) {
    const QString path = filePath();
    PreferenceFile file = PreferenceFile::load(path);
    change(file);
    file.save(path);
}

// Empty means not read yet, which a plain bool could not tell from a stored false.
std::optional<bool>& keptOpenMinimized() {
    static std::optional<bool> kept;
    return kept;
}

// Clamps before narrowing, so the cast to int cannot lose anything: 100 gives 250 and 9000 gives
// 5000.
int clampDelay(long long ms) {
    return static_cast<int>(std::clamp<long long>(ms, kMinDebounceMs, kMaxDebounceMs));
}

}  // namespace

QString filePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/forkwise/forkwise.conf");
}

bool loadDarkMode() {
    const bool value = read().boolean(kDarkMode).value_or(false);
    darkModeNotifier().setValue(value);
    return value;
}

void setDarkMode(bool value) {
    darkModeNotifier().setValue(value);
    write([&](PreferenceFile& file) { file.setBoolean(kDarkMode, value); });
}

bool hasDarkModeChoice() {
    return read().boolean(kDarkMode).has_value();
}

bool loadOpenMinimizedToSystemTray() {
    auto& kept = keptOpenMinimized();
    if (!kept) {
        kept = read().boolean(kOpenMinimizedToSystemTray).value_or(false);
        openMinimizedToSystemTrayNotifier().setValue(*kept);
    }
    return *kept;
}

void setOpenMinimizedToSystemTray(bool value) {
    openMinimizedToSystemTrayNotifier().setValue(value);
    write([&](PreferenceFile& file) { file.setBoolean(kOpenMinimizedToSystemTray, value); });
    // Reached only when the write did not throw. From here on loads return this value without
    // reading the file, even if none ran before.
    keptOpenMinimized() = value;
}

void loadNotificationSettings() {
    const PreferenceFile file = read();
    const bool enabled = file.boolean(kNotificationDebounceEnabled).value_or(true);
    qint64 delay = file.integer(kNotificationDebounceDelayMs).value_or(1000);
    // Zero and negative delays count as unusable and give the default, not the minimum: 0 becomes
    // 1000, while 100 passes here and is raised to 250 below.
    if (delay < 1) {
        delay = 1000;
    }
    notificationSettingsNotifier().setValue(
        NotificationSettings{enabled, std::chrono::milliseconds(clampDelay(delay))});
}

void setNotificationDebounceEnabled(bool value) {
    auto& notifier = notificationSettingsNotifier();
    // copyWith takes the delay first; nullopt there keeps the notifier's current delay, which is
    // the stored one only once the settings have been loaded.
    notifier.setValue(notifier.value().copyWith(std::nullopt, value));
    write([&](PreferenceFile& file) { file.setBoolean(kNotificationDebounceEnabled, value); });
}

void setNotificationDebounceDelay(std::chrono::duration<double, std::milli> delay) {
    // Whole milliseconds, truncated, then kept within the allowed spacing.
    const double ms = std::trunc(delay.count());
    // Converting a double beyond the range of long long is undefined, so the value is bounded
    // first, and infinities and NaN go straight to the maximum. For example, 999.9 is stored as
    // 999, and 249.9 is cut to 249 and raised to 250.
    const int clamped = clampDelay(
        std::isfinite(ms) ? static_cast<long long>(std::clamp(ms, -1e12, 1e12)) : kMaxDebounceMs);
    auto& notifier = notificationSettingsNotifier();
    notifier.setValue(notifier.value().copyWith(std::chrono::milliseconds(clamped)));
    write([&](PreferenceFile& file) { file.setInteger(kNotificationDebounceDelayMs, clamped); });
}

void loadLinkCleaningSettings() {
    // One read serves all four values, so they come from the same state of the file.
    const PreferenceFile file = read();
    // The values follow the field order of LinkCleaningSettings; the two booleans and the two
    // lists would swap unnoticed if that order changed.
    linkCleaningNotifier().setValue(
        {file.boolean(kCleanLinksBeforeRules).value_or(false),
         cleanNames(file.textList(kExtraTrackingArguments).value_or(QStringList())),
         file.boolean(kExpandShortLinks).value_or(false),
         cleanNames(file.textList(kExtraShortLinkHosts).value_or(QStringList()))});
}

void setCleanLinksBeforeRules(bool value) {
    auto& notifier = linkCleaningNotifier();
    // Changes one field in a copy of the whole value, so the other three stay as they are and
    // listeners get one complete setting.
    LinkCleaningSettings settings = notifier.value();
    settings.beforeRules = value;
    notifier.setValue(std::move(settings));
    write([&](PreferenceFile& file) { file.setBoolean(kCleanLinksBeforeRules, value); });
}

void setExpandShortLinks(bool value) {
    auto& notifier = linkCleaningNotifier();
    LinkCleaningSettings settings = notifier.value();
    settings.expandShortLinks = value;
    notifier.setValue(std::move(settings));
    write([&](PreferenceFile& file) { file.setBoolean(kExpandShortLinks, value); });
}

void setExtraShortLinkHosts(const QStringList& hosts) {
    // Lowered before cleanNames, whose comparison minds letter case: "T.example" and "t.example "
    // end up as the single host "t.example".
    QStringList lowered;
    for (const QString& host : hosts) {
        lowered.append(host.toLower());
    }
    const QStringList kept = cleanNames(lowered);
    auto& notifier = linkCleaningNotifier();
    LinkCleaningSettings settings = notifier.value();
    settings.extraShortLinkHosts = kept;
    notifier.setValue(std::move(settings));
    write([&](PreferenceFile& file) { file.setTextList(kExtraShortLinkHosts, kept); });
}

void setExtraTrackingArguments(const QStringList& names) {
    // Letter case is kept here, unlike for hosts, so "Ref" and "ref" remain two names.
    const QStringList kept = cleanNames(names);
    auto& notifier = linkCleaningNotifier();
    LinkCleaningSettings settings = notifier.value();
    settings.extraArguments = kept;
    notifier.setValue(std::move(settings));
    write([&](PreferenceFile& file) { file.setTextList(kExtraTrackingArguments, kept); });
}

QStringList favourites() {
    return storedFavourites().value_or(QStringList());
}

std::optional<QStringList> storedFavourites() {
    return read().textList(kFavourites);
}

void setFavourites(const QStringList& keys) {
    write([&](PreferenceFile& file) { file.setTextList(kFavourites, keys); });
}

std::optional<QString> homePage() {
    const std::optional<QStringList> value = read().textList(kHomePage);
    // A value that reads as several texts is refused as a whole; its first part is not taken for
    // the address.
    if (!value || value->size() != 1 || value->constFirst().trimmed().isEmpty()) {
        return std::nullopt;
    }
    return value->constFirst().trimmed();
}

int databaseVersion() {
    const qint64 version = read().integer(kDatabaseVersion).value_or(1);
    // Checked before the cast, which would otherwise wrap: 4294967298 would turn into 2, but reads
    // as 1, like an absent version.
    return version >= INT_MIN && version <= INT_MAX ? static_cast<int>(version) : 1;
}

void setDatabaseVersion(int version) {
    write([&](PreferenceFile& file) { file.setInteger(kDatabaseVersion, version); });
}

void resetForTesting() {
    // Only the kept result is dropped; the notifiers hold their values until the next load or
    // setter.
    keptOpenMinimized().reset();
}

}  // namespace prefs
}  // namespace fw
