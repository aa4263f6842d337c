/*
 * Stores values under many keys but delivers only those of the one key fixed at construction,
 * through a BroadcastController per subscriber. A new subscriber leads either to the stored value
 * being published or to a call of the initializer, which gets the channel and the key and can
 * publish at once or later. Delivery is queued on an event loop, so no callback runs inside
 * publish() or subscribe(). Nothing here is locked.
 */
#pragma once

#include "core/broadcast_controller.h"
#include "core/subscription.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace fw {

// A channel that keeps the latest value per key and replays the value of its own key.
// As long as its key has no value, every new subscriber asks the initializer for one.
template <typename K, typename V>
class SingleKeyedPubSubReplay {
public:
    using Controller = detail::BroadcastController<V>;
    using Initializer = std::function<void(SingleKeyedPubSubReplay&, const K&)>;

    SingleKeyedPubSubReplay(K key, Initializer initializer)
        : m_key(std::move(key)), m_initializer(std::move(initializer)) {}

    void publish(const V& value, const std::optional<K>& keyCheck = std::nullopt,
                 const std::shared_ptr<Controller>& singleTarget = nullptr) {
        // A value for another key is only stored: subscribers hear nothing, but valueFor() can
        // return it.
        if (keyCheck && *keyCheck != m_key) {
            m_values.insert_or_assign(*keyCheck, value);
            return;
        }
        m_values.insert_or_assign(m_key, value);
        if (singleTarget) {
            singleTarget->add(value);
        }
        const auto controllers = m_controllers;
        for (const auto& controller : controllers) {
            controller->add(value);
        }
    }

    [[nodiscard]] Subscription subscribe(QObject* context, typename Controller::Callback callback) {
        auto controller = std::make_shared<Controller>(context, std::move(callback));
        // Registered before the initializer may run, so that a value it publishes at once reaches
        // this subscriber too.
        m_controllers.push_back(controller);
        _checkAndInitialize(controller);
        // The handle's function uses the channel through `this`, so the channel must still exist
        // when it runs.
        return Subscription([this, controller]() {
            controller->stop();
            std::erase(m_controllers, controller);
        });
    }

    const K& key() const { return m_key; }
    std::optional<V> valueFor(const K& key) const {
        auto it = m_values.find(key);
        return it == m_values.end() ? std::nullopt : std::optional<V>(it->second);
    }

private:
    void _checkAndInitialize(const std::shared_ptr<Controller>& controller) {
        if (auto it = m_values.find(m_key); it != m_values.end()) {
            const V value = it->second;
            publish(value, m_key, controller);
        } else if (m_initializer) {
            m_initializer(*this, m_key);
        }
    }

    std::map<K, V> m_values;
    K m_key;
    std::vector<std::shared_ptr<Controller>> m_controllers;
    Initializer m_initializer;
};

}  // namespace fw
