/*
 * Serves web pictures from local files, downloading each on its first use. get() answers from the
 * file when there is one; otherwise it fetches, writes the file and calls evict(). There is no
 * index: the file name stands for the address and the modification time for the last use, so
 * evict() needs only the folder listing.
 */
#include "intents/image_cache.h"

#include "core/private_folder.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>

namespace fw {

namespace {

// A served picture counts as used now, so the age limit goes by last use.
void markUsed(const QString& file) {
    ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), nullptr, 0);
}

}  // namespace

namespace {
QString ownCacheFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/forkwise");
}
}  // namespace

QString ImageCache::directory() {
    return ownCacheFolder() + QStringLiteral("/images");
}

QString ImageCache::fileFor(const QString& url) {
    // The hash gives a name of 64 hex digits for an address of any length or characters. Two
    // spellings of one address are two pictures.
    const QByteArray hash = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256);
    return directory() + u'/' + QString::fromLatin1(hash.toHex());
}

void ImageCache::evict(const Limits& limits, const QString& keep) {
    const QDateTime oldestKept =
        QDateTime::currentDateTimeUtc().addSecs(-static_cast<qint64>(limits.maxAge.count()));
    // The kept file is charged first, though the loop skips it: with a limit of 50 MB and a new
    // picture of 5, the others share 45.
    qint64 total = keep.isEmpty() ? 0 : QFileInfo(keep).size();
    bool full = total > limits.maxTotalBytes;
    // Newest first; the files QSaveFile may have left behind count like pictures.
    const QFileInfoList files =
        QDir(directory())
            .entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Time);
    for (const QFileInfo& info : files) {
        // Compared as text, so `keep` must be spelled as fileFor() builds it.
        if (info.filePath() == keep) {
            continue;
        }
        // Once set, `full` stays set: with 48 of 50 MB used, a picture of 5 is removed, and so is
        // an older one of 1 that would have fitted.
        full = full || total + info.size() > limits.maxTotalBytes;
        if (full || info.lastModified() < oldestKept) {
            QFile::remove(info.filePath());
            continue;
        }
        total += info.size();
    }
}

void ImageCache::get(const QString& url, QObject* context, std::function<void(Result)> done,
                     const Limits& limits) {
    const QString file = fileFor(url);
    if (QFileInfo(file).isFile()) {
        markUsed(file);
        QTimer::singleShot(0, context, [file, done = std::move(done)]() { done({file, {}}); });
        return;
    }
    CappedGet::start(
        QUrl(url), limits.fetch, context, {},
        [url, file, limits, done = std::move(done)](const CappedGet::Result& r) {
            Result result;
            // The outcome is tested before the status, because a body that was cut off may come
            // with a status of 200 and must not be stored.
            if (r.outcome == CappedGet::Outcome::failed) {
                result.error = r.error;
            } else if (r.outcome == CappedGet::Outcome::tooLarge) {
                result.error =
                    QStringLiteral("The image %1 is larger than the cache takes").arg(url);
            } else if (r.status < 200 || r.status > 299) {
                result.error =
                    QStringLiteral("The image %1 answered with status %2").arg(url).arg(r.status);
            } else {
                // The pictures tell which pages were kept: they are this user's alone.
                makePrivateFolders(ownCacheFolder(), directory());
                // QSaveFile writes to a temporary file that commit() renames, so a half-written
                // picture never gets the final name. The mode is set before the first byte is
                // written.
                QSaveFile out(file);
                if (out.open(QIODevice::WriteOnly) && ::fchmod(out.handle(), 0600) == 0 &&
                    out.write(r.body) == r.body.size() && out.commit()) {
                    result.path = file;
                    // Must follow commit(): evict() reads the size of the new file from disk.
                    evict(limits, file);
                } else {
                    result.error =
                        QStringLiteral("Cannot write %1: %2").arg(file, out.errorString());
                }
            }
            done(std::move(result));
        });
}

}  // namespace fw
