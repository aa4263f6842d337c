#include "store/database.h"

#include "core/console.h"
#include "core/private_folder.h"
#include "store/schema.h"
#include "store/store_backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace fw {

namespace {

QString sqliteMessage(sqlite3* db, int rc) {
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
}

}  // namespace

Database::Database(const QString& filePath, QObject* parent)
    : QObject(parent), m_filePath(filePath) {
    const QString folder = QFileInfo(filePath).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw StoreError(QStringLiteral("Cannot open the store %1: cannot create the folder %2")
                             .arg(filePath, folder));
    }
    // Link history is private: the folder is ours alone, and a new file (with its -wal and -shm
    // companions, which SQLite creates with the main file's mode) is readable by us only.
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const int created = ::open(QFile::encodeName(filePath).constData(),
                               O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (created >= 0) {
        ::close(created);
    } else if (errno != EEXIST) {
        throw StoreError(QStringLiteral("Cannot open the store %1: %2")
                             .arg(filePath, QString::fromLocal8Bit(std::strerror(errno))));
    }
    const int rc =
        sqlite3_open_v2(filePath.toUtf8().constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    try {
        if (rc != SQLITE_OK) {
            throw StoreError(sqliteMessage(m_db, rc));
        }
        sqlite3_extended_result_codes(m_db, 1);
        // SQLite opens a file it may not write read-only, and the connection stays so after the
        // file is writable again: such a store is refused, to be tried again like one that
        // cannot be opened.
        if (sqlite3_db_readonly(m_db, "main") == 1) {
            throw StoreError(QStringLiteral("the file is read-only"), SQLITE_READONLY);
        }
        sqlite3_busy_timeout(m_db, 5000);
        // Reading the header first: a file that is not a database, or one written by a newer
        // version, fails here, before anything (even the journal mode) is written to it.
        exec("PRAGMA schema_version");
        refuseNewerSchema(*this);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        exec("PRAGMA foreign_keys=ON");
        exec("PRAGMA cache_size=-16000");
        migrateSchema(*this);
    } catch (const StoreError& error) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw StoreError(
            QStringLiteral("Cannot open the store %1: %2").arg(filePath, error.message()),
            error.code());
    }
    sqlite3_update_hook(m_db, &Database::onUpdate, this);
    m_pollTimer.setInterval(1000);
    connect(&m_pollTimer, &QTimer::timeout, this, &Database::pollOtherProcesses);
}

Database::~Database() {
    sqlite3_close_v2(m_db);
}

void Database::exec(const char* sql) {
    char* error = nullptr;
    if (const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &error); rc != SQLITE_OK) {
        const QString message = error ? QString::fromUtf8(error) : sqliteMessage(m_db, rc);
        sqlite3_free(error);
        throw StoreError(message, sqlite3_extended_errcode(m_db));
    }
}

void Database::setBusyTimeout(std::chrono::milliseconds timeout) {
    sqlite3_busy_timeout(m_db, static_cast<int>(timeout.count()));
}

bool Database::isBusy(const StoreError& error) {
    // Extended codes keep the primary code in their low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517
    // & 0xFF gives 5, SQLITE_BUSY.
    const int primary = error.code() & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

int Database::changes() const {
    return sqlite3_changes(m_db);
}

std::int64_t Database::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(m_db);
}

// IMMEDIATE takes the write lock up front, so waiting for another writer happens here and not
// halfway through the work. The flag is set only once that succeeded; a failed begin leaves no
// transaction marked open.
void Database::begin() {
    exec("BEGIN IMMEDIATE");
    m_inTransaction = true;
    m_dirtyTables.clear();
}

void Database::commit() {
    exec("COMMIT");
    m_inTransaction = false;
    // The names are copied and the state is reset before the signal, so a directly connected slot
    // can start a write of its own without disturbing this list.
    const QStringList tables(m_dirtyTables.begin(), m_dirtyTables.end());
    m_dirtyTables.clear();
    // Our own commits move data_version only for other connections; no need to re-check.
    if (!tables.isEmpty()) {
        emit changed(tables);
    }
}

// Errors are dropped on purpose: SQLite may already have rolled back by itself, and write() still
// has the original exception to pass on.
void Database::rollback() {
    m_inTransaction = false;
    m_dirtyTables.clear();
    char* error = nullptr;
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, &error);
    sqlite3_free(error);
}

// SQLite forbids using the connection inside this callback, so it only notes the table name; the
// signal waits for commit.
void Database::onUpdate(void* self, int, const char*, const char* table, long long) {
    static_cast<Database*>(self)->m_dirtyTables.insert(QString::fromUtf8(table));
}

void Database::watchOtherProcesses() {
    if (!m_pollTimer.isActive()) {
        checkOtherProcesses();
        m_pollTimer.start();
    }
}

void Database::pollOtherProcesses() {
    try {
        checkOtherProcesses();
        m_pollFailure.clear();
    } catch (const std::exception& error) {
        // The file may be locked or unreadable for a while: say so once, keep the watches and
        // try again on the next tick.
        const QString message = QString::fromUtf8(error.what());
        if (message != m_pollFailure) {
            m_pollFailure = message;
            consoleError(error);
        }
    }
}

bool Database::checkOtherProcesses() {
    // Skipping leaves m_dataVersion as it was, so a foreign commit is still noticed by the first
    // check after the transaction.
    if (m_inTransaction) {
        return false;
    }
    Statement statement = prepare("PRAGMA data_version");
    statement.step();
    const std::int64_t version = statement.int64(0);
    // The initial -1 makes the first check record a baseline only. Readings of 7, 7 and 8 report
    // nothing, nothing, then a change.
    const bool changedElsewhere = m_dataVersion >= 0 && version != m_dataVersion;
    m_dataVersion = version;
    if (changedElsewhere) {
        emit changed(allTables());
    }
    return changedElsewhere;
}

QString DatabaseSingleton::applicationConfigDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/forkwise");
}

QString DatabaseSingleton::databaseDirectory() {
    // Link history lives here: the program's data folder is this user's alone, like the store.
    QString directory = applicationConfigDirectory() + QStringLiteral("/db");
    makePrivateFolders(applicationConfigDirectory(), directory);
    return directory;
}

StoreHandle::StoreHandle(QString filePath) : m_filePath(std::move(filePath)) {}

StoreHandle::~StoreHandle() = default;

void StoreHandle::setBusyTimeout(std::chrono::milliseconds timeout) {
    m_busyTimeout = timeout;
    if (m_database) {
        m_database->setBusyTimeout(timeout);
    }
}

Database& StoreHandle::database() {
    if (!m_database) {
        try {
            m_database = std::make_unique<Database>(m_filePath);
            if (m_busyTimeout) {
                m_database->setBusyTimeout(*m_busyTimeout);
            }
        } catch (const StoreError& error) {
            m_problem.setValue(error.message());
            noteDamage(error);
            throw;
        }
        m_problem.setValue(std::nullopt);
        // What kept it from opening was the file, which has been replaced since.
        if (m_damage.value()) {
            m_damage.setValue(std::nullopt);
        }
        m_opened.setValue(true);
    }
    return *m_database;
}

bool StoreHandle::noteDamage(const StoreError& error) {
    if (!store_backup::isDamage(error.code())) {
        return false;
    }
    if (!m_damage.value()) {
        m_damage.setValue(error.message());
    }
    return true;
}

std::jthread openAhead(StoreHandle& store) {
    QThread* const owner = QThread::currentThread();
    return std::jthread([&store, owner]() {
        try {
            store.database().moveToThread(owner);
        } catch (const std::exception&) {
            // Left closed; the owner's first use reports it.
        }
    });
}

StoreHandle& DatabaseSingleton::handle() {
    // Kept until the process ends: watches and subscriptions of the whole program refer to it.
    static auto* handle = new StoreHandle(databaseDirectory() + QStringLiteral("/forkwise.sqlite"));
    return *handle;
}

}  // namespace fw
