// The label chip, the picture widget and the card pictures.
#include "support/qt_print.h"
#include "support/test_env.h"
#include "ui/widgets/card_pictures.h"
#include "ui/widgets/label_chip.h"
#include "ui/widgets/picture.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fw {
namespace {

// The label is made to look like markup. The chip and its accessible name must give it letter for
// letter, and the tooltip, which Qt would take for rich text, carries it escaped inside a
// paragraph that keeps its spaces.
TEST(LabelChipTest, ShowsTheLabelAsTextAndElidesALongOne) {
    LabelChip chip(QStringLiteral("<b>work</b>"));
    chip.resize(chip.sizeHint());
    chip.show();
    EXPECT_EQ(chip.shownText(), QStringLiteral("<b>work</b>"));
    EXPECT_EQ(chip.accessibleName(), QStringLiteral("<b>work</b>"));
    EXPECT_EQ(chip.toolTip(),
              QStringLiteral("<p style=\"white-space:pre-wrap\">&lt;b&gt;work&lt;/b&gt;</p>"));

    // 300 letters do not fit kMaximumWidth, so the shown text ends in an ellipsis, while the
    // accessible name keeps all 300.
    const QString longLabel(300, u'x');
    LabelChip wide(longLabel);
    wide.resize(wide.sizeHint());
    wide.show();
    EXPECT_LE(wide.width(), LabelChip::kMaximumWidth);
    EXPECT_TRUE(wide.shownText().endsWith(QChar(0x2026)));
    EXPECT_LT(wide.shownText().size(), longLabel.size());
    EXPECT_EQ(wide.accessibleName(), longLabel);
}

class PictureTest : public ::testing::Test {
protected:
    // The file format follows the suffix of `name`, since save() is told none. A failed save is
    // reported, and the path is returned all the same.
    QString writeImage(const char* name, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QString path = dir.filePath(QLatin1String(name));
        EXPECT_TRUE(image.save(path));
        return path;
    }

    QTemporaryDir dir;
};

// The scale is the box over the longer side: 4000x3000 shrinks by 256/4000 to 256x192. 100x50 fits
// already and is not enlarged. 5000x1 would come out 0.05 pixels high, so the height is held at 1.
TEST_F(PictureTest, DecodesImagesToFitTheBox) {
    const struct {
        const char* name;
        QSize size;
        QSize shown;
    } cases[] = {
        {"wide.jpg", {4000, 3000}, {256, 192}},
        {"tall.png", {1000, 4000}, {64, 256}},
        {"small.png", {100, 50}, {100, 50}},
        {"line.png", {5000, 1}, {256, 1}},
    };
    for (const auto& c : cases) {
        const QImage image = Picture::readScaled(writeImage(c.name, c.size), QSize(256, 256));
        EXPECT_EQ(image.size(), c.shown) << c.name;

        Picture picture(QStringLiteral("Preview"));
        picture.setImageFile(dir.filePath(QLatin1String(c.name)));
        EXPECT_TRUE(picture.hasImage()) << c.name;
        EXPECT_EQ(picture.pixmap().size(), c.shown) << c.name;
        EXPECT_EQ(picture.accessibleName(), QStringLiteral("Preview"));
    }
}

TEST_F(PictureTest, ShowsTheSymbolWithoutAReadableImage) {
    QFile broken(dir.filePath(QStringLiteral("broken.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    for (const QString& path :
         {QString(), dir.filePath(QStringLiteral("missing.png")), broken.fileName()}) {
        Picture picture(QStringLiteral("Preview"));
        // A good picture comes first, so that hasImage() turning false shows that the second call
        // dropped it.
        picture.setImageFile(writeImage("ok.png", {10, 10}));
        ASSERT_TRUE(picture.hasImage());
        picture.setImageFile(path);
        EXPECT_FALSE(picture.hasImage()) << path.toStdString();
        EXPECT_FALSE(picture.pixmap().isNull()) << path.toStdString();
        EXPECT_LE(picture.pixmap().width(), 256) << path.toStdString();
    }
}

// A picture whose file is slow to read leaves Qt's global pool free (see
// test::globalPoolRunsATask).
TEST(CardPicturesTest, APictureSlowToReadLeavesTheGlobalPoolFree) {
    QTemporaryDir dir;
    // A pipe: reading it waits until something writes to it.
    const QByteArray slow = QFile::encodeName(dir.filePath(QStringLiteral("slow.png")));
    ASSERT_EQ(::mkfifo(slow.constData(), 0600), 0);
    // With a single thread, a decode run on the global pool would take all of it, and the task
    // below could not run.
    const test::ScopedPoolThreads oneThread(*QThreadPool::globalInstance(), 1);

    CardPictures pictures;
    EXPECT_TRUE(pictures.picture(QString::fromLocal8Bit(slow)).isNull()) << "on its way";
    // The decode waits for a writer; a writer can open the pipe once it does.
    int writer = -1;
    // Opening a pipe for writing with O_NONBLOCK fails while nobody has it open for reading, so a
    // valid descriptor proves the decode has reached the file. It stays open over the next check:
    // closing it would end the read.
    ASSERT_TRUE(test::processEventsUntil([&]() {
        writer = ::open(slow.constData(), O_WRONLY | O_NONBLOCK);
        return writer >= 0;
    }));
    EXPECT_TRUE(test::globalPoolRunsATask());

    // Nothing written: not a picture, and not asked for again.
    ::close(writer);
    EXPECT_TRUE(test::processEventsUntil(
        [&]() { return pictures.unavailable(QString::fromLocal8Bit(slow)); }));
    CardPictures::decodePool().waitForDone();
}

}  // namespace
}  // namespace fw
