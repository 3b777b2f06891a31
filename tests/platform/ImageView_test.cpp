/*
 * Tests that QvImageView decodes a file at the size it is shown: fitted inside the view less its
 * border, kept at its own size when smaller unless stretch is on, and decoded again on each
 * resize. An in-memory image set with setImage is rescaled the same way and drops the file name.
 * Unreadable files make LoadFile fail and clear what was shown, even in a view with no size yet.
 * The mouse test checks which signals a click, a double-click and a modified right click emit.
 */
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "platform/ImageView.h"

// A photograph-like picture: a gradient, so a decoder cannot cheat on an empty page.
static QString makeJpeg(const QTemporaryDir& dir, const QString& name, QSize size) {
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, Qt::darkBlue);
    g.setColorAt(1, Qt::yellow);
    p.fillRect(img.rect(), g);
    p.end();
    const QString path = dir.filePath(name);
    // A failed save returns an empty path, which callers check with QVERIFY before loading.
    if (!img.save(path, "JPEG", 85)) return {};
    return path;
}

static void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A PNG signature and a valid header chunk for a width x height RGBA picture, nothing more.
static QByteArray pngHeader(quint32 width, quint32 height) {
    auto be32 = [](quint32 v) {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(b, 4);
    };
    // The 13 header bytes: width, height, bit depth 8, colour type 6 (RGBA), then compression,
    // filter and interlace all zero.
    QByteArray chunk = "IHDR" + be32(width) + be32(height) + QByteArray("\x08\x06\x00\x00\x00", 5);
    // CRC-32 over the chunk type and data, as PNG requires; the length field is left out of it.
    quint32 crc = 0xFFFFFFFFu;
    for (char c : chunk) {
        crc ^= quint8(c);
        // (0u - (crc & 1u)) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is XORed in only on odd bits, with no branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // The stored CRC is the register inverted; the length 13 counts the data bytes only.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + be32(13) + chunk + be32(~crc);
}

// A double-click as the platform delivers it: press, release, double-click, release.
static void doubleClick(QWidget* w) {
    QTest::mousePress(w, Qt::LeftButton);
    QTest::mouseRelease(w, Qt::LeftButton);
    QTest::mouseDClick(w, Qt::LeftButton);
    QTest::mouseRelease(w, Qt::LeftButton);
}

class ImageViewTest : public QObject {
    Q_OBJECT
private slots:
    void decodedAtTheShownSize_data() {
        QTest::addColumn<QSize>("view");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<bool>("stretch");
        QTest::addColumn<int>("border");
        QTest::addColumn<QSize>("shown");
        // 3000 x 2000 in 300 x 300 scales by 0.1 to 300 x 200.
        QTest::newRow("large landscape in a square") << QSize(300, 300) << QSize(3000, 2000) << false << 0 << QSize(300, 200);
        // 79 / 3000 of 2000 is 52.67, which the expected 52 shows is rounded down.
        QTest::newRow("large landscape in a tall cell") << QSize(79, 82) << QSize(3000, 2000) << false << 0 << QSize(79, 52);
        QTest::newRow("large portrait") << QSize(300, 300) << QSize(2000, 3000) << false << 0 << QSize(200, 300);
        // A 302 x 302 view with a one-pixel border leaves 300 x 300, so the result matches the
        // first row.
        QTest::newRow("border takes a pixel each side") << QSize(302, 302) << QSize(3000, 2000) << false << 1 << QSize(300, 200);
        QTest::newRow("small picture keeps its size") << QSize(300, 300) << QSize(50, 40) << false << 0 << QSize(50, 40);
        // Stretching 50 x 40 to a width of 300 is a factor of 6, giving 300 x 240.
        QTest::newRow("small picture stretched") << QSize(300, 300) << QSize(50, 40) << true << 0 << QSize(300, 240);
    }
    void decodedAtTheShownSize() {
        QFETCH(QSize, view);
        QFETCH(QSize, picture);
        QFETCH(bool, stretch);
        QFETCH(int, border);
        QFETCH(QSize, shown);
        QTemporaryDir dir;
        const QString file = makeJpeg(dir, "photo.jpg", picture);
        QVERIFY(!file.isEmpty());
        QvImageView v;
        v.resize(view);
        v.setStretch(stretch);
        v.setBorderStyle(border);
        QVERIFY(v.LoadFile(file));
        QCOMPARE(v.FileName(), file);
        QCOMPARE(v.Image().size(), shown);
        QVERIFY(v.Image().width() <= view.width() && v.Image().height() <= view.height());
        // The picture is really there, not a blank of the right size.
        const QColor corner = v.Image().pixelColor(2, 2);
        // The gradient starts dark blue at the top left, so a real decode has more blue than red
        // there.
        QVERIFY2(corner.blue() > corner.red(), qPrintable(corner.name()));
    }

    void resizingDecodesAgainAtTheNewSize() {
        QTemporaryDir dir;
        const QString file = makeJpeg(dir, "photo.jpg", QSize(3000, 2000));
        QvImageView v;
        // With a zero size LoadFile succeeds after checking the header, but decodes nothing until
        // the view has a size.
        v.resize(0, 0);   // no size yet: only the header is checked
        QVERIFY(v.LoadFile(file));
        QVERIFY(v.Image().isNull());
        v.resize(150, 150);
        // 3000 x 2000 fitted to 150 x 150 is 150 x 100; at 600 x 600 it is 600 x 400, decoded
        // again rather than scaled up.
        QCOMPARE(v.Image().size(), QSize(150, 100));
        v.resize(600, 600);
        QCOMPARE(v.Image().size(), QSize(600, 400));

        QImage mem(400, 100, QImage::Format_RGB32);
        mem.fill(Qt::green);
        v.setImage(mem);
        QVERIFY(v.FileName().isEmpty());
        QCOMPARE(v.Image().size(), QSize(400, 100));
        v.resize(200, 200);
        // The in-memory 400 x 100 image fitted to 200 x 200 gives 200 x 50.
        QCOMPARE(v.Image().size(), QSize(200, 50));
        v.Clear();
        QVERIFY(v.Image().isNull());
    }

    void unreadableFilesShowNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");   // null: no file at all
        QTest::newRow("missing") << "gone.jpg" << QByteArray();
        QTest::newRow("empty") << "empty.jpg" << QByteArray("");
        QTest::newRow("not a picture") << "note.jpg" << QByteArray("just some text, not a JPEG at all\n");
        // A JPEG start marker and one complete JFIF segment, then the file ends.
        QByteArray cut("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
        QTest::newRow("JPEG cut after its first segment") << "cut.jpg" << cut;
        // A header that claims a picture far beyond the allocation limit, and no picture data.
        QTest::newRow("huge PNG header, no data") << "huge.png" << pngHeader(40000, 40000);
    }
    void unreadableFilesShowNothing() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        // A null QByteArray leaves no file for the "missing" row, while QByteArray("") writes an
        // empty file.
        if (!bytes.isNull()) writeBytes(path, bytes);
        QvImageView v;
        v.resize(200, 200);
        // A good picture is shown first so the failed load can be seen to clear it.
        QVERIFY(v.LoadFile(makeJpeg(dir, "before.jpg", QSize(400, 400))));
        QVERIFY(!v.Image().isNull());

        QVERIFY(!v.LoadFile(path));
        QVERIFY(v.Image().isNull());   // the picture shown before is gone too
        QImage shot = v.grab().toImage();
        // The centre of a grab shows the window colour, so nothing is painted.
        QCOMPARE(shot.pixelColor(100, 100), v.palette().color(QPalette::Window));

        QvImageView unsized;   // the header check alone refuses it as well
        unsized.resize(0, 0);
        QVERIFY(!unsized.LoadFile(path));
    }

    void mouseEvents() {
        QvImageView v;
        v.resize(100, 100);
        v.show();
        QSignalSpy clicks(&v, &QvImageView::Click), doubles(&v, &QvImageView::DblClick),
            ups(&v, &QvImageView::MouseUp);
        QTest::mouseClick(&v, Qt::LeftButton);
        doubleClick(&v);
        QTest::mouseClick(&v, Qt::RightButton, Qt::ShiftModifier, QPoint(10, 20));
        QCOMPARE(doubles.count(), 1);
        QCOMPARE(clicks.count(), 2);   // the double-click's second press is no click
        const QList<QVariant> right = ups.last();
        // The right click's MouseUp reports 2 and 1 first, then the point (10, 20) as 150 and 300:
        // each coordinate fifteen times the pixel position.
        QCOMPARE(right.at(0).toInt(), 2);
        QCOMPARE(right.at(1).toInt(), 1);
        QCOMPARE(right.at(2).toFloat(), 150.0f);
        QCOMPARE(right.at(3).toFloat(), 300.0f);
    }
};

QTEST_MAIN(ImageViewTest)
#include "ImageView_test.moc"
