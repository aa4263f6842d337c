// The entry in the autostart folder through which the desktop starts Forkwise at login.

#include "browsers/browser_registration.h"
#include "browsers/desktop_entry_text.h"
#include "browsers/settings_lines.h"

#include <QFile>
#include <QFileInfo>

#include <glib.h>

#include <stdexcept>

namespace fw {

QString autostartFile() {
    return xdgFolder("XDG_CONFIG_HOME", "/.config") + QStringLiteral("/autostart/") +
           QLatin1String(kSelfDesktopId);
}

bool startsAtLogin() {
    const QString path = autostartFile();
    if (!QFileInfo::exists(path)) {
        return false;
    }
    // An entry the desktop's own settings switched off stays on disk: Hidden=true, or GNOME's
    // X-GNOME-Autostart-enabled=false.
    GKeyFile* file = g_key_file_new();
    const QByteArray name = QFile::encodeName(path);
    bool off = false;
    if (g_key_file_load_from_file(file, name.constData(), G_KEY_FILE_NONE, nullptr)) {
        GError* error = nullptr;
        const bool enabled = g_key_file_get_boolean(file, G_KEY_FILE_DESKTOP_GROUP,
                                                    "X-GNOME-Autostart-enabled", &error);
        if (error) {
            g_error_free(error);
        } else {
            off = !enabled;
        }
        off = off || g_key_file_get_boolean(file, G_KEY_FILE_DESKTOP_GROUP, "Hidden", nullptr);
    }
    g_key_file_free(file);
    return !off;
}

void setStartAtLogin(bool enabled, const QString& programPath) {
    const QString path = autostartFile();
    if (!enabled) {
        if (QFileInfo::exists(path) && !QFile::remove(path)) {
            throw std::runtime_error(QStringLiteral("Cannot remove %1").arg(path).toStdString());
        }
        return;
    }
    QString entry = QStringLiteral(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Version=1.0\n"
        "Name=Forkwise\n"
        "Comment=Decides in which browser each link opens\n");
    // The sessions that read autostart entries all unquote Exec lines as the rules say.
    const QString exec = execProgramWord(programPath) + u' ' + QLatin1String(kStartHiddenOption);
    entry += QStringLiteral("Exec=") + escapeKeyFileValue(exec) + u'\n';
    entry += QStringLiteral(
        "Icon=forkwise\n"
        "Terminal=false\n"
        "StartupNotify=false\n"
        "X-GNOME-Autostart-enabled=true\n");
    writeFileAtomically(path, entry.toUtf8());
}

}  // namespace fw
