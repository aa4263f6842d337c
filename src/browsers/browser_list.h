#pragma once

#include "browsers/browser.h"
#include "core/pub_sub_replay.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThreadPool;

namespace fw {

// Whether a discovery is under way and how the latest one ended.
struct DiscoveryStatus {
    bool running = false;
    // What the latest finished discovery failed with; none when it succeeded (or none ended).
    std::optional<QString> error;

    bool operator==(const DiscoveryStatus&) const = default;
};

// The process-wide list of installed browsers. Discovery runs on a worker thread at the first
// subscription and on every refresh; its result is published on the UI thread to every
// subscriber, and replayed to later ones. A failed discovery publishes no list: screens learn
// of it, and of a discovery under way, from the status.
class BrowsersPubSubReplay {
public:
    using Discover = std::function<std::vector<Browser>()>;
    using Callback = std::function<void(const std::vector<Browser>&)>;
    using StatusCallback = std::function<void(const DiscoveryStatus&)>;

    static BrowsersPubSubReplay& instance();

    // `discover` runs on a thread of discoveryPool(); it may throw, and then nothing is
    // published.
    explicit BrowsersPubSubReplay(Discover discover);
    ~BrowsersPubSubReplay();

    [[nodiscard]] Subscription subscribe(QObject* context, Callback callback);
    // Delivers the current status and every change of it, in order with the lists: a
    // discovery's list comes before the status that says it ended. Starts no discovery.
    [[nodiscard]] Subscription subscribeStatus(QObject* context, StatusCallback callback);
    const DiscoveryStatus& status() const { return *m_status.value(); }
    // Publishes an empty list at once, then the result of a new discovery.
    void refresh();
    // Discovers again, keeping the current list on the screens until the new one arrives: for
    // changes the user did not ask to see. Nothing while no discovery ever ran: the first
    // subscriber starts it.
    void rediscover();
    // Publishes the result of a discovery (never the empty placeholder of a refresh).
    void publishDiscovered(const std::vector<Browser>& browsers);
    // The result of the first discovery that succeeded; none before it.
    const std::optional<std::vector<Browser>>& firstDiscovered() const { return m_firstDiscovered; }

    PubSubReplay<std::vector<Browser>>& channel() { return m_channel; }

    // The threads discoveries run on, a pool of their own: a discovery may wait long on a
    // browser's files.
    static QThreadPool& discoveryPool();

    // Keeps discoveries from starting while it lasts: one asked for meanwhile (by a subscriber,
    // a refresh) is said to be under way at once and starts on the worker when the last hold
    // ends. The main instance holds them until its window has painted, so that reading the
    // desktop's browsers does not compete with drawing it. Used on the UI thread.
    class Hold {
    public:
        explicit Hold(BrowsersPubSubReplay& browsers);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        // Ends the hold before the object goes; once is enough.
        void release();

    private:
        BrowsersPubSubReplay* m_browsers;
    };

private:
    // `emptyFirst`: publish an empty list before the discovery starts (a refresh).
    void startDiscovery(bool emptyFirst);
    void runDiscovery();
    void finishDiscovery(std::optional<QString> error);

    Discover m_discover;
    int m_running = 0;
    int m_holds = 0;
    // Discoveries asked for during a hold, not yet started.
    int m_held = 0;
    PubSubReplay<DiscoveryStatus> m_status;
    std::optional<std::vector<Browser>> m_firstDiscovered;
    PubSubReplay<std::vector<Browser>> m_channel;
    // Lives on the UI thread; results are posted to it, and die with it.
    std::unique_ptr<QObject> m_receiver;
};

// The browser list discovered first. Names of intents opened at once, from the tray or from a
// notification resolve against it for the whole run, also after the list was refreshed; the
// empty placeholder a refresh publishes never fills it.
class FirstBrowserList {
public:
    explicit FirstBrowserList(BrowsersPubSubReplay& browsers);

    // Empty until the first list arrives.
    const std::optional<std::vector<Browser>>& browsers() const { return m_browsers; }
    // Runs `use` with the list, now or once it arrives.
    void use(BrowsersPubSubReplay::Callback use);

private:
    void take(const std::vector<Browser>& list);

    std::optional<std::vector<Browser>> m_browsers;
    std::vector<BrowsersPubSubReplay::Callback> m_waiting;
    Subscription m_subscription;
};

}  // namespace fw
