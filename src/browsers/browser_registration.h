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
// database and makes the entry the current user's default for http, https, text/html and
// forkwise: addresses in mimeapps.list; then lets the browsers found start the extension's
// host (native_messaging_hosts.h). Writing twice gives the same files. Throws on failure.
void registerAsBrowser(const QString& programPath);
// The `forkwise` program beside the running one.
void registerAsBrowser();

// Removes the desktop entry, every association with it from mimeapps.list and the extension
// host's manifests; the user's other choices stay as they are (none is restored). Returns
// whether there was anything to remove.
bool unregisterAsBrowser();

// Opens the desktop's default-applications settings (GNOME, KDE Plasma, Xfce); false when the
// desktop has no such page or its program is missing.
bool openDefaultBrowserSettings();

// The folders used above, from the XDG variables at the time of the call.
QString userApplicationsFolder();
QString userMimeappsListFile();

// The `forkwise` program beside the running one: what the desktop starts.
QString launcherPath();

// The option of `forkwise` that starts the program without showing its window (it stays in
// the tray); how the program is started at login.
inline constexpr auto kStartHiddenOption = "--hidden";

// ~/.config/autostart/forkwise.desktop, from XDG_CONFIG_HOME at the time of the call.
QString autostartFile();
// Whether the desktop starts Forkwise at login: the autostart entry exists and is not hidden.
bool startsAtLogin();
// Writes the autostart entry that starts `programPath` hidden, or removes it. Throws on failure.
void setStartAtLogin(bool enabled, const QString& programPath);

}  // namespace fw
