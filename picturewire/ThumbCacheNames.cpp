/*
 * Builds what locates and matches a file's entry in the shared thumbnail cache: the cache folder
 * for a size, the hashed PNG name, and the URI and modification time a cache file records.
 */
#include "picturewire/ThumbCacheNames.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>

namespace Thumbnails {

QString CacheHome() {
    const QString xdg = qEnvironmentVariable("XDG_CACHE_HOME");
    return QDir::isAbsolutePath(xdg) ? xdg : QDir::homePath() + QStringLiteral("/.cache");
}

QString UriOf(const QString& file) {
    // toEncoded percent-encodes the URI, so it is plain ASCII, and its Latin-1 bytes are exactly
    // what CacheName hashes.
    return QString::fromLatin1(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toEncoded());
}

QString MTimeOf(const QString& file) {
    const QFileInfo info(file);
    if (!info.isFile()) return {};
    return QString::number(info.lastModified().toSecsSinceEpoch());
}

int CacheSizeFor(const QSize& shown) {
    // A cell of 200x90 has side 200, over 128 but within 256, so LargeSize; 300x10 gives 0.
    const int side = std::max(shown.width(), shown.height());
    if (side <= NormalSize) return NormalSize;
    if (side <= LargeSize) return LargeSize;
    return 0;
}

QImage FitTo(const QImage& image, const QSize& size) {
    if (image.size() == size) return image;
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QString CacheFolder(int size) {
    // Any size above NormalSize picks the large folder, and zero or less picks the normal one.
    return CacheHome() + (size > NormalSize ? QStringLiteral("/thumbnails/large") : QStringLiteral("/thumbnails/normal"));
}

QString CacheName(const QString& file) {
    return QString::fromLatin1(QCryptographicHash::hash(UriOf(file).toLatin1(), QCryptographicHash::Md5).toHex()) +
           QStringLiteral(".png");
}

}  // namespace Thumbnails
