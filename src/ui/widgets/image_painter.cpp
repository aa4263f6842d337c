/*
 * Turns the icon a browser names into a square pixmap. browserIconPixmap() asks loadBrowserIcon()
 * for the icon, falls back to the question mark when that is null, and lets ImagePainter centre
 * the picture on a transparent square.
 */
#include "ui/widgets/image_painter.h"

#include "ui/assets.h"

#include <QFileInfo>
#include <QPainter>

namespace fw {

void ImagePainter::paint(QPainter& canvas, const QSize& size) const {
    // An image 16 wide in an area 24 wide starts at 4. A larger image gets a negative start and
    // loses its edges on both sides.
    const int left = (size.width() - m_image.width()) / 2;
    const int top = (size.height() - m_image.height()) / 2;
    canvas.drawImage(QPoint(left, top), m_image);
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

QPixmap browserIconPixmap(const Browser& browser, int side) {
    return browserIconPixmap(browser.icon, side);
}

QPixmap browserIconPixmap(const std::optional<QString>& iconName, int side) {
    QIcon icon = loadBrowserIcon(iconName);
    if (icon.isNull()) {
        icon = QIcon(assetPath(QStringLiteral("question.png")));
    }
    // The icon's own pixmap for this size is never larger than asked; a smaller one keeps its
    // size and sits in the middle of the square.
    const QImage image = icon.pixmap(QSize(side, side)).toImage();
    QPixmap square(side, side);
    square.fill(Qt::transparent);
    if (!image.isNull()) {
        QPainter painter(&square);
        ImagePainter(image.width() > side || image.height() > side
                         ? image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                         : image)
            .paint(painter, square.size());
    }
    return square;
}

}  // namespace fw
