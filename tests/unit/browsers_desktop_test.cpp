// Discovery, launching and registration against fixture desktop folders, through the real
// forkwisectl (GIO keeps what it read of the desktop folders for the rest of a process).

#include "browsers/browser_list.h"
#include "browsers/browser_registration.h"
#include "intents/url_intent_store.h"
#include "store/database.h"
#include "unit/browsers_fixture.h"
#include "unit/profile_group_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fw {
namespace {

using test::BrowserFixture;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Runs the real command as a separate process and indexes its JSON array by browser name. The map
// sorts by name and keeps one entry for a repeated name, so a caller that cares about the listed
// order or about repeats must pass order, which receives each name as it comes. The exit code is
// only an EXPECT: after a failed run the map is built from whatever parsed, and a later
// browsers.at() throws if its name is absent.
std::map<QString, QJsonObject> browsersByName(const BrowserFixture& fixture,
                                              QStringList* order = nullptr) {
    const auto result = fixture.forkwisectl({QStringLiteral("browsers"), QStringLiteral("--json")});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    std::map<QString, QJsonObject> byName;
    for (const QJsonValue value : QJsonDocument::fromJson(result.out.toUtf8()).array()) {
        byName[value[QLatin1String("name")].toString()] = value.toObject();
        if (order) {
            order->push_back(value[QLatin1String("name")].toString());
        }
    }
    return byName;
}

// Keeps the order of the JSON array, so a position in the returned list is also the index into
// "profiles" that the tests use. A browser without that key gives an empty list, because toArray()
// of an undefined value is an empty array.
QStringList profileNames(const QJsonObject& browser) {
    QStringList names;
    for (const QJsonValue profile : browser[QLatin1String("profiles")].toArray()) {
        names.push_back(profile[QLatin1String("name")].toString());
    }
    return names;
}

// A browser that is not listed and a key that is not in its object both come back as Undefined,
// which is not the same as JSON null. An isNull() check therefore passes only when the browser is
// listed and its key is written out as null, while toBool() and toArray() turn Undefined into
// false and an empty array.
QJsonValue field(const std::map<QString, QJsonObject>& browsers, const char* name,
                 const char* key) {
    const auto it = browsers.find(QString::fromUtf8(name));
    return it == browsers.end() ? QJsonValue(QJsonValue::Undefined)
                                : it->second.value(QLatin1String(key));
}

// `forkwisectl browsers open ARGS…` starts the recorder of that name with exactly these words.
struct OpenCase {
    QStringList args;
    const char* recorder;
    // The whole argv, with the path of the started program as its first word.
    QStringList expected;
};

// Each case is run and compared before the next one starts, since several cases write to the same
// recorder: three of the cases in the exact words test go to "google chrome" alone. The checks are
// EXPECTs, so one failing case does not hide the others, and the trace names the words that were
// given.
void expectEachOpens(const BrowserFixture& fixture, const std::vector<OpenCase>& cases) {
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const auto result = fixture.forkwisectl(
            QStringList{QStringLiteral("browsers"), QStringLiteral("open")} + c.args);
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_THAT(fixture.recordedArgv(QString::fromUtf8(c.recorder)),
                    ElementsAreArray(c.expected));
    }
}

TEST(BrowsersDesktopTest, DiscoveryListsTheDesktopsBrowsersWithFamiliesAndProfiles) {
    BrowserFixture fixture;
    fixture.installDesktop();
    const auto browsers = browsersByName(fixture);

    // Iterating the map gives the names sorted, so the list below is alphabetical and says nothing
    // about the order in which the desktop offers the browsers.
    QStringList names;
    for (const auto& [name, browser] : browsers) {
        names.push_back(name);
    }
    // The broken entry, the garbage file and the entry whose program is missing are not listed.
    EXPECT_THAT(
        names, ElementsAre("Chromium", "Firefox", "Forkwise", "Google Chrome", "My Forkwise Copy"));

    // The array holds https alone, so being the default for one scheme does not bring in http.
    // Browsers that are the default for nothing carry null here and not an empty array.
    EXPECT_EQ(field(browsers, "Google Chrome", "defaultFor").toArray(),
              QJsonArray{QStringLiteral("https")});
    for (const char* other : {"Chromium", "Firefox", "Forkwise", "My Forkwise Copy"}) {
        EXPECT_TRUE(field(browsers, other, "defaultFor").isNull()) << other;
    }
    // The path has a space in its folder and another in its file name; the quotes make it one word
    // when the line is split again.
    EXPECT_EQ(field(browsers, "Google Chrome", "executable").toString(),
              u'"' + fixture.bin() + QStringLiteral("/chrome dir/google chrome\""));
    // The program and its fixed arguments stay in the line, but it holds no place for a link. The
    // link is added at launch as the last word, as the Chromium case of the exact words test
    // shows.
    EXPECT_EQ(field(browsers, "Chromium", "executable").toString(),
              QStringLiteral("\"flatpak\" run --branch=stable --arch=x86_64 --command=chromium "
                             "--file-forwarding org.chromium.Chromium"));
    // The program is a bare name here, while the argv recorded on opening starts with its full
    // path under bin(), so the name is looked up only when the browser is started.
    EXPECT_EQ(field(browsers, "Firefox", "executable").toString(),
              QStringLiteral("\"fake-firefox\""));

    // An icon can come out in three ways, and each is checked here: the path of a file found in an
    // icon theme folder, null, or a plain icon name.
    EXPECT_EQ(field(browsers, "Firefox", "icon").toString(),
              fixture.systemData() + QStringLiteral("/icons/hicolor/48x48/apps/fake-firefox.png"));
    EXPECT_TRUE(field(browsers, "Google Chrome", "icon").isNull());  // names a missing file
    EXPECT_EQ(field(browsers, "Chromium", "icon").toString(),
              QStringLiteral("org.chromium.Chromium"));

    // The copy has Forkwise in its name and still is not marked, so the mark does not follow from
    // the displayed name.
    EXPECT_TRUE(field(browsers, "Forkwise", "isSelf").toBool());
    EXPECT_FALSE(field(browsers, "My Forkwise Copy", "isSelf").toBool());
    EXPECT_TRUE(field(browsers, "Forkwise", "profiles").toArray().isEmpty());
    EXPECT_TRUE(field(browsers, "My Forkwise Copy", "profileArgument").isNull());

    const QJsonObject& chrome = browsers.at(QStringLiteral("Google Chrome"));
    // The order is part of what is checked: the plain start comes first, then the guest entry, the
    // browser's own profiles and the private window last. The indexes 1 to 4 used on
    // chromeProfiles below rely on it.
    EXPECT_THAT(profileNames(chrome), ElementsAre("Default Profile", "Guest Profile", "Person",
                                                  "Work", "Private window"));
    // The placeholder is filled with the profile's folder and not its displayed name. Choosing
    // "Work" gives the single word "--profile-directory=Profile 1", and the space in the folder
    // name does not split it.
    EXPECT_EQ(chrome[QLatin1String("profileArgument")].toString(),
              QStringLiteral("--profile-directory=%s"));
    EXPECT_EQ(chrome[QLatin1String("guestArgument")].toString(), QStringLiteral("--guest"));
    EXPECT_EQ(chrome[QLatin1String("privateArgument")].toString(), QStringLiteral("--incognito"));
    EXPECT_TRUE(chrome[QLatin1String("profileManagerArgument")].isNull());
    const QJsonArray chromeProfiles = chrome[QLatin1String("profiles")].toArray();
    EXPECT_TRUE(chromeProfiles[1][QLatin1String("isGuest")].toBool());
    EXPECT_EQ(chromeProfiles[2][QLatin1String("avatarUrl")].toString(),
              QStringLiteral("https://pictures.example/person=s256"));
    EXPECT_TRUE(chromeProfiles[3][QLatin1String("avatarUrl")].isNull());
    EXPECT_FALSE(chromeProfiles[3][QLatin1String("isPrivate")].toBool());
    EXPECT_TRUE(chromeProfiles[4][QLatin1String("isPrivate")].toBool());

    // The flatpak Chromium reads the profiles of its own flatpak home.
    EXPECT_THAT(profileNames(browsers.at(QStringLiteral("Chromium"))),
                ElementsAre("Default Profile", "Guest Profile", "Flat", "Private window"));

    const QJsonObject& firefox = browsers.at(QStringLiteral("Firefox"));
    // Firefox has no guest entry, which is why its own profiles start at index 1 and not at 2 as
    // they do for Chrome.
    EXPECT_THAT(profileNames(firefox),
                ElementsAre("Default Profile", "Main", "Dev", "Private window"));
    EXPECT_EQ(firefox[QLatin1String("privateArgument")].toString(),
              QStringLiteral("--private-window"));
    EXPECT_EQ(firefox[QLatin1String("profileManagerArgument")].toString(),
              QStringLiteral("--ProfileManager"));
    // This template becomes two words, split at its own space, while the value put into it stays
    // whole: for "Dev" the words are "--profile" and "/srv/firefox profiles/dev".
    EXPECT_EQ(firefox[QLatin1String("profileArgument")].toString(), QStringLiteral("--profile %S"));
    EXPECT_TRUE(firefox[QLatin1String("guestArgument")].isNull());
    const QJsonArray firefoxProfiles = firefox[QLatin1String("profiles")].toArray();
    EXPECT_TRUE(firefoxProfiles[1][QLatin1String("isDefault")].toBool());
    EXPECT_FALSE(firefoxProfiles[2][QLatin1String("isDefault")].toBool());  // "true" is not "1"
}

TEST(BrowsersDesktopTest, OpeningADiscoveredBrowserPassesExactWords) {
    BrowserFixture fixture;
    fixture.installDesktop();
    // A space, both kinds of quote, an ampersand, a command substitution and a semicolon would
    // each change the command if a shell or a word splitter read this link. The first case below
    // expects it back as one unchanged argument, so it must not be split, expanded or
    // percent-encoded on the way.
    const QString hostile =
        QStringLiteral("https://example.org/a b?q='x\"y'&z=$(touch PWNED);touch PWNED2");
    const QString firefox = fixture.bin() + QStringLiteral("/fake-firefox");
    const QString chrome = fixture.bin() + QStringLiteral("/chrome dir/google chrome");
    const QString flatpak = fixture.bin() + QStringLiteral("/flatpak");
    // The cases cover the ways a choice turns into words. "Default Profile" adds nothing, so
    // without a link the argv is the program alone; a guest or profile manager start uses its own
    // switch. "Main" resolves to a folder below the Firefox folder and "Dev" to an absolute path
    // elsewhere. Several links follow in the order they were given.
    const std::vector<OpenCase> cases = {
        {{"Google Chrome", "--profile", "Work", hostile},
         "google chrome",
         {chrome, "--profile-directory=Profile 1", hostile}},
        {{"Google Chrome", "--profile", "Guest Profile", "https://e.example/"},
         "google chrome",
         {chrome, "--guest", "https://e.example/"}},
        {{"Google Chrome", "--profile", "Default Profile"}, "google chrome", {chrome}},
        {{"Firefox", "--profile-manager"}, "fake-firefox", {firefox, "--ProfileManager"}},
        {{"Firefox", "--profile", "Main", "https://a.example/", "https://b.example/"},
         "fake-firefox",
         {firefox, "--profile", fixture.home() + "/.mozilla/firefox/abc.main", "https://a.example/",
          "https://b.example/"}},
        {{"Firefox", "--profile", "Dev", "https://e.example/"},
         "fake-firefox",
         {firefox, "--profile", "/srv/firefox profiles/dev", "https://e.example/"}},
        {{"Chromium", "https://e.example/"},
         "flatpak",
         {flatpak, "run", "--branch=stable", "--arch=x86_64", "--command=chromium",
          "--file-forwarding", "org.chromium.Chromium", "https://e.example/"}},
    };
    expectEachOpens(fixture, cases);
    // Names are found without regard to letter case; a name that is none lists those there are.
    const auto anyCase = fixture.forkwisectl(
        {"browsers", "open", "FIREFOX", "--profile", "main", "https://e.example/"});
    EXPECT_EQ(anyCase.exitCode, 0) << anyCase.err.toStdString();
    EXPECT_THAT(fixture.recordedArgv(QStringLiteral("fake-firefox")),
                ElementsAre(firefox, "--profile", fixture.home() + "/.mozilla/firefox/abc.main",
                            "https://e.example/"));
    // A name that is not found ends with exit code 2, and the names there are go on the same
    // single line of the error output, for browsers and for profiles alike.
    const auto noBrowser = fixture.forkwisectl({"browsers", "open", "Nope"});
    EXPECT_EQ(noBrowser.exitCode, 2);
    EXPECT_TRUE(
        noBrowser.err.startsWith("forkwisectl: no browser named \"Nope\"; the browsers are "))
        << noBrowser.err.toStdString();
    EXPECT_TRUE(noBrowser.err.contains("\"Firefox\"")) << noBrowser.err.toStdString();
    EXPECT_EQ(noBrowser.err.count(u'\n'), 1);
    const auto noProfile =
        fixture.forkwisectl({"browsers", "open", "Firefox", "--profile", "Nope"});
    EXPECT_EQ(noProfile.exitCode, 2);
    EXPECT_TRUE(noProfile.err.contains("its profiles are ")) << noProfile.err.toStdString();
    EXPECT_TRUE(noProfile.err.contains("\"Main\"")) << noProfile.err.toStdString();
    EXPECT_FALSE(QFile::exists(QStringLiteral(FW_BIN_DIR "/PWNED")));
}

// Names from desktop files and profile files are printed with their control characters escaped,
// so that none repaints the terminal or passes for a row of its own; a name that begins with
// "--" is given as --profile=NAME.
TEST(BrowsersDesktopTest, OutsideNamesArePrintedEscapedAndAnyNameCanBeChosen) {
    BrowserFixture fixture;
    fixture.installDesktop();
    QFile profiles(fixture.home() + QStringLiteral("/.mozilla/firefox/profiles.ini"));
    ASSERT_TRUE(profiles.open(QIODevice::Append));
    // The leading line break puts the section header on a line of its own even if the file did not
    // end with one. The name holds a real escape character, here starting the sequence that clears
    // a terminal. With IsRelative=0 the path is used as it stands, which gives "/srv/work" in the
    // argv below.
    profiles.write("\n[Profile9]\nName=--Work\x1b[2J\nIsRelative=0\nPath=/srv/work\n");
    profiles.close();
    const QString applications = fixture.dataHome() + QStringLiteral("/applications");
    QFile hostile(applications + QStringLiteral("/hostile.desktop"));
    ASSERT_TRUE(hostile.open(QIODevice::WriteOnly));
    // The doubled backslash writes a backslash and an n into the file, which the desktop entry
    // format reads as a line break. Printed raw, the name would end in a row "    - forged", which
    // looks just like a profile row of the listing.
    hostile.write("[Desktop Entry]\nType=Application\nName=Hostile\\n    - forged\nExec=" +
                  fixture.bin().toUtf8() +
                  "/fake-plain %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
    hostile.close();
    // GIO finds the handlers of a scheme through the cache that this command writes, so it has to
    // run after the new entry is complete and closed, and before the first listing.
    ASSERT_EQ(QProcess::execute(QStringLiteral("update-desktop-database"), {applications}), 0);

    const auto list = fixture.forkwisectl({"browsers"});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    EXPECT_FALSE(list.out.contains(u'\x1b')) << list.out.toStdString();
    // The escape character is expected as the four visible characters \x1B, and in the row below
    // the line break as \n. The check on "\n    - forged" then makes sure that the second half of
    // the name did not become a row.
    EXPECT_TRUE(list.out.contains(QStringLiteral("\n    - --Work\\x1B[2J\n")))
        << list.out.toStdString();
    EXPECT_TRUE(list.out.contains(QStringLiteral("\nHostile\\n    - forged\n")))
        << list.out.toStdString();
    EXPECT_FALSE(list.out.contains(QStringLiteral("\n    - forged"))) << list.out.toStdString();
    // JSON keeps the names as they are, as proper JSON.
    EXPECT_TRUE(profileNames(browsersByName(fixture).at(QStringLiteral("Firefox")))
                    .contains(QStringLiteral("--Work\x1b[2J")));

    const QString firefox = fixture.bin() + QStringLiteral("/fake-firefox");
    // The value after the equals sign begins with "--" and still is taken as a name and not as an
    // option. It also differs from the stored name in two letters, w for W and j for J, so the
    // match without regard to case has to hold for a name with control characters too.
    const auto open = fixture.forkwisectl(
        {"browsers", "open", "Firefox", "--profile=--work\x1b[2j", "https://e.example/"});
    EXPECT_EQ(open.exitCode, 0) << open.err.toStdString();
    EXPECT_THAT(fixture.recordedArgv(QStringLiteral("fake-firefox")),
                ElementsAre(firefox, "--profile", "/srv/work", "https://e.example/"));
    // An unknown one is named on one line, escaped, with the names there are.
    const auto unknown = fixture.forkwisectl({"browsers", "open", "Firefox", "--profile=a\nb"});
    EXPECT_EQ(unknown.exitCode, 2);
    // The requested name holds a line break itself, so a count of one shows that it was escaped
    // before it was printed.
    EXPECT_EQ(unknown.err.count(u'\n'), 1) << unknown.err.toStdString();
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("\"a\\nb\"; its profiles are")))
        << unknown.err.toStdString();
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("\"--Work\\x1B[2J\"")))
        << unknown.err.toStdString();
    // A switch that takes no value is refused when it is given one; it is neither ignored nor read
    // as being on.
    const auto flagValue = fixture.forkwisectl({"browsers", "--json=yes"});
    EXPECT_EQ(flagValue.exitCode, 2);
    EXPECT_EQ(flagValue.err, QStringLiteral("forkwisectl: --json takes no value\n"));
}

TEST(BrowsersDesktopTest, BrowsersOfOneNameAreToldApartAndEachOpensItself) {
    BrowserFixture fixture;
    fixture.installDesktop();
    fixture.installDuplicates();
    QStringList order;
    const auto browsers = browsersByName(fixture, &order);
    // The list is used here and not the map, because the map would sort the names and lose which
    // entry came first.
    const QStringList firefoxes = order.filter(QStringLiteral("Firefox"));
    // The first in the desktop's order keeps the plain name, which names stored before resolve to.
    ASSERT_EQ(firefoxes.size(), 3) << order.join(u'|').toStdString();
    EXPECT_EQ(firefoxes.front(), QStringLiteral("Firefox"));
    // Only the first place is fixed. The two others may come in either order, so they are compared
    // as a set.
    EXPECT_THAT(QStringList(firefoxes.begin() + 1, firefoxes.end()),
                ::testing::UnorderedElementsAre("Firefox (Flatpak)", "Firefox (Snap)"));
    EXPECT_TRUE(field(browsers, "Firefox (Flatpak)", "executable")
                    .toString()
                    .endsWith(QLatin1String("org.mozilla.firefox")));
    EXPECT_EQ(field(browsers, "Firefox (Snap)", "executable").toString(),
              QStringLiteral("\"fake-firefox-snap\""));
    // Each keeps its family: the Firefox profile manager and profiles.
    for (const char* name : {"Firefox", "Firefox (Flatpak)", "Firefox (Snap)"}) {
        EXPECT_EQ(field(browsers, name, "profileManagerArgument").toString(),
                  QStringLiteral("--ProfileManager"))
            << name;
    }

    // Chosen by name, each starts its own program.
    const QString flatpak = fixture.bin() + QStringLiteral("/flatpak");
    const QString snap = fixture.bin() + QStringLiteral("/fake-firefox-snap");
    const QString native = fixture.bin() + QStringLiteral("/fake-firefox");
    struct Case {
        const char* name;
        const char* recorder;
        QString program;
    };
    const std::vector<Case> cases = {{"Firefox (Flatpak)", "flatpak", flatpak},
                                     {"Firefox (Snap)", "fake-firefox-snap", snap}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = fixture.forkwisectl(
            {"browsers", "open", QString::fromUtf8(c.name), "https://e.example/"});
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        const QStringList argv = fixture.recordedArgv(QString::fromUtf8(c.recorder));
        // Both front() and back() need a list that is not empty, so the test stops here if nothing
        // was recorded.
        ASSERT_FALSE(argv.isEmpty());
        // Only the first and last words are compared, since the Flatpak start has its own options
        // between the program and the link.
        EXPECT_EQ(argv.front(), c.program);
        EXPECT_EQ(argv.back(), QStringLiteral("https://e.example/"));
    }
    // The plain name is the first entry; which packaging came first is the desktop's order.
    const auto plain = fixture.forkwisectl({"browsers", "open", "Firefox", "https://e.example/"});
    EXPECT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    const QString firstExecutable = field(browsers, "Firefox", "executable").toString();
    const char* firstRecorder = firstExecutable.contains(QLatin1String("flatpak")) ? "flatpak"
                                : firstExecutable.contains(QLatin1String("snap"))
                                    ? "fake-firefox-snap"
                                    : "fake-firefox";
    // Reading the first word with value(0) gives an empty string when nothing was recorded, so the
    // comparison fails instead of reading past the end.
    EXPECT_EQ(fixture.recordedArgv(QString::fromUtf8(firstRecorder)).value(0),
              firstExecutable.contains(QLatin1String("flatpak")) ? flatpak
              : firstExecutable.contains(QLatin1String("snap"))  ? snap
                                                                 : native);
}

// Browsers that Flatpak and snapd export, found beside the desktop's folders or on them, with
// the profiles their packages keep, each started through its own launch line.
TEST(BrowsersDesktopTest, PackagedBrowsersAreFoundWithTheirProfilesAndStartTheirOwnWay) {
    BrowserFixture fixture;
    fixture.installDesktop();
    fixture.installPackaged();
    const QString flatpakHome =
        fixture.home() + QStringLiteral("/.var/app/org.mozilla.firefox/.mozilla/firefox");
    // Each pair is a profile's displayed name and its folder, so "Work" is later started with
    // x9.Work below flatpakHome. The helper returns an open SQLite handle; only the written file
    // is needed, so it is closed at once.
    sqlite3_close(
        test::writeProfileGroup(flatpakHome, QStringLiteral("5b2ac3d1"),
                                {{"Original profile", "k1.default-release"}, {"Work", "x9.Work"}}));
    const QString exports = fixture.systemRoot() + QStringLiteral("/var/lib/flatpak/exports/share");
    const QString userExports = fixture.dataHome() + QStringLiteral("/flatpak/exports/share");
    // This is a copy, so the fixture's own environment stays without the change and the loop can
    // run once with each. The user's exports stand before the system's, because earlier data
    // folders win over later ones.
    QProcessEnvironment onDataDirs = fixture.environment();
    onDataDirs.insert(QStringLiteral("XDG_DATA_DIRS"),
                      userExports + u':' + exports + u':' + fixture.systemData());
    // Whether or not the exports are on the data folders, each entry is listed once: the user's
    // Flatpak Firefox hides the system's copy of the same app, hidden and non-browser entries
    // are left out.
    for (const QProcessEnvironment& env : {fixture.environment(), onDataDirs}) {
        const auto result = test::runForkwisectl({"browsers", "--json"}, env);
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        QStringList names;
        for (const QJsonValue value : QJsonDocument::fromJson(result.out.toUtf8()).array()) {
            names.push_back(value[QLatin1String("name")].toString());
        }
        // The names are gathered in a list and not through browsersByName, whose map would hide an
        // entry listed twice. Their order is left open.
        EXPECT_THAT(names, ::testing::UnorderedElementsAre(
                               "Chromium", "Firefox", "Firefox (Flatpak)", "Firefox (Snap)",
                               "Forkwise", "Google Chrome", "My Forkwise Copy"));
    }
    const auto browsers = browsersByName(fixture);
    EXPECT_EQ(field(browsers, "Firefox (Flatpak)", "icon").toString(),
              userExports + QStringLiteral("/icons/hicolor/64x64/apps/org.mozilla.firefox.png"));
    EXPECT_EQ(field(browsers, "Firefox (Snap)", "icon").toString(),
              fixture.systemRoot() + QStringLiteral("/snap/firefox/current/default256.png"));

    const QJsonObject& flatpakFirefox = browsers.at(QStringLiteral("Firefox (Flatpak)"));
    // A container is listed as a row of its own, named after its profile and placed behind it. The
    // indexes below count along this list: 2 is "Original profile" and 5 is the Banking container
    // of "Work", whose "container" field holds the bare container name.
    EXPECT_THAT(profileNames(flatpakFirefox),
                ElementsAre("Default Profile", "Classic", "Original profile", "Work",
                            "Work \u2013 Personal container", "Work \u2013 Banking container",
                            "Work \u2013 Tax & Co #1 container", "Private window"));
    EXPECT_TRUE(flatpakFirefox[QLatin1String("profiles")][2][QLatin1String("isDefault")].toBool());
    EXPECT_EQ(flatpakFirefox[QLatin1String("profiles")][5][QLatin1String("container")].toString(),
              QStringLiteral("Banking"));
    // The snap's plain start opens its installation's default, not the old Default=1 profile.
    const QJsonObject& snapFirefox = browsers.at(QStringLiteral("Firefox (Snap)"));
    EXPECT_THAT(profileNames(snapFirefox),
                ElementsAre("Default Profile", "Old", "Snap Main", "Private window"));
    EXPECT_FALSE(snapFirefox[QLatin1String("profiles")][1][QLatin1String("isDefault")].toBool());
    EXPECT_TRUE(snapFirefox[QLatin1String("profiles")][2][QLatin1String("isDefault")].toBool());
    EXPECT_THAT(profileNames(browsers.at(QStringLiteral("Chromium"))),
                ElementsAre("Default Profile", "Guest Profile", "Flat", "Private window"));
    // The listing for people marks the same.
    const QString listing = fixture.forkwisectl({"browsers"}).out;
    for (const char* line : {"    - Old\n", "    - Snap Main (default)\n",
                             "    - Work \u2013 Banking container (container)\n"}) {
        EXPECT_TRUE(listing.contains(QString::fromUtf8(line))) << line << listing.toStdString();
    }

    const QString flatpak = fixture.bin() + QStringLiteral("/flatpak");
    const QStringList options = {"run", "--branch=stable", "--arch=x86_64"};
    // These are the words that every start of this app begins with; each case below appends only
    // what its profile and link add. The Flatpak browsers share one recorder, so the app name in
    // the prefix tells Firefox from Chromium.
    const QStringList firefoxRun =
        QStringList{flatpak} + options +
        QStringList{"--command=firefox", "--file-forwarding", "org.mozilla.firefox"};
    const QStringList chromiumRun =
        QStringList{flatpak} + options +
        QStringList{"--command=chromium", "--file-forwarding", "org.chromium.Chromium"};
    // The link has a question mark, an ampersand and a space. An ordinary profile must pass it on
    // unchanged, while a container start has to encode it.
    const QString link = QStringLiteral("https://e.example/a?b=1&c=d e");
    // A container start opens the profile that holds the container and wraps the link in an
    // ext+container address. Both parts are percent-encoded: "Tax & Co #1" becomes
    // Tax%20%26%20Co%20%231, and "b=1&c=d e" becomes b%3D1%26c%3Dd%20e. Left as it is, the
    // ampersand in either would end its parameter early and the number sign would start a
    // fragment.
    const std::vector<OpenCase> cases = {
        {{"Firefox (Flatpak)", "--profile", "Work", link},
         "flatpak",
         firefoxRun + QStringList{"--profile", flatpakHome + "/x9.Work", link}},
        {{"Firefox (Flatpak)", "--profile", "Private window", link},
         "flatpak",
         firefoxRun + QStringList{"--private-window", link}},
        {{"Firefox (Flatpak)", "--profile", "Work \u2013 Tax & Co #1 container", link},
         "flatpak",
         firefoxRun + QStringList{"--profile", flatpakHome + "/x9.Work",
                                  "ext+container:name=Tax%20%26%20Co%20%231&url=https%3A%2F%2Fe."
                                  "example%2Fa%3Fb%3D1%26c%3Dd%20e"}},
        {{"Firefox (Flatpak)", "--profile", "Classic"},
         "flatpak",
         firefoxRun + QStringList{"--profile", flatpakHome + "/c3.classic"}},
        {{"Chromium", "--profile", "Guest Profile", link},
         "flatpak",
         chromiumRun + QStringList{"--guest", link}},
        {{"Chromium", "--profile", "Private window", link},
         "flatpak",
         chromiumRun + QStringList{"--incognito", link}},
        {{"Firefox (Snap)", "--profile", "Snap Main", link},
         "firefox",
         {fixture.bin() + "/snap/bin/firefox", "--profile",
          fixture.home() + "/snap/firefox/common/.mozilla/firefox/m.main", link}},
    };
    expectEachOpens(fixture, cases);
}

// `links open` starts the browser the way the link menus do and records the opening on the link.
TEST(BrowsersDesktopTest, LinksOpenStartsTheChosenBrowserAndRecordsIt) {
    BrowserFixture fixture;
    fixture.installDesktop();
    const QString firefox = fixture.bin() + QStringLiteral("/fake-firefox");
    // The test writes to the database in the fixture's data folder, where forkwisectl reads it,
    // and later reads back from it what the command stored.
    Database db(fixture.dataHome() + QStringLiteral("/forkwise/db/forkwise.sqlite"));
    URLIntent selected(QStringLiteral("https://selected.example/"));
    selected.selectBrowserName = QStringLiteral("Firefox");
    selected.selectBrowserProfileName = QStringLiteral("Dev");
    intent_store::store(db, selected);
    URLIntent unchosen(QStringLiteral("https://unchosen.example/"));
    unchosen.dismiss();
    intent_store::store(db, unchosen);
    // The ids are taken after both links are stored, because the command finds the links by them.
    const QString selectedId = QString::number(selected.id);
    const QString unchosenId = QString::number(unchosen.id);

    auto run = fixture.forkwisectl({"links", "open", selectedId});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("Opened link %1 in Firefox, profile Dev: "
                                      "https://selected.example/\n")
                           .arg(selectedId));
    EXPECT_THAT(fixture.recordedArgv(QStringLiteral("fake-firefox")),
                ElementsAre(firefox, "--profile", "/srv/firefox profiles/dev",
                            "https://selected.example/"));
    // The status is read again from the database, since the command ran in another process and
    // cannot have changed the object held here.
    EXPECT_EQ(intent_store::findById(db, selected.id)->status, URLIntentStatus::seen);

    // Without a selected browser it needs one named; a dismissed link stays dismissed.
    run = fixture.forkwisectl({"links", "open", unchosenId});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, QStringLiteral("forkwisectl: link %1 has no browser selected; name one "
                                      "with --browser NAME\n")
                           .arg(unchosenId));
    run = fixture.forkwisectl({"links", "open", unchosenId, "--browser", "nope"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.startsWith("forkwisectl: no browser named \"nope\"; the browsers are "))
        << run.err.toStdString();
    run = fixture.forkwisectl(
        {"links", "open", unchosenId, "--browser", "firefox", "--profile", "MAIN"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_THAT(fixture.recordedArgv(QStringLiteral("fake-firefox")),
                ElementsAre(firefox, "--profile", fixture.home() + "/.mozilla/firefox/abc.main",
                            "https://unchosen.example/"));
    const std::vector<URLIntentAction> history = intent_store::actionsOf(db, unchosen.id);
    // There is exactly one action although the link was tried three times, so the two refused runs
    // above left nothing in its history. The names are recorded as the listing spells them,
    // "Firefox" and "Main", and not as typed, "firefox" and "MAIN".
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history.front().browserName, QStringLiteral("Firefox"));
    EXPECT_EQ(history.front().browserProfileName, QStringLiteral("Main"));
    EXPECT_EQ(intent_store::findById(db, unchosen.id)->status, URLIntentStatus::dismissed);

    // Re-opened without a choice: in the browser and profile it was last opened with.
    run = fixture.forkwisectl({"links", "open", unchosenId});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The words are the program, "--profile" and the folder, so index 2 is the profile that was
    // started.
    EXPECT_EQ(fixture.recordedArgv(QStringLiteral("fake-firefox")).value(2),
              fixture.home() + "/.mozilla/firefox/abc.main");
}

// A file that cannot be opened gives a marker text and not empty bytes, so a failure message shows
// the difference between a missing file and an empty one.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(BrowsersDesktopTest, RegisterMakesForkwiseTheDefaultAndUnregisterRemovesOnlyIt) {
    BrowserFixture fixture;
    fixture.installDesktop();
    // The fixture installs an entry at this very path. It is removed first so that the entry read
    // below can only come from the register command.
    QFile::remove(fixture.dataHome() + QStringLiteral("/applications/forkwise.desktop"));
    const QString desktopFile =
        fixture.dataHome() + QStringLiteral("/applications/forkwise.desktop");
    const QString mimeapps = fixture.configHome() + QStringLiteral("/mimeapps.list");

    ASSERT_EQ(fixture.forkwisectl({"register"}).exitCode, 0);
    const QByteArray entry = readAll(desktopFile);
    const QByteArray associations = readAll(mimeapps);
    EXPECT_TRUE(entry.contains("Exec=" FW_BIN_DIR "/forkwise %u\n")) << entry.toStdString();
    EXPECT_TRUE(associations.contains("x-scheme-handler/https=forkwise.desktop;\n"))
        << associations.toStdString();

    // Registering again must leave both files the same byte for byte, with no second entry in the
    // associations.
    ASSERT_EQ(fixture.forkwisectl({"register"}).exitCode, 0);
    EXPECT_EQ(readAll(desktopFile), entry);
    EXPECT_EQ(readAll(mimeapps), associations);

    // An entry whose program is missing is not listed, so Forkwise can only be looked for among
    // the browsers when its program exists in the build folder.
    if (QFile::exists(QStringLiteral(FW_BIN_DIR "/forkwise"))) {
        const auto browsers = browsersByName(fixture);
        EXPECT_TRUE(field(browsers, "Forkwise", "isSelf").toBool());
        EXPECT_EQ(field(browsers, "Forkwise", "defaultFor").toArray(),
                  QJsonArray{QStringLiteral("https")});
        EXPECT_TRUE(field(browsers, "Google Chrome", "defaultFor").isNull());
    }

    ASSERT_EQ(fixture.forkwisectl({"unregister"}).exitCode, 0);
    EXPECT_FALSE(QFile::exists(desktopFile));
    // This holds both when the associations file was left without the entry and when it is gone
    // altogether.
    EXPECT_FALSE(readAll(mimeapps).contains("forkwise.desktop"));
    EXPECT_EQ(browsersByName(fixture).count(QStringLiteral("Forkwise")), 0u);
}

TEST(BrowsersDesktopTest, RegisteredExecStartsAProgramWhosePathNeedsQuoting) {
    BrowserFixture fixture;
    // registerAsBrowser runs inside this process and writes its entry to this home, while the
    // fixture only supplies the recorder. The gio process started below inherits the same
    // environment.
    test::TempHome home;
    // The path holds spaces, both kinds of quote, a dollar sign, backticks and a backslash,
    // characters with a meaning in an Exec line or a shell. Its last part, "forkwise", is the name
    // under which the recorded words are read back.
    const QString program = fixture.writeRecorder(
        fixture.root() + QStringLiteral("/it's \"odd\" $HOME `x` back\\slash/forkwise"));
    registerAsBrowser(program);
    // GIO reads the entry and starts it with a link, the way the desktop does. (GIO cannot
    // start a program whose path holds a percent sign, whichever way it is written.)
    QProcess gio;
    gio.start(QStringLiteral("gio"),
              {QStringLiteral("launch"),
               home.dataHome() + QStringLiteral("/applications/forkwise.desktop"),
               QStringLiteral("https://example.org/?a=1")});
    ASSERT_TRUE(gio.waitForFinished(30000));
    EXPECT_EQ(gio.exitCode(), 0) << gio.readAllStandardError().toStdString();
    // Through the link that stands in for the path in the entry.
    EXPECT_THAT(fixture.recordedArgv(QStringLiteral("forkwise")),
                ElementsAre(execProgramPath(program), "https://example.org/?a=1"));
    EXPECT_EQ(QFileInfo(execProgramPath(program)).symLinkTarget(), program);
}

// The desktop entries are read by a module loaded on the first discovery. Beside its modules
// forkwisectl lists the browsers; copied away from them it lists none and says why, instead of
// crashing.
TEST(BrowsersDesktopTest, WithoutTheDesktopEntriesModuleNoBrowserIsListedAndTheReasonIsPrinted) {
    BrowserFixture fixture;
    fixture.installDesktop();
    // The folder is deleted together with this object, so it has to outlive the loop that starts
    // the copied program from it.
    QTemporaryDir alone;
    ASSERT_TRUE(alone.isValid());
    const QString ctl = QStringLiteral(FW_BIN_DIR "/forkwisectl");
    const struct {
        const char* where;
        QString program;
        int browsers;
        bool saysWhy;
    } cases[] = {
        {"beside its modules", ctl, 5, false},
        {"without them", test::copyProgramWithoutModules(ctl, alone.path()), 0, true},
    };
    // One line; the loader's own reason follows the module's name.
    const QRegularExpression reason(
        QStringLiteral("^(forkwise\\.browsers: )?Cannot look up the desktop's browsers: cannot "
                       "load forkwise-desktop-entries\\.so: \\S.*$"),
        QRegularExpression::MultilineOption);
    // Both programs run in the same environment and on the same desktop folders, so the place the
    // program is started from is the only difference between the cases. The 5 are the browsers
    // that the discovery test names.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_FALSE(c.program.isEmpty());
        QProcess process;
        process.setProcessEnvironment(fixture.environment());
        process.start(c.program, {QStringLiteral("browsers"), QStringLiteral("--json")});
        ASSERT_TRUE(process.waitForFinished(30000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        // A missing module does not count as a failed run: the exit code stays 0 and the output is
        // an array without entries, so only the error output tells it from a desktop that has no
        // browsers.
        EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
        EXPECT_EQ(QJsonDocument::fromJson(process.readAllStandardOutput()).array().size(),
                  c.browsers);
        // The pattern is tried on each line, since other messages may stand around it, and it asks
        // for some text after the module's name. It only shows that the message is there; the
        // count below shows that it is printed once.
        EXPECT_EQ(reason.globalMatch(err).hasNext(), c.saysWhy) << err.toStdString();
        EXPECT_EQ(err.count(QStringLiteral("Cannot look up")), c.saysWhy ? 1 : 0);
    }
}

TEST(BrowsersDesktopTest, ListIsDiscoveredOnAWorkerAndPublishedOnTheUiThread) {
    BrowserFixture fixture;
    fixture.installDesktop();
    fixture.applyEnvironment();  // before this process's first GIO lookup

    // An optional tells a list that has not arrived from one that arrived empty.
    std::optional<std::vector<Browser>> received;
    Qt::HANDLE deliveredOn = nullptr;
    // Declared after the two variables its callback refers to, so it is destroyed before them.
    Subscription subscription =
        BrowsersPubSubReplay::instance().subscribe(nullptr, [&](const std::vector<Browser>& list) {
            received = list;
            deliveredOn = QThread::currentThreadId();
        });
    ASSERT_TRUE(test::processEventsUntil([&] { return received.has_value(); }));
    EXPECT_EQ(deliveredOn, QThread::currentThreadId());
    EXPECT_EQ(received->size(), 5u);
    // The pointer leads into the received list. It stays good to the end of the test because no
    // more events are processed that could deliver another list and replace this one.
    const Browser* chrome = findBrowser(*received, QStringLiteral("Google Chrome"));
    ASSERT_NE(chrome, nullptr);
    EXPECT_EQ(chrome->profiles.size(), 5u);
}

}  // namespace
}  // namespace fw
