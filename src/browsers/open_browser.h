#pragma once

#include "browsers/browser.h"

#include <optional>

namespace fw {

// The "ext+container:" address that opens `url` in the container named `container`, both
// values percent-encoded as URL query values; `url` empty stands for a blank page.
QString containerAddress(const QString& container, const QString& url);

// The command line that starts `browser`: its executable, at most one of the profile-manager
// argument, the guest argument or the discovered profile's argument, then the URLs, each
// quoted by POSIX shell rules. A container's profile gets each URL as its container address,
// and a blank page in the container when there is none.
QString browserCommandLine(const Browser& browser, const std::optional<BrowserProfile>& profile,
                           bool profileManager = false, const QStringList& urls = {});

// What came of handing a browser's command line to the system.
struct BrowserLaunch {
    // Empty once the browser process exists; otherwise "Could not start <browser>: <cause>",
    // ready for a console line or a message bar.
    QString error;

    bool started() const { return error.isEmpty(); }
};

// Starts the browser without waiting for it and without a shell: the command line's words
// (g_shell_parse_argv) become the program and its arguments. Only the start is checked; the
// browser's later exit is not watched. Writes nothing itself: the caller reports the error.
[[nodiscard]] BrowserLaunch openBrowser(const Browser& browser,
                                        const std::optional<BrowserProfile>& profile,
                                        bool profileManager = false, const QStringList& urls = {});

}  // namespace fw
