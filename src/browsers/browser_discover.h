#pragma once

#include "browsers/browser.h"
#include "browsers/gio_handler_channel.h"

#include <QSet>

#include <vector>

namespace fw {

// The installed browsers in the desktop's order, each with its family's settings and its
// profiles. Blocking (reads .desktop entries and profile files): run it off the UI thread.
// Throws when the client list as a whole cannot be had; one browser's profile errors are only
// written to the console.
std::vector<Browser> getBrowsers();

// The client list turned into browsers: name, default marker, quoted executable, icon, family
// settings and built-in profiles; no profile files read yet. Names are made unique: a later
// entry of a name already taken gets " (Flatpak)", " (Snap)" or a number after it.
std::vector<Browser> getBrowsersFromHost(const HandlerList& handlers);

// Sets what the browser's family needs (profile folder and file, profile, profile-manager and
// guest arguments) and adds the built-in profiles; marks Forkwise's own entry.
void applyBrowserFamilySettings(Browser& browser, const HandlerInfo& handler);

// `handler`'s name, or when `taken` holds it already, that name with its packaging ("Flatpak",
// "Snap") and, when still taken, a number in brackets after it.
QString uniqueBrowserName(const HandlerInfo& handler, const QSet<QString>& taken);

}  // namespace fw
