#include "browsers/browser_registration.h"

#include "browsers/desktop_entry_text.h"
#include "browsers/escape_executable.h"
#include "browsers/file_changes.h"
#include "browsers/log.h"
#include "browsers/native_messaging_hosts.h"
#include "browsers/settings_lines.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <glib.h>

#include <iterator>
#include <stdexcept>

namespace fw {

namespace {

[[noreturn]] void fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

constexpr auto kDefaults = "Default Applications";
constexpr auto kAdded = "Added Associations";
// Xfce knows Forkwise's web-browser helper by this name; Plasma's setting names the desktop entry.
constexpr auto kXfceHelperName = "forkwise";
constexpr auto kXfceBrowserKey = "WebBrowser";
constexpr auto kPlasmaGroup = "General";
constexpr auto kPlasmaBrowserKey = "BrowserApplication";

QString self() {
    return QString::fromLatin1(kSelfDesktopId);
}

QString dataHome() {
    return xdgFolder("XDG_DATA_HOME", "/.local/share");
}

QString configHome() {
    return xdgFolder("XDG_CONFIG_HOME", "/.config");
}

QStringList currentDesktops() {
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").toUpper().split(u':', Qt::SkipEmptyParts);
}

QString selfEntryFile() {
    return QDir(userApplicationsFolder()).filePath(self());
}

QString programLinkFile() {
    return dataHome() + QStringLiteral("/forkwise/bin/forkwise");
}

QString xfceHelperEntryFile() {
    return dataHome() + QStringLiteral("/xfce4/helpers/") + QLatin1String(kXfceHelperName) +
           QStringLiteral(".desktop");
}

// What update-desktop-database writes.
QString desktopDatabaseFile() {
    return QDir(userApplicationsFolder()).filePath(QStringLiteral("mimeinfo.cache"));
}

// What each desktop setting held before the first registration, kept until unregistering.
QString rememberedFile() {
    return dataHome() + QStringLiteral("/forkwise/before-registration.list");
}

// One desktop setting that registration points at Forkwise and unregistering puts back.
struct DesktopSetting {
    const char* name;  // how the remembered file knows it
    QString file;
    QString group;  // "" for a file without groups
    QString key;
    QString value;  // Forkwise's
    // Whether a value names Forkwise (a list of ids whose first is Forkwise's, say).
    bool (*isOurs)(const QString& value);
};

bool firstIdIsSelf(const QString& value) {
    return value.split(u';', Qt::SkipEmptyParts).value(0).trimmed() == self();
}

bool isXfceHelper(const QString& value) {
    return value.trimmed() == QLatin1String(kXfceHelperName);
}

bool isSelfEntry(const QString& value) {
    return value.trimmed() == self();
}

// Xfce keeps its own preferred browser where it keeps its helpers.rc: on Xfce, or for a user
// who has one (whose Xfce session would go on using its own choice).
bool usesXfceHelpers() {
    return currentDesktops().contains(QStringLiteral("XFCE")) ||
           QFileInfo::exists(xfceHelpersFile());
}

bool usesPlasmaBrowser() {
    return currentDesktops().contains(QStringLiteral("KDE")) ||
           SettingsLines(plasmaGlobalsFile())
               .value(QLatin1String(kPlasmaGroup), QLatin1String(kPlasmaBrowserKey))
               .has_value();
}

// The settings for this user's desktops, in the order they are written.
std::vector<DesktopSetting> desktopSettings() {
    std::vector<DesktopSetting> settings;
    for (const QString& type : registeredTypes()) {
        settings.push_back({"mimeapps.list", userMimeappsListFile(), QLatin1String(kDefaults), type,
                            self() + u';', &firstIdIsSelf});
    }
    if (usesXfceHelpers()) {
        settings.push_back({"helpers.rc", xfceHelpersFile(), QString(),
                            QLatin1String(kXfceBrowserKey), QLatin1String(kXfceHelperName),
                            &isXfceHelper});
    }
    if (usesPlasmaBrowser()) {
        settings.push_back({"kdeglobals", plasmaGlobalsFile(), QLatin1String(kPlasmaGroup),
                            QLatin1String(kPlasmaBrowserKey), self(), &isSelfEntry});
    }
    return settings;
}

// Where a setting's earlier value is kept: "<name>:<group>:<key>", and "value:" before the
// value or "absent" for a setting that was not there.
QString rememberedKey(const DesktopSetting& setting) {
    return QLatin1String(setting.name) + u':' + setting.group + u':' + setting.key;
}
const QString kRememberedGroup = QStringLiteral("Before");
// The files that registration made: "file:<path>=absent".
QString rememberedFileKey(const QString& path) {
    return QStringLiteral("file:") + path;
}
const QString kValuePrefix = QStringLiteral("value:");
const QString kAbsent = QStringLiteral("absent");

// Everything one registration or unregistration changes, put back unless it completes.
struct Registration {
    QString programPath;
    FileChanges changes;
    QStringList notes;
    bool removed = false;
    // The desktop database was made by registration: with the entry gone it goes too, when
    // no other entry is left in the folder.
    bool dropDesktopDatabase = false;

    // Writes `data` to `path`, remembering what was there.
    void write(const QString& path, const QByteArray& data) {
        changes.touch(path);
        writeFileAtomically(path, data);
    }
    // Whether there was a file to remove.
    bool removeFile(const QString& path) {
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink()) {
            return false;
        }
        changes.touch(path);
        if (!QFile::remove(path)) {
            fail(QStringLiteral("Cannot remove %1").arg(path));
        }
        return true;
    }
    void save(const SettingsLines& lines) {
        changes.touch(lines.path());
        lines.save();
    }
};

// The registration's steps, in order. Each changes files only through the Registration, so that
// a failing step puts back what the steps before it wrote.

void linkProgram(Registration& r) {
    const QString link = programLinkFile();
    if (execProgramPath(r.programPath) != link) {
        r.removeFile(link);
        return;
    }
    if (QFileInfo(link).symLinkTarget() == QFileInfo(r.programPath).absoluteFilePath()) {
        return;
    }
    r.removeFile(link);
    r.changes.touch(link);
    QDir().mkpath(QFileInfo(link).path());
    if (!QFile::link(r.programPath, link)) {
        fail(QStringLiteral("Cannot make the link %1 to %2").arg(link, r.programPath));
    }
}

void writeDesktopEntry(Registration& r) {
    QString entry = QStringLiteral(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Version=1.0\n"
        "Name=Forkwise\n"
        "GenericName=Link Router\n"
        "Comment=Decides in which browser each link opens\n");
    entry += QStringLiteral("Exec=") +
             escapeKeyFileValue(desktopExecLine(execProgramPath(r.programPath))) + u'\n';
    entry += QStringLiteral(
        "Icon=forkwise\n"
        "Terminal=false\n"
        "StartupNotify=false\n"
        "MimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;"
        "x-scheme-handler/forkwise;\n"
        "Categories=Network;WebBrowser;\n");
    r.write(selfEntryFile(), entry.toUtf8());
}

// Xfce starts its preferred browser through a helper entry of its own.
void writeXfceHelper(Registration& r) {
    if (!usesXfceHelpers()) {
        return;
    }
    const QString program = escapeKeyFileValue(execProgramWord(execProgramPath(r.programPath)));
    const QString entry = QStringLiteral(
                              "[Desktop Entry]\n"
                              "Version=1.0\n"
                              "Type=X-XFCE-Helper\n"
                              "NoDisplay=true\n"
                              "Name=Forkwise\n"
                              "Icon=forkwise\n"
                              "X-XFCE-Category=WebBrowser\n"
                              "X-XFCE-Commands=") +
                          program + QStringLiteral("\nX-XFCE-CommandsWithParameter=") + program +
                          QStringLiteral(" \"%s\"\n");
    r.write(xfceHelperEntryFile(), entry.toUtf8());
}

// Before anything points at Forkwise: what each setting holds. A setting remembered by an
// earlier registration keeps its first value, which is the user's own.
void rememberSettings(Registration& r) {
    SettingsLines remembered(rememberedFile());
    QStringList files = {desktopDatabaseFile()};
    for (const DesktopSetting& setting : desktopSettings()) {
        files << setting.file;
    }
    for (const QString& file : files) {
        const QString key = rememberedFileKey(file);
        if (!remembered.value(kRememberedGroup, key) && !QFileInfo::exists(file)) {
            remembered.setValue(kRememberedGroup, key, kAbsent);
        }
    }
    for (const DesktopSetting& setting : desktopSettings()) {
        const QString key = rememberedKey(setting);
        if (remembered.value(kRememberedGroup, key)) {
            continue;
        }
        const std::optional<QString> now =
            SettingsLines(setting.file).value(setting.group, setting.key);
        if (now && setting.isOurs(*now)) {
            continue;  // registered before anything was remembered: the earlier value is lost
        }
        remembered.setValue(kRememberedGroup, key, now ? kValuePrefix + *now : kAbsent);
    }
    r.save(remembered);
}

void pointSettingsAtSelf(Registration& r) {
    for (const DesktopSetting& setting : desktopSettings()) {
        SettingsLines lines(setting.file);
        lines.setValue(setting.group, setting.key, setting.value);
        r.save(lines);
    }
    // Offered first among the programs for these types, too.
    SettingsLines mimeapps(userMimeappsListFile());
    for (const QString& type : registeredTypes()) {
        QStringList added = mimeapps.value(QLatin1String(kAdded), type)
                                .value_or(QString())
                                .split(u';', Qt::SkipEmptyParts);
        added.removeAll(self());
        added.prepend(self());
        mimeapps.setValue(QLatin1String(kAdded), type, added.join(u';') + u';');
    }
    r.save(mimeapps);
}

// The browsers found may start the extension's host (native_messaging_hosts.h).
void writeExtensionHosts(Registration& r) {
    const QString home = QDir::homePath();
    for (const QString& file : nativeHostManifestFiles(home)) {
        r.changes.touch(file);
    }
    writeNativeMessagingHosts(nativeHostPath(r.programPath), home);
}

using Step = void (*)(Registration&);
constexpr Step kRegisterSteps[] = {&linkProgram,      &writeDesktopEntry,   &writeXfceHelper,
                                   &rememberSettings, &pointSettingsAtSelf, &writeExtensionHosts};

void putSettingsBack(Registration& r) {
    SettingsLines remembered(rememberedFile());
    for (const DesktopSetting& setting : desktopSettings()) {
        SettingsLines lines(setting.file);
        const QString key = rememberedKey(setting);
        const std::optional<QString> before = remembered.value(kRememberedGroup, key);
        remembered.remove(kRememberedGroup, key);
        const std::optional<QString> now = lines.value(setting.group, setting.key);
        if (!now || !setting.isOurs(*now)) {
            continue;  // the user chose again since: that choice stays
        }
        r.removed = true;
        if (before && before->startsWith(kValuePrefix)) {
            lines.setValue(setting.group, setting.key, before->mid(kValuePrefix.size()));
        } else {
            lines.remove(setting.group, setting.key);
        }
        r.save(lines);
    }
    SettingsLines mimeapps(userMimeappsListFile());
    bool changed = false;
    for (const QString& type : registeredTypes()) {
        QStringList added = mimeapps.value(QLatin1String(kAdded), type)
                                .value_or(QString())
                                .split(u';', Qt::SkipEmptyParts);
        if (added.removeAll(self()) == 0) {
            continue;
        }
        changed = true;
        if (added.isEmpty()) {
            mimeapps.remove(QLatin1String(kAdded), type);
        } else {
            mimeapps.setValue(QLatin1String(kAdded), type, added.join(u';') + u';');
        }
    }
    if (changed) {
        r.removed = true;
        r.save(mimeapps);
    }
    // A file that registration made and that holds nothing else now goes again.
    for (const DesktopSetting& setting : desktopSettings()) {
        const QString key = rememberedFileKey(setting.file);
        if (remembered.value(kRememberedGroup, key) && SettingsLines(setting.file).isEmpty()) {
            r.removeFile(setting.file);
        }
    }
    r.dropDesktopDatabase =
        remembered.value(kRememberedGroup, rememberedFileKey(desktopDatabaseFile())).has_value();
    if (remembered.existed()) {
        r.removeFile(rememberedFile());
    }
}

void removeFiles(Registration& r) {
    QStringList files = {selfEntryFile(), xfceHelperEntryFile(), programLinkFile()};
    files << nativeHostManifestFiles(QDir::homePath());
    for (const QString& file : files) {
        r.removed = r.removeFile(file) || r.removed;
    }
}

constexpr Step kUnregisterSteps[] = {&putSettingsBack, &removeFiles};

// The desktop database only speeds up some desktops' look-ups: without the tool, or when it
// fails, the entry is read all the same.
void refreshDesktopDatabase(Registration& r) {
    if (r.dropDesktopDatabase &&
        QDir(userApplicationsFolder())
            .entryList({QStringLiteral("*.desktop")}, QDir::Files | QDir::System)
            .isEmpty()) {
        if (!QFile::remove(desktopDatabaseFile()) && QFileInfo::exists(desktopDatabaseFile())) {
            r.notes << QStringLiteral("Cannot remove %1").arg(desktopDatabaseFile());
        }
        return;
    }
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (tool.isEmpty()) {
        r.notes << QStringLiteral(
            "update-desktop-database was not found, so the desktop's cache of handlers was not "
            "refreshed (install desktop-file-utils if links do not reach Forkwise)");
        return;
    }
    QProcess process;
    process.start(tool, {userApplicationsFolder()});
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        const QString reason =
            process.error() == QProcess::UnknownError
                ? QString::fromLocal8Bit(process.readAllStandardError()).trimmed()
                : process.errorString();
        r.notes << QStringLiteral("update-desktop-database failed: %1").arg(reason);
    }
}

void run(Registration& r, const Step* begin, const Step* end) {
    for (const Step* step = begin; step != end; ++step) {
        (*step)(r);
    }
    r.changes.keep();
}

}  // namespace

QStringList registeredTypes() {
    return {QStringLiteral("x-scheme-handler/http"), QStringLiteral("x-scheme-handler/https"),
            QStringLiteral("text/html"), QStringLiteral("x-scheme-handler/forkwise")};
}

QString userApplicationsFolder() {
    return dataHome() + QStringLiteral("/applications");
}

QString userMimeappsListFile() {
    return configHome() + QStringLiteral("/mimeapps.list");
}

QString xfceHelpersFile() {
    return configHome() + QStringLiteral("/xfce4/helpers.rc");
}

QString plasmaGlobalsFile() {
    return configHome() + QStringLiteral("/kdeglobals");
}

QString desktopExecLine(const QString& programPath) {
    return execProgramWord(programPath) + QStringLiteral(" %u");
}

QString execProgramPath(const QString& programPath) {
    const QString link = programLinkFile();
    return isPlainExecPath(programPath) || !isPlainExecPath(link) ? programPath : link;
}

QStringList registerAsBrowser(const QString& programPath) {
    Registration r;
    r.programPath = programPath;
    run(r, std::begin(kRegisterSteps), std::end(kRegisterSteps));
    refreshDesktopDatabase(r);
    return r.notes;
}

QString launcherPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("forkwise"));
}

QStringList registerAsBrowser() {
    return registerAsBrowser(launcherPath());
}

UnregisterOutcome unregisterAsBrowser() {
    Registration r;
    run(r, std::begin(kUnregisterSteps), std::end(kUnregisterSteps));
    if (r.removed) {
        refreshDesktopDatabase(r);
    }
    return {r.removed, r.notes};
}

bool desktopOpenerGoesElsewhere() {
    // Where a desktop's own choice is not made, its opener follows the shared defaults.
    const auto namesAnother = [](const DesktopSetting& setting) {
        const std::optional<QString> value =
            SettingsLines(setting.file).value(setting.group, setting.key);
        return value && !value->trimmed().isEmpty() && !setting.isOurs(*value);
    };
    const QStringList desktops = currentDesktops();
    try {
        for (const DesktopSetting& setting : desktopSettings()) {
            const bool onThisDesktop =
                (setting.file == xfceHelpersFile() && desktops.contains(QStringLiteral("XFCE"))) ||
                (setting.file == plasmaGlobalsFile() && desktops.contains(QStringLiteral("KDE")));
            if (onThisDesktop && namesAnother(setting)) {
                return true;
            }
        }
    } catch (const std::exception& error) {
        // Asked for a warning line: a file the desktop cannot read either makes no choice.
        qCWarning(lcBrowsers, "%s", error.what());
    }
    return false;
}

bool selfEntryBroken(const QString& programPath) {
    QString entry = selfEntryFile();
    if (!QFileInfo::exists(entry)) {
        // Not registered. An installed copy brings a menu entry of its own beside its programs.
        const QDir share(QFileInfo(programPath).dir().filePath(QStringLiteral("../share")));
        if (!QFileInfo::exists(share.filePath(QStringLiteral("forkwise")))) {
            return false;  // a build tree: there is no menu entry to have
        }
        entry = share.filePath(QStringLiteral("applications/forkwise.desktop"));
        if (!QFileInfo::exists(entry)) {
            return true;
        }
    }
    GKeyFile* file = g_key_file_new();
    const QByteArray name = QFile::encodeName(entry);
    gchar* exec = nullptr;
    if (g_key_file_load_from_file(file, name.constData(), G_KEY_FILE_NONE, nullptr)) {
        exec = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, "Exec", nullptr);
    }
    g_key_file_free(file);
    const QStringList words = splitExecutable(exec ? QString::fromUtf8(exec) : QString());
    g_free(exec);
    const QString program = words.value(0);
    if (program.isEmpty()) {
        return true;
    }
    const QString found =
        program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    return found.isEmpty() || !QFileInfo(found).isExecutable();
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
    // The variable may name several desktops: "ubuntu:GNOME" becomes UBUNTU and GNOME, and the
    // second matches. Names are compared whole, in upper case, as the table spells them.
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toUpper().split(u':');
    for (const Page& page : pages) {
        if (!desktops.contains(QLatin1String(page.desktop))) {
            continue;
        }
        for (const QString& program : page.programs) {
            const QString path = QStandardPaths::findExecutable(program);
            if (!path.isEmpty()) {
                // The first program found decides the result: if it does not start, later
                // candidates are not tried. A program that is not installed only moves the search
                // on, as from systemsettings to systemsettings5.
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
