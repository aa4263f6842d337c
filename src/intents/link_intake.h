#pragma once

#include "core/pub_sub_queue.h"

#include <QString>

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

// The acceptance test of queueUrl without its effects.
bool isAcceptableLink(const QString& text);

}  // namespace fw
