#pragma once

#include <QLabel>
#include <QSize>

namespace fw {

// A picture from an image file, decoded scaled down to fit a box (256 by 256 unless told
// otherwise), so that a huge image is never decoded at full size. Without a readable file it
// shows a no-photo symbol.
class Picture : public QLabel {
    Q_OBJECT
public:
    static constexpr int kDefaultMaximum = 256;

    // `accessibleName` says what the picture shows, e.g. the title of the page it belongs to.
    explicit Picture(const QString& accessibleName, QWidget* parent = nullptr,
                     QSize maximum = QSize(kDefaultMaximum, kDefaultMaximum));

    // Shows the image in `path`; an empty path or an unreadable file shows the symbol.
    void setImageFile(const QString& path);
    // True while an image (not the symbol) is shown.
    bool hasImage() const { return m_hasImage; }
    QSize maximum() const { return m_maximum; }

    // Reads the image in `path` scaled to fit within `maximum`, keeping its proportions; a
    // smaller image is read as it is. A null image when it cannot be read.
    static QImage readScaled(const QString& path, QSize maximum);

private:
    void showSymbol();

    QSize m_maximum;
    bool m_hasImage = false;
};

}  // namespace fw
