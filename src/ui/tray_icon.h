#pragma once

#include "core/subscription.h"
#include "intents/url_intent.h"
#include "ui/shell_hooks.h"

#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace fw {

class WindowVisibility;

// The icon in the desktop's tray: a badge on it counts the pending links, its tooltip names the
// newest and oldest pending link that is ready to open (has a selected browser) and says while
// "Ask me next time" is on, a left click brings the main window to the front or hides it when it
// is there, and its menu opens those links, turns "Ask me next time" on or off, shows or hides
// the window, or quits.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    TrayIcon(WindowVisibility& visibility, ShellHooks hooks, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Sets the icon, starts watching pending links for the tooltip, builds the menu, shows the
    // icon and starts watching whether the desktop has a tray.
    void initSystemTray();
    // Stops watching pending links and the tray.
    void dispose();

    // How the presence of a tray is found out: `available` is asked every `interval`, and each
    // change of its answer is passed on to the window, which hides on close only while a tray
    // can bring it back. Its answer now is taken as what the window already knows.
    void watchTrayAvailability(std::function<bool()> available, std::chrono::milliseconds interval);
    // What the desktop last said about its tray (false before the first `initSystemTray`).
    bool trayAvailable() const { return m_trayWasAvailable; }
    // Whether the icon is meant to be shown; it appears whenever the desktop has a tray.
    bool iconShown() const { return m_icon && m_icon->isVisible(); }

    // Hands the menu to the icon again; with `reset` it is rebuilt first, so that the
    // visibility entry says what choosing it will do.
    void updateMenu(bool reset);
    QMenu* menu();
    QString toolTip() const { return m_icon ? m_icon->toolTip() : QString(); }

    // Opens the first ready pending link, newest or oldest first, whose selected browser is
    // installed; nothing happens when there is none.
    void openFirst(bool newestFirst);
    void _refreshTrayTooltip();
    static QString formatTrayTooltipIntent(const URLIntent& intent);
    // The tray picture with the number of pending links on a badge in its corner ("99+"
    // beyond 99); the picture alone for none.
    static QPixmap badgedIcon(const QPixmap& icon, std::int64_t pending);
    std::int64_t shownPendingCount() const { return m_shownPending; }

    // A left click on the icon: hides the window when it is in front, otherwise brings it
    // there.
    void onTrayIconMouseDown();

private:
    void buildMenu();
    void showAskState();

    WindowVisibility& m_visibility;
    ShellHooks m_hooks;
    std::unique_ptr<QSystemTrayIcon> m_icon;  // from the first initSystemTray
    std::unique_ptr<QMenu> m_trayMenu;
    QAction* m_visibilityAction = nullptr;
    QAction* m_openLatestAction = nullptr;
    QAction* m_openOldestAction = nullptr;
    QAction* m_askAction = nullptr;
    // Whether some pending link has a browser to open it with.
    bool m_hasReady = false;
    QPixmap m_basePicture;
    std::int64_t m_shownPending = 0;
    bool m_menuLabelsCurrent = false;
    Subscription m_trayWatchSubscription;
    std::function<bool()> m_trayAvailable;
    bool m_trayWasAvailable = false;
    QTimer m_trayAvailabilityTimer;
};

}  // namespace fw
