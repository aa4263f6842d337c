#include "ui/widgets/image_painter.h"

#include "ui/assets.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QtMath>

namespace fw {

void ImagePainter::paint(QPainter& canvas, const QSize& size) const {
    // In the canvas's own units: an image of a scaled screen has more pixels than it covers.
    const QSizeF drawn = m_image.deviceIndependentSize();
    const qreal left = (size.width() - drawn.width()) / 2;
    const qreal top = (size.height() - drawn.height()) / 2;
    canvas.drawImage(QPointF(left, top), m_image);
}

QIcon loadBrowserIcon(const std::optional<QString>& icon) {
    if (!icon || icon->isEmpty()) {
        return {};
    }
    // A relative path counts as a theme name. A path to no file gives a null icon, which triggers
    // the fallback in browserIconPixmap().
    if (QFileInfo(*icon).isAbsolute()) {
        return QFileInfo::exists(*icon) ? QIcon(*icon) : QIcon();
    }
    return QIcon::fromTheme(*icon);
}

QPixmap browserIconPixmap(const Browser& browser, int side, qreal pixelRatio) {
    return browserIconPixmap(browser.icon, side, pixelRatio);
}

QPixmap browserIconPixmap(const std::optional<QString>& iconName, int side, qreal pixelRatio) {
    if (pixelRatio <= 0) {
        pixelRatio = qApp->devicePixelRatio();
    }
    QIcon icon = loadBrowserIcon(iconName);
    if (icon.isNull()) {
        icon = QIcon(assetPath(QStringLiteral("question.png")));
    }
    // As many pixels as the square covers on the screen, so that a scaled screen shows the
    // icon sharp and at its full size. The icon's own pixmap for this size is never larger
    // than asked; a smaller one keeps its size and sits in the middle of the square.
    const int pixels = qCeil(side * pixelRatio);
    QImage image = icon.pixmap(QSize(side, side), pixelRatio).toImage();
    if (image.width() > pixels || image.height() > pixels) {
        image = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        image.setDevicePixelRatio(pixelRatio);
    }
    QPixmap square(pixels, pixels);
    square.setDevicePixelRatio(pixelRatio);
    square.fill(Qt::transparent);
    if (!image.isNull()) {
        QPainter painter(&square);
        ImagePainter(image).paint(painter, QSize(side, side));
    }
    return square;
}

}  // namespace fw
