#include "decoder/Decode.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QScopeGuard>
#include <QTransform>
#include <QtEndian>
#include <cmath>
#include <limits>
#include <optional>

#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>
#include <zlib.h>

#include "picturewire/ThumbCacheNames.h"
#include "decoder/Reduce.h"

namespace Decoder {

using QvPicture::AllocationLimitMB;
using QvPicture::FitSize;

namespace {
// Keeps device's position: a reader that has read the header goes on from where it was.
auto keepPosition(QIODevice& device) {
    const qint64 at = device.pos();
    return qScopeGuard([&device, at] { device.seek(at); });
}

// Calls what on file opened for reading; fallback when it cannot be opened.
template <typename Fn, typename R>
R onFile(const QString& file, R fallback, Fn what) {
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly)) return fallback;
    return what(f);
}
}  // namespace

QByteArray Sniff(QIODevice& device) {
    const auto back = keepPosition(device);
    if (!device.seek(0)) return {};
    const QByteArray head = device.read(12);
    if (head.startsWith("\xFF\xD8\xFF")) return "jpeg";
    if (head.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8))) return "png";
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a")) return "gif";
    if (head.startsWith("BM")) return "bmp";
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4))) return "tiff";
    if (head.size() == 12 && head.startsWith("RIFF") && head.mid(8) == "WEBP") return "webp";
    return {};
}

namespace {
// The first frame header of a JPEG: the marker that tells its coding process, and how many
// components it has.
struct JpegFrame {
    uchar marker = 0;
    int components = 0;
    bool progressive() const { return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE; }
};

// The frame header of the JPEG f holds; none when it is no JPEG or none comes before its first scan.
std::optional<JpegFrame> jpegFrame(QIODevice& f) {
    const auto back = keepPosition(f);
    if (!f.seek(0)) return std::nullopt;
    uchar head[2];
    if (f.read(reinterpret_cast<char*>(head), 2) != 2 || head[0] != 0xFF || head[1] != 0xD8) return std::nullopt;
    // Walk the segments up to the first frame header.
    for (int segments = 0; segments < 1000; ++segments) {
        uchar m[4];
        if (f.read(reinterpret_cast<char*>(m), 2) != 2) return std::nullopt;
        if (m[0] != 0xFF) return std::nullopt;
        while (m[1] == 0xFF)   // fill bytes
            if (!f.getChar(reinterpret_cast<char*>(&m[1]))) return std::nullopt;
        const uchar marker = m[1];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;   // no length
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;
        if (f.read(reinterpret_cast<char*>(m + 2), 2) != 2) return std::nullopt;
        const int length = (m[2] << 8) | m[3];
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // Precision, height, width, then the component count.
            const QByteArray frame = f.read(6);
            return JpegFrame{marker, frame.size() == 6 ? int(uchar(frame[5])) : 0};
        }
        if (length < 2 || !f.seek(f.pos() + length - 2)) return std::nullopt;
    }
    return std::nullopt;
}
}  // namespace

bool IsProgressiveJpeg(QIODevice& f) {
    const auto frame = jpegFrame(f);
    return frame && frame->progressive();
}

bool IsProgressiveJpeg(const QString& file) {
    return onFile(file, false, [](QIODevice& f) { return IsProgressiveJpeg(f); });
}

namespace {
// The canvas a GIF's decoder allocates: its logical screen, grown to hold every image placed on
// it (a frame may lie partly or wholly outside a screen of any size, even 0), whatever size the
// header reports. Invalid for a file that is not a GIF; a structure that cannot be walked to its
// end counts the frames seen so far.
QSize gifCanvas(QIODevice& f) {
    const auto back = keepPosition(f);
    if (!f.seek(0)) return {};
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
    return onFile(file, false, [texts](QIODevice& f) { return ChunksFit(f, texts); });
}

namespace {
// Only the reader of the format the bytes are: a file named .jpg that is some rare format reaches
// no decoder.
void restrict(QImageReader& reader) {
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    reader.setAllocationLimit(AllocationLimitMB);
}
}  // namespace

std::unique_ptr<QImageReader> Open(QIODevice& device) {
    const QByteArray format = Sniff(device);
    if (format.isEmpty() || !ChunksFit(device)) return nullptr;
    auto reader = std::make_unique<QImageReader>(&device, format);
    restrict(*reader);
    return reader;
}

std::unique_ptr<QImageReader> Open(const QString& file) {
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly)) return nullptr;
    const QByteArray format = Sniff(f);
    if (format.isEmpty() || !ChunksFit(f)) return nullptr;
    auto reader = std::make_unique<QImageReader>(file, format);
    restrict(*reader);
    return reader;
}

bool WithinBudget(QIODevice& device, const QSize& stored) {
    const qint64 pixels = qint64(stored.width()) * stored.height();
    if (pixels > MaxPixels) return false;
    const QSize canvas = gifCanvas(device);
    if (canvas.isValid()) {
        const qint64 canvasPixels = qint64(canvas.width()) * canvas.height();
        return std::max(pixels, canvasPixels) <= MaxGifPixels;
    }
    return pixels <= MaxProgressiveJpegPixels || !IsProgressiveJpeg(device);
}

bool WithinBudget(const QString& file, const QSize& stored) {
    return onFile(file, false, [&stored](QIODevice& f) { return WithinBudget(f, stored); });
}

namespace {
constexpr qint64 MB = 1024 * 1024;
// What a reader that reduces as it reads holds besides its rows of the box: a strip or tile of
// the file, the decompressor's state.
constexpr qint64 ReducingReaderBytes = 16 * MB;
}  // namespace

quint32 NeedMB(QIODevice& device, const QByteArray& format, const QSize& stored, const QSize& box, bool enlarge) {
    if (stored.isEmpty()) return 0;
    const QSize fitted = FitSize(stored, box, enlarge);
    const qint64 fittedBytes = qint64(fitted.width()) * fitted.height() * 4;
    const qint64 pixels = qint64(stored.width()) * stored.height();
    qint64 whole;
    if (format == "jpeg") {
        // libjpeg decodes at 1/2, 1/4 or 1/8 of the stored size, no smaller than the fitted size;
        // a progressive frame keeps every coefficient of the whole picture (2 bytes each, for each
        // component at full resolution at most, in blocks of MCUs up to 16 pixels) until its last scan.
        int scale = 1;
        while (scale < 8 && stored.width() / (scale * 2) >= fitted.width() && stored.height() / (scale * 2) >= fitted.height())
            scale *= 2;
        whole = qint64(stored.width() / scale + 1) * (stored.height() / scale + 1) * 4;
        const auto frame = jpegFrame(device);
        if (frame && frame->progressive())
            whole += qint64(stored.width() + 15) / 16 * 16 * ((stored.height() + 15) / 16 * 16) * std::max(1, frame->components) * 2;
    } else if (format == "gif") {
        // The canvas, the frame drawn on it and the picture handed out.
        const QSize canvas = gifCanvas(device).expandedTo(stored);
        whole = qint64(canvas.width()) * canvas.height() * 4 * 3;
    } else if (format == "png" || format == "tiff") {
        whole = ReducingReaderBytes + qint64(fitted.width()) * 4 * 64;
    } else {
        whole = pixels * 4;   // decoded whole, then scaled
    }
    // The fitted picture, and the copy a scaling to it makes.
    const qint64 bytes = whole + 2 * fittedBytes;
    return quint32(std::min<qint64>((bytes + MB - 1) / MB, std::numeric_limits<quint32>::max()));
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

// A picture once its header has been read and has passed the budget.
struct Header {
    QByteArray format;
    std::unique_ptr<QImageReader> reader;   // none when a reader that reduces as it reads takes it
    QSize stored;                            // as the file stores it
    QSize upright;                           // as it is shown
    QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone;
    bool ok = false;                         // of an office format, sound, within the budget
};

// The header of the picture device holds; ok when it is of an office format, sound and within
// the budget.
Header header(QIODevice& device) {
    Header h;
    if (device.seek(0)) h.format = Sniff(device);
    const bool fits = !h.format.isEmpty() && ChunksFit(device);
    // PNG and TIFF are reduced while they are read: what they cost grows with the box.
    if (fits && h.format == "png") h.stored = h.upright = Reduce::PngSize(device);
    else if (fits && h.format == "tiff") h.stored = h.upright = Reduce::TiffSize(device);
    else if (fits) {
        h.reader = std::make_unique<QImageReader>(&device, h.format);
        restrict(*h.reader);
        h.reader->setAutoTransform(true);
        h.stored = h.reader->size();
        h.turn = h.reader->transformation();
        h.upright = h.turn & QImageIOHandler::TransformationRotate90 ? h.stored.transposed() : h.stored;
    }
    h.ok = h.stored.isValid() && WithinBudget(device, h.stored);
    return h;
}

// Tells stage the picture's stored size and what a decode needs; false when the decode may not
// go ahead.
bool tell(const StageFn& stage, const Header& h, quint32 needMB) {
    return !stage || stage(h.stored.isValid() ? h.stored : QSize(), needMB);
}

// Tells stage what the decode of h fitted inside box needs; false when it may not go ahead.
bool granted(const StageFn& stage, const Header& h, QIODevice& device, const QSize& box, bool enlarge) {
    return tell(stage, h, NeedMB(device, h.format, h.upright, box, enlarge));
}

// Decodes the picture of h, held by device, fitted inside box.
QImage decode(Header& h, QIODevice& device, const QSize& box, bool enlarge) {
    const QSize want = FitSize(h.upright, box, enlarge);
    if (want.isEmpty()) return {};
    QImage image;
    if (!h.reader) {
        if (!device.seek(0)) return {};
        image = h.format == "png" ? Reduce::Png(device, box, enlarge) : Reduce::Tiff(device, box, enlarge);
    } else {
        // The scaled size applies before the orientation tag turns the picture, so a turned
        // picture is fitted against the turned box.
        const QSize target = h.turn & QImageIOHandler::TransformationRotate90 ? want.transposed() : want;
        if (target != h.stored) h.reader->setScaledSize(target);
        if (!h.reader->read(&image)) return {};
    }
    if (image.isNull()) return {};
    // A decoder may hand back more than the header claimed (a GIF whose logical screen is larger
    // than its first image) or ignore the scaled size: what does not fit the target is fitted
    // to it here, so the caller never holds more than it asked for.
    if (image.width() > want.width() || image.height() > want.height()) {
        if (qint64(image.width()) * image.height() > MaxPixels) return {};
        image = image.scaled(want, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

}  // namespace

bool Probe(QIODevice& device, const StageFn& stage) {
    const Header h = header(device);
    tell(stage, h, 0);
    return h.ok && (!h.reader || h.reader->canRead());
}

QImage Read(QIODevice& device, const QSize& box, bool enlarge, const StageFn& stage) {
    if (box.isEmpty()) return {};
    Header h = header(device);
    if (!h.ok) {
        tell(stage, h, 0);
        return {};
    }
    return granted(stage, h, device, box, enlarge) ? decode(h, device, box, enlarge) : QImage();
}

QImage Read(const QString& file, const QSize& box, bool enlarge, const StageFn& stage) {
    return onFile(file, QImage(), [&](QIODevice& f) { return Read(f, box, enlarge, stage); });
}

QImage ReadCached(QIODevice& cache, int size, const QString& uri, const QString& mtime) {
    if (mtime.isEmpty() || uri.isEmpty() || cache.isSequential() || cache.size() > Thumbnails::MaxCacheFileBytes ||
        !cache.seek(0))
        return {};
    // Read once: the keys checked are those of the bytes decoded.
    QByteArray bytes = cache.read(Thumbnails::MaxCacheFileBytes + 1);
    if (bytes.size() > Thumbnails::MaxCacheFileBytes) return {};
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The keys come from the file's text chunks, read here before anything is decoded: a
    // thumbnail of another file, or of this one as it was, is never decoded.
    QMap<QString, QString> texts;
    if (Sniff(buffer) != "png" || !ChunksFit(buffer, &texts) || texts.value(Thumbnails::KeyUri) != uri ||
        texts.value(Thumbnails::KeyMTime) != mtime)
        return {};
    QImageReader reader(&buffer, "png");
    restrict(reader);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.width() > size || stored.height() > size) return {};
    QImage image;
    return reader.read(&image) ? image : QImage();
}

QImage ReadCached(const QString& file, int size) {
    const QString cacheFile = Thumbnails::CacheFolder(size) + QLatin1Char('/') + Thumbnails::CacheName(file);
    return onFile(cacheFile, QImage(), [&](QIODevice& f) {
        return ReadCached(f, size, Thumbnails::UriOf(file), Thumbnails::MTimeOf(file));
    });
}

namespace {
// The EXIF data of a JPEG lies in its first segments: no more than this is read to find it.
constexpr qint64 MaxExifSearchBytes = 1024 * 1024;
}  // namespace

QImage ExifThumbnail(QIODevice& device) {
    if (Sniff(device) != "jpeg") return {};
    ExifLoader* loader = exif_loader_new();
    if (!loader) return {};
    {
        // The loader is fed the file's first bytes until it has its EXIF segment (it says when).
        const auto back = keepPosition(device);
        device.seek(0);
        char chunk[4096];
        for (qint64 fed = 0; fed < MaxExifSearchBytes;) {
            const qint64 n = device.read(chunk, sizeof chunk);
            if (n <= 0) break;
            fed += n;
            if (!exif_loader_write(loader, reinterpret_cast<unsigned char*>(chunk), unsigned(n))) break;
        }
    }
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
    restrict(reader);
    reader.setAutoTransform(false);
    const QSize stored = reader.size();
    if (!stored.isValid() || qint64(stored.width()) * stored.height() > Thumbnails::MaxExifThumbnailPixels) return {};
    QImage image;
    return reader.read(&image) ? image : QImage();
}

QImage ExifThumbnail(const QString& file) {
    return onFile(file, QImage(), [](QIODevice& f) { return ExifThumbnail(f); });
}

Thumb MakeThumb(QIODevice& device, const QSize& box, bool enlarge, const CacheFiles* cache, bool mayDecode,
                const StageFn& stage) {
    using namespace PictureProtocol;
    Thumb t;
    if (box.isEmpty()) return t;
    Header h = header(device);
    // The stage is told once: before a decode with what it needs, else with nothing to grant.
    bool told = false;
    const auto tellOnce = qScopeGuard([&] {
        if (!told) tell(stage, h, 0);
    });
    if (!h.ok) return t;
    t.target = FitSize(h.upright, box, enlarge);
    if (t.target.isEmpty()) return t;
    const auto done = [&t](const QImage& image, int cacheSide) {
        t.status = image.isNull() ? Unreadable : Ok;
        t.image = image;
        t.cacheSide = image.isNull() ? 0 : cacheSide;
        return t;
    };

    const int size = cache ? Thumbnails::CacheSizeFor(t.target) : 0;
    const QSize cacheTarget = size ? FitSize(h.upright, QSize(size, size), false) : QSize();
    if (QIODevice* file = !size ? nullptr : size > Thumbnails::NormalSize ? cache->large : cache->normal) {
        const QImage cached = ReadCached(*file, size, cache->uri, cache->mtime);
        if (sameProportions(cached.size(), h.upright) && covers(cached.size(), t.target))
            return done(Thumbnails::FitTo(cached, t.target), 0);
    }

    // A camera's own small picture, when it shows the whole picture and is large enough.
    if (h.format == "jpeg") {
        const QImage embedded = ExifThumbnail(device);
        if (sameProportions(embedded.size(), h.stored)) {
            const QImage turned = turnedAs(embedded, h.turn);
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
    const QSize decodeBox = size ? QSize(size, size) : box;
    const bool decodeEnlarge = size ? false : enlarge;
    told = true;
    if (!granted(stage, h, device, decodeBox, decodeEnlarge)) return t;
    return done(decode(h, device, decodeBox, decodeEnlarge), size);
}

Thumb MakeThumb(const QString& file, const QSize& box, bool enlarge, bool cache, bool mayDecode, const StageFn& stage) {
    QFile picture(file);
    if (file.isEmpty() || !picture.open(QIODevice::ReadOnly)) return {};
    QFile normal(Thumbnails::CacheFolder(Thumbnails::NormalSize) + QLatin1Char('/') + Thumbnails::CacheName(file));
    QFile large(Thumbnails::CacheFolder(Thumbnails::LargeSize) + QLatin1Char('/') + Thumbnails::CacheName(file));
    CacheFiles files;
    if (cache) {
        files.normal = normal.open(QIODevice::ReadOnly) ? &normal : nullptr;
        files.large = large.open(QIODevice::ReadOnly) ? &large : nullptr;
        files.uri = Thumbnails::UriOf(file);
        files.mtime = Thumbnails::MTimeOf(file);
    }
    return MakeThumb(picture, box, enlarge, cache ? &files : nullptr, mayDecode, stage);
}

}  // namespace Decoder
