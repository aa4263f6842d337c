#pragma once

#include <QObject>

#include <optional>

namespace fw {

class MainWindow;

// Keeps the last known visibility of the main window, the process-wide visibility() flag and
// anyone listening (the tray menu) in step with the window, whether it was shown or hidden
// here or by other means (its close button).
class WindowVisibility : public QObject {
    Q_OBJECT
public:
    explicit WindowVisibility(MainWindow& window, QObject* parent = nullptr);
    ~WindowVisibility() override;

    // Shows the window, activated unless `inactive`.
    void show(bool inactive = false);
    void hide();
    // The last known visibility; asked of the window (and kept) the first time.
    bool visible();
    // The last known visibility without asking: empty until first needed.
    std::optional<bool> known() const { return m_visible; }
    // Asks the window itself, ignoring what is kept.
    bool windowIsVisible() const;
    // Whether the window is shown in front of the others: visible, not minimised, and the
    // active window (a covered window is not; neither is one behind another that has the
    // keyboard). Asked of the window itself. A window shown here counts as in front until it
    // is deactivated, also where the desktop does not let it take the keyboard.
    bool windowIsInFront() const;

    // "show" or "hide" happened to the window; other names are ignored.
    void onWindowEvent(const QString& name);

    // A tray came or went: closing hides the window only while there is one, and a hidden
    // window comes back minimised when the tray goes.
    void setTrayAvailable(bool available);

signals:
    // The kept visibility changed (the tray menu relabels its entry).
    void visibleChanged(bool visible);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setVisible(bool visible);

    MainWindow& m_window;
    std::optional<bool> m_visible;
    bool m_shownHere = false;
};

}  // namespace fw
