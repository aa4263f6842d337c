#include "intents/capped_get.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace fw {

namespace {
// What Qt buffers for us before we read it; keeps the memory of a stalled reader small.
constexpr qint64 kReadBufferBytes = qint64{64} * 1024;

// An answer with an error status is still an answer: its body is the page to read.
bool isHttpAnswer(const QNetworkReply& reply) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int error = reply.error();
    return status.isValid() && status.toInt() >= 400 && error >= 201 && error <= 499;
}
}  // namespace

QNetworkAccessManager& networkManager() {
    static auto* manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

bool CappedGet::isFetchable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

void CappedGet::start(const QUrl& url, const Limits& limits, QObject* context,
                      std::function<bool(const Result&)> onHeaders,
                      std::function<void(Result)> onDone) {
    new CappedGet(url, limits, context, std::move(onHeaders), std::move(onDone));
}

CappedGet::CappedGet(const QUrl& url, const Limits& limits, QObject* context,
                     std::function<bool(const Result&)> onHeaders,
                     std::function<void(Result)> onDone)
    : m_limits(limits),
      m_context(context),
      m_onHeaders(std::move(onHeaders)),
      m_onDone(std::move(onDone)) {
    m_result.url = url;
    if (context) {
        connect(context, &QObject::destroyed, this, [this]() { finish(Outcome::failed); });
    }
    if (!isFetchable(url)) {
        // Reported on a later turn, like every other outcome.
        QTimer::singleShot(0, this, [this]() {
            finish(Outcome::failed, QStringLiteral("Only http and https addresses are fetched"));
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
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &CappedGet::onMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &CappedGet::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &CappedGet::onFinished);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this]() {
        finish(Outcome::failed,
               QStringLiteral("No complete response within %1 ms").arg(m_limits.timeout.count()));
    });
    m_timer.start(limits.timeout);
}

bool CappedGet::headersArrived() {
    if (m_headersSeen) {
        return true;
    }
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        return true;  // nothing known yet
    }
    // A redirect that is about to be followed is not the page.
    const int code = status.toInt();
    if (code >= 300 && code < 400 && m_reply->hasRawHeader("Location") && m_reply->isRunning()) {
        return true;
    }
    m_headersSeen = true;
    m_result.url = m_reply->url();
    m_result.status = code;
    m_result.contentType = m_reply->rawHeader("Content-Type");
    m_result.contentLength = m_reply->rawHeader("Content-Length");
    if (m_onHeaders && !m_onHeaders(m_result)) {
        finish(Outcome::declined);
        return false;
    }
    return true;
}

void CappedGet::onMetaData() {
    headersArrived();
}

void CappedGet::onReadyRead() {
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
            finish(Outcome::tooLarge);
            return;
        }
    }
}

void CappedGet::onFinished() {
    if (m_done) {
        return;
    }
    if (m_reply->error() != QNetworkReply::NoError && !isHttpAnswer(*m_reply)) {
        finish(Outcome::failed, m_reply->errorString());
        return;
    }
    onReadyRead();
    if (!m_done) {
        finish(Outcome::complete);
    }
}

void CappedGet::finish(Outcome outcome, const QString& error) {
    if (m_done) {
        return;
    }
    m_done = true;
    m_timer.stop();
    if (m_reply) {
        // Aborted on the next turn, with this object: aborting from inside one of the reply's
        // own signals leaves Qt delivering a second error to it.
        m_reply->disconnect(this);
        QMetaObject::invokeMethod(m_reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }
    m_result.outcome = outcome;
    m_result.error = error;
    if (m_context && m_onDone) {
        auto onDone = std::move(m_onDone);
        onDone(std::move(m_result));
    }
    deleteLater();
}

}  // namespace fw
