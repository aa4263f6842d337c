#include "ui/main_window.h"

#include "ui/assets.h"
#include "ui/log.h"

#include <QCloseEvent>

#include <utility>

namespace fw {

MainWindow::MainWindow(bool trayAvailable, QWidget* parent)
    : QMainWindow(parent), m_trayAvailable(trayAvailable) {
    setWindowTitle(QStringLiteral("Forkwise?"));
    setWindowIcon(QIcon(assetPath(QStringLiteral("icon.png"))));
    resize(1000, 700);
}

void MainWindow::setVisible(bool visible) {
    if (visible && m_beforeFirstShow) {
        std::exchange(m_beforeFirstShow, {})();
    }
    QMainWindow::setVisible(visible);
}

void MainWindow::showAndFocus() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    show();
    raise();
    activateWindow();
}

void MainWindow::showInactive() {
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    setAttribute(Qt::WA_ShowWithoutActivating, false);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!m_closeIntercepted) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    if (m_trayAvailable) {
        hide();
        return;
    }
    minimiseForLackOfTray();
}

void MainWindow::setTrayAvailable(bool available) {
    if (available == m_trayAvailable) {
        return;
    }
    m_trayAvailable = available;
    if (!available && m_closeIntercepted && !isVisible()) {
        minimiseForLackOfTray();
    }
}

void MainWindow::minimiseForLackOfTray() {
    if (!m_toldMinimising) {
        m_toldMinimising = true;
        qCWarning(lcUi,
                  "No system tray on this desktop: the window is minimised instead of hidden; "
                  "quit from its menu with \"Terminate / Quit\"");
    }
    showMinimized();
}

}  // namespace fw
