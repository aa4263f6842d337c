/*
 * Draws the style's own focus frame around a widget that has the focus, and nothing otherwise.
 */
#include "ui/focus_ring.h"

#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QWidget>

namespace fw {

void drawFocusRing(QStylePainter& painter, const QWidget& widget) {
    if (!widget.hasFocus()) {
        return;
    }
    QStyleOptionFocusRect ring;
    ring.initFrom(&widget);
    // Some styles, Fusion among them, draw the frame only with this state, so it is set even when
    // the focus came from a click.
    ring.state |= QStyle::State_KeyboardFocusChange;
    ring.backgroundColor = widget.palette().color(widget.backgroundRole());
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, ring);
}

}  // namespace fw
