#include "browsers/gio_handler_channel.h"

#include "browsers/log.h"

#include <QDir>
#include <QFileInfo>

// GIO names a struct member `signals`, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace fw {

namespace {

constexpr auto kHttpsType = "x-scheme-handler/https";

QString fromUtf8(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

QStringList xdgDataDirs() {
    QStringList dirs;
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    dirs.push_back(home.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : home);
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty()) {
        system = QStringLiteral("/usr/local/share:/usr/share");
    }
    dirs += system.split(u':', Qt::SkipEmptyParts);
    return dirs;
}

std::optional<QString> iconOf(GAppInfo* info) {
    GIcon* icon = g_app_info_get_icon(info);  // owned by the app info
    if (!icon) {
        return std::nullopt;
    }
    if (G_IS_FILE_ICON(icon)) {
        GFile* file = g_file_icon_get_file(G_FILE_ICON(icon));
        char* path = g_file_get_path(file);
        std::optional<QString> result;
        if (path && QFileInfo::exists(QString::fromUtf8(path))) {
            result = QString::fromUtf8(path);
        }
        g_free(path);
        return result;
    }
    if (G_IS_THEMED_ICON(icon)) {
        const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
        if (!names || !names[0]) {
            return std::nullopt;
        }
        for (const gchar* const* name = names; *name; ++name) {
            if (auto file = findThemeIconFile(QString::fromUtf8(*name))) {
                return file;
            }
        }
        // Keep the name: a desktop theme other than hicolor may still know it.
        return QString::fromUtf8(names[0]);
    }
    return std::nullopt;
}

}  // namespace

QStringList execWords(const QString& exec) {
    static const QStringList kFieldCodes = {
        QStringLiteral("%u"), QStringLiteral("%U"),  QStringLiteral("%f"),  QStringLiteral("%F"),
        QStringLiteral("%i"), QStringLiteral("%c"),  QStringLiteral("%k"),  QStringLiteral("%d"),
        QStringLiteral("%D"), QStringLiteral("%n"),  QStringLiteral("%N"),  QStringLiteral("%v"),
        QStringLiteral("%m"), QStringLiteral("@@u"), QStringLiteral("@@U"), QStringLiteral("@@")};
    gchar** argv = nullptr;
    gint argc = 0;
    if (exec.trimmed().isEmpty() ||
        !g_shell_parse_argv(exec.toUtf8().constData(), &argc, &argv, nullptr)) {
        return {};
    }
    QStringList words;
    for (gint i = 0; i < argc; ++i) {
        QString word = QString::fromUtf8(argv[i]);
        if (kFieldCodes.contains(word)) {
            continue;
        }
        word.replace(QStringLiteral("%%"), QStringLiteral("%"));
        words.push_back(word);
    }
    g_strfreev(argv);
    return words;
}

std::optional<QString> findThemeIconFile(const QString& iconName) {
    if (iconName.isEmpty() || iconName.contains(u'/')) {
        return std::nullopt;
    }
    static const QStringList kSizes = {
        QStringLiteral("scalable"), QStringLiteral("256x256"), QStringLiteral("128x128"),
        QStringLiteral("96x96"),    QStringLiteral("64x64"),   QStringLiteral("48x48"),
        QStringLiteral("32x32"),    QStringLiteral("24x24"),   QStringLiteral("16x16")};
    const QStringList dataDirs = xdgDataDirs();
    for (const QString& dir : dataDirs) {
        for (const QString& size : kSizes) {
            for (const char* extension : {".svg", ".png"}) {
                const QString file = dir + QStringLiteral("/icons/hicolor/") + size +
                                     QStringLiteral("/apps/") + iconName + QLatin1String(extension);
                if (QFileInfo::exists(file)) {
                    return file;
                }
            }
        }
    }
    for (const QString& dir : dataDirs) {
        for (const char* extension : {".svg", ".png", ".xpm"}) {
            const QString file =
                dir + QStringLiteral("/pixmaps/") + iconName + QLatin1String(extension);
            if (QFileInfo::exists(file)) {
                return file;
            }
        }
    }
    return std::nullopt;
}

HandlerList getHandlerInfo() {
    HandlerList result;
    if (GAppInfo* defaultInfo = g_app_info_get_default_for_type(kHttpsType, FALSE)) {
        if (const char* id = g_app_info_get_id(defaultInfo)) {
            result.defaultId = QString::fromUtf8(id);
        }
        g_object_unref(defaultInfo);
    }
    GList* infos = g_app_info_get_all_for_type(kHttpsType);
    for (GList* item = infos; item; item = item->next) {
        auto* info = G_APP_INFO(item->data);
        const QString id = fromUtf8(g_app_info_get_id(info));
        const QString name = fromUtf8(g_app_info_get_name(info));
        const QString commandLine = fromUtf8(g_app_info_get_commandline(info));
        const QStringList words = execWords(commandLine);
        if (name.isEmpty() || words.isEmpty()) {
            qCWarning(lcBrowsers, "Skipping browser entry %s: no usable name or command line",
                      qUtf8Printable(id.isEmpty() ? name : id));
            continue;
        }
        HandlerInfo handler;
        handler.name = name;
        handler.path = words;
        handler.icon = iconOf(info).value_or(QString());
        handler.desktopId = id;
        result.handlers.push_back(std::move(handler));
    }
    g_list_free_full(infos, g_object_unref);
    return result;
}

}  // namespace fw
