/*
 * Postpones work until a window has painted once, or until a deadline if one is given. A helper
 * object, child of the window, watches for the paint and runs the work at most once; it dies with
 * the window, which drops work that has not run. The hold on the global thread pool is built on
 * the same helper: its work is to release a counted hold, and the last release restores the pool's
 * size.
 */
#include "ui/first_paint.h"

#include "core/console.h"

#include <QEvent>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>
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
            // The filter sees the event before the window does, so the work waits for the next
            // turn of the event loop. With this object as context, the call is dropped if the
            // window goes first.
            QTimer::singleShot(0, this, &AfterFirstPaint::run);
        }
        return false;
    }

private:
    // Both the deadline and the paint can lead here. Whichever comes second finds no work and
    // returns.
    void run() {
        if (!m_work) {
            return;
        }
        m_deadline.stop();
        try {
            // The member is emptied before the call, so work that spins the event loop cannot
            // start itself again. The callable and what it captured are destroyed when this
            // statement ends.
            std::exchange(m_work, {})();
        } catch (const std::exception& error) {
            consoleError(error);
        }
        deleteLater();
    }

    std::function<void()> m_work;
    QTimer m_deadline;
};

constexpr int kFirstPaintThreads = 2;

// The global pool's size while windows wait for their first paint. Used on the GUI thread only.
class PaintThreadsHold {
public:
    PaintThreadsHold() {
        QThreadPool* pool = QThreadPool::globalInstance();
        // Only the first hold reads the usual size; a later one would read the reduced size and
        // restore that. With a usual size of 8 the pool goes to 2, and with 1 it stays at 1.
        if (s_holds++ == 0) {
            s_usual = pool->maxThreadCount();
            pool->setMaxThreadCount(std::min(s_usual, kFirstPaintThreads));
        }
    }
    ~PaintThreadsHold() {
        if (--s_holds == 0) {
            QThreadPool::globalInstance()->setMaxThreadCount(s_usual);
        }
    }
    // A copy would be counted down on destruction without having been counted up.
    PaintThreadsHold(const PaintThreadsHold&) = delete;
    PaintThreadsHold& operator=(const PaintThreadsHold&) = delete;

private:
    static inline int s_holds = 0;
    static inline int s_usual = 0;
};

}  // namespace

void runAfterFirstPaint(QWidget* window, std::function<void()> work,
                        std::chrono::milliseconds latest) {
    new AfterFirstPaint(window, std::move(work), latest);
}

void runAfterFirstPaint(QWidget* widget, std::function<void()> work) {
    new AfterFirstPaint(widget, std::move(work), std::nullopt);
}

void holdPaintThreadsUntilFirstPaint(QWidget* window, std::chrono::milliseconds latest) {
    // Let go when the work runs, or when it is dropped unrun with the window.
    auto hold = std::make_shared<PaintThreadsHold>();
    // std::function needs a callable that can be copied and the hold cannot be, hence the shared
    // pointer. Once this function returns, the stored work is its only owner.
    new AfterFirstPaint(
        window, [hold]() mutable { hold.reset(); }, latest);
}

}  // namespace fw
