#pragma once

#include "browsers/browser.h"

#include <optional>

namespace fw {

// The command line that starts `browser`: its executable, at most one of the profile-manager
// argument, the guest argument or the discovered profile's argument, then the URLs, each
// quoted by POSIX shell rules.
QString browserCommandLine(const Browser& browser, const std::optional<BrowserProfile>& profile,
                           bool profileManager = false, const QStringList& urls = {});

// Starts the browser without waiting for it and without a shell: the command line's words
// (g_shell_parse_argv) become the program and its arguments. A browser that cannot be started
// is reported on the console only; the result is always true.
bool openBrowser(const Browser& browser, const std::optional<BrowserProfile>& profile,
                 bool profileManager = false, const QStringList& urls = {});

// Starts the words of `commandLine` as a detached process; false (and a console line) when
// the line does not split or the program cannot be started.
bool startCommandLine(const QString& commandLine);

}  // namespace fw
