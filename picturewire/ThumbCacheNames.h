#pragma once
// The desktop's shared thumbnail cache (the freedesktop.org Thumbnail Managing Standard) as both
// sides read it: where a file's thumbnail lives, what ties it to its picture and the sizes it
// holds. The program opens the cache files by these names and hands them to the picture helper,
// which checks them with the same rules. Neither side writes there: the thumbnails a helper makes
// are kept in the program's own cache (platform/picture/ThumbCache.h), since file managers trust
// what this one holds, and the helper carries no writer.
#include <QImage>
#include <QSize>
#include <QString>

namespace Thumbnails {

// The cache's two sizes: a thumbnail fits in a square of this many pixels.
inline constexpr int NormalSize = 128;
inline constexpr int LargeSize = 256;
// An embedded thumbnail stands for its picture when their proportions differ by no more than this
// (rounding of the thumbnail's sides).
inline constexpr double ProportionTolerance = 0.01;

// A cache file is a thumbnail of at most LargeSize a side: larger files are not read.
inline constexpr qint64 MaxCacheFileBytes = 4 * 1024 * 1024;
// An embedded thumbnail whose header claims more pixels than this is ignored (its picture is then
// read as any other): a camera's is some hundred pixels a side.
inline constexpr qint64 MaxExifThumbnailPixels = 1024 * 1024;

// The text chunks that tie a cache file to its picture.
inline const QString KeyUri = QStringLiteral("Thumb::URI");
inline const QString KeyMTime = QStringLiteral("Thumb::MTime");

// The folder the cache is in: $XDG_CACHE_HOME, ~/.cache when that is unset or not absolute.
QString CacheHome();
// The folder of the cache's thumbnails of size (NormalSize or LargeSize): "thumbnails/normal" or
// "thumbnails/large" in $XDG_CACHE_HOME, ~/.cache when that is unset or not absolute.
QString CacheFolder(int size);
// The name of file's thumbnail in the cache: the MD5, in hex, of its absolute file:// URI, ".png".
QString CacheName(const QString& file);
// file's absolute file:// URI, and its modification time in whole seconds (empty when there is no
// such file), as the cache records them.
QString UriOf(const QString& file);
QString MTimeOf(const QString& file);
// The cache size a picture shown at size is taken from: the smallest that holds it; 0 when the
// cell is larger than the cache's largest.
int CacheSizeFor(const QSize& shown);
// image brought to exactly size (sides of the same proportions may round apart by a pixel).
QImage FitTo(const QImage& image, const QSize& size);

}  // namespace Thumbnails
