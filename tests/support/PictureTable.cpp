/*
 * Generates the large test pictures. A synthetic colour pattern or a 1-bit page is computed one
 * row at a time, and the writers for PNG (libpng), JPEG (libjpeg), TIFF (libtiff) and BMP stream
 * those rows into files, while GIF goes through a whole QImage. Every writer writes to a .part
 * file and hands it to commit, which renames it into place only on success. MakePictureTable lists
 * the named cases with the size a reader should show, writes the missing files on a few threads,
 * and returns the list, or an empty one if any write failed. Pattern and StoredTiff rebuild in
 * memory the pixels the writers start from.
 */
#include "PictureTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "ExifJpeg.h"
#include "assets/GifWriter.h"

namespace PictureTable {

namespace {
// A run of pixels on one row; the default {0, 0} is empty, and so is any span with to <= from.
struct Span {
    int from = 0, to = 0;   // [from, to)
};
// Clips the span to [0, width), so shapes lying partly or wholly off the picture paint only the
// pixels inside it; rgb holds 3 bytes per pixel.
void paint(uchar* rgb, Span s, int width, uchar r, uchar g, uchar b) {
    for (int x = std::max(0, s.from); x < std::min(width, s.to); ++x) {
        rgb[3 * x] = r;
        rgb[3 * x + 1] = g;
        rgb[3 * x + 2] = b;
    }
}
// Exact floor of the square root: the double result can be one off for large values, and the two
// loops correct it. Example: v = 10 gives 3, since 9 <= 10 < 16.
int isqrt(qint64 v) {
    if (v <= 0) return 0;
    qint64 r = qint64(std::sqrt(double(v)));
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return int(r);
}
// The part of row y covered by the circle of centre (cx, cy) and radius r. Example: r = 5 and y -
// cy = 3 give left = 16 and dx = 4, so the span is [cx - 4, cx + 5). A row that misses the circle
// gets an empty span. qint64 keeps r * r from overflowing on large pictures.
Span disc(int y, int cx, int cy, int r) {
    const qint64 dy = y - cy;
    const qint64 left = qint64(r) * r - dy * dy;
    if (left < 0) return {};
    const int dx = isqrt(left);
    return {cx - dx, cx + dx + 1};
}
}  // namespace

// Fills one row of w RGB triples: red rises from left to right, green from top to bottom, and blue
// falls along the diagonal; shapes are then painted over this. Positions are percentages of the
// width and height and radii are percentages of the shorter side, so every size shows the same
// picture scaled. Working one row at a time lets the writers stream a picture without holding all
// of it. variant moves the shapes by variant * m / 7 and inverts every colour.
void PatternRow(const QSize& size, int y, uchar* rgb, int variant) {
    const int w = size.width(), h = size.height();
    const int m = std::min(w, h);
    // The max(1, ...) keeps each divisor non-zero for a picture one pixel wide or high.
    const qint64 wd = std::max(1, w - 1), hd = std::max(1, h - 1), dd = std::max(1, w + h - 2);
    // Example: h = 3000 and y = 1500 give 1500 * 255 / 2999 = 127.
    const int g = int(qint64(y) * 255 / hd);
    for (int x = 0; x < w; ++x) {
        rgb[3 * x] = uchar(qint64(x) * 255 / wd);
        rgb[3 * x + 1] = uchar(g);
        rgb[3 * x + 2] = uchar(255 - qint64(x + y) * 255 / dd);
    }
    const int shift = variant * m / 7;
    // A disc, a ring around a disc of other colour, a rectangle.
    paint(rgb, disc(y, w * 32 / 100 + shift, h * 38 / 100, m * 18 / 100), w, 230, 40, 40);
    // The ring is the outer disc minus the inner one. On rows that cross the inner disc, yellow
    // goes on both sides of it and the inside is dark. Elsewhere the whole outer span is yellow,
    // and a row missing both discs paints the empty span {0, 0}.
    const Span outer = disc(y, w * 70 / 100, h * 25 / 100 + shift, m * 12 / 100);
    const Span inner = disc(y, w * 70 / 100, h * 25 / 100 + shift, m * 8 / 100);
    paint(rgb, {outer.from, inner.to > inner.from ? inner.from : outer.to}, w, 250, 220, 30);
    if (inner.to > inner.from) {
        paint(rgb, {inner.to, outer.to}, w, 250, 220, 30);
        paint(rgb, inner, w, 20, 20, 20);
    }
    // The rectangle covers 52% to 84% of the height and 58% to 86% of the width, moved left by
    // shift.
    if (y >= h * 52 / 100 && y < h * 84 / 100) paint(rgb, {w * 58 / 100 - shift, w * 86 / 100 - shift}, w, 30, 60, 200);
    // Bars a few output pixels wide even in a small box.
    if (y >= h * 88 / 100 && y < h * 95 / 100) {
        // The period is at least 8, so period / 2 is never zero. Example: w = 6000 gives a period
        // of 250, so dark and light bars alternate every 125 pixels; w = 100 gives bars 4 pixels
        // wide.
        const int period = std::max(8, w / 24);
        for (int x = 0; x < w; ++x) {
            const uchar v = (x / (period / 2)) % 2 ? 250 : 10;
            rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = v;
        }
    }
    // The inversion runs after every shape is painted, so a non-zero variant changes every byte of
    // the row.
    if (variant) {   // other pages: other colours
        for (int x = 0; x < 3 * w; ++x) rgb[x] = uchar(255 - rgb[x]);
    }
}

// Assembles a whole RGB32 image from the same rows the streaming writers use for this variant.
QImage Pattern(const QSize& size, int variant) {
    QImage image(size, QImage::Format_RGB32);
    std::vector<uchar> row(size_t(size.width()) * 3);
    for (int y = 0; y < size.height(); ++y) {
        PatternRow(size, y, row.data(), variant);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) out[x] = qRgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
    }
    return image;
}

// One row of a 1-bit page, eight pixels per byte with the first pixel in the high bit; a set bit
// is ink. The row's (w + 7) / 8 bytes are cleared first because set only ORs bits in. It draws a
// frame inset by w / 12 and at least one pixel thick, then lines of words.
void PageRow(const QSize& size, int y, uchar* bits) {
    const int w = size.width(), h = size.height();
    std::fill(bits, bits + (w + 7) / 8, 0);
    const auto set = [&](int from, int to) {
        for (int x = std::max(0, from); x < std::min(w, to); ++x) bits[x / 8] |= uchar(0x80 >> (x % 8));
    };
    const int margin = w / 12, frame = std::max(1, h / 300);
    // The top and bottom edges of the frame; the check below adds its two sides on every row in
    // between.
    if ((y >= margin && y < margin + frame) || (y >= h - margin - frame && y < h - margin)) set(margin, w - margin);
    if (y >= margin && y < h - margin) {
        set(margin, margin + frame);
        set(w - margin - frame, w - margin);
    }
    // Lines of words: blocks of ink of a height a third of the line's, their lengths varying.
    const int line = std::max(6, h / 55), top = margin + 2 * line;
    // Text starts two line heights below the top margin and stops one line height above the bottom
    // margin.
    if (y < top || y >= h - margin - line) return;
    const int n = (y - top) / line, in = (y - top) % line;
    // Only the middle third of each line holds ink. Example: h = 3508 gives line = 63, so rows
    // whose offset in the line lies in [21, 42) are inked.
    if (in < line / 3 || in >= 2 * line / 3) return;
    int x = margin + line;
    for (int word = 0; x < w - margin - line; ++word) {
        // Word lengths run from 1 to 3.5 line heights and vary with both the line and the word
        // index. Example: line = 63, n = 1 and word = 0 give (7 % 6) = 1, so 63 * 3 / 2 = 94
        // pixels.
        const int length = line * (2 + (n * 7 + word * 13) % 6) / 2;
        set(x, std::min(x + length, w - margin - line));
        x += length + line / 2;
    }
}

namespace {

// The weights 11, 16 and 5 sum to 32, so white stays 255 and black stays 0.
uchar luma(const uchar* p) { return uchar((p[0] * 11 + p[1] * 16 + p[2] * 5) / 32); }
// Each channel is cut to 6 levels, giving an index from 0 to 215. Example: (255, 0, 128) gives 5 *
// 36 + 0 + 3 = 183.
uchar cubeIndex(const uchar* p) { return uchar((p[0] * 6 / 256) * 36 + (p[1] * 6 / 256) * 6 + p[2] * 6 / 256); }
// Maps levels 0 to 5 onto 0, 51, ..., 255, the inverse of cubeIndex per channel.
uchar cubeLevel(int i) { return uchar(i * 51); }
// The alpha of the pictures with transparency: opaque at the left, nearly clear at the right.
uchar alphaAt(int x, int w) { return uchar(255 - qint64(x) * 220 / std::max(1, w - 1)); }

// Writes to path.part, then renames: a file that is there is always whole.
bool commit(const QString& part, const QString& file, bool ok) {
    // On failure the partial file is removed and an existing file of that name is left as it was.
    if (!ok) {
        QFile::remove(part);
        return false;
    }
    // Removed first because QFile::rename does not replace an existing file.
    QFile::remove(file);
    return QFile::rename(part, file);
}

// The open file and the libpng handles, kept outside pngRun so the caller can release them whether
// or not pngRun jumped out.
struct PngWrite {
    FILE* f = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
};
// libpng's error handler must not return, so it jumps back to the setjmp in pngRun, which then
// returns false. Warnings are dropped.
void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

// Only plain data lives across the longjmp: the rows are made into a buffer the caller owns.
bool pngRun(PngWrite* p, const QSize* size, const PngOptions* o, uchar* rgb, uchar* row) {
    // Every libpng error after this point comes back here with 1.
    if (setjmp(png_jmpbuf(p->png))) return false;
    const int w = size->width(), h = size->height();
    int type = PNG_COLOR_TYPE_RGB;
    switch (o->kind) {
    case PngOptions::Rgb: type = PNG_COLOR_TYPE_RGB; break;
    case PngOptions::Rgba: type = PNG_COLOR_TYPE_RGB_ALPHA; break;
    case PngOptions::Grey: type = PNG_COLOR_TYPE_GRAY; break;
    case PngOptions::GreyAlpha: type = PNG_COLOR_TYPE_GRAY_ALPHA; break;
    case PngOptions::Palette:
    case PngOptions::PaletteTransparent: type = PNG_COLOR_TYPE_PALETTE; break;
    }
    // A depth that the colour type does not allow is reported by libpng as an error, so the
    // function returns false.
    png_set_IHDR(p->png, p->info, png_uint_32(w), png_uint_32(h), o->bits, type,
                 o->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(p->png, o->level);
    png_set_filter(p->png, 0, PNG_FILTER_SUB);
    const bool palette = type == PNG_COLOR_TYPE_PALETTE;
    // A palette below 8 bits gets 2^bits entries (bits = 4 gives 16); otherwise it is the
    // 216-colour cube.
    const int levels = palette && o->bits < 8 ? 1 << o->bits : 216;
    if (palette) {
        png_color colours[256];
        for (int i = 0; i < levels; ++i) {
            if (levels == 216) colours[i] = {cubeLevel(i / 36), cubeLevel(i / 6 % 6), cubeLevel(i % 6)};
            else colours[i] = {uchar(i * 255 / (levels - 1)), uchar(255 - i * 255 / (levels - 1)), uchar(128)};
        }
        png_set_PLTE(p->png, p->info, colours, levels);
        if (o->kind == PngOptions::PaletteTransparent) {
            png_byte alpha[256];
            // Palette entries cycle through clear, half and opaque alpha by index.
            for (int i = 0; i < levels; ++i) alpha[i] = uchar(i % 3 == 0 ? 0 : i % 3 == 1 ? 128 : 255);
            png_set_tRNS(p->png, p->info, alpha, levels, nullptr);
        }
    }
    png_write_info(p->png, p->info);
    // With Adam7, libpng asks for every full row once per pass and takes the pixels each pass
    // needs, so the pattern is recomputed for each pass.
    const int passes = o->interlaced ? png_set_interlace_handling(p->png) : 1;
    const int bits = o->bits;
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < h; ++y) {
            // A flat colour with non-zero alpha replaces the pattern, and its alpha replaces the
            // ramp; zero alpha means the pattern is used.
            const bool flat = qAlpha(o->flat) != 0;
            if (flat) {
                for (int x = 0; x < w; ++x) {
                    rgb[3 * x] = uchar(qRed(o->flat));
                    rgb[3 * x + 1] = uchar(qGreen(o->flat));
                    rgb[3 * x + 2] = uchar(qBlue(o->flat));
                }
            } else {
                PatternRow(*size, y, rgb);
            }
            // WritePng sizes this buffer at 8 bytes per pixel plus 8, which is enough for 16-bit
            // RGBA, the widest case.
            uchar* out = row;
            // Packs v (of bits bits) as the x-th sample of a row of small samples.
            const auto pack = [&](int x, int v) {
                const int per = 8 / bits;
                if (x % per == 0) out[x / per] = 0;
                out[x / per] |= uchar(v << (8 - bits * (x % per + 1)));
            };
            for (int x = 0; x < w; ++x) {
                const uchar* s = rgb + 3 * x;
                const uchar a = flat ? uchar(qAlpha(o->flat)) : alphaAt(x, w);
                switch (o->kind) {
                case PngOptions::Rgb:
                case PngOptions::Rgba: {
                    const int n = o->kind == PngOptions::Rgb ? 3 : 4;
                    uchar c[4] = {s[0], s[1], s[2], a};
                    for (int i = 0; i < n; ++i) {
                        if (bits == 16) {
                            out[(x * n + i) * 2] = c[i];
                            // The high byte carries the colour; the low byte is XORed with the
                            // column's low six bits, so it differs from the high byte.
                            out[(x * n + i) * 2 + 1] = uchar(c[i] ^ (x & 0x3F));   // low byte: not just a copy
                        } else {
                            out[x * n + i] = c[i];
                        }
                    }
                    break;
                }
                case PngOptions::Grey:
                    if (bits == 16) {
                        out[2 * x] = luma(s);
                        out[2 * x + 1] = uchar(x);
                    } else if (bits == 8) {
                        out[x] = luma(s);
                    } else {
                        pack(x, luma(s) >> (8 - bits));
                    }
                    break;
                case PngOptions::GreyAlpha:
                    if (bits == 16) {
                        out[4 * x] = luma(s);
                        // At 16 bits the grey and alpha values go into the high bytes and the low
                        // bytes are zero.
                        out[4 * x + 1] = 0;
                        out[4 * x + 2] = a;
                        out[4 * x + 3] = 0;
                    } else {
                        out[2 * x] = luma(s);
                        out[2 * x + 1] = a;
                    }
                    break;
                case PngOptions::Palette:
                case PngOptions::PaletteTransparent:
                    // The 8-bit index points into the cube written as the palette. Lower depths
                    // scale the luma to the entry count instead. Example: bits = 2 and luma 200
                    // give 200 * 4 / 256 = 3.
                    if (bits == 8) out[x] = cubeIndex(s);
                    else pack(x, luma(s) * levels / 256);
                    break;
                }
            }
            png_write_row(p->png, row);
        }
    }
    png_write_end(p->png, nullptr);
    return true;
}

// mgr comes first, so the err pointer libjpeg passes back, which points at mgr, can be cast to the
// whole JpegError.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};
// Replaces libjpeg's default exit with a jump to the setjmp in jpegRun.
void jpegErrorExit(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }

bool jpegRun(jpeg_compress_struct* c, JpegError* error, const QSize* size, bool progressive, uchar* rgb) {
    if (setjmp(error->jump)) return false;
    c->image_width = JDIMENSION(size->width());
    c->image_height = JDIMENSION(size->height());
    c->input_components = 3;
    c->in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so it must come after the colour space is set.
    jpeg_set_defaults(c);
    jpeg_set_quality(c, 90, TRUE);
    if (progressive) jpeg_simple_progression(c);
    jpeg_start_compress(c, TRUE);
    for (int y = 0; y < size->height(); ++y) {
        PatternRow(*size, y, rgb);
        JSAMPROW rows[1] = {rgb};
        jpeg_write_scanlines(c, rows, 1);
    }
    jpeg_finish_compress(c);
    return true;
}

void tiffQuiet(const char*, const char*, va_list) {}

}  // namespace

// Opens the .part file with fopen for libpng. The handles are destroyed and the file closed
// whether pngRun succeeded or not.
bool WritePng(const QString& file, const QSize& size, const PngOptions& options) {
    const QString part = file + ".part";
    PngWrite p;
    p.f = std::fopen(QFile::encodeName(part).constData(), "wb");
    if (!p.f) return false;
    p.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    p.info = p.png ? png_create_info_struct(p.png) : nullptr;
    bool ok = false;
    if (p.info) {
        png_init_io(p.png, p.f);
        // The row buffer holds 8 bytes per pixel plus 8, which fits every kind and depth pngRun
        // writes.
        std::vector<uchar> rgb(size_t(size.width()) * 3), row(size_t(size.width()) * 8 + 8);
        ok = pngRun(&p, &size, &options, rgb.data(), row.data());
    }
    png_destroy_write_struct(&p.png, &p.info);
    // A failed close also counts as failure.
    ok = std::fclose(p.f) == 0 && ok;
    return commit(part, file, ok);
}

// Compresses into a memory buffer that libjpeg grows and the caller frees. It then adds the EXIF
// block if asked, writes the .part file and commits it.
bool WriteJpeg(const QString& file, const QSize& size, bool progressive, int exifOrientation, bool exifThumbnail) {
    jpeg_compress_struct c;
    JpegError error;
    c.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = jpegErrorExit;
    jpeg_create_compress(&c);
    unsigned char* bytes = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&c, &bytes, &length);
    std::vector<uchar> rgb(size_t(size.width()) * 3);
    const bool ok = jpegRun(&c, &error, &size, progressive, rgb.data());
    jpeg_destroy_compress(&c);
    // The bytes are copied before the libjpeg buffer is freed.
    QByteArray data = ok ? QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(length)) : QByteArray();
    std::free(bytes);
    if (!ok) return false;
    // Either a non-zero orientation or a thumbnail request produces an EXIF block that holds both
    // the orientation and a 160 x 120 pattern thumbnail.
    if (exifOrientation || exifThumbnail)
        data = ExifJpeg::WithThumbnail(data, Pattern(QSize(160, 120)), exifOrientation);
    const QString part = file + ".part";
    QFile out(part);
    // Success needs the open, a full write and a flush.
    return commit(part, file, out.open(QIODevice::WriteOnly) && out.write(data) == data.size() && out.flush());
}

namespace {

// A Grey, GreyAlpha or Cmyk pixel's samples at the options' depth: grey and alpha, or C, M, Y, K.
struct Samples {
    // v holds the values and count says how many are in use (1, 2 or 4).
    int v[4] = {};
    int count = 0;
};
// For CMYK, K is half of 255 minus the brightest channel, so it is at most 127 and 255 - k is
// never zero. C, M and Y then come from a rounded division by 255 - k. Example: red (255, 0, 0)
// gives K = 0, C = 0, M = 255 and Y = 255.
Samples samplesOf(const uchar* rgb, uchar alpha, const TiffOptions& o) {
    Samples s;
    if (o.kind == TiffOptions::Cmyk) {
        const int k = (255 - std::max({rgb[0], rgb[1], rgb[2]})) / 2;
        for (int i = 0; i < 3; ++i) s.v[i] = 255 - (rgb[i] * 255 + (255 - k) / 2) / (255 - k);
        s.v[3] = k;
        s.count = 4;
        return s;
    }
    const int bits = o.greyBits;
    // 16 bits maps 255 to 65535, while depths below 8 keep the top bits. Example: 4 bits and luma
    // 200 give 12.
    const auto level = [bits](int byte) { return bits == 16 ? byte * 257 : byte >> (8 - std::min(bits, 8)); };
    s.v[0] = level(luma(rgb));
    s.v[1] = level(alpha);
    s.count = o.kind == TiffOptions::GreyAlpha ? 2 : 1;
    return s;
}

// Depth per sample: Grey and GreyAlpha use greyBits, and every kind not listed uses 8.
int bitsOf(const TiffOptions& o) {
    switch (o.kind) {
    case TiffOptions::Rgb16:
    case TiffOptions::Grey16:
    case TiffOptions::Rgba16: return 16;
    case TiffOptions::Bilevel: return 1;
    case TiffOptions::Grey:
    case TiffOptions::GreyAlpha: return o.greyBits;
    default: return 8;
    }
}

// Row y of the picture's colours and alpha: the pattern, or the flat colour.
void colourRow(const QSize& size, int y, int page, const TiffOptions& o, uchar* rgb, uchar* alpha) {
    const int w = size.width();
    // A flat colour with non-zero alpha fills the row and its alpha; otherwise the row is the
    // pattern for this page's variant with the alpha ramp.
    if (qAlpha(o.flat)) {
        for (int x = 0; x < w; ++x) {
            rgb[3 * x] = uchar(qRed(o.flat));
            rgb[3 * x + 1] = uchar(qGreen(o.flat));
            rgb[3 * x + 2] = uchar(qBlue(o.flat));
            alpha[x] = uchar(qAlpha(o.flat));
        }
        return;
    }
    PatternRow(size, y, rgb, page);
    for (int x = 0; x < w; ++x) alpha[x] = alphaAt(x, w);
}

}  // namespace

// The picture a reader should show for the first page of a Grey, GreyAlpha or Cmyk file, built by
// running the same samplesOf and scaling back to 8 bits. Example: 4 bits and a stored 12 give 12 *
// 255 / 15 = 204.
QImage StoredTiff(const QSize& size, const TiffOptions& o) {
    QImage image(size, QImage::Format_ARGB32);
    std::vector<uchar> rgb(size_t(size.width()) * 3), alpha(size_t(size.width()));
    const int bits = bitsOf(o);
    const int max = bits >= 8 ? 255 : (1 << bits) - 1;
    const auto byte = [&](int v) { return bits == 16 ? v / 257 : v * 255 / max; };
    for (int y = 0; y < size.height(); ++y) {
        colourRow(size, y, 0, o, rgb.data(), alpha.data());
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const Samples s = samplesOf(&rgb[size_t(3 * x)], alpha[size_t(x)], o);
            if (o.kind == TiffOptions::Cmyk) {
                // The plain conversion every reader without a colour profile makes.
                const int k = 255 - s.v[3];
                // Example: the red above, stored as C 0, M 255, Y 255, K 0, gives k = 255 and back
                // (255, 0, 0).
                out[x] = qRgb(k * (255 - s.v[0]) / 255, k * (255 - s.v[1]) / 255, k * (255 - s.v[2]) / 255);
            } else {
                const int g = byte(s.v[0]);
                out[x] = qRgba(g, g, g, s.count == 2 ? byte(s.v[1]) : 255);
            }
        }
    }
    return image;
}

bool WriteTiff(const QString& file, const QSize& size, const TiffOptions& o) {
    // The handler is set for the whole process.
    TIFFSetWarningHandler(tiffQuiet);
    const QString part = file + ".part";
    TIFF* t = TIFFOpen(QFile::encodeName(part).constData(), "w");
    if (!t) return false;
    const int w = size.width(), h = size.height();
    int samples = 3, photometric = PHOTOMETRIC_RGB;
    const int bits = bitsOf(o);
    switch (o.kind) {
    case TiffOptions::Rgb:
    case TiffOptions::Rgb16: break;
    case TiffOptions::Rgba:
    case TiffOptions::Rgba16: samples = 4; break;
    case TiffOptions::Grey:
    case TiffOptions::Grey16: samples = 1; photometric = PHOTOMETRIC_MINISBLACK; break;
    case TiffOptions::GreyAlpha: samples = 2; photometric = PHOTOMETRIC_MINISBLACK; break;
    case TiffOptions::Palette: samples = 1; photometric = PHOTOMETRIC_PALETTE; break;
    // MINISWHITE makes a set bit black, matching PageRow's set bits as ink.
    case TiffOptions::Bilevel: samples = 1; photometric = PHOTOMETRIC_MINISWHITE; break;
    case TiffOptions::Cmyk: samples = 4; photometric = PHOTOMETRIC_SEPARATED; break;
    }
    const bool jpeg = o.compression == COMPRESSION_JPEG;
    // Separate planes apply only when there is more than one sample per pixel.
    const bool separate = o.planarSeparate && samples > 1;
    const bool hasAlpha = o.kind == TiffOptions::Rgba || o.kind == TiffOptions::Rgba16 || o.kind == TiffOptions::GreyAlpha;
    bool ok = true;
    // The row buffer allows 2 bytes per sample plus 8, enough for 16-bit samples.
    std::vector<uchar> rgb(size_t(w) * 3), alpha(static_cast<size_t>(w)), row(size_t(w) * samples * 2 + 8);
    // The row of stored samples (all of them, interleaved) for row y of page.
    const auto makeRow = [&](int y, int page) {
        if (o.kind == TiffOptions::Bilevel) {
            PageRow(size, y, row.data());
            // Every page after the first is inverted.
            if (page) for (int i = 0; i < (w + 7) / 8; ++i) row[size_t(i)] = uchar(~row[size_t(i)]);
            return;
        }
        colourRow(size, y, page, o, rgb.data(), alpha.data());
        if (o.kind == TiffOptions::GreyAlpha || o.kind == TiffOptions::Cmyk
            || (o.kind == TiffOptions::Grey && o.greyBits != 8)) {
            // This path packs samples by index. The row is zeroed first because sub-byte samples
            // are ORed in. Example: at 4 bits, sample 3 lands in the low nibble of byte 1.
            std::fill(row.begin(), row.end(), 0);
            auto* r16 = reinterpret_cast<quint16*>(row.data());
            for (int x = 0; x < w; ++x) {
                const Samples s = samplesOf(rgb.data() + 3 * x, alpha[size_t(x)], o);
                for (int i = 0; i < s.count; ++i) {
                    const qint64 at = qint64(x) * samples + i;
                    if (bits == 16) r16[at] = quint16(s.v[i]);
                    else if (bits == 8) row[size_t(at)] = uchar(s.v[i]);
                    else row[size_t(at * bits / 8)] |= uchar(s.v[i] << (8 - bits - at * bits % 8));
                }
            }
            return;
        }
        for (int x = 0; x < w; ++x) {
            const uchar* s = rgb.data() + 3 * x;
            switch (o.kind) {
            case TiffOptions::Rgb: std::copy(s, s + 3, row.data() + 3 * x); break;
            case TiffOptions::Rgba:
                std::copy(s, s + 3, row.data() + 4 * x);
                row[size_t(4 * x + 3)] = alpha[size_t(x)];
                break;
            case TiffOptions::Grey: row[size_t(x)] = luma(s); break;
            case TiffOptions::Rgb16:
            case TiffOptions::Rgba16: {
                auto* r16 = reinterpret_cast<quint16*>(row.data());
                const int n = samples;
                // As in the PNG writer, the low six bits of each 16-bit colour sample vary with
                // the column.
                for (int i = 0; i < 3; ++i) r16[n * x + i] = quint16(s[i] * 257 ^ (x & 0x3F));
                if (n == 4) r16[n * x + 3] = quint16(alpha[size_t(x)] * 257);
                break;
            }
            case TiffOptions::Grey16: reinterpret_cast<quint16*>(row.data())[x] = quint16(luma(s) * 257); break;
            case TiffOptions::Palette: row[size_t(x)] = cubeIndex(s); break;
            default: break;
            }
        }
    };
    // Each page is a fresh directory, so every field is set again; the loop stops at the first
    // failure.
    for (int page = 0; page < o.pages && ok; ++page) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, uint16_t(o.compression));
        TIFFSetField(t, TIFFTAG_ORIENTATION, uint16_t(o.orientation));
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0f);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        if (hasAlpha) {
            const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
            TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
        }
        if (o.pages > 1) {
            TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            TIFFSetField(t, TIFFTAG_PAGENUMBER, uint16_t(page), uint16_t(o.pages));
        }
        if (o.compression == COMPRESSION_LZW || o.compression == COMPRESSION_ADOBE_DEFLATE)
            TIFFSetField(t, TIFFTAG_PREDICTOR, bits == 8 ? PREDICTOR_HORIZONTAL : PREDICTOR_NONE);
        if (o.compression == COMPRESSION_ADOBE_DEFLATE) TIFFSetField(t, TIFFTAG_ZIPQUALITY, 1);
        // The first 216 of the 256 colormap entries are the cube scaled to 16 bits, matching
        // cubeIndex; the rest are zero.
        if (o.kind == TiffOptions::Palette) {
            std::vector<uint16_t> r(256), g(256), b(256);
            for (int i = 0; i < 216; ++i) {
                r[size_t(i)] = uint16_t(cubeLevel(i / 36) * 257);
                g[size_t(i)] = uint16_t(cubeLevel(i / 6 % 6) * 257);
                b[size_t(i)] = uint16_t(cubeLevel(i % 6) * 257);
            }
            TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
        }
        if (jpeg) {
            TIFFSetField(t, TIFFTAG_JPEGQUALITY, 85);
            if (samples == 3) {
                // With three samples, JPEG stores YCbCr, and JPEGCOLORMODE_RGB makes libtiff
                // convert the RGB rows it is given.
                TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
                TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            } else {
                TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
            }
        } else {
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
        }
        if (!o.tile.isEmpty()) {
            const int tw = o.tile.width(), th = o.tile.height();
            TIFFSetField(t, TIFFTAG_TILEWIDTH, uint32_t(tw));
            TIFFSetField(t, TIFFTAG_TILELENGTH, uint32_t(th));
            const qint64 sampleBytes = bits / 8;
            const int planes = separate ? samples : 1;
            const int perPixel = separate ? 1 : samples;
            // TIFFTileSize depends on the fields set above, so the buffer is sized only after
            // them.
            std::vector<uchar> tileBuf(size_t(TIFFTileSize(t)));
            for (int plane = 0; plane < planes && ok; ++plane)
                for (int ty = 0; ty < h && ok; ty += th)
                    for (int tx = 0; tx < w && ok; tx += tw) {
                        // The buffer is zeroed so edge tiles that stick out past the picture are
                        // padded with zeros. Rows are rebuilt for every tile column and plane.
                        std::fill(tileBuf.begin(), tileBuf.end(), 0);
                        for (int y = ty; y < std::min(h, ty + th); ++y) {
                            makeRow(y, page);
                            for (int x = tx; x < std::min(w, tx + tw); ++x)
                                for (int s = 0; s < perPixel; ++s)
                                    for (int b = 0; b < sampleBytes; ++b)
                                        tileBuf[size_t((((y - ty) * tw + (x - tx)) * perPixel + s) * sampleBytes + b)] =
                                            row[size_t(((x * samples) + (separate ? plane : s)) * sampleBytes + b)];
                        }
                        // TIFFWriteTile returns the bytes written, or -1.
                        ok = TIFFWriteTile(t, tileBuf.data(), uint32_t(tx), uint32_t(ty), 0, uint16_t(plane)) > 0;
                    }
        } else {
            // A count of 0 or less puts the whole picture in one strip.
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(o.rowsPerStrip > 0 ? o.rowsPerStrip : h));
            if (separate) {
                // Each pixel contributes one sample of at most 2 bytes.
                std::vector<uchar> planeRow(size_t(w) * 2);
                const int sampleBytes = bits / 8;
                // All rows of a plane are written before the next plane.
                for (int plane = 0; plane < samples && ok; ++plane)
                    for (int y = 0; y < h && ok; ++y) {
                        makeRow(y, page);
                        for (int x = 0; x < w; ++x)
                            for (int b = 0; b < sampleBytes; ++b)
                                planeRow[size_t(x * sampleBytes + b)] = row[size_t((x * samples + plane) * sampleBytes + b)];
                        ok = TIFFWriteScanline(t, planeRow.data(), uint32_t(y), uint16_t(plane)) >= 0;
                    }
            } else {
                for (int y = 0; y < h && ok; ++y) {
                    makeRow(y, page);
                    ok = TIFFWriteScanline(t, row.data(), uint32_t(y), 0) >= 0;
                }
            }
        }
        // The directory is written only when every row or tile succeeded.
        ok = ok && TIFFWriteDirectory(t);
    }
    TIFFClose(t);
    return commit(part, file, ok);
}

// Writes a 24-bit BMP: a 54-byte header (a 14-byte file header and a 40-byte info header), then
// rows padded to 4 bytes. Example: w = 1001 gives 3003 bytes padded to 3004.
bool WriteBmp(const QString& file, const QSize& size) {
    const QString part = file + ".part";
    QFile out(part);
    if (!out.open(QIODevice::WriteOnly)) return false;
    const int w = size.width(), h = size.height();
    const qint64 stride = (qint64(w) * 3 + 3) / 4 * 4;
    const qint64 total = 54 + stride * h;
    QByteArray head(54, '\0');
    const auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i) head[at + i] = char(v >> (8 * i));
    };
    head[0] = 'B';
    head[1] = 'M';
    put32(2, quint32(total));
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(w));
    put32(22, quint32(h));   // bottom-up
    head[26] = 1;
    head[28] = 24;
    put32(34, quint32(stride * h));
    put32(38, 11811);   // 300 dpi
    put32(42, 11811);
    bool ok = out.write(head) == head.size();
    std::vector<uchar> rgb(size_t(w) * 3);
    QByteArray row(stride, '\0');
    // A positive height means rows are stored from the bottom up, so writing starts at y = h - 1,
    // with each pixel stored as blue, green, red.
    for (int y = h - 1; y >= 0 && ok; --y) {
        PatternRow(size, y, rgb.data());
        for (int x = 0; x < w; ++x) {
            row[3 * x] = char(rgb[size_t(3 * x + 2)]);
            row[3 * x + 1] = char(rgb[size_t(3 * x + 1)]);
            row[3 * x + 2] = char(rgb[size_t(3 * x)]);
        }
        ok = out.write(row) == row.size();
    }
    return commit(part, file, ok && out.flush());
}

// Example: a pattern pixel (255, 0, 128) becomes cube index 183 and is repainted as (255, 0, 153).
bool WriteGif(const QString& file, const QSize& size) {
    // The pattern in the colours of a 6 x 6 x 6 cube: the encoder keeps colours that fit its table.
    QImage image = Pattern(size);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const uchar rgb[3] = {uchar(qRed(line[x])), uchar(qGreen(line[x])), uchar(qBlue(line[x]))};
            const int i = cubeIndex(rgb);
            line[x] = qRgb(cubeLevel(i / 36), cubeLevel(i / 6 % 6), cubeLevel(i % 6));
        }
    }
    return GifWriter::Write(image, file);
}

}  // namespace PictureTable

// Unless large is set, every size is divided by 4. Example: sz(4000, 3000) gives 1000 x 750.
QList<PictureCase> MakePictureTable(const QString& folder, bool large) {
    using namespace PictureTable;
    const int d = large ? 1 : 4;
    const auto sz = [d](int w, int h) { return QSize(w / d, h / d); };
    struct Entry {
        QString name;
        QSize stored;
        std::function<bool(const QString&)> write;
    };
    std::vector<Entry> entries;
    const auto jpeg = [&](const QString& name, QSize s, bool progressive, int orientation = 0, bool thumb = false) {
        // Orientations 5 to 8 swap the axes, so the recorded upright size is transposed. Example:
        // orientation 6 on 4000 x 3000 is listed as 3000 x 4000. The lambdas capture by value
        // because they run later on the worker threads.
        const QSize upright = orientation >= 5 ? s.transposed() : s;
        entries.push_back({name, upright, [=](const QString& f) { return WriteJpeg(f, s, progressive, orientation, thumb); }});
    };
    const auto png = [&](const QString& name, QSize s, PngOptions o) {
        entries.push_back({name, s, [=](const QString& f) { return WritePng(f, s, o); }});
    };
    const auto tiff = [&](const QString& name, QSize s, TiffOptions o) {
        entries.push_back({name, s, [=](const QString& f) { return WriteTiff(f, s, o); }});
    };
    jpeg("jpeg-12mp-baseline.jpg", sz(4000, 3000), false);
    jpeg("jpeg-12mp-progressive.jpg", sz(4000, 3000), true);
    jpeg("jpeg-24mp-baseline.jpg", sz(6000, 4000), false);
    jpeg("jpeg-24mp-progressive.jpg", sz(6000, 4000), true);
    jpeg("jpeg-48mp-baseline.jpg", sz(8000, 6000), false);
    jpeg("jpeg-48mp-progressive.jpg", sz(8000, 6000), true);
    jpeg("jpeg-12mp-exif-thumbnail.jpg", sz(4000, 3000), false, 0, true);
    jpeg("jpeg-12mp-exif-orientation-6.jpg", sz(4000, 3000), false, 6, true);
    jpeg("jpeg-panorama-20000x5000.jpg", sz(20000, 5000), false);
    png("png-24mp-rgb.png", sz(6000, 4000), {PngOptions::Rgb, 8, false, 1});
    png("png-24mp-grey-interlaced.png", sz(6000, 4000), {PngOptions::Grey, 8, true, 1});
    png("png-45mp-rgb.png", sz(8200, 5500), {PngOptions::Rgb, 8, false, 1});
    png("png-45mp-grey.png", sz(8200, 5500), {PngOptions::Grey, 8, false, 1});
    const QSize a4at300 = sz(2480, 3508), a4at600 = sz(4960, 7016);
    const std::pair<QString, int> compressions[] = {{"none", COMPRESSION_NONE},
                                                    {"lzw", COMPRESSION_LZW},
                                                    {"deflate", COMPRESSION_ADOBE_DEFLATE},
                                                    {"jpeg", COMPRESSION_JPEG}};
    // This makes 8 files from two page sizes and four compressions, named like
    // tiff-a4-300dpi-lzw.tif.
    for (const auto& [dpi, size] : {std::pair{300, a4at300}, std::pair{600, a4at600}})
        for (const auto& [cname, compression] : compressions) {
            TiffOptions o;
            o.compression = compression;
            tiff(QString("tiff-a4-%1dpi-%2.tif").arg(dpi).arg(cname), size, o);
        }
    {
        TiffOptions o;
        o.kind = TiffOptions::Bilevel;
        o.compression = COMPRESSION_CCITTFAX4;
        o.rowsPerStrip = 0;   // fax and scanner software write a G4 page as one strip
        tiff("tiff-a4-600dpi-g4.tif", a4at600, o);
        TiffOptions pages;
        pages.compression = COMPRESSION_LZW;
        pages.pages = 10;
        tiff("tiff-a4-300dpi-10-pages.tif", a4at300, pages);
    }
    entries.push_back({"bmp-24mp.bmp", sz(6000, 4000), [s = sz(6000, 4000)](const QString& f) { return WriteBmp(f, s); }});
    entries.push_back({"gif-4000x3000.gif", sz(4000, 3000), [s = sz(4000, 3000)](const QString& f) { return WriteGif(f, s); }});

    QDir().mkpath(folder);
    // On a few threads: the machine is shared, and the largest files bound the time anyway.
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    // Each thread takes the next index atomically, so every entry is handled once. A file that
    // already exists is kept, and the .part-and-rename scheme means such a file is whole.
    const auto work = [&] {
        for (size_t i; (i = next++) < entries.size();) {
            const QString file = QDir(folder).filePath(entries[i].name);
            if (!QFileInfo::exists(file) && !entries[i].write(file)) failed = true;
        }
    };
    std::vector<std::thread> threads;
    // Half the ideal thread count, kept between 1 and 4. Example: 16 gives 4 threads and 2 gives
    // 1.
    const int n = std::clamp(QThread::idealThreadCount() / 2, 1, 4);
    for (int i = 0; i < n; ++i) threads.emplace_back(work);
    for (auto& t : threads) t.join();
    QList<PictureCase> table;
    // Any failed write gives an empty table.
    if (failed) return table;
    // The table is in entry order, with each case's name, full path and upright size.
    for (const Entry& e : entries) table.append({e.name, QDir(folder).filePath(e.name), e.stored});
    return table;
}
