#pragma once

#include "core/pub_sub_queue.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace fw {

// Every accepted link text on its way to the controller, exactly as received.
class IncomingURLQueue {
public:
    static IncomingURLQueue& _singleton();
    PubSubQueue<QString> queue;
};

// Accepts http, https and file links that have an authority and publishes them on
// IncomingURLQueue; anything else is dropped with a "Discarding " console line.
// Returns whether the text was accepted.
bool queueUrl(const QString& text);

// The acceptance test of queueUrl without its effects: the text reads as a link (see
// parseLink), has an authority, is http, https or file, and names a host where the scheme
// needs one.
bool isAcceptableLink(const QString& text);

// The text read as a browser's address bar reads it: characters a link should have escaped
// (a blank, a quote, "{", "|", "^", a "%" not starting an escape) are taken as if they were.
// Nothing when the text is broken as a link (a bad port, a malformed host).
std::optional<QUrl> parseLink(const QString& text);

}  // namespace fw
