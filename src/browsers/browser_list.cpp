/*
 * Runs browser discovery on a pool thread and publishes its outcome through two replaying
 * channels, one for lists and one for the status. A request counts as running at once, then goes
 * to the pool or, during a hold, waits as a count until the last hold ends. Outcomes are posted
 * back to the receiver's thread, so the counters are not touched by the worker. FirstBrowserList
 * builds on this and keeps the first successful list.
 */
#include "browsers/browser_list.h"

#include "browsers/browser_discover.h"
#include "core/console.h"
#include "core/lasting_thread_pool.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <utility>

namespace fw {

BrowsersPubSubReplay& BrowsersPubSubReplay::instance() {
    // Never deleted, so it can still be used while other static objects are destroyed at exit.
    static auto* singleton = new BrowsersPubSubReplay(&getBrowsers);
    return *singleton;
}

QThreadPool& BrowsersPubSubReplay::discoveryPool() {
    static QThreadPool& pool = newLastingThreadPool();
    return pool;
}

BrowsersPubSubReplay::BrowsersPubSubReplay(Discover discover)
    : m_discover(std::move(discover)),
      m_channel([this](PubSubReplay<std::vector<Browser>>&) { startDiscovery(false); }),
      m_receiver(std::make_unique<QObject>()) {
    // status() dereferences the channel's value, so an idle status has to be there from the start.
    m_status.publish({});
}

BrowsersPubSubReplay::~BrowsersPubSubReplay() = default;

Subscription BrowsersPubSubReplay::subscribe(QObject* context, Callback callback) {
    return m_channel.subscribe(context, std::move(callback));
}

Subscription BrowsersPubSubReplay::subscribeStatus(QObject* context, StatusCallback callback) {
    return m_status.subscribe(context, std::move(callback));
}

void BrowsersPubSubReplay::refresh() {
    startDiscovery(true);
}

void BrowsersPubSubReplay::rediscover() {
    // A failed first discovery leaves neither a list nor a running count, so the error is what
    // shows that one was tried.
    if (m_channel.value() || m_running > 0 || status().error) {
        startDiscovery(false);
    }
}

void BrowsersPubSubReplay::startDiscovery(bool emptyFirst) {
    // A count, not a flag: with two discoveries under way, the first to end leaves 1 and the
    // status still says running.
    ++m_running;
    // Said before the empty list of a refresh, so that a screen emptied by it knows that a
    // list is on its way.
    m_status.publish({true, std::nullopt});
    if (emptyFirst) {
        m_channel.publish({});
    }
    if (m_holds > 0) {
        ++m_held;
        return;
    }
    runDiscovery();
}

void BrowsersPubSubReplay::runDiscovery() {
    QPointer<QObject> receiver = m_receiver.get();
    // The task carries its own copy of the discovery function. It uses `this` only inside the
    // queued call, which Qt discards if the receiver is destroyed before delivery.
    discoveryPool().start([receiver, discover = m_discover, this]() {
        std::optional<std::vector<Browser>> browsers;
        QString error;
        try {
            browsers = discover();
        } catch (const std::exception& failure) {
            error = QString::fromUtf8(failure.what());
        }
        if (!receiver) {
            return;
        }
        QMetaObject::invokeMethod(
            receiver.data(),
            [this, browsers = std::move(browsers), error]() {
                if (browsers) {
                    publishDiscovered(*browsers);
                    finishDiscovery(std::nullopt);
                } else {
                    consoleLine(error);
                    finishDiscovery(error);
                }
            },
            Qt::QueuedConnection);
    });
}

BrowsersPubSubReplay::Hold::Hold(BrowsersPubSubReplay& browsers) : m_browsers(&browsers) {
    ++m_browsers->m_holds;
}

BrowsersPubSubReplay::Hold::~Hold() {
    release();
}

void BrowsersPubSubReplay::Hold::release() {
    // Clearing the pointer first makes a second release, such as the destructor's after an
    // explicit one, do nothing. Holds may overlap: with two, the first release lowers the count to
    // 1 and starts nothing.
    BrowsersPubSubReplay* browsers = std::exchange(m_browsers, nullptr);
    if (!browsers || --browsers->m_holds > 0) {
        return;
    }
    // Held requests were already counted and announced by startDiscovery, so only the run itself
    // is left to start.
    for (; browsers->m_held > 0; --browsers->m_held) {
        browsers->runDiscovery();
    }
}

void BrowsersPubSubReplay::finishDiscovery(std::optional<QString> error) {
    m_running = std::max(0, m_running - 1);
    m_status.publish({m_running > 0, std::move(error)});
}

void BrowsersPubSubReplay::publishDiscovered(const std::vector<Browser>& browsers) {
    // Set before publishing, because FirstBrowserList reads it while the list is being delivered.
    if (!m_firstDiscovered) {
        m_firstDiscovered = browsers;
    }
    m_channel.publish(browsers);
}

FirstBrowserList::FirstBrowserList(BrowsersPubSubReplay& browsers) {
    // With a list already there, it is copied and no subscription is made, so no discovery is
    // started from here.
    if (browsers.firstDiscovered()) {
        m_browsers = browsers.firstDiscovered();
        return;
    }
    // Every delivery is only a sign that something was published: what is taken is the first
    // discovered list, which a refresh's empty placeholder is not.
    m_subscription = browsers.subscribe(nullptr, [this, &browsers](const std::vector<Browser>&) {
        if (browsers.firstDiscovered()) {
            take(*browsers.firstDiscovered());
        }
    });
}

void FirstBrowserList::take(const std::vector<Browser>& list) {
    if (m_browsers) {
        return;
    }
    m_browsers = list;
    // Filled once: later lists (a refresh) are not taken.
    m_subscription.cancel();
    // The list is stored before the callbacks run, so one that calls use() again is served at
    // once. The exchange empties m_waiting first, so the loop walks a separate vector.
    for (auto& waiting : std::exchange(m_waiting, {})) {
        waiting(*m_browsers);
    }
}

void FirstBrowserList::use(BrowsersPubSubReplay::Callback use) {
    if (m_browsers) {
        use(*m_browsers);
    } else {
        m_waiting.push_back(std::move(use));
    }
}

}  // namespace fw
