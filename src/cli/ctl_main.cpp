// forkwisectl: the command-line front end over the same store and rules as the program.

#include "cli/arguments.h"
#include "cli/ask_command.h"
#include "cli/browser_help.h"
#include "cli/browsers_command.h"
#include "cli/command_help.h"
#include "cli/completion.h"
#include "cli/links_command.h"
#include "cli/rules_command.h"
#include "cli/stats_command.h"
#include "cli/store_command.h"
#include "core/end_process.h"
#include "core/install_paths.h"
#include "store/database.h"
#include "store/store_backup.h"
#include "store/store_error.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

namespace {

// The user documentation of the rule language, built into the program.
QString ruleLanguageDocument() {
    QFile file(QStringLiteral(":/forkwise/docs/rules.md"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The help of the command `words` name, or of forkwisectl when they name none; the help of
// "rules" goes on with the rule language.
QString helpOf(const QStringList& words) {
    const fw::cli::CommandSpec* command = fw::cli::longestCommand(words);
    if (!command) {
        return fw::cli::overviewHelp();
    }
    QString text = fw::cli::commandHelp(*command);
    if (QLatin1String(command->path) == u"rules") {
        text += u'\n' + ruleLanguageDocument();
    }
    return text;
}

// `forkwisectl help [COMMAND]`.
int helpCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args == QStringList{QStringLiteral("browser")}) {
        out << fw::cli::browserHelp(fw::assetPath(QStringLiteral("extension")));
        return 0;
    }
    qsizetype taken = 0;
    if (!args.isEmpty() && (!fw::cli::longestCommand(args, &taken) || taken != args.size())) {
        return fw::cli::usageError(
            err, QStringLiteral("no command \"%1\" (see forkwisectl --help)").arg(args.join(u' ')));
    }
    out << helpOf(args);
    return 0;
}

int completionCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    const auto script = args.size() == 1 ? fw::cli::completionScript(args.front()) : std::nullopt;
    if (!script) {
        return fw::cli::usageError(err, QStringLiteral("completion takes bash or zsh"));
    }
    out << *script;
    return 0;
}

// Runs the command `args` name; its exit code.
int runCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.isEmpty()) {
        err << fw::cli::overviewHelp();
        return 2;
    }
    // Answered before anything opens the store, wherever the flag stands.
    if (const auto words = fw::cli::requestedHelp(args)) {
        out << helpOf(*words);
        return 0;
    }
    const QString& command = args.front();
    if (command == u"--version") {
        out << "forkwisectl " << FW_VERSION << "\n";
        return 0;
    }
    if (command == u"help") {
        return helpCommand(args.mid(1), out, err);
    }
    if (command == u"completion") {
        return completionCommand(args.mid(1), out, err);
    }
    if (command == u"ask") {
        return fw::cli::askCommand(args.mid(1), out, err);
    }
    // The store opens at the first command that reads or writes it.
    fw::StoreHandle& store = fw::DatabaseSingleton::handle();
    try {
        if (command == u"rules") {
            QTextStream in(stdin);
            return fw::cli::rulesCommand(store, args.mid(1), in, out, err);
        }
        if (command == u"links") {
            return fw::cli::linksCommand(store, args.mid(1), out, err);
        }
        if (command == u"stats") {
            return fw::cli::statsCommand(store, args.mid(1), out, err);
        }
        if (command == u"store") {
            return fw::cli::storeCommand(store, args.mid(1), out, err);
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
        return fw::cli::usageError(
            err, QStringLiteral("unknown command \"%1\" (see forkwisectl --help)").arg(command));
    } catch (const fw::StoreError& error) {
        // One line, with what to do when the file itself is damaged.
        err << "forkwisectl: " << error.what();
        if (fw::store_backup::isDamage(error.code())) {
            err << "; " << fw::cli::damagedStoreAdvice(store);
        }
        err << "\n";
        return 1;
    } catch (const fw::cli::Refusal& refusal) {
        fw::cli::usageError(err, QString::fromUtf8(refusal.what()));
        return refusal.exitCode();
    } catch (const std::exception& error) {
        fw::cli::usageError(err, QString::fromUtf8(error.what()));
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("forkwise"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int code = runCommand(QCoreApplication::arguments().mid(1), out, err);
    out.flush();
    err.flush();
    // The pool thread of a browser list may still be idling: the store's writes are committed,
    // so nothing is left to wait for.
    fw::endProcess(code);
}
