/*
 * Turns the database's change signal into re-runs of a callback. A change to a watched table
 * queues one call on the receiver's event loop, and the queued flag absorbs further changes until
 * that call starts. The lambdas hold only weak references to the shared state; the strong one sits
 * in the stop function handed to the Subscription.
 */
#include "store/watch.h"

#include "core/console.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

namespace fw::detail {

Subscription startWatch(Database& db, const QStringList& tables, QObject* context,
                        std::function<void()> run) {
    auto state = std::make_shared<WatchState>();
    state->run = std::move(run);
    QObject* receiver = context ? context : QCoreApplication::instance();
    std::weak_ptr<WatchState> weak = state;
    state->connection = QObject::connect(
        &db, &Database::changed, receiver, [weak, tables, receiver](const QStringList& changed) {
            auto state = weak.lock();
            if (!state || state->queued) {
                return;
            }
            const bool relevant = std::any_of(changed.begin(), changed.end(),
                                              [&](const QString& t) { return tables.contains(t); });
            if (!relevant) {
                return;
            }
            state->queued = true;
            QMetaObject::invokeMethod(
                receiver,
                [weak]() {
                    if (auto state = weak.lock()) {
                        // Cleared before the run, so a change signalled while run() works queues
                        // another pass instead of being lost.
                        state->queued = false;
                        try {
                            state->run();
                        } catch (const std::exception& error) {
                            // A failed re-run leaves the last result in place; the next change
                            // retries.
                            consoleError(error);
                        }
                    }
                },
                Qt::QueuedConnection);
        });
    db.watchOtherProcesses();
    return Subscription([state]() {
        QObject::disconnect(state->connection);
        // Frees what the callback captured and turns a call that is already queued into a no-op.
        state->run = [] {};
    });
}

}  // namespace fw::detail
