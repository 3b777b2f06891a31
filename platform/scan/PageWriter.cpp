/*
 * Writes the buffer's pages into one PDF or one multi-page TIFF, taking a single page at a time.
 * Each writer streams into the target name plus ".part", and settle then moves that file onto the
 * target, or deletes it when a step failed. PDF pages are decoded with PageBuffer::Image and
 * painted with QPainter onto a QPdfWriter whose paper size is set per page. TIFF pages are read
 * row by row with PageReader and passed to libtiff, each page ending as a directory of its own.
 * Progress is reported after each page is written.
 */
#include "platform/scan/PageWriter.h"

#include <tiffio.h>

#include <QFile>
#include <QPainter>
#include <QPdfWriter>

namespace Scan {

namespace {

QString partName(const QString& path) { return path + QStringLiteral(".part"); }

// The finished temporary file takes the target's name; nothing stays behind on a failure.
bool settle(bool ok, const QString& path) {
    const QString part = partName(path);
    // A target that already exists is never overwritten: the rename is not tried, the call returns
    // false and the temporary is removed.
    if (ok && !QFile::exists(path) && QFile::rename(part, path)) return true;
    QFile::remove(part);
    return false;
}

QSizeF paperInches(const Page& p) {
    // A page without dpi counts as 72 dpi, so 612 x 792 pixels gives 8.5 x 11 inches.
    const double dpi = p.dpi > 0 ? p.dpi : 72;
    return QSizeF(p.width / dpi, p.height / dpi);
}

uint16_t tiffCompression(int compression, Page::Kind kind) {
    // For example, TiffCcitt4 on a Gray page gives LZW. PackBits and None apply to every kind, and
    // any unknown number gives LZW.
    switch (compression) {
    case TiffCcitt3: return kind == Page::Mono ? COMPRESSION_CCITTFAX3 : COMPRESSION_LZW;
    case TiffCcitt4: return kind == Page::Mono ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW;
    case TiffPackBits: return COMPRESSION_PACKBITS;
    case TiffNone: return COMPRESSION_NONE;
    default: return COMPRESSION_LZW;
    }
}

bool tiffPage(TIFF* tif, const Page& p, int compression) {
    const uint16_t comp = tiffCompression(compression, p.kind);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(p.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(p.height));
    // One bit per sample with MINISWHITE matches Page's rule that a set bit is black, so Mono rows
    // are written as stored.
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(p.kind == Page::Mono ? 1 : 8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(p.kind == Page::Rgb ? 3 : 1));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                 p.kind == Page::Mono ? PHOTOMETRIC_MINISWHITE
                 : p.kind == Page::Gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, comp);
    // Every Group 3 option bit is left off.
    if (comp == COMPRESSION_CCITTFAX3) TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, uint32_t(0));
    // Passing 0 lets libtiff pick the rows per strip from the scanline size.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    const float dpi = float(p.dpi > 0 ? p.dpi : 72);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, dpi);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, dpi);
    // Each row is Stride() bytes, which matches the bits and samples set above: (width+7)/8 for
    // Mono, width for Gray, 3*width for Rgb.
    PageReader r(p);
    if (!r.ok()) return false;
    for (int y = 0; y < p.height; ++y) {
        const unsigned char* row = r.Next();
        // A file with fewer rows than height, or a libtiff error, stops the whole write.
        if (!row || TIFFWriteScanline(tif, const_cast<unsigned char*>(row), uint32_t(y), 0) < 0) return false;
    }
    return TIFFWriteDirectory(tif) == 1;
}

}  // namespace

bool WritePdf(const PageBuffer& pages, const QString& path, const PageProgress& progress) {
    // An empty buffer makes no file.
    if (pages.Count() == 0) return false;
    bool ok = true;
    {
        QFile out(partName(path));
        // NewOnly refuses an existing .part file, so no other temporary is truncated.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
        QPdfWriter pdf(&out);
        pdf.setCreator(QStringLiteral("Quorvane"));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        const Page& first = pages.At(1);
        // The resolution is set once, from the first page. Later pages are still scaled by their
        // own dpi through paperInches.
        pdf.setResolution(first.dpi > 0 ? first.dpi : 72);
        pdf.setPageSize(QPageSize(paperInches(first), QPageSize::Inch));
        QPainter painter;
        for (int n = 1; ok && n <= pages.Count(); ++n) {
            const Page& p = pages.At(n);
            if (n > 1) {
                pdf.setPageSize(QPageSize(paperInches(p), QPageSize::Inch));
                ok = pdf.newPage();
            } else {
                // The painter begins only after the first page's size is set, so the first PDF
                // page gets that size.
                ok = painter.begin(&pdf);
            }
            const QImage img = pages.Image(n);   // this page alone is held decoded
            if (!ok || img.isNull()) { ok = false; break; }
            // The page's device pixels follow the writer's resolution: scale the image onto it.
            const QRectF target(QPointF(0, 0), QSizeF(paperInches(p).width() * pdf.resolution(),
                                                      paperInches(p).height() * pdf.resolution()));
            // For example, a 1700 x 2200 page at 200 dpi is 8.5 x 11 inches. Under a writer at 300
            // dpi it is drawn into 2550 x 3300 device pixels.
            painter.drawImage(target, img);
            if (progress) progress(n, pages.Count());
        }
        // end() runs even after a failure, and ok still keeps the earlier failure.
        if (painter.isActive()) ok = painter.end() && ok;
        ok = ok && out.error() == QFileDevice::NoError;
        out.close();
    }
    // The block above has already closed the file and destroyed the writer before the rename is
    // tried.
    return settle(ok, path);
}

bool WriteTiff(const PageBuffer& pages, const QString& path, int compression, const PageProgress& progress) {
    // An existing .part file is refused, because TIFFOpen with "w" would truncate it.
    if (pages.Count() == 0 || QFile::exists(partName(path))) return false;
    TIFF* tif = TIFFOpen(QFile::encodeName(partName(path)).constData(), "w");
    if (!tif) return false;
    bool ok = true;
    for (int n = 1; ok && n <= pages.Count(); ++n) {
        ok = tiffPage(tif, pages.At(n), compression);
        if (ok && progress) progress(n, pages.Count());
    }
    // The file is closed on failure too, so settle can delete it.
    TIFFClose(tif);
    return settle(ok, path);
}

}  // namespace Scan
