#include "app/single_instance.h"
#include "core/console.h"

#include "launcher/instance_protocol.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>
#include <cstdio>

namespace fw {

namespace {

bool peerIsSameUser(QLocalSocket* socket) {
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED,
                     &credentials, &size) != 0) {
        return false;
    }
    return credentials.uid == ::getuid();
}

}  // namespace

// Reads one frame, hands it on, replies, and closes. Dropped when the peer stalls.
class SingleInstanceServer::Connection : public QObject {
public:
    Connection(QLocalSocket* socket, SingleInstanceServer* server)
        : QObject(server), m_socket(socket), m_server(server) {
        socket->setParent(this);
        connect(socket, &QLocalSocket::readyRead, this, &Connection::onReadyRead);
        connect(socket, &QLocalSocket::disconnected, this, &QObject::deleteLater);
        m_timeout.setSingleShot(true);
        connect(&m_timeout, &QTimer::timeout, this,
                [this]() { drop(QStringLiteral("timed out")); });
        m_timeout.start(instance::kReplyTimeout);
    }

private:
    void onReadyRead() {
        m_buffer += m_socket->readAll();
        if (m_length < 0 && m_buffer.size() >= static_cast<qsizetype>(instance::kHeaderSize)) {
            std::uint32_t length = 0;
            if (!instance::parseHeader(m_buffer.constData(), length)) {
                return drop(QStringLiteral("not a forkwise message"));
            }
            if (length > instance::kMaxPayload) {
                return drop(
                    QStringLiteral("message of %1 bytes is over the 1 MiB limit").arg(length));
            }
            m_length = length;
            m_buffer.remove(0, instance::kHeaderSize);
        }
        if (m_length >= 0 && m_buffer.size() >= m_length) {
            handle(m_buffer.left(m_length));
        }
    }

    void handle(const QByteArray& payload) {
        m_timeout.stop();
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(payload, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            return drop(QStringLiteral("not valid JSON (%1)").arg(parseError.errorString()));
        }
        if (document.isArray()) {
            QStringList args;
            for (const QJsonValue& value : document.array()) {
                if (!value.isString()) {
                    return drop(
                        QStringLiteral("the argument list holds something other than texts"));
                }
                args.append(value.toString());
            }
            emit m_server->argumentsReceived(args);
        } else if (document.isObject() && document.object().value(u"method").isString() &&
                   document.object().value(u"method").toString() == u"promptResult") {
            emit m_server->windowMessageReceived(document.object());
        } else {
            return drop(QStringLiteral("neither an argument list nor a known window message"));
        }
        m_socket->write(QByteArray::fromStdString(instance::frame(instance::kAckOk)));
        m_socket->disconnectFromServer();
    }

    void drop(const QString& reason) {
        consoleLine(QStringLiteral("Dropping a message on the instance socket: ") + reason);
        m_timeout.stop();
        m_socket->abort();
        deleteLater();
    }

    QLocalSocket* m_socket;
    SingleInstanceServer* m_server;
    QByteArray m_buffer;
    qint64 m_length = -1;
    QTimer m_timeout;
};

SingleInstanceServer::SingleInstanceServer(QObject* parent) : QObject(parent) {
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstanceServer::onNewConnection);
}

SingleInstanceServer::~SingleInstanceServer() = default;

bool SingleInstanceServer::listen(QString* error) {
    const QString path = QString::fromStdString(instance::socketPath());
    // We hold the lock, so a socket file left here belongs to a crashed instance.
    QFile::remove(path);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(path)) {
        if (error) {
            *error = QStringLiteral("cannot listen on %1: %2").arg(path, m_server.errorString());
        }
        return false;
    }
    return true;
}

void SingleInstanceServer::onNewConnection() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        if (!peerIsSameUser(socket)) {
            consoleLine(
                QStringLiteral("Dropping a connection from another user on the instance socket"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        new Connection(socket, this);
    }
}

}  // namespace fw
