// Drawing on a scaled screen. The run is repeated with QT_SCALE_FACTOR at 2 and 1.5 (see
// CMakeLists.txt); at 1 the same holds.
#include "support/test_env.h"
#include "ui/main_window.h"
#include "ui/widgets/image_painter.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QtMath>

#include <gtest/gtest.h>

namespace fw {
namespace {

// The smallest rectangle of the image's opaque pixels.
QRect opaqueBounds(const QImage& image) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

QString iconFile(const QTemporaryDir& dir, int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QString path = dir.filePath(QStringLiteral("icon-%1.png").arg(side));
    EXPECT_TRUE(image.save(path));
    return path;
}

TEST(ScaledScreenTest, BrowserIconsFillTheirSquareAtTheScreensPixelsAndCentred) {
    const qreal ratio = qApp->devicePixelRatio();
    const QTemporaryDir dir;
    const int side = 48;
    const int pixels = qCeil(side * ratio);

    // An icon with pixels to spare covers the whole square, one pixel per screen pixel.
    const QPixmap large = browserIconPixmap(iconFile(dir, 256), side);
    EXPECT_EQ(large.deviceIndependentSize(), QSizeF(side, side)) << ratio;
    EXPECT_EQ(large.devicePixelRatio(), ratio);
    EXPECT_EQ(opaqueBounds(large.toImage()), QRect(0, 0, pixels, pixels)) << ratio;

    // A small one keeps its size in the middle.
    const QImage small = browserIconPixmap(iconFile(dir, 16), side).toImage();
    const QRect bounds = opaqueBounds(small);
    ASSERT_FALSE(bounds.isEmpty());
    EXPECT_LE(std::abs(bounds.left() - (small.width() - 1 - bounds.right())), 1) << ratio;
    EXPECT_LE(std::abs(bounds.top() - (small.height() - 1 - bounds.bottom())), 1) << ratio;
}

TEST(ScaledScreenTest, TheMainWindowNeverOpensLargerThanTheScreensFreeArea) {
    MainWindow window(/*trayAvailable=*/true);
    window.show();
    const QRect available = window.screen()->availableGeometry();
    EXPECT_LE(window.width(), available.width()) << qApp->devicePixelRatio();
    EXPECT_LE(window.height(), available.height()) << qApp->devicePixelRatio();
}

}  // namespace
}  // namespace fw
