#include "intents/notification_service.h"

#include "core/visibility.h"
#include "intents/image_cache.h"
#include "intents/kv_payload_codec.h"
#include "settings/preferences.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QFileInfo>
#include <QTimer>

#include <atomic>
#include <cstdio>

namespace fw {

namespace {

constexpr auto kService = "org.freedesktop.Notifications";
constexpr auto kPath = "/org/freedesktop/Notifications";
constexpr auto kInterface = "org.freedesktop.Notifications";
// Notifications that can still be answered; older ones are forgotten.
constexpr int kRememberedNotifications = 512;
// Notifications waiting for their turn. With the widest spacing (5 s) the last of them is shown
// about four minutes late; a burst of links beyond that is better summed up by the main window
// than by a stream of stale notifications, so the oldest waiting ones give way.
constexpr std::size_t kMaxWaitingNotifications = 50;

// The session bus named by the environment, or the per-user bus of the login session. Never
// one launched on the fly: that would be a stray bus nobody listens on.
QString sessionBusAddress() {
    QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty()) {
        return address;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"))) {
        return QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
    }
    return {};
}

QString escapeMarkup(const QString& text) {
    return text.toHtmlEscaped();
}

void notificationError(const QString& error) {
    QString line = error;
    line.replace(u'\n', u' ');
    std::fprintf(stderr, "Notification error %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

}  // namespace

NotificationContent notificationContent(const URLIntent& intent, int notificationId) {
    NotificationContent content;
    content.notificationId = notificationId;
    QStringList lines;
    for (const auto& part : {intent.title, intent.description}) {
        if (part && !part->trimmed().isEmpty()) {
            lines.append(*part);
        }
    }
    lines.append(intent.url);
    content.text = lines.join(u'\n');
    if (visibility().value()) {
        content.buttons.append(
            {QString::fromLatin1(kFocusForkwiseAction), QStringLiteral("Focus Forkwise")});
    } else {
        content.buttons.append(
            {QString::fromLatin1(kOpenForkwiseAction), QStringLiteral("Show Forkwise")});
    }
    if (intent.selectBrowserName && !intent.selectBrowserName->isEmpty()) {
        content.buttons.append({QString::fromLatin1(kOpenUrlAction),
                                QStringLiteral("Open in ") + *intent.selectBrowserName});
    }
    content.payload = KvPayloadCodec::encode({
        {QStringLiteral("urlId"), QString::number(intent.id)},
        {QStringLiteral("notificationId"), QString::number(notificationId)},
    });
    return content;
}

NotificationService::NotificationService(NotificationEventQueue& events, EventClock& clock,
                                         QObject* parent)
    : QObject(parent), m_events(events), m_clock(clock) {}

NotificationService::~NotificationService() {
    if (!m_connectionName.isEmpty()) {
        dropConnection();
    }
}

void NotificationService::initialize() {
    QString ignored;
    ensureConnected(&ignored);
}

bool NotificationService::ensureConnected(QString* error) {
    const QString address = sessionBusAddress();
    if (!m_connectionName.isEmpty()) {
        if (address == m_address && QDBusConnection(m_connectionName).isConnected()) {
            return true;
        }
        dropConnection();
        m_capabilities.reset();
        m_sent.clear();
        m_early.clear();
    }
    if (address.isEmpty()) {
        *error = QStringLiteral("no session bus (DBUS_SESSION_BUS_ADDRESS is not set)");
        return false;
    }
    // Connection names are the process's: each service and each reconnection has its own.
    static std::atomic<int> generation{0};
    const QString name = QStringLiteral("forkwise-notifications-%1").arg(++generation);
    QDBusConnection connection = QDBusConnection::connectToBus(address, name);
    if (!connection.isConnected()) {
        const QString reason = connection.lastError().message();
        *error = QStringLiteral("cannot reach the session bus at %1%2")
                     .arg(address, reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
        QDBusConnection::disconnectFromBus(name);
        return false;
    }
    // The responses are subscribed before the first Notify goes out: a server may answer
    // before a later subscription would be in place. Tying them to the service's name makes
    // the bus deliver only what the notification server itself sends.
    subscribe(connection, true);
    // A notification server that restarts may offer other capabilities and reuses ids.
    m_ownerWatcher = new QDBusServiceWatcher(QString::fromLatin1(kService), connection,
                                             QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_ownerWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this, name]() {
        if (name == m_connectionName) {
            m_capabilities.reset();
            m_sent.clear();
        }
    });
    m_connectionName = name;
    m_address = address;
    return true;
}

void NotificationService::subscribe(QDBusConnection& connection, bool on) {
    const auto signal = [&](const QString& name, const char* slot) {
        if (on) {
            connection.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                               QString::fromLatin1(kInterface), name, this, slot);
        } else {
            connection.disconnect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                  QString::fromLatin1(kInterface), name, this, slot);
        }
    };
    signal(QStringLiteral("ActionInvoked"), SLOT(onActionInvoked(uint, QString)));
    signal(QStringLiteral("NotificationClosed"), SLOT(onNotificationClosed(uint, uint)));
}

void NotificationService::dropConnection() {
    // Calls still in flight keep the old connection open for a while; it must not deliver
    // responses any more.
    QDBusConnection old(m_connectionName);
    subscribe(old, false);
    delete m_ownerWatcher;
    m_ownerWatcher = nullptr;
    QDBusConnection::disconnectFromBus(m_connectionName);
    m_connectionName.clear();
}

void NotificationService::showNotification(const URLIntent& intent, int notificationId) {
    m_notificationQueue.push_back({intent, notificationId});
    while (m_notificationQueue.size() > kMaxWaitingNotifications) {
        const Request dropped = std::move(m_notificationQueue.front());
        m_notificationQueue.pop_front();
        notificationError(
            QStringLiteral("more than %1 notifications waiting; dropped the one for %2")
                .arg(kMaxWaitingNotifications)
                .arg(dropped.intent.url));
        emit notificationFinished(dropped.notificationId, false);
    }
    if (!m_processing) {
        m_processing = true;
        QTimer::singleShot(0, this, &NotificationService::sendNext);
    }
}

void NotificationService::sendNext() {
    if (m_notificationQueue.empty()) {
        m_processing = false;
        return;
    }
    const Request request = std::move(m_notificationQueue.front());
    m_notificationQueue.pop_front();
    _sendNotification(request, [this, id = request.notificationId](bool shown) {
        emit notificationFinished(id, shown);
        // Read now, so a change made while the loop runs applies from the next pause on.
        const NotificationSettings settings = notificationSettingsNotifier().value();
        const auto pause =
            settings.debounceEnabled ? settings.debounceDelay : std::chrono::milliseconds(0);
        m_clock.singleShot(pause, this, [this]() { sendNext(); });
    });
}

void NotificationService::fail(const QString& error, std::function<void(bool)>& done) {
    notificationError(error);
    done(false);
}

void NotificationService::_sendNotification(const Request& request,
                                            std::function<void(bool)> done) {
    QString error;
    if (!ensureConnected(&error)) {
        fail(error, done);
        return;
    }
    auto afterImage = [this, request, done](const QString& imagePath) mutable {
        withCapabilities([this, request, imagePath, done](std::optional<QString> error) mutable {
            if (error) {
                fail(*error, done);
                return;
            }
            notify(request, imagePath, std::move(done));
        });
    };
    if (request.intent.image && !request.intent.image->isEmpty()) {
        ImageCache::get(
            *request.intent.image, this,
            [afterImage](const ImageCache::Result& image) mutable {
                // The link matters more than its picture: without one, the notification
                // still goes out.
                if (!image.error.isEmpty()) {
                    notificationError(image.error);
                }
                afterImage(image.path);
            },
            m_imageLimits);
        return;
    }
    afterImage(QString());
}

void NotificationService::withCapabilities(std::function<void(std::optional<QString>)> next) {
    if (m_capabilities) {
        next(std::nullopt);
        return;
    }
    QDBusConnection connection(m_connectionName);
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
        QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(
        connection.asyncCall(call, static_cast<int>(m_callTimeout.count())), this);
    const QString name = m_connectionName;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, name, next = std::move(next)]() {
                watcher->deleteLater();
                const QDBusPendingReply<QStringList> reply = *watcher;
                if (reply.isError()) {
                    next(reply.error().message());
                    return;
                }
                if (name == m_connectionName) {
                    m_capabilities = reply.value();
                }
                next(std::nullopt);
            });
}

void NotificationService::notify(const Request& request, const QString& imagePath,
                                 std::function<void(bool)> done) {
    const NotificationContent content = notificationContent(request.intent, request.notificationId);
    const QStringList capabilities = m_capabilities.value_or(QStringList());

    QStringList actions;
    if (capabilities.contains(QStringLiteral("actions"))) {
        // "default" is the click on the body; servers do not show it as a button.
        actions << QString::fromLatin1(kBodyClickAction) << QStringLiteral("Show Forkwise");
        for (const NotificationButton& button : content.buttons) {
            actions << button.id << button.label;
        }
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("forkwise"));
    if (!imagePath.isEmpty()) {
        hints.insert(QStringLiteral("image-path"), QUrl::fromLocalFile(imagePath).toString());
    }
    // Page titles are text, not markup: where the server reads markup, it must see them as text.
    const QString body = capabilities.contains(QStringLiteral("body-markup"))
                             ? escapeMarkup(content.text)
                             : content.text;

    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kInterface), QStringLiteral("Notify"));
    // The icon by its theme name, as the menu entry names it.
    call << QStringLiteral("Forkwise") << uint(0) << QStringLiteral("forkwise")
         << QStringLiteral("Forkwise") << body << actions << hints << int(-1);
    QDBusConnection connection(m_connectionName);
    auto* watcher = new QDBusPendingCallWatcher(
        connection.asyncCall(call, static_cast<int>(m_callTimeout.count())), this);
    ++m_notifyCallsInFlight;
    Sent sent{request.notificationId, content.payload, request.intent.url};
    const QString name = m_connectionName;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, name, sent, done = std::move(done)]() mutable {
                watcher->deleteLater();
                --m_notifyCallsInFlight;
                const QDBusPendingReply<uint> reply = *watcher;
                if (reply.isError()) {
                    fail(reply.error().message(), done);
                    return;
                }
                if (name == m_connectionName) {
                    const uint id = reply.value();
                    m_sent.insert(id, sent);
                    while (m_sent.size() > kRememberedNotifications) {
                        m_sent.erase(m_sent.begin());
                    }
                    auto early = std::exchange(m_early, {});
                    for (const Early& response : early) {
                        if (response.id == id) {
                            publish(id, response.actionKey, response.closeReason);
                        } else if (m_notifyCallsInFlight > 0) {
                            m_early.push_back(response);
                        }
                    }
                }
                done(true);
            });
}

NotificationEventQueueItem NotificationService::itemFor(const Sent& sent) const {
    NotificationEventQueueItem item;
    item.notificationId = sent.notificationId;
    item.url = sent.url;
    if (const auto entries = KvPayloadCodec::decode(sent.payload)) {
        for (const auto& [key, value] : *entries) {
            item.payload.insert(key, value);
        }
    }
    bool ok = false;
    const qint64 urlId = item.payload.value(QStringLiteral("urlId")).toLongLong(&ok);
    if (ok && urlId != kNotStoredId) {
        item.urlId = urlId;
    }
    const int notificationId = item.payload.value(QStringLiteral("notificationId")).toInt(&ok);
    if (ok) {
        item.notificationId = notificationId;
    }
    return item;
}

void NotificationService::onActionInvoked(uint id, const QString& actionKey) {
    publish(id, actionKey, std::nullopt);
}

void NotificationService::onNotificationClosed(uint id, uint reason) {
    publish(id, QString(), reason);
}

void NotificationService::publish(uint id, const QString& actionKey,
                                  std::optional<uint> closeReason) {
    // Every client on the bus hears every response; only our own notifications count.
    const auto found = m_sent.constFind(id);
    if (found == m_sent.constEnd()) {
        // A server may answer before its reply to Notify has reached us.
        if (m_notifyCallsInFlight > 0 && m_early.size() < 64) {
            m_early.push_back({id, actionKey, closeReason});
        }
        return;
    }
    NotificationEventQueueItem item = itemFor(*found);
    if (closeReason) {
        // Some servers report the closing before the action that caused it, so the entry
        // stays until it ages out of the remembered set.
        item.closed = true;
        item.closeReason = *closeReason;
    } else {
        item.actionId = actionKey;
        if (actionKey != QString::fromLatin1(kBodyClickAction)) {
            // A button acts once; the notification has done its job.
            QDBusMessage close = QDBusMessage::createMethodCall(
                QString::fromLatin1(kService), QString::fromLatin1(kPath),
                QString::fromLatin1(kInterface), QStringLiteral("CloseNotification"));
            close << id;
            QDBusConnection(m_connectionName).asyncCall(close);
        }
    }
    m_events.queue.publish(item);
}

}  // namespace fw
