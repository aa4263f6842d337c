#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace fw::cli {

// The help text that `forkwisectl ARGS` asks for: when an argument is "--help" or "-h", the help
// of the longest command the arguments before it name ("rules simulate", "rules", …), or of
// forkwisectl itself. Nothing when no help is asked for.
std::optional<QString> requestedHelp(const QStringList& args);

// The overview of every command.
QString overviewHelp();

}  // namespace fw::cli
