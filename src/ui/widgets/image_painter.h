#pragma once

#include "browsers/browser.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

class QPainter;

namespace fw {

// Draws a browser's icon at its natural size, centred in the area it is given (both in the
// canvas's device-independent pixels).
class ImagePainter {
public:
    explicit ImagePainter(QImage image) : m_image(std::move(image)) {}

    // Left = (area width - image width) / 2, top = (area height - image height) / 2.
    void paint(QPainter& canvas, const QSize& size) const;

    const QImage& image() const { return m_image; }

private:
    QImage m_image;
};

// The icon a browser names: a file path, or a theme icon name. Null when it names none or the
// name finds nothing.
QIcon loadBrowserIcon(const std::optional<QString>& icon);

// The browser's icon drawn into a side x side square (in device-independent pixels, at
// `pixelRatio` device pixels each; the application's ratio when none is given), or the
// question-mark symbol when the browser has no usable icon.
QPixmap browserIconPixmap(const Browser& browser, int side, qreal pixelRatio = 0);
// The same for a browser's icon field alone.
QPixmap browserIconPixmap(const std::optional<QString>& icon, int side, qreal pixelRatio = 0);

}  // namespace fw
