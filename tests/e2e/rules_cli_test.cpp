/*
 * Drives the `forkwisectl rules` commands from outside and judges them by exit code, stdout and
 * stderr. Each test makes a temporary home first, and what one command stores is there for the
 * next, so a later `list` or `export` shows what an earlier `import` really did. Exit code 0 means
 * done, 1 that the rule text was refused, and 2 that the request itself could not be carried out.
 * The two helpers near the end read the stored rules back through `rules list --json`, so the
 * checks need no access to the store.
 */
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>

namespace fw {
namespace {

using test::CtlRun;

// Reads the test process's environment anew at each call, so variables set before a command reach
// it. The input becomes the command's stdin, which it reads when the file is given as "-".
CtlRun forkwisectl(const QStringList& args, const QByteArray& input = {}) {
    return test::runForkwisectl(args, QProcessEnvironment::systemEnvironment(), input);
}

TEST(RulesCli, CheckImportAndExportARuleFile) {
    test::TempHome home;
    const QString file = home.path() + QStringLiteral("/rules.txt");
    {
        // The inner block closes the file at its end, so the text is on disk before the command
        // opens it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Two rules, parted by an empty line and a line of only spaces. The first has a comment
        // after an action and an action marked off with "#"; the second is marked off on every
        // line.
        out.write(
            "// Work\nwhen url is added and domain is \"intranet\"\n"
            "then select browser \"Firefox\" // work browser\nand # dismiss\n"
            "\n  \n"
            "# // Old\n# always\n# then ignore\n");
    }

    CtlRun run = forkwisectl(
        {QStringLiteral("rules"), QStringLiteral("check"), QStringLiteral("--json"), file});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonArray parsed = QJsonDocument::fromJson(run.out.toUtf8()).array();
    ASSERT_EQ(parsed.size(), 2);
    const QJsonObject first = parsed.at(0).toObject();
    EXPECT_EQ(first.value(QStringLiteral("triggers")).toArray(),
              QJsonArray{QStringLiteral("urlAdded")});
    EXPECT_EQ(first.value(QStringLiteral("selectBrowser")).toString(), QStringLiteral("Firefox"));
    // isNull() also proves that the key is there: a missing key gives an undefined value, for
    // which isNull() is false.
    EXPECT_TRUE(first.value(QStringLiteral("dismiss")).isNull());  // marked: no effect
    EXPECT_EQ(first.value(QStringLiteral("urlMatches"))
                  .toArray()
                  .at(0)
                  .toObject()
                  .value(QStringLiteral("component")),
              QStringLiteral("domain"));
    // A rule that is marked off is still parsed in full: it keeps its action and is only flagged
    // as disabled.
    EXPECT_TRUE(parsed.at(1).toObject().value(QStringLiteral("disabled")).toBool());
    EXPECT_EQ(parsed.at(1).toObject().value(QStringLiteral("ignore")), true);

    // An error is reported with the file's line and the rule's line, and nothing is imported.
    const QByteArray bad = "always\nthen ignore\n\n// second\nwhen domain is \"x\"\nthen fly\n";
    run =
        forkwisectl({QStringLiteral("rules"), QStringLiteral("import"), QStringLiteral("-")}, bad);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, QStringLiteral("-:6: Line 3, column 1: Unknown action \"fly\"\n"));

    run = forkwisectl({QStringLiteral("rules"), QStringLiteral("import"), file});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    run = forkwisectl({QStringLiteral("rules"), QStringLiteral("export")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The export is a normal form, not the text that came in: the trigger gains parentheses and
    // the spaces on the separating line are gone. Comments and marked-off parts must survive, or a
    // round trip would lose them.
    EXPECT_EQ(run.out, QStringLiteral("// Work\nwhen (url is added) and domain is \"intranet\"\n"
                                      "then select browser \"Firefox\" // work browser\n"
                                      "and # dismiss\n\n# // Old\n# always\n# then ignore\n"));

    // The export reads back through import as the very rules already stored: they are not
    // stored twice. A changed rule among them is new and goes after the stored rules.
    const QString exported = run.out;
    run = forkwisectl({QStringLiteral("rules"), QStringLiteral("import"), QStringLiteral("-")},
                      exported.toUtf8());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out,
              QStringLiteral("imported 0 rules\nskipped 2 rules: already stored, identical\n"));
    QString changed = exported;
    // One changed condition value is enough to make a rule a different one. Nothing is updated in
    // place: the old "intranet" rule stays, which makes three rules in the list.
    changed.replace(QStringLiteral("\"intranet\""), QStringLiteral("\"intranet.example\""));
    run = forkwisectl({QStringLiteral("rules"), QStringLiteral("import"), QStringLiteral("-")},
                      changed.toUtf8());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out,
              QStringLiteral("imported 1 rule\nskipped 1 rule: already stored, identical\n"));
    run = forkwisectl({QStringLiteral("rules"), QStringLiteral("list"), QStringLiteral("--json")});
    const QJsonArray listed = QJsonDocument::fromJson(run.out.toUtf8()).array();
    ASSERT_EQ(listed.size(), 3);
    // Positions count from 1 and leave no gap.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(listed.at(i).toObject().value(QStringLiteral("position")).toInt(), i + 1);
    }
    EXPECT_TRUE(listed.at(2)
                    .toObject()
                    .value(QStringLiteral("text"))
                    .toString()
                    .contains(QStringLiteral("intranet.example")));
}

// Rules that parse but cannot do what they seem to: a warning each, and still exit 0.
TEST(RulesCli, CheckWarnsAboutRulesThatDoNothingOrEverything) {
    test::TempHome home;
    const QByteArray text =
        "// Everything\nwhen url is added\n# and domain is \"ads.example\"\nthen dismiss\n"
        "\n"
        "// No trigger\nwhen domain is \"a\"\nthen show window\n"
        "\n"
        "// Typo\nwhen url is added\nthen snooze time \"in 1 hour\"\n"
        "\n"
        "// Fine\nwhen url is added and domain is \"b\"\nthen ignore and snooze time \"In 1 "
        "hour\"\n"
        "\n"
        "// Off\n# always\n# then dismiss\n"
        "\n"
        "// Lunch\nwhen url is added and (domain is \"c\" or time between \"noon\" and "
        "\"-1:00\")\n# or time between \"later\" and \"12:00\"\nthen show window\n";
    // Without a file argument the text is read from stdin, and messages call it "-".
    const CtlRun run = forkwisectl({QStringLiteral("rules"), QStringLiteral("check")}, text);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QString());
    EXPECT_EQ(run.err.toStdString(),
              "-:1: warning: the rule has no active condition and dismisses or ignores, so it does "
              "that to every link\n"
              "-:6: warning: the rule has no trigger, so it never applies\n"
              "-:10: warning: snooze time \"in 1 hour\" is not one of the named times, so it "
              "changes nothing\n"
              "-:22: warning: \"noon\" in \"time between\" is no time of day (H:MM or HH:MM), so "
              "it reads as 00:00\n"
              "-:22: warning: \"-1:00\" in \"time between\" is no time of day (H:MM or HH:MM), so "
              "it reads as 00:00\n");
}

// A condition that cannot be evaluated is refused with the reason of the regular expression
// compiler or the cron parser, and where it stopped.
TEST(RulesCli, CheckSaysWhyAConditionIsInvalid) {
    test::TempHome home;
    struct Case {
        const char* condition;
        const char* error;
    };
    // The pattern ^/a(b has five characters, so offset 5 is its end, where the closing parenthesis
    // was still awaited. The cron message names both the field and the part of it that is wrong.
    const Case cases[] = {
        {"path matches \"^/a(b\"",
         "-:3: Line 3, column 1: Invalid condition \"path matches \"^/a(b\"\": missing closing "
         "parenthesis at offset 5 of the pattern\n"},
        {"cron is \"0 9 * * mon-sun/0\"",
         "-:3: Line 3, column 1: Invalid condition \"cron is \"0 9 * * mon-sun/0\"\": Invalid "
         "cron expression \"0 9 * * mon-sun/0\": step \"0\" in the day of week field must be at "
         "least 1\n"},
    };
    for (const Case& c : cases) {
        const CtlRun run = forkwisectl(
            {QStringLiteral("rules"), QStringLiteral("check")},
            QByteArray("// r\nwhen url is added\nand ") + c.condition + "\nthen dismiss\n");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.toStdString(), c.error);
    }
}

// Gives the names in the order of the list, with " (off)" after a disabled rule, so one comparison
// covers order, presence and state. If the listing fails, the result is empty, which matches none
// of the orders expected below.
QStringList namesInOrder() {
    QStringList names;
    const CtlRun run =
        forkwisectl({QStringLiteral("rules"), QStringLiteral("list"), QStringLiteral("--json")});
    for (const QJsonValue rule : QJsonDocument::fromJson(run.out.toUtf8()).array()) {
        const QJsonObject object = rule.toObject();
        names.append(object.value(QStringLiteral("name")).toString() +
                     (object.value(QStringLiteral("disabled")).toBool() ? QStringLiteral(" (off)")
                                                                        : QString()));
    }
    return names;
}

QString idOf(const QString& name) {
    const CtlRun run =
        forkwisectl({QStringLiteral("rules"), QStringLiteral("list"), QStringLiteral("--json")});
    for (const QJsonValue rule : QJsonDocument::fromJson(run.out.toUtf8()).array()) {
        if (rule.toObject().value(QStringLiteral("name")).toString() == name) {
            return QString::number(rule.toObject().value(QStringLiteral("id")).toInteger());
        }
    }
    return QStringLiteral("<none>");
}

// Each command is one transaction: the rules are as they were when any part of it is refused.
TEST(RulesCli, RemovesTogglesMovesAndReplacesRules) {
    test::TempHome home;
    const QByteArray three =
        "// A\nwhen url is added\nthen add label \"a\"\n\n"
        "// B\nwhen url is added\nthen add label \"b\"\n\n"
        "// C\nwhen url is added\nthen add label \"c\"\n";
    ASSERT_EQ(forkwisectl({QStringLiteral("rules"), QStringLiteral("import")}, three).exitCode, 0);
    const QString a = idOf(QStringLiteral("A"));
    const QString b = idOf(QStringLiteral("B"));
    const QString c = idOf(QStringLiteral("C"));

    // One command and the state it must leave behind. The steps share one store, so each starts
    // from the order the previous one left.
    struct Step {
        QStringList args;
        int exitCode;
        const char* output;  // stdout, or the one line of stderr on a refusal
        QStringList order;   // the rules by name, in order, afterwards
    };
    // A move takes the rule out and puts it in so that it ends at the given position: A moved to 2
    // in A, B, C gives B, A, C. A refused step repeats the order before it, even when its first
    // ids were valid: `enable c 999` leaves C off, and `remove b a 999` removes nothing.
    // Successful commands print one line per rule, in the order of the arguments.
    const std::vector<Step> steps = {
        {{"move", c, "--to", "1"}, 0, "Moved rule %3 (\"C\") to position 1\n", {"C", "A", "B"}},
        {{"move", c, "--to", "3"}, 0, "Moved rule %3 (\"C\") to position 3\n", {"A", "B", "C"}},
        {{"move", a, "--to", "2"}, 0, "Moved rule %1 (\"A\") to position 2\n", {"B", "A", "C"}},
        {{"move", a, "--to", "4"},
         2,
         "forkwisectl: --to takes a position from 1 to 3, not \"4\"\n",
         {"B", "A", "C"}},
        {{"move", a, "--to"},
         2,
         "forkwisectl: --to needs a value (--to POSITION)\n",
         {"B", "A", "C"}},
        {{"move", "999", "--to", "1"}, 2, "forkwisectl: no rule with id 999\n", {"B", "A", "C"}},
        {{"disable", a, c},
         0,
         "Disabled rule %1 (\"A\")\nDisabled rule %3 (\"C\")\n",
         {"B", "A (off)", "C (off)"}},
        {{"enable", c, "999"},
         2,
         "forkwisectl: no rule with id 999\n",
         {"B", "A (off)", "C (off)"}},
        {{"enable", c}, 0, "Enabled rule %3 (\"C\")\n", {"B", "A (off)", "C"}},
        {{"remove", b, "x"},
         2,
         "forkwisectl: \"x\" is not a rule id (a number from `forkwisectl rules list`)\n",
         {"B", "A (off)", "C"}},
        {{"remove", b, a, "999"}, 2, "forkwisectl: no rule with id 999\n", {"B", "A (off)", "C"}},
        {{"remove", b, a}, 0, "Removed rule %2 (\"B\")\nRemoved rule %1 (\"A\")\n", {"C"}},
        {{"remove"}, 2, "forkwisectl: rules remove needs the ID of a rule\n", {"C"}},
    };
    for (const Step& step : steps) {
        // All steps fail on the same source lines, so the trace tells which command it was.
        SCOPED_TRACE(step.args.join(u' ').toStdString());
        const CtlRun run = forkwisectl(QStringList{QStringLiteral("rules")} + step.args);
        EXPECT_EQ(run.exitCode, step.exitCode);
        // Replaces each marker by its own text, because QString::arg() fills the lowest-numbered
        // marker that is present: in a text with only %3, the first call would put the id of A
        // there.
        const QString expected = QString::fromUtf8(step.output)
                                     .replace(QStringLiteral("%1"), a)
                                     .replace(QStringLiteral("%2"), b)
                                     .replace(QStringLiteral("%3"), c);
        EXPECT_EQ((step.exitCode == 0 ? run.out : run.err).toStdString(), expected.toStdString());
        EXPECT_EQ(namesInOrder(), step.order);
    }

    // A file that does not parse replaces nothing; one that does takes the place of every rule.
    CtlRun run = forkwisectl(
        {QStringLiteral("rules"), QStringLiteral("import"), QStringLiteral("--replace")},
        "// X\nwhen url is added\nthen fly\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(namesInOrder(), QStringList{QStringLiteral("C")});
    run = forkwisectl(
        {QStringLiteral("rules"), QStringLiteral("import"), QStringLiteral("--replace")}, "\n  \n");
    // Blank input parses, but with --replace it would empty the store, so it is refused with code
    // 2 rather than the 1 of a parse error.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, QStringLiteral("forkwisectl: - holds no rules; nothing was replaced (use "
                                      "`forkwisectl rules remove` to delete rules)\n"));
    EXPECT_EQ(namesInOrder(), QStringList{QStringLiteral("C")});
    run = forkwisectl({QStringLiteral("rules"), QStringLiteral("import"),
                       QStringLiteral("--replace"), QStringLiteral("-")},
                      three);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("imported 3 rules, replacing 1 rule\n"));
    EXPECT_EQ(namesInOrder(), (QStringList{"A", "B", "C"}));
    run = forkwisectl({QStringLiteral("rules"), QStringLiteral("list"), QStringLiteral("--json")});
    const QJsonArray listed = QJsonDocument::fromJson(run.out.toUtf8()).array();
    // The replacing rules are numbered from 1 again, not after the rule they replaced.
    for (int i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed.at(i).toObject().value(QStringLiteral("position")).toInt(), i + 1);
    }
}

}  // namespace
}  // namespace fw
