/*
 * Serves pictures to painting code without making it wait: a request answers from memory or starts
 * the work and returns a null image. An address moves from underway to either the decoded cache or
 * the unavailable set. Only the decoding runs on a worker thread; the sets and the cache are
 * touched by the object's own methods and callbacks.
 */
#include "ui/widgets/card_pictures.h"

#include "core/lasting_thread_pool.h"
#include "intents/image_cache.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace fw {

CardPictures::CardPictures(QObject* parent) : QObject(parent), m_pictures(kKept) {}

CardPictures::~CardPictures() = default;

// The size is read before the pixels, so a 4000 x 3000 photo can be decoded straight to 256 x 192.
// Smaller pictures are never enlarged.
QImage CardPictures::decode(const QString& path, int side) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > side || size.height() > side)) {
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    // A format that cannot scale while reading (or states no size) is scaled after.
    if (!image.isNull() && (image.width() > side || image.height() > side)) {
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

QThreadPool& CardPictures::decodePool() {
    static QThreadPool& pool = newLastingThreadPool();
    return pool;
}

QImage CardPictures::picture(const QString& url) {
    if (url.isEmpty()) {
        return {};
    }
    if (const QImage* kept = m_pictures.object(url)) {
        return *kept;
    }
    if (m_underway.contains(url) || m_unavailable.contains(url)) {
        return {};
    }
    // Marked before any work starts, so repeated paints do not start a second load.
    m_underway.insert(url);
    // A picture on this machine (a profile's own picture file) is read where it is.
    const QUrl address(url);
    if (address.isLocalFile() || QDir::isAbsolutePath(url)) {
        startDecode(url, address.isLocalFile() ? address.toLocalFile() : url);
        return {};
    }
    const QString path = ImageCache::fileFor(url);
    if (QFileInfo::exists(path)) {
        startDecode(url, path);
    } else {
        ImageCache::get(url, this, [this, url](const ImageCache::Result& result) {
            if (!result.error.isEmpty()) {
                m_underway.remove(url);
                m_unavailable.insert(url);
                return;
            }
            startDecode(url, result.path);
        });
    }
    return {};
}

void CardPictures::startDecode(const QString& url, const QString& path) {
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, url]() {
        watcher->deleteLater();
        m_underway.remove(url);
        QImage image = watcher->result();
        if (image.isNull()) {
            m_unavailable.insert(url);
            return;
        }
        // Counted in units of 256 KiB, at least one: a 256 x 256 picture at 4 bytes a pixel costs
        // 1, at 8 bytes 2.
        const auto cost =
            static_cast<int>(std::max<qsizetype>(1, image.sizeInBytes() / 1024 / 256));
        // The cache owns the image and may drop older ones; a dropped picture is loaded again when
        // next asked for.
        m_pictures.insert(url, new QImage(std::move(image)), cost);
        emit ready(url);
    });
    // Set after connecting, so a quick finish is not missed. The task captures only the path, not
    // this object.
    watcher->setFuture(QtConcurrent::run(&decodePool(), [path]() { return decode(path); }));
}

}  // namespace fw
