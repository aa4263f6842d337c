#include "intents/link_intake.h"

#include "core/clock.h"
#include "intents/intake_store.h"
#include "store/database.h"

#include <QUrl>

#include <cstdio>

namespace fw {

IncomingURLQueue& IncomingURLQueue::_singleton() {
    static auto* instance = new IncomingURLQueue;  // lives as long as the process
    return *instance;
}

bool isAcceptableLink(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        return false;
    }
    // An authority is introduced by "//" right after the scheme; it may be empty (file:///x).
    const qsizetype colon = text.indexOf(u':');
    if (colon <= 0 || !QStringView(text).mid(colon + 1).startsWith(u"//")) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"file";
}

bool queueUrl(const QString& text, const QString& sender) {
    if (!isAcceptableLink(text)) {
        std::fprintf(stderr, "Discarding %s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
        return false;
    }
    const std::int64_t id =
        intake_store::add(DatabaseSingleton::database(), text, Clock::now(), sender);
    IncomingURLQueue::_singleton().queue.publish(id);
    return true;
}

}  // namespace fw
