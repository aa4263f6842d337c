// Loaded into a Qt Widgets program with LD_PRELOAD: prints "loaded <CLOCK_MONOTONIC ns>" on stdout
// once the program and its libraries are loaded and linked, just before main() starts, and
// "first-paint <ns>" once its first window (not a tray icon) has painted and flushed. Lets a
// benchmark time start-up to the first painted window of any program alike, without the
// program's help.

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace {

long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Runs after the loader has mapped and linked every library, with the initialisers of the
// libraries this one needs (Qt's); the program's own follow.
__attribute__((constructor)) void sayLoaded() {
    std::printf("loaded %lld\n", monotonicNs());
    std::fflush(stdout);
}

class FirstPaintProbe : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A tray icon embedded in an X tray is a small window of its own, painted as early as
        // the program's window or earlier; what counts is the program's window.
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow() &&
            !watched->inherits("QSystemTrayIconSys")) {
            qApp->removeEventFilter(this);
            // The window paints its children and flushes before the event loop runs this.
            QTimer::singleShot(0, this, []() {
                std::printf("first-paint %lld\n", monotonicNs());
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
