#pragma once

#include <QMainWindow>

#include <chrono>
#include <functional>

namespace fw {

// The window draws its own title bar, so the edges it resizes by are its own too: a margin of
// this many pixels around the content (none while maximised).
inline constexpr int kResizeMargin = 5;

// Which edges a press at `pos` (window coordinates) in a window of `size` resizes; none in the
// inner part.
Qt::Edges resizeEdgesAt(const QSize& size, const QPoint& pos, int margin = kResizeMargin);
// The pointer shape over those edges (the arrow over none).
Qt::CursorShape resizeCursor(Qt::Edges edges);

// The main window, without the window manager's decorations (the main view has the title bar):
// its edges resize it, Esc closes it and Ctrl+Q quits. While close interception is on, closing it
// never ends the program: it hides while a tray icon can bring it back, and is minimised otherwise
// (the program would be out of reach if it hid with no tray).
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

    // Runs `work` once, on the event loop's turn after the window first paints, or after
    // `latest` if the window has not painted by then (a window the window manager keeps
    // covered): the place for start-up work the user does not wait for.
    void runAfterFirstPaint(std::function<void()> work, std::chrono::milliseconds latest);

    // What Ctrl+Q does: end the program.
    void setQuit(std::function<void()> quit) { m_quit = std::move(quit); }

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
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    void updateResizeMargin();

    std::function<void()> m_beforeFirstShow;
    std::function<void()> m_quit;
    bool m_trayAvailable;
    bool m_closeIntercepted = false;
    bool m_toldMinimising = false;
    bool m_fittedToScreen = false;
};

}  // namespace fw
