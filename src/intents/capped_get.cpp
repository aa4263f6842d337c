#include "intents/capped_get.h"

#include "core/module_loader.h"

#include <QTimer>

namespace fw {

namespace {

constexpr auto kModule = "forkwise-http.so";

const ModuleInterface<HttpGetter>& httpModule() {
    static const ModuleInterface<HttpGetter> module{QLatin1String(kModule)};
    return module;
}

QString loadError() {
    return QStringLiteral("Cannot load %1: %2").arg(QLatin1String(kModule), httpModule().error());
}

}  // namespace

bool CappedGet::isFetchable(const QUrl& url) {
    return isHttpUrl(url);
}

void CappedGet::start(const QUrl& url, const Limits& limits, QObject* context,
                      std::function<bool(const Result&)> onHeaders,
                      std::function<void(Result)> onDone) {
    if (HttpGetter* getter = httpModule().get()) {
        getter->get(url, limits, context, std::move(onHeaders), std::move(onDone));
        return;
    }
    // Without a context nobody hears of the outcome, as with a fetch that ran.
    if (!context || !onDone) {
        return;
    }
    Result result;
    result.url = url;
    result.error = loadError();
    // Reported on a later turn, like every other outcome; not at all once `context` is gone.
    QTimer::singleShot(
        0, context, [result = std::move(result), onDone = std::move(onDone)]() { onDone(result); });
}

void CappedGet::hop(const QUrl& url, bool useGet, std::chrono::milliseconds timeout,
                    QObject* context, std::function<void(HttpHop)> onDone) {
    if (HttpGetter* getter = httpModule().get()) {
        getter->hop(url, useGet, timeout, context, std::move(onDone));
        return;
    }
    if (!context || !onDone) {
        return;
    }
    QTimer::singleShot(0, context, [error = loadError(), onDone = std::move(onDone)]() {
        onDone({false, 0, {}, error});
    });
}

}  // namespace fw
