#pragma once

#include "core/pub_sub_queue.h"

#include <QMap>
#include <QString>

namespace fw {

// A response of the desktop notification service: which notification, which button (empty for
// a click on the body or a close), and the payload the notification carried.
struct NotificationEventQueueItem {
    int notificationId = 0;
    QString actionId;
    QMap<QString, QString> payload;
    bool closed = false;
};

class NotificationEventQueue {
public:
    static NotificationEventQueue& _singleton();
    PubSubQueue<NotificationEventQueueItem> queue;
};

}  // namespace fw
