/*
 * Checks how a browser, an optional profile and a list of links become a started process, and what
 * is kept about a link afterwards. Small helpers build the Browser and BrowserProfile values in
 * code, and the program they name is usually a recorder script that writes its argv to a file, so
 * expectations are compared with the exact words a process received. Reading that file also
 * removes it, which lets one fixture serve a whole table of cases in turn. Tests that record an
 * opening use a database in a temporary home and a set clock value. The last test resolves browser
 * and profile names against a list in memory and starts nothing.
 */
#include "browsers/escape_executable.h"
#include "browsers/open_browser.h"
#include "browsers/open_url_in_browser.h"
#include "intents/url_intent_store.h"
#include "store/database.h"
#include "unit/browsers_fixture.h"

#include <QUrl>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fw {
namespace {

using test::BrowserFixture;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Leaving out the key gives an entry with a name but no folder: with chromeLike(), "Default
// Profile" then adds no argument, while an entry with isGuest set adds --guest.
BrowserProfile profile(const char* name, bool isGuest = false,
                       std::optional<QString> key = std::nullopt) {
    BrowserProfile p;
    p.name = QString::fromUtf8(name);
    p.isGuest = isGuest;
    p.key = std::move(key);
    return p;
}

// Sets no profileManagerArgument, so a request for the profile manager has to fall back to the
// guest argument or, without a guest profile, to nothing.
Browser chromeLike(const QString& program) {
    Browser browser;
    browser.name = QStringLiteral("Google Chrome");
    // The field holds command-line text rather than a bare path, so the path is escaped first;
    // /opt/b shows up in double quotes in the line that browserCommandLine() builds.
    browser.executable = escapeExecutable(program);
    // The marker sits inside a single word, so the key "Profile 1" must arrive as the one word
    // "--profile-directory=Profile 1". Text put in for the marker is not expanded again: the key
    // "Profile %S %s 1" has to come out unchanged.
    browser.profileArgument = QStringLiteral("--profile-directory=%s");
    browser.guestArgument = QStringLiteral("--guest");
    browser.privateArgument = QStringLiteral("--incognito");
    return browser;
}

// The counterpart of chromeLike(): it has a profile manager but no guestArgument, so a guest
// profile adds nothing to its command line.
Browser firefoxLike(const QString& program) {
    Browser browser;
    browser.name = QStringLiteral("Firefox");
    browser.executable = escapeExecutable(program);
    // Unlike the template in chromeLike(), this one yields two words, --profile and then the
    // folder, and the folder stays one word even with a space or an apostrophe in it.
    browser.profileArgument = QStringLiteral("--profile %S");
    browser.profileManagerArgument = QStringLiteral("--ProfileManager");
    browser.privateArgument = QStringLiteral("--private-window");
    return browser;
}

// A private-window entry; a key, which no real one has, must not reach the command line.
BrowserProfile privateWindow(std::optional<QString> key = std::nullopt) {
    BrowserProfile p = profile("Private window", false, std::move(key));
    // The flag selects the private window, not the name: one case below uses a profile of the same
    // name without the flag and expects its key on the command line.
    p.isPrivate = true;
    return p;
}

// A container of the Firefox profile in `folder`.
BrowserProfile container(const char* name, const QString& folder) {
    // The key is the profile's folder, which goes to --profile. The container's own name travels
    // separately in the container field, and that is the name expected in the ext+container
    // address, not this display name.
    BrowserProfile p = profile("Work \u2013 container", false, folder);
    p.container = QString::fromUtf8(name);
    return p;
}

// Launches in a folder whose name needs quoting, through a program whose name holds a quote.
class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        program =
            fixture.writeRecorder(fixture.root() + QStringLiteral("/my browsers/it's \"fake\""));
        // The hostile link holds "touch PWNED" with a relative path. A shell running it from this
        // working directory would leave the file where the checks at the end of the first test
        // look for it.
        QDir::setCurrent(fixture.root());
    }
    // Returns the arguments without the program path, which is checked here. It waits up to ten
    // seconds for the recorder and consumes its file, so it fits exactly one call per launch.
    QStringList launched() {
        QStringList argv = fixture.recordedArgv(QStringLiteral("it's \"fake\""));
        EXPECT_FALSE(argv.isEmpty());
        // EXPECT_FALSE lets the function go on, and takeFirst() must not be called on an empty
        // list.
        if (!argv.isEmpty()) {
            // The recorder's first word is its $0, so a match shows that the space, apostrophe and
            // double quotes of the path survived. If nothing ran, the word is "<never started>"
            // and the comparison fails here.
            EXPECT_EQ(argv.takeFirst(), program);
        }
        return argv;
    }

    BrowserFixture fixture;
    // The plain path of the recorder: chromeLike() and firefoxLike() escape it themselves, and
    // launched() compares it with the first recorded word.
    QString program;
};

// The table fixes the choice of arguments: a profile manager the browser has wins even over a
// container, a private window ignores the key, and options come before links. Each case starts a
// real process, since only the received words show whether quoting and splitting cancel out.
TEST_F(LaunchTest, EachRuleOfTheCommandLineReachesTheBrowserAsExactWords) {
    // Holds a space, both kinds of quotes, &, ; and two forms of command substitution. In a shell
    // each of these would split the word, end the command or replace text, so an unchanged word
    // shows that none took effect.
    const QString hostile =
        QStringLiteral("https://example.org/a b?q='x\"y'&z=$(touch PWNED);touch PWNED2 `id`");
    // An empty profile means none was chosen. The expected words leave out the program path,
    // because launched() has already removed it.
    struct Case {
        const char* what;
        Browser browser;
        std::optional<BrowserProfile> profile;
        bool profileManager;
        QStringList urls;
        QStringList expected;
    };
    // In a container address the link is a value inside another address, so its own percent signs
    // are encoded again: %41 becomes %2541 and decodes back to %41. The last case shows the
    // normalising of a link: outer spaces and the tab go, and the backslash before @ becomes a
    // slash, which makes evil.example the host. The backslash after ? stays as it is.
    const std::vector<Case> cases = {
        {"bare executable", chromeLike(program), std::nullopt, false, {}, {}},
        {"one plain URL",
         chromeLike(program),
         std::nullopt,
         false,
         {"https://example.org/x"},
         {"https://example.org/x"}},
        {"hostile URL is one unchanged word",
         chromeLike(program),
         std::nullopt,
         false,
         {hostile},
         {hostile}},
        {"several URLs, empty one kept",
         firefoxLike(program),
         std::nullopt,
         false,
         {"https://a.example/", "", "https://b.example/?x=1&y=2"},
         {"https://a.example/", "", "https://b.example/?x=1&y=2"}},
        {"profile manager", firefoxLike(program), std::nullopt, true, {}, {"--ProfileManager"}},
        {"no profile manager falls to guest",
         chromeLike(program),
         profile("Guest Profile", true),
         true,
         {"https://e.example/"},
         {"--guest", "https://e.example/"}},
        {"no profile manager and no guest: nothing",
         chromeLike(program),
         std::nullopt,
         true,
         {},
         {}},
        {"guest without guest argument adds nothing",
         firefoxLike(program),
         profile("Guest", true),
         false,
         {"https://e.example/"},
         {"https://e.example/"}},
        {"built-in default profile adds nothing",
         chromeLike(program),
         profile("Default Profile"),
         false,
         {"https://e.example/"},
         {"https://e.example/"}},
        {"chrome profile key with a space",
         chromeLike(program),
         profile("Work", false, QStringLiteral("Profile 1")),
         false,
         {"https://e.example/"},
         {"--profile-directory=Profile 1", "https://e.example/"}},
        {"chrome profile key holding the template's own markers and a space",
         chromeLike(program),
         profile("Odd", false, QStringLiteral("Profile %S %s 1")),
         false,
         {"https://e.example/"},
         {"--profile-directory=Profile %S %s 1", "https://e.example/"}},
        {"firefox profile folder holding %S",
         firefoxLike(program),
         profile("Pct", false, QStringLiteral("/home/u/100%S done")),
         false,
         {},
         {"--profile", "/home/u/100%S done"}},
        {"chrome private window",
         chromeLike(program),
         privateWindow(),
         false,
         {"https://e.example/"},
         {"--incognito", "https://e.example/"}},
        {"firefox private window never takes a profile folder",
         firefoxLike(program),
         privateWindow(QStringLiteral("/home/u/.mozilla/firefox/x")),
         false,
         {"https://e.example/"},
         {"--private-window", "https://e.example/"}},
        {"a real profile named like the private window opens its folder",
         chromeLike(program),
         profile("Private window", false, QStringLiteral("Profile 3")),
         false,
         {"https://e.example/"},
         {"--profile-directory=Profile 3", "https://e.example/"}},
        {"firefox profile folder with a quote",
         firefoxLike(program),
         profile("Dev", false, QStringLiteral("/home/u/.mozilla/firefox/it's dev")),
         false,
         {"https://e.example/"},
         {"--profile", "/home/u/.mozilla/firefox/it's dev", "https://e.example/"}},
        {"a container: its profile, and each link as one address with both values encoded",
         firefoxLike(program),
         container("Tax & Co #1 +=\u00e9", QStringLiteral("/p/work")),
         false,
         {"https://e.example/a b?x=1&y=%41#f", hostile},
         {"--profile", "/p/work",
          "ext+container:name=Tax%20%26%20Co%20%231%20%2B%3D%C3%A9&url=https%3A%2F%2Fe.example%"
          "2Fa%20b%3Fx%3D1%26y%3D%2541%23f",
          "ext+container:name=Tax%20%26%20Co%20%231%20%2B%3D%C3%A9&url=" +
              QString::fromLatin1(QUrl::toPercentEncoding(hostile))}},
        {"a container without a link opens a blank page in it",
         firefoxLike(program),
         container("Banking", QStringLiteral("/p/work")),
         false,
         {},
         {"--profile", "/p/work", "ext+container:name=Banking&url=about%3Ablank"}},
        {"the profile manager of a container's browser is only the profile manager",
         firefoxLike(program),
         container("Banking", QStringLiteral("/p/work")),
         true,
         {},
         {"--ProfileManager"}},
        {"the link as the rules read it, with the host they judged",
         firefoxLike(program),
         std::nullopt,
         false,
         {" https://evil.example\\@good.example/a\tb?q=\\ "},
         {"https://evil.example/@good.example/ab?q=\\"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BrowserLaunch launch = openBrowser(c.browser, c.profile, c.profileManager, c.urls);
        EXPECT_TRUE(launch.started()) << launch.error.toStdString();
        // Reading the record removes it, so the next case cannot pass on the words of this one.
        EXPECT_THAT(launched(), ElementsAreArray(c.expected));
    }
    // The word comparison would still succeed if a shell had run the commands in the link and also
    // passed the link on; these files would give that away.
    EXPECT_FALSE(QFile::exists(fixture.root() + QStringLiteral("/PWNED")));
    EXPECT_FALSE(QFile::exists(fixture.root() + QStringLiteral("/PWNED2")));
}

// Only builds the text and starts nothing, so /opt/b need not exist.
TEST_F(LaunchTest, CommandLineQuotesUrlsByPosixRules) {
    const Browser browser = chromeLike(QStringLiteral("/opt/b"));
    // The first link has no character that needs quoting and stays bare. An apostrophe cannot
    // stand inside single quotes, so it's becomes 'it', then "'" and then 's', joined into one
    // word. The empty link needs '' or it would vanish when the line is split.
    EXPECT_EQ(
        browserCommandLine(browser, profile("Guest Profile", true), false,
                           {"https://e.example/a-b_c@d%20+=:,.", "it's", ""}),
        QStringLiteral("\"/opt/b\" --guest https://e.example/a-b_c@d%20+=:,. 'it'\"'\"'s' ''"));
}

TEST(OpenBrowserTest, AProgramThatCannotStartIsReportedToTheCaller) {
    BrowserFixture fixture;
    Browser missing = firefoxLike(fixture.bin() + QStringLiteral("/no such browser"));
    // The expected message names the browser by this field, not by its path.
    missing.name = QStringLiteral("Gone");
    // Opening for writing creates an empty file without an execute bit, so this start fails on
    // permission, while the other one fails because the file does not exist.
    QFile notExecutable(fixture.bin() + QStringLiteral("/plain file"));
    ASSERT_TRUE(notExecutable.open(QIODevice::WriteOnly));
    notExecutable.close();
    Browser denied = chromeLike(notExecutable.fileName());
    struct Case {
        const Browser* browser;
        const char* error;
    };
    for (const Case& c : std::vector<Case>{
             {&missing, "Could not start Gone: No such file or directory"},
             {&denied, "Could not start Google Chrome: Permission denied"},
         }) {
        ::testing::internal::CaptureStderr();
        const BrowserLaunch launch = openBrowser(*c.browser, std::nullopt, false, {"https://e/"});
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // the caller reports it
        EXPECT_FALSE(launch.started());
        EXPECT_EQ(launch.error, QString::fromUtf8(c.error));
    }
}

// A successful opening turns pending and scheduled links into seen ones but leaves a dismissed
// link dismissed. In all three cases the time and one action are recorded.
TEST(OpenURLInBrowserTest, RecordsTheOpeningOnlyOnceTheBrowserHasStarted) {
    test::TempHome home;
    // Declared after home because its file lies in that folder: destruction runs in reverse order,
    // so the database goes first.
    Database db(home.path() + QStringLiteral("/store.sqlite"));
    BrowserFixture fixture;
    const QString program = fixture.writeRecorder(fixture.bin() + QStringLiteral("/browser"));
    const Browser working = chromeLike(program);
    // Sets the time that lastOpened is compared with exactly below.
    test::ScopedClock clock(1'700'000'000'000'000);

    struct Case {
        URLIntentStatus before;
        std::optional<BrowserProfile> profile;
        URLIntentStatus after;
    };
    const std::vector<Case> cases = {
        {URLIntentStatus::pending, profile("Work", false, QStringLiteral("Profile 1")),
         URLIntentStatus::seen},
        {URLIntentStatus::scheduled, std::nullopt, URLIntentStatus::seen},
        {URLIntentStatus::dismissed, std::nullopt, URLIntentStatus::dismissed},
    };
    for (const Case& c : cases) {
        URLIntent intent(QStringLiteral("https://example.org/it's"));
        intent.status = c.before;
        // Differs from the name of the browser that is started, to show that opening a link does
        // not overwrite the selection stored with it.
        intent.selectBrowserName = QStringLiteral("Unchanged");
        openURLInBrowser(db, intent, working, c.profile);
        EXPECT_THAT(
            fixture.recordedArgv(QStringLiteral("browser")).mid(1),
            ElementsAreArray(c.profile ? QStringList{"--profile-directory=Profile 1", intent.url}
                                       : QStringList{intent.url}));
        // The test never stores the intent itself, so openURLInBrowser() must have done so and set
        // the id that the lookups below rely on.
        ASSERT_TRUE(intent.isStored());
        // Read back from the database, so the checks cover what was saved and not just the object
        // in memory.
        const auto stored = intent_store::findById(db, intent.id);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->status, c.after);
        EXPECT_EQ(stored->lastOpened, std::optional<Micros>(1'700'000'000'000'000));
        EXPECT_EQ(stored->selectBrowserName, QStringLiteral("Unchanged"));
        const auto actions = intent_store::actionsOf(db, intent.id);
        // Stops the test on a mismatch, because actions[0] is read next.
        ASSERT_EQ(actions.size(), 1u);
        EXPECT_EQ(actions[0].action, URLIntentActions::opened);
        EXPECT_EQ(actions[0].browserName, working.name);
        EXPECT_EQ(actions[0].browserProfileName,
                  c.profile ? std::optional<QString>(c.profile->name) : std::nullopt);
    }
}

// Covers a link that was never stored and one that already was: after the failed start the first
// must still be absent from the database, and the second must keep its status and gain no action.
TEST(OpenURLInBrowserTest, ABrowserThatCannotStartLeavesTheLinkAsItWas) {
    test::TempHome home;
    Database db(home.path() + QStringLiteral("/store.sqlite"));
    BrowserFixture fixture;
    Browser missing = firefoxLike(fixture.bin() + QStringLiteral("/no such browser"));
    missing.name = QStringLiteral("Gone");
    test::ScopedClock clock(1'700'000'000'000'000);

    URLIntent fresh(QStringLiteral("https://example.org/new"));  // a rule's "open at once"
    URLIntent stored(QStringLiteral("https://example.org/waiting"));
    intent_store::store(db, stored);
    ASSERT_TRUE(stored.isStored());
    // Pointers let openURLInBrowser() work on the original objects, so a change made before the
    // failure would show in the checks after the loop as well.
    for (URLIntent* intent : {&fresh, &stored}) {
        SCOPED_TRACE(intent->url.toStdString());
        // Kept for its id: if the fresh link had been stored despite the failure, its id would no
        // longer match this copy.
        const URLIntent before = *intent;
        try {
            openURLInBrowser(db, *intent, missing, std::nullopt);
            // Reached only if the call returns normally, which would otherwise let the test pass
            // without checking the message.
            ADD_FAILURE() << "no error";
        } catch (const BrowserStartError& error) {
            EXPECT_STREQ(error.what(), "Could not start Gone: No such file or directory");
        }
        EXPECT_EQ(intent->id, before.id);
        EXPECT_EQ(intent->status, URLIntentStatus::pending);
        EXPECT_FALSE(intent->lastOpened);
    }
    // Searched by URL, as the fresh link has no stored id to look up.
    EXPECT_FALSE(intent_store::findNewestByUrl(db, fresh.url));
    const auto kept = intent_store::findById(db, stored.id);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->status, URLIntentStatus::pending);
    EXPECT_FALSE(kept->lastOpened);
    EXPECT_THAT(intent_store::actionsOf(db, stored.id), ::testing::IsEmpty());
}

// Names match exactly, including case. An unknown profile name still yields the browser, without a
// profile, whereas a missing or unknown browser name yields neither.
TEST(LoadSelectedBrowserTest, ResolvesNamesAgainstTheList) {
    Browser chrome = chromeLike(QStringLiteral("/opt/chrome"));
    chrome.addProfile(profile("Default Profile"));
    chrome.addProfile(profile("Work", false, QStringLiteral("Profile 1")));
    Browser other;
    other.name = QStringLiteral("Other");
    // The list holds copies, so the profiles have to be added to chrome before this line. Chrome
    // comes second, so a lookup that just took the first entry would fail.
    const std::vector<Browser> browsers = {other, chrome};

    struct Case {
        std::optional<QString> browserName;
        std::optional<QString> profileName;
        std::optional<QString> expectedBrowser;
        std::optional<QString> expectedProfile;
    };
    const std::vector<Case> cases = {
        {std::nullopt, QStringLiteral("Work"), std::nullopt, std::nullopt},
        {QStringLiteral("Google Chrome"), std::nullopt, QStringLiteral("Google Chrome"),
         std::nullopt},
        {QStringLiteral("Google Chrome"), QStringLiteral("Work"), QStringLiteral("Google Chrome"),
         QStringLiteral("Work")},
        {QStringLiteral("Google Chrome"), QStringLiteral("work"), QStringLiteral("Google Chrome"),
         std::nullopt},
        {QStringLiteral("google chrome"), QStringLiteral("Work"), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        URLIntent intent(QStringLiteral("https://e.example/"));
        intent.selectBrowserName = c.browserName;
        intent.selectBrowserProfileName = c.profileName;
        const SelectedBrowser selected = loadSelectedBrowser(intent, browsers);
        // An absent browser is turned into an empty optional, so found and not found go through
        // the same comparison.
        EXPECT_EQ(selected.browser ? std::optional<QString>(selected.browser->name) : std::nullopt,
                  c.expectedBrowser);
        EXPECT_EQ(selected.profile ? std::optional<QString>(selected.profile->name) : std::nullopt,
                  c.expectedProfile);
        if (selected.profile) {
            EXPECT_EQ(selected.profile->key, QStringLiteral("Profile 1"));
            // The profile() helper leaves browserName unset, so the name must have been filled in
            // on the way from addProfile() to the result.
            EXPECT_EQ(selected.profile->browserName, QStringLiteral("Google Chrome"));
        }
    }
}

}  // namespace
}  // namespace fw
