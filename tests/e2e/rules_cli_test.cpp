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

CtlRun forkwisectl(const QStringList& args, const QByteArray& input = {}) {
    return test::runForkwisectl(args, QProcessEnvironment::systemEnvironment(), input);
}

TEST(RulesCli, CheckImportAndExportARuleFile) {
    test::TempHome home;
    const QString file = home.path() + QStringLiteral("/rules.txt");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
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
    EXPECT_TRUE(first.value(QStringLiteral("dismiss")).isNull());  // marked: no effect
    EXPECT_EQ(first.value(QStringLiteral("urlMatches"))
                  .toArray()
                  .at(0)
                  .toObject()
                  .value(QStringLiteral("component")),
              QStringLiteral("domain"));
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
    changed.replace(QStringLiteral("\"intranet\""), QStringLiteral("\"intranet.example\""));
    run = forkwisectl({QStringLiteral("rules"), QStringLiteral("import"), QStringLiteral("-")},
                      changed.toUtf8());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out,
              QStringLiteral("imported 1 rule\nskipped 1 rule: already stored, identical\n"));
    run = forkwisectl({QStringLiteral("rules"), QStringLiteral("list"), QStringLiteral("--json")});
    const QJsonArray listed = QJsonDocument::fromJson(run.out.toUtf8()).array();
    ASSERT_EQ(listed.size(), 3);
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
        "// Off\n# always\n# then dismiss\n";
    const CtlRun run = forkwisectl({QStringLiteral("rules"), QStringLiteral("check")}, text);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QString());
    EXPECT_EQ(run.err.toStdString(),
              "-:1: warning: the rule has no active condition and dismisses or ignores, so it does "
              "that to every link\n"
              "-:6: warning: the rule has no trigger, so it never applies\n"
              "-:10: warning: snooze time \"in 1 hour\" is not one of the named times, so it "
              "changes nothing\n");
}

}  // namespace
}  // namespace fw
