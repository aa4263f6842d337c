/*
 * Serves prepared responses over HTTP on the local machine and records what was asked for. Each
 * connection collects bytes until the request's head is complete, counts and stores it under its
 * path, then sends the matching response or a 404 and closes. A silent response leaves the client
 * waiting, and an endless one keeps sending until the client goes. Everything runs from socket
 * signals, so the event loop of the server's thread must turn for a client to get an answer.
 */
#include "support/http_test_server.h"

#include <QTcpSocket>

#include <memory>

namespace fw::test {

HttpTestServer::HttpTestServer() {
    connect(&m_server, &QTcpServer::newConnection, this, &HttpTestServer::onConnection);
    // Port 0 lets the system pick a free one, which url() reads back.
    if (!m_server.listen(QHostAddress::LocalHost, 0)) {
        qFatal("HttpTestServer: cannot listen: %s", qPrintable(m_server.errorString()));
    }
}

HttpTestServer::~HttpTestServer() {
    m_server.close();
}

void HttpTestServer::route(const QByteArray& path, const Response& response) {
    m_routes.insert(path, response);
}

QString HttpTestServer::url(const QByteArray& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2")
        .arg(m_server.serverPort())
        .arg(QString::fromLatin1(path));
}

void HttpTestServer::onConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        // Shared because a request may arrive in several pieces, each appended to the same buffer.
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request]() {
            request->append(socket->readAll());
            if (!request->contains("\r\n\r\n")) {
                return;
            }
            // One answer per connection: bytes that come later start no second one.
            disconnect(socket, &QTcpSocket::readyRead, socket, nullptr);
            const QList<QByteArray> requestLine =
                request->left(request->indexOf("\r\n")).split(' ');
            const QByteArray path = requestLine.value(1);
            ++m_hits[path];
            m_requests[path] = request->left(request->indexOf("\r\n\r\n"));
            const auto found = m_routes.constFind(path);
            Response response;
            if (found == m_routes.constEnd()) {
                response.status = "404 Not Found";
                response.headers.append(
                    qMakePair(QByteArray("Content-Type"), QByteArray("text/plain")));
                response.body = "not found";
            } else {
                response = *found;
            }
            if (response.silent) {
                return;
            }
            QByteArray head = "HTTP/1.1 " + response.status + "\r\n";
            for (const auto& [name, value] : response.headers) {
                head += name + ": " + value + "\r\n";
            }
            // Without a length, the client learns the end of the body from the close.
            if (response.sendLength && !response.endless) {
                head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
            }
            head += "Connection: close\r\n\r\n";
            socket->write(head);
            if (!response.endless) {
                socket->write(response.body);
                // Closes only after the pending bytes are written.
                socket->disconnectFromHost();
                return;
            }
            ++m_endlessConnections;
            connect(socket, &QTcpSocket::disconnected, this, [this]() { --m_endlessConnections; });
            // Tops the socket up whenever it has drained, for as long as the client reads.
            const QByteArray chunk(qsizetype{64} * 1024, 'a');
            // Queues chunks until 4 x 64 KiB wait unsent, so a client that stops reading stops the
            // growth. m_endlessBytes counts bytes queued, not received.
            auto pump = [this, socket, chunk]() {
                while (socket->state() == QAbstractSocket::ConnectedState &&
                       socket->bytesToWrite() < 4 * chunk.size()) {
                    socket->write(chunk);
                    m_endlessBytes += chunk.size();
                }
            };
            connect(socket, &QTcpSocket::bytesWritten, socket, pump);
            pump();
        });
    }
}

}  // namespace fw::test
