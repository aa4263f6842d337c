// The native-messaging host manifests that registration writes, so that the extension in
// extension/ may start forkwise-native-host, and nothing else may.

#include "browsers/native_messaging_hosts.h"
#include "unit/browsers_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace fw {
namespace {

// A file that can't be opened and one that holds no JSON object both come back as an empty object,
// so the callers' comparisons fail on missing values instead of crashing.
QJsonObject readJson(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

const QString kManifestName = QLatin1String(kNativeHostName) + QStringLiteral(".json");

TEST(NativeMessagingHostsTest, RegisterWritesAManifestForEachBrowserFoundAndUnregisterRemovesIt) {
    test::BrowserFixture fixture;
    const QString home = fixture.home();
    struct Case {
        QString browserFolder;  // made when `found`
        QString manifestFolder;
        bool firefox;
        bool found;
    };
    // The cases marked as not found matter as much as the others: they prove that registration
    // neither writes a manifest there nor makes the browser's folder.
    const Case cases[] = {
        {fixture.configHome() + "/chromium",
         fixture.configHome() + "/chromium/NativeMessagingHosts", false, true},
        {fixture.configHome() + "/google-chrome",
         fixture.configHome() + "/google-chrome/NativeMessagingHosts", false, false},
        {fixture.configHome() + "/vivaldi", fixture.configHome() + "/vivaldi/NativeMessagingHosts",
         false, true},
        {home + "/.mozilla", home + "/.mozilla/native-messaging-hosts", true, true},
        {home + "/.var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser",
         home + "/.var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser/"
                "NativeMessagingHosts",
         false, true},
        {home + "/.var/app/org.mozilla.firefox/.mozilla",
         home + "/.var/app/org.mozilla.firefox/.mozilla/native-messaging-hosts", true, false},
        {home + "/snap/firefox/common/.mozilla",
         home + "/snap/firefox/common/.mozilla/native-messaging-hosts", true, true},
        {home + "/snap/chromium/common/chromium",
         home + "/snap/chromium/common/chromium/NativeMessagingHosts", false, false},
    };
    // Only the browser's own folder is made here, so registration has to create the manifest
    // folder inside it. In ~/.mozilla that folder exists already, because the neighbour's file
    // below needs it.
    for (const Case& c : cases) {
        if (c.found) {
            ASSERT_TRUE(QDir().mkpath(c.browserFolder));
        }
    }
    // Another program's manifest beside ours stays through both.
    const QString other = home + QStringLiteral("/.mozilla/native-messaging-hosts/other.json");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(other).path()));
    {
        QFile file(other);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
    }

    ASSERT_EQ(fixture.forkwisectl({QStringLiteral("register")}).exitCode, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manifestFolder.toStdString());
        const QString path = c.manifestFolder + u'/' + kManifestName;
        ASSERT_EQ(QFile::exists(path), c.found);
        if (!c.found) {
            // The folder is what marks a browser as present here, so registration must not create
            // one for an absent browser.
            EXPECT_FALSE(QFileInfo::exists(c.browserFolder));
            continue;
        }
        const QJsonObject manifest = readJson(path);
        EXPECT_EQ(manifest.value("name").toString(), QLatin1String(kNativeHostName));
        EXPECT_EQ(manifest.value("type").toString(), QStringLiteral("stdio"));
        EXPECT_EQ(manifest.value("path").toString(),
                  QStringLiteral(FW_BIN_DIR "/forkwise-native-host"));
        // The extension is the only one allowed, under the key its browser family reads.
        const QJsonArray ours = c.firefox
                                    ? QJsonArray{QLatin1String(kFirefoxExtensionId)}
                                    : QJsonArray{QStringLiteral("chrome-extension://%1/")
                                                     .arg(QLatin1String(kChromiumExtensionId))};
        // The whole array is compared, so a second entry beside ours fails the test just as a
        // missing one does.
        EXPECT_EQ(manifest.value(c.firefox ? "allowed_extensions" : "allowed_origins").toArray(),
                  ours);
        EXPECT_FALSE(manifest.contains(c.firefox ? "allowed_origins" : "allowed_extensions"));
    }
    EXPECT_TRUE(QFileInfo(QStringLiteral(FW_BIN_DIR "/forkwise-native-host")).isExecutable());

    // Unregistering has to report success although some of the browsers never had a manifest.
    ASSERT_EQ(fixture.forkwisectl({QStringLiteral("unregister")}).exitCode, 0);
    for (const Case& c : cases) {
        EXPECT_FALSE(QFile::exists(c.manifestFolder + u'/' + kManifestName))
            << c.manifestFolder.toStdString();
    }
    EXPECT_TRUE(QFile::exists(other));
}

// The ids the manifests allow are the extension's own: Chromium's is derived from the public
// key the extension's manifest pins (the first 128 bits of its SHA-256, 0-f written as a-p).
TEST(NativeMessagingHostsTest, TheAllowedIdsAndHostNameAreTheExtensions) {
    const QString folder = QStringLiteral(FW_TEST_DATA_DIR "/../../extension/");
    const QJsonObject manifest = readJson(folder + QStringLiteral("manifest.json"));
    ASSERT_FALSE(manifest.isEmpty());
    EXPECT_EQ(manifest.value("manifest_version").toInt(), 3);
    // By default Qt skips characters that aren't base64, and a damaged key would then hash to some
    // other id. With this option the result is empty instead, and the next check names the real
    // cause.
    const QByteArray key = QByteArray::fromBase64(manifest.value("key").toString().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    ASSERT_FALSE(key.isEmpty());
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
    QString id;
    // 32 hex digits are 16 bytes, the 128 bits the id is made of. Each digit is read as a number
    // and added to the letter a: 0 gives a, 9 gives j and f gives p, so a digest that starts with
    // 3f gives an id that starts with dp.
    for (const char c : digest.left(32)) {
        id += QChar(u'a' + QByteArray(1, c).toInt(nullptr, 16));
    }
    EXPECT_EQ(id, QLatin1String(kChromiumExtensionId));
    // A level missing from this chain yields an empty object and in the end an empty string, which
    // fails the comparison.
    EXPECT_EQ(manifest.value("browser_specific_settings")
                  .toObject()
                  .value("gecko")
                  .toObject()
                  .value("id")
                  .toString(),
              QLatin1String(kFirefoxExtensionId));

    QFile background(folder + QStringLiteral("background.js"));
    ASSERT_TRUE(background.open(QIODevice::ReadOnly));
    // The line is matched as exact text, so a change to its spacing or quotes in background.js
    // fails this test even when the host name is still right.
    EXPECT_TRUE(
        background.readAll().contains(QByteArray("const HOST = \"") + kNativeHostName + "\";"));
}

}  // namespace
}  // namespace fw
