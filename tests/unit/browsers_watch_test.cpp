// The browser list follows the desktop's folders: real files in temporary XDG folders.
#include "browsers/browser_list.h"
#include "browsers/browser_list_watch.h"
#include "support/qt_print.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QSaveFile>
#include <QSignalSpy>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fw {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

void writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// As GIO and editors write mimeapps.list: a new file renamed over the old one.
void replaceFile(const QString& path, const QByteArray& data) {
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    ASSERT_TRUE(file.commit());
}

class BrowserListWatchTest : public ::testing::Test {
protected:
    BrowserListWatchTest() {
        writeFile(applications() + "/a.desktop", "[Desktop Entry]\n");
        writeFile(mimeapps(), "[Default Applications]\n");
        subscription = browsers.subscribe(nullptr, [this](const auto& list) {
            latest = list;
            listSizes.push_back(list.size());
        });
    }

    QString applications() const { return home.dataHome() + "/applications"; }
    QString mimeapps() const { return home.configHome() + "/mimeapps.list"; }

    // Discovery lists the entries of the user's applications folder, and what the default is.
    std::vector<Browser> discover() {
        std::vector<Browser> found;
        for (const QString& entry :
             QDir(applications()).entryList({"*.desktop"}, QDir::Files, QDir::Name)) {
            Browser browser;
            browser.name = entry;
            found.push_back(browser);
        }
        QFile file(mimeapps());
        if (!found.empty() && file.open(QIODevice::ReadOnly) && file.readAll().contains("https=")) {
            found.front().defaultFor = QStringList{"https"};
        }
        return found;
    }

    // Waits for the next list that `done` accepts.
    bool waitForList(const std::function<bool(const std::vector<Browser>&)>& done) {
        return test::processEventsUntil([&] { return latest && done(*latest); });
    }

    QStringList latestNames() const {
        QStringList names;
        for (const Browser& browser : latest.value_or(std::vector<Browser>{})) {
            names.append(browser.name);
        }
        return names;
    }

    test::TempHome home;
    std::atomic<int> discoveries = 0;
    BrowsersPubSubReplay browsers{[this] {
        ++discoveries;
        return discover();
    }};
    std::optional<std::vector<Browser>> latest;
    std::vector<std::size_t> listSizes;
    Subscription subscription;
};

TEST_F(BrowserListWatchTest, ANewDesktopEntryOrANewDefaultRefreshesTheList) {
    ASSERT_TRUE(waitForList([](const auto& list) { return list.size() == 1; }));
    BrowserListWatch watch(browsers, 50ms);
    EXPECT_TRUE(watch.watchedPaths().contains(applications()));
    EXPECT_TRUE(watch.watchedPaths().contains(mimeapps()));

    writeFile(applications() + "/b.desktop", "[Desktop Entry]\n");
    ASSERT_TRUE(waitForList([](const auto& list) { return list.size() == 2; }));
    EXPECT_THAT(latestNames(), ElementsAre("a.desktop", "b.desktop"));

    // Rewritten in place, then twice replaced: each change is seen, the watch of the file
    // is taken up again after each replacement.
    writeFile(mimeapps(), "[Default Applications]\nx-scheme-handler/https=a.desktop;\n");
    ASSERT_TRUE(waitForList([](const auto& list) { return list.front().defaultFor.has_value(); }));
    replaceFile(mimeapps(), "[Default Applications]\n");
    ASSERT_TRUE(waitForList([](const auto& list) { return !list.front().defaultFor; }));
    replaceFile(mimeapps(), "[Default Applications]\nx-scheme-handler/https=b.desktop;\n");
    ASSERT_TRUE(waitForList([](const auto& list) { return list.front().defaultFor.has_value(); }));

    // The screens kept their list all along: no empty list was published in between.
    EXPECT_THAT(listSizes, ::testing::Each(::testing::Gt(0u)));
}

// Flatpak exports its browsers' entries to a folder of its own, on the data folders or not.
TEST_F(BrowserListWatchTest, AnEntryThatFlatpakExportsRefreshesTheList) {
    const QString exports = home.dataHome() + "/flatpak/exports/share/applications";
    QDir().mkpath(exports);
    ASSERT_TRUE(waitForList([](const auto& list) { return list.size() == 1; }));
    BrowserListWatch watch(browsers, 50ms);
    EXPECT_TRUE(watch.watchedPaths().contains(exports));
    QSignalSpy rediscovered(&watch, &BrowserListWatch::rediscoveryStarted);
    writeFile(exports + "/org.example.Browser.desktop", "[Desktop Entry]\n");
    EXPECT_TRUE(test::processEventsUntil([&] { return rediscovered.count() == 1; }));
}

TEST_F(BrowserListWatchTest, OtherFilesOfTheConfigurationFolderAreNoReason) {
    ASSERT_TRUE(waitForList([](const auto&) { return true; }));
    BrowserListWatch watch(browsers, 50ms);
    QSignalSpy started(&watch, &BrowserListWatch::rediscoveryStarted);
    // A watch of our own tells when the folder's change has reached this process.
    QFileSystemWatcher folder({home.configHome()});
    QSignalSpy folderChanged(&folder, &QFileSystemWatcher::directoryChanged);
    writeFile(home.configHome() + "/other-program.conf", "x=1\n");
    ASSERT_TRUE(folderChanged.wait(5000));
    test::drainEvents();
    EXPECT_FALSE(watch.isSettling());

    replaceFile(mimeapps(), "[Default Applications]\nx-scheme-handler/https=a.desktop;\n");
    ASSERT_TRUE(started.wait(5000));
    EXPECT_EQ(started.count(), 1);
}

TEST(BrowserListRediscoverTest, StartsNoDiscoveryBeforeTheFirstSubscriber) {
    std::atomic<int> runs = 0;
    BrowsersPubSubReplay list([&]() {
        ++runs;
        return std::vector<Browser>{};
    });
    list.rediscover();
    EXPECT_FALSE(list.status().running);
    test::drainEvents();
    EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace fw
