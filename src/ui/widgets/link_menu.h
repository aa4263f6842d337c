#pragma once

#include "browsers/browser.h"
#include "browsers/open_in_app.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QMenu;

namespace fw {

// What one entry of a link menu opens: a browser, in one of its profiles or in none.
struct LinkMenuChoice {
    Browser browser;
    std::optional<BrowserProfile> profile;
};

using LinkMenuChosen = std::function<void(const LinkMenuChoice& choice)>;

enum class LinkMenuKind {
    // Headings, the favourite browsers and profiles, then all browsers (IntentLink).
    full,
    // All browsers only, without headings (Link).
    plain,
};

// Fills `menu` with the entries that offer `browsers` (none while the list is unknown or empty)
// and, for the full kind, the `favourites` keys among them. For each browser:
//   no profiles  - one entry for the browser itself, none at all for the program's own entry;
//   1 to 3       - one entry per profile;
//   more than 3  - one entry with a sub-menu of the profiles.
// Choosing an entry calls `onChoose` with the browser and the profile it stands for.
void fillLinkMenu(QMenu& menu, LinkMenuKind kind,
                  const std::optional<std::vector<Browser>>& browsers,
                  const QStringList& favourites, const LinkMenuChosen& onChoose);

// Adds a disabled heading "Apps" and one entry per app (its icon and its entry's name) to
// `menu`; nothing for no apps. Choosing an entry calls `onChoose` with that app.
void addAppEntries(QMenu& menu, const std::vector<AppChoice>& apps,
                   const std::function<void(const AppChoice& app)>& onChoose);

// The text of a profile entry, as menus and tests name it.
QString profileEntryText(const QString& browserName, const QString& profileName);

// The size of every icon in the link menus, and the height of their entries.
inline constexpr int kLinkMenuIconSize = 12;
inline constexpr int kLinkMenuEntryHeight = 48;

}  // namespace fw
