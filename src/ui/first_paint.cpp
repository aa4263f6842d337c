/*
 * Puts work off with a helper object, owned by the widget, that filters the widget's events. The
 * first paint queues the work with a zero timer, an optional deadline timer can get there first,
 * and whichever comes first runs it and deletes the helper.
 */
#include "ui/first_paint.h"

#include "core/console.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <utility>

namespace fw {

namespace {

class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget* window, std::function<void()> work,
                    std::optional<std::chrono::milliseconds> latest)
        : QObject(window), m_work(std::move(work)) {
        window->installEventFilter(this);
        if (latest) {
            m_deadline.setSingleShot(true);
            connect(&m_deadline, &QTimer::timeout, this, &AfterFirstPaint::run);
            m_deadline.start(*latest);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched == parent()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, &AfterFirstPaint::run);
        }
        return false;
    }

private:
    void run() {
        // Both the deadline and the queued call can arrive before the helper is deleted; the
        // second finds the work taken.
        if (!m_work) {
            return;
        }
        m_deadline.stop();
        try {
            // Emptied before the call, so work that spins the event loop cannot start itself
            // again.
            std::exchange(m_work, {})();
        } catch (const std::exception& error) {
            consoleError(error);
        }
        deleteLater();
    }

    std::function<void()> m_work;
    QTimer m_deadline;
};

}  // namespace

void runAfterFirstPaint(QWidget* window, std::function<void()> work,
                        std::chrono::milliseconds latest) {
    new AfterFirstPaint(window, std::move(work), latest);
}

void runAfterFirstPaint(QWidget* widget, std::function<void()> work) {
    new AfterFirstPaint(widget, std::move(work), std::nullopt);
}

}  // namespace fw
