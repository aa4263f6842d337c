/*
 * Turns a command's words into flags, option values and operands, guided by the option list of its
 * CommandSpec. readSubcommand() looks up the entry for a group's first word and passes the rest to
 * read(), which goes through the words once and stops at the first error. Failures are reported
 * through usageError() where they are found, so a caller that gets nothing back only has to return
 * its exit status.
 */
#include "cli/arguments.h"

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
        const QString& arg = args[i];
        // Testing for two dashes, not one, lets `links label 4 -work` keep "-work" as an operand.
        if (!arg.startsWith(u"--")) {
            read.m_operands.append(arg);
            continue;
        }
        // The whole word must equal the option's name, so "--limit=5" is unknown; the value has to
        // be the next word.
        const auto option =
            std::find_if(command.options.begin(), command.options.end(),
                         [&](const OptionSpec& spec) { return arg == QLatin1String(spec.name); });
        if (option == command.options.end()) {
            usageError(err, QStringLiteral("unknown option \"%1\" for \"%2\" (see forkwisectl %2 "
                                           "--help)")
                                .arg(arg, QString::fromLatin1(command.path)));
            return std::nullopt;
        }
        if (!option->value) {
            read.m_flags.insert(arg);
            continue;
        }
        // The bounds test comes first because args[i + 1] does not exist for the last word.
        // "--limit --json" is refused, while "--limit -1" passes with "-1" as the value, so its
        // range is for the command to check.
        if (i + 1 >= args.size() || args[i + 1].startsWith(u"--")) {
            usageError(err, QStringLiteral("%1 needs a value (%1 %2)")
                                .arg(arg, QString::fromLatin1(option->value)));
            return std::nullopt;
        }
        read.m_values.append({arg, args[++i]});
    }
    return read;
}

std::optional<std::pair<QString, Arguments>> Arguments::readSubcommand(const QString& group,
                                                                       const QStringList& args,
                                                                       QTextStream& err) {
    const QString sub = args.isEmpty() ? QString() : args.front();
    // With no arguments this looks up the group's name and a space, which matches no entry; the
    // empty name then selects the "needs a command" message.
    const CommandSpec* command = findCommand(group + u' ' + sub);
    if (sub.isEmpty() || !command) {
        usageError(err,
                   sub.isEmpty()
                       ? QStringLiteral("%1 needs a command (see forkwisectl %1 --help)").arg(group)
                       : QStringLiteral("unknown command \"%1 %2\" (see forkwisectl %1 --help)")
                             .arg(group, sub));
        return std::nullopt;
    }
    std::optional<Arguments> read = Arguments::read(*command, args.mid(1), err);
    if (!read) {
        return std::nullopt;
    }
    return std::pair{sub, std::move(*read)};
}

int usageError(QTextStream& err, const QString& message) {
    err << "forkwisectl: " << message << "\n";
    return 2;
}

std::optional<std::int64_t> readId(const QString& text, QTextStream& err) {
    bool ok = false;
    const qlonglong id = text.toLongLong(&ok);
    // Text such as "4x", an empty word or a number too large for 64 bits clears `ok`; zero and
    // negative numbers parse but are refused as well.
    if (!ok || id <= 0) {
        usageError(err, QStringLiteral("\"%1\" is not an id (a number from the list)").arg(text));
        return std::nullopt;
    }
    return id;
}

}  // namespace fw::cli
