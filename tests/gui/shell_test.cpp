/*
 * Runs a whole ForkwiseApp in the test process, on test services, and checks that its window, tray
 * icon, tray menu, navigator and link store stay in step. The fixture's start() builds the app,
 * calls initState() and turns the event loop until the tray icon is shown. A test then acts
 * through menu entries, clicks, keys or direct calls, and reads the result back from the window,
 * the menu or the store. Many effects of store and theme changes arrive through the event loop, so
 * those checks wait in processEventsUntil(), while checks made straight after an action require it
 * to work at once. Tests about the moments before the tray icon appears build the app themselves.
 */
#include "app/forkwise_app.h"
#include "app/forkwise_controller.h"
#include "app/page_wiring.h"
#include "app/prompt_windows.h"
#include "browsers/browser_list.h"
#include "core/visibility.h"
#include "gui_helpers.h"
#include "intents/ask_next_link.h"
#include "intents/link_intake.h"
#include "intents/url_intent_store.h"
#include "settings/preferences.h"
#include "store/database.h"
#include "support/test_env.h"
#include "support/test_services.h"
#include "ui/main_view.h"
#include "ui/main_window.h"
#include "ui/navigator.h"
#include "ui/pages/list_pending_urls_page.h"
#include "ui/pages/select_browser_page.h"
#include "ui/pages/snooze_url_page.h"
#include "ui/theme.h"
#include "ui/title_bar.h"
#include "ui/tray_icon.h"
#include "ui/widgets/browser_list.h"
#include "ui/widgets/message_bar.h"
#include "ui/window_visibility.h"

#include <QApplication>
#include <QFile>
#include <QJsonObject>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace fw {
namespace {

using test::menuEntries;
using test::menuEntry;

// Notes whether the object it filters has painted.
struct PaintWatch : QObject {
    // Latches: once a paint has been seen it stays true, whatever events follow.
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        painted = painted || event->type() == QEvent::Paint;
        // False passes the event on to the watched object. True would swallow it, and the window
        // would get neither its paint nor any other event.
        return false;
    }
};

// GoogleTest makes a new fixture for each test, so the services and the quit count start fresh.
// The app is a local of the test body and is therefore destroyed before the services it was built
// on.
class ShellTest : public ::testing::Test {
protected:
    // Preferences are set through free functions and not through the fixture's services, and some
    // tests turn one on without turning it off again. Both are put back here, before start(),
    // because the app reads them as it starts.
    void SetUp() override {
        prefs::setOpenMinimizedToSystemTray(false);
        prefs::setDarkMode(false);
    }

    // Empties the store between the cases of one test.
    void clearLinks() {
        Database& db = s.db();
        db.write([&db]() {
            // Actions go before the links, in the same write, so no step leaves actions behind for
            // links already deleted.
            db.exec("DELETE FROM URLIntentAction");
            db.exec("DELETE FROM URLIntent");
        });
    }

    // Gives back an app whose start has finished. The trayAvailable argument overwrites the one in
    // options, and the quit hook is replaced; the caller's other hooks and options are kept.
    std::unique_ptr<ForkwiseApp> start(bool trayAvailable = true, AppHooks hooks = {},
                                       ForkwiseApp::Options options = {}) {
        // Counts instead of quitting, so that choosing Quit leaves the test process running.
        hooks.ui.quit = [this]() { ++quits; };
        options.trayAvailable = trayAvailable;
        auto app = std::make_unique<ForkwiseApp>(s.services(), std::move(hooks), options);
        app->initState();
        // A shown window brings the tray icon after its first paint.
        EXPECT_TRUE(test::processEventsUntil([&app]() { return app->tray().iconShown(); }));
        // The wait above uses EXPECT because GoogleTest's ASSERT macros return without a value and
        // do not compile here. After a timeout the test therefore still gets its app and goes on,
        // with the failure recorded.
        return app;
    }

    // Finds the entry by its object name, since its text is what changes: "Show", "Hide" or "Show
    // / Hide". Without such an entry the result is an empty string, which fails the caller's
    // comparison instead of crashing.
    static QString visibilityEntry(ForkwiseApp& app) {
        for (const QAction* action : app.tray().menu()->actions()) {
            if (action->objectName() == u"visibility") {
                return action->text();
            }
        }
        return {};
    }

    // Stores a link with a chosen age and state. A browser of nullopt and one of an empty string
    // are different inputs, and the tooltip cases use both. The returned intent can be changed and
    // stored again, or looked up by its id.
    URLIntent storeIntent(const QString& url, Micros created, std::optional<QString> browser,
                          std::optional<QString> title = {},
                          URLIntentStatus status = URLIntentStatus::pending) {
        URLIntent intent(url);
        intent.created = created;
        intent.selectBrowserName = std::move(browser);
        intent.title = std::move(title);
        intent.status = status;
        intent_store::store(s.db(), intent);
        return intent;
    }

    test::TestServices s;
    // Raised by the quit hook that start() installs.
    int quits = 0;
};

TEST_F(ShellTest, StartShowsTheWindowWithTheMainViewAndATrayMenu) {
    auto app = start();
    EXPECT_TRUE(app->mainWindow().isVisible());
    EXPECT_EQ(app->mainWindow().windowTitle(), "Forkwise");
    EXPECT_EQ(app->navigator().top(), &app->mainView());
    EXPECT_TRUE(visibility().value());
    // The helper lists a separator as "-". The object names read below are empty for the same two
    // places, so both lists have seven items.
    EXPECT_EQ(menuEntries(*app->tray().menu()),
              (QStringList{"Open latest pending", "Open oldest pending", "Ask me next time", "-",
                           "Hide", "-", "Quit"}));
    // The object names are the fixed keys by which entries are found, as visibilityEntry() does,
    // so renaming one breaks such lookups even if the menu looks the same.
    QStringList keys;
    for (const QAction* action : app->tray().menu()->actions()) {
        keys.append(action->objectName());
    }
    EXPECT_EQ(keys,
              (QStringList{"openlatest", "openoldest", "asknext", "", "visibility", "", "quit"}));

    ASSERT_TRUE(test::chooseEntry(*app->tray().menu(), "Quit"));
    EXPECT_EQ(quits, 1);
}

// A damaged store is said on the window's message bar, as an error that stays, with what to
// do; once the file is replaced and opens, the message goes.
TEST_F(ShellTest, ADamagedStoreIsSaidOnTheMessageBarUntilTheFileIsReplaced) {
    auto app = start();
    const MessageBar& bar = *app->mainView().messageBar();
    // Sets the damage value directly in place of a real check. No events are processed before the
    // bar is read, so the bar has to follow the value synchronously.
    s.store.damage().setValue(QStringLiteral("its check found: Page 21 is never used"));
    EXPECT_TRUE(bar.isVisible());
    EXPECT_TRUE(bar.isError());
    EXPECT_EQ(bar.text(), QStringLiteral("The store is damaged (its check found: Page 21 is never "
                                         "used). New links are not stored until it is restored "
                                         "from a backup: forkwisectl store restore FILE"));
    s.store.damage().setValue(std::nullopt);
    EXPECT_TRUE(bar.isHidden());
}

TEST_F(ShellTest, CloseHidesTheWindowAndTheTrayEntryFollows) {
    auto app = start();
    MainView& view = app->mainView();
    // Moves off the pending page, which a new view shows first. Otherwise a view rebuilt on
    // showing could not be told from the old one coming back.
    test::clickRow(*view.navigationList(), 4);  // Rules
    ASSERT_EQ(view.page(), Page::rules);

    // The view's own close button, then the window's title-bar close.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round == 0) {
            QTest::mouseClick(view.closeButton(), Qt::LeftButton);
        } else {
            app->mainWindow().close();
        }
        EXPECT_FALSE(app->mainWindow().isVisible());
        EXPECT_FALSE(visibility().value());
        EXPECT_EQ(visibilityEntry(*app), "Show");

        // Showing the window again also prepares the next round, which needs a visible window to
        // close.
        ASSERT_TRUE(test::chooseEntry(*app->tray().menu(), "Show"));
        EXPECT_TRUE(app->mainWindow().isVisible());
        EXPECT_TRUE(visibility().value());
        EXPECT_EQ(visibilityEntry(*app), "Hide");
        // The same page, in the same state, comes back.
        EXPECT_EQ(view.page(), Page::rules);
        EXPECT_EQ(test::highlightedRows(*view.navigationList()), QStringList{"Rules"});
    }

    ASSERT_TRUE(test::chooseEntry(*app->tray().menu(), "Hide"));
    EXPECT_FALSE(app->mainWindow().isVisible());
    EXPECT_EQ(visibilityEntry(*app), "Show");
}

TEST_F(ShellTest, LeftClickOnTheIconTogglesTheWindow) {
    auto app = start();
    // Called directly, because the offscreen platform has no tray on which a real click could be
    // made.
    app->tray().onTrayIconMouseDown();
    EXPECT_FALSE(app->mainWindow().isVisible());
    EXPECT_EQ(visibilityEntry(*app), "Show");
    app->tray().onTrayIconMouseDown();
    EXPECT_TRUE(app->mainWindow().isVisible());
    EXPECT_EQ(visibilityEntry(*app), "Hide");
}

TEST_F(ShellTest, OpenMinimisedKeepsTheWindowHiddenUntilAskedFor) {
    prefs::setOpenMinimizedToSystemTray(true);
    auto app = start();
    EXPECT_FALSE(app->mainWindow().isVisible());
    // Nothing has asked for the window's visibility yet, and the hidden window has no view.
    EXPECT_EQ(visibilityEntry(*app), "Show / Hide");
    // The main view is built when the window is first shown. The checks after "Show / Hide"
    // confirm that this one action both builds and shows it.
    EXPECT_FALSE(app->navigator().homeBuilt());

    ASSERT_TRUE(test::chooseEntry(*app->tray().menu(), "Show / Hide"));
    EXPECT_TRUE(app->mainWindow().isVisible());
    EXPECT_EQ(visibilityEntry(*app), "Hide");
    ASSERT_TRUE(app->navigator().homeBuilt());
    EXPECT_TRUE(app->mainView().isVisible());
    EXPECT_EQ(app->mainView().page(), Page::pending);
}

// The tray's "Ask me next time" is the controller's: the entry turns it on and off, and the
// entry and the tooltip follow it however it changes (forkwisectl, the next link, a period's end).
TEST_F(ShellTest, TheTrayTurnsAskMeNextTimeOnAndOffAndShowsItWhileOn) {
    auto app = start();
    AskNextLink& ask = app->controller().askNextLink();
    QAction* entry = app->tray().menu()->findChild<QAction*>(QStringLiteral("asknext"));
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isCheckable());
    EXPECT_FALSE(entry->isChecked());
    EXPECT_EQ(app->tray().toolTip(), "Forkwise Selector");

    ASSERT_TRUE(test::chooseEntry(*app->tray().menu(), "Ask me next time"));
    EXPECT_TRUE(ask.state().nextLink);
    EXPECT_TRUE(entry->isChecked());
    EXPECT_EQ(app->tray().toolTip(), "Forkwise Selector\nAsking where to open the next link");

    // A request for the next link is used up by one link, so the entry and the tooltip must fall
    // back without anybody choosing the entry again.
    ask.asked();  // the next link came
    EXPECT_FALSE(entry->isChecked());
    EXPECT_EQ(app->tray().toolTip(), "Forkwise Selector");

    ask.askUntil(Clock::now() + kMicrosPerHour);
    EXPECT_TRUE(entry->isChecked());
    // Only the fixed part is compared, because the end of the period depends on the clock at the
    // time of the run.
    EXPECT_TRUE(app->tray().toolTip().contains("Asking where to open every link until "));
    ASSERT_TRUE(test::chooseEntry(*app->tray().menu(), "Ask me next time"));
    // Checks on() and not nextLink: a running period also counts as on, and choosing the checked
    // entry has to end that too, not only a request for a single link.
    EXPECT_FALSE(ask.state().on());
    EXPECT_FALSE(entry->isChecked());
    EXPECT_EQ(app->tray().toolTip(), "Forkwise Selector");
}

TEST_F(ShellTest, TheTrayIconFollowsTheFirstPaintOfAShownWindow) {
    ForkwiseApp::Options options;
    options.trayAvailable = true;
    // Built without start(), whose wait for the icon would run past the state between showing the
    // window and showing the icon.
    ForkwiseApp app(s.services(), {}, options);
    PaintWatch paints;
    // Installed before initState(), so that the first paint cannot be missed.
    app.mainWindow().installEventFilter(&paints);
    app.initState();
    EXPECT_TRUE(app.mainWindow().isVisible());
    // No events have been processed since initState(), so an icon here would have come before the
    // paint.
    EXPECT_FALSE(app.tray().iconShown());
    ASSERT_TRUE(test::processEventsUntil([&app]() { return app.tray().iconShown(); }));
    EXPECT_TRUE(paints.painted);
}

// The desktop is asked about its tray with the tray icon, not before the window is painted;
// its answer then decides what closing the window does. The work that waits for the end of the
// start runs with it. The offscreen platform has no tray.
TEST_F(ShellTest, TheDesktopsTrayIsAskedAboutWithTheTrayIcon) {
    // The rest depends on this: where the desktop does have a tray, closing would go on hiding the
    // window and the expectations below would not hold.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    {
        ForkwiseApp app(s.services(), {}, {});
        // Takes the icon's state at the moment the waiting work runs. It becomes true only if the
        // work ran and the icon was already there, so it checks both at once.
        bool trayShownFirst = false;
        app.afterStartUp([&app, &trayShownFirst]() { trayShownFirst = app.tray().iconShown(); });
        app.initState();
        EXPECT_TRUE(app.mainWindow().hidesOnClose());  // assumed until asked
        EXPECT_FALSE(trayShownFirst);
        ASSERT_TRUE(test::processEventsUntil([&app]() { return app.tray().iconShown(); }));
        EXPECT_TRUE(trayShownFirst);
        EXPECT_FALSE(app.mainWindow().hidesOnClose());
        app.mainWindow().close();
        EXPECT_TRUE(app.mainWindow().isMinimized());
        // Once the start is over, such work runs at once.
        int late = 0;
        // The count is read without processing events, so the callback has to run inside
        // afterStartUp() itself and not be queued.
        app.afterStartUp([&late]() { ++late; });
        EXPECT_EQ(late, 1);
    }
    // Started hidden, the tray is set up at once, and without one the window stays reachable.
    ForkwiseApp::Options options;
    // This app also leaves trayAvailable unset, so the desktop's answer decides. A hidden start
    // without a tray would leave no way to the window, so it ends up visible but minimised.
    options.startHidden = true;
    ForkwiseApp app(s.services(), {}, options);
    int waited = 0;
    app.afterStartUp([&waited]() { ++waited; });
    app.initState();
    // The work was registered before initState() and has run by its return, without the event
    // loop. A start that waited for a first paint would still show 0 here.
    EXPECT_EQ(waited, 1);
    EXPECT_TRUE(app.mainWindow().isVisible());
    EXPECT_TRUE(app.mainWindow().isMinimized());
}

TEST_F(ShellTest, AStartAtLoginKeepsTheWindowHiddenWhateverThePreference) {
    ForkwiseApp::Options options;
    options.trayAvailable = true;
    options.startHidden = true;
    ForkwiseApp app(s.services(), {}, options);
    app.initState();
    EXPECT_FALSE(app.mainWindow().isVisible());
    EXPECT_TRUE(app.tray().iconShown());  // the only way back to the window, so at once
    // Starting hidden is an option of this one start and must not change the stored preference,
    // which SetUp() set to false.
    EXPECT_FALSE(openMinimizedToSystemTrayNotifier().value());
    app.tray().onTrayIconMouseDown();
    EXPECT_TRUE(app.mainWindow().isVisible());
}

// Whether a later start brings the window: one without arguments (the menu entry's) always
// does; links do only when the first start was made by hand.
TEST_F(ShellTest, ALaterStartShowsTheWindowUnlessLinksArriveInTheBackground) {
    // The expected value is true if the later start has no arguments, or if the first start was
    // neither hidden nor made with links. For "by a link, then links" there are arguments and
    // startedWithLinks is true, so the window stays hidden.
    const struct {
        const char* name;
        bool startHidden;
        bool startedWithLinks;
        bool laterWithArguments;
        bool shown;
    } cases[] = {
        {"by hand, then links", false, false, true, true},
        {"by hand, then the menu entry", false, false, false, true},
        {"at login, then links", true, false, true, false},
        {"at login, then the menu entry", true, false, false, true},
        {"by a link, then links", false, true, true, false},
        {"by a link, then the menu entry", false, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ForkwiseApp::Options options;
        options.trayAvailable = true;
        options.startHidden = c.startHidden;
        options.startedWithLinks = c.startedWithLinks;
        ForkwiseApp app(s.services(), {}, options);
        app.initState();
        // The starts made without startHidden have already shown the window. Hiding it first means
        // that its visibility below can come only from onLaterStart().
        app.hide();
        app.onLaterStart(c.laterWithArguments);
        EXPECT_EQ(app.mainWindow().isVisible(), c.shown);
        // Ends this app's work before the next case builds another on the same services.
        app.dispose();
    }
}

TEST_F(ShellTest, ARouteOpenedWhileHiddenLiesOverTheMainViewWhenShown) {
    prefs::setOpenMinimizedToSystemTray(true);
    auto app = start();
    Navigator& navigator = app->navigator();
    ASSERT_FALSE(navigator.homeBuilt());
    // The route is pushed while there is no main view beneath it. Showing the window must then
    // build the view under the route and not on top, which the pop below confirms.
    ASSERT_TRUE(navigator.pushNamed(ForkwiseApp::kSelectBrowserRoute,
                                    SelectBrowserPageArguments{URLIntent("https://a.example/")}));
    app->show();
    EXPECT_TRUE(test::visibleLabelTexts(*navigator.top()).contains("Select a browser"));
    navigator.pop();
    EXPECT_EQ(navigator.top(), &app->mainView());
    EXPECT_TRUE(app->mainView().isVisible());
}

TEST_F(ShellTest, EscOnTheSelectScreenLeavesItAndKeepsTheWindow) {
    auto app = start();
    Navigator& navigator = app->navigator();
    // Two levels: the outer optional is filled when the route's callback runs, and the inner any
    // holds the choice. Leaving with Esc must give a filled optional with an empty any, which
    // differs from a callback that never ran.
    std::optional<std::any> returned;
    ASSERT_TRUE(navigator.pushNamed(ForkwiseApp::kSelectBrowserRoute,
                                    SelectBrowserPageArguments{URLIntent("https://a.example/")},
                                    [&](const std::any& result) { returned = result; }));
    auto* screen = qobject_cast<SelectBrowserPage*>(navigator.top());
    ASSERT_NE(screen, nullptr);
    // From the browser list, which has no use for Esc.
    QTest::keyClick(screen->browserList()->view(), Qt::Key_Escape);
    ASSERT_TRUE(returned.has_value());
    EXPECT_FALSE(returned->has_value());
    EXPECT_EQ(navigator.top(), &app->mainView());
    EXPECT_TRUE(app->mainWindow().isVisible());
    // On the main view, Esc hides the window as before.
    QTest::keyClick(&app->mainWindow(), Qt::Key_Escape);
    EXPECT_FALSE(app->mainWindow().isVisible());
}

TEST_F(ShellTest, TheTitleBarStaysOverEveryScreenAndItsCloseButtonHidesTheWindow) {
    auto app = start();
    Navigator& navigator = app->navigator();
    MainWindow& window = app->mainWindow();
    const std::pair<const char*, std::any> routes[] = {
        {ForkwiseApp::kSelectBrowserRoute,
         SelectBrowserPageArguments{URLIntent("https://a.example/")}},
        {ForkwiseApp::kSnoozeUrlRoute, SnoozeUrlPageArguments{}},
    };
    for (const auto& [route, argument] : routes) {
        SCOPED_TRACE(route);
        // Each round ends with the window hidden by the close button, so it has to be shown again.
        app->show();
        ASSERT_TRUE(navigator.pushNamed(route, argument));
        ASSERT_NE(navigator.top(), &app->mainView());
        MainView& view = app->mainView();
        // isVisibleTo() tells whether a widget would show if the window did, so it judges the page
        // stack apart from the window's own state.
        EXPECT_FALSE(view.isVisibleTo(&window));
        EXPECT_TRUE(view.titleBar()->isVisibleTo(&window));
        EXPECT_TRUE(view.closeButton()->isVisibleTo(&window));
        EXPECT_TRUE(view.menuButton()->isVisibleTo(&window));
        // Both positions are mapped to the window, as the two widgets may have different parents.
        // The smaller y is the higher one, so the bar lies above the area where the screens
        // change.
        EXPECT_LT(view.titleBar()->mapTo(&window, QPoint()).y(),
                  navigator.mapTo(&window, QPoint()).y());
        QTest::mouseClick(view.closeButton(), Qt::LeftButton);
        EXPECT_FALSE(window.isVisible());
        // Takes the screen off so that the next route opens over the main view again.
        navigator.pop();
    }
}

TEST_F(ShellTest, RuleResultsShowTheWindowWithoutFocusWhenAsked) {
    prefs::setOpenMinimizedToSystemTray(true);
    auto app = start();
    ASSERT_FALSE(app->mainWindow().isVisible());
    URLIntent intent(QStringLiteral("https://example.org/shown"));
    RuleResultsForUrlIntent results;
    results.showWindow = true;
    // Hands the results straight to the controller, with no rule or link intake involved, so only
    // showWindow can bring up the window that the preference kept hidden.
    app->controller().handleRuleResults(intent, results);
    EXPECT_TRUE(app->mainWindow().isVisible());
    EXPECT_TRUE(visibility().value());
    EXPECT_EQ(visibilityEntry(*app), "Hide");
}

TEST_F(ShellTest, WithoutATrayCloseMinimisesInsteadOfHiding) {
    auto app = start(/*trayAvailable=*/false);
    app->mainWindow().close();
    // In Qt a minimised window still counts as visible. That is why the entry reads "Hide" here,
    // and why isMinimized() has to be checked separately.
    EXPECT_TRUE(app->mainWindow().isVisible());
    EXPECT_TRUE(app->mainWindow().isMinimized());
    EXPECT_EQ(visibilityEntry(*app), "Hide");
    // Shown from the menu again, it is no longer minimised.
    app->show();
    EXPECT_FALSE(app->mainWindow().isMinimized());
}

TEST_F(ShellTest, WithoutATrayOpenMinimisedStillLeavesTheWindowReachable) {
    prefs::setOpenMinimizedToSystemTray(true);
    auto app = start(/*trayAvailable=*/false);
    EXPECT_TRUE(app->mainWindow().isVisible());
    EXPECT_TRUE(app->mainWindow().isMinimized());
}

TEST_F(ShellTest, ATrayThatComesLaterGetsTheIconAndCloseFollowsTheTray) {
    auto app = start(/*trayAvailable=*/false);
    // Asked for although there is no tray yet: it appears once a panel starts.
    EXPECT_TRUE(app->tray().iconShown());
    bool trayAvailable = false;
    // Replaces the question to the desktop with a variable read every 10 milliseconds, so the test
    // can let a tray come and go. The variable is captured by reference, and each change below
    // takes effect at the next poll.
    app->tray().watchTrayAvailability([&]() { return trayAvailable; },
                                      std::chrono::milliseconds(10));

    trayAvailable = true;
    ASSERT_TRUE(test::processEventsUntil([&]() { return app->mainWindow().hidesOnClose(); }));
    app->mainWindow().close();
    EXPECT_FALSE(app->mainWindow().isVisible());
    EXPECT_EQ(visibilityEntry(*app), "Show");

    // The panel goes away while the window is hidden: the window comes back, minimised.
    trayAvailable = false;
    // A hidden window whose tray has gone could not be reached any more, so the loss of the tray
    // must itself bring it back.
    ASSERT_TRUE(test::processEventsUntil([&]() { return app->mainWindow().isVisible(); }));
    EXPECT_TRUE(app->mainWindow().isMinimized());
    EXPECT_TRUE(visibility().value());
    EXPECT_EQ(visibilityEntry(*app), "Hide");
    app->mainWindow().close();
    EXPECT_TRUE(app->mainWindow().isVisible());
    EXPECT_TRUE(app->mainWindow().isMinimized());
}

TEST_F(ShellTest, LinksQueuedBeforeStartAreHandedOverByTheStart) {
    // Queued before any app exists, so the link waits in the intake until a start collects it. The
    // size check below shows that it is handed over once, neither lost nor doubled.
    s.intake().queueUrl(QStringLiteral("https://example.org/queued-first"));
    auto app = start();
    ASSERT_TRUE(test::processEventsUntil([&]() { return !intent_store::pending(s.db()).empty(); }));
    const auto pending = intent_store::pending(s.db());
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending.front().url, "https://example.org/queued-first");
}

TEST_F(ShellTest, DarkModeToggleSwitchesTheThemeLiveAndStoresThePreference) {
    auto app = start();
    QAction* toggle = menuEntry(*app->mainView().menuButton()->menu(), "Dark Mode Toggle");
    ASSERT_NE(toggle, nullptr);
    // Kept so that switching back can be compared with the exact first colour and not just with a
    // light one.
    const QColor lightWindow = app->mainView().palette().color(QPalette::Window);
    ASSERT_GT(lightWindow.lightness(), 128);
    // Fusion draws its widgets from the palette, so the palette colours checked here are the ones
    // that show.
    ASSERT_EQ(QApplication::style()->name().toLower(), "fusion");

    auto windowLightness = [&app]() {
        return app->mainView().palette().color(QPalette::Window).lightness();
    };
    toggle->trigger();
    EXPECT_TRUE(isDarkThemeApplied());
    // Widgets take a new application palette from the event loop.
    EXPECT_TRUE(test::processEventsUntil([&]() { return windowLightness() < 128; }));
    EXPECT_LT(app->mainView().navigationList()->palette().color(QPalette::Base).lightness(), 128);
    // Reads the key through a separate QSettings object on the preferences file, and so checks the
    // stored name and value and not what the prefs functions report.
    EXPECT_TRUE(QSettings(prefs::filePath(), QSettings::IniFormat).value("darkMode").toBool());

    toggle->trigger();
    EXPECT_FALSE(isDarkThemeApplied());
    EXPECT_TRUE(test::processEventsUntil([&]() { return windowLightness() > 128; }));
    EXPECT_EQ(app->mainView().palette().color(QPalette::Window), lightWindow);
    // Compared as text because toBool() gives false for a missing key as well. The string "false"
    // shows that the value was written.
    EXPECT_EQ(QSettings(prefs::filePath(), QSettings::IniFormat).value("darkMode").toString(),
              "false");
}

TEST_F(ShellTest, StartAppliesTheStoredDarkMode) {
    prefs::setDarkMode(true);
    auto app = start();
    EXPECT_TRUE(isDarkThemeApplied());
    EXPECT_LT(app->mainView().palette().color(QPalette::Window).lightness(), 128);
    // The theme follows the preference itself, without the menu's toggle and without a new start.
    prefs::setDarkMode(false);
    EXPECT_FALSE(isDarkThemeApplied());
}

// One state of the store and the full tooltip it must give. The fill functions capture the test's
// locals by reference, so a case must not outlive the test that made it.
struct TooltipCase {
    const char* name;
    std::function<void()> fill;
    QString expected;
};

TEST_F(ShellTest, TooltipNamesTheNewestAndOldestReadyPendingLink) {
    const Micros t0 = test::localTime("2024-05-01 10:00");
    // Micros counts microseconds: 60 seconds of 1,000,000 each.
    const Micros minute = 60'000'000;
    // A link is ready if it is pending and has a non-empty browser name. In "two ready" the link
    // at three minutes has an empty name, so the newest is "New" at two minutes and the oldest is
    // "Old" at zero; the one between is not named. With a single ready link the "Oldest" line is
    // left out. Titles are trimmed, and a blank one leaves just the address.
    const std::vector<TooltipCase> cases = {
        {"nothing ready",
         [&]() {
             storeIntent("https://a.example/none", t0, std::nullopt);
             storeIntent("https://a.example/empty", t0 + minute, QString());
             storeIntent("https://a.example/seen", t0 + 2 * minute, "Firefox", {},
                         URLIntentStatus::seen);
         },
         "Forkwise Selector"},
        {"one ready",
         [&]() {
             storeIntent("https://a.example/one", t0, "Firefox", "  Example page ");
             storeIntent("https://a.example/later-no-browser", t0 + minute, std::nullopt);
         },
         "Forkwise Selector\nLatest: Example page \u2013 https://a.example/one"},
        {"blank title", [&]() { storeIntent("https://a.example/blank", t0, "Firefox", "   "); },
         "Forkwise Selector\nLatest: https://a.example/blank"},
        {"two ready",
         [&]() {
             storeIntent("https://a.example/old", t0, "Chromium", "Old");
             storeIntent("https://a.example/mid", t0 + minute, "Firefox");
             storeIntent("https://a.example/new", t0 + 2 * minute, "Firefox", "New");
             storeIntent("https://a.example/newest-no-browser", t0 + 3 * minute, QString());
         },
         "Forkwise Selector\nLatest: New \u2013 https://a.example/new\n"
         "Oldest: Old \u2013 https://a.example/old"},
    };
    auto app = start();
    for (const TooltipCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearLinks();
        c.fill();
        // Refreshes directly, so that each case is read at once and does not depend on when the
        // store's change notice arrives.
        app->tray()._refreshTrayTooltip();
        EXPECT_EQ(app->tray().toolTip(), c.expected);
    }
}

TEST_F(ShellTest, TooltipFollowsStoreChangesUntilDisposed) {
    auto app = start();
    EXPECT_EQ(app->tray().toolTip(), "Forkwise Selector");
    URLIntent ready =
        storeIntent("https://a.example/ready", test::localTime("2024-05-01 10:00"), "Firefox");
    EXPECT_TRUE(test::processEventsUntil(
        [&]() { return app->tray().toolTip().contains("Latest: https://a.example/ready"); }));

    // A seen link is no longer pending, so storing it again must empty the tooltip even though its
    // row still exists.
    ready.markSeen();
    intent_store::store(s.db(), ready);
    EXPECT_TRUE(
        test::processEventsUntil([&]() { return app->tray().toolTip() == "Forkwise Selector"; }));

    app->dispose();
    storeIntent("https://a.example/after", test::localTime("2024-05-01 11:00"), "Firefox");
    // Gives a subscription that outlived dispose() the chance to run. Without this the check below
    // would pass even if the tray were still listening.
    test::drainEvents();
    EXPECT_EQ(app->tray().toolTip(), "Forkwise Selector");
}

TEST_F(ShellTest, OpenLatestAndOldestSkipLinksWhoseBrowserIsNotInstalled) {
    const std::set<QString> installed = {"Firefox", "Chromium"};
    QStringList tried;
    AppHooks hooks;
    // Stands in for opening a browser: it notes each attempt and reports failure for a browser
    // outside the set. A false result makes the tray go on to the next link, and a true one ends
    // the search.
    hooks.ui.openInSelectedBrowser = [&](URLIntent& intent) {
        tried.append(intent.url);
        return installed.count(intent.selectBrowserName.value_or(QString())) > 0;
    };
    auto app = start(true, hooks);
    QMenu& menu = *app->tray().menu();

    // With no pending link that has a browser, the entries wait.
    EXPECT_FALSE(test::menuEntry(menu, "Open latest pending")->isEnabled());
    EXPECT_FALSE(test::menuEntry(menu, "Open oldest pending")->isEnabled());
    // The entry is found in the menu, but choosing it while it is disabled must not reach the
    // hook.
    ASSERT_TRUE(test::chooseEntry(menu, "Open latest pending"));
    EXPECT_TRUE(tried.isEmpty());

    const Micros t0 = test::localTime("2024-05-01 10:00");
    const Micros minute = 60'000'000;
    storeIntent("https://a.example/oldest-missing", t0, "Opera");
    storeIntent("https://a.example/middle", t0 + minute, "Firefox");
    storeIntent("https://a.example/newer-missing", t0 + 2 * minute, "Gone");
    storeIntent("https://a.example/newest-no-browser", t0 + 3 * minute, std::nullopt);
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return test::menuEntry(menu, "Open latest pending")->isEnabled(); }));
    EXPECT_TRUE(test::menuEntry(menu, "Open oldest pending")->isEnabled());

    ASSERT_TRUE(test::chooseEntry(menu, "Open latest pending"));
    // From the newest: the link without a browser is passed over untried, "Gone" is tried and
    // fails, "Firefox" opens, and the older "Opera" link is not reached. From the oldest, "Opera"
    // fails and "Firefox" opens, so neither newer link is tried.
    EXPECT_EQ(tried, (QStringList{"https://a.example/newer-missing", "https://a.example/middle"}));
    tried.clear();
    ASSERT_TRUE(test::chooseEntry(menu, "Open oldest pending"));
    EXPECT_EQ(tried, (QStringList{"https://a.example/oldest-missing", "https://a.example/middle"}));
}

TEST_F(ShellTest, TheTrayIconCountsThePendingLinksOnABadge) {
    auto app = start(true);
    EXPECT_EQ(app->tray().shownPendingCount(), 0);
    const Micros t0 = test::localTime("2024-05-01 10:00");
    // The badge counts every pending link, with or without a browser, unlike the tooltip and the
    // open entries.
    storeIntent("https://a.example/1", t0, std::nullopt);
    storeIntent("https://a.example/2", t0 + 1, "Firefox");
    EXPECT_TRUE(test::processEventsUntil([&] { return app->tray().shownPendingCount() == 2; }));

    QPixmap plain(32, 32);
    plain.fill(Qt::blue);
    // No badge at zero; a badge changes the lower right corner only.
    EXPECT_EQ(TrayIcon::badgedIcon(plain, 0).toImage(), plain.toImage());
    // The largest count is there for its width: six digits must not spread the badge to the
    // opposite corner. On the 32 by 32 icon, (25, 24) lies in the lower right and (1, 1) in the
    // upper left.
    for (const std::int64_t count : {1, 7, 100'000}) {
        const QImage badged = TrayIcon::badgedIcon(plain, count).toImage();
        EXPECT_NE(badged.pixelColor(25, 24), QColor(Qt::blue)) << count;
        EXPECT_EQ(badged.pixelColor(1, 1), QColor(Qt::blue)) << count;
    }
}

// A choice made in an "Open Link" window is a change of the store like any other: the pending
// list and the tray's badge follow it at once.
TEST_F(ShellTest, ALinkDismissedInItsOpenLinkWindowLeavesThePendingListAndTheBadge) {
    // Stands in for the window: it waits to be ended, as a window waits for its user.
    const QString program = s.folder() + QStringLiteral("/prompt-window");
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // With exec the shell becomes the sleep process, so ending the program ends the sleep too and
    // leaves no child behind.
    script.write("#!/bin/sh\nexec sleep 60\n");
    script.close();
    // The app starts this file as a program, so the owner needs the execute permission, which a
    // newly written file does not have.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const URLIntent asked =
        storeIntent("https://a.example/asked", test::localTime("2024-05-01 10:00"), "Firefox");

    // An empty list is enough, as no browser is opened here. It is declared before the app and so
    // is destroyed after it.
    BrowsersPubSubReplay browsers{[] { return std::vector<Browser>{}; }};
    AppHooks hooks;
    // Connects the pages to the real services, so the list is filled from the store. start() later
    // replaces only the quit hook.
    wirePageHooks(hooks.ui, s.services(), browsers);
    ForkwiseApp::Options options;
    options.promptWindows = true;
    options.promptProgram = program;
    auto app = start(true, std::move(hooks), options);
    auto* page = qobject_cast<ListPendingUrlsPage*>(app->mainView().pageWidget(Page::pending));
    ASSERT_NE(page, nullptr);
    const auto shown = [&] { return test::linkUrls(*page->listView()->model()); };
    // Both must show the link first. Otherwise the empty list and zero count expected at the end
    // could simply be the state before anything had loaded.
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return shown() == QStringList{asked.url} && app->tray().shownPendingCount() == 1; }));

    ASSERT_TRUE(app->promptWindows().open(asked));
    app->promptWindows().onWindowMessage(
        {{QStringLiteral("method"), QStringLiteral("promptResult")},
         {QStringLiteral("args"), QJsonObject{{QStringLiteral("result"), QStringLiteral("dismiss")},
                                              {QStringLiteral("url"), asked.url},
                                              {QStringLiteral("windowId"), 1}}}});
    // The short limit is part of the test: the list and the badge have to follow the change itself
    // and not some slower refresh.
    EXPECT_TRUE(test::processEventsUntil(
        [&] { return shown().isEmpty() && app->tray().shownPendingCount() == 0; },
        std::chrono::seconds(1)));
    EXPECT_EQ(intent_store::findById(s.db(), asked.id)->status, URLIntentStatus::dismissed);
}

TEST_F(ShellTest, NamedRoutesOpenOnTopOfTheMainViewAndReturnTheirResult) {
    auto app = start();
    Navigator& navigator = app->navigator();
    EXPECT_EQ(navigatorKey(), &navigator);

    std::optional<std::any> returned;
    ASSERT_TRUE(navigator.pushNamed(ForkwiseApp::kSelectBrowserRoute,
                                    SelectBrowserPageArguments{URLIntent("https://a.example/")},
                                    [&](const std::any& result) { returned = result; }));
    EXPECT_NE(navigator.top(), &app->mainView());
    EXPECT_FALSE(app->mainView().isVisibleTo(&app->mainWindow()));
    EXPECT_TRUE(test::visibleLabelTexts(*navigator.top()).contains("Select a browser"));

    navigator.pop(std::any(QStringLiteral("chosen")));
    ASSERT_TRUE(returned.has_value());
    // any_cast throws unless the stored type matches exactly, so the value is popped as a QString
    // and not as a character literal.
    EXPECT_EQ(std::any_cast<QString>(*returned), "chosen");
    EXPECT_EQ(navigator.top(), &app->mainView());

    // The snooze screen needs its argument; unknown routes open nothing.
    EXPECT_FALSE(navigator.pushNamed(ForkwiseApp::kSnoozeUrlRoute));
    // An argument of the wrong type, here an int, is refused just like a missing one: pushNamed()
    // returns false and the main view stays on top.
    EXPECT_FALSE(navigator.pushNamed(ForkwiseApp::kSnoozeUrlRoute, std::any(1)));
    EXPECT_FALSE(navigator.pushNamed("NoSuchPage", std::any(1)));
    EXPECT_EQ(navigator.top(), &app->mainView());
    ASSERT_TRUE(navigator.pushNamed(ForkwiseApp::kSnoozeUrlRoute, SnoozeUrlPageArguments{},
                                    [&](const std::any& result) { returned = result; }));
    // Its Back button returns with nothing.
    returned.reset();
    auto* snooze = qobject_cast<SnoozeUrlPage*>(navigator.top());
    ASSERT_NE(snooze, nullptr);
    EXPECT_EQ(snooze->backButton()->accessibleName(), "Back");
    QTest::mouseClick(snooze->backButton(), Qt::LeftButton);
    EXPECT_EQ(navigator.top(), &app->mainView());
    // The optional still held "chosen" from the first route until the reset, so a value here shows
    // that the Back button ran this route's callback.
    ASSERT_TRUE(returned.has_value());
    EXPECT_FALSE(returned->has_value());
}

}  // namespace
}  // namespace fw
