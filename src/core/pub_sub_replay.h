#pragma once

#include "core/broadcast_controller.h"
#include "core/subscription.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace fw {

// A channel that keeps its latest value and replays it to each new subscriber. It can fill
// itself on first demand: the initializer runs once, when the first subscriber finds no value.
template <typename T>
class PubSubReplay {
public:
    using Controller = detail::BroadcastController<T>;
    using Initializer = std::function<void(PubSubReplay&)>;

    explicit PubSubReplay(Initializer initializer = {}) : m_initializer(std::move(initializer)) {}

    void publish(const T& value) {
        m_value = value;
        const auto controllers = m_controllers;
        for (const auto& controller : controllers) {
            controller->add(value);
        }
    }

    [[nodiscard]] Subscription subscribe(QObject* context, typename Controller::Callback callback) {
        auto controller = std::make_shared<Controller>(context, std::move(callback));
        m_controllers.push_back(controller);
        if (m_value) {
            controller->add(*m_value);
        } else if (m_initializer) {
            auto initializer = std::exchange(m_initializer, {});
            initializer(*this);
        }
        return Subscription([this, controller]() {
            controller->stop();
            std::erase(m_controllers, controller);
        });
    }

    const std::optional<T>& value() const { return m_value; }

private:
    std::optional<T> m_value;
    std::vector<std::shared_ptr<Controller>> m_controllers;
    Initializer m_initializer;
};

}  // namespace fw
