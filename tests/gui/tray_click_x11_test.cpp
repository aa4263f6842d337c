// The tray icon's left click on a real X display, where windows cover each other and one of
// them has the keyboard.
#include "support/test_env.h"
#include "ui/main_window.h"
#include "ui/tray_icon.h"
#include "ui/window_visibility.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace fw {
namespace {

// A window of one colour, so that the screen shows which window is in front.
void fill(QWidget& widget, Qt::GlobalColor colour) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, colour);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

// The colour the screen shows at `point` (what the user sees there).
QColor onScreen(QPoint point) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, point.x(), point.y(), 1, 1)
        .toImage()
        .pixelColor(0, 0);
}

TEST(TrayClickX11Test, AClickBringsACoveredWindowToTheFrontAndHidesOnlyAWindowInFront) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X display";
    }
    MainWindow window(/*trayAvailable=*/true);
    auto* content = new QWidget;
    fill(*content, Qt::red);
    window.setCentralWidget(content);
    window.setGeometry(100, 100, 400, 300);
    WindowVisibility visibility(window);
    TrayIcon tray(visibility, {});
    visibility.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QPoint middle = window.geometry().center();
    const QColor red(Qt::red);
    const QColor blue(Qt::blue);
    ASSERT_TRUE(test::processEventsUntil([&] { return onScreen(middle) == red; }));

    // Another program's window over it takes the keyboard.
    QWidget cover;
    fill(cover, Qt::blue);
    cover.setGeometry(window.geometry());
    cover.show();
    cover.raise();
    cover.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&cover));
    ASSERT_TRUE(test::processEventsUntil([&] { return onScreen(middle) == blue; }));
    ASSERT_FALSE(window.isActiveWindow());

    // Covered: the click brings it to the front, with the keyboard.
    tray.onTrayIconMouseDown();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(test::processEventsUntil([&] { return onScreen(middle) == red; }));
    EXPECT_EQ(visibility.known(), true);

    // In front: the click hides it, and the next brings it back.
    tray.onTrayIconMouseDown();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(visibility.known(), false);
    EXPECT_TRUE(test::processEventsUntil([&] { return onScreen(middle) == blue; }));
    tray.onTrayIconMouseDown();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(test::processEventsUntil([&] { return onScreen(middle) == red; }));
}

}  // namespace
}  // namespace fw
