// The look follows the desktop's light or dark preference, read from the desktop portal (a
// portal of ours on a private session bus), until the user chooses one.
#include "app/desktop_color_scheme.h"
#include "settings/preferences.h"
#include "support/portal_test_server.h"
#include "support/private_bus.h"
#include "support/test_env.h"

#include <QDBusConnection>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace fw {
namespace {

using Scheme = DesktopColorScheme::Scheme;

const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

class DesktopColorSchemeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bus = std::make_unique<test::PrivateSessionBus>(); }
    static void TearDownTestSuite() { bus.reset(); }

    void SetUp() override {
        ASSERT_TRUE(bus->started()) << "dbus-daemon did not start";
        darkModeNotifier().setValue(false);
    }
    void TearDown() override {
        for (const QString& name : m_clients) {
            QDBusConnection::disconnectFromBus(name);
        }
    }

    // A connection of its own for each DesktopColorScheme.
    QDBusConnection client() {
        m_clients.append(QStringLiteral("desktop-look-client-%1").arg(m_clients.size()));
        return QDBusConnection::connectToBus(bus->address(), m_clients.back());
    }

    QStringList m_clients;
    static inline std::unique_ptr<test::PrivateSessionBus> bus;
    test::TempHome home;
};

TEST_F(DesktopColorSchemeTest, TheLookFollowsTheDesktopUntilTheUserChoosesOne) {
    for (const bool hasReadOne : {true, false}) {
        SCOPED_TRACE(hasReadOne ? "ReadOne" : "Read only");
        test::TempHome fresh;
        darkModeNotifier().setValue(false);
        test::PortalTestServer portal(bus->address(), hasReadOne);
        ASSERT_TRUE(portal.registered());
        portal.set(kGroup, kKey, QVariant::fromValue(1u));
        DesktopColorScheme desktop(client());
        followDesktopColorScheme(desktop);
        QSignalSpy heard(&desktop, &DesktopColorScheme::schemeChanged);

        // The desktop is dark at start.
        ASSERT_TRUE(heard.wait(5000));
        EXPECT_EQ(desktop.scheme(), Scheme::dark);
        EXPECT_TRUE(darkModeNotifier().value());
        EXPECT_FALSE(prefs::hasDarkModeChoice());  // followed, not stored

        // It turns light, then says it has no preference: the light look.
        portal.change(kGroup, kKey, QVariant::fromValue(2u));
        ASSERT_TRUE(heard.wait(5000));
        EXPECT_FALSE(darkModeNotifier().value());
        portal.change(kGroup, kKey, QVariant::fromValue(1u));
        ASSERT_TRUE(heard.wait(5000));
        EXPECT_TRUE(darkModeNotifier().value());
        portal.change(kGroup, kKey, QVariant::fromValue(0u));
        ASSERT_TRUE(heard.wait(5000));
        EXPECT_FALSE(darkModeNotifier().value());

        // Other settings are not the look.
        portal.change(kGroup, QStringLiteral("accent-color"), QVariant::fromValue(1u));
        portal.change(QStringLiteral("org.example"), kKey, QVariant::fromValue(1u));
        EXPECT_FALSE(heard.wait(300));
        EXPECT_FALSE(darkModeNotifier().value());

        // The user chose the light look ("Dark Mode Toggle" stores it): the desktop's
        // changes are heard but no longer followed.
        prefs::setDarkMode(false);
        portal.change(kGroup, kKey, QVariant::fromValue(1u));
        ASSERT_TRUE(heard.wait(5000));
        EXPECT_EQ(desktop.scheme(), Scheme::dark);
        EXPECT_FALSE(darkModeNotifier().value());
    }
}

TEST_F(DesktopColorSchemeTest, WithoutAPortalTheLookStaysAsItWas) {
    darkModeNotifier().setValue(true);
    DesktopColorScheme desktop(client());
    followDesktopColorScheme(desktop);
    QSignalSpy heard(&desktop, &DesktopColorScheme::schemeChanged);
    EXPECT_FALSE(heard.wait(500));
    EXPECT_FALSE(desktop.scheme().has_value());
    EXPECT_TRUE(darkModeNotifier().value());
    // Nor without a bus at all.
    DesktopColorScheme unconnected(QDBusConnection(QStringLiteral("no-such-connection")));
    EXPECT_FALSE(unconnected.scheme().has_value());
}

TEST(DesktopColorSchemeValueTest, OnlyTheThreeNumbersNameASchemeInAnyWrapping) {
    const auto wrapped = [](const QVariant& value) {
        return QVariant::fromValue(QDBusVariant(value));
    };
    struct Case {
        QVariant value;
        std::optional<Scheme> scheme;
    };
    const Case cases[] = {
        {QVariant::fromValue(0u), Scheme::noPreference},
        {QVariant::fromValue(1u), Scheme::dark},
        {QVariant::fromValue(2u), Scheme::light},
        {QVariant::fromValue(1), Scheme::dark},
        {wrapped(wrapped(QVariant::fromValue(1u))), Scheme::dark},
        {QVariant::fromValue(3u), std::nullopt},
        {QVariant::fromValue(-1), std::nullopt},
        {QVariant(QStringLiteral("1")), std::nullopt},
        {QVariant(true), std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesktopColorScheme::schemeOf(c.value), c.scheme)
            << qPrintable(c.value.typeName());
    }
}

}  // namespace
}  // namespace fw
