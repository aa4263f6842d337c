/*
 * Tracks whether the main window is shown and publishes changes to fw::visibility() and through
 * visibleChanged(). Changes come in by show() and hide() here or, when other code shows or hides
 * the window, by the event filter. Both end in setVisible(), which drops repeats, so one change is
 * announced once.
 */
#include "ui/window_visibility.h"

#include "core/visibility.h"
#include "ui/main_window.h"

#include <QEvent>

namespace fw {

WindowVisibility::WindowVisibility(MainWindow& window, QObject* parent)
    : QObject(parent), m_window(window) {
    m_window.installEventFilter(this);
}

WindowVisibility::~WindowVisibility() {
    // Uses the window, which therefore has to outlive this object.
    m_window.removeEventFilter(this);
}

void WindowVisibility::show(bool inactive) {
    if (inactive) {
        m_window.showInactive();
    } else {
        m_window.showAndFocus();
        // Lets windowIsInFront() hold before the window system has made the window active.
        m_shownHere = true;
    }
    setVisible(true);
}

void WindowVisibility::hide() {
    m_window.hide();
    setVisible(false);
}

bool WindowVisibility::visible() {
    if (!m_visible) {
        // The first query fills in the state without emitting visibleChanged().
        m_visible = windowIsVisible();
        fw::visibility().setValue(*m_visible);
    }
    return *m_visible;
}

bool WindowVisibility::windowIsVisible() const {
    return m_window.isVisible();
}

bool WindowVisibility::windowIsInFront() const {
    return m_window.isVisible() && !m_window.isMinimized() &&
           (m_window.isActiveWindow() || m_shownHere);
}

void WindowVisibility::onWindowEvent(const QString& name) {
    if (name == QLatin1String("show")) {
        setVisible(true);
    } else if (name == QLatin1String("hide")) {
        setVisible(false);
    }
}

void WindowVisibility::setTrayAvailable(bool available) {
    m_window.setTrayAvailable(available);
}

void WindowVisibility::setVisible(bool visible) {
    if (m_visible == visible) {
        return;
    }
    m_visible = visible;
    fw::visibility().setValue(visible);
    emit visibleChanged(visible);
}

bool WindowVisibility::eventFilter(QObject* watched, QEvent* event) {
    // Spontaneous show and hide events are the window system mapping the window (minimise and
    // restore), which leave the window visible in our sense.
    if (watched == &m_window &&
        (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Hide)) {
        // Done for spontaneous events too, so minimising also ends the claim to be in front.
        m_shownHere = false;
    }
    if (watched == &m_window && !event->spontaneous()) {
        if (event->type() == QEvent::Show) {
            onWindowEvent(QStringLiteral("show"));
        } else if (event->type() == QEvent::Hide) {
            onWindowEvent(QStringLiteral("hide"));
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace fw
