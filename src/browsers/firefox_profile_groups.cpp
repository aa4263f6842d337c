#include "browsers/firefox_profile_groups.h"

#include "store/statement.h"
#include "store/store_error.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace fw {

namespace {

// A store that the browser holds locked is skipped soon rather than waited for.
constexpr int kBusyTimeoutMs = 250;

[[noreturn]] void fail(const QString& path, const QString& cause) {
    throw std::runtime_error(
        QStringLiteral("Cannot read the profile group %1: %2").arg(path, cause).toStdString());
}

}  // namespace

std::vector<ProfileGroupMember> readFirefoxProfileGroup(const QString& profilesFolder,
                                                        const QString& storeId) {
    // The id comes from profiles.ini and becomes a file name: it may not reach another folder.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*$"));
    const QString path =
        QDir(profilesFolder)
            .filePath(QStringLiteral("Profile Groups/") + storeId + QStringLiteral(".sqlite"));
    if (!plainName.match(storeId).hasMatch()) {
        fail(path, QStringLiteral("its store id is not a plain name"));
    }
    // SQLite would wait on a FIFO forever: only a regular file of this user is opened.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        fail(path, QString::fromLocal8Bit(strerror(errno)));
    }
    if (!S_ISREG(info.st_mode)) {
        fail(path, QStringLiteral("it is not a regular file"));
    }
    if (info.st_uid != ::getuid()) {
        fail(path, QStringLiteral("it belongs to another user"));
    }
    sqlite3* opened = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &opened,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> db(opened, &sqlite3_close_v2);
    if (rc != SQLITE_OK) {
        fail(path, QString::fromUtf8(db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc)));
    }
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    std::vector<ProfileGroupMember> members;
    try {
        Statement rows(db.get(), "SELECT name, path FROM Profiles ORDER BY id");
        while (rows.step()) {
            members.push_back({rows.text(0), rows.text(1)});
        }
    } catch (const StoreError& error) {
        fail(path, error.message());
    }
    return members;
}

}  // namespace fw
