#pragma once

#include <QPoint>
#include <QWidget>

#include <optional>

namespace fw {

// The main window's own title bar (the window asks the window manager for none): dragging it
// moves the window, a double-click maximises or restores it. The moving is the window
// manager's (a system move); where the platform offers none, the bar moves the window itself.
class TitleBar : public QWidget {
    Q_OBJECT
public:
    explicit TitleBar(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Where the left button went down, in global coordinates, while it is held.
    std::optional<QPoint> m_pressedAt;
    // The window's position at that moment, while the bar moves the window itself.
    std::optional<QPoint> m_windowAtPress;
};

}  // namespace fw
