#include "browsers/browser_discover.h"

#include "browsers/browser_profiles_discover.h"
#include "browsers/escape_executable.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace fw {

namespace {

enum class Family { none, firefox, chrome };
enum class Packaging { native, snap, flatpak };

// Profile folders, relative to HOME ("~/") or to the XDG config folder ("config/"). Each
// packaging lists its folders in the order the browser itself prefers them: the Firefox family
// keeps using its old dot-folder where one exists and otherwise lives in the XDG config folder.
struct KnownBrowser {
    QStringList ids;  // desktop ids without ".desktop", program names, flatpak app ids
    Family family;
    QStringList native;
    QStringList snap;
    QStringList flatpak;
};

const std::vector<KnownBrowser>& knownBrowsers() {
    static const std::vector<KnownBrowser> table = {
        {{"firefox", "firefox-esr", "org.mozilla.firefox", "firefox_firefox"},
         Family::firefox,
         {"~/.mozilla/firefox", "config/mozilla/firefox"},
         // The snap runs with HOME in its "common" folder; its XDG config folder is either
         // below that HOME or the one the snap system gives each revision.
         {"~/snap/firefox/common/.mozilla/firefox", "~/snap/firefox/common/.config/mozilla/firefox",
          "~/snap/firefox/current/.config/mozilla/firefox"},
         {"~/.var/app/org.mozilla.firefox/.mozilla/firefox",
          "~/.var/app/org.mozilla.firefox/config/mozilla/firefox"}},
        {{"librewolf", "io.gitlab.librewolf-community"},
         Family::firefox,
         {"~/.librewolf", "config/librewolf"},
         {},
         {"~/.var/app/io.gitlab.librewolf-community/.librewolf",
          "~/.var/app/io.gitlab.librewolf-community/config/librewolf"}},
        {{"google-chrome", "google-chrome-stable", "com.google.Chrome"},
         Family::chrome,
         {"config/google-chrome"},
         {},
         {"~/.var/app/com.google.Chrome/config/google-chrome"}},
        {{"chromium", "chromium-browser", "org.chromium.Chromium", "chromium_chromium"},
         Family::chrome,
         {"config/chromium"},
         {"~/snap/chromium/common/chromium"},
         {"~/.var/app/org.chromium.Chromium/config/chromium"}},
        {{"brave-browser", "brave", "com.brave.Browser", "brave_brave"},
         Family::chrome,
         {"config/BraveSoftware/Brave-Browser"},
         {"~/snap/brave/current/.config/BraveSoftware/Brave-Browser"},
         {"~/.var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser"}},
        {{"microsoft-edge", "microsoft-edge-stable", "com.microsoft.Edge"},
         Family::chrome,
         {"config/microsoft-edge"},
         {},
         {"~/.var/app/com.microsoft.Edge/config/microsoft-edge"}},
        {{"vivaldi", "vivaldi-stable", "com.vivaldi.Vivaldi"},
         Family::chrome,
         {"config/vivaldi"},
         {},
         {"~/.var/app/com.vivaldi.Vivaldi/config/vivaldi"}},
    };
    return table;
}

QString expandFolder(const QString& folder) {
    if (folder.startsWith(QLatin1String("~/"))) {
        return QDir::homePath() + folder.mid(1);
    }
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty()) {
        config = QDir::homePath() + QStringLiteral("/.config");
    }
    return config + folder.mid(6);  // after "config"
}

// The flatpak application id of a `flatpak run [options] APP-ID …` command.
QString flatpakAppId(const QStringList& words) {
    const qsizetype run = words.indexOf(QStringLiteral("run"));
    for (qsizetype i = run + 1; run > 0 && i < words.size(); ++i) {
        if (!words[i].startsWith(u'-')) {
            return words[i];
        }
    }
    return {};
}

Packaging packagingOf(const HandlerInfo& handler) {
    const QString program = handler.path.isEmpty() ? QString() : handler.path.front();
    if (QFileInfo(program).fileName() == u"flatpak") {
        return Packaging::flatpak;
    }
    if (program.startsWith(QLatin1String("/snap/")) || handler.desktopId.contains(u'_')) {
        return Packaging::snap;
    }
    return Packaging::native;
}

const KnownBrowser* findKnownBrowser(const QString& id) {
    for (const KnownBrowser& known : knownBrowsers()) {
        if (known.ids.contains(id)) {
            return &known;
        }
    }
    return nullptr;
}

// Recognises the browser first by the names the desktop of the original platform used, then
// by its desktop id, its program's name and its flatpak application id.
const KnownBrowser* recognise(const QString& name, const HandlerInfo& handler) {
    if (name == u"Mozilla Firefox" || name == u"Firefox") {
        return findKnownBrowser(QStringLiteral("firefox"));
    }
    if (name == u"Google Chrome") {
        return findKnownBrowser(QStringLiteral("google-chrome"));
    }
    QString desktopId = handler.desktopId;
    if (desktopId.endsWith(QLatin1String(".desktop"))) {
        desktopId.chop(8);
    }
    QStringList candidates = {desktopId};
    if (!handler.path.isEmpty()) {
        candidates.push_back(QFileInfo(handler.path.front()).fileName());
        candidates.push_back(flatpakAppId(handler.path));
    }
    for (const QString& candidate : candidates) {
        if (const KnownBrowser* known =
                candidate.isEmpty() ? nullptr : findKnownBrowser(candidate)) {
            return known;
        }
    }
    return nullptr;
}

// The packaging's own folders first, then the native ones. The folder the browser really uses
// is the first that holds its profile list; before the browser has written one, the first
// folder that exists, else the first of all.
QString profilesFolder(const KnownBrowser& known, Packaging packaging, const QString& file) {
    QStringList candidates;
    if (packaging == Packaging::flatpak) {
        candidates += known.flatpak;
    }
    if (packaging == Packaging::snap) {
        candidates += known.snap;
    }
    candidates += known.native;
    for (QString& candidate : candidates) {
        candidate = expandFolder(candidate);
    }
    for (const QString& candidate : candidates) {
        if (QFileInfo::exists(QDir(candidate).filePath(file))) {
            return candidate;
        }
    }
    for (const QString& candidate : candidates) {
        if (QFileInfo::exists(candidate)) {
            return candidate;
        }
    }
    return candidates.front();
}

BrowserProfile builtInProfile(const char* name, bool isGuest) {
    BrowserProfile profile;
    profile.name = QString::fromLatin1(name);
    profile.isGuest = isGuest;
    return profile;
}

}  // namespace

void applyBrowserFamilySettings(Browser& browser, const HandlerInfo& handler) {
    // By the desktop's own name: the browser's name may carry a suffix that tells it from
    // another entry of the same name.
    if (handler.name.startsWith(QLatin1String("Forkwise"))) {
        browser.isSelf = true;
        return;
    }
    const KnownBrowser* known = recognise(handler.name, handler);
    if (!known) {
        return;
    }
    if (known->family == Family::firefox) {
        browser.profileManagerArgument = QStringLiteral("--ProfileManager");
        browser.profileArgument = QStringLiteral("--profile %S");
        browser.privateArgument = QStringLiteral("--private-window");
        browser.profilesFile = QStringLiteral("profiles.ini");
        browser.addProfile(builtInProfile("Default Profile", false));
    } else {
        browser.profileArgument = QStringLiteral("--profile-directory=%s");
        browser.guestArgument = QStringLiteral("--guest");
        browser.privateArgument = QStringLiteral("--incognito");
        browser.profilesFile = QStringLiteral("Local State");
        browser.addProfile(builtInProfile("Default Profile", false));
        browser.addProfile(builtInProfile("Guest Profile", true));
    }
    browser.profilesDirectory = profilesFolder(*known, packagingOf(handler), *browser.profilesFile);
}

QString uniqueBrowserName(const HandlerInfo& handler, const QSet<QString>& taken) {
    if (!taken.contains(handler.name)) {
        return handler.name;
    }
    QString kind;
    switch (packagingOf(handler)) {
        case Packaging::flatpak:
            kind = QStringLiteral("Flatpak");
            break;
        case Packaging::snap:
            kind = QStringLiteral("Snap");
            break;
        case Packaging::native:
            break;
    }
    // "Name (Flatpak)", "Name (Flatpak 2)", …; a second native entry: "Name (2)", "Name (3)", ….
    for (int number = kind.isEmpty() ? 2 : 1;; ++number) {
        QString suffix = kind;
        if (number > 1) {
            suffix +=
                (suffix.isEmpty() ? QString() : QStringLiteral(" ")) + QString::number(number);
        }
        QString name = handler.name + QStringLiteral(" (") + suffix + u')';
        if (!taken.contains(name)) {
            return name;
        }
    }
}

std::vector<Browser> getBrowsersFromHost(const HandlerList& handlers) {
    std::vector<Browser> browsers;
    browsers.reserve(handlers.handlers.size());
    QSet<QString> taken;
    for (const HandlerInfo& handler : handlers.handlers) {
        Browser browser;
        // Rules, links and favourites name a browser: two entries of one name (a browser
        // installed natively and as a Flatpak) would both resolve to the first. The first keeps
        // the plain name, so that names stored before stay with it.
        browser.name = uniqueBrowserName(handler, taken);
        taken.insert(browser.name);
        browser.executable = escapeExecutable(handler.path);
        if (!handler.icon.isEmpty()) {
            browser.icon = handler.icon;
        }
        if (handlers.defaultId && *handlers.defaultId == handler.desktopId) {
            browser.defaultFor = QStringList{QStringLiteral("https")};
        }
        applyBrowserFamilySettings(browser, handler);
        browsers.push_back(std::move(browser));
    }
    return browsers;
}

std::vector<Browser> getBrowsers() {
    std::vector<Browser> browsers = getBrowsersFromHost(getHandlerInfo());
    for (Browser& browser : browsers) {
        discoverBrowserProfiles(browser);
    }
    return browsers;
}

}  // namespace fw
