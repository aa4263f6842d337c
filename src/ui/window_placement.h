#pragma once

#include <QRect>

class QScreen;
class QWidget;

namespace fw {

// How far each further Open Link window opens down and to the right of the one before.
inline constexpr int kCascadeStep = 32;

// Where a window of `size` opens on a screen whose free area (without panels and docks) is
// `available`: centred, `cascade` steps down and to the right, and always whole on that area.
// A window larger than the area is made to fit it; a cascade that would leave the area starts
// again from the centre.
QRect cascadedGeometry(const QRect& available, const QSize& size, int cascade);

// Shrinks `size` to what fits on `available`.
QSize fittedSize(const QRect& available, const QSize& size);

// The screen a new window opens on: the one under the pointer where the platform tells where
// the pointer is (X11), else the primary screen; nullptr without a screen.
QScreen* screenForNewWindow();

// Places a top-level window as cascadedGeometry() says, on screenForNewWindow().
void placeNewWindow(QWidget& window, int cascade);

}  // namespace fw
