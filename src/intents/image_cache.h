#pragma once

#include "intents/capped_get.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

namespace fw {

struct ImageCacheLimits {
    // One picture; anything larger is refused rather than cut off.
    CappedGet::Limits fetch{.maxBytes = qint64{5} * 1024 * 1024};
    // Since a picture was last served. Cards and notifications are about recent links and
    // profile pictures are served at every use, so a month unused means forgotten.
    std::chrono::seconds maxAge = std::chrono::hours(24 * 30);
    // All pictures together. Icons and card pictures weigh some kB to a few hundred; this
    // holds hundreds of them, and at least ten of the largest a download may bring.
    qint64 maxTotalBytes = qint64{50} * 1024 * 1024;
};

// Pictures from the web kept as local files under ~/.cache/forkwise/images/, named by a hash
// of their address: downloaded once, then served from the file. The folder is kept small: each
// new picture evicts the pictures unused for longest beyond the limits.
class ImageCache {
public:
    struct Result {
        QString path;  // the local file, when `error` is empty
        QString error;
    };

    using Limits = ImageCacheLimits;

    static QString directory();
    static QString fileFor(const QString& url);

    // Only http and https pictures with a successful status are kept. `done` runs once on a
    // later turn of the event loop, unless `context` is destroyed first.
    static void get(const QString& url, QObject* context, std::function<void(Result)> done,
                    const Limits& limits = {});

    // Removes the pictures unused for longer than `limits.maxAge`, then, the most recently
    // used first, every picture past `limits.maxTotalBytes`. `keep` always stays.
    static void evict(const Limits& limits, const QString& keep = {});
};

}  // namespace fw
