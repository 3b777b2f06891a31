// The desktop's thumbnail cache and cameras' embedded thumbnails, as the picture helper reads
// them: any bytes as the cache's file
// for a photo (whose URI and time the seeds carry: file:///tmp/qvfz-thumbs/photo.jpg, 1000000000)
// come back as a thumbnail no larger than the cache's size, or are refused; any bytes as a photo
// give an embedded thumbnail within its ceiling, or none. And the program's own cache: any bytes
// after an entry's true key (so that the fields and the deflated pixels are what is fuzzed) give
// a thumbnail no larger than the entry's size shown within the box, or nothing.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <utime.h>

#include "FuzzFile.h"
#include "decoder/Decode.h"
#include "picturewire/ThumbCacheNames.h"
#include "platform/picture/ThumbCache.h"

namespace {
const QString Photo = QStringLiteral("/tmp/qvfz-thumbs/photo.jpg");
QString cacheFile;
const QByteArray Maker = "fuzz";
const QSize Box(100, 75);
QByteArray ownKey;   // an entry's magic and key for Photo, as the program writes them
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);   // image format plugins
    static QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    QDir().mkpath(QStringLiteral("/tmp/qvfz-thumbs"));
    QFile photo(Photo);
    if (!photo.open(QIODevice::WriteOnly) || photo.write("a photo") != 7) abort();
    photo.close();
    utimbuf times{1000000000, 1000000000};
    if (utime(QFile::encodeName(Photo).constData(), &times) != 0) abort();
    QDir().mkpath(Thumbnails::CacheFolder(Thumbnails::NormalSize));
    cacheFile = Thumbnails::CacheFolder(Thumbnails::NormalSize) + QLatin1Char('/') + Thumbnails::CacheName(Photo);
    QImage thumb(128, 96, QImage::Format_RGB32);
    thumb.fill(Qt::red);
    if (!Thumbnails::WriteOwn(Photo, Thumbnails::NormalSize, Thumbnails::StampOf(Photo), Maker, thumb, Box, false, Box))
        abort();
    QFile own(Thumbnails::OwnCacheFile(Photo, Thumbnails::NormalSize));
    if (!own.open(QIODevice::ReadOnly)) abort();
    ownKey = own.read(8 + 32);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QFile f(cacheFile);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) abort();
    f.write(reinterpret_cast<const char*>(data), qint64(size));
    f.close();
    const QImage cached = Decoder::ReadCached(Photo, Thumbnails::NormalSize);
    if (!cached.isNull() && (cached.width() > Thumbnails::NormalSize || cached.height() > Thumbnails::NormalSize)) abort();

    const QImage embedded = Decoder::ExifThumbnail(FuzzFile(data, size, "camera.jpg"));
    if (qint64(embedded.width()) * embedded.height() > Thumbnails::MaxExifThumbnailPixels) abort();

    QFile own(Thumbnails::OwnCacheFile(Photo, Thumbnails::NormalSize));
    if (!own.open(QIODevice::WriteOnly | QIODevice::Truncate)) abort();
    own.write(ownKey);
    own.write(reinterpret_cast<const char*>(data), qint64(size));
    own.close();
    for (const QSize box : {Box, QSize(120, 120)}) {
        const auto entry = Thumbnails::ReadOwn(Photo, Thumbnails::NormalSize, Thumbnails::StampOf(Photo), Maker, box, false);
        if (!entry) continue;
        const QSize side(Thumbnails::NormalSize, Thumbnails::NormalSize);
        if (entry->image.isNull() || entry->image.width() > side.width() || entry->image.height() > side.height()) abort();
        if (entry->target.isEmpty() || entry->target.width() > box.width() || entry->target.height() > box.height()) abort();
    }
    return 0;
}
