#pragma once

#include "browsers/browser.h"
#include "core/pub_sub_replay.h"

#include <QObject>

#include <functional>
#include <memory>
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

    PubSubReplay<std::vector<Browser>>& channel() { return m_channel; }

private:
    void _discover();

    Discover m_discover;
    PubSubReplay<std::vector<Browser>> m_channel;
    // Lives on the UI thread; results are posted to it, and die with it.
    std::unique_ptr<QObject> m_receiver;
};

}  // namespace fw
