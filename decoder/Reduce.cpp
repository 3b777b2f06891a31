#include "decoder/Reduce.h"

#include <QIODevice>
#include <QTransform>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include <png.h>
#include <tiffio.h>

#include "decoder/Fold.h"
#include "picturewire/PictureProtocol.h"

namespace Decoder::Reduce {

namespace {

// No single buffer (a strip or tile decoded, a row) may be larger than this; the decoders' own
// allocations are held to it too.
constexpr qint64 MaxBufferBytes = 64LL * 1024 * 1024;
// A TIFF strip no larger than this decoded is read whole (a codec then works on the strip in one
// go: libtiff inflates a whole deflate strip with libdeflate, a row at a time with zlib, about
// twice as slow); a larger one (a page stored as one strip) row by row.
constexpr qint64 MaxWholeStripBytes = 4LL * 1024 * 1024;
// The longest side a file may claim: a row of it fits the buffer above many times over.
constexpr quint32 MaxSide = 1u << 20;

// The size to fold a stored picture of size stored into, for an output of out (both in stored
// orientation): out itself when it is smaller, else the stored size, enlarged afterwards.
QSize foldSize(const QSize& stored, const QSize& out) { return out.boundedTo(stored); }

// image (in stored orientation) turned upright by a TIFF or EXIF orientation, then fitted to out.
QImage finish(QImage image, int orientation, const QSize& out) {
    if (image.isNull()) return {};
    switch (orientation) {
    case 2: image = image.mirrored(true, false); break;
    case 3: image = image.mirrored(true, true); break;
    case 4: image = image.mirrored(false, true); break;
    case 5: image = image.transformed(QTransform().rotate(90)).mirrored(true, false); break;
    case 6: image = image.transformed(QTransform().rotate(90)); break;
    case 7: image = image.transformed(QTransform().rotate(90)).mirrored(false, true); break;
    case 8: image = image.transformed(QTransform().rotate(270)); break;
    default: break;
    }
    if (image.size() != out) image = image.scaled(out, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage::Format format = image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    return image.format() == format ? image : image.convertToFormat(format);
}

// ---- PNG ----------------------------------------------------------------------------------

struct PngRead {
    QIODevice* device = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    QSize box;
    bool enlarge = false;
    Fold* fold = nullptr;        // made once the header is read; the caller deletes it
    uchar* row = nullptr;        // malloc'd; the caller frees it
    QSize out;
    // An interlaced picture shown at its stored size: its pixels (QRgb), malloc'd, and their rows.
    uchar* pixels = nullptr;
    png_bytep* rows = nullptr;
    QSize stored;
    bool alpha = false;
};

void pngRead(png_structp png, png_bytep data, size_t length) {
    auto* r = static_cast<PngRead*>(png_get_io_ptr(png));
    size_t done = 0;
    while (done < length) {
        const qint64 got = r->device->read(reinterpret_cast<char*>(data) + done, qint64(length - done));
        if (got <= 0) png_error(png, "read");
        done += size_t(got);
    }
}
void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

Fold* newFold(QSize in, QSize out, Fold::Input input, bool alpha) {
    auto* fold = new (std::nothrow) Fold(in, out, input, alpha);
    if (fold && fold->failed()) {
        delete fold;
        return nullptr;
    }
    return fold;
}

// libpng returns here through longjmp on any error: nothing with a destructor lives in this frame;
// what it makes is held in r for the caller to free.
bool pngDecode(PngRead* r) {
    png_structp png = r->png;
    png_infop info = r->info;
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, type = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &type, &interlace, nullptr, nullptr);
    if (width == 0 || height == 0 || width > MaxSide || height > MaxSide) return false;
    const bool alpha = (type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    png_set_expand(png);
    if (depth == 16) png_set_scale_16(png);
    const QSize stored{int(width), int(height)};
    r->out = QvPicture::FitSize(stored, r->box, r->enlarge);
    if (r->out.isEmpty()) return false;
    const bool interlaced = interlace != PNG_INTERLACE_NONE;
    if (interlaced && foldSize(stored, r->out) == stored) {
        // Not reduced: libpng puts each pass's pixels straight into the output, as QRgb, and no
        // sums are held.
        if (!(type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
        png_set_bgr(png);
        if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        const size_t line = size_t(width) * 4;
        if (png_get_bit_depth(png, info) != 8 || png_get_rowbytes(png, info) != line
            || !multiplyFits(qint64(line), qint64(height), MaxSumBytes))
            return false;
        r->pixels = static_cast<uchar*>(std::malloc(line * height));
        r->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
        if (!r->pixels || !r->rows) return false;
        for (png_uint_32 y = 0; y < height; ++y) r->rows[y] = r->pixels + line * y;
        png_read_image(png, r->rows);
        r->stored = stored;
        r->alpha = alpha;
        return true;
    }
    if (!(type & PNG_COLOR_MASK_COLOR) && alpha) png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    const Fold::Input input = channels == 1 ? Fold::Grey : channels == 3 ? Fold::Rgb : Fold::Rgba;
    if ((channels != 1 && channels != 3 && channels != 4) || png_get_bit_depth(png, info) != 8
        || png_get_rowbytes(png, info) != size_t(width) * channels || (channels == 4) != alpha)
        return false;
    r->fold = newFold(stored, foldSize(stored, r->out), input, alpha);
    r->row = static_cast<uchar*>(std::malloc(size_t(width) * channels));
    if (!r->fold || !r->row) return false;
    if (!interlaced) {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, r->row, nullptr);
            r->fold->add(int(y), 0, 1, int(width), r->row);
            r->fold->complete(int(y) + 1);
        }
        return !r->fold->failed();
    }
    // Without libpng's interlace handling each pass comes as rows of its own pixels only; every
    // pixel of the picture is in exactly one pass, so each is folded in where it lies. libpng skips
    // the passes that hold no pixel, as here.
    for (int pass = 0; pass < 7; ++pass) {
        const png_uint_32 columns = PNG_PASS_COLS(width, pass), rows = PNG_PASS_ROWS(height, pass);
        if (columns == 0 || rows == 0) continue;
        for (png_uint_32 i = 0; i < rows; ++i) {
            png_read_row(png, r->row, nullptr);
            r->fold->add(int(PNG_ROW_FROM_PASS_ROW(i, pass)), int(PNG_PASS_START_COL(pass)),
                         int(PNG_PASS_COL_OFFSET(pass)), int(columns), r->row);
        }
    }
    return !r->fold->failed();
}

// ---- TIFF ---------------------------------------------------------------------------------

struct TiffDevice {
    QIODevice* device = nullptr;
    qint64 base = 0;   // where the file starts in the device
    qint64 size = 0;
};

tmsize_t tiffRead(thandle_t h, void* buffer, tmsize_t size) {
    auto* d = static_cast<TiffDevice*>(h);
    tmsize_t done = 0;
    while (done < size) {
        const qint64 got = d->device->read(static_cast<char*>(buffer) + done, qint64(size - done));
        if (got <= 0) break;
        done += tmsize_t(got);
    }
    return done;
}
tmsize_t tiffWrite(thandle_t, void*, tmsize_t) { return -1; }
toff_t tiffSeek(thandle_t h, toff_t offset, int whence) {
    auto* d = static_cast<TiffDevice*>(h);
    qint64 to = 0;
    const qint64 off = qint64(offset);
    switch (whence) {
    case SEEK_SET: to = off; break;
    case SEEK_CUR: to = d->device->pos() - d->base + off; break;
    case SEEK_END: to = d->size + off; break;
    default: return toff_t(-1);
    }
    // Past the end is refused here: the device would complain of it on standard error.
    if (offset > toff_t(std::numeric_limits<qint64>::max() / 2) || to < 0 || to > d->size
        || !d->device->seek(d->base + to))
        return toff_t(-1);
    return toff_t(to);
}
int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t h) { return toff_t(static_cast<TiffDevice*>(h)->size); }
int tiffMap(thandle_t, void**, toff_t*) { return 0; }
void tiffUnmap(thandle_t, void*, toff_t) {}
int tiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// The first directory of the TIFF file from device's position; null when it is not one.
TiffPtr openTiff(TiffDevice& d) {
    d.base = d.device->pos();
    d.size = d.device->size() - d.base;
    if (d.size < 8) return {};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return {};
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, MaxBufferBytes);
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffQuiet, nullptr);
    // "m": no mapping; the helper reads only through its descriptor.
    TIFF* t = TIFFClientOpenExt("picture", "rm", &d, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                                tiffMap, tiffUnmap, options);
    TIFFOpenOptionsFree(options);
    return TiffPtr(t);
}

struct TiffHeader {
    QSize stored;        // as stored, before the orientation
    int orientation = 1;
    QSize upright() const { return orientation >= 5 ? stored.transposed() : stored; }
};

bool readHeader(TIFF* t, TiffHeader& h) {
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height)) return false;
    if (width == 0 || height == 0 || width > MaxSide || height > MaxSide) return false;
    uint16_t orientation = 1;
    TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &orientation);
    h.stored = QSize(int(width), int(height));
    h.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
    return true;
}

// How a TIFF's rows are turned into the fold's input, for the kinds an office's scanners and
// programs write, read a strip at a time when a strip is small, else a row at a time
// (TIFFReadScanline: a one-strip page costs one row and the compressed strip): bilevel and grey (1 to 16 bits), RGB (8 and 16 bits), palette, JPEG's YCbCr,
// CMYK (8 and 16 bits; a one-strip 600 dpi A4 page decodes to 139 MB, more than one buffer may
// hold, so libtiff's RGBA reader, which decodes a strip whole, cannot show it).
struct Rows {
    enum Kind { Grey, Rgb, Palette, Cmyk } kind = Grey;
    int bits = 8;
    int samples = 1;        // in a pixel, extra samples included
    bool whiteIsZero = false;
    int alpha = 0;          // 0: none; else EXTRASAMPLE_ASSOCALPHA or EXTRASAMPLE_UNASSALPHA
    QRgb colours[256] = {};
    Fold::Input input() const {
        if (alpha) return alpha == EXTRASAMPLE_ASSOCALPHA ? Fold::RgbaPremultiplied : Fold::Rgba;
        return kind == Grey ? Fold::Grey : Fold::Rgb;
    }
};

int byteOf16(uint32_t v) { return int((v * 255 + 32767) / 65535); }

// Whether the first directory can be read a row at a time; fills rows.
bool rowsReadable(TIFF* t, Rows& rows) {
    if (TIFFIsTiled(t)) return false;
    uint16_t samples = 1, bits = 1, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT, photometric = 0,
             compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric)) return false;
    if (format != SAMPLEFORMAT_UINT || (planar != PLANARCONFIG_CONTIG && samples > 1)) return false;
    int colourSamples = 0;
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return false;
        rows.kind = Rows::Grey;
        rows.whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
        colourSamples = 1;
        break;
    case PHOTOMETRIC_RGB:
        if (bits != 8 && bits != 16) return false;
        rows.kind = Rows::Rgb;
        colourSamples = 3;
        break;
    case PHOTOMETRIC_YCBCR:
        // libtiff's JPEG codec hands such rows over as RGB when asked to.
        if (compression != COMPRESSION_JPEG || bits != 8 || samples != 3) return false;
        if (!TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB)) return false;
        rows.kind = Rows::Rgb;
        colourSamples = 3;
        break;
    case PHOTOMETRIC_SEPARATED: {
        uint16_t inks = INKSET_CMYK;
        TIFFGetFieldDefaulted(t, TIFFTAG_INKSET, &inks);
        if (inks != INKSET_CMYK || (bits != 8 && bits != 16)) return false;
        rows.kind = Rows::Cmyk;
        colourSamples = 4;
        break;
    }
    case PHOTOMETRIC_PALETTE: {
        if (samples != 1 || (bits != 1 && bits != 2 && bits != 4 && bits != 8)) return false;
        uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        if (!TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b)) return false;
        const int n = 1 << bits;
        // Old writers stored 8-bit entries: when none is above 255 they are taken as such.
        bool eight = true;
        for (int i = 0; i < n; ++i) eight = eight && r[i] < 256 && g[i] < 256 && b[i] < 256;
        for (int i = 0; i < n; ++i)
            rows.colours[i] = eight ? qRgb(r[i], g[i], b[i]) : qRgb(byteOf16(r[i]), byteOf16(g[i]), byteOf16(b[i]));
        rows.kind = Rows::Palette;
        colourSamples = 1;
        break;
    }
    default: return false;
    }
    if (samples < colourSamples) return false;
    if (samples > colourSamples) {
        uint16_t count = 0;
        uint16_t* types = nullptr;
        // Extra samples that are not declared alpha: libtiff's own reader guesses at them.
        if (!TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &count, &types) || count < 1 || count != samples - colourSamples)
            return false;
        if (types[0] == EXTRASAMPLE_ASSOCALPHA || types[0] == EXTRASAMPLE_UNASSALPHA) {
            if (rows.kind == Rows::Palette) return false;
            rows.alpha = types[0];
        }
    }
    rows.bits = bits;
    rows.samples = samples;
    const uint64_t line = TIFFScanlineSize64(t);
    return line > 0 && line <= uint64_t(MaxBufferBytes);
}

// Row y of stored samples (raw) into the fold's input (out): 1, 3 or 4 bytes a pixel.
void convertRow(const Rows& rows, const uchar* raw, int width, uchar* out) {
    const int bits = rows.bits, samples = rows.samples;
    const int max = (1 << std::min(bits, 8)) - 1;
    const auto sample = [&](int x, int s) -> int {
        const qint64 index = qint64(x) * samples + s;
        switch (bits) {
        case 8: return raw[index];
        case 16: return byteOf16(reinterpret_cast<const uint16_t*>(raw)[index]);
        default: {
            const qint64 bit = index * bits;
            return (raw[bit / 8] >> (8 - bits - bit % 8)) & max;
        }
        }
    };
    const bool alpha = rows.alpha != 0;
    if (bits == 1 && samples == 1 && rows.kind == Rows::Grey) {
        // A fax or scanned page: eight pixels a byte, looked up whole.
        static const auto eights = [] {
            std::array<std::array<uchar, 8>, 256> t{};
            for (int b = 0; b < 256; ++b)
                for (int i = 0; i < 8; ++i) t[size_t(b)][size_t(i)] = (b >> (7 - i)) & 1 ? 255 : 0;
            return t;
        }();
        const uchar flip = rows.whiteIsZero ? 0xFF : 0;
        for (int x = 0; x < width; x += 8)
            std::memcpy(out + x, eights[raw[x / 8] ^ flip].data(), size_t(std::min(8, width - x)));
        return;
    }
    for (int x = 0; x < width; ++x) {
        if (rows.kind == Rows::Palette) {
            const QRgb c = rows.colours[sample(x, 0)];
            out[3 * x] = uchar(qRed(c));
            out[3 * x + 1] = uchar(qGreen(c));
            out[3 * x + 2] = uchar(qBlue(c));
        } else if (rows.kind == Rows::Grey) {
            int v = sample(x, 0);
            if (bits < 8) v = v * 255 / max;
            if (rows.whiteIsZero) v = 255 - v;
            if (alpha) {
                int a = sample(x, 1);
                if (bits < 8) a = a * 255 / max;
                out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = uchar(v);
                out[4 * x + 3] = uchar(a);
            } else {
                out[x] = uchar(v);
            }
        } else if (rows.kind == Rows::Cmyk) {
            // The plain conversion libtiff's RGBA reader makes (no colour profile is applied).
            const int n = alpha ? 4 : 3;
            const int k = 255 - sample(x, 3);
            for (int c = 0; c < 3; ++c) out[n * x + c] = uchar(k * (255 - sample(x, c)) / 255);
            if (alpha) out[n * x + 3] = uchar(sample(x, 4));
        } else {
            const int n = alpha ? 4 : 3;
            for (int c = 0; c < n; ++c) out[n * x + c] = uchar(sample(x, c));
        }
    }
}

QImage tiffByRows(TIFF* t, const Rows& rows, const QSize& stored, const QSize& target) {
    const int width = stored.width(), height = stored.height();
    const uint64_t line = TIFFScanlineSize64(t);
    uint32_t perStrip = 0;
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &perStrip);
    const int stripRows = int(std::min<uint32_t>(std::max<uint32_t>(perStrip, 1), uint32_t(height)));
    const bool byStrip = multiplyFits(qint64(line), stripRows, MaxWholeStripBytes);
    std::vector<uchar> raw(size_t(line) * (byStrip ? size_t(stripRows) : 1) + 8), row(size_t(width) * 4);
    Fold fold(stored, target, rows.input(), rows.alpha != 0);
    // 8-bit RGB and grey rows without extra samples are the fold's input as they are.
    const bool direct = rows.bits == 8 && (rows.kind == Rows::Grey || rows.kind == Rows::Rgb) && !rows.alpha
                        && rows.samples == (rows.kind == Rows::Grey ? 1 : 3) && !rows.whiteIsZero;
    const auto fold1 = [&](int y, const uchar* data) {
        if (!direct) convertRow(rows, data, width, row.data());
        fold.add(y, 0, 1, width, direct ? data : row.data());
    };
    if (byStrip) {
        for (int y = 0; y < height && !fold.failed(); y += stripRows) {
            const int n = std::min(stripRows, height - y);
            const tmsize_t want = tmsize_t(line) * n;
            // A strip that decodes short is damaged: as with a row that fails, nothing is shown.
            if (TIFFReadEncodedStrip(t, TIFFComputeStrip(t, uint32_t(y), 0), raw.data(), want) != want) return {};
            // Each output row is written as soon as its rows are in, not at the strip's end: the
            // sums held stay a few rows, whatever a strip's height.
            for (int r = 0; r < n; ++r) {
                fold1(y + r, raw.data() + size_t(line) * size_t(r));
                fold.complete(y + r + 1);
            }
        }
        return fold.take();
    }
    for (int y = 0; y < height && !fold.failed(); ++y) {
        if (TIFFReadScanline(t, raw.data(), uint32_t(y), 0) < 0) return {};
        fold1(y, raw.data());
        fold.complete(y + 1);
    }
    return fold.take();
}

// Any other kind libtiff reads (tiles, separate planes, CMYK, Lab, ...), through its RGBA reader a
// strip or a tile at a time.
QImage tiffByRgba(TIFF* t, const QSize& stored, const QSize& target) {
    char message[1024] = {};
    if (!TIFFRGBAImageOK(t, message)) return {};
    TIFFRGBAImage image;
    // Stop at the first damaged strip or tile: going on would spend the time of every one left.
    if (!TIFFRGBAImageBegin(&image, t, 1, message)) return {};
    struct End {
        TIFFRGBAImage* image;
        ~End() { TIFFRGBAImageEnd(image); }
    } end{&image};
    // Rows as stored: the orientation is applied to the output, as for every other reading.
    image.req_orientation = ORIENTATION_TOPLEFT;
    image.orientation = ORIENTATION_TOPLEFT;
    // libtiff marks CMYK of planes apart as having alpha to reach its fourth plane: such a page
    // has transparency only when it says so with an extra sample.
    uint16_t extras = 0;
    uint16_t* extraTypes = nullptr;
    const bool inksOnly = image.photometric == PHOTOMETRIC_SEPARATED
                          && !(TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extras, &extraTypes) && extras > 0);
    const bool alpha = image.alpha != 0 && !inksOnly;
    Fold fold(stored, target, Fold::RgbaPremultiplied, alpha);
    const int width = stored.width(), height = stored.height();
    uint32_t blockWidth = uint32_t(width), blockHeight = 0;
    const bool tiled = TIFFIsTiled(t);
    if (tiled) {
        if (!TIFFGetField(t, TIFFTAG_TILEWIDTH, &blockWidth) || !TIFFGetField(t, TIFFTAG_TILELENGTH, &blockHeight))
            return {};
    } else {
        TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &blockHeight);
        // A strip may be taken a few rows at a time (libtiff decodes it from its start up to the
        // rows asked): a one-strip page of planes apart needs no raster of the whole page.
        blockHeight = uint32_t(std::min<qint64>(blockHeight, std::max<qint64>(1, MaxBufferBytes / (4 * qint64(width)))));
    }
    blockWidth = std::min(blockWidth, uint32_t(width));
    blockHeight = std::min(blockHeight, uint32_t(height));
    if (blockWidth == 0 || blockHeight == 0
        || !multiplyFits(qint64(blockWidth) * blockHeight, 4, MaxBufferBytes))
        return {};
    std::vector<uint32_t> raster(size_t(blockWidth) * blockHeight);
    for (int y = 0; y < height && !fold.failed(); y += int(blockHeight)) {
        const int rowsHere = std::min(int(blockHeight), height - y);
        for (int x = 0; x < width; x += int(blockWidth)) {
            const int columns = std::min(int(blockWidth), width - x);
            image.row_offset = y;
            image.col_offset = x;
            if (!TIFFRGBAImageGet(&image, raster.data(), uint32_t(columns), uint32_t(rowsHere))) return {};
            // Each pixel is R, G, B, A in memory order, premultiplied.
            for (int r = 0; r < rowsHere; ++r)
                fold.add(y + r, x, 1, columns, reinterpret_cast<const uchar*>(raster.data() + size_t(r) * columns));
        }
        fold.complete(y + rowsHere);
    }
    return fold.take();
}

}  // namespace

QSize PngSize(QIODevice& device) {
    const QByteArray head = device.peek(33);
    static const uchar signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (head.size() < 33 || std::memcmp(head.constData(), signature, 8) != 0) return {};
    const auto* p = reinterpret_cast<const uchar*>(head.constData());
    if (qFromBigEndian<quint32>(p + 8) != 13 || std::memcmp(p + 12, "IHDR", 4) != 0) return {};
    const quint32 width = qFromBigEndian<quint32>(p + 16), height = qFromBigEndian<quint32>(p + 20);
    const int depth = p[24], type = p[25];
    const bool depthFits = (type == 0 && (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16))
                           || (type == 3 && (depth == 1 || depth == 2 || depth == 4 || depth == 8))
                           || ((type == 2 || type == 4 || type == 6) && (depth == 8 || depth == 16));
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu || !depthFits || p[26] || p[27]
        || p[28] > 1)
        return {};
    return QSize(int(width), int(height));
}

QSize TiffSize(QIODevice& device) {
    const qint64 at = device.pos();
    TiffDevice d{&device};
    TiffHeader header;
    bool ok = false;
    {
        TiffPtr t = openTiff(d);
        ok = t && readHeader(t.get(), header);
    }
    device.seek(at);
    return ok ? header.upright() : QSize();
}

QImage Png(QIODevice& device, const QSize& box, bool enlarge) {
    if (box.isEmpty() || PngSize(device).isEmpty()) return {};
    PngRead r;
    r.device = &device;
    r.box = box;
    r.enlarge = enlarge;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!r.png) return {};
    r.info = png_create_info_struct(r.png);
    bool ok = false;
    if (r.info) {
        png_set_read_fn(r.png, &r, pngRead);
        png_set_user_limits(r.png, MaxSide, MaxSide);
        png_set_chunk_malloc_max(r.png, 8 * 1024 * 1024);
        // Nothing but the pixels is wanted: text, profiles and the like are skipped unread.
        png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
        static const png_byte ignored[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0tIME\0pHYs\0bKGD\0cHRM\0gAMA\0sRGB\0sBIT\0hIST\0oFFs\0pCAL\0sCAL";
        png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, ignored, int(sizeof ignored / 5));
        try {
            ok = pngDecode(&r);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    png_destroy_read_struct(&r.png, &r.info, nullptr);
    std::free(r.row);
    std::free(r.rows);
    QImage image;
    if (ok && r.fold) image = r.fold->take();
    delete r.fold;
    if (ok && r.pixels) {
        image = QImage(r.pixels, r.stored.width(), r.stored.height(), qsizetype(r.stored.width()) * 4,
                       r.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32, [](void* p) { std::free(p); },
                       r.pixels);
        if (image.isNull()) std::free(r.pixels);
    } else {
        std::free(r.pixels);
    }
    return finish(std::move(image), 1, r.out);
}

QImage Tiff(QIODevice& device, const QSize& box, bool enlarge) {
    if (box.isEmpty()) return {};
    try {
        TiffDevice d{&device};
        TiffPtr t = openTiff(d);
        TiffHeader header;
        if (!t || !readHeader(t.get(), header)) return {};
        const QSize out = QvPicture::FitSize(header.upright(), box, enlarge);
        if (out.isEmpty()) return {};
        const QSize target = foldSize(header.stored, header.orientation >= 5 ? out.transposed() : out);
        Rows rows;
        QImage image = rowsReadable(t.get(), rows) ? tiffByRows(t.get(), rows, header.stored, target)
                                                   : tiffByRgba(t.get(), header.stored, target);
        return finish(std::move(image), header.orientation, out);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace Decoder::Reduce
