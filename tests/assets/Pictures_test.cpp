/*
 * Checks the picture set and the GIF encoder it relies on. Each named picture is written to a
 * fresh folder by Pictures::WriteAll, then read back by its content to confirm its format, size
 * and that it is not blank. The GIF and ICO icons must also match Pictures::Draw pixel for pixel,
 * with a transparent corner. The name list must equal the written files exactly, and a folder that
 * cannot be made must fail. GifWriter::Encode is round-tripped through Qt's GIF reader for
 * transparency, long noisy images and colour reduction, and a contact sheet is saved for a person
 * to look at.
 */
#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "Render.h"
#include "assets/GifWriter.h"
#include "assets/Pictures.h"

namespace {

// Counts the different ARGB values after conversion, so the same colour is never counted twice
// across formats. It is used both as a blank check (more than 4) and as a palette bound (at most
// 256).
int distinctColours(const QImage& img) {
    QSet<QRgb> seen;
    const QImage a = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            seen.insert(a.pixel(x, y));
    return int(seen.size());
}

// The bytes are taken by value because the buffer needs a modifiable array to point at. The reader
// is forced to "gif", and the result is converted to ARGB32 so that pixel() gives QRgb values
// comparable with samePixels.
QImage decodeGif(QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    return reader.read().convertToFormat(QImage::Format_ARGB32);
}

// Every pixel equal, except that a transparent pixel only has to stay transparent.
void samePixels(const QImage& original, const QImage& decoded) {
    // On a size mismatch QCOMPARE returns from this helper before the loop, so pixel() never reads
    // outside the decoded image.
    QCOMPARE(decoded.size(), original.size());
    const QImage o = original.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < o.height(); ++y)
        for (int x = 0; x < o.width(); ++x) {
            const QRgb want = o.pixel(x, y), got = decoded.pixel(x, y);
            // Only the alpha of a fully transparent pixel is checked, since the colour channels
            // under alpha 0 need not survive encoding.
            if (qAlpha(want) == 0)
                QVERIFY2(qAlpha(got) == 0, qPrintable(QString("pixel %1,%2 not transparent").arg(x).arg(y)));
            else
                QVERIFY2(got == want, qPrintable(QString("pixel %1,%2: %3 != %4")
                                                     .arg(x).arg(y).arg(got, 8, 16).arg(want, 8, 16)));
        }
}

}  // namespace

class PicturesTest : public QObject {
    Q_OBJECT
private slots:
    void writesEveryPicture_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("size");
        // Three sizes: 32x32 pictures, 79x82 media cells and 16x16 icons. The 2 + 12 + 4 + 4 rows
        // make 22, the count asserted in namesAreExactlyTheWrittenFiles.
        const QSize look(32, 32), cell(79, 82), icon(16, 16);
        for (const char* n : {"normal.jpg", "search.jpg"})
            QTest::newRow(n) << n << QByteArray("jpeg") << look;
        for (const char* n : {"image.jpg", "video.jpg", "audio.jpg", "text.jpg", "html.jpg", "others.jpg",
                              "binary image.jpg", "binary video.jpg", "binary audio.jpg",
                              "binary text.jpg", "binary html.jpg", "binary others.jpg"})
            QTest::newRow(n) << n << QByteArray("jpeg") << cell;
        for (const char* n : {"Many.gif", "rcnew.gif", "4.gif", "searchjob.gif"})
            QTest::newRow(n) << n << QByteArray("gif") << icon;
        for (const char* n : {"REFBAR.ico", "HTML16.ico", "CONTACTL.ico", "regbin16.ico"})
            QTest::newRow(n) << n << QByteArray("ico") << icon;
    }
    void writesEveryPicture() {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);
        QTemporaryDir dir;
        // The trailing slash and the missing folder check that WriteAll creates the folder and
        // accepts a path ending in a separator.
        const QString folder = dir.filePath("pictures/");  // not there yet: WriteAll makes it
        QVERIFY(Pictures::WriteAll(folder));

        QImageReader reader(folder + name);
        reader.setDecideFormatFromContent(true);  // the bytes must be what the name says
        QCOMPARE(reader.format(), format);
        const QImage img = reader.read();
        QVERIFY2(!img.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(img.size(), size);
        // More than 4 distinct colours rules out a flat fill or a near-empty drawing.
        QVERIFY2(distinctColours(img) > 4, "picture is blank");
        // JPEG is lossy, so only GIF and ICO are compared exactly, against the image Draw produces
        // for the same name.
        if (format != "jpeg") {  // icons sit on the tree's own background, and lose nothing
            QCOMPARE(qAlpha(img.pixel(0, 0)), 0);
            samePixels(Pictures::Draw(name), img.convertToFormat(QImage::Format_ARGB32));
        }
    }

    void namesAreExactlyTheWrittenFiles() {
        QTemporaryDir dir;
        QVERIFY(Pictures::WriteAll(dir.path()));
        QStringList files = QDir(dir.path()).entryList(QDir::Files);
        QStringList names = Pictures::Names();
        files.sort();
        names.sort();
        QCOMPARE(files, names);
        QCOMPARE(Pictures::Names().size(), 22);
        QVERIFY(Pictures::Draw("missing.jpg").isNull());
        // Draw is keyed by exact name, so "many.gif" misses while "Many.gif" is written.
        QVERIFY(Pictures::Draw("many.gif").isNull());  // names are exact, letter case included
    }

    void unwritableFolderFails() {
        QTemporaryDir dir;
        // A plain file stands where a folder would be needed, so creating "pictures" beneath it
        // cannot succeed and WriteAll must return false.
        const QString blocker = dir.filePath("file");
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(!Pictures::WriteAll(blocker + "/pictures"));
    }

    void gifRoundTripsWithTransparency() {
        QImage img(7, 5, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        // Pixels where (x + y) % 3 is 0 stay transparent. For example, (0,0) is transparent and
        // (1,0) takes colours[(5 + 0) % 4], the green.
        const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 128, 0), qRgb(10, 20, 30), qRgb(255, 255, 255)};
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                if ((x + y) % 3)
                    img.setPixel(x, y, colours[(x * 5 + y) % 4]);
        samePixels(img, decodeGif(GifWriter::Encode(img)));

        // The smallest image, 1x1 with no transparency, checks the encoder's edge case.
        QImage one(1, 1, QImage::Format_ARGB32);
        one.fill(qRgb(1, 2, 3));
        samePixels(one, decodeGif(GifWriter::Encode(one)));
    }

    // Enough noise to fill the code table several times: code widths up to 12 bits and the
    // clear codes that restart the table must agree with the decoder's.
    void gifRoundTripsLongNoise_data() {
        QTest::addColumn<int>("colours");
        QTest::addColumn<bool>("transparent");
        QTest::newRow("2 colours") << 2 << false;
        QTest::newRow("5 colours + transparent") << 5 << true;
        QTest::newRow("255 colours + transparent") << 255 << true;
        QTest::newRow("256 colours") << 256 << false;
    }
    void gifRoundTripsLongNoise() {
        QFETCH(int, colours);
        QFETCH(bool, transparent);
        // A fixed seed keeps the noise, and so any failure, the same on every run.
        QRandomGenerator rng(42);
        QImage img(211, 157, QImage::Format_ARGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                // runs of equal pixels as well as noise, so long strings enter the table too
                const int v = (x / 9 + y) % 4 == 0 ? (y % colours) : int(rng.bounded(colours));
                // v = 0 becomes transparent, so those rows use colours - 1 opaque values plus
                // transparency. Red equals v, so each v maps to its own colour.
                if (transparent && v == 0)
                    img.setPixel(x, y, qRgba(0, 0, 0, 0));
                else
                    img.setPixel(x, y, qRgb(v, 255 - v, (v * 7) & 0xff));
            }
        samePixels(img, decodeGif(GifWriter::Encode(img)));
    }

    void gifReducesTooManyColours() {
        QImage img(64, 64, QImage::Format_ARGB32);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                img.setPixel(x, y, qRgb(x * 4, y * 4, (x + y) * 2));
        const QImage back = decodeGif(GifWriter::Encode(img));
        QCOMPARE(back.size(), img.size());
        QVERIFY(distinctColours(back) <= 256);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const QRgb a = img.pixel(x, y), b = back.pixel(x, y);
                QCOMPARE(qAlpha(b), 255);
                // Reduction may move each channel by at most 12, and no pixel may become
                // transparent.
                QVERIFY(std::abs(qRed(a) - qRed(b)) <= 12 && std::abs(qGreen(a) - qGreen(b)) <= 12 &&
                        std::abs(qBlue(a) - qBlue(b)) <= 12);
            }
        // A null image encodes to no bytes at all.
        QVERIFY(GifWriter::Encode(QImage()).isEmpty());
    }

    // Not a check: every picture as written, at its size on white and on a selection blue,
    // and enlarged pixel for pixel, on one sheet to look at.
    void contactSheet() {
        QTemporaryDir dir;
        QVERIFY(Pictures::WriteAll(dir.path()));
        const QStringList names = Pictures::Names();
        const int cellW = 270, cellH = 280, perRow = 6;
        // Rows are the ceiling of names / 6: 22 names give 4 rows, making a sheet 1620 by 1120.
        QImage sheet(cellW * perRow, cellH * int((names.size() + perRow - 1) / perRow),
                     QImage::Format_RGB32);
        sheet.fill(QColor(0xF0, 0xF0, 0xF0));
        QPainter p(&sheet);
        for (int i = 0; i < names.size(); ++i) {
            const QImage img = QImageReader(dir.filePath(names[i])).read();
            const QPoint at((i % perRow) * cellW + 8, (i / perRow) * cellH + 8);
            // Icons are enlarged 10 times, 32-wide pictures 5 times and the 79-wide cells twice,
            // to 158.
            const int zoom = img.width() <= 16 ? 10 : img.width() <= 32 ? 5 : 2;
            p.fillRect(QRect(at, img.size()), Qt::white);
            p.drawImage(at, img);
            // A second copy on a selection blue shows how the icon's transparent edge looks when
            // its row is selected.
            p.fillRect(QRect(at + QPoint(img.width() + 4, 0), img.size()), QColor(0x33, 0x77, 0xD6));
            p.drawImage(at + QPoint(img.width() + 4, 0), img);
            const QRect big(at + QPoint(0, img.height() + 6), img.size() * zoom);
            p.fillRect(big, Qt::white);
            p.drawImage(big, img);
            p.setPen(Qt::black);
            p.drawText(at + QPoint(2 * img.width() + 10, 12), names[i]);
        }
        p.end();
        QVERIFY(sheet.save(QString(QV_REVIEW_DIR) + "/pictures.png"));
        // Each picture is drawn on its white patch: the patch is not left blank.
        for (int i = 0; i < names.size(); ++i) {
            // Re-reads each picture and recomputes the same cell origin as the drawing loop, so
            // the checked rectangle is exactly the white patch under the picture.
            const QImage img = QImageReader(dir.filePath(names[i])).read();
            const QPoint at((i % perRow) * cellW + 8, (i / perRow) * cellH + 8);
            QVERIFY2(DrawsSomething(sheet, QRect(at, img.size())), qPrintable(names[i]));
        }
    }
};

QTEST_MAIN(PicturesTest)
#include "Pictures_test.moc"
