#pragma once
// The decoding of picture files from outside, as the picture helper runs it inside its limits:
// the quick refusals of absurd files, the fitted decode, the desktop's thumbnail cache and
// cameras' embedded thumbnails. Nothing here runs in the program's own process.
#include <QImage>
#include <QMap>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

#include "platform/PictureProtocol.h"

class QIODevice;
class QImageReader;

namespace Decoder {

// Pictures whose stored size is above these are refused before decoding: enough for the largest
// camera pictures; lower for progressive JPEG, whose decoder holds the whole picture in its own
// buffers, outside the allocation limit.
inline constexpr qint64 MaxPixels = 150'000'000;
inline constexpr qint64 MaxProgressiveJpegPixels = 40'000'000;
// GIF: counted on the larger of the picture and its canvas (the logical screen grown to hold
// every image placed on it), which the decoder allocates, with copies for its frames, whatever
// size the header reports.
inline constexpr qint64 MaxGifPixels = 10'000'000;
// PNG chunks: a chunk other than picture data (IDAT) longer than this is refused, as is any chunk
// that runs past the end of its file, before a decoder sees it (the decoder allocates what a chunk
// claims before it reads it). Text chunks handed back are at most MaxPngTextBytes.
inline constexpr qint64 MaxPngChunkBytes = 16 * 1024 * 1024;
inline constexpr qint64 MaxPngTextBytes = 64 * 1024;

// Whether the bytes of device, from its position (kept), may go to a decoder: anything that is not
// a PNG passes; a PNG passes when its chunks are within the limits above. texts, when given,
// receives the PNG's tEXt chunks of at most MaxPngTextBytes (key, text), read here, not decoded.
bool ChunksFit(QIODevice& device, QMap<QString, QString>* texts = nullptr);
bool ChunksFit(const QString& file, QMap<QString, QString>* texts = nullptr);
// A reader of file with the allocation limit set, once the file has passed ChunksFit; null when it
// has not. Every reading of a picture file starts here.
std::unique_ptr<QImageReader> Open(const QString& file);
// True when a picture file of that stored size may be decoded.
bool WithinBudget(const QString& file, const QSize& stored);
// True when file is a JPEG whose first frame is progressive.
bool IsProgressiveJpeg(const QString& file);

// Told the picture's stored size as soon as its header has been read, before the decode.
using StageFn = std::function<void(const QSize& stored)>;

// Whether file's header promises a picture that may be decoded.
bool Probe(const QString& file, const StageFn& stage = {});
// Decodes a picture file scaled to fit inside box, keeping its aspect ratio; a picture smaller
// than the box is enlarged only when enlarge is set. A null image when the file is missing,
// unreadable, over the pixel budget or the allocation limit, or box is empty. The image never
// comes back larger than the fitted size, whatever the decoder hands over.
QImage Read(const QString& file, const QSize& box, bool enlarge, const StageFn& stage = {});

// file's thumbnail of size from the cache, when it was made from the file as it is now (its
// Thumb::URI and Thumb::MTime match, read from its text chunks before it is decoded); null otherwise.
QImage ReadCached(const QString& file, int size);
// The JPEG thumbnail embedded in file's EXIF data, decoded as stored (not turned by the picture's
// orientation); null when there is none, it cannot be decoded, or its header claims more than
// Thumbnails::MaxExifThumbnailPixels.
QImage ExifThumbnail(const QString& file);

// A strip cell's picture of file fitted inside box: from the desktop's cache (with cache), from
// the camera's embedded thumbnail, or decoded (only with mayDecode).
struct Thumb {
    PictureProtocol::Status status = PictureProtocol::Unreadable;
    QImage image;
    int cacheSide = 0;   // image is the cache's thumbnail of this side, to be written and fitted to target
    QSize target;
};
Thumb MakeThumb(const QString& file, const QSize& box, bool enlarge, bool cache, bool mayDecode,
                const StageFn& stage = {});

}  // namespace Decoder
