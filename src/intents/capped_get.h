#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace fw {

// The one network client of the process, created on first use on the UI thread.
QNetworkAccessManager& networkManager();

// One HTTP GET with hard limits, so that a page or picture from outside cannot stall the
// program or fill its memory: redirects are followed (at most 5, never towards a less safe
// scheme), the whole exchange ends after `timeout`, and the body is cut off at `maxBytes`
// while it streams (bytes past the cap are never kept).
class CappedGet : public QObject {
    Q_OBJECT
public:
    struct Limits {
        std::chrono::milliseconds timeout{15000};
        qint64 maxBytes = 1048576;
        int maxRedirects = 5;
    };
    enum class Outcome {
        complete,  // the whole body arrived within the limits
        tooLarge,  // the body passed `maxBytes`
        declined,  // `onHeaders` did not want the body
        failed,    // network error or time-out; see `error`
    };
    struct Result {
        Outcome outcome = Outcome::failed;
        QByteArray body;
        QString error;
        QUrl url;        // the address that finally answered, after redirects
        int status = 0;  // the HTTP status of that answer
        QByteArray contentType;
        QByteArray contentLength;  // as written; empty when absent
    };

    // Only http and https addresses are fetched; anything else fails at once.
    static bool isFetchable(const QUrl& url);

    // Starts at once. `onHeaders` (optional) sees the final response's headers before the
    // body is read and may decline it. `onDone` runs exactly once, on the UI thread, unless
    // `context` is destroyed first; the object then deletes itself.
    static void start(const QUrl& url, const Limits& limits, QObject* context,
                      std::function<bool(const Result&)> onHeaders,
                      std::function<void(Result)> onDone);

private:
    CappedGet(const QUrl& url, const Limits& limits, QObject* context,
              std::function<bool(const Result&)> onHeaders, std::function<void(Result)> onDone);
    void onMetaData();
    void onReadyRead();
    void onFinished();
    bool headersArrived();
    void finish(Outcome outcome, const QString& error = {});

    Limits m_limits;
    QPointer<QObject> m_context;
    std::function<bool(const Result&)> m_onHeaders;
    std::function<void(Result)> m_onDone;
    QNetworkReply* m_reply = nullptr;
    QTimer m_timer;
    Result m_result;
    bool m_headersSeen = false;
    bool m_done = false;
};

}  // namespace fw
