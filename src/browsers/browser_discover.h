#pragma once

#include "browsers/browser.h"
#include "browsers/gio_handler_channel.h"

#include <vector>

namespace fw {

// The installed browsers in the desktop's order, each with its family's settings and its
// profiles. Blocking (reads .desktop entries and profile files): run it off the UI thread.
// Throws when the client list as a whole cannot be had; one browser's profile errors are only
// written to the console.
std::vector<Browser> getBrowsers();

// The client list turned into browsers: name, default marker, quoted executable, icon, family
// settings and built-in profiles; no profile files read yet.
std::vector<Browser> getBrowsersFromHost(const HandlerList& handlers);

// Sets what the browser's family needs (profile folder and file, profile, profile-manager and
// guest arguments) and adds the built-in profiles; marks Forkwise's own entry.
void applyBrowserFamilySettings(Browser& browser, const HandlerInfo& handler);

}  // namespace fw
