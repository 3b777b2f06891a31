#include "platform/picture/ThumbCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>

namespace Thumbnails {

namespace {

// Makes folder and those of its parents that are missing, each open to its owner only.
bool makeFolder(const QString& folder) {
    QStringList missing;
    for (QString f = QDir::cleanPath(folder); !QFileInfo::exists(f);) {
        missing.prepend(f);
        const QString up = QFileInfo(f).path();
        if (up == f) return false;
        f = up;
    }
    for (const QString& f : missing)
        if (!QDir().mkdir(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) && !QFileInfo(f).isDir())
            return false;
    return QFileInfo(folder).isDir();
}

}  // namespace

bool WriteCached(const QString& file, int size, const QImage& thumbnail) {
    const QString mtime = MTimeOf(file);
    const QString folder = CacheFolder(size);
    if (mtime.isEmpty() || thumbnail.isNull() || !makeFolder(folder)) return false;
    QImage image = thumbnail;
    image.setText(KeyUri, UriOf(file));
    image.setText(KeyMTime, mtime);
    QTemporaryFile part(folder + QStringLiteral("/.quorvane-XXXXXX.png"));
    if (!part.open()) return false;   // made 0600
    if (!image.save(&part, "PNG") || !part.flush()) return false;
    // rename(2) replaces an older thumbnail in one step; QFile::rename would refuse.
    const QString target = folder + QLatin1Char('/') + CacheName(file);
    if (std::rename(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    part.setAutoRemove(false);
    return true;
}

}  // namespace Thumbnails
