#include "ui/main_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QSystemTrayIcon>

namespace fw {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Forkwise?"));
    auto* placeholder = new QLabel(QStringLiteral("Forkwise"), this);
    placeholder->setAlignment(Qt::AlignCenter);
    setCentralWidget(placeholder);
    resize(1000, 700);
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
    event->ignore();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        hide();
    } else {
        showMinimized();
    }
}

}  // namespace fw
