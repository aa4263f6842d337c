// The window around the pages: its own title bar and edges, keyboard, accessibility, and the
// look of the warnings.
#include "gui_helpers.h"
#include "support/test_env.h"
#include "ui/alert_label.h"
#include "ui/assets.h"
#include "ui/first_paint.h"
#include "ui/link_label.h"
#include "ui/main_view.h"
#include "ui/main_window.h"
#include "ui/theme.h"
#include "ui/title_bar.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QThreadPool>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

namespace fw {
namespace {

// A main window with a main view in it, as the frame builds them.
struct ShownWindow {
    // Keeps the caller's other hooks but replaces watchBrowserList: the callback the view
    // registers lands in `deliver`, and a test plays the browser list by calling it. The hook
    // captures `this`, so the object must stay where it was built.
    explicit ShownWindow(ShellHooks hooks = {}) {
        hooks.watchBrowserList = [this](std::function<void(const BrowserListSummary&)> onList) {
            deliver = std::move(onList);
            return Subscription([this]() { deliver = nullptr; });
        };
        window = std::make_unique<MainWindow>(/*trayAvailable=*/true);
        view = new MainView(std::move(hooks));
        window->setCentralWidget(view);
        window->setCloseIntercepted(true);
        window->move(100, 100);
        window->showAndFocus();
    }
    // Waits for the window manager or platform to activate the window; tests that rely on keyboard
    // focus or shortcuts assert this first.
    bool active() { return QTest::qWaitForWindowActive(window.get()); }

    // Declared before `window` because members are destroyed in reverse order: the Subscription's
    // function writes to `deliver`, which must still exist while the window and its view go.
    std::function<void(const BrowserListSummary&)> deliver;
    std::unique_ptr<MainWindow> window;
    // Owned by `window` as its central widget, so it is not deleted here.
    MainView* view = nullptr;
};

// A mouse event at `at` in `widget`; `global` is where that is on the screen (a window that
// moves under a held pointer changes what `at` is, not where the pointer is).
void sendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons held,
               std::optional<QPoint> global = {}) {
    // The button of a mouse event is the one that caused it, and a move has none. On a release the
    // left button is the cause, although `held` no longer contains it.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, global.value_or(widget->mapToGlobal(at)), button, held,
                      Qt::NoModifier);
    // The event is delivered before sendEvent returns, so a caller can check the result on its
    // next line.
    QApplication::sendEvent(widget, &event);
}

// The name as assistive technology gets it. An object without an interface gives a marker text, so
// a comparison fails with a readable message instead of a null pointer.
QString accessibleName(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

TEST(WindowTest, WindowHasNoDecorationsOfTheWindowManagerAndItsOwnTitle) {
    ShownWindow shown;
    EXPECT_EQ(shown.window->windowTitle(), "Forkwise");
    EXPECT_TRUE(shown.window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(shown.view->titleLabel()->text(), "Forkwise");
    // The window manager gets the icon once the window has painted.
    EXPECT_TRUE(test::processEventsUntil([&]() { return !shown.window->windowIcon().isNull(); }));
    EXPECT_EQ(shown.window->windowIcon().availableSizes().size(), 5);
}

// Three windows hold the pool at 2 and each lets go in its own way: `painted` by painting, `gone`
// by being destroyed, `hidden` by its 300 ms running out. The 60 s of the first two are far longer
// than the test needs, so time cannot be what releases them. Only after the third does the count
// return to 8.
TEST(WindowTest, PaintThreadsAreHeldToTwoUntilTheLastWaitingWindowPaintsOrIsGone) {
    using namespace std::chrono_literals;
    QThreadPool* pool = QThreadPool::globalInstance();
    const test::ScopedPoolThreads eight(*pool, 8);
    {
        QWidget painted;
        auto gone = std::make_unique<QWidget>();
        QWidget hidden;
        holdPaintThreadsUntilFirstPaint(&painted, 60s);
        holdPaintThreadsUntilFirstPaint(gone.get(), 60s);
        holdPaintThreadsUntilFirstPaint(&hidden, 300ms);
        EXPECT_EQ(pool->maxThreadCount(), 2);

        painted.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&painted));
        // Gives the paint and what follows from it time to run, so that the next check sees the
        // count after `painted` is done.
        QTest::qWait(50);
        EXPECT_EQ(pool->maxThreadCount(), 2) << "two windows still wait";
        gone.reset();
        EXPECT_EQ(pool->maxThreadCount(), 2) << "one window still waits";
        // Never shown: its latest time lets go.
        EXPECT_TRUE(test::processEventsUntil([&]() { return pool->maxThreadCount() == 8; }));
    }
    // A pool no larger than the hold leaves it as it is.
    pool->setMaxThreadCount(1);
    {
        QWidget window;
        holdPaintThreadsUntilFirstPaint(&window, 60s);
        EXPECT_EQ(pool->maxThreadCount(), 1);
    }
    // The window is gone without having painted, and letting go must not raise the count either.
    EXPECT_EQ(pool->maxThreadCount(), 1);
}

// The pixels are the size times the screen's ratio: 16 at 1.5 gives 24, and 24 at 2 gives 48. The
// pixmap also carries the ratio, so that it is still drawn at the size asked for.
TEST(WindowTest, TheIconAndTheQuestionPictureAreReadFromTheFileThatFitsTheSizeAndScreen) {
    struct Case {
        int size;
        qreal ratio;
        int pixels;
    };
    using Picture = QPixmap (*)(int, qreal);
    for (const Picture picture : {Picture(&appIconPixmap), Picture(&questionPixmap)}) {
        for (const Case& c : {Case{24, 1.0, 24}, Case{24, 2.0, 48}, Case{20, 1.0, 20},
                              Case{100, 1.0, 100}, Case{16, 1.5, 24}}) {
            SCOPED_TRACE(testing::Message() << c.size << " px at " << c.ratio);
            const QPixmap pixmap = picture(c.size, c.ratio);
            ASSERT_FALSE(pixmap.isNull());
            EXPECT_EQ(pixmap.size(), QSize(c.pixels, c.pixels));
            EXPECT_EQ(pixmap.devicePixelRatio(), c.ratio);
        }
    }
    // A size drawn in a file of its own is that file, unscaled.
    const auto pixels = [](const QPixmap& pixmap) {
        // Comparing images also compares their formats, so both sides are brought to the same one
        // first.
        return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    };
    EXPECT_EQ(pixels(questionPixmap(64, 1.0)), pixels(assetPixmap("question-64.png")));
    // 64 at a ratio of 2 asks for 128 pixels, so this must be question.png and not question-64.png
    // enlarged.
    EXPECT_EQ(pixels(questionPixmap(64, 2.0)), pixels(assetPixmap("question.png")));
    EXPECT_EQ(pixels(appIconPixmap(32, 1.0)), pixels(assetPixmap("hicolor/forkwise-32.png")));
}

// The PNG pictures are read by libpng directly: the pixels are those Qt's own reader gives, and
// a file that cannot be read gives a null picture.
TEST(WindowTest, PngAssetsReadAsQtReadsThem) {
    for (const char* name :
         {"question.png", "question-64.png", "icon.png", "hicolor/forkwise-16.png",
          "hicolor/forkwise-24.png", "hicolor/forkwise-64.png"}) {
        SCOPED_TRACE(name);
        // In a premultiplied format a fully transparent pixel is all zero, so a colour left behind
        // such a pixel by one reader cannot make the images differ.
        const QImage qts = QImage(assetPath(QLatin1String(name)))
                               .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Two null images compare equal, so without this check a file neither reader can open
        // would pass.
        ASSERT_FALSE(qts.isNull());
        const QImage ours = assetPixmap(QLatin1String(name))
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(ours, qts);
    }
    EXPECT_TRUE(assetPixmap(QStringLiteral("no-such-picture.png")).isNull());
}

TEST(WindowTest, DraggingTheTitleBarMovesTheWindowAndDoubleClickMaximises) {
    ShownWindow shown;
    MainWindow& window = *shown.window;
    QWidget* bar = shown.view->titleLabel()->parentWidget();
    const QPoint before = window.pos();
    const QPoint grip = shown.view->titleLabel()->geometry().center();

    // The pointer's place on the screen at the press. Each step of the drag is counted from here
    // and not from the step before: {30, 0} and then {40, 25} leave the window 40 right and 25
    // down, not 70 right.
    const QPoint screenGrip = bar->mapToGlobal(grip);
    // The place inside the bar is worked out anew for each event, because the bar moves with the
    // window. After the first move of 30 the bar has followed, and the pointer is over `grip`
    // again.
    auto drag = [&](QEvent::Type type, QPoint by, Qt::MouseButtons held) {
        sendMouse(bar, type, bar->mapFromGlobal(screenGrip + by), held, screenGrip + by);
    };
    drag(QEvent::MouseButtonPress, {}, Qt::LeftButton);
    drag(QEvent::MouseMove, {30, 0}, Qt::LeftButton);
    EXPECT_EQ(window.pos(), before + QPoint(30, 0));
    drag(QEvent::MouseMove, {40, 25}, Qt::LeftButton);
    drag(QEvent::MouseButtonRelease, {40, 25}, Qt::NoButton);
    EXPECT_EQ(window.pos(), before + QPoint(40, 25));
    // Moving without the button held after the release moves nothing.
    sendMouse(bar, QEvent::MouseMove, grip + QPoint(90, 90), Qt::NoButton);
    EXPECT_EQ(window.pos(), before + QPoint(40, 25));

    EXPECT_EQ(window.contentsMargins().left(), kResizeMargin);
    QTest::mouseDClick(bar, Qt::LeftButton, {}, grip);
    EXPECT_TRUE(window.isMaximized());
    // A maximised window has no edges to resize by.
    EXPECT_TRUE(window.contentsMargins().isNull());
    // A second double click undoes the first, and the margin to resize by comes back with the
    // normal size.
    QTest::mouseDClick(bar, Qt::LeftButton, {}, grip);
    EXPECT_FALSE(window.isMaximized());
    EXPECT_EQ(window.contentsMargins().left(), kResizeMargin);
}

TEST(WindowTest, EdgesResizeWithThePointerOfTheirDirection) {
    struct Case {
        QPoint at;
        Qt::Edges edges;
        Qt::CursorShape cursor;
    };
    const QSize size(400, 300);
    // The cases sit on both sides of the limit: x 4 is still the left edge and 5 no longer is; in
    // a width of 400, 399 is the right edge and 394 is not. Near a corner two edges join, and
    // opposite corners share a diagonal cursor.
    const Case cases[] = {
        {{200, 150}, {}, Qt::ArrowCursor},
        {{0, 150}, Qt::LeftEdge, Qt::SizeHorCursor},
        {{4, 150}, Qt::LeftEdge, Qt::SizeHorCursor},
        {{5, 150}, {}, Qt::ArrowCursor},
        {{399, 150}, Qt::RightEdge, Qt::SizeHorCursor},
        {{394, 150}, {}, Qt::ArrowCursor},
        {{200, 0}, Qt::TopEdge, Qt::SizeVerCursor},
        {{200, 299}, Qt::BottomEdge, Qt::SizeVerCursor},
        {{1, 1}, Qt::TopEdge | Qt::LeftEdge, Qt::SizeFDiagCursor},
        {{398, 298}, Qt::BottomEdge | Qt::RightEdge, Qt::SizeFDiagCursor},
        {{398, 1}, Qt::TopEdge | Qt::RightEdge, Qt::SizeBDiagCursor},
        {{1, 298}, Qt::BottomEdge | Qt::LeftEdge, Qt::SizeBDiagCursor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.at.x()).arg(c.at.y()).toStdString());
        EXPECT_EQ(resizeEdgesAt(size, c.at), c.edges);
        EXPECT_EQ(resizeCursor(c.edges), c.cursor);
    }

    // Over the window's margin the pointer shows the direction; the content keeps its arrow.
    ShownWindow shown;
    MainWindow& window = *shown.window;
    // One pixel in from the left and halfway down lies in the left edge only, hence the horizontal
    // cursor. The next move, two pixels short of the far corner, lies in the right and bottom
    // edges at once.
    sendMouse(&window, QEvent::MouseMove, QPoint(1, window.height() / 2), Qt::NoButton);
    EXPECT_EQ(window.cursor().shape(), Qt::SizeHorCursor);
    EXPECT_EQ(window.centralWidget()->cursor().shape(), Qt::ArrowCursor);
    sendMouse(&window, QEvent::MouseMove, QPoint(window.width() - 2, window.height() - 2),
              Qt::NoButton);
    EXPECT_EQ(window.cursor().shape(), Qt::SizeFDiagCursor);
    // The content fills the window less the margin on all four sides. That strip is what leaves
    // the window a place of its own to take the pointer.
    EXPECT_EQ(window.centralWidget()->geometry(),
              window.rect().marginsRemoved(
                  QMargins(kResizeMargin, kResizeMargin, kResizeMargin, kResizeMargin)));
}

TEST(WindowTest, EscHidesLikeCloseAndCtrlQQuits) {
    int quits = 0;
    ShownWindow shown;
    shown.window->setQuit([&quits]() { ++quits; });
    ASSERT_TRUE(shown.active());

    // The key goes to the page list, not to the window, so this also shows that Ctrl+Q works while
    // a control inside has the keyboard. The callback only counts, which is why the window is
    // still there for the Esc step.
    QTest::keyClick(shown.view->navigationList(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(shown.window->isVisible());

    // From a control that has no use for Esc, it reaches the window.
    shown.view->navigationList()->setFocus();
    QTest::keyClick(shown.view->navigationList(), Qt::Key_Escape);
    EXPECT_FALSE(shown.window->isVisible());
    // Still the one from Ctrl+Q: Esc hides the window without quitting.
    EXPECT_EQ(quits, 1);
}

TEST(WindowTest, TheKeyboardFocusShowsOnThePageList) {
    ShownWindow shown;
    ASSERT_TRUE(shown.active());
    QListWidget& list = *shown.view->navigationList();
    const QRect row = list.visualItemRect(list.item(0));
    // One pixel below the row's top edge, at its middle, where the focus ring runs.
    // visualItemRect() counts from the viewport, so the viewport is what gets grabbed below.
    const QPoint onRing(row.center().x(), row.top() + 1);
    const QColor ring = list.palette().color(QPalette::HighlightedText);
    // No stop for Tab that shows nothing: the pane around the list takes no focus.
    EXPECT_EQ(list.parentWidget()->parentWidget()->parentWidget()->focusPolicy(), Qt::NoFocus);

    // The focus starts elsewhere to show that the pixel lacks the ring's colour without it;
    // otherwise the second check could pass on a row that always has that colour.
    shown.view->closeButton()->setFocus(Qt::TabFocusReason);
    EXPECT_NE(list.viewport()->grab().toImage().pixelColor(onRing), ring);
    list.setFocus(Qt::TabFocusReason);
    EXPECT_EQ(list.viewport()->grab().toImage().pixelColor(onRing), ring);
}

TEST(WindowTest, TitleBarNavigationAndIconHaveAccessibleNames) {
    ShownWindow shown;
    MainView& view = *shown.view;
    EXPECT_EQ(accessibleName(view.menuButton()), "Menu");
    EXPECT_EQ(accessibleName(view.closeButton()), "Close");
    EXPECT_EQ(accessibleName(view.navigationList()), "Pages");
    EXPECT_EQ(accessibleName(view.iconLabel()), "Forkwise icon");
    // Reachable by the keyboard.
    EXPECT_EQ(view.menuButton()->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    // The mask accepts a policy that holds more than Tab, such as StrongFocus, which also takes
    // focus on a click.
    EXPECT_EQ(view.closeButton()->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
}

TEST(WindowTest, TitleBarButtonsMinimiseMaximiseAndRestoreTheWindow) {
    ShownWindow shown;
    TitleBar& bar = *shown.view->titleBar();
    QToolButton* minimise = bar.minimiseButton();
    QToolButton* maximise = bar.maximiseButton();
    ASSERT_NE(minimise, nullptr);
    ASSERT_NE(maximise, nullptr);
    for (QToolButton* button : {minimise, maximise}) {
        EXPECT_TRUE(button->isVisibleTo(shown.window.get()));
        // The name is compared with the tooltip, so a button whose tooltip changes with the
        // window's state must change its accessible name too.
        EXPECT_EQ(accessibleName(button), button->toolTip());
        EXPECT_EQ(button->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    }
    EXPECT_EQ(minimise->toolTip(), "Minimise");
    EXPECT_EQ(maximise->toolTip(), "Maximise");

    QTest::mouseClick(maximise, Qt::LeftButton);
    EXPECT_TRUE(shown.window->isMaximized());
    EXPECT_EQ(maximise->toolTip(), "Restore");
    EXPECT_EQ(accessibleName(maximise), "Restore");
    // From the keyboard, as from the mouse.
    maximise->setFocus(Qt::TabFocusReason);
    QTest::keyClick(maximise, Qt::Key_Space);
    EXPECT_FALSE(shown.window->isMaximized());
    EXPECT_EQ(maximise->toolTip(), "Maximise");
    // Maximised by other means, the button still says what it does.
    shown.window->showMaximized();
    EXPECT_EQ(maximise->toolTip(), "Restore");
    shown.window->showNormal();

    QTest::mouseClick(minimise, Qt::LeftButton);
    EXPECT_TRUE(shown.window->isMinimized());
}

TEST(WindowTest, VersionLineIsALinkForKeyboardAndAssistiveTechnology) {
    int opened = 0;
    ShellHooks hooks;
    // Stands in for the real menu: it checks the address and counts, so nothing is opened outside
    // the test.
    hooks.openLinkMenu = [&opened](QWidget*, const QString& url) {
        EXPECT_EQ(url, projectHomePage());
        ++opened;
    };
    ShownWindow shown(hooks);
    ASSERT_TRUE(shown.active());
    LinkLabel& line = *shown.view->versionLine();

    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&line);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Link);
    EXPECT_EQ(face->text(QAccessible::Name), line.text());
    QAccessibleActionInterface* actions = face->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // Assistive technology presses the link through this action, which must lead to the same hook
    // as the keys. One call here, then Return and Space, make the three counted below.
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(opened, 1);

    // Taken before the focus arrives, to be compared with the picture at the end.
    const QImage unfocused = line.grab().toImage();
    line.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(line.hasFocus());
    QTest::keyClick(&line, Qt::Key_Return);
    QTest::keyClick(&line, Qt::Key_Space);
    EXPECT_EQ(opened, 3);
    // The focus shows.
    EXPECT_NE(line.grab().toImage(), unfocused);
}

TEST(WindowTest, WarningsAreAlertsOnAReadableColourApartFromTheSelection) {
    for (const QPalette& palette : {lightPalette(), darkPalette()}) {
        const CardColors colours = warningColors(palette);
        SCOPED_TRACE(colours.background.name().toStdString());
        EXPECT_GE(test::contrast(colours.text, colours.background), 4.5);
        // Apart from the selection: not its colour, and not mistaken for it at a glance.
        const QColor selection = palette.color(QPalette::Highlight);
        // The sum of the differences in red, green and blue, from 0 to 765. Colours 60 apart in
        // each channel give 180 and pass; 50 apart in each give exactly 150 and fail.
        const int distance = std::abs(colours.background.red() - selection.red()) +
                             std::abs(colours.background.green() - selection.green()) +
                             std::abs(colours.background.blue() - selection.blue());
        EXPECT_GT(distance, 150);
    }
    // The theme steps below depend on this: if both looks had the same background, waiting for the
    // new one would succeed before the card had changed.
    EXPECT_NE(warningColors(lightPalette()).background, warningColors(darkPalette()).background);

    ShownWindow shown;
    // Set once the view has registered its callback; calling an empty std::function would throw.
    ASSERT_TRUE(shown.deliver);
    shown.deliver({false, QStringLiteral("Firefox")});
    for (AlertLabel* warning :
         {shown.view->registerWarning(), shown.view->defaultBrowserWarning()}) {
        ASSERT_TRUE(warning->isVisibleTo(shown.window.get()));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(warning);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), QAccessible::AlertMessage);
        EXPECT_EQ(face->text(QAccessible::Name), warning->text());
    }

    // The card follows the look, also when it changes while the warning is up.
    AlertLabel& warning = *shown.view->registerWarning();
    // Reads the palette afresh at each call, so the waits below see the card's current colour.
    auto background = [&warning]() { return warning.palette().color(warning.backgroundRole()); };
    EXPECT_EQ(background(), warningColors(lightPalette()).background);
    applyTheme(true);
    EXPECT_TRUE(test::processEventsUntil(
        [&]() { return background() == warningColors(darkPalette()).background; }));
    EXPECT_EQ(warning.palette().color(warning.foregroundRole()), warningColors(darkPalette()).text);
    // Goes back to the look the test began with and checks that the card follows in this direction
    // too.
    applyTheme(false);
    EXPECT_TRUE(test::processEventsUntil(
        [&]() { return background() == warningColors(lightPalette()).background; }));
}

}  // namespace
}  // namespace fw
