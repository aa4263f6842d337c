// The desktop-entries module: the one place that links GIO (and gobject, libmount and the
// rest below it), loaded when the browsers are first discovered rather than at every start.

#include "desktop_entries/desktop_entries.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QSet>

#include <memory>

// GIO names a struct member `signals`, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace fw {

namespace {

QString fromUtf8(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

void readIcon(GAppInfo* info, DesktopEntry& entry) {
    GIcon* icon = g_app_info_get_icon(info);  // owned by the app info
    if (!icon) {
        return;
    }
    if (G_IS_FILE_ICON(icon)) {
        GFile* file = g_file_icon_get_file(G_FILE_ICON(icon));  // owned by the icon
        char* path = g_file_get_path(file);
        entry.iconFile = fromUtf8(path);
        g_free(path);
    } else if (G_IS_THEMED_ICON(icon)) {
        const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
        for (const gchar* const* name = names; name && *name; ++name) {
            entry.iconNames.push_back(QString::fromUtf8(*name));
        }
    }
}

DesktopEntry entryOf(GAppInfo* info, const QString& id) {
    DesktopEntry entry;
    entry.id = id;
    entry.name = fromUtf8(g_app_info_get_name(info));
    entry.commandLine = fromUtf8(g_app_info_get_commandline(info));
    readIcon(info, entry);
    return entry;
}

bool handles(GAppInfo* info, const QByteArray& mimeType) {
    const char** types = g_app_info_get_supported_types(info);  // owned by the app info
    for (const char** type = types; type && *type; ++type) {
        if (mimeType == *type) {
            return true;
        }
    }
    return false;
}

// The entries of one folder that handle `mimeType`, by file name. GIO refuses an entry whose
// program (or TryExec) is not installed, as it does on the desktop's own folders.
void addFolderEntries(const QString& folder, const QByteArray& mimeType, QSet<QString>& ids,
                      DesktopEntryList& result) {
    const QStringList files =
        QDir(folder).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        if (ids.contains(file)) {
            continue;
        }
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(file));
        const std::unique_ptr<GDesktopAppInfo, decltype(&g_object_unref)> info(
            g_desktop_app_info_new_from_filename(path.constData()), &g_object_unref);
        if (info && !g_desktop_app_info_get_is_hidden(info.get()) &&
            handles(G_APP_INFO(info.get()), mimeType)) {
            ids.insert(file);
            result.entries.push_back(entryOf(G_APP_INFO(info.get()), file));
        }
    }
}

}  // namespace

class DesktopEntriesModule : public QObject, public DesktopEntries {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID FW_DESKTOP_ENTRIES_IID)
    Q_INTERFACES(fw::DesktopEntries)
public:
    DesktopEntryList handlersOf(const QString& mimeType, const QStringList& extraFolders) override {
        const QByteArray type = mimeType.toUtf8();
        DesktopEntryList result;
        if (GAppInfo* defaultInfo = g_app_info_get_default_for_type(type.constData(), FALSE)) {
            if (const char* id = g_app_info_get_id(defaultInfo)) {
                result.defaultId = QString::fromUtf8(id);
            }
            g_object_unref(defaultInfo);
        }
        QSet<QString> ids;
        GList* infos = g_app_info_get_all_for_type(type.constData());
        for (GList* item = infos; item; item = item->next) {
            auto* info = G_APP_INFO(item->data);
            const QString id = fromUtf8(g_app_info_get_id(info));
            ids.insert(id);
            result.entries.push_back(entryOf(info, id));
        }
        g_list_free_full(infos, g_object_unref);
        for (const QString& folder : extraFolders) {
            addFolderEntries(folder, type, ids, result);
        }
        return result;
    }
};

}  // namespace fw

#include "desktop_entries_module.moc"
