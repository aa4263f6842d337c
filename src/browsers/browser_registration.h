#pragma once

#include <QString>
#include <QStringList>

namespace fw {

// The desktop entry under which Forkwise registers itself as a browser of the current user.
inline constexpr auto kSelfDesktopId = "forkwise.desktop";

// The types whose default handler registration makes Forkwise.
QStringList registeredTypes();

// The desktop-entry Exec line that starts `programPath` with one link: the path quoted by the
// desktop-entry rules, then %u; before the key file's own escaping.
QString desktopExecLine(const QString& programPath);

// Writes ~/.local/share/applications/forkwise.desktop, refreshes that folder's desktop
// database and makes the entry the current user's default for http, https and text/html in
// mimeapps.list. Writing twice gives the same files. Throws on failure.
void registerAsBrowser(const QString& programPath);
// The `forkwise` program beside the running one.
void registerAsBrowser();

// Removes the desktop entry and every association with it from mimeapps.list; the user's
// other choices stay as they are (none is restored).
void unregisterAsBrowser();

// Opens the desktop's default-applications settings (GNOME, KDE Plasma, Xfce); false when the
// desktop has no such page or its program is missing.
bool openDefaultBrowserSettings();

// The folders used above, from the XDG variables at the time of the call.
QString userApplicationsFolder();
QString userMimeappsListFile();

}  // namespace fw
