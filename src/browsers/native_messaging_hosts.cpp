/*
 * Works out where each supported browser looks for native-messaging manifests, and writes or
 * deletes the Forkwise manifest there. nativeHostFolders is the one list that writing, removing
 * and listing walk, so a browser added to it takes part in all three. Writing and removing stop
 * with an exception at the first failure, and folders handled before it stay changed.
 */
#include "browsers/native_messaging_hosts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <stdexcept>

namespace fw {

namespace {

[[noreturn]] void fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

// Browsers find a host by its file name, so the file has to be called after the host:
// org.forkwise.forkwise.json.
QString manifestFile(const NativeHostFolder& folder) {
    return QDir(folder.manifestFolder)
        .filePath(QLatin1String(kNativeHostName) + QStringLiteral(".json"));
}

// The Chromium family's folders below one configuration folder (~/.config, or a Flatpak's).
void addChromiumFamily(std::vector<NativeHostFolder>& folders, const QString& config,
                       const QStringList& browsers) {
    for (const QString& browser : browsers) {
        // The browser name may hold a slash: "BraveSoftware/Brave-Browser" below ~/.config gives
        // ~/.config/BraveSoftware/Brave-Browser, with the manifests in its NativeMessagingHosts
        // folder.
        const QString root = QDir(config).filePath(browser);
        folders.push_back({root, root + QStringLiteral("/NativeMessagingHosts"), false});
    }
}

void addFirefox(std::vector<NativeHostFolder>& folders, const QString& mozilla) {
    folders.push_back({mozilla, mozilla + QStringLiteral("/native-messaging-hosts"), true});
}

}  // namespace

std::vector<NativeHostFolder> nativeHostFolders(const QString& home) {
    const QString chromium = QStringLiteral("chromium");
    const QString chrome = QStringLiteral("google-chrome");
    const QString brave = QStringLiteral("BraveSoftware/Brave-Browser");
    const QString edge = QStringLiteral("microsoft-edge");
    const QString vivaldi = QStringLiteral("vivaldi");
    // The variable outranks `home`, but only for the unpackaged Chromium family. A caller that
    // passes another home still gets the variable's folder for those browsers when it is set;
    // Firefox, Flatpak and snap paths follow `home`.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty()) {
        config = home + QStringLiteral("/.config");
    }

    std::vector<NativeHostFolder> folders;
    addChromiumFamily(folders, config, {chromium, chrome, brave, edge, vivaldi});
    addFirefox(folders, home + QStringLiteral("/.mozilla"));
    // A Flatpak browser keeps its configuration in its own home.
    const QString flatpak = home + QStringLiteral("/.var/app/");
    // Pairs a Flatpak application id with the folder the browser uses below its configuration
    // folder: com.google.Chrome gives .var/app/com.google.Chrome/config/google-chrome.
    const std::pair<const char*, QString> flatpaks[] = {
        {"org.chromium.Chromium", chromium}, {"com.google.Chrome", chrome},
        {"com.brave.Browser", brave},        {"com.microsoft.Edge", edge},
        {"com.vivaldi.Vivaldi", vivaldi},
    };
    for (const auto& [id, browser] : flatpaks) {
        addChromiumFamily(folders, flatpak + QLatin1String(id) + QStringLiteral("/config"),
                          {browser});
    }
    addFirefox(folders, flatpak + QStringLiteral("org.mozilla.firefox/.mozilla"));
    // So does a snap, below ~/snap/<name>/common.
    addChromiumFamily(folders, home + QStringLiteral("/snap/chromium/common"), {chromium});
    addFirefox(folders, home + QStringLiteral("/snap/firefox/common/.mozilla"));
    return folders;
}

QByteArray nativeHostManifest(const QString& hostPath, bool firefox) {
    QJsonObject manifest{
        {QStringLiteral("name"), QLatin1String(kNativeHostName)},
        {QStringLiteral("description"), QStringLiteral("Hands links from the browser to Forkwise")},
        {QStringLiteral("path"), hostPath},
        {QStringLiteral("type"), QStringLiteral("stdio")},
    };
    // The families differ in how they name the permitted caller: Firefox takes the bare extension
    // id, Chromium an origin with the chrome-extension scheme and a closing slash. Each manifest
    // carries just the key its family reads.
    if (firefox) {
        manifest.insert(QStringLiteral("allowed_extensions"),
                        QJsonArray{QLatin1String(kFirefoxExtensionId)});
    } else {
        manifest.insert(
            QStringLiteral("allowed_origins"),
            QJsonArray{
                QStringLiteral("chrome-extension://%1/").arg(QLatin1String(kChromiumExtensionId))});
    }
    return QJsonDocument(manifest).toJson(QJsonDocument::Indented);
}

// Only the folder of `programPath` counts: /opt/fw/forkwise gives /opt/fw/forkwise-native-host.
// Links are not resolved, the file is not checked, and a relative path stays relative, although
// browsers on Linux expect an absolute path in the manifest.
QString nativeHostPath(const QString& programPath) {
    return QFileInfo(programPath).dir().filePath(QStringLiteral("forkwise-native-host"));
}

QStringList nativeHostManifestFiles(const QString& home) {
    QStringList files;
    for (const NativeHostFolder& folder : nativeHostFolders(home)) {
        files.append(manifestFile(folder));
    }
    return files;
}

QStringList writeNativeMessagingHosts(const QString& hostPath, const QString& home) {
    QStringList written;
    for (const NativeHostFolder& folder : nativeHostFolders(home)) {
        // The browser's own folder is the sign that it is installed. Without this test, mkpath
        // below would create configuration folders for browsers the user does not have.
        if (!QFileInfo(folder.browserFolder).isDir()) {
            continue;
        }
        const QString path = manifestFile(folder);
        const QByteArray data = nativeHostManifest(hostPath, folder.firefox);
        // The result is not looked at because a folder that could not be made shows up as a
        // failing open just below.
        QDir().mkpath(folder.manifestFolder);
        QSaveFile file(path);
        // QSaveFile writes to a temporary file that commit renames into place, so a failure leaves
        // an earlier manifest as it was. Comparing sizes turns a short write into an error.
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
            fail(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
        }
        written.append(path);
    }
    return written;
}

bool removeNativeMessagingHosts(const QString& home) {
    bool removed = false;
    for (const NativeHostFolder& folder : nativeHostFolders(home)) {
        const QString path = manifestFile(folder);
        // An absent manifest is no error, so a second run removes nothing and returns false.
        if (!QFileInfo::exists(path)) {
            continue;
        }
        if (!QFile::remove(path)) {
            fail(QStringLiteral("Cannot remove %1").arg(path));
        }
        removed = true;
    }
    return removed;
}

}  // namespace fw
