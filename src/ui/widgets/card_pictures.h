#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

class QThreadPool;

namespace fw {

// The pictures of link cards for a list that paints many of them: each is fetched into the
// image cache when it is not there yet, decoded on a worker thread at most kMaxSide pixels on
// a side (a huge picture is never decoded whole), and kept for the cards painted lately. A
// picture that cannot be had is not tried again while this object lives.
class CardPictures : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxSide = 256;
    // Pictures kept decoded, at most 256 KiB each: several screens of cards.
    static constexpr int kKept = 64;

    explicit CardPictures(QObject* parent = nullptr);
    ~CardPictures() override;

    // The decoded picture of the address `url` (or of a local file, by path or file: link), or a
    // null image while it is on its way (ready() follows) or when there is none to be had.
    QImage picture(const QString& url);
    // The picture of `url` was asked for and cannot be had.
    bool unavailable(const QString& url) const { return m_unavailable.contains(url); }

    // Decodes the image file at `path` scaled down to fit side x side; null when it is not a
    // readable picture.
    static QImage decode(const QString& path, int side = kMaxSide);
    // The threads pictures decode on, a pool of their own: a picture's file may be slow to
    // read.
    static QThreadPool& decodePool();

signals:
    void ready(const QString& url);

private:
    void startDecode(const QString& url, const QString& path);

    QCache<QString, QImage> m_pictures;
    QSet<QString> m_underway;
    QSet<QString> m_unavailable;
};

}  // namespace fw
