/*
 * Holds the one table of forkwisectl's commands and turns it into help texts and lookups. The
 * lookups give out pointers into the table, which is built once and stays for the life of the
 * process. Words from the command line are matched by longestCommand, which asks findCommand for
 * one path after another; commandHelp then puts together the usage, the details, the options and,
 * through subcommandsOf, the commands below. The overview walks the same table and leaves the
 * groups out. requestedHelp works on the arguments alone and tells the caller which words came
 * before a help flag.
 */
#include "cli/command_help.h"

#include <QFile>

#include <algorithm>

namespace fw::cli {

namespace {

// Copied into the option list of the commands that can print JSON, so its help text is worded in
// one place. The null in second place makes commandHelp print the name without a value after it.
const OptionSpec kJson{"--json", nullptr, "JSON instead of text"};

// The values offered after --status. The error line of `links list` for an unknown status spells
// out the same four words, so the two are changed together.
const std::vector<const char*> kStatuses = {"pending", "seen", "dismissed", "scheduled"};

// The order of the overview; a group comes before the commands under it.
const std::vector<CommandSpec>& specs() {
    // Built on the first call and kept until the process ends, so a pointer to an entry stays
    // valid. The entries copy kJson and kStatuses, so the first call has to come after this file's
    // constants are set up, not from another file's static initialiser. Each path of two words
    // needs its first word as an entry of its own, since longestCommand grows a path word by word:
    // without "links" it would not reach "links list".
    static const std::vector<CommandSpec> all = {
        {"links", "COMMAND ...", "the stored links", ""},
        {"links list",
         "[--status S]... [--label L] [--opener NAME] [--search TEXT] [--since TIME] [--limit N] "
         "[--json]",
         "the stored links, newest first, with their labels and snooze times",
         "TIME is a local time \"YYYY-MM-DD HH:MM\", a day \"YYYY-MM-DD\" or a time ago such as\n"
         "\"2h\", \"3d\" or \"1w\".\n"
         "NAME is the program that opened the link, as its card shows it after \"From:\"; the\n"
         "whole name must match, letter case aside.\n"
         "TEXT is matched as the window's search field matches it: each of its words must begin\n"
         "a word of the link, its title, description, notes, labels or opener, letter case and\n"
         "accents aside.\n",
         {{"--status", "S", "only links with this status; may be given more than once", kStatuses},
          {"--label", "L", "only links with this label (letter case aside)"},
          {"--opener", "NAME", "only links opened by the program NAME (letter case aside)"},
          {"--search", "TEXT", "only links matching the words of TEXT"},
          {"--since", "TIME", "only links received at or after TIME"},
          {"--limit", "N", "at most N links"},
          kJson}},
        {"links add",
         "URL... [--json]",
         "hands links to the running Forkwise, or keeps them for its next start",
         "When Forkwise runs, it takes the links and runs the rules on them at once; otherwise\n"
         "they are stored and the rules run on them when Forkwise next starts.\n",
         {kJson}},
        {"links show", "ID [--json]", "one link with its history", "", {kJson}},
        {"links open",
         "ID [--browser NAME] [--profile NAME] [--json]",
         "opens a link in a browser",
         "Without --browser: in the link's selected browser, else in the one it was last opened\n"
         "with. Browser and profile names are those `forkwisectl browsers` lists; letter case\n"
         "does not matter.\n",
         {{"--browser", "NAME", "in this browser"},
          {"--profile", "NAME", "in this profile of the browser"},
          kJson}},
        {"links dismiss", "ID... [--json]", "dismisses pending or snoozed links", "", {kJson}},
        {"links restore",
         "ID... [--json]",
         "makes links pending again",
         "A seen or dismissed link comes back to the pending list; a snoozed one is woken now,\n"
         "without running the rules.\n",
         {kJson}},
        {"links snooze",
         "ID... (--until TIME | --for DURATION | --to NAME) [--json]",
         "puts pending links aside until a later time",
         "NAME is one of the named snooze times (letter case aside): In 15 minutes, In 1 hour,\n"
         "9am Today, Midday Today, 5pm Today, 9am Tomorrow, Midday Tomorrow, 5pm Tomorrow,\n"
         "9am Monday, Midday Monday, 5pm Monday, 9am Saturday, Midday Saturday, 5pm Saturday.\n",
         {{"--until", "TIME", "until this local time, \"YYYY-MM-DD HH:MM\""},
          {"--for", "DURATION", "for this long: \"30m\", \"2h\", \"1d\", \"1w\", \"1h30m\""},
          {"--to", "NAME", "until this named snooze time"},
          kJson}},
        {"links label",
         "ID [+LABEL]... [-LABEL]... [--json]",
         "adds (+) and removes (-) a link's labels",
         "A LABEL without a sign is added. Removing ignores letter case.\n",
         {kJson}},
        {"stats", "[--json]", "the figures of the statistics page", "", {kJson}},
        {"browsers",
         "[--json]",
         "the installed browsers and their profiles",
         "The default browser is marked.\n",
         {kJson}},
        {"browsers open",
         "NAME [--profile P] [--profile-manager] [URL...]",
         "starts a browser",
         "Starts the installed browser called NAME (as `forkwisectl browsers` lists it; letter\n"
         "case does not matter).\n",
         {{"--profile", "P", "in its profile P"},
          {"--profile-manager", nullptr, "with its profile chooser"}}},
        {"ask",
         "(--next | --for DURATION | --off) [--json]",
         "opens the \"Open Link\" window for the next link, or every link for a while",
         "Whatever the rules say, the next link (--next) or every link for DURATION (--for)\n"
         "opens the \"Open Link\" window; then links go by the rules again. The running\n"
         "Forkwise keeps this, and its tray says so while it lasts; --off ends it early.\n",
         {{"--next", nullptr, "ask about the next link only"},
          {"--for",
           "DURATION",
           "ask about every link for this long: \"15m\", \"2h\", \"1h30m\"",
           {"15m", "30m", "1h", "2h"}},
          {"--off", nullptr, "route links by the rules again"},
          kJson}},
        {"store", "COMMAND ...", "backups and checks of the store", ""},
        {"store backup",
         "[FILE] [--json]",
         "copies the store into a backup file",
         "Without FILE the copy goes into backups/ beside the store, where Forkwise also keeps\n"
         "a copy of each day (the last seven). Safe while Forkwise runs.\n",
         {kJson},
         Operands::files},
        {"store check",
         "[--json]",
         "checks the whole store for damage",
         "Exit status 1 when the store is damaged.\n",
         {kJson}},
        {"store restore",
         "FILE [--json]",
         "replaces the store with a backup",
         "Refused while Forkwise runs. The backup is checked first; the replaced store is kept\n"
         "beside it as forkwise.sqlite.replaced-TIME. Says how many links the backup holds.\n",
         {kJson},
         Operands::files},
        {"register", "", "makes Forkwise this user's default browser",
         "Registers Forkwise as a browser of this user (a menu entry in\n"
         "~/.local/share/applications) and makes it the default for web links and forkwise:\n"
         "addresses. The browsers found may then start forkwise-native-host for the Forkwise\n"
         "extension (see forkwisectl help browser).\n"},
        {"unregister", "", "removes what `forkwisectl register` wrote", ""},
        {"rules", "COMMAND ...", "the stored rules and rule files", ""},
        {"rules check",
         "[--json] [FILE|-]",
         "parses a rule file (rules separated by blank lines)",
         "Parses a rule file (rules separated by blank lines, - or nothing for standard input)\n"
         "and reports the first error with its line; exit status 1 on an error.\n",
         {kJson},
         Operands::files},
        {"rules fmt",
         "[FILE|-]",
         "prints a rule file as Forkwise writes it",
         "",
         {},
         Operands::files},
        {"rules import",
         "[--replace] [FILE|-]",
         "adds a file's rules after the stored ones",
         "Rules already stored unchanged are skipped, and nothing is stored when any rule of\n"
         "the file does not parse. With --replace the file's rules, in file order, take the\n"
         "place of every stored rule; a file without rules replaces nothing.\n",
         {{"--replace", nullptr, "the file's rules take the place of every stored rule"}},
         Operands::files},
        {"rules export", "", "prints all stored rules as text, readable by import", ""},
        {"rules list", "[--json]", "the stored rules in the order they run", "", {kJson}},
        {"rules remove", "ID...", "deletes rules", ""},
        {"rules enable", "ID...", "turns rules on", ""},
        {"rules disable", "ID...", "turns rules off, keeping them", ""},
        {"rules move",
         "ID --to POSITION",
         "moves a rule to a place in the order",
         "POSITION counts from 1, the rule that runs first; the rules are numbered 1 to N\n"
         "afterwards.\n",
         {{"--to", "POSITION", "the place the rule takes"}}},
        {"rules simulate",
         "[--at \"YYYY-MM-DD HH:MM\"] [--trigger T]... [--opener NAME] [--rules FILE] [--json] "
         "URL...",
         "what the rules would do to these links",
         "Nothing is stored or opened. Without --opener the links come from no program, so only\n"
         "\"opener does not contain\" conditions hold for them.\n",
         {{"--at", "TIME", "as if it were this local time"},
          {"--trigger",
           "T",
           "urlAdded, urlUnsnoozed or manualRun (the default); may repeat",
           {"urlAdded", "urlUnsnoozed", "manualRun"}},
          {"--opener", "NAME", "as if the program NAME had opened the links"},
          {"--rules", "FILE", "the rules of this file instead of the stored ones"},
          kJson}},
        {"help", "[COMMAND]", "the help of forkwisectl or of one command",
         "`forkwisectl help browser` says how to send links from inside a browser to Forkwise.\n"},
        {"completion",
         "bash|zsh",
         "prints the shell completion script",
         "For the current shell: source <(forkwisectl completion bash)\n",
         {},
         Operands::words,
         {"bash", "zsh"}},
    };
    return all;
}

// The whole argument has to match: "--help=rules" or "-help" is no help flag.
bool isHelpFlag(const QString& arg) {
    return arg == u"--help" || arg == u"-h";
}

// A name for the commands under it, which does nothing by itself ("links", "rules").
bool isGroup(const CommandSpec& command) {
    // The synopsis decides: "COMMAND ..." makes "links", "store" and "rules" groups, while the
    // "[COMMAND]" of "help" starts with a bracket and does not. "browsers" has a command under it
    // but also runs by itself, so its synopsis is "[--json]" and the overview lists it. A new
    // command whose synopsis began with COMMAND would drop out of the overview.
    return QLatin1String(command.synopsis).startsWith(QLatin1String("COMMAND"));
}

// Paths are read as Latin-1, so they have to stay plain ASCII; synopses, summaries, details and
// option help are read as UTF-8 and may hold other characters.
QString pathOf(const CommandSpec& command) {
    return QString::fromLatin1(command.path);
}

}  // namespace

const std::vector<CommandSpec>& commandSpecs() {
    return specs();
}

// Goes through the table in order and compares whole paths, letter case included: "Rules" finds
// nothing, and neither does an empty path. The pointer belongs to the table, so the caller must
// not delete it.
const CommandSpec* findCommand(const QString& path) {
    for (const CommandSpec& command : specs()) {
        if (pathOf(command) == path) {
            return &command;
        }
    }
    return nullptr;
}

// Tries the first word, then the first two, and so on, and keeps the last path that matched. For
// "links", "show", "12" it finds "links" and "links show", stops at "links show 12" and leaves 2
// in *taken. When the first word is no command it returns null and does not touch *taken, so the
// caller has to give that a value beforehand.
const CommandSpec* longestCommand(const QStringList& words, qsizetype* taken) {
    const CommandSpec* found = nullptr;
    for (qsizetype n = 1; n <= words.size(); ++n) {
        const CommandSpec* command = findCommand(words.mid(0, n).join(u' '));
        if (!command) {
            break;
        }
        found = command;
        if (taken) {
            *taken = n;
        }
    }
    return found;
}

// Keeps the table's order, which becomes the order in the help. For "rules" the entry "rules
// import" leaves "import" after the prefix, a single word, so it is taken. For "" the prefix is
// empty and each path without a space is taken: "browsers" is, "browsers open" is not.
std::vector<const CommandSpec*> subcommandsOf(const QString& path) {
    std::vector<const CommandSpec*> found;
    // The added space keeps out a command whose name merely begins with the letters of `path`, and
    // `path` itself as well.
    const QString prefix = path.isEmpty() ? QString() : path + u' ';
    for (const CommandSpec& command : specs()) {
        const QString name = pathOf(command);
        if (name.startsWith(prefix) && !name.mid(prefix.size()).contains(u' ') && name != path) {
            found.push_back(&command);
        }
    }
    return found;
}

QString usageLine(const CommandSpec& command) {
    QString line = QStringLiteral("usage: forkwisectl ") + pathOf(command);
    // A command that takes nothing, such as `register`, has "" here and gets no trailing space.
    // The pointer is read without a null check, so an entry of the table needs "" and not nullptr.
    if (*command.synopsis) {
        line += u' ' + QString::fromUtf8(command.synopsis);
    }
    return line + u'\n';
}

// Joins the parts in a fixed order: usage lines, summary and details, options, commands below. The
// blank line before the last two belongs to them, so a command with neither, such as `rules
// export`, ends right after its summary and details.
QString commandHelp(const CommandSpec& command) {
    QString text = usageLine(command);
    const std::vector<const CommandSpec*> under = subcommandsOf(pathOf(command));
    for (const CommandSpec* sub : under) {
        // Seven spaces, as wide as "usage: ", set these further usage lines under the first one.
        text += QStringLiteral("       forkwisectl ") + pathOf(*sub) +
                (*sub->synopsis ? u' ' + QString::fromUtf8(sub->synopsis) : QString()) + u'\n';
    }
    QString summary = QString::fromUtf8(command.summary);
    // Summaries are written in lower case for the lists; here, as a sentence, they get a capital
    // and a full stop: "deletes rules" becomes "Deletes rules." A summary must not be empty, since
    // its first character is written to.
    summary[0] = summary[0].toUpper();
    text += summary + QStringLiteral(".\n") + QString::fromUtf8(command.details);
    if (!command.options.empty()) {
        text += u'\n';
        for (const OptionSpec& option : command.options) {
            QString name = QString::fromLatin1(option.name);
            if (option.value) {
                name += u' ' + QString::fromLatin1(option.value);
            }
            // A negative width pads on the right, so the help texts line up. "--profile-manager"
            // with its 17 characters still fits into 18; a longer name would push its own help
            // text further right.
            text += QStringLiteral("  %1  %2\n").arg(name, -18).arg(QString::fromUtf8(option.help));
        }
    }
    if (!under.empty()) {
        text += u'\n';
        for (const CommandSpec* sub : under) {
            // Below a command the shared first word is left out: section() with -1 takes the last
            // word, so "rules simulate" is listed as "simulate".
            text += QStringLiteral("  %1  %2\n")
                        .arg(QString::fromLatin1(sub->path).section(u' ', -1), -10)
                        .arg(QString::fromUtf8(sub->summary));
        }
        text += QStringLiteral("Run `forkwisectl %1 COMMAND --help` for one command's help.\n")
                    .arg(pathOf(command));
    }
    return text;
}

QString overviewHelp() {
    QString text = QStringLiteral(
        "usage: forkwisectl COMMAND ...\n"
        "The command-line front end over Forkwise's stored links and rules.\n\n");
    for (const CommandSpec& command : specs()) {
        if (isGroup(command)) {
            continue;  // its commands follow
        }
        // Unlike in commandHelp, the full path is shown, because commands of different groups
        // stand in one list. The longest, "rules simulate", has 14 characters and fits into the
        // 16.
        text += QStringLiteral("  %1  %2\n")
                    .arg(pathOf(command), -16)
                    .arg(QString::fromUtf8(command.summary));
    }
    text += QStringLiteral(
        "\n"
        "  --help     show this text (after a command: that command's help)\n"
        "  --version  show the version\n"
        "Errors are one line on standard error; exit status 2 for a wrong command, option, id,\n"
        "time or browser name, 1 when the store or a browser failed.\n"
        "Sending links from inside a browser to Forkwise: forkwisectl help browser\n");
    return text;
}

// An empty list and no value mean different things. `forkwisectl --help` gives an empty list, for
// which the caller prints the overview; no value means there was no flag and the command runs. For
// `links list --json -h` the result is "links", "list", "--json", and longestCommand later stops
// before the "--json".
std::optional<QStringList> requestedHelp(const QStringList& args) {
    const auto flag = std::find_if(args.begin(), args.end(), isHelpFlag);
    if (flag == args.end()) {
        return std::nullopt;
    }
    return QStringList(args.begin(), flag);
}

}  // namespace fw::cli
