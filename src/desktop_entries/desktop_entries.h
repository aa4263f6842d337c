#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtPlugin>

#include <optional>

namespace fw {

// One application entry (a .desktop file in the XDG data folders) as the desktop reads it.
struct DesktopEntry {
    QString id;             // e.g. "firefox.desktop"; may be empty
    QString name;           // the display name; may be empty
    QString commandLine;    // the Exec line as written, field codes included
    QString iconFile;       // the icon file the entry names, if it names a file
    QStringList iconNames;  // the theme icon's names, most specific first, when it names those
};

struct DesktopEntryList {
    QList<DesktopEntry> entries;       // in the desktop's order
    std::optional<QString> defaultId;  // the default entry's id
};

// What the desktop-entries module offers: the entries that handle a MIME type (e.g.
// "x-scheme-handler/https"). Safe to call from any thread.
class DesktopEntries {
public:
    virtual ~DesktopEntries() = default;
    // The desktop's entries, then those of `extraFolders` (folders of .desktop files that need
    // not be on XDG_DATA_DIRS, such as the ones packaging systems export), in the order given.
    // An id is listed once: the first entry of that id wins. An extra entry whose program is
    // not installed, or that is hidden, is left out as the desktop leaves its own out.
    virtual DesktopEntryList handlersOf(const QString& mimeType,
                                        const QStringList& extraFolders) = 0;
};

}  // namespace fw

#define FW_DESKTOP_ENTRIES_IID "org.forkwise.DesktopEntries/2"
Q_DECLARE_INTERFACE(fw::DesktopEntries, FW_DESKTOP_ENTRIES_IID)
