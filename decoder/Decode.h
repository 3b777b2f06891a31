#pragma once
// The decoding of picture files from outside, as the picture helper runs it inside its limits:
// the quick refusals of absurd files, the fitted decode, the desktop's thumbnail cache and
// cameras' embedded thumbnails. Nothing here runs in the program's own process. The helper works
// from devices over descriptors it was handed; the overloads taking a file name open it and call
// those (for tests and the fuzz targets).
#include <QImage>
#include <QMap>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

#include "picturewire/PictureProtocol.h"

class QIODevice;
class QImageReader;

namespace Decoder {

// Pictures whose stored size is above these are refused before decoding: no office files them.
// The helper's processor and memory limits are what protect the program; these only spare it a
// decode that cannot succeed. Progressive JPEG holds its coefficients for the whole picture
// (about 6 bytes a pixel): a 48 MP photograph passes.
inline constexpr qint64 MaxPixels = 150'000'000;
inline constexpr qint64 MaxProgressiveJpegPixels = 60'000'000;
// GIF: counted on the larger of the picture and its canvas (the logical screen grown to hold
// every image placed on it), which the decoder allocates, with copies for its frames, whatever
// size the header reports. A 4000 x 3000 GIF passes.
inline constexpr qint64 MaxGifPixels = 16'000'000;
// PNG chunks: a chunk other than picture data (IDAT) longer than this is refused, as is any chunk
// that runs past the end of its file, before a decoder sees it (the decoder allocates what a chunk
// claims before it reads it). Text chunks handed back are at most MaxPngTextBytes.
inline constexpr qint64 MaxPngChunkBytes = 16 * 1024 * 1024;
inline constexpr qint64 MaxPngTextBytes = 64 * 1024;

// The picture format of the bytes of device from its start, told by their first bytes: "jpeg",
// "png", "gif", "bmp", "tiff" or "webp", the formats an office files; empty for anything else,
// which no reader sees. The position is kept.
QByteArray Sniff(QIODevice& device);

// Whether the bytes of device, from its position (kept), may go to a decoder: anything that is not
// a PNG passes; a PNG passes when its chunks are within the limits above. texts, when given,
// receives the PNG's tEXt chunks of at most MaxPngTextBytes (key, text), read here, not decoded.
bool ChunksFit(QIODevice& device, QMap<QString, QString>* texts = nullptr);
bool ChunksFit(const QString& file, QMap<QString, QString>* texts = nullptr);
// A reader of device (or file) for its sniffed format only, with the allocation limit set, once it
// has passed ChunksFit; null when it has not or is of no office format. Every reading of a picture
// starts here.
std::unique_ptr<QImageReader> Open(QIODevice& device);
std::unique_ptr<QImageReader> Open(const QString& file);
// True when a picture of that stored size held by device may be decoded.
bool WithinBudget(QIODevice& device, const QSize& stored);
bool WithinBudget(const QString& file, const QSize& stored);
// True when device holds a JPEG whose first frame is progressive.
bool IsProgressiveJpeg(QIODevice& device);
bool IsProgressiveJpeg(const QString& file);

// Told the picture's stored size once its header has been read, with the most its decode will
// allocate in megabytes (0 when nothing will be decoded), before anything large is allocated.
// False: the decode may not go ahead now (no memory was granted for it), and none is begun.
using StageFn = std::function<bool(const QSize& stored, quint32 needMB)>;

// The most a decode of the picture device holds, of stored size, fitted inside box, allocates at
// once, in megabytes: what its reader holds for the whole picture (a progressive JPEG's
// coefficients, a GIF's canvas and frames, the whole picture where the reader scales only after
// decoding) with the fitted picture and a scaled copy of it. PNG and TIFF reduce as they read.
quint32 NeedMB(QIODevice& device, const QByteArray& format, const QSize& stored, const QSize& box, bool enlarge);

// Whether device's header promises a picture that may be decoded.
bool Probe(QIODevice& device, const StageFn& stage = {});
// Decodes a picture scaled to fit inside box, keeping its aspect ratio, upright; a picture smaller
// than the box is enlarged only when enlarge is set. Big PNG and TIFF pictures are reduced while
// they are read. A null image when the picture is unreadable, of no office format, over the pixel
// budget or the allocation limit, or box is empty. The image never comes back larger than the
// fitted size, whatever the decoder hands over.
QImage Read(QIODevice& device, const QSize& box, bool enlarge, const StageFn& stage = {});
QImage Read(const QString& file, const QSize& box, bool enlarge, const StageFn& stage = {});

// The thumbnail of size in the cache file cache, when it was made from the picture as it is now
// (its Thumb::URI and Thumb::MTime are uri and mtime, read from its text chunks before it is
// decoded) and the file is no larger than Thumbnails::MaxCacheFileBytes (checked before it is
// read); null otherwise.
QImage ReadCached(QIODevice& cache, int size, const QString& uri, const QString& mtime);
// The same for file's thumbnail in the desktop's cache.
QImage ReadCached(const QString& file, int size);
// The JPEG thumbnail embedded in the EXIF data of the JPEG device holds, decoded as stored (not
// turned by the picture's orientation); null when there is none, it cannot be decoded, or its
// header claims more than Thumbnails::MaxExifThumbnailPixels.
QImage ExifThumbnail(QIODevice& device);
QImage ExifThumbnail(const QString& file);

// The desktop cache's files that may hold a picture's thumbnail, as the program opened them
// (null when there is none), and what ties a thumbnail to the picture.
struct CacheFiles {
    QIODevice* normal = nullptr;
    QIODevice* large = nullptr;
    QString uri;
    QString mtime;
};

// A strip cell's picture fitted inside box: from the desktop's cache (with cache), from the
// camera's embedded thumbnail, or decoded (only with mayDecode).
struct Thumb {
    PictureProtocol::Status status = PictureProtocol::Unreadable;
    QImage image;
    int cacheSide = 0;   // image is the cache's thumbnail of this side, to be written and fitted to target
    QSize target;
};
Thumb MakeThumb(QIODevice& device, const QSize& box, bool enlarge, const CacheFiles* cache, bool mayDecode,
                const StageFn& stage = {});
Thumb MakeThumb(const QString& file, const QSize& box, bool enlarge, bool cache, bool mayDecode,
                const StageFn& stage = {});

}  // namespace Decoder
