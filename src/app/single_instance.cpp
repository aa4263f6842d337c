#include "app/single_instance.h"

#include "app/log.h"
#include "core/console.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <cmath>

#include <sys/socket.h>
#include <unistd.h>

namespace fw {

namespace {

std::optional<ucred> peerCredentials(QLocalSocket* socket) {
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED,
                     &credentials, &size) != 0) {
        return std::nullopt;
    }
    return credentials;
}

}  // namespace

// Reads one frame, hands it on, replies once, and closes. Bytes after the first message are
// not read. A peer that stalls before its message is complete is dropped.
class SingleInstanceServer::Connection : public QObject {
public:
    Connection(QLocalSocket* socket, pid_t peer, SingleInstanceServer* server)
        : QObject(server), m_socket(socket), m_server(server), m_peer(peer) {
        socket->setParent(this);
        connect(socket, &QLocalSocket::readyRead, this, &Connection::onReadyRead);
        connect(socket, &QLocalSocket::disconnected, this, &QObject::deleteLater);
        m_timeout.setSingleShot(true);
        connect(&m_timeout, &QTimer::timeout, this, [this]() {
            try {
                refuse(QStringLiteral("the message did not arrive within %1 ms")
                           .arg(instance::kReplyTimeout.count()));
            } catch (const std::exception& error) {
                consoleError(error);
                deleteLater();
            }
        });
        m_timeout.start(instance::kReplyTimeout);
    }

private:
    void onReadyRead() {
        try {
            read();
        } catch (const std::exception& error) {
            consoleError(error);
            refuse(QString::fromUtf8(error.what()));
        }
    }

    void read() {
        if (m_handled) {
            return;
        }
        m_buffer += m_socket->readAll();
        if (m_length < 0 && m_buffer.size() >= static_cast<qsizetype>(instance::kHeaderSize)) {
            std::uint32_t length = 0;
            std::uint8_t version = 0;
            if (!instance::parseHeader(m_buffer.constData(), length, &version)) {
                return refuse(
                    QStringLiteral("not a forkwise message of a version this "
                                   "instance speaks"));
            }
            m_version = version;
            if (length > instance::kMaxPayload) {
                return refuse(QStringLiteral("a message of %1 bytes is over the limit of %2 bytes")
                                  .arg(length)
                                  .arg(instance::kMaxPayload));
            }
            m_length = length;
            m_buffer.remove(0, instance::kHeaderSize);
        }
        if (m_length >= 0 && m_buffer.size() >= m_length) {
            // One message per connection: anything after it is ignored.
            m_handled = true;
            disconnect(m_socket, &QLocalSocket::readyRead, this, &Connection::onReadyRead);
            m_timeout.stop();
            handle(m_buffer.left(m_length));
        }
    }

    void handle(const QByteArray& payload) {
        InstanceMessage message = decodeInstanceMessage(payload);
        if (message.refusal) {
            return refuse(*message.refusal);
        }
        if (message.windowMessage) {
            emit m_server->windowMessageReceived(*message.windowMessage);
            return answer({true, {}, {}});
        }
        message.arguments.sender = QStringLiteral("pid %1").arg(m_peer);
        if (!m_server->m_argumentsHandler) {
            return answer({true, {}, {}});
        }
        QPointer<Connection> self(this);
        m_server->m_argumentsHandler(message.arguments, [self](const instance::Reply& reply) {
            if (self) {
                self->answer(reply);
            }
        });
    }

    // Answers, so that the sender can say what happened, then closes.
    void refuse(const QString& reason) {
        qCWarning(lcApp, "Refusing a message on the instance socket: %s", qUtf8Printable(reason));
        m_handled = true;
        answer({false, reason.toStdString(), {}});
    }

    void answer(const instance::Reply& reply) {
        if (m_answered) {
            return;
        }
        m_answered = true;
        m_timeout.stop();
        // An older launcher understands only its acknowledgement; anything else it reports.
        const std::string text = m_version == 1 && reply.ok ? std::string(instance::kAckOk)
                                                            : instance::encodeReply(reply);
        m_socket->write(QByteArray::fromStdString(instance::frame(text, m_version)));
        m_socket->flush();
        m_socket->disconnectFromServer();
        if (m_socket->state() == QLocalSocket::UnconnectedState) {
            deleteLater();
        }
    }

    QLocalSocket* m_socket;
    SingleInstanceServer* m_server;
    pid_t m_peer;
    QByteArray m_buffer;
    qint64 m_length = -1;
    std::uint8_t m_version = instance::kVersion;
    bool m_handled = false;
    bool m_answered = false;
    QTimer m_timeout;
};

namespace {
// Program names and desktop app ids are short; a longer text is cut, not refused.
constexpr qsizetype kMaxOpenerLength = 200;
}  // namespace

InstanceMessage decodeInstanceMessage(const QByteArray& payload) {
    InstanceMessage message;
    const auto refuse = [&message](const QString& reason) {
        message.refusal = reason;
        return message;
    };
    if (instance::hasLoneSurrogateEscape(std::string_view(payload.constData(), payload.size()))) {
        return refuse(QStringLiteral("a text holds half of a UTF-16 surrogate pair"));
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(payload, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return refuse(QStringLiteral("not valid JSON (%1)").arg(parseError.errorString()));
    }
    const QJsonObject object = document.object();
    if (document.isObject() && object.value(u"method").toString() == u"promptResult") {
        message.windowMessage = object;
        return message;
    }
    QJsonArray args;
    if (document.isArray()) {
        args = document.array();
    } else if (document.isObject() && object.value(u"arguments").isArray()) {
        args = object.value(u"arguments").toArray();
        // A deadline no clock reaches (or not a number at all) is no deadline: converting it
        // to an integer would be undefined.
        const QJsonValue deadlineValue = object.value(u"deadline");
        const double deadline = deadlineValue.toDouble();
        if (deadlineValue.isDouble() && std::abs(deadline) < 9.0e15) {
            message.arguments.deadlineMs = static_cast<std::int64_t>(deadline);
        }
        // Only a name: anything else, or nothing, leaves the links without an opener.
        const QString opener = object.value(u"opener").toString().trimmed();
        if (!opener.isEmpty()) {
            message.arguments.opener = opener.left(kMaxOpenerLength);
        }
    } else {
        return refuse(QStringLiteral("neither an argument list nor a known window message"));
    }
    for (const QJsonValue value : args) {
        if (!value.isString()) {
            return refuse(QStringLiteral("the argument list holds something other than texts"));
        }
        message.arguments.args.append(value.toString());
    }
    return message;
}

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
        const std::optional<ucred> peer = peerCredentials(socket);
        if (!peer || peer->uid != ::getuid()) {
            qCWarning(lcApp, "Dropping a connection from another user on the instance socket");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        new Connection(socket, peer->pid, this);
    }
}

}  // namespace fw
