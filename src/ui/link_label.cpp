#include "ui/link_label.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace fw {

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setTextFormat(Qt::PlainText);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    updateLook();
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit activated();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        emit activated();
        return;
    }
    QLabel::keyPressEvent(event);
}

void LinkLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        updateLook();
    }
}

void LinkLabel::updateLook() {
    // The text is drawn in the palette's link colour, which differs between light and dark.
    QPalette own = palette();
    const QColor link = own.color(QPalette::Link);
    if (own.color(QPalette::WindowText) != link) {
        own.setColor(QPalette::WindowText, link);
        setPalette(own);
    }
}

}  // namespace fw
