#pragma once

#include <QPoint>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QToolButton;

namespace fw {

// The main window's own title bar (the window asks the window manager for none): dragging it
// moves the window, a double-click maximises or restores it, and its buttons minimise and
// maximise (or restore) it. The moving is the window manager's (a system move); where the
// platform offers none, the bar moves the window itself.
class TitleBar : public QWidget {
    Q_OBJECT
public:
    explicit TitleBar(QWidget* parent = nullptr);

    // Adds the "Minimise" and "Maximise" buttons to `row` (the bar's layout), where they go.
    void addWindowButtons(QBoxLayout& row);
    QToolButton* minimiseButton() const { return m_minimise; }
    // Reads "Restore" while the window is maximised.
    QToolButton* maximiseButton() const { return m_maximise; }
    void toggleMaximised();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateMaximiseButton();

    QToolButton* m_minimise = nullptr;
    QToolButton* m_maximise = nullptr;
    QWidget* m_watchedWindow = nullptr;
    // Where the left button went down, in global coordinates, while it is held.
    std::optional<QPoint> m_pressedAt;
    // The window's position at that moment, while the bar moves the window itself.
    std::optional<QPoint> m_windowAtPress;
};

}  // namespace fw
