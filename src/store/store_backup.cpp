/*
 * Writes dated copies of the store into a backups folder beside it, thins them out, checks files
 * for damage and puts a backup back in the store's place. Both directions share copyInto(), which
 * fills a new file through SQLite's backup interface; the result gets its final name by a rename
 * once it is complete. Restoring validates and copies the backup first and moves the current store
 * aside only then. SQLite and file errors that stop the work are raised as StoreError.
 */
#include "store/store_backup.h"

#include "store/database.h"
#include "store/schema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace fw::store_backup {

namespace {

const QString kBackupPrefix = QStringLiteral("forkwise-");
const QString kBackupSuffix = QStringLiteral(".sqlite");

// Micros are cut to milliseconds, then to seconds. Each part has a fixed width, so sorting backup
// names as text sorts them by the time in them.
QString stamp(Micros now) {
    return QDateTime::fromMSecsSinceEpoch(now / 1000).toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

struct CloseSqlite {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, CloseSqlite>;

// An open connection supplies both the message and the extended code; `rc` counts only when there
// is no connection.
[[noreturn]] void fail(const QString& what, sqlite3* db, int rc) {
    throw StoreError(QStringLiteral("%1: %2").arg(what, db ? QString::fromUtf8(sqlite3_errmsg(db))
                                                           : QString::fromUtf8(sqlite3_errstr(rc))),
                     db ? sqlite3_extended_errcode(db) : rc);
}

Connection open(const QString& file, int flags) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, flags, nullptr);
    // Owned before the result is checked: SQLite can hand out a connection even when opening
    // fails, and it holds the error message and must still be closed.
    Connection db(raw);
    if (rc != SQLITE_OK) {
        fail(QStringLiteral("Cannot open %1").arg(file), db.get(), rc);
    }
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), 5000);
    return db;
}

void exec(sqlite3* db, const char* sql, const QString& what) {
    if (const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr); rc != SQLITE_OK) {
        fail(what, db, rc);
    }
}

// Rows of a one-column query as texts.
QStringList column(sqlite3* db, const char* sql, const QString& what) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        fail(what, db, SQLITE_ERROR);
    }
    // Finalizes the statement on every way out, including the throw below; `raw` stays usable for
    // stepping until then.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, &sqlite3_finalize);
    QStringList rows;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        rows.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0))));
    }
    if (rc != SQLITE_DONE) {
        fail(what, db, rc);
    }
    return rows;
}

QStringList problems(sqlite3* db, bool thorough, const QString& what) {
    const QStringList rows =
        column(db, thorough ? "PRAGMA integrity_check" : "PRAGMA quick_check", what);
    // SQLite answers a sound file with the single row "ok", which becomes an empty list here.
    // Other rows are passed on as the faults found, while a check that cannot run to its end
    // throws instead.
    return rows == QStringList{QStringLiteral("ok")} ? QStringList() : rows;
}

// Copies the whole of `source` into a new file at `file` (private to this user); the copy is
// a plain SQLite file, flushed to disk.
void copyInto(sqlite3* source, const QString& file) {
    // A leftover of an interrupted copy would make the O_EXCL below fail. The file is created
    // here, not by SQLite, so that it has mode 0600 from the start.
    QFile::remove(file);
    const int created = ::open(QFile::encodeName(file).constData(),
                               O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (created < 0) {
        throw StoreError(QStringLiteral("Cannot create %1: %2")
                             .arg(file, QString::fromLocal8Bit(std::strerror(errno))));
    }
    ::close(created);
    try {
        Connection target = open(file, SQLITE_OPEN_READWRITE);
        sqlite3_backup* backup = sqlite3_backup_init(target.get(), "main", source, "main");
        if (!backup) {
            fail(QStringLiteral("Cannot copy the store to %1").arg(file), target.get(),
                 SQLITE_ERROR);
        }
        // -1 copies all pages in one call. Reading goes through the source connection, so commits
        // still in its write-ahead log are included. A lock that outlasts the wait ends the copy
        // with an error; there is no retry.
        const int rc = sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE) {
            fail(QStringLiteral("Cannot copy the store to %1").arg(file), target.get(), rc);
        }
        // A copy on its own needs no write-ahead log beside it.
        exec(target.get(), "PRAGMA journal_mode=DELETE",
             QStringLiteral("Cannot finish %1").arg(file));
    } catch (...) {
        // The target connection is already closed here, as leaving the try block destroyed it, so
        // the incomplete file can go.
        QFile::remove(file);
        throw;
    }
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A rename is recorded in the folder, not in the file, so the folder needs an fsync of its own.
void syncFolder(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Renames, saying why it could not.
void move(const QString& from, const QString& to) {
    // rename() replaces an existing target in one step but cannot cross file systems; the callers
    // here stay within one folder.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        throw StoreError(QStringLiteral("Cannot move %1 to %2: %3")
                             .arg(from, to, QString::fromLocal8Bit(std::strerror(errno))));
    }
}

// The daily backups in the folder, oldest first.
QFileInfoList dailyBackups(const QString& folder) {
    // A copy in progress ends in ".partial" and so does not match the pattern: it neither counts
    // as a backup nor gets thinned out.
    return QDir(folder).entryInfoList({kBackupPrefix + u'*' + kBackupSuffix}, QDir::Files,
                                      QDir::Name);
}

// Counts links still waiting in the intake as well: 40 stored and 2 waiting give 42. A file
// without a URLIntent table fails in the last query, hence its message.
std::int64_t linksOf(sqlite3* db, const QString& file) {
    // Stores of the oldest versions have no intake yet.
    const QStringList intake =
        column(db, "SELECT count(*) FROM sqlite_master WHERE name = 'LinkIntake'",
               QStringLiteral("Cannot read %1").arg(file));
    const char* sql = intake.value(0) == u"1" ? "SELECT (SELECT count(*) FROM URLIntent) + "
                                                "(SELECT count(*) FROM LinkIntake)"
                                              : "SELECT count(*) FROM URLIntent";
    return column(db, sql, QStringLiteral("%1 is not a store of forkwise").arg(file))
        .value(0)
        .toLongLong();
}

}  // namespace

std::int64_t linksIn(const QString& file) {
    Connection db = open(file, SQLITE_OPEN_READONLY);
    return linksOf(db.get(), file);
}

QString backupFolder(const QString& storeFile) {
    return QFileInfo(storeFile).absolutePath() + QStringLiteral("/backups");
}

QString backupFileFor(const QString& storeFile, Micros now) {
    return backupFolder(storeFile) + u'/' + kBackupPrefix + stamp(now) + kBackupSuffix;
}

void backupTo(Database& db, const QString& file) {
    const QString folder = QFileInfo(file).absolutePath();
    QDir().mkpath(folder);
    // The copy grows under another name, so a failure midway leaves an earlier file called `file`
    // as it was.
    const QString partial = file + QStringLiteral(".partial");
    copyInto(db.handle(), partial);
    move(partial, file);
    syncFolder(folder);
}

bool backupDue(const QString& storeFile, Micros now) {
    const QFileInfoList backups = dailyBackups(backupFolder(storeFile));
    // Due when there is no backup, or when the last one by name was modified a day ago or more:
    // one from 10:00 yesterday is not enough at 10:00 today, but was at 9:59.
    return backups.isEmpty() ||
           backups.back().lastModified() <= QDateTime::fromMSecsSinceEpoch(now / 1000).addDays(-1);
}

std::optional<QString> makeDailyBackup(Database& db, Micros now) {
    const QString folder = backupFolder(db.filePath());
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    std::optional<QString> made;
    if (backupDue(db.filePath(), now)) {
        made = backupFileFor(db.filePath(), now);
        backupTo(db, *made);
    }
    const QFileInfoList backups = dailyBackups(folder);
    // Runs after the new backup is made, so that one counts, and a failed backup removes nothing.
    // With a limit of 7 and 9 files, i = 0 and 1 pass the test and the two oldest go; with 7 or
    // fewer none do.
    for (qsizetype i = 0; i + kKeptBackups < backups.size(); ++i) {
        QFile::remove(backups[i].filePath());
    }
    return made;
}

QStringList problemsOf(Database& db, bool thorough) {
    return problems(db.handle(), thorough, QStringLiteral("Cannot check the store"));
}

bool isDamage(int sqliteCode) {
    // The low byte of an extended code is its primary code: SQLITE_CORRUPT_INDEX is 779, and 779 &
    // 0xFF is 11, SQLITE_CORRUPT.
    const int primary = sqliteCode & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// The order matters: everything that can reject the backup, and the copying itself, comes before
// the first rename, so a failure up to there leaves the current store in place under its name.
Restored restore(const QString& storeFile, const QString& backup, Micros now) {
    if (!QFileInfo(backup).isFile()) {
        throw StoreError(QStringLiteral("There is no backup %1").arg(backup));
    }
    Connection source = open(backup, SQLITE_OPEN_READONLY);
    const QString what = QStringLiteral("Cannot read the backup %1").arg(backup);
    if (const QStringList found = problems(source.get(), false, what); !found.isEmpty()) {
        throw StoreError(QStringLiteral("The backup %1 is damaged: %2").arg(backup, found.first()),
                         SQLITE_CORRUPT);
    }
    const int version = column(source.get(), "PRAGMA user_version", what).value(0).toInt();
    // An older schema is accepted, since migrateSchema() brings the file up to date when the store
    // is next opened.
    if (version > currentSchemaVersion()) {
        throw StoreError(
            QStringLiteral("The backup %1 was written by a newer version of forkwise").arg(backup));
    }
    Restored restored;
    restored.links = linksOf(source.get(), backup);
    const QString folder = QFileInfo(storeFile).absolutePath();
    QDir().mkpath(folder);
    const QString incoming = storeFile + QStringLiteral(".restoring");
    copyInto(source.get(), incoming);
    source.reset();

    if (QFileInfo::exists(storeFile)) {
        // What the replaced store's log holds goes into its file first, where that still works;
        // otherwise its log is kept beside it under the new name, which still finds it.
        try {
            Connection old = open(storeFile, SQLITE_OPEN_READWRITE);
            // The result is ignored: what could not be written back stays in the log, which is
            // moved along below.
            sqlite3_exec(old.get(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        } catch (const StoreError&) {
        }
        restored.replaced = storeFile + QStringLiteral(".replaced-") + stamp(now);
        move(storeFile, restored.replaced);
        // Companions left under the old name would be taken by SQLite for those of the restored
        // file. Often there are none, as closing the last connection normally removes them.
        for (const char* companion : {"-wal", "-shm"}) {
            const QString file = storeFile + QLatin1String(companion);
            if (QFileInfo::exists(file)) {
                move(file, restored.replaced + QLatin1String(companion));
            }
        }
    }
    // The copy takes the store's name only after the old file and its companions have given it up.
    move(incoming, storeFile);
    syncFolder(folder);
    return restored;
}

}  // namespace fw::store_backup
