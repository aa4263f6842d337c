/*
 * Asks a dynamically loaded module which desktop entries handle a MIME type and turns each usable
 * one into a HandlerInfo with a split command line and a resolved icon. getHandlerInfo is the
 * https case of handlersOfType, which runs every entry through execWords and iconOf. The folder
 * lists are rebuilt from the environment on each call, while the module is kept in a
 * function-local static. When the module cannot be loaded, the caller gets an empty list and the
 * cause goes to the console.
 */
#include "browsers/gio_handler_channel.h"

#include "browsers/log.h"
#include "core/module_loader.h"
#include "desktop_entries/desktop_entries.h"

#include <QDir>
#include <QFileInfo>

#include <glib.h>

namespace fw {

namespace {

constexpr auto kHttpsType = "x-scheme-handler/https";
constexpr auto kModule = "forkwise-desktop-entries.so";

// A variable that is set but empty counts as unset, so both cases fall back to ~/.local/share.
QString dataHome() {
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    return home.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : home;
}

// The XDG data folders, then the data folders of the packaged entries (their icons lie there).
QStringList iconDataDirs() {
    // The order matters: findThemeIconFile returns the first file it meets, so the user's own
    // icons win over the system's.
    QStringList dirs = {dataHome()};
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty()) {
        system = QStringLiteral("/usr/local/share:/usr/share");
    }
    dirs += system.split(u':', Qt::SkipEmptyParts);
    for (const QString& applications : packagedApplicationFolders()) {
        // The packaged folders end in "/applications" and icons lie beside it:
        // /var/lib/snapd/desktop/applications adds /var/lib/snapd/desktop.
        dirs.push_back(QFileInfo(applications).path());
    }
    return dirs;
}

// The result is either a file path or a bare theme name. An entry that gives a file is judged by
// that file alone: when it is missing, the names are not tried.
std::optional<QString> iconOf(const DesktopEntry& entry) {
    if (!entry.iconFile.isEmpty()) {
        return QFileInfo::exists(entry.iconFile) ? std::optional(entry.iconFile) : std::nullopt;
    }
    if (entry.iconNames.isEmpty()) {
        return std::nullopt;
    }
    for (const QString& name : entry.iconNames) {
        if (auto file = findThemeIconFile(name)) {
            return file;
        }
    }
    // Keep the name: a desktop theme other than hicolor may still know it.
    return entry.iconNames.first();
}

}  // namespace

QStringList packagedApplicationFolders() {
    // When the variable is unset the prefix is empty and the two system paths start at "/". The
    // user's Flatpak folder follows dataHome() instead.
    const QString root = qEnvironmentVariable("FORKWISE_SYSTEM_ROOT");
    return {dataHome() + QStringLiteral("/flatpak/exports/share/applications"),
            root + QStringLiteral("/var/lib/flatpak/exports/share/applications"),
            root + QStringLiteral("/var/lib/snapd/desktop/applications")};
}

QStringList execWords(const QString& exec) {
    static const QStringList kFieldCodes = {
        QStringLiteral("%u"), QStringLiteral("%U"),  QStringLiteral("%f"),  QStringLiteral("%F"),
        QStringLiteral("%i"), QStringLiteral("%c"),  QStringLiteral("%k"),  QStringLiteral("%d"),
        QStringLiteral("%D"), QStringLiteral("%n"),  QStringLiteral("%N"),  QStringLiteral("%v"),
        QStringLiteral("%m"), QStringLiteral("@@u"), QStringLiteral("@@U"), QStringLiteral("@@")};
    gchar** argv = nullptr;
    gint argc = 0;
    // g_shell_parse_argv undoes shell quoting but runs no shell and expands no variables. On
    // failure it leaves argv unset, so this return has nothing to free.
    if (exec.trimmed().isEmpty() ||
        !g_shell_parse_argv(exec.toUtf8().constData(), &argc, &argv, nullptr)) {
        return {};
    }
    QStringList words;
    for (gint i = 0; i < argc; ++i) {
        QString word = QString::fromUtf8(argv[i]);
        // The whole word has to match, and this comes before "%%" is unescaped. A word "%%u"
        // therefore survives as the literal "%u"; unescaping first would make it look like a field
        // code and drop it. "app 50%% %U" gives "app" and "50%".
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
    // A name with a slash is a path, and joined to the folders below it would lead out of them.
    if (iconName.isEmpty() || iconName.contains(u'/')) {
        return std::nullopt;
    }
    static const QStringList kSizes = {
        QStringLiteral("scalable"), QStringLiteral("256x256"), QStringLiteral("128x128"),
        QStringLiteral("96x96"),    QStringLiteral("64x64"),   QStringLiteral("48x48"),
        QStringLiteral("32x32"),    QStringLiteral("24x24"),   QStringLiteral("16x16")};
    const QStringList dataDirs = iconDataDirs();
    // The folder outranks the size, and the size outranks the format: a 16x16 PNG in the user's
    // folder is found before a scalable SVG in /usr/share.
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
    // Reached only when no data folder has the icon in its hicolor theme, so a pixmap never hides
    // a themed icon.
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
    return handlersOfType(QLatin1String(kHttpsType));
}

HandlerList handlersOfType(const QString& mimeType) {
    // Loaded by the first caller, whichever thread that is; the others wait for it.
    static const ModuleInterface<DesktopEntries> module{QLatin1String(kModule)};
    DesktopEntries* desktop = module.get();
    if (!desktop) {
        const QString what = mimeType == QLatin1String(kHttpsType)
                                 ? QStringLiteral("browsers")
                                 : QStringLiteral("handlers of ") + mimeType;
        qCWarning(lcBrowsers, "Cannot look up the desktop's %s: cannot load %s: %s",
                  qUtf8Printable(what), kModule, qUtf8Printable(module.error()));
        return {};
    }
    const DesktopEntryList entries = desktop->handlersOf(mimeType, packagedApplicationFolders());
    HandlerList result;
    // Copied before the entries are filtered, so it can name an entry that is skipped below.
    // Callers must cope with a default that matches none of the handlers.
    result.defaultId = entries.defaultId;
    for (const DesktopEntry& entry : entries.entries) {
        const QStringList words = execWords(entry.commandLine);
        // execWords also returns nothing for a line made up of field codes alone, such as "%U", so
        // that entry is skipped here too.
        if (entry.name.isEmpty() || words.isEmpty()) {
            qCWarning(lcBrowsers, "Skipping the %s entry %s: no usable name or command line",
                      qUtf8Printable(mimeType),
                      qUtf8Printable(entry.id.isEmpty() ? entry.name : entry.id));
            continue;
        }
        HandlerInfo handler;
        handler.name = entry.name;
        handler.path = words;
        // A missing icon does not disqualify an entry; it is listed with an empty icon.
        handler.icon = iconOf(entry).value_or(QString());
        handler.desktopId = entry.id;
        result.handlers.push_back(std::move(handler));
    }
    return result;
}

}  // namespace fw
