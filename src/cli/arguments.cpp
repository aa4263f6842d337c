/*
 * Sorts a command's words into flags, option values and operands, checked against the options its
 * CommandSpec lists. readSubcommand finds the spec from the group and the first word and passes
 * the rest to read, which goes once from left to right and stops at the first error. Errors are
 * written by usageError before the empty result is returned, so a caller has only the exit status
 * left to give.
 */
#include "cli/arguments.h"

#include "core/console.h"

namespace fw::cli {

std::optional<QString> Arguments::value(const char* option) const {
    const QStringList all = values(option);
    return all.isEmpty() ? std::nullopt : std::optional(all.back());
}

QStringList Arguments::values(const char* option) const {
    QStringList found;
    for (const auto& [name, value] : m_values) {
        if (name == QLatin1String(option)) {
            found.append(value);
        }
    }
    return found;
}

std::optional<Arguments> Arguments::read(const CommandSpec& command, const QStringList& args,
                                         QTextStream& err) {
    Arguments read;
    for (qsizetype i = 0; i < args.size(); ++i) {
        // A bare "--" is looked up like any other option here; it does not end the options.
        if (!args[i].startsWith(u"--")) {
            read.m_operands.append(args[i]);
            continue;
        }
        // "--name=value" gives the value in the same word, so that it may begin with "--".
        const qsizetype equals = args[i].indexOf(u'=');
        const QString arg = equals < 0 ? args[i] : args[i].left(equals);
        const auto option =
            std::find_if(command.options.begin(), command.options.end(),
                         [&](const OptionSpec& spec) { return arg == QLatin1String(spec.name); });
        if (option == command.options.end()) {
            usageError(err, QStringLiteral("unknown option \"%1\" for \"%2\" (see forkwisectl %2 "
                                           "--help)")
                                .arg(arg, QString::fromLatin1(command.path)));
            return std::nullopt;
        }
        // An option without a value text in its description is a flag; for the others that text
        // also fills in the "needs a value" message.
        if (!option->value) {
            if (equals >= 0) {
                usageError(err, QStringLiteral("%1 takes no value").arg(arg));
                return std::nullopt;
            }
            read.m_flags.insert(arg);
            continue;
        }
        if (equals >= 0) {
            // Only the first "=" splits the word: "--profile=a=b" gives "a=b", and "--profile="
            // gives an empty value, which is accepted.
            read.m_values.append({arg, args[i].mid(equals + 1)});
            continue;
        }
        if (i + 1 >= args.size() || args[i + 1].startsWith(u"--")) {
            usageError(err, QStringLiteral("%1 needs a value (%1 %2)")
                                .arg(arg, QString::fromLatin1(option->value)));
            return std::nullopt;
        }
        // Stepping i past the value keeps the loop from reading it again as an operand.
        read.m_values.append({arg, args[++i]});
    }
    return read;
}

std::optional<std::pair<QString, Arguments>> Arguments::readSubcommand(const QString& group,
                                                                       const QStringList& args,
                                                                       QTextStream& err) {
    const QString sub = args.isEmpty() ? QString() : args.front();
    const CommandSpec* command = findCommand(group + u' ' + sub);
    if (sub.isEmpty() || !command) {
        usageError(err,
                   sub.isEmpty()
                       ? QStringLiteral("%1 needs a command (see forkwisectl %1 --help)").arg(group)
                       : QStringLiteral("unknown command \"%1 %2\" (see forkwisectl %1 --help)")
                             .arg(group, sub));
        return std::nullopt;
    }
    // The subcommand's own name is dropped, or read would count it as an operand.
    std::optional<Arguments> read = Arguments::read(*command, args.mid(1), err);
    if (!read) {
        return std::nullopt;
    }
    return std::pair{sub, std::move(*read)};
}

int usageError(QTextStream& err, const QString& message) {
    // Names and links quoted in the message cannot break it into lines of their own.
    err << "forkwisectl: " << escapeControlCharacters(message) << "\n";
    return 2;
}

std::optional<std::int64_t> readId(const QString& text, QTextStream& err) {
    bool ok = false;
    const qlonglong id = text.toLongLong(&ok);
    // Text that is no number, or one too large for 64 bits, clears ok; zero and negative numbers
    // parse but are refused as well.
    if (!ok || id <= 0) {
        usageError(err, QStringLiteral("\"%1\" is not an id (a number from the list)").arg(text));
        return std::nullopt;
    }
    return id;
}

}  // namespace fw::cli
