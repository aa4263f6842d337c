#pragma once

#include "cli/command_help.h"

#include <QMultiHash>
#include <QSet>
#include <QStringList>
#include <QTextStream>

#include <optional>
#include <stdexcept>

namespace fw::cli {

// The arguments of one command, read by the options of its description.
class Arguments {
public:
    bool has(const char* flag) const { return m_flags.contains(QLatin1String(flag)); }
    // The last value given to `option`, if any.
    std::optional<QString> value(const char* option) const;
    // Every value given to `option`, in order.
    QStringList values(const char* option) const;
    // Everything that is not an option, in order.
    const QStringList& operands() const { return m_operands; }

    // Reads `args` (what follows the command's path) by `command`'s options. Words that begin
    // with "--" are options and must be the command's; "-" and other words beginning with one
    // dash are operands. An option takes its value from the next word or after "=" in its own
    // ("--profile=--work"); one that takes a value and is last, or followed by another option,
    // "needs a value". On an error writes one line to `err` and returns nothing.
    static std::optional<Arguments> read(const CommandSpec& command, const QStringList& args,
                                         QTextStream& err);

    // Reads the arguments of a subcommand of `group` ("links", "rules"): `args` starts with the
    // subcommand's name, which is returned with them. An absent or unknown subcommand, or
    // arguments it does not take, write one line to `err` and return nothing.
    static std::optional<std::pair<QString, Arguments>> readSubcommand(const QString& group,
                                                                       const QStringList& args,
                                                                       QTextStream& err);

private:
    QSet<QString> m_flags;
    QList<std::pair<QString, QString>> m_values;
    QStringList m_operands;
};

// Why a command changes nothing: its one line and its exit status. Thrown inside the command's
// write, it takes back what the command wrote before it.
class Refusal : public std::runtime_error {
public:
    explicit Refusal(const QString& message, int exitCode = 2)
        : std::runtime_error(message.toStdString()), m_exitCode(exitCode) {}
    int exitCode() const { return m_exitCode; }

private:
    int m_exitCode;
};

// Writes "forkwisectl: MESSAGE" as one line to `err`, its control characters escaped, and
// returns 2, the exit status of a wrong command, option, id, time or name.
int usageError(QTextStream& err, const QString& message);

// Reads a link or rule id; nothing (and an error line) when `text` is not one.
std::optional<std::int64_t> readId(const QString& text, QTextStream& err);

}  // namespace fw::cli
