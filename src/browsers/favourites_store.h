#pragma once

#include "core/single_keyed_pub_sub_replay.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace fw {

// The user's favourite browsers and profiles, kept in the "favourites" preference and sent
// to every subscriber. A key is "<browser>:" for a browser, "<browser>:<profile>" for one of
// its profiles; keys are compared as whole, case-sensitive texts.
class FavouritesStore {
public:
    using Callback = std::function<void(const QStringList&)>;

    static FavouritesStore& instance();
    FavouritesStore();

    static QString favouriteKey(const QString& browserName,
                                const std::optional<QString>& profileName = std::nullopt);

    // Delivers the current set; the first subscriber loads it from the preference.
    [[nodiscard]] Subscription subscribe(QObject* context, Callback callback);
    // Reads the preference (absent: empty), makes it the current set, publishes and returns it.
    QStringList loadFavourites();
    // Adds or removes the key, stores the whole set and publishes it.
    void toggleFavourite(const QString& key);

    // Insertion-ordered, without repeats.
    const QStringList& favourites() const { return m_favourites; }

private:
    SingleKeyedPubSubReplay<QString, QStringList> m_channel;
    QStringList m_favourites;
};

}  // namespace fw
