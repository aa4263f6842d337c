#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace fw {

// One browser client as the desktop registers it (a .desktop entry handling https links).
struct HandlerInfo {
    QString name;       // the entry's display name
    QStringList path;   // the Exec words without field codes: program first, then its own arguments
    QString icon;       // icon file or theme icon name; empty when the entry names none
    int iconIndex = 0;  // kept for the record: the first icon is always taken
    QString desktopId;  // e.g. "firefox.desktop"; recognises browser families by their ids
};

// One profile of a browser. Rules, intents and favourites refer to it by name.
struct BrowserProfile {
    QString name;
    QString browserName;  // the owning browser; the browser's profile list owns the profile
    bool isDefault = false;
    bool isGuest = false;
    // The browser's private window: opened with the browser's private-window argument, never
    // with a profile folder, whatever its name.
    bool isPrivate = false;
    std::optional<QString> avatarUrl;
    // What selects the profile on the browser's command line: the profile folder's name for
    // the Chrome family, the profile folder's path for the Firefox family. Absent for the
    // built-in entries, which select nothing.
    std::optional<QString> key;
    // A container of the profile whose folder is `key`: the link reaches the browser as the
    // "ext+container:" address of the add-on that opens links in containers, which the user
    // installs in that profile (kContainerAddOnUrl).
    std::optional<QString> container;

    // Profiles are compared by name only.
    bool operator==(const BrowserProfile& other) const { return name == other.name; }
};

// Where the add-on that opens "ext+container:" addresses is had.
inline constexpr char kContainerAddOnUrl[] =
    "https://addons.mozilla.org/firefox/addon/open-url-in-container/";

// One installed browser as the rest of the system sees it; referred to by `name` everywhere.
struct Browser {
    QString name;
    std::optional<QStringList> defaultFor;  // {"https"} for the desktop's default browser
    // The icon as a file path, or a theme icon name when no file was found; loading it is the
    // user interface's job.
    std::optional<QString> icon;
    std::vector<BrowserProfile> profiles;
    QString executable;  // the command words, quoted (escapeExecutable)
    std::optional<QString> profileManagerArgument;
    std::optional<QString> profileArgument;  // "%s" or "%S" stands for the profile
    std::optional<QString> guestArgument;
    std::optional<QString> privateArgument;  // opens a private window
    std::optional<QString> profilesDirectory;
    std::optional<QString> profilesFile;
    bool isSelf = false;

    // Browsers are compared by name only.
    bool operator==(const Browser& other) const { return name == other.name; }

    void addProfile(BrowserProfile profile) {
        profile.browserName = name;
        profiles.push_back(std::move(profile));
    }
    // The first profile of that name: a discovered profile comes before the private window,
    // whose name is made unique against them.
    const BrowserProfile* findProfile(const QString& profileName) const {
        for (const BrowserProfile& profile : profiles) {
            if (profile.name == profileName) {
                return &profile;
            }
        }
        return nullptr;
    }
};

inline const Browser* findBrowser(const std::vector<Browser>& browsers, const QString& name) {
    for (const Browser& browser : browsers) {
        if (browser.name == name) {
            return &browser;
        }
    }
    return nullptr;
}

}  // namespace fw
