/*
 * Checks how handlers reported by the desktop become browsers with a name, family settings and
 * profiles, and how those profiles are then read from disk. getBrowsersFromHost builds the
 * entries; discoverBrowserProfiles adds what it finds in profilesDirectory, or else beside the
 * program, to the built-in profiles and puts a private window last. Most tests are tables that
 * write files below a temporary folder and then run discovery on a new browser. An unusable
 * profile list costs one line on stderr and leaves the built-in profiles, while a missing list is
 * silent.
 */
#include "browsers/browser_discover.h"
#include "browsers/browser_profiles_discover.h"
#include "browsers/browser_registration.h"
#include "browsers/escape_executable.h"
#include "browsers/gio_handler_channel.h"
#include "unit/browsers_fixture.h"
#include "unit/profile_group_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Includes the private window once discovery has run; the fixture's discover() takes it off again.
QStringList names(const Browser& browser) {
    QStringList result;
    for (const BrowserProfile& profile : browser.profiles) {
        result.push_back(profile.name);
    }
    return result;
}

// Opening for writing truncates, so a table can reuse one path for case after case, and the file
// is closed on return, before discovery reads it. A failed ASSERT here leaves only this helper:
// the test is marked failed, but its caller goes on.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Goes through getBrowsersFromHost instead of filling a Browser by hand, so the family settings
// are the ones real handlers would get. An empty desktopId leaves the family to be told by the
// name and the path.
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
    // Has to exist before any browser is built, since the expected folders lie below it. It holds
    // no profile lists, so the table shows the folders chosen when there is nothing to find.
    test::TempHome home;
    struct Case {
        const char* name;
        const char* desktopId;
        QStringList path;
        QStringList profiles;
        // Empty for a program of no known family, which then has no folder and no built-in
        // profiles either.
        std::optional<QString> profilesFile;
        std::optional<QString> profilesDirectory;
        // Whether the handler is this application itself: "Forkwise" and "Forkwise (dev)" count,
        // "My Forkwise" does not.
        bool isSelf;
    };
    const QString h = home.path();
    const QString config = home.configHome();
    // Some rows are known by their name alone, others need the desktop id or the path, as "Edge"
    // does with microsoft-edge.desktop. The flatpak row shows that packaging moves the folder: the
    // same family then reads below ~/.var/app/org.mozilla.firefox.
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
        // Names the table row in every failure message below, which would otherwise point at the
        // same line for all of them.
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
    // A has no icon and must end up without one, while B's path is carried over unchanged.
    list.handlers = {{"A", {"/a"}, {}, 0, "a.desktop"},
                     {"B", {"/b"}, "/icons/b.png", 0, "b.desktop"}};
    list.defaultId = QStringLiteral("b.desktop");
    const auto browsers = getBrowsersFromHost(list);
    EXPECT_FALSE(browsers[0].defaultFor);
    // The mark is a list of schemes, here only https, and it is absent, not empty, on browsers
    // that are not the default.
    EXPECT_EQ(browsers[1].defaultFor, QStringList{"https"});
    EXPECT_FALSE(browsers[0].icon);
    EXPECT_EQ(browsers[1].icon, QStringLiteral("/icons/b.png"));
    // Without a known default no browser is marked, not even the one marked before.
    list.defaultId.reset();
    for (const Browser& browser : getBrowsersFromHost(list)) {
        EXPECT_FALSE(browser.defaultFor);
    }
    EXPECT_THAT(getBrowsersFromHost({}), IsEmpty());
}

TEST(BrowserFamilyTest, ALaterEntryOfATakenNameIsToldApartByItsPackaging) {
    // Four handlers share one name and differ in path and desktop id; the fifth has a name of its
    // own and must keep it wherever it stands.
    const HandlerInfo native{"Firefox", {"/usr/bin/firefox"}, {}, 0, "firefox.desktop"};
    const HandlerInfo flatpak{"Firefox",
                              {"/usr/bin/flatpak", "run", "org.mozilla.firefox"},
                              {},
                              0,
                              "org.mozilla.firefox.desktop"};
    const HandlerInfo snap{"Firefox", {"/snap/bin/firefox"}, {}, 0, "firefox_firefox.desktop"};
    const HandlerInfo esr{"Firefox", {"/usr/bin/firefox-esr"}, {}, 0, "firefox-esr.desktop"};
    const HandlerInfo other{"Chromium", {"/usr/bin/chromium"}, {}, 0, "chromium.desktop"};
    struct Case {
        const char* name;
        std::vector<HandlerInfo> handlers;
        // The expected name of each handler, in the order of the handlers.
        std::vector<const char*> names;
    };
    // Names are given in list order. In the numbered row the native entry takes "Firefox", the
    // flatpaks become "(Flatpak)" and "(Flatpak 2)", and the two without a packaging word count
    // from 2: "(2)", "(3)". In the last row a handler really called "Firefox (Flatpak)" holds that
    // name, so the flatpak has to move on to "(Flatpak 2)".
    const std::vector<Case> cases = {
        {"distinct names stay", {native, other}, {"Firefox", "Chromium"}},
        {"the first keeps the plain name", {flatpak, native}, {"Firefox", "Firefox (2)"}},
        {"packaging names the later ones",
         {native, flatpak, snap, other},
         {"Firefox", "Firefox (Flatpak)", "Firefox (Snap)", "Chromium"}},
        {"numbered while still taken",
         {native, flatpak, flatpak, esr, esr},
         {"Firefox", "Firefox (Flatpak)", "Firefox (Flatpak 2)", "Firefox (2)", "Firefox (3)"}},
        {"a name taken by a suffix of its own",
         {native, {"Firefox (Flatpak)", {"/usr/bin/other"}, {}, 0, "other.desktop"}, flatpak},
         {"Firefox", "Firefox (Flatpak)", "Firefox (Flatpak 2)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandlerList list;
        list.handlers = c.handlers;
        const std::vector<Browser> browsers = getBrowsersFromHost(list);
        QStringList got;
        for (const Browser& browser : browsers) {
            // Pushed before the check below, which uses got.size() - 1 as the index of this
            // browser's handler. That check leaves out the handler whose own name is already
            // "Firefox (Flatpak)".
            got.push_back(browser.name);
            // The family is still known by the desktop's name, and the profiles belong to the
            // browser by its new name.
            if (browser.name.startsWith(QLatin1String("Firefox (")) &&
                c.handlers[got.size() - 1].name == u"Firefox") {
                EXPECT_EQ(browser.profilesFile, QStringLiteral("profiles.ini"))
                    << browser.name.toStdString();
                for (const BrowserProfile& profile : browser.profiles) {
                    EXPECT_EQ(profile.browserName, browser.name);
                }
            }
        }
        EXPECT_THAT(got, ElementsAreArray(c.names));
    }
}

TEST(ExecutableWordsTest, QuotingRoundTripsAndFieldCodesAreDropped) {
    // The words hold spaces, both kinds of quotes, a dollar sign, backticks and a backslash, so
    // escaping too little or unescaping too much breaks the round trip.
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
    // An unclosed quote leaves the text whole, as a single word. execWords is stricter and returns
    // no words for such a line, as checked further down.
    EXPECT_EQ(splitExecutable(QStringLiteral("\"unbalanced")), QStringList{"\"unbalanced"});

    EXPECT_EQ(execWords(QStringLiteral("firefox %u")), QStringList{"firefox"});
    // Every field code disappears without leaving an empty word behind, and the quoted path stays
    // one word despite its space.
    EXPECT_EQ(execWords(QStringLiteral("\"/opt/a b/chrome\" --x %U %i %c %k %f %F")),
              (QStringList{"/opt/a b/chrome", "--x"}));
    // The "@@u" and "@@" markers around the field code are dropped with it, while the
    // --file-forwarding option itself stays.
    EXPECT_EQ(execWords(QStringLiteral("/usr/bin/flatpak run --file-forwarding org.x.Y @@u %U @@")),
              (QStringList{"/usr/bin/flatpak", "run", "--file-forwarding", "org.x.Y"}));
    // A doubled percent sign is a literal one, not a field code, so "100%%" reads back as "100%".
    EXPECT_EQ(execWords(QStringLiteral("prog --rate=100%%")), (QStringList{"prog", "--rate=100%"}));
    EXPECT_THAT(execWords(QStringLiteral("\"unbalanced %u")), IsEmpty());
    EXPECT_THAT(execWords(QString()), IsEmpty());

    // Our own registration's Exec line reads back as the program, whatever its path holds.
    for (const char* program : {"/usr/bin/forkwise", "/opt/it's \"a\" $b `c` \\ 100%/forkwise"}) {
        // The second path holds quotes, a dollar sign, backticks, a backslash and a percent sign,
        // so writer and reader must agree on quoting as well as on the sign that begins field
        // codes.
        EXPECT_EQ(execWords(desktopExecLine(QString::fromUtf8(program))),
                  QStringList{QString::fromUtf8(program)});
    }
}

// Gives each test a temporary folder and browsers of the two families whose profilesDirectory
// points into it, so discovery looks there and not below the user's home. The subfolders are not
// created here; a test that wants a profile list writes it first. Each call of chrome() or
// firefox() returns a new browser holding only its built-in profiles.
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
    // Profile names after discovery, and what it wrote to the console. Every browser of these
    // families ends with its private window, checked here and left out of the names.
    std::pair<QStringList, std::string> discover(Browser& browser) {
        ::testing::internal::CaptureStderr();
        // Everything written to stderr between the two capture calls is returned, so the tests can
        // demand silence or an exact number of lines.
        discoverBrowserProfiles(browser);
        std::string console = ::testing::internal::GetCapturedStderr();
        QStringList found = names(browser);
        EXPECT_FALSE(browser.profiles.empty());
        // EXPECT_FALSE does not stop the function, and back() on an empty vector is undefined, so
        // the checks of the last entry need their own guard.
        if (!browser.profiles.empty()) {
            EXPECT_TRUE(browser.profiles.back().isPrivate);
            EXPECT_EQ(found.takeLast(), QStringLiteral("Private window"));
        }
        return {found, console};
    }
    QTemporaryDir dir;
};

TEST_F(ProfilesTest, ChromeLocalStateCases) {
    struct Case {
        const char* what;
        QByteArray localState;
        QStringList expected;
        // True when the case must write exactly one line to stderr, false when it must write none.
        bool consoleLine;
    };
    // In the first row the order is A, B, C, D, Z, 5. A and B give "Person" and "Work"; C has no
    // name, D's name is a number, Z is not in info_cache and 5 is not a string. E has a name but
    // is missing from the order, so it is not listed. An absent profile section is silent, whereas
    // JSON that cannot be used is reported.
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
        {"picture address not text skips only that profile",
         R"({"profile":{"info_cache":{"A":{"name":"Person"},"B":{"name":"Work","last_downloaded_gaia_picture_url_with_size":7},
             "C":{"name":"Later"}},"profiles_order":["A","B","C"]}})",
         {"Default Profile", "Guest Profile", "Person", "Later"},
         true},
        {"a key repeated in profiles_order is listed once",
         R"({"profile":{"info_cache":{"A":{"name":"Person"},"B":{"name":"Work"}},
             "profiles_order":["A","B","A","B","A"]}})",
         {"Default Profile", "Guest Profile", "Person", "Work"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the file of the previous case, so only this case's content is read.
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
    // Two built-in profiles, the one from the file and the private window, which puts the
    // discovered profile at index 2.
    ASSERT_EQ(browser.profiles.size(), 4u);
    // The key is the entry's name in info_cache, while the profile's own name is the text shown to
    // the user, "Work".
    EXPECT_EQ(browser.profiles[2].key, QStringLiteral("Profile 1"));
    EXPECT_EQ(browser.profiles[2].browserName, QStringLiteral("Google Chrome"));
    EXPECT_FALSE(browser.profiles[2].isDefault);
}

TEST_F(ProfilesTest, ThePrivateWindowNeverTakesTheNameOfARealProfile) {
    writeFile(dir.path() + QStringLiteral("/chrome/Local State"),
              R"js({"profile":{"info_cache":{"A":{"name":"Private window"},
                  "B":{"name":"Private window (2)"}},"profiles_order":["A","B"]}})js");
    // Calls discoverBrowserProfiles directly, because the fixture's discover() insists on the
    // plain name "Private window" for the last entry. Two real profiles hold that name and its
    // "(2)" form, so the private window has to count on to "(3)".
    Browser browser = chrome();
    discoverBrowserProfiles(browser);
    EXPECT_THAT(names(browser), ElementsAre("Default Profile", "Guest Profile", "Private window",
                                            "Private window (2)", "Private window (3)"));
    // Records and rules that name the real profile keep opening it.
    const BrowserProfile* named = browser.findProfile(QStringLiteral("Private window"));
    // A fatal check, since the lines below dereference the pointer.
    ASSERT_NE(named, nullptr);
    EXPECT_FALSE(named->isPrivate);
    EXPECT_EQ(named->key, QStringLiteral("A"));
    EXPECT_TRUE(browser.findProfile(QStringLiteral("Private window (3)"))->isPrivate);

    // A browser of no known family has no private-window argument, and so no entry.
    Browser other;
    other.name = QStringLiteral("Other");
    discoverBrowserProfiles(other);
    EXPECT_TRUE(other.profiles.empty());
}

TEST_F(ProfilesTest, ChromeReadsLocalStateBesideTheProgramWhenTheFolderHasNone) {
    writeFile(dir.path() + QStringLiteral("/opt/chrome/Local State"),
              R"({"profile":{"info_cache":{"A":{"name":"Beside"}},"profiles_order":["A"]}})");
    Browser browser = chrome();
    // The executable field holds an escaped command line, not a bare path. Its program's folder,
    // opt/chrome, is where the second lookup goes, as this test never creates the chrome folder
    // that profilesDirectory names.
    browser.executable = escapeExecutable(dir.path() + QStringLiteral("/opt/chrome/chrome"));
    EXPECT_THAT(discover(browser).first, ElementsAre("Default Profile", "Guest Profile", "Beside"));

    // Neither file: a browser that was never started. The built-in profiles stay, quietly.
    Browser missing = chrome();
    // This browser keeps the program path set by familyBrowser, so the file written beside the
    // other program is not found for it.
    const auto [found, console] = discover(missing);
    EXPECT_THAT(found, ElementsAre("Default Profile", "Guest Profile"));
    EXPECT_EQ(console, "");
}

TEST_F(ProfilesTest, FirefoxProfilesIniCases) {
    struct Case {
        const char* what;
        QByteArray ini;
        QStringList expected;
        // One flag for each expected name, in the same order; the private window is left out.
        std::vector<bool> isDefault;
        bool consoleLine;
    };
    // Profile1 comes before Profile0 in the file and in the result. "Main" is marked because the
    // install section names its path, a.main; "Dev" is not, in spite of its own Default=true. In
    // the second row [profile2] has both a name and a path but is skipped all the same: the
    // section name counts only with a capital P.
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
            if (!profile.isPrivate) {
                defaults.push_back(profile.isDefault);
            }
        }
        EXPECT_EQ(defaults, c.isDefault);
        EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), c.consoleLine ? 1 : 0)
            << console;
    }
    // IsRelative=1 is resolved against the profiles folder, with the space in the path kept,
    // whereas IsRelative=0 leaves the absolute path as it stands.
    writeFile(dir.path() + QStringLiteral("/firefox/profiles.ini"),
              "[Profile0]\nName=Rel\nIsRelative=1\nPath=x "
              "y.rel\n[Profile1]\nName=Abs\nIsRelative=0\nPath=/srv/abs\n");
    Browser browser = firefox();
    discover(browser);
    // The built-in profile, the two from the file and the private window, so the discovered ones
    // are at 1 and 2.
    ASSERT_EQ(browser.profiles.size(), 4u);
    EXPECT_EQ(browser.profiles[1].key, dir.path() + QStringLiteral("/firefox/x y.rel"));
    EXPECT_EQ(browser.profiles[2].key, QStringLiteral("/srv/abs"));
}

// The default mark goes to the profile a plain start opens: the installation's default.
TEST_F(ProfilesTest, FirefoxMarksTheProfileThatAPlainStartOpens) {
    // Shared by all rows, with each row's install sections appended. "Legacy" carries Default=1,
    // so it is the answer whenever the install sections do not decide.
    const QByteArray profiles =
        "[Profile0]\nName=Legacy\nIsRelative=1\nPath=a.legacy\nDefault=1\n\n"
        "[Profile1]\nName=Installed\nIsRelative=1\nPath=b.installed\n\n"
        "[Profile2]\nName=Elsewhere\nIsRelative=0\nPath=/srv/elsewhere\n\n";
    struct Case {
        const char* what;
        QByteArray installs;
        const char* expectedDefault;  // "" for none
    };
    // Install sections win only when they agree: b.installed twice gives "Installed", two
    // different folders fall back to "Legacy". A single section naming an unlisted folder does not
    // fall back; then no profile is marked.
    const std::vector<Case> cases = {
        {"the installation's default over Default=1",
         "[InstallAAAA]\nDefault=b.installed\nLocked=1\n", "Installed"},
        {"an absolute default", "[InstallAAAA]\nDefault=/srv/elsewhere\n", "Elsewhere"},
        {"installations that agree",
         "[InstallAAAA]\nDefault=b.installed\n[InstallBBBB]\nDefault=b.installed\n", "Installed"},
        {"installations that disagree: Default=1",
         "[InstallAAAA]\nDefault=b.installed\n[InstallBBBB]\nDefault=/srv/elsewhere\n", "Legacy"},
        {"no installation: Default=1", "", "Legacy"},
        {"an installation's default that is no listed profile marks none",
         "[InstallAAAA]\nDefault=gone.profile\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir.path() + QStringLiteral("/firefox/profiles.ini"), profiles + c.installs);
        Browser browser = firefox();
        discover(browser);
        QStringList defaults;
        for (const BrowserProfile& profile : browser.profiles) {
            if (profile.isDefault) {
                defaults.push_back(profile.name);
            }
        }
        // Compares the whole list of marked profiles, so a second mark fails too. Testing the
        // first character turns the empty string into an empty list.
        EXPECT_EQ(defaults, *c.expectedDefault ? QStringList{c.expectedDefault} : QStringList{});
    }
}

// Profiles of a profile group are listed from the group's store by their names; each folder
// once, whatever else names it. A store that cannot be read leaves the section's own profile.
TEST_F(ProfilesTest, FirefoxProfileGroupsAreListedFromTheirStore) {
    const QString folder = dir.path() + QStringLiteral("/firefox");
    // %ID% is replaced by each row's store id. The install default x9.work has no section here:
    // only the group's store knows that folder.
    const QByteArray ini =
        "[Profile0]\nName=Original profile\nIsRelative=1\nPath=k1.default\nStoreID=%ID%\n\n"
        "[Profile1]\nName=Classic\nIsRelative=1\nPath=c3.classic\n\n"
        "[InstallAAAA]\nDefault=x9.work\n";
    // Paths may be relative to the profiles folder or absolute. "Original profile" also has a
    // section and must appear once, while "Escape" points out of the folder and must be refused.
    const std::vector<std::pair<QString, QString>> members = {
        {"Original profile", "k1.default"},
        {"Work", "x9.work"},
        {"Moved", folder + "/elsewhere/m.moved"},
        {"Escape", "../outside"}};
    // What discovery meets where the store should be: a database it can read, nothing, a database
    // under an exclusive lock, or a folder.
    enum class Store { readable, missing, locked, notAFile };
    struct Case {
        const char* what;
        const char* storeId;
        Store store;
        QStringList expected;
        const char* console;  // a substring of the one console line, or "" for none
    };
    // The group's members stand where the section with the StoreID stood, in store order, followed
    // by "Classic". "Escape" is absent.
    const QStringList all = {"Default Profile", "Original profile", "Work", "Moved", "Classic"};
    const QStringList sectionsOnly = {"Default Profile", "Original profile", "Classic"};
    // Every row expects exactly one console line. Even the readable store produces one, for the
    // refused "Escape" member.
    const std::vector<Case> cases = {
        {"readable", "5b2ac3d1", Store::readable, all, "\"Escape\""},
        {"missing", "5b2ac3d1", Store::missing, sectionsOnly, "No such file"},
        {"locked by the browser", "5b2ac3d1", Store::locked, sectionsOnly, "locked"},
        {"a folder in its place", "5b2ac3d1", Store::notAFile, sectionsOnly, "not a regular file"},
        {"an id that would leave the folder", "../../../etc/passwd", Store::readable, sectionsOnly,
         "not a plain name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears databases and folders left by the previous case; a store left over from it would
        // spoil the row that expects none.
        QDir(folder).removeRecursively();
        writeFile(folder + QStringLiteral("/profiles.ini"),
                  QByteArray(ini).replace("%ID%", c.storeId));
        sqlite3* store = nullptr;
        if (c.store == Store::readable || c.store == Store::locked) {
            store = test::writeProfileGroup(folder, QStringLiteral("5b2ac3d1"), members);
        }
        if (c.store == Store::locked) {
            // The transaction stays open during discovery, so the store exists but cannot be read.
            ASSERT_EQ(sqlite3_exec(store, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        if (c.store == Store::notAFile) {
            // Makes a folder under the database's own file name.
            QDir().mkpath(folder + QStringLiteral("/Profile Groups/5b2ac3d1.sqlite"));
        }
        Browser browser = firefox();
        const auto [found, console] = discover(browser);
        // Closed only after discovery, so that the lock lasts through it. SQLite accepts a null
        // handle here, which is what the rows without a store pass.
        sqlite3_close(store);
        EXPECT_THAT(found, ElementsAreArray(c.expected));
        EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1) << console;
        EXPECT_THAT(console, HasSubstr(c.console));
        const BrowserProfile* work = browser.findProfile(QStringLiteral("Work"));
        if (c.expected == all) {
            ASSERT_NE(work, nullptr);
            // Taken from the store, the relative path becomes a folder below the profiles folder.
            // The default mark follows from the install section naming the same folder.
            EXPECT_EQ(work->key, folder + QStringLiteral("/x9.work"));
            EXPECT_TRUE(work->isDefault);
            EXPECT_EQ(browser.findProfile(QStringLiteral("Moved"))->key,
                      folder + QStringLiteral("/elsewhere/m.moved"));
        }
    }
}

// Each public container of a profile is a target after it, keyed by the profile's folder.
TEST_F(ProfilesTest, FirefoxContainersAreTargetsUnderTheirProfile) {
    const QString folder = dir.path() + QStringLiteral("/firefox");
    struct Case {
        const char* what;
        QByteArray containers;
        QStringList expected;  // after "Default Profile", "Work"; before "Other"
        bool consoleLine;
    };
    // Of the nine identities five are listed. Ids 1 to 4 get their names from a label, whether the
    // field is spelt l10nID or l10nId. Id 5 is not public and id 9 does not say that it is, id 7
    // repeats the name of id 6, and the label of id 8 is unknown.
    const std::vector<Case> cases = {
        {"the browser's own, both kinds of their names, and the user's",
         R"({"version":5,"identities":[
             {"userContextId":1,"public":true,"l10nID":"userContextPersonal.label"},
             {"userContextId":2,"public":true,"l10nId":"user-context-work"},
             {"userContextId":3,"public":true,"l10nID":"userContextBanking.label"},
             {"userContextId":4,"public":true,"l10nID":"userContextShopping.label"},
             {"userContextId":5,"public":false,"name":"userContextIdInternal.thumbnail"},
             {"userContextId":6,"public":true,"name":"Tax & Co"},
             {"userContextId":7,"public":true,"name":"Tax & Co"},
             {"userContextId":8,"public":true,"l10nID":"unknown.label"},
             {"userContextId":9,"name":"No public flag"}]})",
         {"Work \u2013 Personal container", "Work \u2013 Work container",
          "Work \u2013 Banking container", "Work \u2013 Shopping container",
          "Work \u2013 Tax & Co container"},
         false},
        {"no identities", R"({"version":5})", {}, false},
        {"malformed: the profile stays", R"({"identities":[)", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second profile shows that containers come directly after their own profile and not
        // at the end of the list. It has no containers file, which must pass without a console
        // line.
        writeFile(folder + QStringLiteral("/profiles.ini"),
                  "[Profile0]\nName=Work\nIsRelative=1\nPath=w.work\n\n"
                  "[Profile1]\nName=Other\nIsRelative=1\nPath=o.other\n");
        writeFile(folder + QStringLiteral("/w.work/containers.json"), c.containers);
        Browser browser = firefox();
        const auto [found, console] = discover(browser);
        EXPECT_THAT(found, ElementsAreArray(QStringList{"Default Profile", "Work"} + c.expected +
                                            QStringList{"Other"}));
        EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), c.consoleLine ? 1 : 0)
            << console;
        for (const BrowserProfile& profile : browser.profiles) {
            // A container shares the key of its profile, so the key alone does not tell the two
            // apart; the container field does.
            if (profile.container) {
                EXPECT_EQ(profile.key, folder + QStringLiteral("/w.work"));
                EXPECT_FALSE(profile.isDefault);
                EXPECT_EQ(profile.name,
                          containerTargetName(QStringLiteral("Work"), *profile.container));
            }
        }
    }
    // Builds the browser in a lambda so that the result can be const. The profiles.ini from the
    // last row is still in place, and only the containers file is written anew.
    const Browser browser = [&] {
        Browser discovered = firefox();
        writeFile(folder + QStringLiteral("/w.work/containers.json"),
                  R"({"identities":[{"public":true,"name":"Banking"}]})");
        discoverBrowserProfiles(discovered);
        return discovered;
    }();
    const BrowserProfile* banking =
        browser.findProfile(QStringLiteral("Work \u2013 Banking container"));
    ASSERT_NE(banking, nullptr);
    // The field holds the bare name from the file, while the profile's own name is the longer one
    // built by containerTargetName.
    EXPECT_EQ(banking->container, QStringLiteral("Banking"));
}

TEST_F(ProfilesTest, FirefoxResolversFallBackToTheProgramFolderAndMissingFilesAreQuiet) {
    Browser browser = firefox();
    browser.executable = escapeExecutable(dir.path() + QStringLiteral("/opt/firefox/firefox"));
    // Neither folder holds a profiles.ini yet, so the resolver returns no path.
    EXPECT_FALSE(ExecutableFirefoxProfilePathResolver().resolveProfilesIni(browser));
    const auto [found, console] = discover(browser);
    EXPECT_THAT(found, ElementsAre("Default Profile"));
    EXPECT_EQ(console, "");

    writeFile(dir.path() + QStringLiteral("/opt/firefox/profiles.ini"),
              "[Profile0]\nName=Beside\nPath=p\n");
    // This resolver looks only in profilesDirectory and still finds nothing, while the other one
    // now finds the file beside the program. Discovery consults both.
    EXPECT_FALSE(DefaultFirefoxProfilePathResolver().resolveProfilesIni(browser));
    EXPECT_EQ(ExecutableFirefoxProfilePathResolver().resolveProfilesIni(browser),
              dir.path() + QStringLiteral("/opt/firefox/profiles.ini"));
    // This is the second discovery on the same browser. It starts again from the built-in
    // profiles: a private window kept from the first one would show up in the middle of the names.
    EXPECT_THAT(discover(browser).first, ElementsAre("Default Profile", "Beside"));
}

TEST_F(ProfilesTest, AProfileFileOfAnotherUserIsNotRead) {
    // Only root can give the file away, and root could also read it whatever its mode, so what
    // keeps "Planted" out of the list has to be the check of the owner.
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

TEST_F(ProfilesTest, OnlyARegularFileWithinTheSizeCapIsRead) {
    // The limit is inclusive: 16777216 bytes are still read, 16777217 are refused.
    constexpr qint64 cap = qint64{16} * 1024 * 1024;
    const QByteArray localState =
        R"({"profile":{"info_cache":{"A":{"name":"Person"}},"profiles_order":["A"]}})";
    const QByteArray profilesIni = "[Profile0]\nName=Main\nIsRelative=1\nPath=main\n";
    // A FIFO without a writer can block whoever opens it for reading. A padded file is filled with
    // spaces up to the size, and a sparse one is only extended to it, without content being
    // written.
    enum class Kind { fifo, paddedTo, sparseTo };
    struct Case {
        const char* what;
        bool isChrome;
        Kind kind;
        qint64 size;
        QStringList expected;
        const char* console;  // a substring of the one console line, or "" for none
    };
    const std::vector<Case> cases = {
        {"a FIFO named Local State",
         true,
         Kind::fifo,
         0,
         {"Default Profile", "Guest Profile"},
         "not a regular file"},
        {"a FIFO named profiles.ini",
         false,
         Kind::fifo,
         0,
         {"Default Profile"},
         "not a regular file"},
        {"Local State of exactly the cap",
         true,
         Kind::paddedTo,
         cap,
         {"Default Profile", "Guest Profile", "Person"},
         ""},
        {"Local State one byte over the cap",
         true,
         Kind::paddedTo,
         cap + 1,
         {"Default Profile", "Guest Profile"},
         "larger than 16 MiB"},
        {"sparse profiles.ini one byte over the cap",
         false,
         Kind::sparseTo,
         cap + 1,
         {"Default Profile"},
         "larger than 16 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString file = folder.path() + (c.isChrome ? QStringLiteral("/Local State")
                                                         : QStringLiteral("/profiles.ini"));
        const QByteArray content = c.isChrome ? localState : profilesIni;
        if (c.kind == Kind::fifo) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        } else {
            // The padding consists of spaces, which JSON allows after the top-level value, so a
            // file of exactly the cap still parses and yields "Person".
            writeFile(file, c.kind == Kind::paddedTo
                                ? content + QByteArray(c.size - content.size(), ' ')
                                : content);
            // Changes nothing for the padded file, which already has this size. The short sparse
            // one grows to it here.
            ASSERT_TRUE(QFile::resize(file, c.size));
        }
        Browser browser = c.isChrome ? chrome() : firefox();
        browser.profilesDirectory = folder.path();
        // Runs on another thread so that a discovery that hangs becomes a reported failure after
        // 30 seconds instead of a test that never ends. The browser is used by reference and read
        // again only after get() has returned.
        auto running = std::async(std::launch::async, [&] { return discover(browser); });
        if (running.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // Stuck opening the FIFO: a writer that comes and goes lets it finish.
            const int writer = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_NONBLOCK);
            ::close(writer);
            ADD_FAILURE() << "discovery waited on the file";
        }
        const auto [found, console] = running.get();
        EXPECT_THAT(found, ElementsAreArray(c.expected));
        // An empty string stands for complete silence, checked by comparing the whole output.
        if (*c.console) {
            EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1) << console;
            EXPECT_THAT(console, HasSubstr(c.console));
        } else {
            EXPECT_EQ(console, "");
        }
    }
}

TEST_F(ProfilesTest, FirefoxProfileFoldersAreAbsoluteAndStayInsideTheProfilesFolder) {
    const QString profiles = dir.path() + QStringLiteral("/firefox");
    struct Case {
        const char* name;
        const char* isRelative;
        const char* path;
        std::optional<QString> key;  // none: refused, with one console line
    };
    // Paths are judged after cleaning: "sub/../sub/p" stays inside as sub/p, but "a/../../outside"
    // climbs out. "../firefox-other/p" begins with the same characters as the profiles folder, so
    // a plain prefix comparison would let it through. "plain" is joined to the profiles folder
    // although its flag says 0, and a path that begins with a dash is refused with either flag.
    const std::vector<Case> cases = {
        {"Rel", "1", "x y.rel", profiles + "/x y.rel"},
        {"Nested", "1", "sub/../sub/p", profiles + "/sub/p"},
        {"Abs", "0", "/srv/abs/../abs2", QStringLiteral("/srv/abs2")},
        {"NoFlag", nullptr, "/srv/plain", QStringLiteral("/srv/plain")},
        {"RelativeWithoutFlag", "0", "plain", profiles + "/plain"},
        {"Up", "1", "../outside", std::nullopt},
        {"UpNested", "1", "a/../../outside", std::nullopt},
        {"SiblingPrefix", "1", "../firefox-other/p", std::nullopt},
        {"AbsoluteMarkedRelative", "1", "/etc", std::nullopt},
        {"Option", "1", "--headless", std::nullopt},
        {"AbsoluteOption", "0", "-P", std::nullopt},
    };
    QByteArray ini;
    for (size_t i = 0; i < cases.size(); ++i) {
        // The index gives each case a section of its own, Profile0 onwards, so the file order
        // equals the table order.
        ini += "[Profile" + QByteArray::number(qulonglong(i)) + "]\nName=" + cases[i].name +
               "\nPath=" + cases[i].path + "\n";
        // A null flag leaves the IsRelative line out altogether, which is different from writing
        // 0.
        if (cases[i].isRelative) {
            ini += QByteArray("IsRelative=") + cases[i].isRelative + "\n";
        }
    }
    writeFile(profiles + QStringLiteral("/profiles.ini"), ini);
    Browser browser = firefox();
    const auto [found, console] = discover(browser);

    QStringList expectedNames = {"Default Profile"};
    // The built-in default profile comes first and has no key.
    std::vector<std::optional<QString>> expectedKeys = {std::nullopt};
    int refused = 0;
    for (const Case& c : cases) {
        if (c.key) {
            expectedNames.push_back(QString::fromUtf8(c.name));
            expectedKeys.push_back(c.key);
        } else {
            ++refused;
            // The quotes are part of the match: without them "Up" would also be found in a line
            // about "UpNested".
            EXPECT_THAT(console, HasSubstr("\"" + std::string(c.name) + "\"")) << console;
        }
    }
    EXPECT_THAT(found, ElementsAreArray(expectedNames));
    std::vector<std::optional<QString>> keys;
    for (const BrowserProfile& profile : browser.profiles) {
        if (!profile.isPrivate) {
            keys.push_back(profile.key);
        }
    }
    EXPECT_EQ(keys, expectedKeys);
    // One line for each refusal and none for the accepted paths: six of the eleven cases.
    EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), refused) << console;

    // A profiles folder given relative to the working folder still yields absolute folders.
    const QString previous = QDir::currentPath();
    // The working folder belongs to the whole process, so it is set back right after discovery,
    // before the ASSERT that could leave the test early.
    QDir::setCurrent(dir.path());
    Browser relative = firefox();
    relative.profilesDirectory = QStringLiteral("firefox");
    discover(relative);
    QDir::setCurrent(previous);
    ASSERT_GE(relative.profiles.size(), 2u);
    // Index 1 is the first entry after the built-in profile, "Rel", and its key has to equal the
    // one from the absolute profiles folder.
    EXPECT_EQ(relative.profiles[1].key, profiles + QStringLiteral("/x y.rel"));
}

// Each home a Firefox-family or Chrome-family browser may keep its profile list in, by
// packaging: the folder that holds the list is the one read.
TEST(ProfileFolderTest, DiscoveryReadsTheFolderTheBrowserUses) {
    struct Case {
        const char* what;
        const char* name;
        const char* desktopId;
        QStringList path;
        QStringList listsIn;      // folders holding a profile list, "~" for HOME, "config" for XDG
        QStringList foldersOnly;  // folders that exist without a profile list
        QString expectedFolder;   // same notation
    };
    const QStringList firefoxEsr = {"/usr/lib/firefox-esr/firefox-esr"};
    const QStringList firefoxSnap = {"/snap/bin/firefox"};
    const QStringList firefoxFlatpak = {"flatpak", "run", "org.mozilla.firefox"};
    const QStringList librewolf = {"/usr/bin/librewolf"};
    const QStringList librewolfFlatpak = {"flatpak", "run", "io.gitlab.librewolf-community"};
    // Together the rows fix an order. Within one packaging the old folder wins if it holds a list,
    // then the XDG folder if that holds one. A snap or flatpak without a list of its own reads the
    // native one. With no list anywhere an existing folder is taken, and if there is none the old
    // location is the answer.
    const std::vector<Case> cases = {
        {"only the XDG folder",
         "Firefox ESR",
         "firefox-esr.desktop",
         firefoxEsr,
         {"config/mozilla/firefox"},
         {},
         "config/mozilla/firefox"},
        {"both: the old folder wins",
         "Firefox ESR",
         "firefox-esr.desktop",
         firefoxEsr,
         {"config/mozilla/firefox", "~/.mozilla/firefox"},
         {},
         "~/.mozilla/firefox"},
        {"an empty old folder does not hide the XDG list",
         "Firefox",
         "",
         {"/x"},
         {"config/mozilla/firefox"},
         {"~/.mozilla/firefox"},
         "config/mozilla/firefox"},
        {"neither: the old folder as before", "Firefox", "", {"/x"}, {}, {}, "~/.mozilla/firefox"},
        {"nothing written yet: an existing XDG folder",
         "Firefox",
         "",
         {"/x"},
         {},
         {"config/mozilla/firefox"},
         "config/mozilla/firefox"},
        {"snap, XDG below its HOME",
         "Firefox Web Browser",
         "firefox_firefox.desktop",
         firefoxSnap,
         {"~/snap/firefox/common/.config/mozilla/firefox"},
         {},
         "~/snap/firefox/common/.config/mozilla/firefox"},
        {"snap, XDG of the revision",
         "Firefox Web Browser",
         "firefox_firefox.desktop",
         firefoxSnap,
         {"~/snap/firefox/current/.config/mozilla/firefox"},
         {},
         "~/snap/firefox/current/.config/mozilla/firefox"},
        {"snap, old and XDG: the old wins",
         "Firefox Web Browser",
         "firefox_firefox.desktop",
         firefoxSnap,
         {"~/snap/firefox/common/.config/mozilla/firefox",
          "~/snap/firefox/common/.mozilla/firefox"},
         {},
         "~/snap/firefox/common/.mozilla/firefox"},
        {"flatpak, XDG",
         "Firefox Web Browser",
         "org.mozilla.firefox.desktop",
         firefoxFlatpak,
         {"~/.var/app/org.mozilla.firefox/config/mozilla/firefox"},
         {},
         "~/.var/app/org.mozilla.firefox/config/mozilla/firefox"},
        {"flatpak, old and XDG: the old wins",
         "Firefox Web Browser",
         "org.mozilla.firefox.desktop",
         firefoxFlatpak,
         {"~/.var/app/org.mozilla.firefox/.mozilla/firefox",
          "~/.var/app/org.mozilla.firefox/config/mozilla/firefox"},
         {},
         "~/.var/app/org.mozilla.firefox/.mozilla/firefox"},
        {"flatpak without its own list reads the native XDG one",
         "Firefox Web Browser",
         "org.mozilla.firefox.desktop",
         firefoxFlatpak,
         {"config/mozilla/firefox"},
         {},
         "config/mozilla/firefox"},
        {"LibreWolf, XDG",
         "LibreWolf",
         "librewolf.desktop",
         librewolf,
         {"config/librewolf"},
         {},
         "config/librewolf"},
        {"LibreWolf, old and XDG: the old wins",
         "LibreWolf",
         "librewolf.desktop",
         librewolf,
         {"config/librewolf", "~/.librewolf"},
         {},
         "~/.librewolf"},
        {"LibreWolf flatpak, XDG",
         "LibreWolf",
         "io.gitlab.librewolf-community.desktop",
         librewolfFlatpak,
         {"~/.var/app/io.gitlab.librewolf-community/config/librewolf"},
         {},
         "~/.var/app/io.gitlab.librewolf-community/config/librewolf"},
        {"Chromium snap without its own list reads the native one",
         "Chromium",
         "chromium_chromium.desktop",
         {"/snap/bin/chromium"},
         {"config/chromium"},
         {"~/snap/chromium/common/chromium"},
         "config/chromium"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new home for each row, so no folder of an earlier row can be found.
        test::TempHome home;
        // Replaces the first character of "~/..." with the home and the six characters of "config"
        // with the XDG folder: "config/librewolf" becomes configHome() + "/librewolf".
        const auto expand = [&home](const QString& folder) {
            return folder.startsWith(u'~') ? home.path() + folder.mid(1)
                                           : home.configHome() + folder.mid(6);
        };
        // Built once only to learn the name of the family's list file, which the loop below needs
        // for writing the lists.
        Browser browser = familyBrowser(c.name, c.desktopId, c.path);
        ASSERT_TRUE(browser.profilesFile);
        const bool isChrome = browser.profilesFile == QStringLiteral("Local State");
        for (const QString& folder : c.listsIn) {
            // Each list names its one profile after its folder.
            const QByteArray label = folder.toUtf8();
            writeFile(QDir(expand(folder)).filePath(*browser.profilesFile),
                      isChrome ? R"({"profile":{"info_cache":{"A":{"name":")" + label +
                                     R"("}},"profiles_order":["A"]}})"
                               : "[Profile0]\nName=" + label + "\nIsRelative=1\nPath=p\n");
        }
        for (const QString& folder : c.foldersOnly) {
            QDir().mkpath(expand(folder));
        }
        // Built a second time because the folder is chosen when the browser is made from its
        // handler. The first one was made before the folders existed and may name another.
        browser = familyBrowser(c.name, c.desktopId, c.path);
        EXPECT_EQ(browser.profilesDirectory, expand(c.expectedFolder));
        discoverBrowserProfiles(browser);
        // Rows that expect a folder without a list have no discovered profile to look for.
        if (c.listsIn.contains(c.expectedFolder)) {
            // The last discovered one, just before the private window.
            ASSERT_GE(browser.profiles.size(), 2u);
            // The list names its profile after its folder, so this shows which list was read and
            // not only which folder was chosen. end()[-1] is the private window and end()[-2] the
            // entry before it.
            EXPECT_EQ(browser.profiles.end()[-2].name, c.expectedFolder);
        }
    }
}

}  // namespace
}  // namespace fw
