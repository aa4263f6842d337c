// The HTTP module: the one place that links Qt Network, loaded when the first page or picture
// is fetched rather than at every start.

#include "http/http_get.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace fw {

namespace {

// What Qt buffers for us before we read it; keeps the memory of a stalled reader small.
constexpr qint64 kReadBufferBytes = qint64{64} * 1024;

// The one network client of the process, created on first use on the UI thread.
QNetworkAccessManager& networkManager() {
    static auto* manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

// An answer with an error status is still an answer: its body is the page to read.
bool isHttpAnswer(const QNetworkReply& reply) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int error = reply.error();
    return status.isValid() && status.toInt() >= 400 && error >= 201 && error <= 499;
}

// Stops a reply that is no longer wanted, on the next turn and with nothing more heard from it:
// aborting from inside one of the reply's own signals leaves Qt delivering a second error to it.
void abortLater(QNetworkReply* reply, QObject* listener) {
    reply->disconnect(listener);
    QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

// One running GET: redirects are followed (never towards a less safe scheme), the whole
// exchange ends after the time limit, and the body is cut off at the size limit while it
// streams (bytes past the cap are never kept). Deletes itself when done.
class CappedRequest : public QObject {
public:
    CappedRequest(const QUrl& url, const HttpLimits& limits, QObject* context,
                  std::function<bool(const HttpResult&)> onHeaders,
                  std::function<void(HttpResult)> onDone)
        : m_limits(limits),
          m_context(context),
          m_onHeaders(std::move(onHeaders)),
          m_onDone(std::move(onDone)) {
        m_result.url = url;
        if (context) {
            connect(context, &QObject::destroyed, this, [this]() { finish(HttpOutcome::failed); });
        }
        if (!isHttpUrl(url)) {
            // Reported on a later turn, like every other outcome.
            QTimer::singleShot(0, this, [this]() {
                finish(HttpOutcome::failed,
                       QStringLiteral("Only http and https addresses are fetched"));
            });
            return;
        }
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(limits.maxRedirects);
        m_reply = networkManager().get(request);
        m_reply->setParent(this);
        m_reply->setReadBufferSize(kReadBufferBytes);
        connect(m_reply, &QNetworkReply::metaDataChanged, this, &CappedRequest::onMetaData);
        connect(m_reply, &QNetworkReply::readyRead, this, &CappedRequest::onReadyRead);
        connect(m_reply, &QNetworkReply::finished, this, &CappedRequest::onFinished);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this]() {
            finish(
                HttpOutcome::failed,
                QStringLiteral("No complete response within %1 ms").arg(m_limits.timeout.count()));
        });
        m_timer.start(limits.timeout);
    }

private:
    bool headersArrived() {
        if (m_headersSeen) {
            return true;
        }
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            return true;  // nothing known yet
        }
        // A redirect that is about to be followed is not the page.
        const int code = status.toInt();
        if (code >= 300 && code < 400 && m_reply->hasRawHeader("Location") &&
            m_reply->isRunning()) {
            return true;
        }
        m_headersSeen = true;
        m_result.url = m_reply->url();
        m_result.status = code;
        m_result.contentType = m_reply->rawHeader("Content-Type");
        m_result.contentLength = m_reply->rawHeader("Content-Length");
        if (m_onHeaders && !m_onHeaders(m_result)) {
            finish(HttpOutcome::declined);
            return false;
        }
        return true;
    }

    void onMetaData() { headersArrived(); }

    void onReadyRead() {
        if (m_done || !headersArrived() || m_done) {
            return;
        }
        while (m_reply->bytesAvailable() > 0) {
            // Reads at most one byte past the cap: enough to know the body is too long.
            const qint64 room = m_limits.maxBytes + 1 - m_result.body.size();
            m_result.body.append(m_reply->read(std::min(room, m_reply->bytesAvailable())));
            if (m_result.body.size() > m_limits.maxBytes) {
                m_result.body.clear();
                m_result.body.squeeze();
                finish(HttpOutcome::tooLarge);
                return;
            }
        }
    }

    void onFinished() {
        if (m_done) {
            return;
        }
        if (m_reply->error() != QNetworkReply::NoError && !isHttpAnswer(*m_reply)) {
            finish(HttpOutcome::failed, m_reply->errorString());
            return;
        }
        onReadyRead();
        if (!m_done) {
            finish(HttpOutcome::complete);
        }
    }

    void finish(HttpOutcome outcome, const QString& error = {}) {
        if (m_done) {
            return;
        }
        m_done = true;
        m_timer.stop();
        if (m_reply) {
            abortLater(m_reply, this);  // it goes with this object
        }
        m_result.outcome = outcome;
        m_result.error = error;
        if (m_context && m_onDone) {
            auto onDone = std::move(m_onDone);
            onDone(std::move(m_result));
        }
        deleteLater();
    }

    HttpLimits m_limits;
    QPointer<QObject> m_context;
    std::function<bool(const HttpResult&)> m_onHeaders;
    std::function<void(HttpResult)> m_onDone;
    QNetworkReply* m_reply = nullptr;
    QTimer m_timer;
    HttpResult m_result;
    bool m_headersSeen = false;
    bool m_done = false;
};

// One request for the next address of a short link: the status and Location of the answer,
// its body never read. Deletes itself when done.
class HopRequest : public QObject {
public:
    HopRequest(const QUrl& url, bool useGet, std::chrono::milliseconds timeout, QObject* context,
               std::function<void(HttpHop)> onDone)
        : m_context(context), m_onDone(std::move(onDone)) {
        if (context) {
            connect(context, &QObject::destroyed, this, [this]() { finish({}); });
        }
        if (!isHttpUrl(url)) {
            QTimer::singleShot(0, this, [this]() {
                finish({false, 0, {}, QStringLiteral("Only http and https addresses are fetched")});
            });
            return;
        }
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        // Neither sent nor kept: a short link's host learns nothing of earlier visits.
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        m_reply = useGet ? networkManager().get(request) : networkManager().head(request);
        m_reply->setParent(this);
        m_reply->setReadBufferSize(kReadBufferBytes);
        // The status and headers are all that is wanted: the body is not waited for.
        connect(m_reply, &QNetworkReply::metaDataChanged, this, &HopRequest::onHeaders);
        connect(m_reply, &QNetworkReply::finished, this, [this]() {
            const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (status.isValid()) {
                onHeaders();
            } else {
                finish({false, 0, {}, m_reply->errorString()});
            }
        });
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this, timeout]() {
            finish({false, 0, {}, QStringLiteral("No answer within %1 ms").arg(timeout.count())});
        });
        m_timer.start(timeout);
    }

private:
    void onHeaders() {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) {
            finish({true, status.toInt(), m_reply->rawHeader("Location"), {}});
        }
    }

    void finish(HttpHop hop) {
        if (m_done) {
            return;
        }
        m_done = true;
        m_timer.stop();
        if (m_reply) {
            abortLater(m_reply, this);
        }
        if (m_context && m_onDone) {
            auto onDone = std::move(m_onDone);
            onDone(std::move(hop));
        }
        deleteLater();
    }

    QPointer<QObject> m_context;
    std::function<void(HttpHop)> m_onDone;
    QNetworkReply* m_reply = nullptr;
    QTimer m_timer;
    bool m_done = false;
};

}  // namespace

class HttpModule : public QObject, public HttpGetter {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID FW_HTTP_GETTER_IID)
    Q_INTERFACES(fw::HttpGetter)
public:
    void get(const QUrl& url, const HttpLimits& limits, QObject* context,
             std::function<bool(const HttpResult&)> onHeaders,
             std::function<void(HttpResult)> onDone) override {
        new CappedRequest(url, limits, context, std::move(onHeaders), std::move(onDone));
    }
    void hop(const QUrl& url, bool useGet, std::chrono::milliseconds timeout, QObject* context,
             std::function<void(HttpHop)> onDone) override {
        new HopRequest(url, useGet, timeout, context, std::move(onDone));
    }
};

}  // namespace fw

#include "http_module.moc"
