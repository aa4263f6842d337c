#pragma once

#include "core/subscription.h"

#include <functional>
#include <map>
#include <utility>

namespace fw {

// A process-wide holder of one value that tells its listeners, synchronously, each time the
// value is replaced.
template <typename T>
class ValueNotifier {
public:
    using Listener = std::function<void(const T&)>;

    explicit ValueNotifier(T initial = T{}) : m_value(std::move(initial)) {}
    ValueNotifier(const ValueNotifier&) = delete;
    ValueNotifier& operator=(const ValueNotifier&) = delete;

    const T& value() const { return m_value; }

    void setValue(T value) {
        m_value = std::move(value);
        const auto listeners = m_listeners;  // a listener may unsubscribe itself
        for (const auto& [id, listener] : listeners) {
            if (m_listeners.count(id)) {
                listener(m_value);
            }
        }
    }

    [[nodiscard]] Subscription listen(Listener listener) {
        const int id = m_nextId++;
        m_listeners.emplace(id, std::move(listener));
        return Subscription([this, id]() { m_listeners.erase(id); });
    }

private:
    T m_value;
    std::map<int, Listener> m_listeners;
    int m_nextId = 0;
};

}  // namespace fw
