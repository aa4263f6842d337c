#include "e2e/e2e_support.h"
#include "intents/intake_store.h"
#include "store/database.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace fw::test {
namespace {

// `links add` keeps the links in the store's intake while Forkwise is not running, and the
// program takes them in (rules and all) when it starts; once it runs, the links are handed to
// it the way a later start hands them over.
TEST(LinksAddE2eTest, KeepsLinksForTheNextStartThenHandsThemToTheRunningInstance) {
    E2eHome home;
    const QString kept = QStringLiteral("https://kept.example/while-closed");
    CtlRun run = runForkwisectl({"links", "add", kept}, home.environment());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("Forkwise is not running: stored 1 link; the rules run on "
                                      "them when it starts\n"));
    {
        Database db(home.databaseFile());
        const std::vector<IntakeRecord> intake = intake_store::all(db);
        ASSERT_EQ(intake.size(), 1u);
        EXPECT_EQ(intake.front().url, kept);
        EXPECT_EQ(intake.front().sender, QStringLiteral("forkwisectl"));
    }

    // A link that is not one stops the whole command: nothing is stored.
    run = runForkwisectl({"links", "add", "https://fine.example/", "mailto:x@example.org"},
                         home.environment());
    EXPECT_EQ(run.exitCode, 2);
    {
        Database db(home.databaseFile());
        EXPECT_EQ(intake_store::all(db).size(), 1u);
    }

    home.start({});
    ASSERT_TRUE(home.waitForMainInstance());
    EXPECT_TRUE(processEventsUntil([&] { return home.storedUrls().contains(kept); }));

    const QString handed = QStringLiteral("https://handed.example/while-running");
    run = runForkwisectl({"links", "add", "--json", handed}, home.environment());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject reply = QJsonDocument::fromJson(run.out.toUtf8()).object();
    EXPECT_EQ(reply.value(QStringLiteral("handedToRunningInstance")), true);
    EXPECT_TRUE(processEventsUntil([&] { return home.storedUrls().contains(handed); }));
    EXPECT_EQ(home.storedUrls().count(kept), 1);
}

}  // namespace
}  // namespace fw::test
