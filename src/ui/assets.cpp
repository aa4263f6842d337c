#include "ui/assets.h"

#include "settings/preferences.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSysInfo>
#include <QUrl>

#include <png.h>

#include <algorithm>
#include <array>

namespace fw {

QString projectHomePage() {
    if (const std::optional<QString> configured = prefs::homePage()) {
        return *configured;
    }
    const QString installed = installedDocPath(QStringLiteral("README.md"));
    return QUrl::fromLocalFile(installed.isEmpty() ? QStringLiteral(FW_SOURCE_README) : installed)
        .toString();
}

namespace {

// A PNG file read by libpng itself, the library Qt reads PNG with. The first image reader of a
// process lists and opens every image plugin first, a cost the window's first paint would
// wait for; the pictures the first screen shows are all PNG.
QImage readPng(const QString& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, QFile::encodeName(path).constData())) {
        return {};
    }
    // QImage's ARGB32 is one 32-bit word per pixel: in memory, B G R A on this byte order.
    png.format = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    QImage image(static_cast<int>(png.width), static_cast<int>(png.height), QImage::Format_ARGB32);
    // The stride counts components, which are bytes in an 8-bit format.
    if (image.isNull() ||
        !png_image_finish_read(&png, nullptr, image.bits(),
                               static_cast<png_int_32>(image.bytesPerLine()), nullptr)) {
        png_image_free(&png);
        return {};
    }
    return image;
}

}  // namespace

QPixmap assetPixmap(const QString& name) {
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix == QLatin1String("png")) {
        return QPixmap::fromImage(readPng(assetPath(name)));
    }
    QImageReader reader(assetPath(name), suffix.toLatin1());
    // Even with the format named, a reader that may guess asks every image plugin (loading
    // each, with its libraries) whether it reads that format better; ours are known formats.
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

namespace {
constexpr std::array kAppIconSizes = {16, 24, 32, 48, 64};
constexpr std::array kQuestionSizes = {64, 128};

QString appIconFile(int size) {
    return QStringLiteral("hicolor/forkwise-%1.png").arg(size);
}

QString questionFile(int size) {
    return size == kQuestionSizes.back() ? QStringLiteral("question.png")
                                         : QStringLiteral("question-%1.png").arg(size);
}

// A picture drawn in several sizes, at `size` device-independent pixels on a screen of
// `devicePixelRatio`: the smallest file at least as large, scaled down only when none fits
// exactly.
template <std::size_t N, typename FileOf>
QPixmap sizedAsset(const std::array<int, N>& sizes, FileOf fileOf, int size,
                   qreal devicePixelRatio) {
    const int pixels = qRound(size * devicePixelRatio);
    const auto fits =
        std::find_if(sizes.begin(), sizes.end(), [pixels](int file) { return file >= pixels; });
    QPixmap pixmap = assetPixmap(fileOf(fits == sizes.end() ? sizes.back() : *fits));
    if (!pixmap.isNull() && pixmap.width() != pixels) {
        pixmap = pixmap.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}
}  // namespace

QIcon appIcon() {
    QIcon icon;
    for (const int size : kAppIconSizes) {
        // addFile would probe the image plugins, loading each with its libraries.
        icon.addPixmap(assetPixmap(appIconFile(size)));
    }
    return icon;
}

QPixmap appIconPixmap(int size, qreal devicePixelRatio) {
    return sizedAsset(kAppIconSizes, appIconFile, size, devicePixelRatio);
}

QPixmap questionPixmap(int size, qreal devicePixelRatio) {
    return sizedAsset(kQuestionSizes, questionFile, size, devicePixelRatio);
}

}  // namespace fw
