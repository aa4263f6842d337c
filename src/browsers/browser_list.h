#pragma once

#include "browsers/browser.h"
#include "core/pub_sub_replay.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace fw {

// The process-wide list of installed browsers. Discovery runs on a worker thread at the first
// subscription and on every refresh; its result is published on the UI thread to every
// subscriber, and replayed to later ones.
class BrowsersPubSubReplay {
public:
    using Discover = std::function<std::vector<Browser>()>;
    using Callback = std::function<void(const std::vector<Browser>&)>;

    static BrowsersPubSubReplay& instance();

    // `discover` runs on a worker thread; it may throw, and then nothing is published.
    explicit BrowsersPubSubReplay(Discover discover);
    ~BrowsersPubSubReplay();

    [[nodiscard]] Subscription subscribe(QObject* context, Callback callback);
    // Publishes an empty list at once, then the result of a new discovery.
    void refresh();
    // Publishes the result of a discovery (never the empty placeholder of a refresh).
    void publishDiscovered(const std::vector<Browser>& browsers);
    // The result of the first discovery that succeeded; none before it.
    const std::optional<std::vector<Browser>>& firstDiscovered() const { return m_firstDiscovered; }

    PubSubReplay<std::vector<Browser>>& channel() { return m_channel; }

private:
    void startDiscovery();

    Discover m_discover;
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
