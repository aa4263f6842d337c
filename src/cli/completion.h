#pragma once

#include <QString>

#include <optional>

namespace fw::cli {

// The completion script of `shell` ("bash" or "zsh") for forkwisectl, made from the one
// description of its commands; nothing for another shell.
std::optional<QString> completionScript(const QString& shell);

}  // namespace fw::cli
