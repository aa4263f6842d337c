/*
 * Prepares, binds and steps one SQLite statement, and turns a failure of these into a StoreError
 * with SQLite's message and code. The bind overloads return the statement itself, so calls can be
 * chained; step() then moves row by row, and the column readers look at the row it stopped on.
 * Before a statement is run again with other values it needs reset(), because SQLite refuses to
 * bind while a run is in progress.
 */
#include "store/statement.h"

#include "store/store_error.h"

#include <sqlite3.h>

#include <utility>

namespace fw {

namespace {
[[noreturn]] void fail(sqlite3* db, const char* what) {
    throw StoreError(
        QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(sqlite3_errmsg(db))),
        sqlite3_extended_errcode(db));
}
}  // namespace

Statement::Statement(sqlite3* db, const char* sql) : m_db(db) {
    // On failure SQLite leaves m_stmt null, so nothing leaks although the destructor does not run
    // after a throwing constructor.
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        fail(db, "prepare");
    }
}

// The source is left with a null statement, which sqlite3_finalize ignores, so the handle is
// finalized once.
Statement::Statement(Statement&& other) noexcept
    : m_db(other.m_db), m_stmt(std::exchange(other.m_stmt, nullptr)) {}

Statement::~Statement() {
    sqlite3_finalize(m_stmt);
}

Statement& Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK) {
        fail(m_db, "bind");
    }
    return *this;
}

Statement& Statement::bind(int index, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since `utf8` is gone when this returns.
    if (sqlite3_bind_text(m_stmt, index, utf8.constData(), static_cast<int>(utf8.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        fail(m_db, "bind");
    }
    return *this;
}

Statement& Statement::bind(int index, std::nullptr_t) {
    if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK) {
        fail(m_db, "bind");
    }
    return *this;
}

bool Statement::step() {
    // A change committed on its own would reach no watcher of this process (they hear of the
    // commits of Database::write), and a second statement of the same change could be lost
    // without the first.
    if (!sqlite3_stmt_readonly(m_stmt) && sqlite3_get_autocommit(m_db)) {
        throw StoreError(QStringLiteral("a change to the store outside a write transaction: %1")
                             .arg(QString::fromUtf8(sqlite3_sql(m_stmt))));
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // Read before the reset, which is another call on the connection and may replace the message.
    const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3_reset(m_stmt);
    throw StoreError(QStringLiteral("step: %1").arg(message), rc);
}

void Statement::run() {
    while (step()) {
    }
    // Clears the bindings too: a parameter not bound again is NULL in the next run.
    reset();
}

void Statement::reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

std::int64_t Statement::int64(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

std::optional<std::int64_t> Statement::optionalInt64(int column) const {
    return isNull(column) ? std::nullopt : std::optional<std::int64_t>(int64(column));
}

QString Statement::text(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    // The length is asked for after the text, so it counts the UTF-8 bytes of the converted value.
    // NULL gives an empty string here; optionalText() tells the two apart.
    return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
}

QByteArrayView Statement::utf8(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return QByteArrayView(data, sqlite3_column_bytes(m_stmt, column));
}

std::optional<QString> Statement::optionalText(int column) const {
    return isNull(column) ? std::nullopt : std::optional<QString>(text(column));
}

}  // namespace fw
