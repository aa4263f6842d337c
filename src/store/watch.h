#pragma once

#include "core/subscription.h"
#include "store/database.h"

#include <QMetaObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace fw {

namespace detail {
// Re-runs one watch after changes to its tables, at most once per event-loop turn.
struct WatchState {
    std::function<void()> run;
    bool queued = false;
    QMetaObject::Connection connection;
};

Subscription startWatch(Database& db, const QStringList& tables, QObject* context,
                        std::function<void()> run);
}  // namespace detail

// Delivers `query()`'s result to `onResult` at once, and again after every change to one of
// `tables` (in this process, or in another within about a second).
template <typename Result>
[[nodiscard]] Subscription watchQuery(Database& db, const QStringList& tables, QObject* context,
                                      std::function<Result()> query,
                                      std::function<void(const Result&)> onResult) {
    auto run = [query = std::move(query), onResult = std::move(onResult)]() { onResult(query()); };
    run();
    return detail::startWatch(db, tables, context, std::move(run));
}

// A bare "changed" signal after every change to one of `tables`.
[[nodiscard]] inline Subscription watchLazy(Database& db, const QStringList& tables,
                                            QObject* context, std::function<void()> onChange) {
    return detail::startWatch(db, tables, context, std::move(onChange));
}

}  // namespace fw
