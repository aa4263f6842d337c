#include "browsers/browser_discover.h"
#include "browsers/browser_profiles_discover.h"
#include "browsers/browser_registration.h"
#include "browsers/escape_executable.h"
#include "browsers/gio_handler_channel.h"
#include "unit/browsers_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

QStringList names(const Browser& browser) {
    QStringList result;
    for (const BrowserProfile& profile : browser.profiles) {
        result.push_back(profile.name);
    }
    return result;
}

void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

Browser familyBrowser(const char* name, const char* desktopId = "",
                      QStringList path = {"/usr/bin/x"}) {
    HandlerInfo handler;
    handler.name = QString::fromUtf8(name);
    handler.desktopId = QString::fromUtf8(desktopId);
    handler.path = std::move(path);
    HandlerList list;
    list.handlers.push_back(handler);
    return getBrowsersFromHost(list).front();
}

TEST(BrowserFamilyTest, NamesAndDesktopIdsSelectTheFamilySettings) {
    test::TempHome home;
    struct Case {
        const char* name;
        const char* desktopId;
        QStringList path;
        QStringList profiles;
        std::optional<QString> profilesFile;
        std::optional<QString> profilesDirectory;
        bool isSelf;
    };
    const QString h = home.path();
    const QString config = home.configHome();
    const std::vector<Case> cases = {
        {"Mozilla Firefox",
         "",
         {"/x"},
         {"Default Profile"},
         "profiles.ini",
         h + "/.mozilla/firefox",
         false},
        {"Firefox",
         "",
         {"/x"},
         {"Default Profile"},
         "profiles.ini",
         h + "/.mozilla/firefox",
         false},
        {"Firefox ESR",
         "firefox-esr.desktop",
         {"/usr/lib/firefox-esr/firefox-esr"},
         {"Default Profile"},
         "profiles.ini",
         h + "/.mozilla/firefox",
         false},
        {"LibreWolf",
         "",
         {"/usr/bin/librewolf"},
         {"Default Profile"},
         "profiles.ini",
         h + "/.librewolf",
         false},
        {"Firefox Web Browser",
         "org.mozilla.firefox.desktop",
         {"flatpak", "run", "org.mozilla.firefox"},
         {"Default Profile"},
         "profiles.ini",
         h + "/.var/app/org.mozilla.firefox/.mozilla/firefox",
         false},
        {"Google Chrome",
         "",
         {"/x"},
         {"Default Profile", "Guest Profile"},
         "Local State",
         config + "/google-chrome",
         false},
        {"Chromium Web Browser",
         "chromium.desktop",
         {"/usr/bin/chromium"},
         {"Default Profile", "Guest Profile"},
         "Local State",
         config + "/chromium",
         false},
        {"Brave",
         "",
         {"/usr/bin/brave-browser"},
         {"Default Profile", "Guest Profile"},
         "Local State",
         config + "/BraveSoftware/Brave-Browser",
         false},
        {"Edge",
         "microsoft-edge.desktop",
         {"/x"},
         {"Default Profile", "Guest Profile"},
         "Local State",
         config + "/microsoft-edge",
         false},
        {"Vivaldi",
         "vivaldi-stable.desktop",
         {"/x"},
         {"Default Profile", "Guest Profile"},
         "Local State",
         config + "/vivaldi",
         false},
        // Only the exact names of the original platform count: another case or a shorter name is
        // unknown.
        {"google chrome", "", {"/x"}, {}, std::nullopt, std::nullopt, false},
        {"Google Chrom", "", {"/x"}, {}, std::nullopt, std::nullopt, false},
        {"Forkwise", "forkwise.desktop", {"/x"}, {}, std::nullopt, std::nullopt, true},
        {"Forkwise (dev)", "", {"/x"}, {}, std::nullopt, std::nullopt, true},
        {"My Forkwise", "", {"/x"}, {}, std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Browser browser = familyBrowser(c.name, c.desktopId, c.path);
        EXPECT_THAT(names(browser), ElementsAreArray(c.profiles));
        EXPECT_EQ(browser.profilesFile, c.profilesFile);
        EXPECT_EQ(browser.profilesDirectory, c.profilesDirectory);
        EXPECT_EQ(browser.isSelf, c.isSelf);
    }
}

TEST(BrowserFamilyTest, DefaultMarkerFollowsTheDefaultDesktopId) {
    HandlerList list;
    list.handlers = {{"A", {"/a"}, {}, 0, "a.desktop"},
                     {"B", {"/b"}, "/icons/b.png", 0, "b.desktop"}};
    list.defaultId = QStringLiteral("b.desktop");
    const auto browsers = getBrowsersFromHost(list);
    EXPECT_FALSE(browsers[0].defaultFor);
    EXPECT_EQ(browsers[1].defaultFor, QStringList{"https"});
    EXPECT_FALSE(browsers[0].icon);
    EXPECT_EQ(browsers[1].icon, QStringLiteral("/icons/b.png"));
    list.defaultId.reset();
    for (const Browser& browser : getBrowsersFromHost(list)) {
        EXPECT_FALSE(browser.defaultFor);
    }
    EXPECT_THAT(getBrowsersFromHost({}), IsEmpty());
}

TEST(ExecutableWordsTest, QuotingRoundTripsAndFieldCodesAreDropped) {
    const std::vector<QStringList> words = {
        {"/usr/bin/firefox"},
        {"/opt/my browsers/chrome"},
        {"/opt/it's \"quoted\" $HOME `x` \\ dir/b", "--flag=a b", "plain"},
        {"flatpak", "run", "--branch=stable", "org.mozilla.firefox"},
    };
    for (const QStringList& w : words) {
        EXPECT_EQ(splitExecutable(escapeExecutable(w)), w) << escapeExecutable(w).toStdString();
    }
    EXPECT_EQ(escapeExecutable(QStringLiteral("/opt/my browsers/chrome")),
              QStringLiteral("\"/opt/my browsers/chrome\""));
    EXPECT_EQ(splitExecutable(QStringLiteral("\"unbalanced")), QStringList{"\"unbalanced"});

    EXPECT_EQ(execWords(QStringLiteral("firefox %u")), QStringList{"firefox"});
    EXPECT_EQ(execWords(QStringLiteral("\"/opt/a b/chrome\" --x %U %i %c %k %f %F")),
              (QStringList{"/opt/a b/chrome", "--x"}));
    EXPECT_EQ(execWords(QStringLiteral("/usr/bin/flatpak run --file-forwarding org.x.Y @@u %U @@")),
              (QStringList{"/usr/bin/flatpak", "run", "--file-forwarding", "org.x.Y"}));
    EXPECT_EQ(execWords(QStringLiteral("prog --rate=100%%")), (QStringList{"prog", "--rate=100%"}));
    EXPECT_THAT(execWords(QStringLiteral("\"unbalanced %u")), IsEmpty());
    EXPECT_THAT(execWords(QString()), IsEmpty());

    // Our own registration's Exec line reads back as the program, whatever its path holds.
    for (const char* program : {"/usr/bin/forkwise", "/opt/it's \"a\" $b `c` \\ 100%/forkwise"}) {
        EXPECT_EQ(execWords(desktopExecLine(QString::fromUtf8(program))),
                  QStringList{QString::fromUtf8(program)});
    }
}

class ProfilesTest : public ::testing::Test {
protected:
    Browser chrome() {
        Browser browser = familyBrowser("Google Chrome");
        browser.profilesDirectory = dir.path() + QStringLiteral("/chrome");
        return browser;
    }
    Browser firefox() {
        Browser browser = familyBrowser("Firefox");
        browser.profilesDirectory = dir.path() + QStringLiteral("/firefox");
        return browser;
    }
    // Profile names after discovery, and what it wrote to the console.
    std::pair<QStringList, std::string> discover(Browser& browser) {
        ::testing::internal::CaptureStderr();
        discoverBrowserProfiles(browser);
        return {names(browser), ::testing::internal::GetCapturedStderr()};
    }
    QTemporaryDir dir;
};

TEST_F(ProfilesTest, ChromeLocalStateCases) {
    struct Case {
        const char* what;
        QByteArray localState;
        QStringList expected;
        bool consoleLine;
    };
    const std::vector<Case> cases = {
        {"order of profiles_order, unknown and nameless keys skipped",
         R"({"profile":{"info_cache":{"B":{"name":"Work"},"A":{"name":"Person"},"C":{},"D":{"name":3},"E":{"name":"Unlisted"}},
             "profiles_order":["A","B","C","D","Z",5]}})",
         {"Default Profile", "Guest Profile", "Person", "Work"},
         false},
        {"profiles_order as an object",
         R"({"profile":{"info_cache":{"A":{"name":"Person"}},"profiles_order":{"x":"A"}}})",
         {"Default Profile", "Guest Profile", "Person"},
         false},
        {"no profile section", R"({"browser":{}})", {"Default Profile", "Guest Profile"}, false},
        {"malformed JSON", R"({"profile": {)", {"Default Profile", "Guest Profile"}, true},
        {"top level not an object", R"([1,2])", {"Default Profile", "Guest Profile"}, true},
        {"picture address not text stops after earlier profiles",
         R"({"profile":{"info_cache":{"A":{"name":"Person"},"B":{"name":"Work","last_downloaded_gaia_picture_url_with_size":7},
             "C":{"name":"Later"}},"profiles_order":["A","B","C"]}})",
         {"Default Profile", "Guest Profile", "Person"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir.path() + QStringLiteral("/chrome/Local State"), c.localState);
        Browser browser = chrome();
        const auto [found, console] = discover(browser);
        EXPECT_THAT(found, ElementsAreArray(c.expected));
        EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), c.consoleLine ? 1 : 0)
            << console;
    }
    Browser browser = chrome();
    writeFile(
        dir.path() + QStringLiteral("/chrome/Local State"),
        R"({"profile":{"info_cache":{"Profile 1":{"name":"Work"}},"profiles_order":["Profile 1"]}})");
    discover(browser);
    ASSERT_EQ(browser.profiles.size(), 3u);
    EXPECT_EQ(browser.profiles[2].key, QStringLiteral("Profile 1"));
    EXPECT_EQ(browser.profiles[2].browserName, QStringLiteral("Google Chrome"));
    EXPECT_FALSE(browser.profiles[2].isDefault);
}

TEST_F(ProfilesTest, ChromeReadsLocalStateBesideTheProgramWhenTheFolderHasNone) {
    writeFile(dir.path() + QStringLiteral("/opt/chrome/Local State"),
              R"({"profile":{"info_cache":{"A":{"name":"Beside"}},"profiles_order":["A"]}})");
    Browser browser = chrome();
    browser.executable = escapeExecutable(dir.path() + QStringLiteral("/opt/chrome/chrome"));
    EXPECT_THAT(discover(browser).first, ElementsAre("Default Profile", "Guest Profile", "Beside"));

    Browser missing = chrome();  // neither file: one console line, the built-in profiles stay
    const auto [found, console] = discover(missing);
    EXPECT_THAT(found, ElementsAre("Default Profile", "Guest Profile"));
    EXPECT_THAT(console, HasSubstr("Local State"));
}

TEST_F(ProfilesTest, FirefoxProfilesIniCases) {
    struct Case {
        const char* what;
        QByteArray ini;
        QStringList expected;
        std::vector<bool> isDefault;
        bool consoleLine;
    };
    const std::vector<Case> cases = {
        {"general section skipped, file order kept",
         "[General]\nStartWithLastProfile=1\n\n[Profile1]\nName=Main\nIsRelative=1\nPath=a."
         "main\nDefault=1\n\n"
         "[Profile0]\nName=Dev\nIsRelative=1\nPath=b.dev\nDefault=true\n\n[InstallXYZ]\nDefault=a."
         "main\n",
         {"Default Profile", "Main", "Dev"},
         {false, true, false},
         false},
        {"no path or empty name adds nothing",
         "[Profile0]\nName=NoPath\n\n[Profile1]\nName=\nPath=x\n\n[profile2]\nName=Lower\nPath=y\n",
         {"Default Profile"},
         {false},
         false},
        {"malformed INI", "[Profile0\nName=Broken\n", {"Default Profile"}, {false}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir.path() + QStringLiteral("/firefox/profiles.ini"), c.ini);
        Browser browser = firefox();
        const auto [found, console] = discover(browser);
        EXPECT_THAT(found, ElementsAreArray(c.expected));
        std::vector<bool> defaults;
        for (const BrowserProfile& profile : browser.profiles) {
            defaults.push_back(profile.isDefault);
        }
        EXPECT_EQ(defaults, c.isDefault);
        EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), c.consoleLine ? 1 : 0)
            << console;
    }
    writeFile(dir.path() + QStringLiteral("/firefox/profiles.ini"),
              "[Profile0]\nName=Rel\nIsRelative=1\nPath=x "
              "y.rel\n[Profile1]\nName=Abs\nIsRelative=0\nPath=/srv/abs\n");
    Browser browser = firefox();
    discover(browser);
    ASSERT_EQ(browser.profiles.size(), 3u);
    EXPECT_EQ(browser.profiles[1].key, dir.path() + QStringLiteral("/firefox/x y.rel"));
    EXPECT_EQ(browser.profiles[2].key, QStringLiteral("/srv/abs"));
}

TEST_F(ProfilesTest, FirefoxResolversFallBackToTheProgramFolderAndMissingFilesAreQuiet) {
    Browser browser = firefox();
    browser.executable = escapeExecutable(dir.path() + QStringLiteral("/opt/firefox/firefox"));
    EXPECT_FALSE(ExecutableFirefoxProfilePathResolver().resolveProfilesIni(browser));
    const auto [found, console] = discover(browser);
    EXPECT_THAT(found, ElementsAre("Default Profile"));
    EXPECT_EQ(console, "");

    writeFile(dir.path() + QStringLiteral("/opt/firefox/profiles.ini"),
              "[Profile0]\nName=Beside\nPath=p\n");
    EXPECT_FALSE(DefaultFirefoxProfilePathResolver().resolveProfilesIni(browser));
    EXPECT_EQ(ExecutableFirefoxProfilePathResolver().resolveProfilesIni(browser),
              dir.path() + QStringLiteral("/opt/firefox/profiles.ini"));
    EXPECT_THAT(discover(browser).first, ElementsAre("Default Profile", "Beside"));
}

TEST_F(ProfilesTest, AProfileFileOfAnotherUserIsNotRead) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a file to another user";
    }
    const QString file = dir.path() + QStringLiteral("/firefox/profiles.ini");
    writeFile(file, "[Profile0]\nName=Planted\nPath=/tmp/planted\n");
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
    Browser browser = firefox();
    const auto [found, console] = discover(browser);
    EXPECT_THAT(found, ElementsAre("Default Profile"));
    EXPECT_THAT(console, HasSubstr("another user"));
}

}  // namespace
}  // namespace fw
