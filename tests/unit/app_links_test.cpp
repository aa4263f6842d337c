// Links into apps: the conversion table, the apps the desktop has for the converted schemes,
// and the rule action that hands a link to one of them.

#include "browsers/app_links.h"
#include "app/forkwise_controller.h"
#include "browsers/open_in_app.h"
#include "intents/url_intent_store.h"
#include "rules/rule_store.h"
#include "store/database.h"
#include "support/test_services.h"
#include "unit/browsers_fixture.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace fw {
namespace {

// One row per kind of the table, and links that look alike but no app takes.
TEST(AppLinksTest, EachKindConvertsItsLinksToTheAppsAddress) {
    struct Case {
        const char* url;
        const char* app;  // nullptr: no app takes it
        const char* address = "";
    };
    // The rows also pin down what is left out. Zoom's number moves from the path to confno and pwd
    // is carried over, but the us02web host becomes plain zoom.us. Jitsi loses its fragment,
    // Spotify its intl-de segment and si parameter, WhatsApp its text. Among the look-alikes,
    // notzoom.us and zoom.us.example show that the host is not matched as a loose substring, and
    // the http row that Spotify's kind wants https.
    const Case cases[] = {
        {"https://us02web.zoom.us/j/81234567890?pwd=AbCd1234.1", "Zoom",
         "zoommtg://zoom.us/join?action=join&confno=81234567890&pwd=AbCd1234.1"},
        {"https://zoom.us/j/81234567890", "Zoom",
         "zoommtg://zoom.us/join?action=join&confno=81234567890"},
        {"https://teams.microsoft.com/l/meetup-join/19%3ameeting_Nz%40thread.v2/0?context=%7b%7d",
         "Microsoft Teams", "msteams:/l/meetup-join/19%3ameeting_Nz%40thread.v2/0?context=%7b%7d"},
        {"https://meet.jit.si/WeeklyPlanning#config.startWithAudioMuted=true", "Jitsi Meet",
         "jitsi-meet://meet.jit.si/WeeklyPlanning"},
        {"https://open.spotify.com/intl-de/track/4uLU6hMCjMI75M1A2tKUQC?si=abc", "Spotify",
         "spotify:track:4uLU6hMCjMI75M1A2tKUQC"},
        {"https://app.slack.com/client/T01ABCDEF/C02GHIJKL", "Slack",
         "slack://channel?team=T01ABCDEF&id=C02GHIJKL"},
        {"https://discord.com/channels/81384788765712384/381889648827301889", "Discord",
         "discord://-/channels/81384788765712384/381889648827301889"},
        {"https://discord.gg/python", "Discord", "discord://-/invite/python"},
        {"https://t.me/+AbCdEf123", "Telegram", "tg://join?invite=AbCdEf123"},
        {"https://t.me/durov/123", "Telegram", "tg://resolve?domain=durov&post=123"},
        {"https://wa.me/15551234567?text=hi", "WhatsApp", "whatsapp://send?phone=15551234567"},
        {"https://signal.me/#p/+15551234567", "Signal", "sgnl://signal.me/#p/+15551234567"},
        // Look-alikes.
        {"https://zoom.us/pricing", nullptr},
        {"https://notzoom.us/j/81234567890", nullptr},
        {"https://zoom.us.example/j/81234567890", nullptr},
        {"http://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC", nullptr},
        {"https://open.spotify.com/", nullptr},
        {"https://t.me/joinchat", nullptr},
        {"https://example.org/?u=https://discord.gg/python", nullptr},
    };
    for (const Case& c : cases) {
        // Adds the link to any failure message below, since all rows share the same checks.
        SCOPED_TRACE(c.url);
        const std::vector<AppAddress> found = appAddressesFor(QString::fromUtf8(c.url));
        if (!c.app) {
            // The streamed message is evaluated on failure alone, when the list has an element for
            // front() to return.
            EXPECT_TRUE(found.empty()) << found.front().address.toStdString();
            continue;
        }
        // An assertion, because the next lines index the first element; a failure here ends the
        // test and skips the remaining rows.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].app, QString::fromUtf8(c.app));
        EXPECT_EQ(found[0].address, QString::fromUtf8(c.address));
    }
    // Every kind has its row above.
    QSet<QString> apps;
    // Collected as a set of names, so kinds that share an app name count once. The rows above name
    // nine apps, from Zoom to Signal; a kind for a tenth app breaks the count below until the
    // number is changed, which is the reminder to add its row.
    for (const AppLinkKind& kind : appLinkKinds()) {
        apps.insert(QString::fromLatin1(kind.app));
    }
    EXPECT_EQ(apps.size(), 9);
}

// A desktop with Zoom and Spotify installed the way their packages install them; nothing
// handles the other apps' schemes.
class InstalledAppsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString applications = fixture.dataHome() + QStringLiteral("/applications");
        QDir().mkpath(applications);
        // The entry is called "Zoom Workplace" while the conversion table says "Zoom", so the
        // tests can tell which of the two names a result carries. The zoommtg handler is the one
        // that matches the converted address.
        writeEntry(applications + QStringLiteral("/Zoom.desktop"), QStringLiteral("Zoom Workplace"),
                   QStringLiteral("zoom %U"),
                   QStringLiteral("x-scheme-handler/zoommtg;x-scheme-handler/zoomus;"
                                  "application/x-zoom"));
        writeEntry(applications + QStringLiteral("/spotify.desktop"), QStringLiteral("Spotify"),
                   QStringLiteral("spotify %U"), QStringLiteral("x-scheme-handler/spotify;"));
        // Recorders take the place of the real programs, under the names used in the Exec lines.
        // The tests read back the argument list each was started with through recordedArgv().
        fixture.writeRecorder(fixture.bin() + QStringLiteral("/zoom"));
        fixture.writeRecorder(fixture.bin() + QStringLiteral("/spotify"));
        // GIO lists handlers of a folder only through its mimeinfo.cache.
        ASSERT_EQ(QProcess::execute(QStringLiteral("update-desktop-database"), {applications}), 0);
        // Comes last, when the entries, their cache and the recorders are all in place for the
        // lookups that follow.
        fixture.applyEnvironment();  // before this process's first GIO lookup
    }

    void writeEntry(const QString& path, const QString& name, const QString& exec,
                    const QString& types) {
        // The file is flushed and closed when this helper returns, which has to happen before
        // update-desktop-database reads the folder. A failed assertion leaves the helper, not
        // SetUp.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n"
                                  "Terminal=false\nMimeType=%3\n")
                       .arg(name, exec, types)
                       .toUtf8());
    }

    test::BrowserFixture fixture;
};

TEST_F(InstalledAppsTest, OnlyAnInstalledHandlerOfTheSchemeTakesALinkAndStartsWithoutAShell) {
    // The password holds a quote, a semicolon and spaces. A shell would end the word there and
    // treat the rest as a second command; passed directly, the whole text stays inside one
    // argument, as the recorded list below has to show.
    const QString meeting = QStringLiteral("https://zoom.us/j/81234567890?pwd=x'; touch /tmp/y");
    const std::vector<AppChoice> apps = appsForLink(meeting);
    // Guards the indexing of apps[0] here and in the call to openURLInApp further down.
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].app, "Zoom");
    EXPECT_EQ(apps[0].entryName, "Zoom Workplace");
    // Two different reasons for an empty list: the Discord link converts to a discord: address
    // that no installed entry handles, while the Zoom pricing page, next, has no app address at
    // all.
    EXPECT_TRUE(appsForLink(QStringLiteral("https://discord.gg/python")).empty());
    EXPECT_TRUE(appsForLink(QStringLiteral("https://zoom.us/pricing")).empty());
    // Either name, letter case aside.
    EXPECT_TRUE(findAppForLink(meeting, QStringLiteral("zoom")));
    // This is the desktop entry's name; the line before used the table's.
    EXPECT_TRUE(findAppForLink(meeting, QStringLiteral("ZOOM WORKPLACE")));
    // Spotify is installed, but being installed is not enough: it has to be a choice for this very
    // link.
    EXPECT_FALSE(findAppForLink(meeting, QStringLiteral("Spotify")));

    test::TestServices s;
    // The intent is new and has not been stored by the test. openURLInApp stores it, which the
    // isStored() check relies on and which gives the id used to look up its history.
    URLIntent intent(meeting);
    openURLInApp(s.db(), intent, apps[0]);
    // The entry's own words, field codes dropped, and the address as one word of its own.
    EXPECT_EQ(fixture.recordedArgv(QStringLiteral("zoom")),
              (QStringList{fixture.bin() + QStringLiteral("/zoom"),
                           QStringLiteral("zoommtg://zoom.us/join?action=join&confno=81234567890"
                                          "&pwd=x'; touch /tmp/y")}));
    ASSERT_TRUE(intent.isStored());
    EXPECT_EQ(intent.status, URLIntentStatus::seen);
    const std::vector<URLIntentAction> history = intent_store::actionsOf(s.db(), intent.id);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].action, URLIntentActions::opened);
    // The history carries the desktop entry's name, not the table's "Zoom".
    EXPECT_EQ(history[0].browserName, QStringLiteral("Zoom Workplace"));
}

// "open in app": the app takes the links it can; any other link goes by the rest of the rule.
TEST_F(InstalledAppsTest, TheRuleActionHandsTheLinkToTheAppOrLeavesItToTheOtherActions) {
    test::TestServices s;
    ForkwiseController controller(s.services());
    // Filled by the signal below; the loop at the end waits for its link to turn up here before it
    // looks at the database.
    QStringList handled;
    QObject::connect(&controller, &ForkwiseController::linkHandled,
                     [&](const QString& url) { handled << url; });
    controller.autoAddUrlIntents();
    // Every link to Spotify, but Telegram's to Telegram: the last rule that names an app wins.
    Rule spotify;
    // This rule has no URL matcher, so it applies to all three links. Its label is the trace that
    // it ran, even where no app opens the link.
    spotify.triggers = {RuleTriggers::urlAdded};
    spotify.openInApp = QStringLiteral("Spotify");
    spotify.addLabel = QStringList{QStringLiteral("app")};
    spotify.position = 1;
    rule_store::store(s.db(), spotify);
    Rule telegram;
    telegram.triggers = {RuleTriggers::urlAdded};
    RuleUrlMatcher domain;
    domain.component = URLComponent::domain;
    domain.op = RuleUrlMatchOperation::equals;
    domain.values = {QStringLiteral("t.me")};
    telegram.urlMatches = std::vector{domain};
    telegram.openInApp = QStringLiteral("Telegram");
    // Comes after the Spotify rule at position 1. Both match a t.me link, so Telegram is the app
    // named last there.
    telegram.position = 2;
    rule_store::store(s.db(), telegram);
    // Lets whatever storing the rules has posted run before the first link is queued.
    test::drainEvents();

    // Each row takes a different way through the rules. The album converts and Spotify is
    // installed, so it opens. The search page has no app address. The t.me link converts to a tg:
    // address, but the Telegram rule overrides Spotify and nothing handles that scheme.
    struct Case {
        const char* url;
        bool opened;
    } const cases[] = {
        {"https://open.spotify.com/album/1DFixLWuPkv3KT3TnV35m3", true},
        {"https://open.spotify.com/search/jazz", false},  // no address for it
        {"https://t.me/durov", false},                    // Telegram is not installed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const QString url = QString::fromUtf8(c.url);
        ASSERT_TRUE(s.intake().queueUrl(url));
        // Queueing returns before the controller is done, so the event loop has to run until
        // linkHandled reports this link.
        ASSERT_TRUE(test::processEventsUntil([&] { return handled.contains(url); }));
        const std::optional<URLIntent> stored = intent_store::findNewestByUrl(s.db(), url);
        ASSERT_TRUE(stored);
        // Expected in all three rows: the other actions of the rule apply whether or not an app
        // took the link.
        EXPECT_EQ(stored->labels, QStringList{"app"});
        // An opened link is marked seen and has one history entry, checked next; one that no app
        // took stays pending with none, left for the user.
        EXPECT_EQ(stored->status, c.opened ? URLIntentStatus::seen : URLIntentStatus::pending);
        EXPECT_EQ(intent_store::actionsOf(s.db(), stored->id).size(), c.opened ? 1u : 0u);
        if (c.opened) {
            // Checked for the opened row alone. The album link arrives as spotify:album: and its
            // id, the sole argument after the program's path.
            EXPECT_EQ(fixture.recordedArgv(QStringLiteral("spotify")),
                      (QStringList{fixture.bin() + QStringLiteral("/spotify"),
                                   QStringLiteral("spotify:album:1DFixLWuPkv3KT3TnV35m3")}));
        }
    }
}

}  // namespace
}  // namespace fw
