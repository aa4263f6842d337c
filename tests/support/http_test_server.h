#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>

namespace fw::test {

// A small HTTP/1.1 server on 127.0.0.1 for tests: each path answers with a canned response.
class HttpTestServer : public QObject {
    Q_OBJECT
public:
    struct Response {
        QByteArray status = "200 OK";
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // Without a Content-Length header the body ends when the connection closes.
        bool sendLength = true;
        // Keeps sending body bytes, without a length, until the client goes away.
        bool endless = false;
        // Never answers at all.
        bool silent = false;
    };

    HttpTestServer();
    ~HttpTestServer() override;

    void route(const QByteArray& path, const Response& response);
    QString url(const QByteArray& path) const;
    int hits(const QByteArray& path) const { return m_hits.value(path); }
    // The request line and headers of the last request for `path`, as they arrived.
    QByteArray lastRequest(const QByteArray& path) const { return m_requests.value(path); }
    // Body bytes written by endless responses so far.
    qint64 endlessBytesSent() const { return m_endlessBytes; }
    // Endless responses whose client has not gone away yet.
    int endlessConnections() const { return m_endlessConnections; }

private:
    void onConnection();

    QTcpServer m_server;
    QMap<QByteArray, Response> m_routes;
    QMap<QByteArray, int> m_hits;
    QMap<QByteArray, QByteArray> m_requests;
    qint64 m_endlessBytes = 0;
    int m_endlessConnections = 0;
};

}  // namespace fw::test
