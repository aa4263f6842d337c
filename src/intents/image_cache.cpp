#include "intents/image_cache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace fw {

QString ImageCache::directory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/forkwise/images");
}

QString ImageCache::fileFor(const QString& url) {
    const QByteArray hash = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256);
    return directory() + u'/' + QString::fromLatin1(hash.toHex());
}

CappedGet::Limits ImageCache::defaultLimits() {
    CappedGet::Limits limits;
    limits.maxBytes = 5 * 1024 * 1024;
    return limits;
}

void ImageCache::get(const QString& url, QObject* context, std::function<void(Result)> done,
                     const CappedGet::Limits& limits) {
    const QString file = fileFor(url);
    if (QFileInfo(file).isFile()) {
        QTimer::singleShot(0, context, [file, done = std::move(done)]() { done({file, {}}); });
        return;
    }
    CappedGet::start(
        QUrl(url), limits, context, {}, [url, file, done = std::move(done)](CappedGet::Result r) {
            Result result;
            if (r.outcome == CappedGet::Outcome::failed) {
                result.error = r.error;
            } else if (r.outcome == CappedGet::Outcome::tooLarge) {
                result.error =
                    QStringLiteral("The image %1 is larger than the cache takes").arg(url);
            } else if (r.status < 200 || r.status > 299) {
                result.error =
                    QStringLiteral("The image %1 answered with status %2").arg(url).arg(r.status);
            } else {
                QDir().mkpath(directory());
                QSaveFile out(file);
                if (out.open(QIODevice::WriteOnly) && out.write(r.body) == r.body.size() &&
                    out.commit()) {
                    result.path = file;
                } else {
                    result.error =
                        QStringLiteral("Cannot write %1: %2").arg(file, out.errorString());
                }
            }
            done(std::move(result));
        });
}

}  // namespace fw
