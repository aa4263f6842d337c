#include "app/single_instance.h"

#include "app/log.h"
#include "core/console.h"
#include "intents/ask_next_link.h"
#include "launcher/unix_address.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fw {

namespace {

std::optional<ucred> peerCredentials(int fd) {
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return std::nullopt;
    }
    return credentials;
}

// What the last failed system call says, read before anything can change errno.
QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A message is read in pieces of at most this, so that a header that promises much costs
// memory only as the bytes arrive.
constexpr qsizetype kReadChunk = qsizetype{64} * 1024;

}  // namespace

// Reads one frame, hands it on, replies once, and closes. Bytes after the first message are
// not read. A peer that stalls before its message is complete is refused; one that does not
// take its reply within the same time is dropped. Nothing here waits on the peer.
class SingleInstanceServer::Connection : public QObject {
public:
    Connection(UniqueFd socket, pid_t peer, SingleInstanceServer* server)
        : QObject(server),
          m_socket(std::move(socket)),
          m_server(server),
          m_peer(peer),
          m_readNotifier(m_socket.get(), QSocketNotifier::Read),
          m_writeNotifier(m_socket.get(), QSocketNotifier::Write) {
        m_writeNotifier.setEnabled(false);
        connect(&m_readNotifier, &QSocketNotifier::activated, this, &Connection::onReadable);
        connect(&m_writeNotifier, &QSocketNotifier::activated, this, &Connection::onWritable);
        m_timeout.setSingleShot(true);
        connect(&m_timeout, &QTimer::timeout, this, &Connection::onTimeout);
        m_timeout.start(instance::kReplyTimeout);
        m_server->m_connections.push_back(this);
    }

    ~Connection() override { std::erase(m_server->m_connections, this); }

    // Whether its message is still to come: nobody waits for an answer yet.
    bool idle() const { return !m_handled; }

    void drop() { close(); }

private:
    void onReadable() {
        try {
            read();
        } catch (const std::exception& error) {
            consoleError(error);
            refuse(QString::fromUtf8(error.what()));
        }
    }

    void onWritable() {
        try {
            write();
        } catch (const std::exception& error) {
            consoleError(error);
            close();
        }
    }

    void onTimeout() {
        try {
            if (m_answered) {
                // The peer does not take its reply; it has given up by now.
                return close();
            }
            refuse(QStringLiteral("the message did not arrive within %1 ms")
                       .arg(instance::kReplyTimeout.count()));
        } catch (const std::exception& error) {
            consoleError(error);
            close();
        }
    }

    // The header first, then exactly the payload it announces: bytes after the message are
    // left unread.
    void read() {
        while (!m_handled) {
            const qsizetype wanted = m_length < 0 ? qsizetype(instance::kHeaderSize) : m_length;
            if (m_buffer.size() < wanted) {
                const qsizetype offset = m_buffer.size();
                const qsizetype chunk = std::min(wanted - offset, kReadChunk);
                m_buffer.resize(offset + chunk);
                const ssize_t received = ::recv(m_socket.get(), m_buffer.data() + offset,
                                                static_cast<std::size_t>(chunk), 0);
                m_buffer.resize(offset + std::max<ssize_t>(received, 0));
                if (received < 0 && errno == EINTR) {
                    continue;
                }
                if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                    return;  // the rest comes with the next notification
                }
                if (received <= 0) {
                    // The peer left (or the connection broke) before its message was whole:
                    // nobody is waiting for an answer.
                    return close();
                }
                continue;
            }
            if (m_length < 0) {
                std::uint32_t length = 0;
                std::uint8_t version = 0;
                if (!instance::parseHeader(m_buffer.constData(), length, &version)) {
                    return refuse(
                        QStringLiteral("not a forkwise message of a version this "
                                       "instance speaks"));
                }
                m_version = version;
                if (length > instance::kMaxPayload) {
                    return refuse(
                        QStringLiteral("a message of %1 bytes is over the limit of %2 bytes")
                            .arg(length)
                            .arg(instance::kMaxPayload));
                }
                m_length = length;
                m_buffer.clear();
                continue;
            }
            // One message per connection: anything after it is ignored.
            m_handled = true;
            m_readNotifier.setEnabled(false);
            m_timeout.stop();
            handle(m_buffer);
        }
    }

    void handle(const QByteArray& payload) {
        InstanceMessage message = decodeInstanceMessage(payload);
        if (message.refusal) {
            return refuse(*message.refusal);
        }
        if (message.windowMessage) {
            if (!m_server->m_windowMessageHandler) {
                return refuse(QStringLiteral("this instance takes no window messages"));
            }
            return answer(m_server->m_windowMessageHandler(*message.windowMessage));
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
        answer({false, reason.toStdString(), {}});
    }

    void answer(const instance::Reply& reply) {
        if (m_answered) {
            return;
        }
        m_answered = true;
        m_handled = true;
        m_readNotifier.setEnabled(false);
        // An older launcher understands only its acknowledgement; anything else it reports.
        const std::string text = m_version == 1 && reply.ok ? std::string(instance::kAckOk)
                                                            : instance::encodeReply(reply);
        m_reply = instance::frame(text, m_version);
        // A peer gets as long to take its reply as it had to send its message.
        m_timeout.start(instance::kReplyTimeout);
        write();
    }

    // Sends what the socket takes now; the rest follows when it has room again.
    void write() {
        while (m_sent < m_reply.size()) {
            const ssize_t sent = ::send(m_socket.get(), m_reply.data() + m_sent,
                                        m_reply.size() - m_sent, MSG_NOSIGNAL);
            if (sent >= 0) {
                m_sent += static_cast<std::size_t>(sent);
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                m_writeNotifier.setEnabled(true);
                return;
            } else if (errno != EINTR) {
                break;  // the peer has left: it no longer waits for the reply
            }
        }
        close();
    }

    void close() {
        m_answered = true;
        m_handled = true;
        m_readNotifier.setEnabled(false);
        m_writeNotifier.setEnabled(false);
        m_timeout.stop();
        m_socket.reset();
        deleteLater();
    }

    UniqueFd m_socket;  // before the notifiers, which must go first
    SingleInstanceServer* m_server;
    pid_t m_peer;
    QSocketNotifier m_readNotifier;
    QSocketNotifier m_writeNotifier;
    QByteArray m_buffer;
    qsizetype m_length = -1;
    std::uint8_t m_version = instance::kVersion;
    bool m_handled = false;
    bool m_answered = false;
    std::string m_reply;
    std::size_t m_sent = 0;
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
    if (document.isObject() &&
        object.value(u"method").toString() == QLatin1String(kAskNextLinkMethod)) {
        // Checked here, so that forkwisectl hears why a request it sent is not taken.
        QString error;
        if (!parseAskRequest(object, &error)) {
            return refuse(error);
        }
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

SingleInstanceServer::SingleInstanceServer(QObject* parent) : QObject(parent) {}

SingleInstanceServer::~SingleInstanceServer() {
    // Before the list they leave goes.
    const std::vector<Connection*> connections = m_connections;
    for (Connection* connection : connections) {
        delete connection;
    }
    m_acceptNotifier.reset();
    if (!m_path.empty()) {
        ::unlink(m_path.c_str());
    }
}

bool SingleInstanceServer::listen(QString* error) {
    const std::string path = instance::socketPath();
    const auto fail = [&](const QString& reason) {
        if (error) {
            *error =
                QStringLiteral("cannot listen on %1: %2").arg(QString::fromStdString(path), reason);
        }
        return false;
    };
    std::string addressError;
    const std::optional<instance::SocketAddress> socket = instance::socketAddress(addressError);
    if (!socket) {
        return fail(QString::fromStdString(addressError));
    }
    const UnixAddress* const address = &socket->address;

    UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    // The file that bind creates takes the socket's mode (less the umask): only this user may
    // connect, from the moment it exists.
    if (!listener.valid() || ::fchmod(listener.get(), S_IRUSR | S_IWUSR) != 0) {
        return fail(systemError());
    }
    // We hold the lock, so a socket file left here belongs to a crashed instance.
    ::unlink(path.c_str());
    if (::bind(listener.get(), address->get(), address->size) != 0) {
        return fail(systemError());
    }
    m_path = path;
    if (::listen(listener.get(), SOMAXCONN) != 0) {
        return fail(systemError());
    }
    m_listener = std::move(listener);
    m_acceptNotifier = std::make_unique<QSocketNotifier>(m_listener.get(), QSocketNotifier::Read);
    connect(m_acceptNotifier.get(), &QSocketNotifier::activated, this, [this]() {
        try {
            onNewConnection();
        } catch (const std::exception& error) {
            consoleError(error);
        }
    });
    return true;
}

void SingleInstanceServer::onNewConnection() {
    for (;;) {
        UniqueFd socket(
            ::accept4(m_listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!socket.valid()) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            // Connections that send nothing must not keep a real start out: the one that has
            // waited longest goes, and its descriptor takes the new one.
            if ((errno == EMFILE || errno == ENFILE) && dropOldestIdleConnection()) {
                continue;
            }
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                pauseAccepting(errno);
            }
            return;  // none left, or accepting again shortly
        }
        m_acceptPauseReported = false;
        const std::optional<ucred> peer = peerCredentials(socket.get());
        if (!peer || peer->uid != ::getuid()) {
            qCWarning(lcApp, "Dropping a connection from another user on the instance socket");
            continue;
        }
        new Connection(std::move(socket), peer->pid, this);
    }
}

bool SingleInstanceServer::dropOldestIdleConnection() {
    const auto oldest =
        std::find_if(m_connections.begin(), m_connections.end(),
                     [](const Connection* connection) { return connection->idle(); });
    if (oldest == m_connections.end()) {
        return false;
    }
    if (!m_idleDropReported) {
        qCWarning(lcApp,
                  "No descriptor is free for a later start's connection: closing the connection "
                  "that has sent nothing for longest");
        m_idleDropReported = true;
    }
    (*oldest)->drop();
    return true;
}

void SingleInstanceServer::pauseAccepting(int error) {
    // The connection stays queued and the socket readable: listening on at once would spin.
    if (!m_acceptPauseReported) {
        qCWarning(lcApp,
                  "No descriptor is free to take a later start's connection (%s); trying "
                  "again every %d ms",
                  std::strerror(error), static_cast<int>(kAcceptRetry.count()));
        m_acceptPauseReported = true;
    }
    m_acceptNotifier->setEnabled(false);
    QTimer::singleShot(kAcceptRetry, this, [this]() {
        if (m_acceptNotifier) {
            m_acceptNotifier->setEnabled(true);
        }
    });
}

}  // namespace fw
