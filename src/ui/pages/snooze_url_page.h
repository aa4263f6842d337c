#pragma once

#include "intents/snooze_time.h"
#include "ui/navigator.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QToolButton;

namespace fw {

// What the "SnoozeUrlPage" route is opened with: nothing yet, but the route insists on it.
struct SnoozeUrlPageArguments {};

// "Snooze until": the named snooze times still to come, each a button that closes the page with
// that time, and "Pick own" for a time of the user's choosing ("custom"). "Cancel", the back
// button, Esc and the Back keys of keyboard and mouse close it with nothing. What is listed is
// fixed when the page opens, so that the rows do not move under the pointer.
class SnoozeUrlPage : public QWidget {
    Q_OBJECT
public:
    static constexpr auto kRoute = "SnoozeUrlPage";

    // Called once, with the chosen time or with nothing.
    using Close = std::function<void(SnoozeUrlPage& page, std::optional<SnoozeTime> choice)>;

    explicit SnoozeUrlPage(Close close, QWidget* parent = nullptr);

    // The clock's present when the page opened; only later times are listed.
    Micros openedAt() const { return m_openedAt; }
    // The times listed, in table order, and their buttons.
    const std::vector<SnoozeTime>& times() const { return m_times; }
    const QList<QPushButton*>& timeButtons() const { return m_timeButtons; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* pickOwnButton() const { return m_pickOwn; }
    QToolButton* backButton() const { return m_back; }

    // Asks for a time of the user's own, starting at the same clock time tomorrow.
    void pickOwn();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void finish(std::optional<SnoozeTime> choice);

    Close m_close;
    Micros m_openedAt;
    std::vector<SnoozeTime> m_times;
    QList<QPushButton*> m_timeButtons;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_pickOwn = nullptr;
    QToolButton* m_back = nullptr;
    bool m_focusPlaced = false;
    bool m_closed = false;
};

// The route's screen: a SnoozeUrlPage that pops itself with its SnoozeTime, or with nothing.
// Any other argument than SnoozeUrlPageArguments is refused.
RouteFactory snoozeUrlRoute();

}  // namespace fw
