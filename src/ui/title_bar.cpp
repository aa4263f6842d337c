/*
 * A title bar drawn by the program: it moves its window by dragging, maximises or restores it on a
 * double-click, and can hold minimise and maximise buttons. A press stores where the pointer was,
 * and moves past the drag distance hand the drag to the window system or, failing that, move the
 * window by hand. An event filter on the window keeps the maximise button in step with its state.
 */
#include "ui/title_bar.h"

#include <QApplication>
#include <QBoxLayout>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>
#include <QWindow>

namespace fw {

namespace {
QToolButton* windowButton(QStyle::StandardPixmap icon, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAutoRaise(true);
    return button;
}
}  // namespace

TitleBar::TitleBar(QWidget* parent) : QWidget(parent) {}

// The buttons are optional: until this has run, m_maximise is null and updateMaximiseButton does
// nothing.
void TitleBar::addWindowButtons(QBoxLayout& row) {
    m_minimise = windowButton(QStyle::SP_TitleBarMinButton, QStringLiteral("Minimise"), this);
    connect(m_minimise, &QToolButton::clicked, this, [this]() { window()->showMinimized(); });
    row.addWidget(m_minimise);
    m_maximise = windowButton(QStyle::SP_TitleBarMaxButton, QStringLiteral("Maximise"), this);
    connect(m_maximise, &QToolButton::clicked, this, &TitleBar::toggleMaximised);
    row.addWidget(m_maximise);
    updateMaximiseButton();
}

void TitleBar::toggleMaximised() {
    QWidget* frame = window();
    if (frame->isMaximized()) {
        frame->showNormal();
    } else {
        frame->showMaximized();
    }
    updateMaximiseButton();
}

void TitleBar::updateMaximiseButton() {
    if (!m_maximise) {
        return;
    }
    const bool maximised = window()->isMaximized();
    const QString name = maximised ? QStringLiteral("Restore") : QStringLiteral("Maximise");
    m_maximise->setIcon(style()->standardIcon(maximised ? QStyle::SP_TitleBarNormalButton
                                                        : QStyle::SP_TitleBarMaxButton));
    m_maximise->setToolTip(name);
    m_maximise->setAccessibleName(name);
}

void TitleBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window's state also changes from outside (the window manager's keys, a
    // double-click): the button follows it. The bar may have moved to another window.
    if (window() != m_watchedWindow) {
        if (m_watchedWindow) {
            m_watchedWindow->removeEventFilter(this);
        }
        // The filter is moved from the old window to the new one, so that only the current
        // window's state changes reach the button.
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    updateMaximiseButton();
}

// Only looks on: the event goes on to the window as usual.
bool TitleBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange) {
        updateMaximiseButton();
    }
    return QWidget::eventFilter(watched, event);
}

void TitleBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressedAt = event->globalPosition().toPoint();
    // An empty m_windowAtPress means that no move by hand is under way yet.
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
        // Counted from the press, not from the last event, so no error builds up: pressed at (100,
        // 20) with the window at (200, 50), a pointer at (110, 25) puts it at (210, 55).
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
    // A window filling the screen is not moved by hand; only the window system's own move, tried
    // above, applies to it.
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
    // With the press forgotten, moving the pointer while the second click is held does not drag
    // the window that has just changed size.
    m_pressedAt.reset();
    m_windowAtPress.reset();
    toggleMaximised();
}

}  // namespace fw
