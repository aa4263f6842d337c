#pragma once

#include "intents/url_intent.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace fw {

enum class PreviewKind { none, html, plain, image };

// How a response is read, from its Content-Type header (case and parameters ignored).
PreviewKind previewKind(const QByteArray& contentType);

// The body as text, in the first known charset of: the one its Content-Type names, the one an
// HTML page declares in a <meta>, UTF-8 when the bytes are valid UTF-8, else Latin-1. Throws
// std::runtime_error on bytes that a named charset cannot decode.
QString decodeBody(const QByteArray& body, const QByteArray& contentType);

struct PreviewLimits {
    std::chrono::milliseconds timeout{15000};  // for the whole response
    qint64 maxBytes = 1048576;
};

struct PreviewResult {
    // True when the page was of a handled kind and size and the preview fields were set.
    bool filled = false;
    // Set when the fetch failed (network, time-out, undecodable text, no html element);
    // the intent is then unchanged.
    std::optional<QString> error;
};

// Fetches the intent's page once and fills its title, image and description in memory; the
// caller stores the intent. Only http and https links are fetched. `done` runs once on the UI
// thread, on a later turn of the event loop, unless `context` is destroyed first.
void fetchPreview(const std::shared_ptr<URLIntent>& intent, QObject* context,
                  std::function<void(PreviewResult)> done, const PreviewLimits& limits = {});

}  // namespace fw
