/*
 * A left press records where the pointer went down, and the moves that follow either hand the drag
 * to the window manager or shift the window by hand. Two optionals carry the state between the
 * handlers: the press point alone is a press that is not yet a drag, both together are a drag done
 * here, and neither means there is nothing to move.
 */
#include "ui/title_bar.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

namespace fw {

TitleBar::TitleBar(QWidget* parent) : QWidget(parent) {}

void TitleBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressedAt = event->globalPosition().toPoint();
    m_windowAtPress.reset();
    event->accept();
}

void TitleBar::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressedAt || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    const QPoint here = event->globalPosition().toPoint();
    QWidget* frame = window();
    if (m_windowAtPress) {
        // Measured from the press, not from the previous event, so errors cannot add up: pressed
        // at (100, 10) and now at (130, 15), a window that stood at (400, 300) goes to (430, 305).
        frame->move(*m_windowAtPress + (here - *m_pressedAt));
        return;
    }
    // The move starts only past the drag distance, so that a double-click stays a double-click.
    if ((here - *m_pressedAt).manhattanLength() < QApplication::startDragDistance()) {
        return;
    }
    QWindow* handle = frame->windowHandle();
    if (handle && handle->startSystemMove()) {
        m_pressedAt.reset();  // the window manager has the pointer now
        return;
    }
    if (frame->isMaximized() || frame->isFullScreen()) {
        return;
    }
    m_windowAtPress = frame->pos();
    frame->move(*m_windowAtPress + (here - *m_pressedAt));
}

void TitleBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressedAt.reset();
        m_windowAtPress.reset();
    }
    QWidget::mouseReleaseEvent(event);
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    m_pressedAt.reset();
    m_windowAtPress.reset();
    QWidget* frame = window();
    if (frame->isMaximized()) {
        frame->showNormal();
    } else {
        frame->showMaximized();
    }
}

}  // namespace fw
