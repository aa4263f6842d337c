#pragma once

#include "intents/capped_get.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace fw {

// Pictures from the web kept as local files under ~/.cache/forkwise/images/, named by a hash
// of their address: downloaded once, then served from the file.
class ImageCache {
public:
    struct Result {
        QString path;  // the local file, when `error` is empty
        QString error;
    };

    static QString directory();
    static QString fileFor(const QString& url);

    // Only http and https pictures with a successful status are kept, at most `limits.maxBytes`.
    // `done` runs once on a later turn of the event loop, unless `context` is destroyed first.
    static void get(const QString& url, QObject* context, std::function<void(Result)> done,
                    const CappedGet::Limits& limits = defaultLimits());

    static CappedGet::Limits defaultLimits();
};

}  // namespace fw
