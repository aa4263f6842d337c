/*
 * Two timers lead into one round function, which hands the work to a worker thread: it opens its
 * own database connection, checks the file and makes a backup when one is due. The outcome returns
 * as a queued call to this object's thread, which alone reads and changes m_busy and reports the
 * damage. Once damage is set, later rounds return at once.
 */
#include "app/store_keeper.h"

#include "core/clock.h"
#include "core/console.h"
#include "store/database.h"
#include "store/store_backup.h"

#include <optional>

namespace fw {

StoreKeeper::StoreKeeper(StoreHandle& store, Options options) : m_store(store), m_options(options) {
    m_firstTimer.setSingleShot(true);
    m_firstTimer.setInterval(m_options.firstCheck);
    connect(&m_firstTimer, &QTimer::timeout, this, [this]() { runRound(true); });
    m_backupTimer.setInterval(m_options.backupCheck);
    connect(&m_backupTimer, &QTimer::timeout, this, [this]() { runRound(false); });
}

StoreKeeper::~StoreKeeper() {
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

void StoreKeeper::start() {
    m_firstTimer.start();
    m_backupTimer.start();
}

void StoreKeeper::runRound(bool checkAlways) {
    if (m_busy || m_store.damage().value()) {
        return;
    }
    // m_busy is false here, so the previous round has already posted its result and this join has
    // hardly anything to wait for.
    if (m_worker.joinable()) {
        m_worker.join();
    }
    m_busy = true;
    // Path and time are taken before the thread starts, so the worker never reads m_store.
    const QString file = m_store.filePath();
    const Micros now = Clock::now();
    m_worker = std::jthread([this, file, now, checkAlways]() {
        std::optional<QString> damage;
        QString failure;
        try {
            Database db(file);
            const bool backupDue = store_backup::backupDue(file, now);
            if (checkAlways || backupDue) {
                const QStringList problems = store_backup::problemsOf(db);
                if (!problems.isEmpty()) {
                    damage = QStringLiteral("its check found: ") + problems.first();
                } else if (backupDue) {
                    // Reached only after a check without problems. A first round with no backup
                    // due ends after the check.
                    store_backup::makeDailyBackup(db, now);
                }
            }
        } catch (const StoreError& error) {
            // An error that means damage is treated like a failed check. Other errors are only
            // printed, so the next round tries again.
            if (store_backup::isDamage(error.code())) {
                damage = error.message();
            } else {
                failure = error.message();
            }
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        // The object waits for this thread before it goes, so it is there to be told.
        QMetaObject::invokeMethod(
            this,
            [this, damage, failure]() {
                m_busy = false;
                if (!failure.isEmpty()) {
                    consoleLine(QStringLiteral("Cannot check or back up the store: ") + failure);
                }
                if (damage) {
                    consoleLine(QStringLiteral("The store is damaged: ") + *damage);
                    m_store.damage().setValue(damage);
                }
            },
            Qt::QueuedConnection);
    });
}

}  // namespace fw
