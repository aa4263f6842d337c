/*
 * Holds a callback and runs it at most once, on cancel() or at destruction. Moving hands the
 * callback on.
 */
#pragma once

#include <functional>
#include <utility>

namespace fw {

// Owns one listener registration; cancelling (or destroying) it removes the listener.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    // A moved-from std::function may still hold something; exchange empties it, so the source's
    // destructor cancels nothing.
    Subscription(Subscription&& other) noexcept : m_cancel(std::exchange(other.m_cancel, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            m_cancel = std::exchange(other.m_cancel, {});
        }
        return *this;
    }
    ~Subscription() { cancel(); }

    void cancel() {
        // Emptied before the call, so a nested cancel() finds nothing to run.
        if (auto cancel = std::exchange(m_cancel, {})) {
            cancel();
        }
    }
    bool active() const { return static_cast<bool>(m_cancel); }

private:
    std::function<void()> m_cancel;
};

}  // namespace fw
