#include "ui/main_window.h"

#include "ui/assets.h"
#include "ui/first_paint.h"
#include "ui/log.h"
#include "ui/window_placement.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QWindow>

#include <utility>

namespace fw {

// A corner yields two edges. For a size of 1000 by 700 and a margin of 5, x = 994 is still inside,
// x = 995 is the right edge, and (996, 2) is right and top together.
Qt::Edges resizeEdgesAt(const QSize& size, const QPoint& pos, int margin) {
    Qt::Edges edges;
    if (pos.x() < margin) {
        edges |= Qt::LeftEdge;
    } else if (pos.x() >= size.width() - margin) {
        edges |= Qt::RightEdge;
    }
    if (pos.y() < margin) {
        edges |= Qt::TopEdge;
    } else if (pos.y() >= size.height() - margin) {
        edges |= Qt::BottomEdge;
    }
    return edges;
}

Qt::CursorShape resizeCursor(Qt::Edges edges) {
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        // Top left and bottom right share the diagonal that falls from left to right; the other
        // two corners share the rising one.
        const bool falling =
            edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    if (horizontal) {
        return Qt::SizeHorCursor;
    }
    if (vertical) {
        return Qt::SizeVerCursor;
    }
    return Qt::ArrowCursor;
}

MainWindow::MainWindow(bool trayAvailable, QWidget* parent)
    : QMainWindow(parent), m_trayAvailable(trayAvailable) {
    setWindowFlag(Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Forkwise"));
    // The window manager's icon reads every size of it, and nothing shows it before the
    // window's own title bar has painted.
    runAfterFirstPaint([this]() { setWindowIcon(appIcon()); }, std::chrono::seconds(1));
    holdPaintThreadsUntilFirstPaint(this, std::chrono::seconds(1));
    setMouseTracking(true);
    updateResizeMargin();
    resize(1000, 700);

    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    connect(quit, &QShortcut::activated, this, [this]() {
        if (m_quit) {
            m_quit();
        }
    });
}

void MainWindow::setVisible(bool visible) {
    if (visible && m_beforeFirstShow) {
        std::exchange(m_beforeFirstShow, {})();
    }
    if (visible && !m_fittedToScreen) {
        m_fittedToScreen = true;
        // A small or scaled screen has less room than the window's usual size: it opens no
        // larger than the screen's free area, so that its title bar and edges can be reached.
        if (const QScreen* shownOn = screen()) {
            resize(fittedSize(shownOn->availableGeometry(), size()));
        }
    }
    QMainWindow::setVisible(visible);
}

void MainWindow::runAfterFirstPaint(std::function<void()> work, std::chrono::milliseconds latest) {
    fw::runAfterFirstPaint(this, std::move(work), latest);
}

void MainWindow::showAndFocus() {
    // Only the minimised bit is cleared, so a window that was maximised comes back maximised.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    show();
    raise();
    activateWindow();
}

void MainWindow::showInactive() {
    // The attribute counts at the moment of showing, so it is set just around show(); left on, it
    // would keep later shows from taking the focus.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    setAttribute(Qt::WA_ShowWithoutActivating, false);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!m_closeIntercepted) {
        QMainWindow::closeEvent(event);
        return;
    }
    // Ignoring the event stops Qt from carrying out the close, which leaves the choice between
    // hiding and minimising to the code below.
    event->ignore();
    if (m_trayAvailable) {
        hide();
        return;
    }
    minimiseForLackOfTray();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Only an Esc that no control used (a menu, an editor) reaches the window.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::updateResizeMargin() {
    const int margin = (isMaximized() || isFullScreen()) ? 0 : kResizeMargin;
    setContentsMargins(margin, margin, margin, margin);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    // Only the margin is the window's own: everywhere else a child is under the pointer.
    const Qt::Edges edges = contentsMargins().isNull()
                                ? Qt::Edges()
                                : resizeEdgesAt(size(), event->position().toPoint());
    setCursor(resizeCursor(edges));
    QMainWindow::mouseMoveEvent(event);
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !contentsMargins().isNull()) {
        const Qt::Edges edges = resizeEdgesAt(size(), event->position().toPoint());
        // The native window may not exist yet, and the platform may refuse the resize; in both
        // cases the press goes on to the base class.
        if (edges && windowHandle() && windowHandle()->startSystemResize(edges)) {
            event->accept();
            return;
        }
    }
    QMainWindow::mousePressEvent(event);
}

void MainWindow::leaveEvent(QEvent* event) {
    unsetCursor();
    QMainWindow::leaveEvent(event);
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Maximising and restoring arrive here, and the margin has to follow since the other handlers
    // read the state from it.
    if (event->type() == QEvent::WindowStateChange) {
        updateResizeMargin();
    }
}

void MainWindow::paintEvent(QPaintEvent* event) {
    QMainWindow::paintEvent(event);
    if (contentsMargins().isNull()) {
        return;
    }
    // With no frame from the window manager, a thin line tells the window from what lies
    // behind it.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    // A one-pixel outline reaches one pixel past the rectangle's size, so at 1000 by 700 the
    // shrunken one puts its last lines at x = 999 and y = 699, still inside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void MainWindow::childEvent(QChildEvent* event) {
    QMainWindow::childEvent(event);
    // Children would take over the margin's resize pointer when the mouse moves onto them
    // quickly; their own arrow keeps the pointer honest.
    if (event->polished()) {
        // By the polish event the child is fully constructed, so the cast sees its real type.
        // Separate windows and children that chose a cursor of their own are left alone.
        if (auto* child = qobject_cast<QWidget*>(event->child());
            child && !child->isWindow() && !child->testAttribute(Qt::WA_SetCursor)) {
            child->setCursor(Qt::ArrowCursor);
        }
    }
}

void MainWindow::setTrayAvailable(bool available) {
    if (available == m_trayAvailable) {
        return;
    }
    m_trayAvailable = available;
    // With the tray gone, a hidden window would have nothing there to bring it back; a visible one
    // needs no change.
    if (!available && m_closeIntercepted && !isVisible()) {
        minimiseForLackOfTray();
    }
}

void MainWindow::minimiseForLackOfTray() {
    // The warning is logged once per window, however often it is minimised this way.
    if (!m_toldMinimising) {
        m_toldMinimising = true;
        qCWarning(lcUi,
                  "No system tray on this desktop: the window is minimised instead of hidden; "
                  "quit from its menu with \"Terminate / Quit\"");
    }
    showMinimized();
}

}  // namespace fw
