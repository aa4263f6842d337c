#include "browsers/browser_profiles_discover.h"

#include "browsers/escape_executable.h"
#include "browsers/firefox_profile_groups.h"
#include "browsers/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStandardPaths>

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <stdexcept>

namespace fw {

namespace {

constexpr auto kLocalState = "Local State";
constexpr auto kProfilesIni = "profiles.ini";
constexpr qint64 kMaxProfilesFileSize = qint64{16} * 1024 * 1024;

[[noreturn]] void fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

QString joinPath(const QString& folder, const QString& name) {
    return folder.isEmpty() ? name : QDir(folder).filePath(name);
}

// The folder of the browser's program, found on PATH as the runner finds it when the
// executable is a bare name; empty when there is none.
QString executableFolder(const Browser& browser) {
    const QStringList words = splitExecutable(browser.executable);
    if (words.isEmpty() || words.front().isEmpty()) {
        return {};
    }
    QString program = words.front();
    // A program given with a slash is used as written; only a bare name such as "firefox" is
    // searched for on PATH.
    if (!program.contains(u'/')) {
        program = QStandardPaths::findExecutable(program);
        if (program.isEmpty()) {
            return {};
        }
    }
    // A symbolic link is not followed: if /usr/bin/firefox links into /usr/lib/firefox, the folder
    // is still /usr/bin.
    return QFileInfo(program).absolutePath();
}

// Profile files name folders that are handed to the browser on its command line: only a
// regular file of this user counts, and only up to a size that no real profile list reaches,
// so a FIFO, a device or a huge file cannot stall discovery or fill memory.
QByteArray readOwnFile(const QString& path) {
    // O_NONBLOCK lets the open of a FIFO that has no writer return at once instead of waiting for
    // one. O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        fail(QStringLiteral("Cannot read %1: %2")
                 .arg(path, QString::fromLocal8Bit(strerror(errno))));
    }
    QFile file;
    // AutoCloseHandle makes `file` the owner of the descriptor from here on, so each fail() below
    // closes it as the exception unwinds.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        fail(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    }
    struct stat info {};
    // Asks the open descriptor, not the path: the file checked is then the file read, even if the
    // path is replaced in between.
    if (::fstat(fd, &info) != 0) {
        fail(QStringLiteral("Cannot read %1: %2")
                 .arg(path, QString::fromLocal8Bit(strerror(errno))));
    }
    if (!S_ISREG(info.st_mode)) {
        fail(QStringLiteral("Ignoring %1: it is not a regular file").arg(path));
    }
    if (info.st_uid != ::getuid()) {
        fail(QStringLiteral("Ignoring %1: it belongs to another user").arg(path));
    }
    const QString tooLarge =
        QStringLiteral("Ignoring %1: it is larger than %2 MiB")
            .arg(path, QString::number(kMaxProfilesFileSize / (qint64{1024} * 1024)));
    // A file of exactly 16 MiB (16777216 bytes) passes; one byte more is refused before anything
    // is read.
    if (info.st_size > kMaxProfilesFileSize) {
        fail(tooLarge);
    }
    // The browser may be writing the file right now: never read past the cap.
    QByteArray data;
    data.reserve(info.st_size);
    char chunk[64 * 1024];
    // read() gives 0 at the end of the file and a negative number on an error, so 0 ends the loop
    // and the error is told apart inside it.
    for (qint64 got = 0; (got = file.read(chunk, sizeof chunk)) != 0;) {
        if (got < 0) {
            fail(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
        }
        data.append(chunk, got);
        if (data.size() > kMaxProfilesFileSize) {
            fail(tooLarge);
        }
    }
    return data;
}

// The values of JSON path "$.a.b.*": array elements or object member values.
QJsonArray childrenOf(const QJsonValue& value) {
    // An array keeps its order; the members of an object come in QJsonObject's sorted key order,
    // not in that of the file. Any other value, a missing one included, gives an empty array.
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
    // The raw text of the value, without the unescaping that g_key_file_get_string does. A missing
    // key gives nullopt, while a key with nothing after the "=" gives an empty string. The
    // returned buffer is ours to free.
    gchar* value = g_key_file_get_value(file, group, key, nullptr);
    if (!value) {
        return std::nullopt;
    }
    QString text = QString::fromUtf8(value);
    g_free(value);
    return text;
}

// The absolute folder of a "profiles.ini" section, which reaches the browser as the value of
// its profile option. A relative path (whatever "IsRelative" says) is relative to the folder
// that holds profiles.ini and must stay inside it; a path that could pass for an option is
// refused.
std::optional<QString> firefoxProfileFolder(const QString& profilesFolder, const QString& path,
                                            bool isRelative, QString* refusal) {
    if (path.startsWith(u'-')) {
        *refusal = QStringLiteral("its path starts with \"-\"");
        return std::nullopt;
    }
    if (!isRelative && QDir::isAbsolutePath(path)) {
        return QDir::cleanPath(path);
    }
    const QString root = QDir::cleanPath(profilesFolder);
    // filePath() returns an absolute path unchanged, so one marked "IsRelative=1" comes through
    // here and still has to pass the check below.
    const QString folder = QDir::cleanPath(QDir(root).filePath(path));
    // The slash matters: with root /data/ff, the path "../ffx" becomes /data/ffx, which starts
    // with the root's text but lies outside it.
    if (folder != root && !folder.startsWith(root + u'/')) {
        *refusal = QStringLiteral("its relative path leaves %1").arg(root);
        return std::nullopt;
    }
    return folder;
}

// One "Profile…" section of profiles.ini that names a profile.
struct IniProfile {
    QString name;
    QString path;
    bool isRelative = false;
    bool isDefault = false;
    QString storeId;  // the profile group it belongs to, if any
};

// The localised names of the containers a new profile starts with, as the browser shows them
// in English.
QString builtInContainerName(const QString& l10nId) {
    static const std::map<QString, QString> names = {
        {QStringLiteral("userContextPersonal.label"), QStringLiteral("Personal")},
        {QStringLiteral("userContextWork.label"), QStringLiteral("Work")},
        {QStringLiteral("userContextBanking.label"), QStringLiteral("Banking")},
        {QStringLiteral("userContextShopping.label"), QStringLiteral("Shopping")},
        {QStringLiteral("user-context-personal"), QStringLiteral("Personal")},
        {QStringLiteral("user-context-work"), QStringLiteral("Work")},
        {QStringLiteral("user-context-banking"), QStringLiteral("Banking")},
        {QStringLiteral("user-context-shopping"), QStringLiteral("Shopping")},
    };
    const auto it = names.find(l10nId);
    return it == names.end() ? QString() : it->second;
}

// The names of the containers the user sees in a profile's "containers.json", in its order;
// none when it has no such file. Throws like the profile files.
QStringList containersOf(const QString& profileFolder) {
    const QString path = QDir(profileFolder).filePath(QStringLiteral("containers.json"));
    if (!QFileInfo::exists(path)) {
        return {};
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(readOwnFile(path), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        fail(QStringLiteral("Invalid JSON in %1: %2").arg(path, parseError.errorString()));
    }
    QStringList names;
    for (const QJsonValue identity :
         document.object().value(QLatin1String("identities")).toArray()) {
        // The browser's own (a thumbnail's, an add-on's) are not public.
        if (!identity[QLatin1String("public")].toBool()) {
            continue;
        }
        QString name = identity[QLatin1String("name")].toString();
        if (name.isEmpty()) {
            name = builtInContainerName(identity[QLatin1String("l10nID")].toString(
                identity[QLatin1String("l10nId")].toString()));
        }
        if (!name.isEmpty() && !names.contains(name)) {
            names.push_back(name);
        }
    }
    return names;
}

// Builds a browser's Firefox profiles: each folder once, each followed by its containers.
struct FirefoxProfileList {
    Browser& browser;
    QString iniPath;
    QString folder;  // of profiles.ini
    std::optional<QString> defaultFolder;
    QSet<QString> listed;

    void add(const QString& name, const QString& path, bool isRelative) {
        if (name.isEmpty() || path.isEmpty()) {
            return;
        }
        QString refusal;
        const auto profileFolder = firefoxProfileFolder(folder, path, isRelative, &refusal);
        if (!profileFolder) {
            qCWarning(lcBrowsers, "Skipping profile \"%s\" of %s: %s", qUtf8Printable(name),
                      qUtf8Printable(iniPath), qUtf8Printable(refusal));
            return;
        }
        if (listed.contains(*profileFolder)) {
            return;
        }
        listed.insert(*profileFolder);
        BrowserProfile found;
        found.name = name;
        found.isDefault = profileFolder == defaultFolder;
        found.key = *profileFolder;
        browser.addProfile(found);
        QStringList containers;
        try {
            containers = containersOf(*profileFolder);
        } catch (const std::exception& failure) {
            qCWarning(lcBrowsers, "Containers of profile \"%s\": %s", qUtf8Printable(name),
                      failure.what());
        }
        for (const QString& container : containers) {
            BrowserProfile target;
            target.name = containerTargetName(name, container);
            target.key = *profileFolder;
            target.container = container;
            browser.addProfile(std::move(target));
        }
    }
};

}  // namespace

QString containerTargetName(const QString& profileName, const QString& container) {
    return profileName + QStringLiteral(" \u2013 ") + container + QStringLiteral(" container");
}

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
    // The qualified name calls the base version directly; a plain call would come back to this
    // override without end. The configured folder therefore wins over the program's.
    if (auto file = DefaultFirefoxProfilePathResolver::resolveProfilesIni(browser)) {
        return file;
    }
    const QString folder = executableFolder(browser);
    // `profilesFile` may still be unset here, because the base version returns nothing for that as
    // well as for a missing file.
    if (!browser.profilesFile || folder.isEmpty()) {
        return std::nullopt;
    }
    const QString file = joinPath(folder, *browser.profilesFile);
    return QFileInfo::exists(file) ? std::optional<QString>(file) : std::nullopt;
}

void getBrowserProfilesForGoogleChrome(Browser& browser) {
    // An unset `profilesFile` compares unequal too, so the dereferences below are reached only
    // when it has a value.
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
    if (!QFileInfo::exists(path)) {
        return;  // a browser that was never started has no profile list yet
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
    // toObject() turns a missing or mistyped value into an empty object, so a file without
    // "profile" or "info_cache" yields no profiles instead of an error.
    const QJsonObject profileObject = profile.toObject();
    const QJsonValue infoCache = profileObject.value(QLatin1String("info_cache"));
    const QJsonObject entries = infoCache.toObject();
    QSet<QString> listed;
    for (const QJsonValue key : childrenOf(profileObject.value(QLatin1String("profiles_order")))) {
        if (!key.isString() || listed.contains(key.toString())) {
            continue;
        }
        // Noted before the entry is looked at, so a broken entry is not tried again. An order of
        // "Default", "Profile 1", "Default" gives at most two profiles.
        listed.insert(key.toString());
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
        // The picture is optional, but a JSON null is not the same as an absent member: it gets
        // past this test, is not text, and costs the profile its place.
        if (!avatar.isUndefined()) {
            if (!avatar.isString()) {
                qCWarning(lcBrowsers,
                          "Skipping profile \"%s\" of %s: its picture address is not text",
                          qUtf8Printable(found.name), qUtf8Printable(path));
                continue;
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
    const std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> file(g_key_file_new(),
                                                                     &g_key_file_free);
    GError* error = nullptr;
    if (!g_key_file_load_from_data(file.get(), data.constData(), static_cast<gsize>(data.size()),
                                   G_KEY_FILE_NONE, &error)) {
        const QString message = QString::fromUtf8(error->message);
        g_error_free(error);
        fail(QStringLiteral("Invalid INI in %1: %2").arg(*path, message));
    }
    const QString folder = QFileInfo(*path).absolutePath();
    const std::unique_ptr<gchar*, decltype(&g_strfreev)> groups(
        g_key_file_get_groups(file.get(), nullptr), &g_strfreev);
    std::vector<IniProfile> sections;
    std::optional<QString> installDefault;
    bool installsDisagree = false;
    for (gchar** group = groups.get(); group && *group; ++group) {
        if (QByteArray(*group).startsWith("Install")) {
            const auto value = keyFileValue(file.get(), *group, "Default");
            if (value && !value->isEmpty()) {
                installsDisagree =
                    installsDisagree || (installDefault && *installDefault != *value);
                installDefault = value;
            }
        }
        if (!QByteArray(*group).startsWith("Profile")) {
            continue;
        }
        IniProfile section;
        section.name = keyFileValue(file.get(), *group, "Name").value_or(QString());
        section.path = keyFileValue(file.get(), *group, "Path").value_or(QString());
        section.isRelative = keyFileValue(file.get(), *group, "IsRelative") == QLatin1String("1");
        section.isDefault = keyFileValue(file.get(), *group, "Default") == QLatin1String("1");
        section.storeId = keyFileValue(file.get(), *group, "StoreID").value_or(QString());
        if (!section.name.isEmpty() && !section.path.isEmpty()) {
            sections.push_back(std::move(section));
        }
    }
    // A plain start opens the default of the browser's installation; "Default=1" is what
    // browsers before those defaults used, and all that tells when several installations share
    // the folder and name different ones.
    std::optional<QString> defaultPath;
    if (installDefault && !installsDisagree) {
        defaultPath = installDefault;
    } else {
        for (const IniProfile& section : sections) {
            if (section.isDefault) {
                defaultPath = section.path;
                break;
            }
        }
    }
    std::optional<QString> defaultFolder;
    if (defaultPath) {
        QString ignored;
        defaultFolder = firefoxProfileFolder(folder, *defaultPath,
                                             !QDir::isAbsolutePath(*defaultPath), &ignored);
    }
    FirefoxProfileList list{browser, *path, folder, defaultFolder, {}};
    QSet<QString> groupsRead;
    for (const IniProfile& section : sections) {
        // A profile group lists all its profiles, the one of this section among them; when its
        // store cannot be read, the section still stands for the profile it names.
        if (!section.storeId.isEmpty() && !groupsRead.contains(section.storeId)) {
            try {
                const std::vector<ProfileGroupMember> members =
                    readFirefoxProfileGroup(folder, section.storeId);
                groupsRead.insert(section.storeId);
                for (const ProfileGroupMember& member : members) {
                    list.add(member.name, member.path, !QDir::isAbsolutePath(member.path));
                }
            } catch (const std::exception& failure) {
                qCWarning(lcBrowsers, "%s", failure.what());
            }
        }
        list.add(section.name, section.path, section.isRelative);
    }
}

void addPrivateWindowProfile(Browser& browser) {
    // Once, and last, however often the browser's profiles are discovered.
    std::erase_if(browser.profiles,
                  [](const BrowserProfile& profile) { return profile.isPrivate; });
    // Tested after the removal, so a browser that no longer has a private-window argument also
    // loses its old entry.
    if (!browser.privateArgument) {
        return;
    }
    // After the discovered profiles, and named apart from them: a real profile that happens to
    // be called "Private window" keeps its name, and the records and rules that name it.
    QString name = QString::fromLatin1(kPrivateWindowProfileName);
    // Tries names until one is free: with "Private window" and "Private window (2)" both taken,
    // the entry becomes "Private window (3)". The removal above keeps the number from climbing at
    // each discovery.
    for (int number = 2; browser.findProfile(name); ++number) {
        name = QStringLiteral("%1 (%2)").arg(QLatin1String(kPrivateWindowProfileName)).arg(number);
    }
    BrowserProfile privateWindow;
    privateWindow.name = name;
    privateWindow.isPrivate = true;
    browser.addProfile(std::move(privateWindow));
}

void discoverBrowserProfiles(Browser& browser) {
    // One try is enough for both readers: if the first throws, `profilesFile` was its file name,
    // and the second would have had nothing to do.
    try {
        getBrowserProfilesForGoogleChrome(browser);
        getBrowserProfilesForFirefox(browser);
    } catch (const std::exception& error) {
        qCWarning(lcBrowsers, "Profiles of %s: %s", qUtf8Printable(browser.name), error.what());
    }
    // Outside the try, so a browser whose profile file could not be read still gets its private
    // window, after whatever was appended before the error.
    addPrivateWindowProfile(browser);
}

}  // namespace fw
