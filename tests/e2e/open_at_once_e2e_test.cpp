#include "intents/url_intent_store.h"
#include "store/database.h"
#include "support/test_env.h"
#include "unit/browsers_fixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace fw::test {
namespace {

// A click in another program, forwarded by a later start, goes through a rule that opens it at
// once in a fake browser: the browser gets the link, the store records it as seen. A rule
// selects a Firefox container as it selects a profile.
TEST(OpenAtOnceE2eTest, AForwardedLinkReachesTheRulesBrowserAndIsStoredAsSeen) {
    BrowserFixture fixture;
    fixture.installDesktop();
    const QProcessEnvironment env = fixture.programEnvironment();
    const QString runtime = env.value(QStringLiteral("XDG_RUNTIME_DIR"));

    const QString rules = fixture.root() + QStringLiteral("/rules.txt");
    {
        QFile file(rules);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "when url is added and domain contains \"gone\"\n"
            "then select browser \"Firefox\" and ignore and immediately open\n"
            "\n"
            "when url is added and domain is \"bank.test\"\n"
            "then select browser \"Firefox\" and select browser profile \"Main \u2013 Banking "
            "container\" and immediately open\n"
            "\n"
            "when url is added and domain contains \"example\"\n"
            "then select browser \"Firefox\" and immediately open\n");
    }
    // A container of the profile "Main", which a rule selects like a profile.
    const QString mainProfile = fixture.home() + QStringLiteral("/.mozilla/firefox/abc.main");
    {
        QDir().mkpath(mainProfile);
        QFile file(mainProfile + QStringLiteral("/containers.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"version":5,"identities":[{"userContextId":3,"public":true,)"
                   R"("l10nID":"userContextBanking.label"}]})");
    }
    auto run = [&](const QString& program, const QStringList& args) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(FW_BIN_DIR "/") + program, args);
        process.waitForFinished(30000);
        return process.exitCode();
    };
    ASSERT_EQ(run(QStringLiteral("forkwisectl"),
                  {QStringLiteral("rules"), QStringLiteral("import"), rules}),
              0);

    QProcess main;
    main.setProcessEnvironment(env);
    main.start(QStringLiteral(FW_BIN_DIR "/forkwise"), QStringList());
    ASSERT_TRUE(main.waitForStarted());
    // The first start queued nothing; later starts forward (retry while it comes up).
    const QString link = QStringLiteral("https://example.org/a?b=c;d='$(touch%20x)'");
    int code = -1;
    test::processEventsUntil([&] {
        if (main.state() != QProcess::Running) {
            return true;
        }
        code = QFile::exists(runtime + QStringLiteral("/forkwise/instance"))
                   ? run(QStringLiteral("forkwise"), {link})
                   : -1;
        return code == 0;
    });
    ASSERT_EQ(code, 0);

    EXPECT_EQ(fixture.recordedArgv(QStringLiteral("fake-firefox")),
              (QStringList{fixture.bin() + QStringLiteral("/fake-firefox"), link}));

    const QString dbFile = fixture.dataHome() + QStringLiteral("/forkwise/db/forkwise.sqlite");
    std::optional<URLIntent> stored;
    test::processEventsUntil([&] {
        Database db(dbFile);
        stored = intent_store::findNewestByUrl(db, link);
        return stored && stored->status == URLIntentStatus::seen;
    });
    ASSERT_TRUE(stored) << main.readAllStandardError().toStdString();
    EXPECT_EQ(stored->status, URLIntentStatus::seen);
    EXPECT_EQ(stored->selectBrowserName, QStringLiteral("Firefox"));
    Database db(dbFile);
    const auto actions = intent_store::actionsOf(db, stored->id);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].action, URLIntentActions::opened);
    EXPECT_EQ(actions[0].browserName, QStringLiteral("Firefox"));
    EXPECT_FALSE(QFile::exists(fixture.root() + QStringLiteral("/x")));

    // The rule's container: the profile's folder, then the link as the container's address.
    ASSERT_EQ(run(QStringLiteral("forkwise"), {QStringLiteral("https://bank.test/login?a=1")}), 0);
    EXPECT_EQ(fixture.recordedArgv(QStringLiteral("fake-firefox")),
              (QStringList{fixture.bin() + QStringLiteral("/fake-firefox"),
                           QStringLiteral("--profile"), mainProfile,
                           QStringLiteral("ext+container:name=Banking&url=https%3A%2F%2Fbank."
                                          "test%2Flogin%3Fa%3D1")}));

    // The browser is uninstalled while the program runs (its list is kept): a link that a
    // rule opens at once and would not keep is stored pending instead of being lost, and no
    // opening is recorded.
    ASSERT_TRUE(QFile::remove(fixture.bin() + QStringLiteral("/fake-firefox")));
    const QString lost = QStringLiteral("https://gone.example/b");
    ASSERT_EQ(run(QStringLiteral("forkwise"), {lost}), 0);
    std::optional<URLIntent> kept;
    test::processEventsUntil([&] {
        Database db(dbFile);
        kept = intent_store::findNewestByUrl(db, lost);
        return kept.has_value();
    });
    ASSERT_TRUE(kept) << main.readAllStandardError().toStdString();
    EXPECT_EQ(kept->status, URLIntentStatus::pending);
    EXPECT_TRUE(intent_store::actionsOf(db, kept->id).empty());

    main.kill();
    main.waitForFinished();
}

}  // namespace
}  // namespace fw::test
