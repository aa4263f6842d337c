#include "ui/widgets/picture.h"

#include "ui/log.h"

#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

namespace fw {

Picture::Picture(const QString& accessibleName, QWidget* parent, QSize maximum)
    : QLabel(parent), m_maximum(maximum) {
    setAccessibleName(accessibleName);
    setAlignment(Qt::AlignCenter);
    showSymbol();
}

QImage Picture::readScaled(const QString& path, QSize maximum) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > maximum.width() || size.height() > maximum.height())) {
        // The decoder scales while it reads (JPEG decodes at a fraction of its size), so a
        // photo of 100 megapixels never lands in memory whole.
        reader.setScaledSize(size.scaled(maximum, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        qCDebug(lcUi) << "Picture not shown:" << path << reader.errorString();
        return {};
    }
    // Formats that cannot tell their size before decoding are scaled afterwards.
    if (image.width() > maximum.width() || image.height() > maximum.height()) {
        image = image.scaled(maximum, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

void Picture::setImageFile(const QString& path) {
    const QImage image = path.isEmpty() ? QImage() : readScaled(path, m_maximum);
    if (image.isNull()) {
        showSymbol();
        return;
    }
    setPixmap(QPixmap::fromImage(image));
    m_hasImage = true;
}

void Picture::showSymbol() {
    m_hasImage = false;
    const int side = std::min({m_maximum.width(), m_maximum.height(), 64});
    const QIcon themed = QIcon::fromTheme(QStringLiteral("image-missing"));
    if (!themed.isNull()) {
        setPixmap(themed.pixmap(side, side));
        return;
    }
    // No icon theme (a bare desktop, the offscreen platform): a frame with a slash through it.
    QPixmap symbol(side, side);
    symbol.fill(Qt::transparent);
    QPainter painter(&symbol);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Mid), 3);
    painter.setPen(pen);
    const QRectF box = QRectF(symbol.rect()).adjusted(6, 6, -6, -6);
    painter.drawRoundedRect(box, 6, 6);
    painter.drawLine(box.bottomLeft(), box.topRight());
    setPixmap(symbol);
}

}  // namespace fw
