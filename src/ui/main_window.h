#pragma once

#include <QMainWindow>

#include <functional>

namespace fw {

// The main window. While close interception is on, closing it never ends the program: it hides
// while a tray icon can bring it back, and is minimised otherwise (the program would be out of
// reach if it hid with no tray).
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // `trayAvailable`: whether the desktop shows tray icons.
    explicit MainWindow(bool trayAvailable, QWidget* parent = nullptr);

    // Runs once, just before the window is first shown (however it is shown): the place to
    // build content that a window which starts hidden does not need.
    void setBeforeFirstShow(std::function<void()> prepare) {
        m_beforeFirstShow = std::move(prepare);
    }

    void setVisible(bool visible) override;

    void showAndFocus();
    void showInactive();

    void setCloseIntercepted(bool on) { m_closeIntercepted = on; }
    bool closeIntercepted() const { return m_closeIntercepted; }
    bool hidesOnClose() const { return m_trayAvailable; }
    // The desktop's tray came or went. Losing it while the window is hidden (and closing only
    // hides it) brings the window back minimised, so that it stays within reach.
    void setTrayAvailable(bool available);
    // Instead of hiding, where there is no tray to bring the window back from.
    void minimiseForLackOfTray();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<void()> m_beforeFirstShow;
    bool m_trayAvailable;
    bool m_closeIntercepted = false;
    bool m_toldMinimising = false;
};

}  // namespace fw
