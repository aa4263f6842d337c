#include "browsers/browser_profiles_discover.h"

#include "browsers/escape_executable.h"
#include "core/console.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <stdexcept>

namespace fw {

namespace {

constexpr auto kLocalState = "Local State";
constexpr auto kProfilesIni = "profiles.ini";

[[noreturn]] void fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

QString joinPath(const QString& folder, const QString& name) {
    return folder.isEmpty() ? name : QDir(folder).filePath(name);
}

// The folder of the browser's program, or empty when the executable names none.
QString executableFolder(const Browser& browser) {
    const QStringList words = splitExecutable(browser.executable);
    if (words.isEmpty() || words.front().isEmpty()) {
        return {};
    }
    return QFileInfo(words.front()).path();
}

// Profile files name folders that are handed to the browser on its command line: a file that
// another user can write decides nothing here.
QByteArray readOwnFile(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        fail(QStringLiteral("Cannot read %1: %2")
                 .arg(path, QString::fromLocal8Bit(strerror(errno))));
    }
    if (info.st_uid != ::getuid()) {
        fail(QStringLiteral("Ignoring %1: it belongs to another user").arg(path));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    }
    return file.readAll();
}

// The values of JSON path "$.a.b.*": array elements or object member values.
QJsonArray childrenOf(const QJsonValue& value) {
    if (value.isArray()) {
        return value.toArray();
    }
    QJsonArray children;
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            children.append(it.value());
        }
    }
    return children;
}

std::optional<QString> keyFileValue(GKeyFile* file, const char* group, const char* key) {
    gchar* value = g_key_file_get_value(file, group, key, nullptr);
    if (!value) {
        return std::nullopt;
    }
    QString text = QString::fromUtf8(value);
    g_free(value);
    return text;
}

}  // namespace

std::optional<QString> DefaultFirefoxProfilePathResolver::resolveProfilesIni(
    const Browser& browser) const {
    if (!browser.profilesFile || !browser.profilesDirectory) {
        return std::nullopt;
    }
    const QString file = joinPath(*browser.profilesDirectory, *browser.profilesFile);
    return QFileInfo::exists(file) ? std::optional<QString>(file) : std::nullopt;
}

std::optional<QString> ExecutableFirefoxProfilePathResolver::resolveProfilesIni(
    const Browser& browser) const {
    if (auto file = DefaultFirefoxProfilePathResolver::resolveProfilesIni(browser)) {
        return file;
    }
    const QString folder = executableFolder(browser);
    if (!browser.profilesFile || folder.isEmpty()) {
        return std::nullopt;
    }
    const QString file = joinPath(folder, *browser.profilesFile);
    return QFileInfo::exists(file) ? std::optional<QString>(file) : std::nullopt;
}

void getBrowserProfilesForGoogleChrome(Browser& browser) {
    if (browser.profilesFile != QLatin1String(kLocalState)) {
        return;
    }
    QString path = joinPath(browser.profilesDirectory.value_or(QString()), *browser.profilesFile);
    if (!QFileInfo::exists(path)) {
        const QString folder = executableFolder(browser);
        const QString besideProgram = joinPath(folder, *browser.profilesFile);
        if (!folder.isEmpty() && QFileInfo::exists(besideProgram)) {
            path = besideProgram;
        }
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(readOwnFile(path), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        fail(QStringLiteral("Invalid JSON in %1: %2").arg(path, parseError.errorString()));
    }
    if (!document.isObject()) {
        fail(QStringLiteral("Invalid %1: the top level is not an object").arg(path));
    }
    const QJsonValue profile = document.object().value(QLatin1String("profile"));
    const QJsonObject profileObject = profile.toObject();
    const QJsonValue infoCache = profileObject.value(QLatin1String("info_cache"));
    const QJsonObject entries = infoCache.toObject();
    for (const QJsonValue& key : childrenOf(profileObject.value(QLatin1String("profiles_order")))) {
        if (!key.isString()) {
            continue;
        }
        const QJsonValue entry = entries.value(key.toString());
        if (!entry.isObject()) {
            continue;
        }
        const QJsonObject object = entry.toObject();
        const QJsonValue name = object.value(QLatin1String("name"));
        if (!name.isString()) {
            continue;
        }
        BrowserProfile found;
        found.name = name.toString();
        found.key = key.toString();
        const QJsonValue avatar =
            object.value(QLatin1String("last_downloaded_gaia_picture_url_with_size"));
        if (!avatar.isUndefined()) {
            if (!avatar.isString()) {
                fail(QStringLiteral("Invalid %1: the picture address of profile \"%2\" is not text")
                         .arg(path, found.name));
            }
            found.avatarUrl = avatar.toString();
        }
        browser.addProfile(std::move(found));
    }
}

void getBrowserProfilesForFirefox(Browser& browser) {
    if (browser.profilesFile != QLatin1String(kProfilesIni)) {
        return;
    }
    const auto path = ExecutableFirefoxProfilePathResolver().resolveProfilesIni(browser);
    if (!path) {
        return;
    }
    const QByteArray data = readOwnFile(*path);
    GKeyFile* file = g_key_file_new();
    GError* error = nullptr;
    if (!g_key_file_load_from_data(file, data.constData(), static_cast<gsize>(data.size()),
                                   G_KEY_FILE_NONE, &error)) {
        const QString message = QString::fromUtf8(error->message);
        g_error_free(error);
        g_key_file_free(file);
        fail(QStringLiteral("Invalid INI in %1: %2").arg(*path, message));
    }
    // Relative profile paths are relative to the folder that holds profiles.ini.
    const QString folder = QFileInfo(*path).path();
    gchar** groups = g_key_file_get_groups(file, nullptr);
    for (gchar** group = groups; group && *group; ++group) {
        if (!QByteArray(*group).startsWith("Profile")) {
            continue;
        }
        const auto name = keyFileValue(file, *group, "Name");
        const auto isRelative = keyFileValue(file, *group, "IsRelative");
        const auto isDefault = keyFileValue(file, *group, "Default");
        const auto profilePath = keyFileValue(file, *group, "Path");
        if (!name || name->isEmpty() || !profilePath || profilePath->isEmpty()) {
            continue;
        }
        BrowserProfile found;
        found.name = *name;
        found.isDefault = isDefault == QLatin1String("1");
        found.key = isRelative == QLatin1String("1")
                        ? QDir::cleanPath(joinPath(folder, *profilePath))
                        : *profilePath;
        browser.addProfile(std::move(found));
    }
    g_strfreev(groups);
    g_key_file_free(file);
}

void discoverBrowserProfiles(Browser& browser) {
    try {
        getBrowserProfilesForGoogleChrome(browser);
        getBrowserProfilesForFirefox(browser);
    } catch (const std::exception& error) {
        consoleLine(QString::fromUtf8(error.what()));
    }
}

}  // namespace fw
