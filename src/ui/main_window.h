#pragma once

#include <QMainWindow>

namespace fw {

// The main window. While close interception is on, closing it never ends the program: it hides
// while a tray icon can bring it back, and is minimised otherwise (the program would be out of
// reach if it hid with no tray).
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // `trayAvailable`: whether the desktop shows tray icons.
    explicit MainWindow(bool trayAvailable, QWidget* parent = nullptr);

    void showAndFocus();
    void showInactive();

    void setCloseIntercepted(bool on) { m_closeIntercepted = on; }
    bool closeIntercepted() const { return m_closeIntercepted; }
    bool hidesOnClose() const { return m_trayAvailable; }
    // Instead of hiding, where there is no tray to bring the window back from.
    void minimiseForLackOfTray();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_trayAvailable;
    bool m_closeIntercepted = false;
    bool m_toldMinimising = false;
};

}  // namespace fw
