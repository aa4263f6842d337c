#include "cli/command_help.h"

#include <algorithm>
#include <array>

namespace fw::cli {

namespace {

struct CommandHelp {
    const char* command;
    const char* text;
};

constexpr auto kOverview =
    "usage: forkwisectl COMMAND ...\n"
    "The command-line front end over Forkwise's stored links and rules.\n"
    "\n"
    "  links list [--status S]... [--json]   the stored links, newest first\n"
    "  browsers [--json]                     the installed browsers and their profiles\n"
    "  browsers open NAME [--profile P] [--profile-manager] [URL...]\n"
    "                                        starts a browser\n"
    "  register | unregister                 makes Forkwise this user's default browser, or not\n"
    "  rules check [--json] [FILE|-]         parse a rule file (rules separated by blank lines)\n"
    "  rules fmt [FILE|-]                    a rule file as the program writes it\n"
    "  rules import [FILE|-]                 add a file's rules after the stored ones\n"
    "  rules export                          all stored rules as text, readable by import\n"
    "  rules list [--json]                   the stored rules in order\n"
    "  rules simulate [--at \"YYYY-MM-DD HH:MM\"] [--trigger T]... [--rules FILE] [--json] URL...\n"
    "                                        what the rules would do to these links\n"
    "\n"
    "  --help     show this text (after a command: that command's help)\n"
    "  --version  show the version\n";

// Longer names first, so that the most precise help wins.
constexpr std::array<CommandHelp, 13> kCommands = {{
    {"links list",
     "usage: forkwisectl links list [--status S]... [--json]\n"
     "The stored links, newest first.\n"
     "  --status S  only links with this status: pending, dismissed, seen or scheduled;\n"
     "              may be given more than once\n"
     "  --json      one JSON array instead of lines\n"},
    {"links", "usage: forkwisectl links list [--status S]... [--json]\n"},
    {"browsers open",
     "usage: forkwisectl browsers open NAME [--profile P] [--profile-manager] [URL...]\n"
     "Starts the installed browser called NAME (as `forkwisectl browsers` lists it).\n"
     "  --profile P          in its profile P\n"
     "  --profile-manager    with its profile chooser\n"},
    {"browsers",
     "usage: forkwisectl browsers [--json]\n"
     "       forkwisectl browsers open NAME [--profile P] [--profile-manager] [URL...]\n"
     "The installed browsers and their profiles; the default browser is marked.\n"},
    {"register",
     "usage: forkwisectl register\n"
     "Registers Forkwise as a browser of this user (a menu entry in\n"
     "~/.local/share/applications) and makes it the default for web links.\n"},
    {"unregister",
     "usage: forkwisectl unregister\n"
     "Removes what `forkwisectl register` wrote.\n"},
    {"rules check",
     "usage: forkwisectl rules check [--json] [FILE|-]\n"
     "Parses a rule file (rules separated by blank lines, - or nothing for standard input) and\n"
     "reports the first error with its line; exit status 1 on an error.\n"},
    {"rules fmt",
     "usage: forkwisectl rules fmt [FILE|-]\n"
     "Prints a rule file as Forkwise writes it.\n"},
    {"rules import",
     "usage: forkwisectl rules import [FILE|-]\n"
     "Adds a file's rules after the stored ones; rules already stored unchanged are skipped,\n"
     "and nothing is added when any rule of the file does not parse.\n"},
    {"rules export",
     "usage: forkwisectl rules export\n"
     "Prints every stored rule as text, in order, readable by `rules import`.\n"},
    {"rules list",
     "usage: forkwisectl rules list [--json]\n"
     "The stored rules in the order they run.\n"},
    {"rules simulate",
     "usage: forkwisectl rules simulate [--at \"YYYY-MM-DD HH:MM\"] [--trigger T]... "
     "[--rules FILE] [--json] URL...\n"
     "Shows what the rules would do to these links; nothing is stored or opened.\n"
     "  --at TIME      as if it were this local time\n"
     "  --trigger T    urlAdded, urlUnsnoozed or manualRun (the default); may repeat\n"
     "  --rules FILE   the rules of this file instead of the stored ones\n"
     "  --json         one JSON array instead of text\n"},
    {"rules",
     "usage: forkwisectl rules check [--json] [FILE|-]\n"
     "       forkwisectl rules fmt [FILE|-]\n"
     "       forkwisectl rules import [FILE|-]\n"
     "       forkwisectl rules export\n"
     "       forkwisectl rules list [--json]\n"
     "       forkwisectl rules simulate [--at \"YYYY-MM-DD HH:MM\"] [--trigger T]... "
     "[--rules FILE] [--json] URL...\n"
     "Run `forkwisectl rules COMMAND --help` for one command's help.\n"},
}};

bool isHelpFlag(const QString& arg) {
    return arg == u"--help" || arg == u"-h";
}

}  // namespace

QString overviewHelp() {
    return QString::fromUtf8(kOverview);
}

std::optional<QString> requestedHelp(const QStringList& args) {
    const auto flag = std::find_if(args.begin(), args.end(), isHelpFlag);
    if (flag == args.end()) {
        return std::nullopt;
    }
    const QString before = QStringList(args.begin(), flag).join(u' ');
    for (const CommandHelp& help : kCommands) {
        const QString command = QString::fromLatin1(help.command);
        if (before == command || before.startsWith(command + u' ')) {
            return QString::fromUtf8(help.text);
        }
    }
    return overviewHelp();
}

}  // namespace fw::cli
