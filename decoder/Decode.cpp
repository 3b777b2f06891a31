#include "decoder/Decode.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QScopeGuard>
#include <QTransform>
#include <QtEndian>
#include <cmath>

#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>
#include <zlib.h>

#include "platform/ThumbCache.h"

namespace Decoder {

using QvPicture::AllocationLimitMB;
using QvPicture::FitSize;

bool IsProgressiveJpeg(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    uchar head[2];
    if (f.read(reinterpret_cast<char*>(head), 2) != 2 || head[0] != 0xFF || head[1] != 0xD8) return false;
    // Walk the segments up to the first frame header; its marker tells the coding process.
    for (int segments = 0; segments < 1000; ++segments) {
        uchar m[4];
        if (f.read(reinterpret_cast<char*>(m), 2) != 2) return false;
        if (m[0] != 0xFF) return false;
        while (m[1] == 0xFF)   // fill bytes
            if (!f.getChar(reinterpret_cast<char*>(&m[1]))) return false;
        const uchar marker = m[1];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;   // no length
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
        if (marker == 0xD9 || marker == 0xDA) return false;
        if (f.read(reinterpret_cast<char*>(m + 2), 2) != 2) return false;
        const int length = (m[2] << 8) | m[3];
        if (length < 2 || !f.seek(f.pos() + length - 2)) return false;
    }
    return false;
}

namespace {
// The canvas a GIF's decoder allocates: its logical screen, grown to hold every image placed on
// it (a frame may lie partly or wholly outside a screen of any size, even 0), whatever size the
// header reports. Invalid for a file that is not a GIF; a structure that cannot be walked to its
// end counts the frames seen so far.
QSize gifCanvas(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray head = f.read(13);
    if (head.size() < 13 || !head.startsWith("GIF8")) return {};
    const auto u16 = [](const QByteArray& b, int at) { return int(uchar(b[at])) | (int(uchar(b[at + 1])) << 8); };
    int width = u16(head, 6), height = u16(head, 8);
    const auto skipColourTable = [&](uchar packed) {
        return !(packed & 0x80) || f.seek(f.pos() + 3 * (qint64(1) << ((packed & 0x07) + 1)));
    };
    const auto skipSubBlocks = [&]() {
        for (;;) {
            char n;
            if (!f.getChar(&n)) return false;
            if (n == 0) return true;
            if (!f.seek(f.pos() + uchar(n))) return false;
        }
    };
    if (!skipColourTable(uchar(head[10]))) return QSize(width, height);
    for (int blocks = 0; blocks < 100000; ++blocks) {
        char kind;
        if (!f.getChar(&kind) || kind == 0x3B) break;
        if (kind == 0x21) {   // extension: label, then sub-blocks
            char label;
            if (!f.getChar(&label) || !skipSubBlocks()) break;
        } else if (kind == 0x2C) {   // image: place and size, colour table, code size, data
            const QByteArray d = f.read(9);
            if (d.size() < 9) break;
            width = std::max(width, u16(d, 0) + u16(d, 4));
            height = std::max(height, u16(d, 2) + u16(d, 6));
            char codeSize;
            if (!skipColourTable(uchar(d[8])) || !f.getChar(&codeSize) || !skipSubBlocks()) break;
        } else {
            break;
        }
    }
    return QSize(width, height);
}
}  // namespace

namespace {
// The text of a compressed text chunk (zTXt), inflated into at most MaxPngTextBytes; null when it
// is longer or damaged.
QByteArray inflated(const QByteArray& data) {
    QByteArray out(MaxPngTextBytes, Qt::Uninitialized);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return {};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int st = inflate(&z, Z_FINISH);
    const qsizetype n = qsizetype(z.total_out);
    inflateEnd(&z);
    if (st != Z_STREAM_END) return {};
    out.truncate(n);
    return out;
}
}  // namespace

bool ChunksFit(QIODevice& device, QMap<QString, QString>* texts) {
    if (device.isSequential()) return false;
    const qint64 start = device.pos();
    const auto back = qScopeGuard([&] { device.seek(start); });
    if (device.read(8) != QByteArray("\x89PNG\r\n\x1a\n", 8)) return true;
    const qint64 end = device.size();
    // Real pictures have at most some thousands of chunks; a file of nothing but empty chunks
    // would otherwise be walked for ever.
    for (int chunks = 0; chunks < 1'000'000; ++chunks) {
        const qint64 at = device.pos();
        if (at == end) return true;   // no end chunk: the decoder reports what is missing
        const QByteArray head = device.read(8);
        if (head.size() != 8) return false;
        const quint32 length = qFromBigEndian<quint32>(head.constData());
        const QByteArray type = head.mid(4);
        // Length, type, data and check value must all lie inside the file.
        if (length > 0x7FFFFFFFu || qint64(length) + 12 > end - at) return false;
        if (type != "IDAT" && length > MaxPngChunkBytes) return false;
        // Text as it is (tEXt) or compressed (zTXt: a method byte, 0, then a zlib stream): key, NUL, text.
        if (texts && (type == "tEXt" || type == "zTXt") && length <= MaxPngTextBytes) {
            const QByteArray data = device.read(length);
            const qsizetype nul = data.indexOf('\0');
            if (nul > 0) {
                const QByteArray text = type == "tEXt" ? data.mid(nul + 1)
                                        : data.size() > nul + 1 && data[nul + 1] == 0 ? inflated(data.mid(nul + 2))
                                                                                      : QByteArray();
                if (!text.isNull()) texts->insert(QString::fromLatin1(data.left(nul)), QString::fromLatin1(text));
            }
        }
        if (type == "IEND") return true;
        if (!device.seek(at + 12 + length)) return false;
    }
    return false;
}

bool ChunksFit(const QString& file, QMap<QString, QString>* texts) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && ChunksFit(f, texts);
}

std::unique_ptr<QImageReader> Open(const QString& file) {
    if (file.isEmpty() || !ChunksFit(file)) return nullptr;
    auto reader = std::make_unique<QImageReader>(file);
    reader->setAllocationLimit(AllocationLimitMB);
    return reader;
}

bool WithinBudget(const QString& file, const QSize& stored) {
    const qint64 pixels = qint64(stored.width()) * stored.height();
    if (pixels > MaxPixels) return false;
    const QSize canvas = gifCanvas(file);
    if (canvas.isValid()) {
        const qint64 canvasPixels = qint64(canvas.width()) * canvas.height();
        return std::max(pixels, canvasPixels) <= MaxGifPixels;
    }
    return pixels <= MaxProgressiveJpegPixels || !IsProgressiveJpeg(file);
}


namespace {

// Whether a picture of size a has the proportions of one of size b.
bool sameProportions(const QSize& a, const QSize& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    const double ra = double(a.width()) / a.height();
    const double rb = double(b.width()) / b.height();
    return std::abs(ra - rb) <= Thumbnails::ProportionTolerance * rb;
}

bool covers(const QSize& a, const QSize& b) { return a.width() >= b.width() && a.height() >= b.height(); }

// image turned as QImageReader's automatic transformation turns the picture it belongs to.
QImage turnedAs(QImage image, QImageIOHandler::Transformations t) {
    if (t == QImageIOHandler::TransformationNone) return image;
    image = image.mirrored(t & QImageIOHandler::TransformationMirror, t & QImageIOHandler::TransformationFlip);
    if (t & QImageIOHandler::TransformationRotate90) image = image.transformed(QTransform().rotate(90));
    return image;
}

// The reader of file once its header has been read and passed the budget, its stored size told;
// null otherwise.
std::unique_ptr<QImageReader> header(const QString& file, const StageFn& stage) {
    auto reader = Open(file);
    if (!reader) return nullptr;
    reader->setAutoTransform(true);
    const QSize stored = reader->size();
    if (stage) stage(stored.isValid() ? stored : QSize());
    if (!stored.isValid() || !WithinBudget(file, stored)) return nullptr;
    return reader;
}

// Decodes the picture of reader, stored at stored and turned as it says, fitted inside box.
QImage decode(QImageReader& reader, const QSize& stored, const QSize& box, bool enlarge) {
    // The scaled size applies before the orientation tag turns the picture, so a turned
    // picture is fitted against the turned box.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize target = FitSize(stored, turned ? box.transposed() : box, enlarge);
    if (target.isEmpty()) return {};
    if (target != stored) reader.setScaledSize(target);
    QImage image;
    if (!reader.read(&image)) return {};
    // A decoder may hand back more than the header claimed (a GIF whose logical screen is larger
    // than its first image) or ignore the scaled size: what does not fit the target is fitted
    // to it here, so the caller never holds more than it asked for.
    const QSize want = turned ? target.transposed() : target;
    if (image.width() > want.width() || image.height() > want.height()) {
        if (qint64(image.width()) * image.height() > MaxPixels) return {};
        image = image.scaled(want, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

}  // namespace

bool Probe(const QString& file, const StageFn& stage) {
    const auto reader = header(file, stage);
    return reader && reader->canRead();
}

QImage Read(const QString& file, const QSize& box, bool enlarge, const StageFn& stage) {
    if (box.isEmpty()) return {};
    const auto reader = header(file, stage);
    return reader ? decode(*reader, reader->size(), box, enlarge) : QImage();
}

QImage ReadCached(const QString& file, int size) {
    const QString mtime = Thumbnails::MTimeOf(file);
    if (mtime.isEmpty()) return {};
    QFile f(Thumbnails::CacheFolder(size) + QLatin1Char('/') + Thumbnails::CacheName(file));
    if (!f.open(QIODevice::ReadOnly) || f.size() > Thumbnails::MaxCacheFileBytes) return {};
    // Read once: the keys checked are those of the bytes decoded.
    QByteArray bytes = f.readAll();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The keys come from the file's text chunks, read here before anything is decoded: a
    // thumbnail of another file, or of this one as it was, is never decoded.
    QMap<QString, QString> texts;
    if (!ChunksFit(buffer, &texts) || texts.value(Thumbnails::KeyUri) != Thumbnails::UriOf(file) ||
        texts.value(Thumbnails::KeyMTime) != mtime)
        return {};
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    reader.setAllocationLimit(AllocationLimitMB);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.width() > size || stored.height() > size) return {};
    QImage image;
    return reader.read(&image) ? image : QImage();
}

QImage ExifThumbnail(const QString& file) {
    ExifLoader* loader = exif_loader_new();
    if (!loader) return {};
    exif_loader_write_file(loader, QFile::encodeName(file).constData());
    ExifData* data = exif_loader_get_data(loader);
    exif_loader_unref(loader);
    if (!data) return {};
    QByteArray bytes;
    if (data->data && data->size > 0) bytes = QByteArray(reinterpret_cast<const char*>(data->data), int(data->size));
    exif_data_unref(data);
    // Only a JPEG, and only one whose header promises a small picture: a camera's thumbnail is
    // some hundred pixels a side, and anything larger costs what decoding the picture costs.
    if (!bytes.startsWith("\xFF\xD8")) return {};
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoDetectImageFormat(false);
    reader.setAllocationLimit(AllocationLimitMB);
    reader.setAutoTransform(false);
    const QSize stored = reader.size();
    if (!stored.isValid() || qint64(stored.width()) * stored.height() > Thumbnails::MaxExifThumbnailPixels) return {};
    QImage image;
    return reader.read(&image) ? image : QImage();
}

Thumb MakeThumb(const QString& file, const QSize& box, bool enlarge, bool cache, bool mayDecode,
                const StageFn& stage) {
    using namespace PictureProtocol;
    Thumb t;
    if (box.isEmpty()) return t;
    const auto opened = header(file, stage);
    if (!opened) return t;
    QImageReader& reader = *opened;
    const QSize stored = reader.size();
    const QImageIOHandler::Transformations turn = reader.transformation();
    const QSize upright = turn & QImageIOHandler::TransformationRotate90 ? stored.transposed() : stored;
    t.target = FitSize(upright, box, enlarge);
    if (t.target.isEmpty()) return t;
    const auto done = [&t](const QImage& image, int cacheSide) {
        t.status = image.isNull() ? Unreadable : Ok;
        t.image = image;
        t.cacheSide = image.isNull() ? 0 : cacheSide;
        return t;
    };

    const int size = cache ? Thumbnails::CacheSizeFor(t.target) : 0;
    const QSize cacheTarget = size ? FitSize(upright, QSize(size, size), false) : QSize();
    if (size) {
        const QImage cached = ReadCached(file, size);
        if (sameProportions(cached.size(), upright) && covers(cached.size(), t.target))
            return done(Thumbnails::FitTo(cached, t.target), 0);
    }

    // A camera's own small picture, when it shows the whole picture and is large enough.
    if (reader.format() == "jpeg") {
        const QImage embedded = ExifThumbnail(file);
        if (sameProportions(embedded.size(), stored)) {
            const QImage turned = turnedAs(embedded, turn);
            if (covers(turned.size(), t.target)) {
                if (size && covers(turned.size(), cacheTarget)) return done(Thumbnails::FitTo(turned, cacheTarget), size);
                return done(Thumbnails::FitTo(turned, t.target), 0);
            }
        }
    }

    if (!mayDecode) {
        t.status = NeedsDecode;
        t.cacheSide = size;
        return t;
    }
    if (!size) return done(decode(reader, stored, box, enlarge), 0);
    return done(decode(reader, stored, QSize(size, size), false), size);
}

}  // namespace Decoder
