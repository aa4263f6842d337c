// Loaded into a Qt Widgets program with LD_PRELOAD: once the program's first window has painted
// and flushed, prints "first-paint <CLOCK_MONOTONIC ns>" on stdout. Lets a benchmark time start-up
// to the first painted window of any program alike, without the program's help.

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace {

class FirstPaintProbe : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            qApp->removeEventFilter(this);
            // The window paints its children and flushes before the event loop runs this.
            QTimer::singleShot(0, this, []() {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::printf("first-paint %lld\n",
                            static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                std::fflush(stdout);
            });
        }
        return false;
    }
};

void installProbe() {
    qApp->installEventFilter(new FirstPaintProbe(qApp));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
