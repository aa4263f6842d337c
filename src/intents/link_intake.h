#pragma once

#include "core/pub_sub_queue.h"

#include <QString>
#include <QUrl>

#include <optional>

#include <cstdint>

namespace fw {

// The ids of intake records (intake_store.h) written since the controller last looked: each
// one tells the controller that links wait in the store's intake.
class IncomingURLQueue {
public:
    static IncomingURLQueue& _singleton();
    PubSubQueue<std::int64_t> queue;
};

class StoreHandle;

// Where received links go: the store's intake, and the channel that tells the controller.
class LinkIntake {
public:
    LinkIntake(StoreHandle& store, IncomingURLQueue& incoming)
        : m_store(store), m_incoming(incoming) {}

    // Accepts http, https and file links that have an authority, and forkwise: addresses of
    // such links (forkwise_address.h): writes the text, exactly as received (the link of a
    // forkwise:open address), as an intake record of the store (inside the caller's transaction
    // when one is open, so that several links are written together or not at all) and publishes the
    // record's id on the incoming queue. Anything else is dropped with a "Discarding " console
    // line. Returns whether the text was accepted; a store that cannot be opened or written
    // raises its StoreError, and then nothing was written or published.
    // `opener` names the program that opened the link, when the sender found it.
    bool queueUrl(const QString& text, const QString& sender = QString(),
                  const std::optional<QString>& opener = std::nullopt);

private:
    StoreHandle& m_store;
    IncomingURLQueue& m_incoming;
};

// The acceptance test of LinkIntake::queueUrl without its effects: the text reads as a link (see
// parseLink), has an authority, is http, https or file, and names a host where the scheme
// needs one.
bool isAcceptableLink(const QString& text);

// The text read as a browser reads it (readWebLink in web_link.h); nothing when it is broken as a
// link or a browser could read another host out of it.
std::optional<QUrl> parseLink(const QString& text);

}  // namespace fw
