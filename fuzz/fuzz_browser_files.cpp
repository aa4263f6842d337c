// A browser's own files name its profiles: the Chrome family's "Local State" (JSON) and the
// Firefox family's "profiles.ini". Reading any such file never crashes, and every profile that
// comes out selects itself on the browser's command line as one word that no browser could
// take for an option.

#include "browsers/browser_profiles_discover.h"
#include "browsers/open_browser.h"

#include "fuzz_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <glib.h>

#include <stdexcept>

namespace {

QStringList words(const QString& commandLine) {
    gchar** argv = nullptr;
    gint argc = 0;
    if (!g_shell_parse_argv(commandLine.toUtf8().constData(), &argc, &argv, nullptr)) {
        fw::fuzz::require(false, "a profile made the command line unreadable");
    }
    QStringList list;
    for (gint i = 0; i < argc; ++i) {
        list.push_back(QString::fromUtf8(argv[i]));
    }
    g_strfreev(argv);
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    static const QTemporaryDir folder;
    // The first byte chooses the family, the rest is the file.
    const bool chrome = data[0] % 2 == 0;
    fw::Browser browser;
    browser.name = QStringLiteral("Browser");
    browser.executable = QStringLiteral("browser");
    browser.profilesDirectory = folder.path();
    browser.profilesFile = chrome ? QStringLiteral("Local State") : QStringLiteral("profiles.ini");
    browser.profileArgument =
        chrome ? QStringLiteral("--profile-directory=%s") : QStringLiteral("--profile %S");
    {
        QFile file(QDir(folder.path()).filePath(*browser.profilesFile));
        fw::fuzz::require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "temp file");
        file.write(reinterpret_cast<const char*>(data + 1), static_cast<qint64>(size - 1));
    }
    try {
        if (chrome) {
            fw::getBrowserProfilesForGoogleChrome(browser);
        } else {
            fw::getBrowserProfilesForFirefox(browser);
        }
    } catch (const std::exception&) {
        // A file the reader refuses: the profiles read before the error are still checked.
    }
    for (const fw::BrowserProfile& profile : browser.profiles) {
        if (!profile.key) {
            continue;
        }
        const QStringList line = words(fw::browserCommandLine(browser, profile, false, {}));
        if (chrome) {
            fw::fuzz::require(
                line == QStringList({QStringLiteral("browser"),
                                     QStringLiteral("--profile-directory=") + *profile.key}),
                "a Chrome-family profile is not one word");
        } else {
            fw::fuzz::require(line.size() == 3 && line[2] == *profile.key,
                              "a Firefox-family profile is not one word");
            fw::fuzz::require(!profile.key->startsWith(u'-'),
                              "a Firefox-family profile could pass for an option");
        }
    }
    return 0;
}
