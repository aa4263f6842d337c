#pragma once

#include <QJsonObject>
#include <QLocalServer>
#include <QStringList>

#include <memory>

namespace fw {

// The main instance's end of the single-instance channel: a Unix socket in a private folder,
// accepting one framed JSON message per connection from peers of the same user.
class SingleInstanceServer : public QObject {
    Q_OBJECT
public:
    // Call only while holding the main-instance lock; replaces a stale socket file.
    explicit SingleInstanceServer(QObject* parent = nullptr);
    ~SingleInstanceServer() override;

    // False (with a reason) when the socket cannot be created.
    bool listen(QString* error);

signals:
    // A later start's whole argument list.
    void argumentsReceived(const QStringList& args);
    // A message from a prompt window, e.g. {"method":"promptResult","args":{...}}.
    void windowMessageReceived(const QJsonObject& message);

private:
    void onNewConnection();
    class Connection;
    QLocalServer m_server;
};

}  // namespace fw
