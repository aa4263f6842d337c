#include "ui/window_placement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace fw {

QSize fittedSize(const QRect& available, const QSize& size) {
    return size.boundedTo(available.size());
}

QRect cascadedGeometry(const QRect& available, const QSize& size, int cascade) {
    QRect placed(QPoint(), fittedSize(available, size));
    placed.moveCenter(available.center());
    // The steps that still keep the window whole; further windows go round again.
    const int room =
        std::min(available.right() - placed.right(), available.bottom() - placed.bottom());
    const int steps = room / kCascadeStep + 1;
    placed.translate(QPoint(kCascadeStep, kCascadeStep) * (std::max(cascade, 0) % steps));
    return placed;
}

QScreen* screenForNewWindow() {
    // Wayland tells no program where the pointer is: there the compositor places the window.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (QScreen* underPointer = QGuiApplication::screenAt(QCursor::pos())) {
            return underPointer;
        }
    }
    return QGuiApplication::primaryScreen();
}

void placeNewWindow(QWidget& window, int cascade) {
    const QScreen* screen = screenForNewWindow();
    if (!screen) {
        return;
    }
    const QRect placed = cascadedGeometry(screen->availableGeometry(), window.size(), cascade);
    window.resize(placed.size());
    window.move(placed.topLeft());
}

}  // namespace fw
