// forkwisectl: the command-line front end over the same store and rules as the program.

#include "cli/browsers_command.h"
#include "cli/links_command.h"
#include "cli/rules_command.h"
#include "store/database.h"
#include "store/store_error.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

constexpr auto kUsage =
    "usage: forkwisectl COMMAND ...\n"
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
    "                                        what the rules would do to these links\n";

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("forkwise"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty() || args.front() == u"--help" || args.front() == u"-h") {
        (args.isEmpty() ? err : out) << kUsage;
        return args.isEmpty() ? 2 : 0;
    }
    // The store opens at the first command that reads or writes it.
    fw::StoreHandle& store = fw::DatabaseSingleton::handle();
    try {
        const QString& command = args.front();
        if (command == u"rules") {
            QTextStream in(stdin);
            return fw::cli::rulesCommand(store, args.mid(1), in, out, err);
        }
        if (command == u"links") {
            return fw::cli::linksCommand(store, args.mid(1), out, err);
        }
        if (command == u"browsers") {
            return fw::cli::browsersCommand(args.mid(1), out, err);
        }
        if (command == u"register") {
            return fw::cli::registerCommand(args.mid(1), out, err);
        }
        if (command == u"unregister") {
            return fw::cli::unregisterCommand(args.mid(1), out, err);
        }
        err << "forkwisectl: unknown command \"" << command << "\"\n" << kUsage;
        return 2;
    } catch (const std::exception& error) {
        err << "forkwisectl: " << error.what() << "\n";
        return 1;
    }
}
