#pragma once

#include <QString>
#include <QStringList>

namespace fw {

// The desktop entry under which Forkwise registers itself as a browser of the current user.
inline constexpr auto kSelfDesktopId = "forkwise.desktop";

// The types whose default handler registration makes Forkwise.
QStringList registeredTypes();

// The desktop-entry Exec line that starts `programPath` with one link, before the key file's
// own escaping: the path, quoted only where the desktop-entry rules require it, then %u.
QString desktopExecLine(const QString& programPath);

// The path that registration names in Exec lines: `programPath` itself, or, where that needs
// quoting (blanks, quotes, $, % and the like, which some openers do not unquote), a symbolic
// link to it in Forkwise's data folder whose path needs none.
QString execProgramPath(const QString& programPath);

// Makes Forkwise the current user's browser, step by step: the link of execProgramPath() when
// needed; ~/.local/share/applications/forkwise.desktop; in mimeapps.list the default for http,
// https, text/html and forkwise: addresses; on Xfce (or where helpers.rc exists) Xfce's
// web-browser helper; on Plasma (or where kdeglobals names one) Plasma's BrowserApplication; the
// extension host's manifests for the browsers found (native_messaging_hosts.h). What each
// setting held before
// is remembered for unregisterAsBrowser(). Writing twice gives the same files. Throws when a
// step fails, after putting back every file it changed. Returns notes on what was left out
// that the registration works without (the desktop database not refreshed).
QStringList registerAsBrowser(const QString& programPath);
// The `forkwise` program beside the running one.
QStringList registerAsBrowser();

struct UnregisterOutcome {
    bool removed = false;  // there was anything to remove
    QStringList notes;
};
// Removes what registerAsBrowser() wrote (the extension host's manifests of every browser
// included) and puts back what each setting held before it, where
// the setting still names Forkwise (a choice the user made since stays). Groups and files that
// registration made are removed again. Throws on failure.
UnregisterOutcome unregisterAsBrowser();

// Whether a desktop's own opener sends web links to another program whatever the shared
// defaults say: Xfce's preferred web browser or Plasma's BrowserApplication, on that desktop.
// A settings file that cannot be read counts as no choice.
bool desktopOpenerGoesElsewhere();

// Whether the registered entry (or, when there is none, an installed copy's menu entry) is
// missing or starts a program that is not there: an installation to mend rather than a
// registration to make.
bool selfEntryBroken(const QString& programPath);

// Opens the desktop's default-applications settings (GNOME, KDE Plasma, Xfce); false when the
// desktop has no such page or its program is missing.
bool openDefaultBrowserSettings();

// The files used above, from the XDG variables at the time of the call.
QString userApplicationsFolder();
QString userMimeappsListFile();
QString xfceHelpersFile();
QString plasmaGlobalsFile();

// The `forkwise` program beside the running one: what the desktop starts.
QString launcherPath();

// The option of `forkwise` that starts the program without showing its window (it stays in
// the tray); how the program is started at login.
inline constexpr auto kStartHiddenOption = "--hidden";

// ~/.config/autostart/forkwise.desktop, from XDG_CONFIG_HOME at the time of the call.
QString autostartFile();
// Whether the desktop starts Forkwise at login: the autostart entry exists and is neither
// hidden nor switched off by GNOME's settings (X-GNOME-Autostart-enabled=false).
bool startsAtLogin();
// Writes the autostart entry that starts `programPath` hidden, or removes it. Throws on failure.
void setStartAtLogin(bool enabled, const QString& programPath);

}  // namespace fw
