// forkwisectl: the command-line front end over the same store and rules as the program.

#include "cli/browsers_command.h"
#include "cli/command_help.h"
#include "cli/links_command.h"
#include "cli/rules_command.h"
#include "store/database.h"
#include "store/store_error.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("forkwise"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        err << fw::cli::overviewHelp();
        return 2;
    }
    // Answered before anything opens the store, wherever the flag stands.
    if (const auto help = fw::cli::requestedHelp(args)) {
        out << *help;
        return 0;
    }
    if (args.front() == u"--version") {
        out << "forkwisectl " << FW_VERSION << "\n";
        return 0;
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
        err << "forkwisectl: unknown command \"" << command << "\"\n" << fw::cli::overviewHelp();
        return 2;
    } catch (const std::exception& error) {
        err << "forkwisectl: " << error.what() << "\n";
        return 1;
    }
}
