// Where new windows open on a screen's free area.
#include "ui/window_placement.h"

#include <gtest/gtest.h>

namespace fw {
namespace {

TEST(WindowPlacementTest, WindowsOpenCentredCascadedAndWholeOnTheFreeArea) {
    // A panel on top and a dock on the left take part of a 1920x1080 screen right of another.
    const QRect available(1920 + 64, 32, 1920 - 64, 1080 - 32);
    const QSize prompt(480, 520);
    const QPoint centred = available.center() - QRect(QPoint(), prompt).center();
    struct Case {
        const char* what;
        QRect area;
        QSize size;
        int cascade;
        QRect expected;
    };
    const Case cases[] = {
        {"first", available, prompt, 0, QRect(centred, prompt)},
        {"second", available, prompt, 1, QRect(centred + QPoint(32, 32), prompt)},
        {"third", available, prompt, 2, QRect(centred + QPoint(64, 64), prompt)},
        // 600x600: centred 480x520 leaves 40 pixels below, room for one step only.
        {"past the room", QRect(0, 0, 600, 600), prompt, 2, QRect(QPoint(60, 40), prompt)},
        {"after a round", QRect(0, 0, 600, 600), prompt, 3, QRect(QPoint(92, 72), prompt)},
        {"larger than the area", QRect(0, 24, 800, 576), QSize(1000, 700), 1,
         QRect(0, 24, 800, 576)},
        {"a bad place", available, prompt, -5, QRect(centred, prompt)},
    };
    for (const Case& c : cases) {
        const QRect placed = cascadedGeometry(c.area, c.size, c.cascade);
        EXPECT_EQ(placed, c.expected) << c.what;
        EXPECT_TRUE(c.area.contains(placed)) << c.what;
    }
    EXPECT_EQ(fittedSize(QRect(0, 0, 800, 600), QSize(1000, 500)), QSize(800, 500));
}

}  // namespace
}  // namespace fw
