#pragma once

#include "core/event_clock.h"
#include "intents/image_cache.h"
#include "intents/notification_event_queue.h"
#include "intents/url_intent.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QDBusConnection;
class QDBusServiceWatcher;

namespace fw {

// One button of a notification.
struct NotificationButton {
    QString id;
    QString label;
    bool operator==(const NotificationButton&) const = default;
};

// Everything a notification about one intent shows and carries.
struct NotificationContent {
    int notificationId = 0;
    QString text;  // title, description and url, one per line; absent parts left out
    QList<NotificationButton> buttons;
    QString payload;  // KvPayloadCodec: urlId, notificationId
};

// Built from the intent, the main window's visibility and the selected browser.
NotificationContent notificationContent(const URLIntent& intent, int notificationId);

// Desktop notifications through org.freedesktop.Notifications on the session bus. Requests are
// sent one at a time, in the order they were made, with the configured spacing after each; at
// most 50 wait, and a newer one pushes the oldest waiting one out. Responses are published on
// NotificationEventQueue. The service never fails its caller: a notification that cannot be
// shown, or is dropped, costs one console line, "Notification error " and why; so does a
// picture that cannot be loaded, and the notification then goes out without it.
class NotificationService : public QObject {
    Q_OBJECT
public:
    // Responses go to `events`; the spacing between notifications is waited for on `clock`.
    explicit NotificationService(NotificationEventQueue& events,
                                 EventClock& clock = EventClock::system(),
                                 QObject* parent = nullptr);
    ~NotificationService() override;

    // Connects to the session bus and subscribes to the responses before anything is shown, so
    // that a server that answers at once is not missed. Called again before every notification,
    // it reconnects only when the bus went away or its address changed.
    void initialize();
    bool ensureConnected(QString* error);

    // Queues a notification about (a copy of) `intent`; returns at once. When that makes more
    // than 50 wait, the oldest waiting one is dropped (and reported as finished, not shown).
    void showNotification(const URLIntent& intent, int notificationId);

    bool processing() const { return m_processing; }

    // Knobs for tests; the defaults suit the desktop.
    void setImageLimits(const ImageCache::Limits& limits) { m_imageLimits = limits; }
    void setCallTimeout(std::chrono::milliseconds timeout) { m_callTimeout = timeout; }

signals:
    // After each request, whether it reached the desktop or failed or was dropped.
    void notificationFinished(int notificationId, bool shown);

private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    struct Request {
        URLIntent intent;
        int notificationId = 0;
    };
    struct Sent {
        int notificationId = 0;
        QString payload;
        QString url;
    };

    void sendNext();
    void _sendNotification(const Request& request, std::function<void(bool)> done);
    void withCapabilities(std::function<void(std::optional<QString> error)> next);
    void notify(const Request& request, const QString& imagePath, std::function<void(bool)> done);
    void fail(const QString& error, std::function<void(bool)>& done);
    NotificationEventQueueItem itemFor(const Sent& sent) const;
    void subscribe(QDBusConnection& connection, bool on);
    void dropConnection();
    void publish(uint id, const QString& actionKey, std::optional<uint> closeReason);

    NotificationEventQueue& m_events;
    EventClock& m_clock;
    std::deque<Request> m_notificationQueue;
    bool m_processing = false;

    QString m_connectionName;
    QDBusServiceWatcher* m_ownerWatcher = nullptr;
    QString m_address;
    std::optional<QStringList> m_capabilities;  // of the current connection's server
    QMap<uint, Sent> m_sent;                    // by the desktop's notification id
    // Responses that arrived while a Notify call was still waiting for its id.
    struct Early {
        uint id = 0;
        QString actionKey;
        std::optional<uint> closeReason;
    };
    std::vector<Early> m_early;
    int m_notifyCallsInFlight = 0;

    ImageCache::Limits m_imageLimits;
    std::chrono::milliseconds m_callTimeout{10000};
};

}  // namespace fw
