#pragma once

#include "core/value_notifier.h"
#include "store/statement.h"
#include "store/store_error.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

struct sqlite3;

namespace fw {

// The object store: one SQLite file in WAL mode, shared by the main instance, prompt windows
// and forkwisectl. Opening creates the folder and brings the schema up to date; a file that
// cannot be opened is left untouched and reported with its path and cause.
class Database : public QObject {
    Q_OBJECT
public:
    explicit Database(const QString& filePath, QObject* parent = nullptr);
    ~Database() override;

    const QString& filePath() const { return m_filePath; }
    sqlite3* handle() const { return m_db; }

    Statement prepare(const char* sql) const { return Statement(m_db, sql); }
    void exec(const char* sql);
    std::int64_t lastInsertRowId() const;
    // Rows changed by the last statement.
    int changes() const;

    // How long a write waits for another process's lock before it fails (5 s by default). The
    // main instance waits briefly and retries later instead, so its window never freezes.
    void setBusyTimeout(std::chrono::milliseconds timeout);
    // Whether a failure was another connection holding the lock (worth retrying soon).
    static bool isBusy(const StoreError& error);

    // Runs `work` inside one BEGIN IMMEDIATE ... COMMIT. An exception rolls everything back and
    // is passed on. Writes are never nested; a call from inside `work` joins the open transaction.
    template <typename Work>
    decltype(auto) write(Work&& work) {
        if (m_inTransaction) {
            return work();
        }
        begin();
        try {
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                commit();
            } else {
                decltype(auto) result = work();
                commit();
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }

    bool inTransaction() const { return m_inTransaction; }

    // Starts the one-second check for commits made by other processes (PRAGMA data_version).
    void watchOtherProcesses();
    // Runs the check now; true when another process committed since the last check.
    bool checkOtherProcesses();
    // One tick of that check: a failure is written to the console, once until a check succeeds
    // again, instead of raised.
    void pollOtherProcesses();

signals:
    // After every commit of this connection that changed rows (with the tables it touched), and
    // after another process's commit was noticed (with every table).
    void changed(const QStringList& tables);

private:
    void begin();
    void commit();
    void rollback();
    static void onUpdate(void* self, int op, const char* database, const char* table,
                         long long rowId);

    QString m_filePath;
    sqlite3* m_db = nullptr;
    bool m_inTransaction = false;
    QSet<QString> m_dirtyTables;
    std::int64_t m_dataVersion = -1;
    QTimer m_pollTimer{this};  // a child: it moves with the store to another thread
    QString m_pollFailure;
};

// The store as the program hands it around: one file, opened at first use. While it cannot be
// opened, every use tries again and raises the StoreError of that attempt, so a folder that is
// fixed, a disk that is freed or a file that is replaced while the program runs is taken up at
// the next use. Whoever keeps a store keeps this handle, not the Database it opens.
class StoreHandle {
public:
    explicit StoreHandle(QString filePath);
    ~StoreHandle();
    StoreHandle(const StoreHandle&) = delete;
    StoreHandle& operator=(const StoreHandle&) = delete;

    // The open store; opens it first when it is not open yet.
    Database& database();
    bool isOpen() const { return m_database != nullptr; }
    const QString& filePath() const { return m_filePath; }
    // The busy timeout of the store, now and once it opens.
    void setBusyTimeout(std::chrono::milliseconds timeout);

    // Why the store is unusable right now (it cannot be opened, or the last write of the main
    // instance failed); none while it works. Shown by the main window.
    ValueNotifier<std::optional<QString>>& problem() { return m_problem; }
    // Turns true once, when the store first opens.
    ValueNotifier<bool>& opened() { return m_opened; }
    // What shows the file is damaged (SQLite called it corrupt or no database, or its check
    // found faults); none while nothing did. Once the store is open, it stays: a damaged file
    // is not written to until it is restored. A file that could not be opened as damaged and
    // then opens has been replaced: that clears it.
    ValueNotifier<std::optional<QString>>& damage() { return m_damage; }
    // Notes `error` as damage when it says the file is damaged; true when it did.
    bool noteDamage(const StoreError& error);

private:
    QString m_filePath;
    std::unique_ptr<Database> m_database;
    std::optional<std::chrono::milliseconds> m_busyTimeout;
    ValueNotifier<std::optional<QString>> m_problem;
    ValueNotifier<bool> m_opened{false};
    ValueNotifier<std::optional<QString>> m_damage;
};

// Opens `store` on a thread of its own, for a start that has other work to do meanwhile (the
// connection to the display); the open store then belongs to the calling thread. Nothing may
// use `store` until the returned thread is joined. A store that cannot be opened stays closed:
// its next use tries again and says why.
[[nodiscard]] std::jthread openAhead(StoreHandle& store);

// The one store of this process, in <AppData>/db, for the program's entry points to hand on.
class DatabaseSingleton {
public:
    // Made at the first call, with the folder the environment names then; kept until the
    // process ends.
    static StoreHandle& handle();
    static Database& database() { return handle().database(); }
    static bool isOpen() { return handle().isOpen(); }
    static void setBusyTimeout(std::chrono::milliseconds timeout) {
        handle().setBusyTimeout(timeout);
    }
    static QString databaseDirectory();
    static QString applicationConfigDirectory();
    static ValueNotifier<std::optional<QString>>& problem() { return handle().problem(); }
    static ValueNotifier<bool>& opened() { return handle().opened(); }
};

}  // namespace fw
