#pragma once

#include "http/http_get.h"

#include <QUrl>

#include <functional>

namespace fw {

// One HTTP GET with hard limits, so that a page or picture from outside cannot stall the
// program or fill its memory: redirects are followed (at most 5, never towards a less safe
// scheme), the whole exchange ends after `timeout`, and the body is cut off at `maxBytes`
// while it streams (bytes past the cap are never kept). The network code is the HTTP module,
// loaded on the first fetch.
class CappedGet {
public:
    using Limits = HttpLimits;
    using Outcome = HttpOutcome;
    using Result = HttpResult;

    CappedGet() = delete;

    // Only http and https addresses are fetched; anything else fails at once.
    static bool isFetchable(const QUrl& url);

    // Starts at once, on the UI thread. `onHeaders` (optional) sees the final response's
    // headers before the body is read and may decline it. `onDone` runs exactly once, on the
    // UI thread, unless `context` is destroyed first. When the HTTP module cannot be loaded,
    // the outcome is `failed` with the reason in `error`.
    static void start(const QUrl& url, const Limits& limits, QObject* context,
                      std::function<bool(const Result&)> onHeaders,
                      std::function<void(Result)> onDone);

    // One request for a link's next address, following no redirect and with no cookies
    // (HttpGetter::hop); `onDone` as for start(), with the reason when the HTTP module cannot
    // be loaded.
    static void hop(const QUrl& url, bool useGet, std::chrono::milliseconds timeout,
                    QObject* context, std::function<void(HttpHop)> onDone);
};

}  // namespace fw
