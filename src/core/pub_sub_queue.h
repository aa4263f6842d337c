#pragma once

#include "core/broadcast_controller.h"
#include "core/subscription.h"

#include <algorithm>
#include <vector>

namespace fw {

// A channel that holds values published while nobody listens and hands them all to the
// first subscriber, newest first. Later values go to every subscriber in publishing order.
template <typename T>
class PubSubQueue {
public:
    using Controller = detail::BroadcastController<T>;

    void publish(const T& value) {
        if (m_controllers.empty()) {
            m_buffer.push_back(value);
            return;
        }
        const auto controllers = m_controllers;  // a delivery may not change the list we walk
        for (const auto& controller : controllers) {
            controller->add(value);
        }
    }

    // `callback` runs on `context`'s thread for each value; the subscription ends with the
    // returned handle or with `context`.
    [[nodiscard]] Subscription subscribe(QObject* context, typename Controller::Callback callback) {
        auto controller = std::make_shared<Controller>(context, std::move(callback));
        m_controllers.push_back(controller);
        while (controller->listening() && !m_buffer.empty()) {
            T value = std::move(m_buffer.back());
            m_buffer.pop_back();
            controller->add(value);
        }
        return Subscription([this, controller]() {
            controller->stop();
            std::erase(m_controllers, controller);
        });
    }

    std::size_t bufferedCount() const { return m_buffer.size(); }
    std::size_t subscriberCount() const { return m_controllers.size(); }

private:
    std::vector<T> m_buffer;
    std::vector<std::shared_ptr<Controller>> m_controllers;
};

}  // namespace fw
