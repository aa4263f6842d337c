#include "browsers/browser_registration.h"

#include "browsers/escape_executable.h"
#include "browsers/log.h"
#include "browsers/native_messaging_hosts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <glib.h>

#include <stdexcept>

namespace fw {

namespace {

[[noreturn]] void fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

QString envFolder(const char* name, const char* fallbackBelowHome) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QDir::homePath() + QLatin1String(fallbackBelowHome) : value;
}

// The key file's own escaping of a string value.
QString escapeKeyFileValue(const QString& value) {
    QString escaped;
    for (const QChar c : value) {
        switch (c.unicode()) {
            case u'\\':
                escaped += QStringLiteral("\\\\");
                break;
            case u'\n':
                escaped += QStringLiteral("\\n");
                break;
            case u'\t':
                escaped += QStringLiteral("\\t");
                break;
            case u'\r':
                escaped += QStringLiteral("\\r");
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

void writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        fail(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    }
}

void updateDesktopDatabase(const QString& folder) {
    QProcess process;
    process.start(QStringLiteral("update-desktop-database"), {folder});
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        fail(QStringLiteral("update-desktop-database failed: %1")
                 .arg(process.error() == QProcess::UnknownError
                          ? QString::fromLocal8Bit(process.readAllStandardError()).trimmed()
                          : process.errorString()));
    }
}

// mimeapps.list, kept with its comments and the other programs' entries.
class MimeappsList {
public:
    MimeappsList() : m_path(userMimeappsListFile()), m_file(g_key_file_new()) {
        if (QFileInfo::exists(m_path)) {
            GError* error = nullptr;
            const QByteArray path = QFile::encodeName(m_path);
            if (!g_key_file_load_from_file(m_file, path.constData(), G_KEY_FILE_KEEP_COMMENTS,
                                           &error)) {
                const QString message = QString::fromUtf8(error->message);
                g_error_free(error);
                g_key_file_free(m_file);
                fail(QStringLiteral("Cannot read %1: %2").arg(m_path, message));
            }
        }
    }
    ~MimeappsList() { g_key_file_free(m_file); }
    MimeappsList(const MimeappsList&) = delete;
    MimeappsList& operator=(const MimeappsList&) = delete;

    QStringList list(const char* group, const QString& key) const {
        gchar* value = g_key_file_get_value(m_file, group, key.toUtf8().constData(), nullptr);
        const QString text = value ? QString::fromUtf8(value) : QString();
        g_free(value);
        return text.split(u';', Qt::SkipEmptyParts);
    }
    void setList(const char* group, const QString& key, const QStringList& ids) {
        const QByteArray name = key.toUtf8();
        if (ids.isEmpty()) {
            g_key_file_remove_key(m_file, group, name.constData(), nullptr);
        } else {
            g_key_file_set_value(m_file, group, name.constData(),
                                 (ids.join(u';') + u';').toUtf8().constData());
        }
    }
    void save() const {
        gsize length = 0;
        gchar* data = g_key_file_to_data(m_file, &length, nullptr);
        writeFile(m_path, QByteArray(data, static_cast<qsizetype>(length)));
        g_free(data);
    }

private:
    QString m_path;
    GKeyFile* m_file;
};

constexpr auto kDefaults = "Default Applications";
constexpr auto kAdded = "Added Associations";

// The program's icon beside `programPath`: in a build tree's assets, or in the share folder of
// an installed copy. Empty when neither has it.
QString programIcon(const QString& programPath) {
    const QDir bin = QFileInfo(programPath).dir();
    for (const char* relative : {"assets/icon.png", "../share/forkwise/icon.png"}) {
        const QString path = QDir::cleanPath(bin.filePath(QLatin1String(relative)));
        if (QFileInfo::exists(path)) {
            return path;
        }
    }
    return {};
}

}  // namespace

QStringList registeredTypes() {
    return {QStringLiteral("x-scheme-handler/http"), QStringLiteral("x-scheme-handler/https"),
            QStringLiteral("text/html"), QStringLiteral("x-scheme-handler/forkwise")};
}

QString userApplicationsFolder() {
    return envFolder("XDG_DATA_HOME", "/.local/share") + QStringLiteral("/applications");
}

QString userMimeappsListFile() {
    return envFolder("XDG_CONFIG_HOME", "/.config") + QStringLiteral("/mimeapps.list");
}

QString desktopExecLine(const QString& programPath) {
    // A literal percent sign is written twice in a desktop entry's Exec line.
    return escapeExecutable(programPath).replace(u'%', QStringLiteral("%%")) +
           QStringLiteral(" %u");
}

void registerAsBrowser(const QString& programPath) {
    const QString folder = userApplicationsFolder();
    const QString icon = programIcon(programPath);
    QString entry = QStringLiteral(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Version=1.0\n"
        "Name=Forkwise\n"
        "GenericName=Link router\n"
        "Comment=Decides in which browser each link opens\n");
    entry += QStringLiteral("Exec=") + escapeKeyFileValue(desktopExecLine(programPath)) + u'\n';
    if (!icon.isEmpty()) {
        entry += QStringLiteral("Icon=") + escapeKeyFileValue(icon) + u'\n';
    }
    entry += QStringLiteral(
        "Terminal=false\n"
        "StartupNotify=false\n"
        "MimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;x-scheme-handler/"
        "forkwise;\n"
        "Categories=Network;WebBrowser;\n");
    writeFile(QDir(folder).filePath(QLatin1String(kSelfDesktopId)), entry.toUtf8());
    updateDesktopDatabase(folder);

    const QString self = QString::fromLatin1(kSelfDesktopId);
    MimeappsList mimeapps;
    for (const QString& type : registeredTypes()) {
        mimeapps.setList(kDefaults, type, {self});
        QStringList added = mimeapps.list(kAdded, type);
        added.removeAll(self);
        added.prepend(self);
        mimeapps.setList(kAdded, type, added);
    }
    mimeapps.save();
    writeNativeMessagingHosts(nativeHostPath(programPath), QDir::homePath());
}

QString launcherPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("forkwise"));
}

void registerAsBrowser() {
    registerAsBrowser(launcherPath());
}

bool unregisterAsBrowser() {
    const QString folder = userApplicationsFolder();
    const QString file = QDir(folder).filePath(QLatin1String(kSelfDesktopId));
    bool removed = removeNativeMessagingHosts(QDir::homePath());
    if (QFileInfo::exists(file)) {
        if (!QFile::remove(file)) {
            fail(QStringLiteral("Cannot remove %1").arg(file));
        }
        updateDesktopDatabase(folder);
        removed = true;
    }
    if (!QFileInfo::exists(userMimeappsListFile())) {
        return removed;
    }
    const QString self = QString::fromLatin1(kSelfDesktopId);
    MimeappsList mimeapps;
    for (const QString& type : registeredTypes()) {
        for (const char* group : {kDefaults, kAdded}) {
            QStringList ids = mimeapps.list(group, type);
            if (ids.removeAll(self) > 0) {
                mimeapps.setList(group, type, ids);
                removed = true;
            }
        }
    }
    mimeapps.save();
    return removed;
}

QString autostartFile() {
    return envFolder("XDG_CONFIG_HOME", "/.config") + QStringLiteral("/autostart/") +
           QLatin1String(kSelfDesktopId);
}

bool startsAtLogin() {
    const QString path = autostartFile();
    if (!QFileInfo::exists(path)) {
        return false;
    }
    // An entry the desktop's own settings switched off stays on disk with Hidden=true.
    GKeyFile* file = g_key_file_new();
    const QByteArray name = QFile::encodeName(path);
    bool hidden = false;
    if (g_key_file_load_from_file(file, name.constData(), G_KEY_FILE_NONE, nullptr)) {
        hidden = g_key_file_get_boolean(file, G_KEY_FILE_DESKTOP_GROUP, "Hidden", nullptr);
    }
    g_key_file_free(file);
    return !hidden;
}

void setStartAtLogin(bool enabled, const QString& programPath) {
    const QString path = autostartFile();
    if (!enabled) {
        if (QFileInfo::exists(path) && !QFile::remove(path)) {
            fail(QStringLiteral("Cannot remove %1").arg(path));
        }
        return;
    }
    QString entry = QStringLiteral(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Version=1.0\n"
        "Name=Forkwise\n"
        "Comment=Decides in which browser each link opens\n");
    const QString exec = escapeExecutable(programPath).replace(u'%', QStringLiteral("%%")) + u' ' +
                         QLatin1String(kStartHiddenOption);
    entry += QStringLiteral("Exec=") + escapeKeyFileValue(exec) + u'\n';
    entry += QStringLiteral(
        "Terminal=false\n"
        "StartupNotify=false\n"
        "X-GNOME-Autostart-enabled=true\n");
    writeFile(path, entry.toUtf8());
}

bool openDefaultBrowserSettings() {
    struct Page {
        const char* desktop;
        QStringList programs;
        QStringList arguments;
    };
    const std::vector<Page> pages = {
        {"GNOME", {QStringLiteral("gnome-control-center")}, {QStringLiteral("default-apps")}},
        {"KDE",
         {QStringLiteral("systemsettings"), QStringLiteral("systemsettings5")},
         {QStringLiteral("kcm_componentchooser")}},
        {"XFCE", {QStringLiteral("xfce4-mime-settings")}, {}},
    };
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toUpper().split(u':');
    for (const Page& page : pages) {
        if (!desktops.contains(QLatin1String(page.desktop))) {
            continue;
        }
        for (const QString& program : page.programs) {
            const QString path = QStandardPaths::findExecutable(program);
            if (!path.isEmpty()) {
                if (!QProcess::startDetached(path, page.arguments)) {
                    qCWarning(lcBrowsers, "Cannot start %s", qUtf8Printable(path));
                    return false;
                }
                return true;
            }
        }
    }
    return false;
}

}  // namespace fw
