// `forkwisectl ask` talks to the running Forkwise: the next link it receives is kept for the
// "Open Link" window whatever its rules say (headless, no window opens: it waits pending), and
// the links after it go by the rules again.

#include "e2e/e2e_support.h"
#include "intents/url_intent_store.h"
#include "rules/rule_store.h"
#include "store/database.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace fw::test {
namespace {

// Looks a link up by its exact address and gives nullopt while it is not stored yet, so callers
// can poll it. The database is opened anew on each call and closed on return, so no connection
// stays open between polls while the running instance uses the same file. The first match wins,
// which is why each link in the test has an address of its own.
std::optional<URLIntent> storedLink(const QString& file, const QString& url) {
    Database db(file);
    for (URLIntent& intent : intent_store::find(db, {})) {
        if (intent.url == url) {
            return intent;
        }
    }
    return std::nullopt;
}

TEST(AskE2eTest, TheRunningInstanceAsksAboutTheNextLinkThenFollowsTheRulesAgain) {
    E2eHome home;
    // No instance has been started in this home yet, so a well-formed request fails with 1. The
    // two malformed ones below give 2 instead: arguments are judged before an instance is needed.
    CtlRun run = runForkwisectl({"ask", "--next"}, home.environment());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("Forkwise is not running")) << run.err.toStdString();
    run = runForkwisectl({"ask", "--next", "--off"}, home.environment());
    EXPECT_EQ(run.exitCode, 2);
    run = runForkwisectl({"ask", "--for", "soon"}, home.environment());
    EXPECT_EQ(run.exitCode, 2);

    {
        // The rule must be stored before the instance starts, and the end of this block closes the
        // connection first. The folder is made here because no instance has run in this home yet.
        QDir().mkpath(QFileInfo(home.databaseFile()).path());
        Database db(home.databaseFile());
        Rule rule;
        rule.name = QStringLiteral("Dismiss");
        rule.triggers = {RuleTriggers::urlAdded};
        RuleUrlMatcher matcher;
        matcher.component = URLComponent::domain;
        matcher.op = RuleUrlMatchOperation::equals;
        matcher.values = {QStringLiteral("ask.example")};
        rule.urlMatches = {matcher};
        // Dismissing makes the outcomes differ by status: a link that went by the rules ends up
        // dismissed, one kept for asking stays pending.
        rule.dismiss = true;
        rule.position = 1;
        db.write([&]() { rule_store::put(db, rule); });
    }
    home.start({});
    ASSERT_TRUE(home.waitForMainInstance());

    run = runForkwisectl({"ask", "--next"}, home.environment());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "Forkwise asks where to open the next link\n");
    const QString asked = QStringLiteral("https://ask.example/asked");
    const QString ruled = QStringLiteral("https://ask.example/ruled");
    // One after the other: the second is no part of the first one's arrival.
    for (const QString& link : {asked, ruled}) {
        ASSERT_EQ(home.run({link}), 0);
        ASSERT_TRUE(
            processEventsUntil([&] { return storedLink(home.databaseFile(), link).has_value(); }));
    }
    // Both links match the rule, so the difference comes from the request, which the first link
    // used up. The dereference relies on the loop having asserted that both are stored.
    EXPECT_EQ(storedLink(home.databaseFile(), asked)->status, URLIntentStatus::pending);
    EXPECT_EQ(storedLink(home.databaseFile(), ruled)->status, URLIntentStatus::dismissed);

    run = runForkwisectl({"ask", "--for", "15m", "--json"}, home.environment());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject reply = QJsonDocument::fromJson(run.out.toUtf8()).object();
    EXPECT_EQ(reply.value("mode").toString(), "period");
    // The end of the period depends on the clock, so only its presence is checked.
    EXPECT_FALSE(reply.value("until").toString().isEmpty());
    // Two links tell a period from --next, under which the second would be dismissed like `ruled`
    // above.
    for (const QString& link :
         {QStringLiteral("https://ask.example/p1"), QStringLiteral("https://ask.example/p2")}) {
        ASSERT_EQ(home.run({link}), 0);
        ASSERT_TRUE(
            processEventsUntil([&] { return storedLink(home.databaseFile(), link).has_value(); }));
        EXPECT_EQ(storedLink(home.databaseFile(), link)->status, URLIntentStatus::pending);
    }
    // The 15 minutes are still running here, so a dismissed `after` shows that --off ended them
    // early.
    run = runForkwisectl({"ask", "--off"}, home.environment());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "Forkwise opens links by the rules again\n");
    const QString after = QStringLiteral("https://ask.example/after");
    ASSERT_EQ(home.run({after}), 0);
    ASSERT_TRUE(
        processEventsUntil([&] { return storedLink(home.databaseFile(), after).has_value(); }));
    EXPECT_EQ(storedLink(home.databaseFile(), after)->status, URLIntentStatus::dismissed);
}

}  // namespace
}  // namespace fw::test
