#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace fw {

// The name under which browsers know `forkwise-native-host`, the program the Forkwise
// extension talks to (extension/background.js uses the same name).
inline constexpr auto kNativeHostName = "org.forkwise.forkwise";
// The extension's ids: Chromium derives its id from the public key pinned in
// extension/manifest.json; Firefox takes the one the manifest names.
inline constexpr auto kChromiumExtensionId = "pcdligaofglilpokmnedinplcbiacgoc";
inline constexpr auto kFirefoxExtensionId = "send-to@forkwise.org";

// One browser's folder of native-messaging host manifests.
struct NativeHostFolder {
    QString browserFolder;  // where the browser keeps its profiles: it is installed when present
    QString manifestFolder;
    bool firefox = false;  // which manifest the browser reads: Firefox's, or the Chromium one
};

// Every such folder for `home`, in the user's own configuration and in the Flatpak and snap
// homes of the Chromium family and Firefox.
std::vector<NativeHostFolder> nativeHostFolders(const QString& home);

// The manifest that lets only the Forkwise extension start `hostPath`.
QByteArray nativeHostManifest(const QString& hostPath, bool firefox);

// `forkwise-native-host` beside the program at `programPath`.
QString nativeHostPath(const QString& programPath);

// The manifest file of every browser folder in `home`, found or not.
QStringList nativeHostManifestFiles(const QString& home);

// Writes the manifest naming `hostPath` for each browser found in `home`; returns the files
// written. Throws on failure.
QStringList writeNativeMessagingHosts(const QString& hostPath, const QString& home);
// Removes the manifests of every browser folder in `home`, found or not; returns whether one
// was there. Throws on failure.
bool removeNativeMessagingHosts(const QString& home);

}  // namespace fw
