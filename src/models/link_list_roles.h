#pragma once

#include <Qt>

namespace fw {

// The data roles of a link list (LinkListModel). Kept apart from the model so that screens can
// read rows through a plain QAbstractItemModel without seeing the store.
//
// Besides these, a row answers Qt::DisplayRole and Qt::AccessibleTextRole with its link, and
// Qt::AccessibleDescriptionRole with the lines of its card below the link, one per line.
// Absent fields are invalid QVariants; times are microseconds since the epoch (qint64).
enum LinkListRole : int {
    LinkIdRole = Qt::UserRole + 1,  // qint64
    LinkUrlRole,                    // QString
    LinkTitleRole,                  // QString
    LinkDescriptionRole,            // QString
    LinkImageRole,                  // QString: the picture's address
    LinkImagePathRole,      // QString: where the image cache keeps the picture (may not exist yet)
    LinkStatusRole,         // int: URLIntentStatus
    LinkLabelsRole,         // QStringList, empty when there are none
    LinkNotesRole,          // QString
    LinkCreatedRole,        // qint64
    LinkLastOpenedRole,     // qint64
    LinkLastDismissedRole,  // qint64
    LinkSnoozedUntilRole,   // qint64
    LinkSelectBrowserNameRole,         // QString
    LinkSelectBrowserProfileNameRole,  // QString
    // The browser and profile of the newest "opened" entry in the link's history.
    LinkOpenedBrowserNameRole,         // QString
    LinkOpenedBrowserProfileNameRole,  // QString
    // Ready-made lines of the card, in local time.
    LinkAddedTextRole,  // "Added date: …"
    LinkStatusTextRole,  // "Opened on: … using …", "Dismissed on: …", "Snoozed until: … (in …)";
                         // empty for a pending link. The "(in …)" changes every minute.
    // "Selected browser: …" with "; Profile …" when the profile is installed too; empty while the
    // selected browser is not in the browser list (LinkListModel::setBrowsers).
    LinkSelectedBrowserTextRole,  // QString
    // The installed selected browser's icon (a file or a theme icon name), and the installed
    // selected profile's name and picture address; absent as for LinkSelectedBrowserTextRole.
    LinkSelectedBrowserIconRole,    // QString
    LinkSelectedProfileNameRole,    // QString
    LinkSelectedProfileAvatarRole,  // QString
    // The link as it arrived, when cleaning changed it (the row's link is the cleaned one).
    LinkReceivedUrlRole,  // QString
    // The program that opened the link, and its card line "From: …" (empty when not known).
    LinkOpenerRole,      // QString
    LinkOpenerTextRole,  // QString
};

}  // namespace fw
