/*
 * Runs the built forkwisectl as a child process and compares its exit status and output with fixed
 * texts, so a change of wording there has to be made here too. Help must succeed on standard
 * output, while misuse must give status 2 and one line on standard error. One list of commands
 * drives the help checks, and tables of cases drive the error and completion checks. Completion is
 * tested by loading the printed script into a real bash and calling its function as bash would
 * after a Tab. The tests share no state and can run in any order.
 */
#include "support/test_env.h"
#include "test_config.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

namespace fw {
namespace {

using test::CtlRun;

// Passes only arguments, no environment; a test that wants a private home creates its TempHome
// before the first call and keeps it until the last.
CtlRun forkwisectl(const QStringList& args) {
    return test::runForkwisectl(args);
}

// Each entry is the command as typed, its words parted by a single blank because the help test
// splits on it. Bare groups such as "links" are entries too, since they have a help of their own.
// A new command gets its help checked only once it is listed here.
const QStringList kCommands = {
    "links",         "links list",    "links add",     "links show",    "links open",
    "links dismiss", "links restore", "links snooze",  "links label",   "stats",
    "browsers",      "browsers open", "register",      "unregister",    "rules",
    "rules check",   "rules fmt",     "rules import",  "rules export",  "rules list",
    "rules remove",  "rules enable",  "rules disable", "rules move",    "rules simulate",
    "store",         "store backup",  "store check",   "store restore", "help",
    "completion",
};

// Help is on stdout with exit status 0, for every command, asked either way; asking opens no
// store.
TEST(CliConventions, EveryCommandHasItsHelp) {
    test::TempHome home;
    for (const QString& command : kCommands) {
        SCOPED_TRACE(command.toStdString());
        const QStringList words = command.split(u' ');
        const CtlRun flag = forkwisectl(words + QStringList{"--help"});
        EXPECT_EQ(flag.exitCode, 0);
        EXPECT_TRUE(flag.out.startsWith(QStringLiteral("usage: forkwisectl ") + command))
            << flag.out.toStdString();
        // The words follow "help" in the same order, so "links list" is asked as `help links
        // list`. Comparing with the whole output of the flag form keeps the two ways from drifting
        // apart.
        const CtlRun asked = forkwisectl(QStringList{"help"} + words);
        EXPECT_EQ(asked.exitCode, 0);
        EXPECT_EQ(asked.out, flag.out);
    }
    const CtlRun overview = forkwisectl({"help"});
    EXPECT_EQ(overview.exitCode, 0);
    EXPECT_TRUE(overview.out.startsWith(QStringLiteral("usage: forkwisectl COMMAND")));
    for (const QString& command : kCommands) {
        // The bare names of these three groups are not required in the overview; their subcommands
        // are.
        if (command != u"links" && command != u"rules" && command != u"store") {
            // The blanks around the name make it match as a whole: without the leading ones,
            // "register" would also be found inside "unregister".
            EXPECT_TRUE(overview.out.contains(QStringLiteral("  ") + command + u' '))
                << command.toStdString();
        }
    }
    // The rules' help goes on with the rule language.
    const CtlRun rules = forkwisectl({"rules", "--help"});
    EXPECT_TRUE(rules.out.contains(QStringLiteral("\n# Writing rules\n")));
    EXPECT_TRUE(rules.out.contains(QStringLiteral("| `show window and take focus` |")));

    // The error quotes the whole path asked for, "links frob", though its first word is a known
    // command.
    const CtlRun unknown = forkwisectl({"help", "links", "frob"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.err,
              QStringLiteral("forkwisectl: no command \"links frob\" (see forkwisectl --help)\n"));
    // Checked after all the runs above, so a store created by any of them would show.
    EXPECT_FALSE(QDir(home.dataHome() + QStringLiteral("/forkwise")).exists());
}

TEST(CliConventions, UnknownCommandsAndOptionsAreOneLine) {
    test::TempHome home;
    struct Case {
        QStringList args;
        const char* error;
    };
    // A value is missing both when the option comes last (--at) and when another option follows
    // it: in `--trigger --json`, the second is not taken as the value. The hint names the nearest
    // help that exists, so "frob" points to the general one and "rules frob" to that of "rules".
    const std::vector<Case> cases = {
        {{"frob"}, "forkwisectl: unknown command \"frob\" (see forkwisectl --help)\n"},
        {{"rules", "frob"},
         "forkwisectl: unknown command \"rules frob\" (see forkwisectl rules --help)\n"},
        {{"rules", "simulate", "--at"}, "forkwisectl: --at needs a value (--at TIME)\n"},
        {{"rules", "simulate", "--trigger", "--json", "https://e.example/"},
         "forkwisectl: --trigger needs a value (--trigger T)\n"},
        {{"stats", "--all"},
         "forkwisectl: unknown option \"--all\" for \"stats\" (see "
         "forkwisectl stats --help)\n"},
        {{"completion", "fish"}, "forkwisectl: completion takes bash or zsh\n"},
        {{"browsers", "open", "Firefox", "--profile"},
         "forkwisectl: --profile needs a value (--profile P)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CtlRun run = forkwisectl(c.args);
        EXPECT_EQ(run.exitCode, 2);
        // The whole of standard error is compared, line end included, so a usage text printed
        // after the message would fail the test.
        EXPECT_EQ(run.err.toStdString(), c.error);
    }
}

// What bash offers after the words typed so far, with the script forkwisectl prints.
QStringList bashOffers(const QString& line) {
    // Sets up by hand the variables bash fills before it calls a completion function. `read` drops
    // a trailing blank, yet that blank means a new word has begun, so an empty word is added for
    // it: "forkwisectl store " becomes three words with COMP_CWORD 2, the empty one, while
    // "forkwisectl rules re" has "re" at index 2.
    const QString script = QStringLiteral(
        "source <(\"$1\" completion bash) || exit 1\n"
        "read -ra COMP_WORDS <<<\"$2\"\n"
        "[[ $2 == *' ' ]] && COMP_WORDS+=('')\n"
        "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
        "_forkwisectl\n"
        "printf '%s\\n' \"${COMPREPLY[@]}\"\n");
    QProcess bash;
    // After the script, the first argument becomes $0, the program $1 and the typed line $2.
    // Handing the line over as an argument keeps bash from running it as code.
    bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), script, QStringLiteral("bash"),
                                        QStringLiteral(FW_BIN_DIR "/forkwisectl"), line});
    if (!bash.waitForFinished(30000) || bash.exitCode() != 0) {
        // A failure comes back as a single made-up offer, so the comparison in the test fails and
        // prints what bash said.
        return {QStringLiteral("<bash failed: %1>")
                    .arg(QString::fromUtf8(bash.readAllStandardError()))};
    }
    QStringList offers = QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n');
    // With no offers, printf still prints one empty line; dropping empty entries turns that into
    // an empty list, which the cases expecting {} rely on.
    offers.removeAll(QString());
    // The order in which the script offers words does not matter, but the expected lists must be
    // sorted as text: "15m" comes before "1h", and "30m" after "2h".
    offers.sort();
    return offers;
}

TEST(CliConventions, BashCompletesCommandsOptionsAndValues) {
    struct Case {
        const char* line;
        QStringList offers;
    };
    // A trailing blank asks for the next word, its absence for the rest of the current one.
    // Options with a fixed set of values offer them (--status), those taking free text offer
    // nothing (--label, --search). After a value or a plain argument such as the 12 of `links
    // snooze`, options are offered again.
    const std::vector<Case> cases = {
        {"forkwisectl ",
         {"--help", "--version", "ask", "browsers", "completion", "help", "links", "register",
          "rules", "stats", "store", "unregister"}},
        {"forkwisectl ask --", {"--for", "--help", "--json", "--next", "--off"}},
        {"forkwisectl ask --for ", {"15m", "1h", "2h", "30m"}},
        {"forkwisectl store ", {"--help", "backup", "check", "restore"}},
        {"forkwisectl links ",
         {"--help", "add", "dismiss", "label", "list", "open", "restore", "show", "snooze"}},
        {"forkwisectl rules re", {"remove"}},
        {"forkwisectl links snooze 12 --", {"--for", "--help", "--json", "--to", "--until"}},
        {"forkwisectl links list --status ", {"dismissed", "pending", "scheduled", "seen"}},
        {"forkwisectl links list --status pending --l", {"--label", "--limit"}},
        {"forkwisectl links list --label ", {}},
        {"forkwisectl rules simulate --trigger url", {"urlAdded", "urlUnsnoozed"}},
        {"forkwisectl links list --o", {"--opener"}},
        {"forkwisectl links list --se", {"--search"}},
        {"forkwisectl links list --search ", {}},
        {"forkwisectl rules simulate --o", {"--opener"}},
        {"forkwisectl completion ", {"--help", "bash", "zsh"}},
        {"forkwisectl stats --json --", {"--help", "--json"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(bashOffers(QString::fromUtf8(c.line)), c.offers);
    }
}

TEST(CliConventions, UnregisterSaysWhenThereWasNothingToRemove) {
    test::TempHome home;
    const CtlRun run = forkwisectl({"unregister"});
    // Having nothing to remove counts as success, so unregistering can be repeated without an
    // error; only the message tells the difference.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, QStringLiteral("Forkwise was not registered as a browser: there was "
                                      "nothing to remove\n"));
}

}  // namespace
}  // namespace fw
