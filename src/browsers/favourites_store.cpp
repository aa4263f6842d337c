#include "browsers/favourites_store.h"

#include "settings/preferences.h"

namespace fw {

FavouritesStore& FavouritesStore::instance() {
    static auto* singleton = new FavouritesStore();
    return *singleton;
}

FavouritesStore::FavouritesStore()
    : m_channel(QString::fromLatin1(prefs::kFavourites),
                [this](SingleKeyedPubSubReplay<QString, QStringList>&, const QString&) {
                    loadFavourites();
                }) {}

QString FavouritesStore::favouriteKey(const QString& browserName,
                                      const std::optional<QString>& profileName) {
    return browserName + u':' + profileName.value_or(QString());
}

Subscription FavouritesStore::subscribe(QObject* context, Callback callback) {
    return m_channel.subscribe(context, std::move(callback));
}

QStringList FavouritesStore::loadFavourites() {
    QStringList stored = prefs::favourites();
    stored.removeDuplicates();
    m_favourites = stored;
    m_channel.publish(m_favourites);
    return m_favourites;
}

void FavouritesStore::toggleFavourite(const QString& key) {
    // From the stored set, not the one in memory: an "Open Link" window's process may have
    // changed it since. Only a set that is no longer stored at all is taken from memory.
    QStringList next = prefs::storedFavourites().value_or(m_favourites);
    next.removeDuplicates();
    if (!next.removeOne(key)) {
        next.push_back(key);
    }
    // Written first: a failed write leaves the list on screen as it is on disk.
    prefs::setFavourites(next);
    m_favourites = std::move(next);
    m_channel.publish(m_favourites);
}

}  // namespace fw
