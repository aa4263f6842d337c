// The desktop-entries module: the one place that links GIO (and gobject, libmount and the
// rest below it), loaded when the browsers are first discovered rather than at every start.

#include "desktop_entries/desktop_entries.h"

#include <QObject>

// GIO names a struct member `signals`, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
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

}  // namespace

class DesktopEntriesModule : public QObject, public DesktopEntries {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID FW_DESKTOP_ENTRIES_IID)
    Q_INTERFACES(fw::DesktopEntries)
public:
    DesktopEntryList handlersOf(const QString& mimeType) override {
        const QByteArray type = mimeType.toUtf8();
        DesktopEntryList result;
        if (GAppInfo* defaultInfo = g_app_info_get_default_for_type(type.constData(), FALSE)) {
            if (const char* id = g_app_info_get_id(defaultInfo)) {
                result.defaultId = QString::fromUtf8(id);
            }
            g_object_unref(defaultInfo);
        }
        GList* infos = g_app_info_get_all_for_type(type.constData());
        for (GList* item = infos; item; item = item->next) {
            auto* info = G_APP_INFO(item->data);
            DesktopEntry entry;
            entry.id = fromUtf8(g_app_info_get_id(info));
            entry.name = fromUtf8(g_app_info_get_name(info));
            entry.commandLine = fromUtf8(g_app_info_get_commandline(info));
            readIcon(info, entry);
            result.entries.push_back(std::move(entry));
        }
        g_list_free_full(infos, g_object_unref);
        return result;
    }
};

}  // namespace fw

#include "desktop_entries_module.moc"
