#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace fw::cli {

// One option of a command: a flag, or an option that takes the value after it.
struct OptionSpec {
    const char* name;   // "--status"
    const char* value;  // "S" for an option with a value; nullptr for a flag
    const char* help;
    // The values the shell completion offers for it; none: no suggestion.
    std::vector<const char*> choices = {};
};

// What a command's operands are, for the shell completion.
enum class Operands { none, files, words };

// One command of forkwisectl, as its help, its argument reading and the shell completion see
// it. A group ("links", "rules") lists the commands under it.
struct CommandSpec {
    const char* path;      // "links list"
    const char* synopsis;  // what follows the path in the usage line
    const char* summary;   // one line for the overview and the group's help
    const char* details;   // more lines for the command's own help; may be empty
    std::vector<OptionSpec> options = {};
    Operands operands = Operands::none;
    std::vector<const char*> operandWords = {};  // for Operands::words
};

// Every command, groups included, in the order of the overview.
const std::vector<CommandSpec>& commandSpecs();
// The command of exactly this path ("rules import"), if any.
const CommandSpec* findCommand(const QString& path);
// The longest command path that `words` begin with, and how many words it takes.
const CommandSpec* longestCommand(const QStringList& words, qsizetype* taken = nullptr);
// The commands directly under `path` ("" for the top level).
std::vector<const CommandSpec*> subcommandsOf(const QString& path);

// Whether `forkwisectl ARGS` asks for help: when an argument is "--help" or "-h", the arguments
// before it, which name the command whose help it is (the longest command they begin with,
// or forkwisectl itself). Nothing when no help is asked for.
std::optional<QStringList> requestedHelp(const QStringList& args);

// The help of one command (its usage, details, options and the commands under it).
QString commandHelp(const CommandSpec& command);
// "usage: forkwisectl PATH SYNOPSIS" with a line break.
QString usageLine(const CommandSpec& command);

// The overview of every command.
QString overviewHelp();

}  // namespace fw::cli
