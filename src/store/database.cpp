#include "store/database.h"

#include "core/console.h"
#include "store/schema.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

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
    const int rc =
        sqlite3_open_v2(filePath.toUtf8().constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    try {
        if (rc != SQLITE_OK) {
            throw StoreError(sqliteMessage(m_db, rc));
        }
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, 5000);
        // Reading the header first: a file that is not a database fails here, before any write.
        exec("PRAGMA schema_version");
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        exec("PRAGMA foreign_keys=ON");
        exec("PRAGMA cache_size=-16000");
        migrateSchema(*this);
    } catch (const StoreError& error) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw StoreError(
            QStringLiteral("Cannot open the store %1: %2").arg(filePath, error.message()));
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
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = error ? QString::fromUtf8(error) : sqliteMessage(m_db, 0);
        sqlite3_free(error);
        throw StoreError(message);
    }
}

std::int64_t Database::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(m_db);
}

void Database::begin() {
    exec("BEGIN IMMEDIATE");
    m_inTransaction = true;
    m_dirtyTables.clear();
}

void Database::commit() {
    exec("COMMIT");
    m_inTransaction = false;
    const QStringList tables(m_dirtyTables.begin(), m_dirtyTables.end());
    m_dirtyTables.clear();
    // Our own commits move data_version only for other connections; no need to re-check.
    if (!tables.isEmpty()) {
        emit changed(tables);
    }
}

void Database::rollback() {
    m_inTransaction = false;
    m_dirtyTables.clear();
    char* error = nullptr;
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, &error);
    sqlite3_free(error);
}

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
    if (m_inTransaction) {
        return false;
    }
    Statement statement = prepare("PRAGMA data_version");
    statement.step();
    const std::int64_t version = statement.int64(0);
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
    const QString directory = applicationConfigDirectory() + QStringLiteral("/db");
    QDir().mkpath(directory);
    return directory;
}

Database& DatabaseSingleton::database() {
    // Opened once; a failure is remembered and raised to every caller (no retry).
    static Database* instance = nullptr;  // kept until the process ends
    static std::optional<StoreError> failure;
    if (!instance && !failure) {
        try {
            instance = new Database(databaseDirectory() + QStringLiteral("/forkwise.sqlite"));
        } catch (const StoreError& error) {
            failure = error;
        }
    }
    if (failure) {
        throw *failure;
    }
    return *instance;
}

}  // namespace fw
