#include "ui/alert_label.h"

#include "ui/accessible_label.h"
#include "ui/focus_ring.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStylePainter>

namespace fw {

AlertLabel::AlertLabel(const QString& text, QWidget* parent, Tone tone)
    : QLabel(text, parent), m_tone(tone) {
    installAccessibleLabelRole<AlertLabel, QAccessible::AlertMessage>();
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setFrameShape(QFrame::StyledPanel);
    setMargin(6);
    setAutoFillBackground(true);
    applyColours();
}

void AlertLabel::setActivatable(bool activatable) {
    m_activatable = activatable;
    updateFocusPolicy();
    if (activatable) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
}

void AlertLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the label does not count, so a press can be called off by dragging away.
    if (m_activatable && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint())) {
        emit activated();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void AlertLabel::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (m_activatable && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        emit activated();
        return;
    }
    QLabel::keyPressEvent(event);
}

void AlertLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // The look may change while the warning is up (the dark-mode toggle).
    if (event->type() == QEvent::ApplicationPaletteChange ||
        event->type() == QEvent::PaletteChange) {
        applyColours();
    }
}

void AlertLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    QStylePainter painter(this);
    drawFocusRing(painter, *this);
}

void AlertLabel::updateFocusPolicy() {
    // A label that can take the focus lays its text out as a document when it is polished,
    // shown or not; a warning hidden until it is needed does not pay for that in the first
    // layout of the window that holds it. A hidden widget is never focused, so it loses
    // nothing.
    setFocusPolicy(m_activatable && !isHidden() ? Qt::StrongFocus : Qt::NoFocus);
}

void AlertLabel::showEvent(QShowEvent* event) {
    updateFocusPolicy();
    QLabel::showEvent(event);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void AlertLabel::applyColours() {
    // From the application's palette, not our own: ours holds the previous look's colours.
    const QPalette application = QApplication::palette();
    const CardColors colours =
        m_tone == Tone::error ? errorColors(application) : warningColors(application);
    QPalette own = palette();
    if (own.color(QPalette::Window) == colours.background &&
        own.color(QPalette::WindowText) == colours.text) {
        return;  // also ends the palette change this very call sets off
    }
    own.setColor(QPalette::Window, colours.background);
    own.setColor(QPalette::WindowText, colours.text);
    setPalette(own);
}

}  // namespace fw
