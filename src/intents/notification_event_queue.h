#pragma once

#include "core/pub_sub_queue.h"

#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>

namespace fw {

// Action ids of a notification's buttons, and of a click on its body.
inline constexpr auto kFocusForkwiseAction = "focusForkwise";
inline constexpr auto kOpenForkwiseAction = "openForkwise";
inline constexpr auto kOpenUrlAction = "openUrl";
inline constexpr auto kBodyClickAction = "default";

// A response of the desktop to one of our notifications: a button, a click on the body, or
// the notification going away.
struct NotificationEventQueueItem {
    int notificationId = 0;
    QString actionId;                // empty when `closed`
    QMap<QString, QString> payload;  // the decoded payload the notification carried
    // The stored intent the notification was raised for; none when the link was not stored
    // yet when the notification was built.
    std::optional<std::int64_t> urlId;
    QString url;  // the link the notification was raised for
    bool closed = false;
    uint closeReason = 0;  // as the desktop reports it: 1 expired, 2 dismissed, 3 closed by us
};

class NotificationEventQueue {
public:
    static NotificationEventQueue& _singleton();
    PubSubQueue<NotificationEventQueueItem> queue;
};

}  // namespace fw
