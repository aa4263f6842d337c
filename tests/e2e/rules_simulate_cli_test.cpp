/*
 * Drives `forkwisectl rules simulate`, which shows what rules would do to links without storing
 * anything. Rules come either from a file given with --rules or from the store, filled by an
 * earlier `rules import`; the tests cover both. Options set the circumstances of the run: the
 * time, the trigger and the program that opened the link. Results are checked as text cards and as
 * JSON, one entry per link in the order given.
 */
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace fw {
namespace {

using test::CtlRun;

CtlRun forkwisectl(const QStringList& args) {
    return test::runForkwisectl(args);
}

// Returns the full path of the new file. The QFile closes when the function returns, so the text
// is written out before a command reads it. The check is an EXPECT because gtest's ASSERT macros
// work only in functions that return void.
QString writeFile(const test::TempHome& home, const char* name, const char* text) {
    QString path = home.path() + u'/' + QString::fromLatin1(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

// Builds a list from plain literals; paths held in a QString are appended to it with <<.
QStringList args(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* a : list) {
        out << QString::fromUtf8(a);
    }
    return out;
}

TEST(RulesSimulateCli, PrintsOneCardPerLinkAtTheGivenTime) {
    test::TempHome home;
    // The time given with --at names no zone, so the zone is fixed to make it the same moment on
    // every machine.
    test::ScopedTimeZone tz("UTC");
    // The night span runs past midnight: 23:30 lies in it because it is after 22:00, although it
    // is not before 06:00, while 12:00 lies outside.
    const QString rules =
        writeFile(home, "rules.txt",
                  "// Tidy\n"
                  "when rules are manually run and domain contains \"example\"\n"
                  "then dismiss and add label \"work\" and select browser \"Firefox\"\n"
                  "and immediately open\n"
                  "\n"
                  "// Night\n"
                  "when rules are manually run and time between \"22:00\" and \"06:00\"\n"
                  "then add label \"night\"\n");
    CtlRun run = forkwisectl(QStringList{"rules", "simulate", "--at", "2024-03-13 23:30", "--rules",
                                         rules, "https://www.example.com/x", "https://other.org/"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The first link meets both rules, and their labels are joined in rule order. The second meets
    // only "Night", so its card lists no status or browser: unchanged fields are left out. "Save
    // changes" is printed even for a link that nothing changed, as the noon run shows.
    EXPECT_EQ(run.out,
              "With URL:\n"
              "https://www.example.com/x\n"
              "Changes & Actions: \n"
              "Status was URLIntentStatus.pending is now URLIntentStatus.dismissed\n"
              "Browser Name was null is now Firefox\n"
              "New Labels: (work, night)\n"
              "Last Dismissed was null is now 2024-03-13 23:30:00.000\n"
              "Save changes\n"
              "If a browser is selected; Opens it immediately (skips pending.) Selected Browser: "
              "Firefox & Profile: None\n"
              "\n"
              "With URL:\n"
              "https://other.org/\n"
              "Changes & Actions: \n"
              "New Labels: (night)\n"
              "Save changes\n");

    // At noon the night rule stays out; the trigger of a new link does not run manual rules.
    run = forkwisectl(QStringList{"rules", "simulate", "--at", "2024-03-13 12:00", "--rules", rules,
                                  "--trigger", "urlAdded", "https://other.org/"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "With URL:\nhttps://other.org/\nChanges & Actions: \nSave changes\n");
}

TEST(RulesSimulateCli, JsonUsesTheStoredRulesAndStoresNothing) {
    test::TempHome home;
    const QString rules = writeFile(home, "rules.txt",
                                    "when url is added and query tag is \"later\"\n"
                                    "then snooze time \"In 1 hour\" and show window\n");
    ASSERT_EQ(forkwisectl(args({"rules", "import"}) << rules).exitCode, 0);

    // The trigger must be named here, since without --trigger the links are run as by hand and a
    // "url is added" rule would not apply.
    CtlRun run = forkwisectl(args({"rules", "simulate", "--json", "--trigger", "urlAdded",
                                   "https://e.com/?tag=later", "https://e.com/"}));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonArray array = QJsonDocument::fromJson(run.out.toUtf8()).array();
    ASSERT_EQ(array.size(), 2);
    const QJsonObject snoozed = array.at(0).toObject();
    EXPECT_EQ(snoozed.value("url"), "https://e.com/?tag=later");
    const QJsonObject results = snoozed.value("results").toObject();
    // Each result has its key even when the rule did not set it, so a new kind of result changes
    // this count.
    EXPECT_EQ(results.keys().size(), 10);
    EXPECT_EQ(results.value("expandShortLink"), false);
    // A default QJsonValue is null, so this wants the key present with null; a missing key would
    // be undefined and not equal.
    EXPECT_EQ(results.value("openInApp"), QJsonValue());
    EXPECT_EQ(results.value("saveChanges"), true);
    EXPECT_EQ(results.value("showWindow"), true);
    EXPECT_EQ(results.value("immediatelyOpen"), false);
    const QJsonObject intent = snoozed.value("intent").toObject();
    EXPECT_EQ(intent.value("status"), "scheduled");
    // Only the type is checked: no --at is given, so the value depends on when the test runs.
    EXPECT_TRUE(intent.value("snoozedUntil").isDouble());
    EXPECT_TRUE(intent.value("id").isNull());
    // The second link has no tag and must show no trace of the first one's snooze or window.
    EXPECT_EQ(array.at(1).toObject().value("intent").toObject().value("status"), "pending");
    EXPECT_EQ(array.at(1).toObject().value("results").toObject().value("showWindow"), false);

    run = forkwisectl(args({"links", "list", "--json"}));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(run.out.toUtf8()).array().size(), 0);
}

TEST(RulesSimulateCli, OpenerRunsTheStoredRulesAsIfThatProgramOpenedTheLinks) {
    test::TempHome home;
    const QString rules = writeFile(home, "rules.txt",
                                    "when rules are manually run and opener is \"thunderbird\"\n"
                                    "then add label \"mail\"\n\n"
                                    "when rules are manually run and opener does not contain "
                                    "\"chat\"\nthen add label \"not chat\"\n");
    ASSERT_EQ(forkwisectl(args({"rules", "import"}) << rules).exitCode, 0);

    // Runs one link with the given options and returns its labels. No labels at all, null in the
    // JSON, comes back as nullopt, apart from an empty list.
    const auto labelsWith = [](const QStringList& opener) -> std::optional<QStringList> {
        const CtlRun run =
            forkwisectl(args({"rules", "simulate", "--json"}) + opener + args({"https://e.com/"}));
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QJsonObject intent = QJsonDocument::fromJson(run.out.toUtf8())
                                       .array()
                                       .at(0)
                                       .toObject()
                                       .value("intent")
                                       .toObject();
        // Element 1 is the name after "--opener". For an empty list value(1) gives an empty
        // string, which equals what toString() makes of an opener that is not a string.
        EXPECT_EQ(intent.value("opener").toString(), opener.value(1));
        if (intent.value("labels").isNull()) {
            return std::nullopt;
        }
        return intent.value("labels").toVariant().toStringList();
    };
    // The rule says "thunderbird" and the option "Thunderbird": openers are compared without
    // regard to case, yet reported as given.
    EXPECT_EQ(labelsWith(args({"--opener", "Thunderbird"})),
              (QStringList{QStringLiteral("mail"), QStringLiteral("not chat")}));
    // "Team Chat" contains "chat" once case is ignored, so the negated condition fails too and no
    // label is left.
    EXPECT_EQ(labelsWith(args({"--opener", "Team Chat"})), std::nullopt);
    // Without --opener the link comes from no program: only the negated condition holds.
    EXPECT_EQ(labelsWith({}), QStringList{QStringLiteral("not chat")});

    const CtlRun text =
        forkwisectl(args({"rules", "simulate", "--opener", "thunderbird", "https://e.com/"}));
    ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
    EXPECT_TRUE(text.out.contains("New Labels: (mail, not chat)")) << text.out.toStdString();
}

TEST(RulesSimulateCli, CleansLinksWithTheUsersOwnNames) {
    test::TempHome home;
    const QString rules =
        writeFile(home, "rules.txt", "when rules are manually run\nthen clean link\n");
    // Each call starts the program anew, so it picks up the preferences written between the two
    // calls.
    const auto simulate = [&rules]() {
        const CtlRun run = forkwisectl(args({"rules", "simulate", "--rules"})
                                       << rules << "https://a.example/?ref=x&id=1");
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return run.out;
    };
    EXPECT_FALSE(simulate().contains("URL was")) << "no built-in name to remove";

    // QFile does not create missing folders, so the folder has to be made before the file is
    // opened.
    ASSERT_TRUE(QDir().mkpath(home.configHome() + QStringLiteral("/forkwise")));
    QFile preferences(home.configHome() + QStringLiteral("/forkwise/forkwise.conf"));
    ASSERT_TRUE(preferences.open(QIODevice::WriteOnly));
    preferences.write("[General]\nextraTrackingArguments=ref\n");
    // Closed by hand because the next command runs while the object still exists, and buffered
    // text would not be in the file yet.
    preferences.close();
    // Only the listed name goes: "ref=x" is removed and "id=1" stays. The simulate() in the
    // message runs only if the check fails.
    EXPECT_TRUE(
        simulate().contains("URL was https://a.example/?ref=x&id=1 is now "
                            "https://a.example/?id=1\n"))
        << simulate().toStdString();
}

TEST(RulesSimulateCli, ReportsBadInput) {
    test::TempHome home;
    // A date in another format, an unknown trigger and a missing link are errors of the command
    // line, hence code 2; the refused rule file below gives 1.
    EXPECT_EQ(
        forkwisectl(args({"rules", "simulate", "--at", "13.03.2024", "https://e.com/"})).exitCode,
        2);
    EXPECT_EQ(forkwisectl(args({"rules", "simulate", "--trigger", "urlOpened", "https://e.com/"}))
                  .exitCode,
              2);
    EXPECT_EQ(forkwisectl(args({"rules", "simulate"})).exitCode, 2);

    const QString rules = writeFile(home, "rules.txt",
                                    "always\nthen add label \"a\"\n\n"
                                    "// Broken\nwhen rules are manually run and url matches \"(\"\n"
                                    "then ignore\n");
    const CtlRun run =
        forkwisectl(args({"rules", "simulate", "--rules"}) << rules << "https://e.com/");
    // The rule file is refused where it is read, at the line of the bad pattern.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("rules.txt:5: Line 2, column 1: Invalid condition"))
        << run.err.toStdString();
    // The first rule is valid and would apply, but one bad rule stops the whole run before a card
    // is printed.
    EXPECT_TRUE(run.out.isEmpty());
}

}  // namespace
}  // namespace fw
