#include "settings/preferences.h"
#include "support/test_env.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace fw {
namespace {

using namespace std::chrono_literals;

class PreferencesTest : public ::testing::Test {
protected:
    test::TempHome home;
    void SetUp() override { prefs::resetForTesting(); }
    void store(const char* key, const QVariant& value) {
        QSettings(prefs::filePath(), QSettings::IniFormat).setValue(QLatin1String(key), value);
    }
    QVariant stored(const char* key) {
        return QSettings(prefs::filePath(), QSettings::IniFormat).value(QLatin1String(key));
    }
};

TEST_F(PreferencesTest, DefaultsWhenNothingIsStored) {
    EXPECT_FALSE(prefs::loadDarkMode());
    EXPECT_FALSE(prefs::loadOpenMinimizedToSystemTray());
    prefs::loadNotificationSettings();
    EXPECT_EQ(notificationSettingsNotifier().value(), (NotificationSettings{true, 1000ms}));
    EXPECT_EQ(prefs::databaseVersion(), 1);
    EXPECT_TRUE(prefs::favourites().isEmpty());
    EXPECT_TRUE(prefs::filePath().endsWith(QStringLiteral("/config/forkwise/forkwise.conf")));
}

TEST_F(PreferencesTest, StoredDelaysAreCorrectedOnLoadButNotWrittenBack) {
    const std::pair<int, int> cases[] = {
        {0, 1000}, {-5, 1000}, {100, 250}, {9000, 5000}, {700, 700}};
    for (auto [storedMs, loadedMs] : cases) {
        store(prefs::kNotificationDebounceDelayMs, storedMs);
        prefs::loadNotificationSettings();
        EXPECT_EQ(notificationSettingsNotifier().value().debounceDelay,
                  std::chrono::milliseconds(loadedMs))
            << storedMs;
        EXPECT_EQ(stored(prefs::kNotificationDebounceDelayMs).toInt(), storedMs);
    }
}

TEST_F(PreferencesTest, SetDelayTruncatesClampsAndNotifiesBeforeWriting) {
    int notified = 0;
    Subscription listening =
        notificationSettingsNotifier().listen([&](const NotificationSettings&) { ++notified; });
    const std::pair<double, int> cases[] = {{100, 250}, {7000, 5000}, {300.9, 300}};
    for (auto [givenMs, storedMs] : cases) {
        prefs::setNotificationDebounceDelay(std::chrono::duration<double, std::milli>(givenMs));
        EXPECT_EQ(stored(prefs::kNotificationDebounceDelayMs).toInt(), storedMs) << givenMs;
        EXPECT_EQ(notificationSettingsNotifier().value().debounceDelay.count(), storedMs);
    }
    EXPECT_EQ(notified, 3);
    prefs::setNotificationDebounceEnabled(false);
    EXPECT_FALSE(notificationSettingsNotifier().value().debounceEnabled);
    EXPECT_EQ(notificationSettingsNotifier().value().debounceDelay.count(), 300);
    EXPECT_FALSE(stored(prefs::kNotificationDebounceEnabled).toBool());
}

TEST_F(PreferencesTest, OpenMinimisedIsReadOnceThenFollowsTheSetter) {
    store(prefs::kOpenMinimizedToSystemTray, true);
    EXPECT_TRUE(prefs::loadOpenMinimizedToSystemTray());
    store(prefs::kOpenMinimizedToSystemTray, false);  // not read again
    EXPECT_TRUE(prefs::loadOpenMinimizedToSystemTray());
    prefs::setOpenMinimizedToSystemTray(false);
    EXPECT_FALSE(prefs::loadOpenMinimizedToSystemTray());
    EXPECT_FALSE(openMinimizedToSystemTrayNotifier().value());
    prefs::setOpenMinimizedToSystemTray(true);
    EXPECT_TRUE(prefs::loadOpenMinimizedToSystemTray());
}

TEST_F(PreferencesTest, DarkModeAndListsPersist) {
    prefs::setDarkMode(true);
    EXPECT_TRUE(darkModeNotifier().value());
    darkModeNotifier().setValue(false);
    EXPECT_TRUE(prefs::loadDarkMode());
    EXPECT_TRUE(darkModeNotifier().value());
    prefs::setFavourites({QStringLiteral("Firefox:"), QStringLiteral("Google Chrome:Work")});
    EXPECT_EQ(prefs::favourites(), (QStringList{"Firefox:", "Google Chrome:Work"}));
    prefs::setFavourites({QStringLiteral("only")});
    EXPECT_EQ(prefs::favourites(), QStringList{QStringLiteral("only")});
}

}  // namespace
}  // namespace fw
