#pragma once

#include "core/event_clock.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <tuple>
#include <vector>

namespace fw::test {

// An event clock that stands still until the test moves it. A wait of no time is run on the
// next turn of the event loop, as with a timer.
class FakeEventClock final : public EventClock {
public:
    void singleShot(std::chrono::milliseconds delay, QObject* context,
                    std::function<void()> work) override {
        if (delay <= std::chrono::milliseconds(0)) {
            QTimer::singleShot(0, context, std::move(work));
            return;
        }
        m_waiting.push_back(
            {m_now + delay, m_sequence++, QPointer<QObject>(context), std::move(work)});
    }

    // Moves the clock on by `step` and runs every wait that has ended, earliest first.
    void advance(std::chrono::milliseconds step) {
        m_now += step;
        for (;;) {
            auto due = std::min_element(
                m_waiting.begin(), m_waiting.end(), [](const Waiting& a, const Waiting& b) {
                    return std::tie(a.at, a.sequence) < std::tie(b.at, b.sequence);
                });
            if (due == m_waiting.end() || due->at > m_now) {
                return;
            }
            Waiting ready = std::move(*due);
            m_waiting.erase(due);
            if (ready.context) {
                ready.work();
            }
        }
    }

    // How many waits have not ended yet.
    std::size_t waiting() const { return m_waiting.size(); }
    std::chrono::milliseconds now() const { return m_now; }

private:
    struct Waiting {
        std::chrono::milliseconds at;
        long sequence = 0;
        QPointer<QObject> context;
        std::function<void()> work;
    };
    std::chrono::milliseconds m_now{0};
    long m_sequence = 0;
    std::vector<Waiting> m_waiting;
};

}  // namespace fw::test
