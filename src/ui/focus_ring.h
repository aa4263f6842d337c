#pragma once

class QStylePainter;
class QWidget;

namespace fw {

// The style's focus frame around `widget`, drawn with `painter` while the widget has the
// keyboard focus: for controls that are only text, which draw no focus of their own, so that a
// keyboard user can tell where the focus is.
void drawFocusRing(QStylePainter& painter, const QWidget& widget);

}  // namespace fw
