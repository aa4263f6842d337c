/*
 * Checks the main window as a user meets it: choosing pages by mouse and through accessibility,
 * pages built on first use, the title bar, the divider, the warnings and the version line. Each
 * test creates a ShownView, which shows a real MainView and catches the callback the view
 * registers for browser lists. Tests then call that callback with made-up summaries, so no
 * browsers are searched for. Lists build on one another within one view, since the name of the
 * last known default browser is remembered, so the order of deliveries matters.
 */
#include "ui/main_view.h"
#include "gui_helpers.h"
#include "support/test_env.h"
#include "ui/alert_label.h"
#include "ui/assets.h"
#include "ui/link_label.h"

#include <QAccessible>
#include <QLineEdit>
#include <QSplitter>

#include <gtest/gtest.h>

#include <memory>

namespace fw {
namespace {

using test::highlightedRows;
using test::rowTexts;
using test::visibleWarnings;

// The warnings are compared by their full text, so a change of wording in the view has to be
// repeated here.
const QString kInstallWarning =
    QStringLiteral("Warning: Forkwise not installed properly, please reinstall.");
const QString kRegisterWarning = QStringLiteral(
    "Forkwise is not registered as a browser yet: press Set as default browser in Settings");
const QString kDefaultWarning =
    QStringLiteral("Warning: Forkwise not set as default browser. Goto 'Settings' to fix.");

// A main view shown in a window of its own, fed browser lists by the test.
struct ShownView {
    // Hooks passed by a test are kept, except watchBrowserList, which is always replaced. That has
    // to happen before the hooks are moved into the view.
    explicit ShownView(ShellHooks hooks = {}) {
        hooks.watchBrowserList = [this](std::function<void(const BrowserListSummary&)> onList) {
            deliver = std::move(onList);
            // Ending the subscription clears the callback, so a non-empty deliver means that the
            // view is listening. Both lambdas hold this, so a ShownView must stay where it was
            // created.
            return Subscription([this]() { deliver = nullptr; });
        };
        view = std::make_unique<MainView>(std::move(hooks));
        view->resize(1000, 700);
        view->show();
    }
    std::function<void(const BrowserListSummary&)> deliver;
    // Declared after deliver and so destroyed before it: when the view goes and its subscription
    // ends, deliver still exists to be cleared.
    std::unique_ptr<MainView> view;
};

BrowserListSummary list(bool containsSelf, std::optional<QString> httpsDefault,
                        bool entryBroken = false, bool openerElsewhere = false) {
    // The summary is filled by position, so the order here must match the order of its fields.
    return {containsSelf, std::move(httpsDefault), entryBroken, openerElsewhere};
}

TEST(MainViewTest, NavigationListsEveryPageInOrderAndShowsTheChosenOne) {
    ShownView shown;
    MainView& view = *shown.view;
    QListWidget& navigation = *view.navigationList();

    EXPECT_EQ(rowTexts(navigation), (QStringList{"Pending", "History", "Stats", "Open Browser",
                                                 "Rules", "Snoozed", "Settings", "About"}));
    EXPECT_EQ(view.page(), Page::pending);
    EXPECT_EQ(highlightedRows(navigation), QStringList{"Pending"});
    EXPECT_TRUE(test::visibleLabelTexts(view).contains("Pending"));

    // Going from the last row up makes every click a real change, since the view starts on row 0.
    // It also means that row + 1 is the page shown just before, which is already built and can be
    // checked for being hidden.
    for (int row = static_cast<int>(kPages.size()) - 1; row >= 0; --row) {
        test::clickRow(navigation, row);
        const QString title = pageTitle(kPages[row]);
        EXPECT_EQ(view.page(), kPages[row]);
        EXPECT_EQ(highlightedRows(navigation), QStringList{title});
        // Only the chosen page is on screen: its placeholder names it.
        QWidget* page = view.pageWidget(kPages[row]);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->isVisibleTo(&view));
        // No createPage hook is set, so each page is a plain label with the page's title.
        EXPECT_EQ(qobject_cast<QLabel*>(page)->text(), title);
        if (row + 1 < static_cast<int>(kPages.size())) {
            EXPECT_FALSE(view.pageWidget(kPages[row + 1])->isVisibleTo(&view));
        }
    }
}

// A screen reader chooses an entry through the list's selection, not its current row.
TEST(MainViewTest, ChoosingAnEntryThroughAccessibilityShowsItsPage) {
    ShownView shown;
    MainView& view = *shown.view;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view.navigationList());
    ASSERT_NE(list, nullptr);
    QAccessibleTableInterface* table = list->tableInterface();
    ASSERT_NE(table, nullptr);

    // Rows count from 0, so row 4 is "Rules" and row 6, used below, is "Settings".
    ASSERT_TRUE(table->selectRow(4));
    EXPECT_EQ(view.page(), Page::rules);
    EXPECT_EQ(highlightedRows(*view.navigationList()), QStringList{"Rules"});
    EXPECT_TRUE(view.pageWidget(Page::rules)->isVisibleTo(&view));
    EXPECT_FALSE(view.pageWidget(Page::pending)->isVisibleTo(&view));

    // The cell's own action, as the bridge offers it.
    QAccessibleInterface* cell = table->cellAt(6, 0);
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->actionInterface(), nullptr);
    cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(view.page(), Page::settings);
    EXPECT_EQ(highlightedRows(*view.navigationList()), QStringList{"Settings"});
    EXPECT_TRUE(view.pageWidget(Page::settings)->isVisibleTo(&view));
}

TEST(MainViewTest, PagesAreBuiltWhenFirstShownAndKeepTheirState) {
    int built = 0;
    ShellHooks hooks;
    // Returning null makes the view use its placeholder, so the counter and the line edit concern
    // the settings page alone.
    hooks.createPage = [&built](Page page, QWidget* parent, MessageBar&) -> QWidget* {
        if (page != Page::settings) {
            return nullptr;
        }
        ++built;
        return new QLineEdit(parent);
    };
    ShownView shown(hooks);
    MainView& view = *shown.view;
    // Showing the window builds the first page but not this one, and asking for its widget returns
    // null without building it.
    EXPECT_EQ(built, 0);
    EXPECT_EQ(view.pageWidget(Page::settings), nullptr);

    view.showPage(Page::settings);
    auto* edit = qobject_cast<QLineEdit*>(view.pageWidget(Page::settings));
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, "typed");
    // Leaving for "Pending" and coming back to "Settings" must reuse the same widget, so the typed
    // text is still there and the count stays at 1.
    test::clickRow(*view.navigationList(), 0);
    test::clickRow(*view.navigationList(), 6);

    EXPECT_EQ(built, 1);
    EXPECT_EQ(view.pageWidget(Page::settings), edit);
    EXPECT_TRUE(edit->isVisibleTo(&view));
    EXPECT_EQ(edit->text(), "typed");

    // Tab leads from the page list into the page.
    view.activateWindow();
    // Qt reports a focus widget only while a window of the program is active, so the Tab check has
    // to wait for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.navigationList()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view.navigationList(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), edit);
}

TEST(MainViewTest, TitleBarShowsIconNameMenuAndClose) {
    ShownView shown;
    MainView& view = *shown.view;
    EXPECT_EQ(view.titleLabel()->text(), "Forkwise");
    // The size is measured in device-independent pixels, so it holds on scaled screens too. If the
    // icon file cannot be loaded the size is wrong, and the message names the file.
    EXPECT_EQ(view.iconLabel()->pixmap().deviceIndependentSize(), QSizeF(24, 24))
        << qPrintable(assetPath("hicolor/forkwise-24.png"));
    EXPECT_EQ(test::menuEntries(*view.menuButton()->menu()),
              (QStringList{"Dark Mode Toggle", "Terminate / Quit"}));
    EXPECT_TRUE(view.closeButton()->isVisibleTo(&view));
}

TEST(MainViewTest, TerminateQuitEndsTheProgramThroughTheHook) {
    int quits = 0;
    ShellHooks hooks;
    hooks.quit = [&quits]() { ++quits; };
    ShownView shown(hooks);
    ASSERT_TRUE(test::chooseEntry(*shown.view->menuButton()->menu(), "Terminate / Quit"));
    EXPECT_EQ(quits, 1);
}

TEST(MainViewTest, DividerStartsAtOneQuarter) {
    ShownView shown;
    QSplitter& splitter = *shown.view->splitter();
    EXPECT_EQ(splitter.handleWidth(), 12);
    const QList<int> sizes = splitter.sizes();
    ASSERT_EQ(sizes.size(), 2);
    // The two sizes leave out the 12 pixel handle, so a window 1000 wide has at most 988 to share,
    // and a quarter of that is 247. The tolerance of 2 allows for rounding to whole pixels.
    const int total = sizes[0] + sizes[1];
    EXPECT_GT(total, 900);
    EXPECT_NEAR(sizes[0], total / 4.0, 2);
}

// The lists are delivered in order to one view, and the expected warnings are those visible after
// the last of them.
struct WarningCase {
    const char* name;
    std::vector<BrowserListSummary> lists;
    QStringList expected;
};

TEST(MainViewTest, AWarningOpensTheSettingsPageByClickOrKey) {
    ShownView shown;
    MainView& view = *shown.view;
    // Hidden, a warning is no stop for Tab.
    for (AlertLabel* warning :
         {view.installWarning(), view.registerWarning(), view.defaultBrowserWarning()}) {
        ASSERT_FALSE(warning->isVisible());
        EXPECT_EQ(warning->focusPolicy(), Qt::NoFocus);
    }
    // An unregistered program with another default shows two warnings at once, so one summary
    // serves for both. A broken entry is needed to bring up the install warning.
    const std::pair<BrowserListSummary, AlertLabel*> shownBy[] = {
        {list(false, "Firefox"), view.registerWarning()},
        {list(false, "Firefox"), view.defaultBrowserWarning()},
        {list(false, "Firefox", true), view.installWarning()},
    };
    for (const auto& [summary, warning] : shownBy) {
        SCOPED_TRACE(warning->text().toStdString());
        shown.deliver(summary);
        ASSERT_TRUE(warning->isVisible());
        // Back to another page first, or the view would already be on the settings page and the
        // check would prove nothing. The same is done again before the key press.
        view.showPage(Page::pending);
        QTest::mouseClick(warning, Qt::LeftButton);
        EXPECT_EQ(view.page(), Page::settings);

        view.showPage(Page::pending);
        warning->setFocus(Qt::TabFocusReason);
        QTest::keyClick(warning, Qt::Key_Return);
        EXPECT_EQ(view.page(), Page::settings);
        EXPECT_EQ(warning->focusPolicy(), Qt::StrongFocus);
    }
}

// The controls that are only text draw a ring while they have the keyboard focus.
TEST(MainViewTest, TheWarningsAndTheVersionLineShowTheKeyboardFocus) {
    ShownView shown;
    MainView& view = *shown.view;
    // A widget gets the keyboard focus only in an active window.
    QApplication::setActiveWindow(view.window());
    const std::pair<BrowserListSummary, QWidget*> shownBy[] = {
        {list(false, "Firefox"), view.registerWarning()},
        {list(false, "Firefox"), view.defaultBrowserWarning()},
        {list(false, "Firefox", true), view.installWarning()},
        {list(false, "Firefox"), view.versionLine()},
    };
    for (const auto& [summary, control] : shownBy) {
        SCOPED_TRACE(control->accessibleName().toStdString());
        shown.deliver(summary);
        ASSERT_TRUE(control->isVisible());
        // The focus is parked on the page list so that the first picture shows the control without
        // it. The second picture must differ, which is the ring.
        view.navigationList()->setFocus(Qt::TabFocusReason);
        const QImage without = control->grab().toImage();
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus());
        EXPECT_NE(control->grab().toImage(), without);
    }
}

TEST(MainViewTest, WarningsFollowRegistrationAndDefaultBrowser) {
    // A broken entry hides the other two warnings. Otherwise the register warning follows the
    // latest list, while the default warning uses the last default name that was known: Firefox
    // followed by a list without a name still warns, and Forkwise followed by such a list does
    // not. With no name ever known, the default warning appears only if the program is registered.
    const std::vector<WarningCase> cases = {
        {"before any list", {}, {}},
        {"registered, default Forkwise", {list(true, "Forkwise")}, {}},
        {"registered, default named Forkwise-something", {list(true, "Forkwise Beta")}, {}},
        {"registered, another default", {list(true, "Firefox")}, {kDefaultWarning}},
        {"registered, no default known", {list(true, std::nullopt)}, {kDefaultWarning}},
        {"not registered, another default",
         {list(false, "Firefox")},
         {kRegisterWarning, kDefaultWarning}},
        {"not registered, no default known", {list(false, std::nullopt)}, {kRegisterWarning}},
        {"not registered, default Forkwise", {list(false, "Forkwise")}, {kRegisterWarning}},
        {"menu entry broken", {list(false, std::nullopt, true)}, {kInstallWarning}},
        {"registered entry broken", {list(true, "Forkwise", true)}, {kInstallWarning}},
        {"default Forkwise, the desktop's own opener elsewhere",
         {list(true, "Forkwise", false, true)},
         {kDefaultWarning}},
        // A refresh starts with an empty list: the default's name is kept, the registration
        // is not, until the new list arrives.
        {"refresh started",
         {list(true, "Firefox"), list(false, std::nullopt)},
         {kRegisterWarning, kDefaultWarning}},
        {"refresh finished",
         {list(true, "Firefox"), list(false, std::nullopt), list(true, "Forkwise")},
         {}},
        {"default kept over a list without one",
         {list(true, "Forkwise"), list(true, std::nullopt)},
         {}},
    };
    for (const WarningCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a new view, because a default name remembered from the case before would
        // change the result.
        ShownView shown;
        ASSERT_TRUE(shown.deliver);
        for (const BrowserListSummary& delivered : c.lists) {
            shown.deliver(delivered);
        }
        EXPECT_EQ(visibleWarnings(*shown.view), c.expected);
    }
}

TEST(MainViewTest, VersionLineReadsLoadingUntilTheInformationArrives) {
    QString openedUrl;
    QWidget* anchor = nullptr;
    ShellHooks hooks;
    // The hook notes what it is given and opens nothing, so the click can be checked without a
    // real menu.
    hooks.openLinkMenu = [&](QWidget* at, const QString& url) {
        anchor = at;
        openedUrl = url;
    };
    ShownView shown(hooks);
    LinkLabel& line = *shown.view->versionLine();
    EXPECT_EQ(line.text(), "Loading Loading+Loading");
    EXPECT_TRUE(line.isVisibleTo(shown.view.get()));

    // The information arrives through the event loop, so the placeholder text can be checked
    // reliably before this wait.
    ASSERT_TRUE(test::processEventsUntil([&]() { return !line.text().startsWith("Loading"); }));
    EXPECT_EQ(line.text(), QStringLiteral("Forkwise 2.3.4+" FW_BUILD_NUMBER));

    QTest::mouseClick(&line, Qt::LeftButton);
    EXPECT_EQ(openedUrl, projectHomePage());
    // The line passes itself as the anchor, so that the menu can belong to it and open next to it.
    EXPECT_EQ(anchor, &line);
}

}  // namespace
}  // namespace fw
