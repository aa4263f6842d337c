#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QtPlugin>

#include <chrono>
#include <functional>

class QObject;

namespace fw {

// One HTTP GET with hard limits, as the HTTP module runs it (see CappedGet, its one user).
struct HttpLimits {
    std::chrono::milliseconds timeout{15000};
    qint64 maxBytes = 1048576;
    int maxRedirects = 5;
};

enum class HttpOutcome {
    complete,  // the whole body arrived within the limits
    tooLarge,  // the body passed `maxBytes`
    declined,  // `onHeaders` did not want the body
    failed,    // network error or time-out; see `error`
};

struct HttpResult {
    HttpOutcome outcome = HttpOutcome::failed;
    QByteArray body;
    QString error;
    QUrl url;        // the address that finally answered, after redirects
    int status = 0;  // the HTTP status of that answer
    QByteArray contentType;
    QByteArray contentLength;  // as written; empty when absent
};

// What one request for a link's next address found: the answer's status and its Location
// header as written, or why there was no answer.
struct HttpHop {
    bool answered = false;
    int status = 0;
    QByteArray location;
    QString error;
};

// Only http and https addresses with a host are fetched.
inline bool isHttpUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

// What the HTTP module offers. Used on the UI thread only.
class HttpGetter {
public:
    virtual ~HttpGetter() = default;
    // Starts at once; `onDone` runs exactly once, on a later turn of the event loop, unless
    // `context` is destroyed first.
    virtual void get(const QUrl& url, const HttpLimits& limits, QObject* context,
                     std::function<bool(const HttpResult&)> onHeaders,
                     std::function<void(HttpResult)> onDone) = 0;
    // One HEAD request (a GET whose body is not read, when `useGet`) that follows no redirect,
    // sends no cookie and keeps none, and ends after `timeout`. `onDone` as for get().
    virtual void hop(const QUrl& url, bool useGet, std::chrono::milliseconds timeout,
                     QObject* context, std::function<void(HttpHop)> onDone) = 0;
};

}  // namespace fw

#define FW_HTTP_GETTER_IID "org.forkwise.HttpGetter/2"
Q_DECLARE_INTERFACE(fw::HttpGetter, FW_HTTP_GETTER_IID)
