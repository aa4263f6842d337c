// The floor for the windowed benchmarks: a minimal Qt Widgets program with a tray icon and a
// main window, hidden unless started with --show, idling in its event loop.

#include <QApplication>
#include <QMainWindow>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QMainWindow window;
    window.resize(1000, 700);
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::darkCyan);
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.show();
    if (QApplication::arguments().contains(QStringLiteral("--show"))) {
        window.show();
    }
    return app.exec();
}
