#pragma once

#include "browsers/browser.h"

#include <optional>
#include <vector>

namespace fw {

// The desktop's list of browser clients: the GIO app infos (.desktop entries in the XDG data
// folders) that handle https links, and which one is the default.
struct HandlerList {
    std::vector<HandlerInfo> handlers;  // in GIO's order
    std::optional<QString> defaultId;   // desktop id of the default handler for https
};

// The desktop's entries and then those of packagedApplicationFolders(). Safe to call from a
// worker thread. Entries that cannot be used (no command, an Exec line
// that does not split, no name) are skipped with one console line each.
HandlerList getHandlerInfo();
// The same for any MIME type, such as "x-scheme-handler/zoommtg".
HandlerList handlersOfType(const QString& mimeType);

// Splits a desktop entry's Exec line into words and drops its field codes (%u %U %f %F %i %c
// %k and the deprecated ones) and flatpak's @@u / @@ file-forwarding markers; "%%" becomes
// "%". Empty when the line does not split.
QStringList execWords(const QString& exec);

// The folders where Flatpak (this user's installation, then the system's) and snapd export the
// desktop entries of what they install, in that order; the desktop may not have them on
// XDG_DATA_DIRS. The system's folders lie below $FORKWISE_SYSTEM_ROOT when that is set (a test
// points it at a fixture), else below "/".
QStringList packagedApplicationFolders();

// A theme icon name resolved to a file of the hicolor theme or the pixmaps folder of the XDG
// data folders or of the packaged folders' data folders, or nothing.
std::optional<QString> findThemeIconFile(const QString& iconName);

}  // namespace fw
