#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace fw::detail {

// One subscriber's delivery end. Values added are delivered later, on the event loop of the
// context object's thread, in the order they were added.
template <typename T>
class BroadcastController : public std::enable_shared_from_this<BroadcastController<T>> {
public:
    using Callback = std::function<void(const T&)>;

    BroadcastController(QObject* context, Callback callback)
        : m_context(context ? context : QCoreApplication::instance()),
          m_callback(std::move(callback)) {}

    void add(const T& value) {
        if (!m_listening || !m_context) {
            return;
        }
        std::weak_ptr<BroadcastController> weak = this->shared_from_this();
        QMetaObject::invokeMethod(
            m_context.data(),
            [weak, value]() {
                if (auto self = weak.lock(); self && self->m_listening) {
                    self->m_callback(value);
                }
            },
            Qt::QueuedConnection);
    }

    bool listening() const { return m_listening; }
    void stop() { m_listening = false; }

private:
    QPointer<QObject> m_context;
    Callback m_callback;
    bool m_listening = true;
};

}  // namespace fw::detail
