/*
 * Turns received text into a stored intake record and then announces that record's id on a queue.
 * The two link readers share readWebLink and change nothing, while queueUrl gets its verdict from
 * intakeText and alone has effects.
 */
#include "intents/link_intake.h"

#include "core/clock.h"
#include "core/console.h"
#include "intents/forkwise_address.h"
#include "intents/intake_store.h"
#include "intents/web_link.h"
#include "store/database.h"

#include <utility>

namespace fw {

IncomingURLQueue& IncomingURLQueue::_singleton() {
    // Never deleted, so it stays usable while other statics are destroyed at exit.
    static auto* instance = new IncomingURLQueue;  // lives as long as the process
    return *instance;
}

std::optional<QUrl> parseLink(const QString& text) {
    std::optional<WebLink> link = readWebLink(text);
    if (!link) {
        return std::nullopt;
    }
    return std::move(link->url);
}

bool isAcceptableLink(const QString& text) {
    const std::optional<WebLink> link = readWebLink(text);
    if (!link) {
        return false;
    }
    // An authority is introduced by "//" right after the scheme; it may be empty (file:///x).
    const qsizetype colon = link->text.indexOf(u':');
    if (colon <= 0 || !QStringView(link->text).mid(colon + 1).startsWith(u"//")) {
        return false;
    }
    const QString scheme = link->url.scheme().toLower();
    if (scheme == u"file") {
        return true;
    }
    return (scheme == u"http" || scheme == u"https") && !link->url.host().isEmpty();
}

bool LinkIntake::queueUrl(const QString& text, const QString& sender,
                          const std::optional<QString>& opener) {
    const std::optional<QString> link = intakeText(text);
    if (!link) {
        consoleLine(QStringLiteral("Discarding ") + escapeControlCharacters(text));
        return false;
    }
    // Stored before publishing: if add throws, no id goes out without its record.
    const std::int64_t id =
        intake_store::add(m_store.database(), *link, Clock::now(), sender, opener);
    m_incoming.queue.publish(id);
    return true;
}

}  // namespace fw
