#pragma once

#include "launcher/instance_protocol.h"
#include "launcher/unique_fd.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;

namespace fw {

// The argument list of a later start, as it arrived on the instance socket.
struct ForwardedArguments {
    QStringList args;
    // When the sender gives up waiting, on instance::monotonicMs(); none from a launcher that
    // sends no deadline.
    std::optional<std::int64_t> deadlineMs;
    QString sender;  // "pid 1234", from the socket's peer credentials
    // The program that opened the links, as the sender found it; none from an older launcher.
    std::optional<QString> opener;
};

// What one framed message on the instance socket says: a later start's arguments, a window's
// message, or why it is refused. Exactly one of `refusal` and `windowMessage` is set, or neither
// for arguments; `arguments.sender` is left to the caller, who knows the peer.
struct InstanceMessage {
    ForwardedArguments arguments;
    std::optional<QJsonObject> windowMessage;
    std::optional<QString> refusal;
};

// Reads a message's payload (the bytes after the frame header), whatever a peer sent.
InstanceMessage decodeInstanceMessage(const QByteArray& payload);

// Answers one later start; may be called later (after a retried write), at most once.
using ReplyToSender = std::function<void(const instance::Reply& reply)>;
using ArgumentsHandler = std::function<void(const ForwardedArguments&, ReplyToSender reply)>;
// Takes a window's message and says whether it was acted on (or why not), for the window.
using WindowMessageHandler = std::function<instance::Reply(const QJsonObject& message)>;

// The main instance's end of the single-instance channel: a Unix socket in a private folder,
// accepting one framed JSON message per connection from peers of the same user. Plain sockets
// on the event loop, so that the program does not load a network library to start.
class SingleInstanceServer : public QObject {
    Q_OBJECT
public:
    // Call only while holding the main-instance lock; replaces a stale socket file.
    explicit SingleInstanceServer(QObject* parent = nullptr);
    // Removes the socket file it listened on.
    ~SingleInstanceServer() override;

    // False (with a reason) when the socket cannot be created.
    bool listen(QString* error);

    // Receives every later start's arguments. The sender is answered only when `reply` is
    // called: after its links are written. Without a handler, arguments are acknowledged and
    // dropped.
    void setArgumentsHandler(ArgumentsHandler handler) { m_argumentsHandler = std::move(handler); }
    // Receives every window's message, e.g. {"method":"promptResult","args":{...}}, and every
    // well-formed "askNextLink" request of forkwisectl; its answer goes back to the sender.
    // Without a handler, such messages are refused.
    void setWindowMessageHandler(WindowMessageHandler handler) {
        m_windowMessageHandler = std::move(handler);
    }

    // How long accepting rests when no descriptor is free for a connection.
    static constexpr std::chrono::milliseconds kAcceptRetry{100};

private:
    void onNewConnection();
    void pauseAccepting(int error);
    class Connection;
    // Closes the connection that has waited longest without a whole message; false when every
    // connection has one.
    bool dropOldestIdleConnection();
    std::vector<Connection*> m_connections;  // oldest first
    UniqueFd m_listener;
    std::string m_path;  // the socket file, once bound
    std::unique_ptr<QSocketNotifier> m_acceptNotifier;
    bool m_acceptPauseReported = false;
    bool m_idleDropReported = false;
    ArgumentsHandler m_argumentsHandler;
    WindowMessageHandler m_windowMessageHandler;
};

}  // namespace fw
