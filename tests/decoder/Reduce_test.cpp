// The PNG and TIFF readers that reduce while they read: every PNG and TIFF of the table of ordinary
// pictures comes out fitted to the box with the pixels a full decode scaled smoothly gives, holding
// memory that follows the box, not the stored size (counted in the AddressSanitizer build: the
// table at a quarter of its sides, and a 600 dpi CMYK page in one strip at full size); the kinds
// of PNG and TIFF writers make come out upright and with their transparency; a flat colour stays
// that colour across tile and interlace-pass edges; damaged and hostile files give nothing or a
// picture within the box, within a bounded heap, and say nothing on standard error.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QtEndian>
#include <functional>
#include <unistd.h>

#include <tiffio.h>

#include "HostileFiles.h"
#include "PeakHeap.h"
#include "PictureTable.h"
#include "decoder/Fold.h"
#include "decoder/Reduce.h"
#include "picturewire/PictureProtocol.h"

using namespace PictureTable;

namespace {

bool isPng(const QString& file) { return file.endsWith(".png"); }
bool isTiff(const QString& file) { return file.endsWith(".tif"); }

QImage reduce(QIODevice& device, bool png, const QSize& box, bool enlarge = false) {
    return png ? Decoder::Reduce::Png(device, box, enlarge) : Decoder::Reduce::Tiff(device, box, enlarge);
}
QImage reduceFile(const QString& file, const QSize& box, bool enlarge = false) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return reduce(f, isPng(file), box, enlarge);
}

// What the program showed before: a full decode by Qt's reader, upright, scaled smoothly (from
// 32 bits a pixel: Qt scales a 1-bit picture without averaging). The table's test keeps its own.
QImage reference(const QString& file, const QSize& size) {
    QImageReader reader(file);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(1024);
    const QImage full = reader.read().convertToFormat(QImage::Format_ARGB32);
    if (full.isNull()) return {};
    return full.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The mean absolute difference of two pictures' channels, premultiplied (a clear pixel's colour
// does not count), or -1 when their sizes differ.
double meanDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return -1;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    qint64 sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 4; ++i) sum += std::abs(int(p[i]) - int(q[i]));
    }
    return double(sum) / (qint64(x.width()) * x.height() * 4);
}

QByteArray readAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sets every value of a TIFF tag in the first directory of a little-endian TIFF (SHORT or LONG
// values, in the entry or where it points).
bool patchTiffTag(QByteArray& bytes, quint16 tag, quint32 value) {
    auto* p = reinterpret_cast<uchar*>(bytes.data());
    if (bytes.size() < 8 || p[0] != 'I') return false;
    const quint32 ifd = qFromLittleEndian<quint32>(p + 4);
    if (ifd + 2 > quint32(bytes.size())) return false;
    const int entries = qFromLittleEndian<quint16>(p + ifd);
    for (int i = 0; i < entries; ++i) {
        uchar* e = p + ifd + 2 + 12 * i;
        if (qFromLittleEndian<quint16>(e) != tag) continue;
        const quint16 type = qFromLittleEndian<quint16>(e + 2);
        const quint32 count = qFromLittleEndian<quint32>(e + 4);
        const int size = type == TIFF_SHORT ? 2 : 4;
        uchar* values = count * size <= 4 ? e + 8 : p + qFromLittleEndian<quint32>(e + 8);
        if (values + count * size > p + bytes.size()) return false;
        for (quint32 n = 0; n < count; ++n) {
            if (size == 2) qToLittleEndian<quint16>(quint16(std::min<quint32>(value, 0xFFFF)), values + 2 * n);
            else qToLittleEndian<quint32>(value, values + 4 * n);
        }
        return true;
    }
    return false;
}

}  // namespace

class ReduceTest : public QObject {
    Q_OBJECT
    QTemporaryDir folder_;
    QList<PictureCase> table_;

    QString write(const QString& name, const std::function<bool(const QString&)>& writer) {
        const QString file = folder_.filePath(name);
        return QFile::exists(file) || writer(file) ? file : QString();
    }

private slots:
    void initTestCase() {
        QVERIFY(folder_.isValid());
        // The same kinds of file at a quarter of their sides: the same code paths, a sixteenth of
        // the pixels to fold under the sanitizers. A full-size page follows on its own.
        table_ = MakePictureTable(folder_.filePath("table"), false);
        QVERIFY(!table_.isEmpty());
    }

    // Every PNG and TIFF of the table, in a screen's box and a strip cell's: the pixels of a full
    // decode scaled smoothly, while what the read holds at most follows the box (the output, a few
    // rows of sums, one strip), not the stored pixel count (a 45 MP PNG is 180 MB decoded, a 600 dpi
    // page 139 MB). The full-size page shows it in both boxes; the table's quarter-size pictures in
    // the cell's, where a full decode is many times the budget.
    void tableFitsTheBox_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<QSize>("box");
        // What libtiff holds of a strip's compressed bytes, beyond the budget's one strip: a page
        // in one strip is read in whole.
        QTest::addColumn<qint64>("strip");
        const QList<QSize> boxes{QSize(1600, 1000), QSize(256, 256)};
        for (const PictureCase& c : table_) {
            if (!isPng(c.file) && !isTiff(c.file)) continue;
            for (const QSize box : boxes)
                QTest::addRow("%s %dx%d", qPrintable(c.name), box.width(), box.height()) << c.file << c.stored << box << qint64(0);
        }
        // One picture at full size: a 600 dpi A4 page in one strip, its strip decoded over 64 MB.
        const QSize page(4960, 7016);
        TiffOptions cmyk;
        cmyk.kind = TiffOptions::Cmyk;
        cmyk.compression = COMPRESSION_LZW;
        cmyk.rowsPerStrip = 0;
        const QString tiff = write("tiff-a4-600dpi-cmyk-one-strip.tif", [&](const QString& f) { return WriteTiff(f, page, cmyk); });
        for (const QSize box : boxes)
            QTest::addRow("full size cmyk page in one strip %dx%d", box.width(), box.height())
                << tiff << page << box << QFileInfo(tiff).size();
    }
    void tableFitsTheBox() {
        QFETCH(QString, file);
        QFETCH(QSize, stored);
        QFETCH(QSize, box);
        QFETCH(qint64, strip);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(isPng(file) ? Decoder::Reduce::PngSize(f) : Decoder::Reduce::TiffSize(f), stored);
        QCOMPARE(f.pos(), 0);
        PeakHeap::Start();
        const QImage image = reduce(f, isPng(file), box);
        const qint64 peak = PeakHeap::Peak();
        const QSize fitted = QvPicture::FitSize(stored, box, false);
        QCOMPARE(image.size(), fitted);
        QCOMPARE(image.format(), QImage::Format_RGB32);
        // The output and, for an interlaced PNG, its sums (a float for each channel of each output
        // pixel; the table's is grey); one strip of the file, a few rows of sums: 1.5 MB.
        const qint64 sums = file.contains("interlaced") ? image.sizeInBytes() : 0;
        const qint64 budget = image.sizeInBytes() + sums + 1536 * 1024 + strip;
        QVERIFY2(peak < budget, qPrintable(QString("%1 bytes held, budget %2").arg(peak).arg(budget)));

        // Both boxes of a file are rows next to each other: the full decode is made once.
        static QString decoded;
        static QImage full;
        if (decoded != file) {
            full = QImage();
            QImageReader reader(file);
            reader.setAutoTransform(true);
            reader.setAllocationLimit(1024);
            full = reader.read().convertToFormat(QImage::Format_ARGB32);
            decoded = file;
        }
        const double difference =
            meanDifference(image, full.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        QVERIFY2(difference >= 0 && difference < 6, qPrintable(QString::number(difference)));
    }

    // The kinds of PNG and TIFF programs and scanners write, small, upright and with their
    // transparency, in a box smaller than the picture and, enlarged, in one larger.
    void kinds_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("upright");
        QTest::addColumn<bool>("alpha");
        // What the file holds, where Qt's reader shows it otherwise; null: Qt's reading.
        QTest::addColumn<QImage>("held");
        const QSize size(173, 119);
        const auto png = [&](const char* name, PngOptions o, bool alpha) {
            QTest::newRow(name) << write(QString(name) + ".png", [=](const QString& f) { return WritePng(f, size, o); })
                                << size << alpha << QImage();
        };
        png("png grey 1-bit", {PngOptions::Grey, 1}, false);
        png("png grey 2-bit", {PngOptions::Grey, 2}, false);
        png("png grey 4-bit interlaced", {PngOptions::Grey, 4, true}, false);
        png("png grey 16-bit", {PngOptions::Grey, 16}, false);
        png("png grey alpha", {PngOptions::GreyAlpha, 8}, true);
        png("png grey alpha 16-bit interlaced", {PngOptions::GreyAlpha, 16, true}, true);
        png("png rgb 16-bit", {PngOptions::Rgb, 16}, false);
        png("png rgba", {PngOptions::Rgba, 8}, true);
        png("png rgba interlaced", {PngOptions::Rgba, 8, true}, true);
        png("png rgba 16-bit", {PngOptions::Rgba, 16}, true);
        png("png palette", {PngOptions::Palette, 8}, false);
        png("png palette 2-bit", {PngOptions::Palette, 2}, false);
        png("png palette transparent interlaced", {PngOptions::PaletteTransparent, 8, true}, true);
        const auto tiff = [&](const QString& name, TiffOptions o, bool alpha, bool held = false) {
            const QSize upright = o.orientation >= 5 ? size.transposed() : size;
            QTest::newRow(qPrintable(name))
                << write(name + ".tif", [=](const QString& f) { return WriteTiff(f, size, o); }) << upright << alpha
                << (held ? StoredTiff(size, o) : QImage());
        };
        for (int orientation = 1; orientation <= 8; ++orientation) {
            TiffOptions o;
            o.compression = COMPRESSION_LZW;
            o.orientation = orientation;
            tiff(QString("tiff orientation %1").arg(orientation), o, false);
            o.tile = QSize(32, 48);
            o.kind = TiffOptions::Rgba;
            tiff(QString("tiff tiled rgba orientation %1").arg(orientation), o, true);
        }
        using T = TiffOptions;
        const struct {
            const char* name;
            void (*set)(TiffOptions&);
            bool alpha;
        } tiffs[] = {
            {"tiff grey packbits", [](T& o) { o.kind = T::Grey; o.compression = COMPRESSION_PACKBITS; }, false},
            // Without stretching a sample to 8 bits these show nearly black.
            {"tiff grey 2-bit", [](T& o) { o.kind = T::Grey; o.greyBits = 2; o.compression = COMPRESSION_LZW; }, false},
            {"tiff grey 4-bit", [](T& o) { o.kind = T::Grey; o.greyBits = 4; }, false},
            {"tiff grey 16-bit deflate", [](T& o) { o.kind = T::Grey16; o.compression = COMPRESSION_ADOBE_DEFLATE; }, false},
            {"tiff rgb 16-bit", [](T& o) { o.kind = T::Rgb16; }, false},
            {"tiff rgba", [](T& o) { o.kind = T::Rgba; o.compression = COMPRESSION_LZW; }, true},
            {"tiff rgba 16-bit", [](T& o) { o.kind = T::Rgba16; o.compression = COMPRESSION_ADOBE_DEFLATE; }, true},
            // Inks with black under the dark colours: a reader that leaves black out shows them pale.
            {"tiff cmyk one strip", [](T& o) { o.kind = T::Cmyk; o.compression = COMPRESSION_LZW; o.rowsPerStrip = 0; }, false},
            {"tiff cmyk planes apart", [](T& o) { o.kind = T::Cmyk; o.planarSeparate = true; }, false},
            {"tiff palette", [](T& o) { o.kind = T::Palette; o.compression = COMPRESSION_LZW; }, false},
            {"tiff rgb planes apart", [](T& o) { o.compression = COMPRESSION_LZW; o.planarSeparate = true; }, false},
            {"tiff jpeg one strip", [](T& o) { o.compression = COMPRESSION_JPEG; o.rowsPerStrip = 0; }, false},
            {"tiff grey jpeg", [](T& o) { o.kind = T::Grey; o.compression = COMPRESSION_JPEG; o.rowsPerStrip = 16; }, false},
            {"tiff fax strips turned",
             [](T& o) { o.kind = T::Bilevel; o.compression = COMPRESSION_CCITTFAX4; o.orientation = 8; o.rowsPerStrip = 40; },
             false},
            {"tiff bilevel pages", [](T& o) { o.kind = T::Bilevel; o.pages = 3; o.rowsPerStrip = 40; }, false},
            {"tiff jpeg tiled pages", [](T& o) { o.compression = COMPRESSION_JPEG; o.pages = 3; o.tile = QSize(64, 64); }, false},
        };
        for (const auto& t : tiffs) {
            TiffOptions o;
            t.set(o);
            tiff(t.name, o, t.alpha);
        }
        // Grey with alpha at every depth: alpha is stretched like grey (a 1-bit alpha left as 0 or
        // 1 shows the picture nearly clear). Qt's reader takes the alpha bits for pixels.
        for (const int bits : {1, 2, 4, 8, 16}) {
            TiffOptions o;
            o.kind = T::GreyAlpha;
            o.greyBits = bits;
            o.compression = bits == 16 ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_LZW;
            tiff(QString("tiff grey alpha %1-bit").arg(bits), o, true, true);
        }
    }
    void kinds() {
        QFETCH(QString, file);
        QFETCH(QSize, upright);
        QFETCH(bool, alpha);
        QFETCH(QImage, held);
        QVERIFY(!file.isEmpty());
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(isPng(file) ? Decoder::Reduce::PngSize(f) : Decoder::Reduce::TiffSize(f), upright);
        for (const auto& [box, enlarge] : {std::pair{QSize(61, 61), false}, std::pair{QSize(400, 300), true},
                                           std::pair{QSize(400, 300), false}}) {
            QVERIFY(f.seek(0));
            const QImage image = reduce(f, isPng(file), box, enlarge);
            const QSize fitted = QvPicture::FitSize(upright, box, enlarge);
            QCOMPARE(image.size(), fitted);
            QCOMPARE(image.format(), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
            const QImage expected = held.isNull() ? reference(file, fitted)
                                                  : held.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            const double difference = meanDifference(image, expected);
            QVERIFY2(difference >= 0 && difference < 6,
                     qPrintable(QString("%1 in %2x%3").arg(difference).arg(box.width()).arg(box.height())));
        }
    }

    // A picture smaller than the box is not enlarged unless asked, and the first page of a
    // multi-page file is the one shown, not another.
    void firstPageAsStored() {
        TiffOptions o;
        o.compression = COMPRESSION_LZW;
        o.pages = 2;
        const QString file = write("two-pages.tif", [&](const QString& f) { return WriteTiff(f, QSize(90, 70), o); });
        const QImage image = reduceFile(file, QSize(1600, 1000));
        QCOMPARE(image.size(), QSize(90, 70));
        QCOMPARE(image.convertToFormat(QImage::Format_RGB32), Pattern(QSize(90, 70)));
    }

    // A flat colour folded into a box its tiles or interlace passes do not divide: each output
    // pixel's weights add up to one wherever a tile, a pass's column step or a row piece ends, so
    // every pixel is that colour, not darker or lighter at the seams.
    void flatColourStaysFlat_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("box");
        const QRgb colour = qRgb(200, 120, 40);
        TiffOptions tiled;
        tiled.tile = QSize(48, 32);
        tiled.compression = COMPRESSION_ADOBE_DEFLATE;
        tiled.flat = colour;
        const QString tiles = write("flat-tiled.tif", [&](const QString& f) { return WriteTiff(f, QSize(301, 203), tiled); });
        PngOptions interlaced{PngOptions::Rgb, 8, true};
        interlaced.flat = colour;
        const QString passes = write("flat-interlaced.png", [&](const QString& f) { return WritePng(f, QSize(301, 203), interlaced); });
        PngOptions grey{PngOptions::Grey, 8, true};
        grey.flat = qRgb(90, 90, 90);
        const QString greyPasses = write("flat-interlaced-grey.png", [&](const QString& f) { return WritePng(f, QSize(97, 203), grey); });
        for (const QSize box : {QSize(97, 61), QSize(200, 150), QSize(13, 300)}) {
            QTest::addRow("tiled tiff in %dx%d", box.width(), box.height()) << tiles << box;
            QTest::addRow("interlaced png in %dx%d", box.width(), box.height()) << passes << box;
            QTest::addRow("interlaced grey png in %dx%d", box.width(), box.height()) << greyPasses << box;
        }
    }
    void flatColourStaysFlat() {
        QFETCH(QString, file);
        QFETCH(QSize, box);
        QVERIFY(!file.isEmpty());
        const QImage image = reduceFile(file, box);
        QVERIFY(!image.isNull());
        QVERIFY(image.width() < 301 && image.height() < 203);
        const QRgb colour = isTiff(file) || !file.contains("grey") ? qRgb(200, 120, 40) : qRgb(90, 90, 90);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != colour)
                    QFAIL(qPrintable(QString("pixel %1,%2 of %3x%4 is %5, not %6")
                                         .arg(x).arg(y).arg(image.width()).arg(image.height())
                                         .arg(image.pixel(x, y), 8, 16, QChar('0')).arg(colour, 8, 16, QChar('0'))));
    }

    // Output rows that no stored row reached (what a damaged file's feed leaves) are clear where
    // the picture has transparency and opaque where it has none: RGB32 has no alpha to be 0.
    void rowsNothingReached_data() {
        QTest::addColumn<int>("input");
        QTest::addColumn<bool>("alpha");
        using F = Decoder::Reduce::Fold;
        QTest::newRow("grey") << int(F::Grey) << false;
        QTest::newRow("rgb") << int(F::Rgb) << false;
        QTest::newRow("rgba kept opaque") << int(F::Rgba) << false;
        QTest::newRow("rgba with alpha") << int(F::Rgba) << true;
    }
    void rowsNothingReached() {
        QFETCH(int, input);
        QFETCH(bool, alpha);
        using F = Decoder::Reduce::Fold;
        F fold(QSize(40, 40), QSize(10, 10), F::Input(input), alpha);
        const QByteArray row(40 * 4, char(0xC8));
        for (int y = 0; y < 16; ++y) fold.add(y, 0, 1, 40, reinterpret_cast<const uchar*>(row.constData()));
        const QImage image = fold.take();
        QCOMPARE(image.format(), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        QCOMPARE(image.size(), QSize(10, 10));
        for (int y = 0; y < 10; ++y) {
            const QRgb p = reinterpret_cast<const QRgb*>(image.constScanLine(y))[3];
            // Rows 0 to 3 hold what was fed; below, what nothing reached.
            const int expected = y < 4 ? (alpha ? 0xC8 : 255) : alpha ? 0 : 255;
            QVERIFY2(qAlpha(p) == expected, qPrintable(QString("row %1: alpha %2").arg(y).arg(qAlpha(p))));
        }
    }

    // Damaged and hostile files: nothing, or a picture within the box; never more heap than a
    // hostile file may cost.
    void damaged_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("png");
        for (const QString& name : QDir(HostileFiles::Fixture(QString())).entryList(QDir::Files, QDir::Name)) {
            const QByteArray bytes = HostileFiles::FixtureBytes(name);
            QTest::addRow("%s as PNG", qPrintable(name)) << bytes << true;
            QTest::addRow("%s as TIFF", qPrintable(name)) << bytes << false;
        }
        QTest::newRow("png header 40000 square, no data") << HostileFiles::PngHeader(40000, 40000) << true;
        QTest::newRow("png header 2^31-1 square") << HostileFiles::PngHeader(0x7FFFFFFF, 0x7FFFFFFF) << true;
        QTest::newRow("png truncated") << HostileFiles::TruncatedPng() << true;
        QTest::newRow("empty png") << QByteArray() << true;
        QTest::newRow("empty tiff") << QByteArray() << false;

        const QString png = write("damaged.png", [](const QString& f) {
            return WritePng(f, QSize(300, 200), {PngOptions::Rgb, 8, true});
        });
        const QByteArray pngBytes = readAll(png);
        for (const int percent : {10, 50, 95}) {
            QTest::addRow("interlaced png cut at %d%%", percent) << pngBytes.left(pngBytes.size() * percent / 100) << true;
        }
        QByteArray flipped = pngBytes;
        flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x55);
        QTest::newRow("png with a damaged byte") << flipped << true;

        TiffOptions lzw;
        lzw.compression = COMPRESSION_LZW;
        lzw.rowsPerStrip = 16;
        const QByteArray tiff = readAll(write("damaged.tif", [&](const QString& f) { return WriteTiff(f, QSize(300, 200), lzw); }));
        for (const int percent : {10, 50, 95})
            QTest::addRow("tiff cut at %d%%", percent) << tiff.left(tiff.size() * percent / 100) << false;
        const auto patched = [&](const char* name, const QByteArray& from, quint16 tag, quint32 value) {
            QByteArray bytes = from;
            QVERIFY(patchTiffTag(bytes, tag, value));
            QTest::newRow(name) << bytes << false;
        };
        patched("tiff strip byte counts 2 GB", tiff, TIFFTAG_STRIPBYTECOUNTS, 0x7FFFFFFF);
        patched("tiff strip byte counts 1", tiff, TIFFTAG_STRIPBYTECOUNTS, 1);
        patched("tiff strip offsets past the end", tiff, TIFFTAG_STRIPOFFSETS, 0x7FFFFF00);
        patched("tiff width 65535", tiff, TIFFTAG_IMAGEWIDTH, 0xFFFF);
        patched("tiff height 65535", tiff, TIFFTAG_IMAGELENGTH, 0xFFFF);
        patched("tiff rows per strip 2^32-1", tiff, TIFFTAG_ROWSPERSTRIP, 0xFFFFFFFF);
        patched("tiff 255 bits a sample", tiff, TIFFTAG_BITSPERSAMPLE, 255);
        patched("tiff 65535 samples a pixel", tiff, TIFFTAG_SAMPLESPERPIXEL, 0xFFFF);
        TiffOptions tiled;
        tiled.tile = QSize(32, 32);
        tiled.compression = COMPRESSION_ADOBE_DEFLATE;
        const QByteArray tiles = readAll(write("damaged-tiled.tif", [&](const QString& f) { return WriteTiff(f, QSize(300, 200), tiled); }));
        patched("tiff tile 65535 wide", tiles, TIFFTAG_TILEWIDTH, 0xFFF0);
        patched("tiff tile 2^31 long", tiles, TIFFTAG_TILELENGTH, 0x80000000);
        patched("tiff tile byte counts 2 GB", tiles, TIFFTAG_TILEBYTECOUNTS, 0x7FFFFFFF);
        QByteArray square = tiles;
        QVERIFY(patchTiffTag(square, TIFFTAG_IMAGEWIDTH, 0xFFFF));
        patched("tiled claiming 65535 square", square, TIFFTAG_IMAGELENGTH, 0xFFFF);
        TiffOptions fax;
        fax.kind = TiffOptions::Bilevel;
        fax.compression = COMPRESSION_CCITTFAX4;
        fax.rowsPerStrip = 0;
        const QByteArray page = readAll(write("damaged-fax.tif", [&](const QString& f) { return WriteTiff(f, QSize(1700, 2200), fax); }));
        patched("fax page claiming 65535 rows", page, TIFFTAG_IMAGELENGTH, 0xFFFF);
        patched("fax page claiming 65535 columns", page, TIFFTAG_IMAGEWIDTH, 0xFFFF);
        QByteArray faxCut = page;
        faxCut.truncate(page.size() - page.size() / 3);
        QTest::newRow("fax page cut") << faxCut << false;
    }
    void damaged() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, png);
        for (const QSize box : {QSize(64, 64), QSize(1600, 1000)}) {
            QBuffer buffer(&bytes);
            QVERIFY(buffer.open(QIODevice::ReadOnly));
            PeakHeap::Start();
            const QSize size = png ? Decoder::Reduce::PngSize(buffer) : Decoder::Reduce::TiffSize(buffer);
            QCOMPARE(buffer.pos(), 0);
            const QImage image = reduce(buffer, png, box);
            QVERIFY2(PeakHeap::Peak() < HostileFiles::BudgetBytes, qPrintable(QString::number(PeakHeap::Peak())));
            if (!image.isNull()) {
                QVERIFY(size.isValid());
                QCOMPARE(image.size(), QvPicture::FitSize(size, box, false));
            }
        }
    }

    // A TIFF page stored in small strips is read a whole strip at a time (a codec is quicker so),
    // one whose single strip is larger than a bounded buffer a row at a time: both ways give the
    // same pixels (JPEG's within its coding of strips apart), reduced and at the stored size, for
    // each codec and sample depth, and the page
    // in many strips costs no more memory than the one read by rows.
    void stripsAndRowsAgree_data() {
        QTest::addColumn<QString>("strips");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<bool>("exact");
        using T = TiffOptions;
        const struct {
            const char* name;
            void (*set)(TiffOptions&);
        } kinds[] = {
            {"rgb deflate", [](T& o) { o.compression = COMPRESSION_ADOBE_DEFLATE; }},
            {"rgb lzw", [](T& o) { o.compression = COMPRESSION_LZW; }},
            {"rgb jpeg", [](T& o) { o.compression = COMPRESSION_JPEG; }},
            {"grey 16-bit deflate", [](T& o) { o.kind = T::Grey16; o.compression = COMPRESSION_ADOBE_DEFLATE; }},
            {"rgba lzw", [](T& o) { o.kind = T::Rgba; o.compression = COMPRESSION_LZW; }},
            {"bilevel packbits", [](T& o) { o.kind = T::Bilevel; o.compression = COMPRESSION_PACKBITS; }},
        };
        for (const auto& k : kinds) {
            // 1500 x 1500: one strip of 8-bit RGB is 6.75 MB, of 16-bit grey 4.5 MB, above the
            // buffer a whole strip is read into; a bilevel page's is small, read whole both ways.
            const QSize size(1500, 1500);
            TiffOptions strips;
            k.set(strips);
            strips.rowsPerStrip = 32;
            TiffOptions one = strips;
            one.rowsPerStrip = 0;
            const QString name = QString(k.name).replace(' ', '-');
            QTest::newRow(k.name) << write(name + "-strips.tif", [=](const QString& f) { return WriteTiff(f, size, strips); })
                                  << write(name + "-one-strip.tif", [=](const QString& f) { return WriteTiff(f, size, one); })
                                  << (strips.compression != COMPRESSION_JPEG);
        }
    }
    void stripsAndRowsAgree() {
        QFETCH(QString, strips);
        QFETCH(QString, rows);
        QFETCH(bool, exact);
        QVERIFY(!strips.isEmpty() && !rows.isEmpty());
        for (const QSize box : {QSize(400, 300), QSize(1500, 1500)}) {
            PeakHeap::Start();
            const QImage byStrips = reduceFile(strips, box);
            const qint64 stripsPeak = PeakHeap::Peak();
            PeakHeap::Start();
            const QImage byRows = reduceFile(rows, box);
            const qint64 rowsPeak = PeakHeap::Peak();
            QVERIFY(!byStrips.isNull());
            QCOMPARE(byStrips.size(), QvPicture::FitSize(QSize(1500, 1500), box, false));
            // JPEG strips are coded apart, so the two files' pixels differ a little.
            const double difference = meanDifference(byStrips, byRows);
            QVERIFY2(exact ? byStrips == byRows : difference >= 0 && difference < 0.5, qPrintable(QString::number(difference)));
            QVERIFY2(stripsPeak <= rowsPeak + 4 * 1024 * 1024, qPrintable(QString("%1 / %2").arg(stripsPeak).arg(rowsPeak)));
        }
    }

    // The decoders' warnings and errors about a damaged file reach no standard error.
    void quiet() {
        QTemporaryFile captured;
        QVERIFY(captured.open());
        fflush(stderr);
        const int saved = dup(STDERR_FILENO);
        QVERIFY(saved >= 0);
        dup2(captured.handle(), STDERR_FILENO);
        QByteArray tiff = readAll(write("quiet.tif", [](const QString& f) {
            TiffOptions o;
            o.compression = COMPRESSION_LZW;
            return WriteTiff(f, QSize(120, 80), o);
        }));
        QByteArray png = readAll(write("quiet.png", [](const QString& f) { return WritePng(f, QSize(120, 80), {}); }));
        patchTiffTag(tiff, TIFFTAG_STRIPBYTECOUNTS, 3);
        tiff.append(QByteArray(64, 'x'));
        png[png.size() / 2] = 'x';
        for (QByteArray bytes : {tiff, tiff.left(tiff.size() / 2), png, HostileFiles::FixtureBytes("tiff-rgb-deflate-7000.tif"),
                                 HostileFiles::FixtureBytes("png-text-length-2GB.png"), HostileFiles::TruncatedPng()}) {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            reduce(buffer, bytes.startsWith("\x89PNG"), QSize(64, 64));
        }
        fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
        QCOMPARE(QString::fromLocal8Bit(readAll(captured.fileName())), QString());
    }
};

QTEST_MAIN(ReduceTest)
#include "Reduce_test.moc"
