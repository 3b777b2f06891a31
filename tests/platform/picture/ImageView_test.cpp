#include <QBuffer>
#include <cmath>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QTest>

#include "HostileFiles.h"
#include "PeakHeap.h"
#include "decoder/Decode.h"
#include "platform/picture/ImageView.h"
#include "platform/picture/PictureHelpers.h"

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
    if (!img.save(path, "JPEG", 85)) return {};
    return path;
}

static void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// What LoadFile tells once its read has ended: a read that is late is true at first and tells
// its outcome by Loaded.
static bool loadAndWait(QvImageView& v, const QString& file) {
    const bool now = v.LoadFile(file);
    if (!v.Loading()) return now;
    QSignalSpy loaded(&v, &QvImageView::Loaded);
    if (!loaded.wait(60'000)) return false;
    return loaded.first().first().toBool();
}

// Helpers that take two seconds to start: the first answer of each is late, through no fault of
// the file. Restores the helper of the run and lets the slow ones go.
struct SlowHelpers {
    QTemporaryDir dir;
    QByteArray before = qgetenv("QV_PICTURE_HELPER");
    SlowHelpers() {
        const QString script = dir.filePath("slow-helper");
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly)) return;
        f.write("#!/bin/sh\nsleep 2\nexec '" + QFile::encodeName(PictureHelpers::Program()) + "' \"$@\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        PictureHelpers::Stop();
        qputenv("QV_PICTURE_HELPER", QFile::encodeName(script));
    }
    ~SlowHelpers() {
        PictureHelpers::Stop();
        qputenv("QV_PICTURE_HELPER", before);
    }
};

static QString makeFilled(const QTemporaryDir& dir, const QString& name, QColor c, QSize size = QSize(300, 200)) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(c);
    const QString path = dir.filePath(name);
    return img.save(path, "PNG") ? path : QString();
}

static bool colourNear(const QImage& img, QColor c) {
    if (img.isNull()) return false;
    const QColor at = img.pixelColor(img.width() / 2, img.height() / 2);
    return std::abs(at.red() - c.red()) < 30 && std::abs(at.green() - c.green()) < 30 && std::abs(at.blue() - c.blue()) < 30;
}

// The side of a square progressive JPEG a little over the decoder's quick refusal.
static int overProgressiveBudget() { return int(std::sqrt(double(Decoder::MaxProgressiveJpegPixels))) + 100; }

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
        QTest::newRow("large landscape in a square") << QSize(300, 300) << QSize(3000, 2000) << false << 0 << QSize(300, 200);
        QTest::newRow("large landscape in a tall cell") << QSize(79, 82) << QSize(3000, 2000) << false << 0 << QSize(79, 52);
        QTest::newRow("large portrait") << QSize(300, 300) << QSize(2000, 3000) << false << 0 << QSize(200, 300);
        QTest::newRow("border takes a pixel each side") << QSize(302, 302) << QSize(3000, 2000) << false << 1 << QSize(300, 200);
        QTest::newRow("small picture keeps its size") << QSize(300, 300) << QSize(50, 40) << false << 0 << QSize(50, 40);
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
        QVERIFY2(corner.blue() > corner.red(), qPrintable(corner.name()));
    }

    void resizingDecodesAgainAtTheNewSize() {
        QTemporaryDir dir;
        const QString file = makeJpeg(dir, "photo.jpg", QSize(3000, 2000));
        QvImageView v;
        v.resize(0, 0);   // no size yet: only the header is checked
        QVERIFY(v.LoadFile(file));
        QVERIFY(v.Image().isNull());
        v.resize(150, 150);
        QCOMPARE(v.Image().size(), QSize(150, 100));
        v.resize(600, 600);
        QCOMPARE(v.Image().size(), QSize(600, 400));

        QImage mem(400, 100, QImage::Format_RGB32);
        mem.fill(Qt::green);
        v.setImage(mem);
        QVERIFY(v.FileName().isEmpty());
        QCOMPARE(v.Image().size(), QSize(400, 100));
        v.resize(200, 200);
        QCOMPARE(v.Image().size(), QSize(200, 50));
        v.Clear();
        QVERIFY(v.Image().isNull());
    }

    // A picture decoded elsewhere: the control names its file at once, paints nothing until the
    // picture is handed over, and takes only the picture of the file it still waits for.
    void pictureDecodedElsewhere() {
        QTemporaryDir dir;
        const QString file = makeJpeg(dir, "photo.jpg", QSize(300, 200));
        const QString other = makeJpeg(dir, "other.jpg", QSize(300, 200));
        QvImageView v;
        v.resize(150, 150);
        QVERIFY(v.LoadFileLater(file));
        QVERIFY(v.Pending());
        QCOMPARE(v.FileName(), file);
        QCOMPARE(v.grab().toImage().pixelColor(75, 75), v.palette().color(QPalette::Window));

        QImage red(150, 100, QImage::Format_RGB32);
        red.fill(Qt::red);
        v.ShowDecoded(other, v.PictureBox(), red);   // another file's: dropped
        QVERIFY(v.Pending());
        v.ShowDecoded(file, v.PictureBox(), red);
        QVERIFY(!v.Pending());
        QCOMPARE(v.Image(), red);
        QCOMPARE(v.grab().toImage().pixelColor(75, 75), QColor(Qt::red));
        QImage blue = red;
        blue.fill(Qt::blue);
        v.ShowDecoded(file, v.PictureBox(), blue);   // nothing waits any more
        QCOMPARE(v.Image(), red);

        // Asking for the picture decodes it at once; a late hand-over changes nothing.
        QVERIFY(v.LoadFileLater(other));
        QCOMPARE(v.Image().size(), QSize(150, 100));
        QVERIFY(!v.Pending());
        v.ShowDecoded(other, v.PictureBox(), blue);
        QVERIFY(v.Image() != blue);

        // A file that cannot be decoded is refused on its header, as LoadFile refuses it.
        writeBytes(dir.filePath("note.jpg"), "not a picture");
        QVERIFY(!v.LoadFileLater(dir.filePath("note.jpg")));
        QVERIFY(!v.Pending());
        QVERIFY(v.Image().isNull());
    }

    // A helper that answers late: the control shows its pending picture (the type's) at once,
    // then the picture; an answer for a file it no longer shows, or for a control that is gone,
    // is dropped; a late answer is no failure.
    void lateAnswerShowsPendingPictureFirst() {
        QTemporaryDir dir;
        const QString type = makeFilled(dir, "type.png", Qt::red);
        const QString photo = makeFilled(dir, "photo.png", Qt::green);
        const QString other = makeFilled(dir, "other.png", Qt::blue);
        const QSize size(150, 150);
        {
            // The type's picture at this size, decoded once for every control that names it.
            QvImageView first;
            first.resize(size);
            first.SetPending(type);
            QVERIFY(!first.LoadFile(dir.filePath("missing.png")));
            QVERIFY(!first.ShowsPicture());
            QTRY_VERIFY_WITH_TIMEOUT(colourNear(first.Shown(), Qt::red), 30'000);
        }
        SlowHelpers slow;
        QvImageView v;
        v.resize(size);
        v.SetPending(type);
        QSignalSpy loaded(&v, &QvImageView::Loaded);
        QVERIFY(v.LoadFile(photo));
        QVERIFY(v.Loading());
        QVERIFY(!v.ShowsPicture());
        QVERIFY(colourNear(v.Shown(), Qt::red));
        QVERIFY(colourNear(v.grab().toImage().copy(QRect(QPoint(0, 0), size)), Qt::red));
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 60'000);
        QCOMPARE(loaded.first().first().toBool(), true);
        QVERIFY(v.ShowsPicture());
        QVERIFY(colourNear(v.Shown(), Qt::green));
        QVERIFY(!PictureHelpers::Remembered(photo));

        // Another file asked before the first one's answer came: only the last one shows.
        PictureHelpers::Stop();
        loaded.clear();
        QVERIFY(v.LoadFile(other));
        QVERIFY(!v.ShowsPicture());   // another file's picture would mislead
        QVERIFY(colourNear(v.Shown(), Qt::red));
        QVERIFY(v.LoadFile(photo));
        QTRY_VERIFY_WITH_TIMEOUT(!v.Loading(), 60'000);
        QVERIFY(colourNear(v.Image(), Qt::green));
        // A control that is gone before its answer comes.
        PictureHelpers::Stop();
        auto* gone = new QvImageView;
        gone->resize(size);
        QVERIFY(gone->LoadFile(photo));
        delete gone;
        QvImageView after;
        after.resize(size);
        QVERIFY(loadAndWait(after, other));
        QCOMPARE(loaded.count(), 1);
        QVERIFY(colourNear(v.Image(), Qt::green));
    }

    // Reading the file it shows again keeps its picture until the new one comes, and keeps it when
    // the file cannot be read now; another file that cannot be read shows the pending picture.
    void readingAgainKeepsThePicture() {
        QTemporaryDir dir;
        const QString type = makeFilled(dir, "type.png", Qt::red);
        const QString photo = makeFilled(dir, "photo.png", Qt::green);
        QvImageView v;
        v.resize(150, 150);
        v.SetPending(type);
        QVERIFY(loadAndWait(v, photo));
        const QImage shown = v.Image();
        writeBytes(photo, "no longer a picture");
        QVERIFY(!loadAndWait(v, photo));
        QCOMPARE(v.Shown(), shown);
        QCOMPARE(v.FileName(), photo);
        // A border drawn round it keeps the picture, fitted to the smaller box without a decode.
        v.setBorderStyle(1);
        QVERIFY(!v.Image().isNull());
        QVERIFY(v.Image().width() <= v.PictureBox().width() && v.Image().height() <= v.PictureBox().height());
        QVERIFY(colourNear(v.Image(), Qt::green));

        QVERIFY(!loadAndWait(v, dir.filePath("nothing.png")));
        QVERIFY(!v.ShowsPicture());
        QTRY_VERIFY_WITH_TIMEOUT(colourNear(v.Shown(), Qt::red), 30'000);

        // A look that changes only when its new picture can be shown.
        QVERIFY(loadAndWait(v, type));
        v.ReplaceFile(photo);
        QTRY_VERIFY_WITH_TIMEOUT(!v.Loading(), 30'000);
        QCOMPARE(v.FileName(), type);
        QVERIFY(colourNear(v.Image(), Qt::red));
    }

    void unreadableFilesShowNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");   // null: no file at all
        QTest::newRow("missing") << "gone.jpg" << QByteArray();
        QTest::newRow("empty") << "empty.jpg" << QByteArray("");
        QTest::newRow("not a picture") << "note.jpg" << QByteArray("just some text, not a JPEG at all\n");
        QByteArray cut("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
        QTest::newRow("JPEG cut after its first segment") << "cut.jpg" << cut;
        // A header that claims a picture far beyond the allocation limit, and no picture data.
        QTest::newRow("huge PNG header, no data") << "huge.png" << HostileFiles::PngHeader(40000, 40000);
    }
    void unreadableFilesShowNothing() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (!bytes.isNull()) writeBytes(path, bytes);
        QvImageView v;
        v.resize(200, 200);
        QVERIFY(loadAndWait(v, makeJpeg(dir, "before.jpg", QSize(400, 400))));
        QVERIFY(!v.Image().isNull());

        QVERIFY(!loadAndWait(v, path));
        QVERIFY(v.Image().isNull());   // the picture shown before is gone too
        QImage shot = v.grab().toImage();
        QCOMPARE(shot.pixelColor(100, 100), v.palette().color(QPalette::Window));

        QvImageView unsized;   // the header check alone refuses it as well
        unsized.resize(0, 0);
        QVERIFY(!loadAndWait(unsized, path));
    }

    // Files that claim more than they hold, or more than a cell can afford: each comes back
    // refused before decoding, or no larger than the box asked for.
    void hostilePictures_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("refused");   // else: decoded, within the box
        QTest::newRow("GIF screen larger than its image") << HostileFiles::GifLargeScreen() << true;
        QTest::newRow("GIF image outside an empty screen") << HostileFiles::GifFrameOutsideScreen() << true;
        QTest::newRow("progressive grey JPEG claiming 20000 x 20000") << HostileFiles::JpegClaiming(true, false, 20000, 20000) << true;
        QTest::newRow("progressive colour JPEG claiming 65000 x 65000") << HostileFiles::JpegClaiming(true, true, 65000, 65000) << true;
        QTest::newRow("progressive JPEG just over its budget")
            << HostileFiles::JpegClaiming(true, true, overProgressiveBudget(), overProgressiveBudget()) << true;
        QTest::newRow("baseline JPEG claiming 65000 x 65000") << HostileFiles::JpegClaiming(false, true, 65000, 65000) << true;
        QTest::newRow("truncated PNG") << HostileFiles::TruncatedPng() << false;
    }
    void hostilePictures() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, refused);
        QVERIFY(!bytes.isEmpty());
        QTemporaryDir dir;
        const QString path = dir.filePath("hostile");
        writeBytes(path, bytes);
        const QSize box(96, 72);
        const QImage img = QvPicture::Read(path, box, true);
        if (refused) {
            QVERIFY(img.isNull());
            QvImageView v;
            v.resize(box);
            QVERIFY(!loadAndWait(v, path));
        } else if (!img.isNull()) {
            QVERIFY2(img.width() <= box.width() && img.height() <= box.height(),
                     qPrintable(QString("%1 x %2").arg(img.width()).arg(img.height())));
        }
    }

    // Files a fuzz run found: each is refused, or decoded within the box, at a small cost; the
    // PNGs whose chunks claim more than their files hold are refused before any reader sees them.
    void fuzzFoundFilesWithinBudget_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("chunksFit");
        QTest::newRow("PNG text chunk claiming 2 GB") << "png-text-length-2GB.png" << false;
        QTest::newRow("thumbnail-cache file, text chunk claiming 2 GB") << "thumbcache-found.png" << false;
        QTest::newRow("JPEG with a 7000 x 7000 progressive EXIF thumbnail") << "exif-thumbnail-progressive-7000.jpg" << true;
    }
    void fuzzFoundFilesWithinBudget() {
        QFETCH(QString, name);
        QFETCH(bool, chunksFit);
        const QString path = HostileFiles::Fixture(name);
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(Decoder::ChunksFit(path), chunksFit);
        QCOMPARE(Decoder::Open(path) != nullptr, chunksFit);
        const QSize box(96, 72);
        PeakHeap::Start();
        const QImage img = QvPicture::Read(path, box, true);
        QVERIFY(img.isNull() || (img.width() <= box.width() && img.height() <= box.height()));
        QvImageView shown, unsized;
        shown.resize(box);
        const bool loaded = loadAndWait(shown, path);
        QVERIFY(loaded == !img.isNull());
        if (!chunksFit) QVERIFY(!loadAndWait(unsized, path));   // the header check alone refuses it too
        QVERIFY2(PeakHeap::Peak() < HostileFiles::BudgetBytes, qPrintable(QString::number(PeakHeap::Peak())));
    }

    // The chunk check: a chunk that runs past the file's end is refused, as is one but picture data
    // over the ceiling; texts are read plain or compressed, without a decoder.
    void pngChunks_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("fits");
        auto be32 = [](quint32 v) {
            const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
            return QByteArray(b, 4);
        };
        auto chunk = [&](const char* type, const QByteArray& data, quint32 claimed = 0) {
            return be32(claimed ? claimed : quint32(data.size())) + type + data + be32(0);
        };
        const QByteArray head = HostileFiles::PngHeader(16, 16);
        const QByteArray big(int(Decoder::MaxPngChunkBytes) + 1, 'x');
        QTest::newRow("not a PNG") << QByteArray("GIF89a") << true;
        QTest::newRow("chunks inside the file") << head + chunk("tEXt", "a\0b") + chunk("IEND", {}) << true;
        QTest::newRow("no end chunk") << head + chunk("tEXt", "a\0b") << true;
        QTest::newRow("text past the file's end") << head + chunk("tEXt", "a\0b", 100) << false;
        QTest::newRow("chunk header cut") << head + QByteArray("\0\0", 2) << false;
        QTest::newRow("last chunk's check value cut off") << (head + chunk("tEXt", "a\0b") + chunk("IEND", {})).chopped(2)
                                                          << false;
        QTest::newRow("text over the ceiling") << head + chunk("tEXt", big) + chunk("IEND", {}) << false;
        QTest::newRow("picture data over the ceiling") << head + chunk("IDAT", big) + chunk("IEND", {}) << true;
    }
    void pngChunks() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, fits);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        buffer.seek(0);
        QCOMPARE(Decoder::ChunksFit(buffer), fits);
        QCOMPARE(buffer.pos(), 0);
    }
    void pngTexts() {
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::red);
        const QString longText(300, QLatin1Char('u'));   // the writer compresses long texts
        img.setText("Short::Key", "plain");
        img.setText("Long::Key", longText);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadWrite);
        QVERIFY(img.save(&buffer, "PNG"));
        buffer.seek(0);
        QMap<QString, QString> texts;
        QVERIFY(Decoder::ChunksFit(buffer, &texts));
        QCOMPARE(texts.value("Short::Key"), QString("plain"));
        QCOMPARE(texts.value("Long::Key"), longText);
    }

    void budgetKeepsCameraPictures() {
        QTemporaryDir dir;
        // A baseline JPEG as large as a 150-megapixel camera's: its header passes the budget.
        const QString path = dir.filePath("camera.jpg");
        writeBytes(path, HostileFiles::JpegClaiming(false, true, 14000, 10500));
        QVERIFY(Decoder::WithinBudget(path, QSize(14000, 10500)));
        QVERIFY(!Decoder::IsProgressiveJpeg(path));
        writeBytes(path, HostileFiles::JpegClaiming(true, true, 6000, 4000));
        QVERIFY(Decoder::IsProgressiveJpeg(path));
        QVERIFY(Decoder::WithinBudget(path, QSize(6000, 4000)));
        QVERIFY(!Decoder::WithinBudget(path, QSize(overProgressiveBudget(), overProgressiveBudget())));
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
        QCOMPARE(right.at(0).toInt(), 2);
        QCOMPARE(right.at(1).toInt(), 1);
        QCOMPARE(right.at(2).toFloat(), 150.0f);
        QCOMPARE(right.at(3).toFloat(), 300.0f);
    }
};

QTEST_MAIN(ImageViewTest)
#include "ImageView_test.moc"
