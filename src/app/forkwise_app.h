#pragma once

#include "app/services.h"
#include "core/subscription.h"
#include "ui/pages/select_browser_page.h"
#include "ui/pages/snooze_url_page.h"
#include "ui/shell_hooks.h"

#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace fw {

class Database;
class DesktopColorScheme;
class FirstBrowserList;
class ForkwiseController;
class MainView;
class MainWindow;
class Navigator;
class PromptWindows;
class SingleInstanceServer;
class TrayIcon;
class WindowVisibility;

// What the frame plugs into modules outside the shell.
struct AppHooks {
    ShellHooks ui;
    // Converts rules kept in the old layout, once the store is open.
    std::function<void(Database& db)> migrateRules;
    // A message another window (the open-link prompt) sent to the main window.
    std::function<void(const QJsonObject& message)> onWindowMessage;
    // The first discovered browser list, shared by the controller and the tray.
    std::shared_ptr<FirstBrowserList> browsers;
};

// The root of the main instance: the controller, the main window with its navigator and main
// view, the tray icon, and the theme that follows the dark-mode preference.
class ForkwiseApp : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Whether the desktop shows tray icons; asked of the desktop when empty, once the tray
        // icon is set up.
        std::optional<bool> trayAvailable;
        // How often the store is tried again while it cannot be opened (10 s when empty).
        std::optional<std::chrono::milliseconds> storeRetry;
        // Keep the window hidden at start whatever the open-minimised preference says (false
        // when empty).
        std::optional<bool> startHidden;
        // This first start carried links (false when empty): later links do not bring the
        // window forward, as for a start hidden in the tray.
        std::optional<bool> startedWithLinks;
        // Whether "Open Link" windows can be shown (not on a headless platform when empty),
        // and the program that shows them (this one when empty).
        std::optional<bool> promptWindows;
        std::optional<QString> promptProgram;
    };

    // The store hooks of `hooks.ui` left empty are plugged into `services.store`.
    ForkwiseApp(Services services, AppHooks hooks, Options options = {});
    ~ForkwiseApp() override;

    // The start sequence: window messages, the controller's channels and tick, the store and
    // the rule migration, close interception, the tray and the work of afterStartUp() (after
    // the window's first paint when the window is shown), the preferences, then the window
    // (unless the program starts minimised to the tray).
    void initState(SingleInstanceServer* server = nullptr);
    // Runs `work` when the start is over: with the tray, after the window's first paint, or
    // at once for a start hidden in the tray (or when the start is already over). For work
    // that would compete with drawing the window.
    void afterStartUp(std::function<void()> work);
    // Stops the channels, the tick and the tray's watch, and closes the Open Link windows.
    void dispose();

    void show(bool inactive = false);
    void hide();
    // A later start was handed over. One without arguments (the menu entry's) always shows
    // the window; one with links only when this start was made by hand, without links and
    // not hidden: links arriving in the background leave a hidden window hidden.
    void onLaterStart(bool withArguments);

    ForkwiseController& controller() { return *m_controller; }
    MainWindow& mainWindow() { return *m_window; }
    // Builds the main view if the window has not been shown yet.
    MainView& mainView();
    Navigator& navigator() { return *m_navigator; }
    TrayIcon& tray() { return *m_tray; }
    WindowVisibility& windowVisibility() { return *m_visibility; }
    PromptWindows& promptWindows() { return *m_prompts; }

    static constexpr auto kSelectBrowserRoute = SelectBrowserPage::kRoute;
    static constexpr auto kSnoozeUrlRoute = SnoozeUrlPage::kRoute;

private:
    // Once the store opens (at start, or later after it could not be): the rule migration,
    // then the links that waited.
    void onStoreOpened();
    void showStoreProblem(const std::optional<QString>& problem);
    // Says on the message bar that the store is damaged, once the main view exists.
    void showStoreDamage();
    void initSystemTray();
    // The tray, then the work that waited for the end of the start.
    void finishStartUp();
    // The windows end with this instance; the links they asked about stay pending.
    void closePromptWindows();

    Services m_services;
    AppHooks m_hooks;
    Options m_options;
    std::unique_ptr<ForkwiseController> m_controller;
    std::unique_ptr<MainWindow> m_window;
    MainView* m_mainView = nullptr;
    Navigator* m_navigator = nullptr;
    std::unique_ptr<WindowVisibility> m_visibility;
    std::unique_ptr<TrayIcon> m_tray;
    std::unique_ptr<PromptWindows> m_prompts;
    // The desktop's light or dark preference, which the look follows until the user chooses.
    std::unique_ptr<DesktopColorScheme> m_desktopScheme;
    Subscription m_themeSubscription;
    Subscription m_storeProblemSubscription;
    Subscription m_storeDamageSubscription;
    Subscription m_storeOpenedSubscription;
    Subscription m_linkCleaningSubscription;
    QTimer m_storeRetryTimer;
    std::vector<std::function<void()>> m_afterStartUp;
    bool m_startedUp = false;
    bool m_storeReady = false;
    bool m_disposed = false;
};

}  // namespace fw
