// Every picture file is decoded in a helper process: hostile files cost the program's own process
// little memory and at most a second whatever reads them; a helper that fails is replaced and its
// file remembered; ordinary pictures come back as an in-process decode gives them.
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <sys/stat.h>
#include <utime.h>

#include "ExifJpeg.h"
#include "HostileFiles.h"
#include "ProcessPeak.h"
#include "assets/GifWriter.h"
#include "decoder/Decode.h"
#include "platform/ImageList.h"
#include "platform/ImageView.h"
#include "platform/PictureHelpers.h"
#include "platform/ScanView.h"
#include "platform/Scanner.h"
#include "platform/Thumbnails.h"

using PictureHelpers::Failure;

namespace {

QList<QPair<QString, Failure>> reported;
void noteFailure(const QString& file, Failure why) { reported.append({file, why}); }

// The picture files of the fixtures' hostile folder (copied from the fuzz runs' and the hand-built
// files): each one a row.
QStringList hostileFiles() {
    return QDir(HostileFiles::Fixture(QString())).entryList(QDir::Files, QDir::Name);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A photograph-like picture with transparency where asked: a gradient and a disc.
QImage scene(QSize size, bool alpha) {
    QImage img(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    img.fill(alpha ? Qt::transparent : Qt::white);
    QPainter p(&img);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, Qt::darkBlue);
    g.setColorAt(1, Qt::yellow);
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(QPoint(0, 0), size).adjusted(size.width() / 8, size.height() / 8, 0, 0));
    return img;
}

// The picture as a decode inside this process gives it, by the rule the helper follows.
QImage inProcess(const QString& file, const QSize& box) {
    QImageReader reader(file);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize target = QvPicture::FitSize(stored, turned ? box.transposed() : box, false);
    if (target != stored) reader.setScaledSize(target);
    return reader.read();
}

QImage argb(const QImage& img) { return img.convertToFormat(QImage::Format_ARGB32); }

}  // namespace

class PictureHelpersTest : public QObject {
    Q_OBJECT
    QTemporaryDir home;
    QTemporaryDir cache;

    void afresh() {
        PictureHelpers::Stop();
        reported.clear();
    }

private slots:
    void initTestCase() {
        QVERIFY(home.isValid() && cache.isValid());
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        PictureHelpers::SetFailureReport(&noteFailure);
        QVERIFY(ProcessPeak::Reset());
    }
    void init() { afresh(); }
    void cleanupTestCase() { PictureHelpers::Stop(); }

    // Every hostile file through every way the program reads a picture: the program's own process
    // grows by less than the budget, each read ends within a second (a killed helper included),
    // and what comes back is a picture within its box or nothing (the windows then show the type's
    // picture).
    void hostileFilesEveryPath_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        const QStringList paths = {"strip cell", "strip cell, cached", "hostile cache file", "camera's thumbnail",
                                   "preview", "header only", "scan texture", "image list"};
        for (const QString& name : hostileFiles())
            for (const QString& path : paths)
                QTest::newRow(qPrintable(name + " / " + path)) << name << path;
    }
    void hostileFilesEveryPath() {
        QFETCH(QString, name);
        QFETCH(QString, path);
        const QByteArray bytes = HostileFiles::FixtureBytes(name);
        QVERIFY(!bytes.isEmpty());
        QTemporaryDir media;
        // The name a media file has in the archive: the reader goes by the bytes, the camera's
        // thumbnail is looked for in a JPEG.
        const QString file = media.filePath(path == "camera's thumbnail" ? "photo.jpg" : name);
        const QSize box(path == "preview" || path == "scan texture" ? QSize(800, 600) : QSize(79, 82));
        if (path == "hostile cache file") {
            QVERIFY(scene(QSize(400, 300), false).save(file, "JPEG"));
            const QString dir = Thumbnails::CacheFolder(Thumbnails::NormalSize);
            QVERIFY(QDir().mkpath(dir));
            writeFile(dir + "/" + Thumbnails::CacheName(file), bytes);
        } else {
            writeFile(file, bytes);
        }

        std::function<QImage()> read;
        bool refusedOnly = false;   // the path only says yes or no
        QvImageView view;
        Scanner scanner;
        ScanView texture(&scanner);
        QvImageList list;
        if (path.startsWith("strip cell") || path == "hostile cache file" || path == "camera's thumbnail") {
            const bool cached = path != "strip cell";
            read = [&, cached] { return Thumbnails::Make({file, box, false, cached}); };
        } else if (path == "preview") {
            view.resize(box);
            read = [&] {
                view.LoadFile(file);
                return view.Image();
            };
        } else if (path == "header only") {
            refusedOnly = true;
            read = [&] { return QvPicture::Readable(file) ? QImage(1, 1, QImage::Format_RGB32) : QImage(); };
        } else if (path == "scan texture") {
            refusedOnly = true;
            read = [&] { return texture.SetTextureImage(file) ? QImage(1, 1, QImage::Format_RGB32) : QImage(); };
        } else {
            list.setImageWidth(box.width());
            list.setImageHeight(box.height());
            read = [&] {
                bool ok = false;
                list.Add(file, &ok);
                return ok ? list.Icon(1).pixmap(box).toImage() : QImage();
            };
        }

        QVERIFY(ProcessPeak::Reset());
        QElapsedTimer clock;
        clock.start();
        const QImage img = read();
        const qint64 ms = clock.elapsed();
        const qint64 growth = ProcessPeak::Growth();
        // The figures of each row, for the record of a Release run.
        qInfo("%s / %s: %lld ms, peak +%lld KB", qPrintable(name), qPrintable(path), ms, growth / 1024);
        QVERIFY2(ms < 1000, qPrintable(QString("%1 ms").arg(ms)));
        QVERIFY2(growth < HostileFiles::BudgetBytes, qPrintable(QString("%1 bytes").arg(growth)));
        if (!refusedOnly && !img.isNull())
            QVERIFY2(img.width() <= box.width() && img.height() <= box.height(),
                     qPrintable(QString("%1 x %2").arg(img.width()).arg(img.height())));
        // A file that cost its helper is not tried again while it stays as it is.
        if (!reported.isEmpty()) {
            QCOMPARE(reported.size(), 1);
            QCOMPARE(reported[0].first, file);
            QVERIFY(PictureHelpers::Remembered(file));
            QVERIFY(read().isNull() || path == "hostile cache file");
            QCOMPARE(reported.size(), 1);
        }
    }

    // Files whose decode passes the helper's limits or its deadline: killed (or given up by the
    // decoder itself once the limit refuses its memory), and not tried again while they stay as
    // they are; tried again once they change.
    void heavyFilesCostTheHelper_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("PNG of 8000 x 8000, interlaced") << "png-rgba-8000-interlaced.png";
        QTest::newRow("icon whose PNG is 8000 x 8000") << "ico-png-rgba-8000.ico";
    }
    void heavyFilesCostTheHelper() {
        QFETCH(QString, name);
        const QString file = home.filePath(name);
        writeFile(file, HostileFiles::FixtureBytes(name));
        QVERIFY(QvPicture::Read(file, QSize(800, 600), false).isNull());
        QVERIFY(reported.size() <= 1);
        if (!reported.isEmpty()) QVERIFY(reported[0].second == Failure::Deadline || reported[0].second == Failure::Limit);
        QVERIFY(PictureHelpers::Remembered(file));
        const int before = int(reported.size());
        QVERIFY(QvPicture::Read(file, QSize(100, 100), false).isNull());
        QCOMPARE(int(reported.size()), before);
        const utimbuf later{QFileInfo(file).lastModified().toSecsSinceEpoch() + 10,
                            QFileInfo(file).lastModified().toSecsSinceEpoch() + 10};
        QCOMPARE(utime(QFile::encodeName(file).constData(), &later), 0);
        QVERIFY(!PictureHelpers::Remembered(file));
        QVERIFY(QvPicture::Read(file, QSize(800, 600), false).isNull());
        QVERIFY(PictureHelpers::Remembered(file));
        // The helpers that were killed were replaced: an ordinary picture still comes back.
        const QString photo = home.filePath("after.png");
        QVERIFY(scene(QSize(300, 200), true).save(photo));
        QCOMPARE(QvPicture::Read(photo, QSize(150, 150), false).size(), QSize(150, 100));
        QVERIFY(!PictureHelpers::Remembered(photo));
    }

    // A helper that crashes (aborts, or is killed) on a file: the file is reported once as a
    // crash, and the next request is served by another helper.
    void helperThatEnds_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("aborts") << "abort";
        QTest::newRow("killed") << "kill";
    }
    void helperThatEnds() {
        QFETCH(QString, fault);
        const QString file = home.filePath("fault-" + fault + ".png");
        QVERIFY(scene(QSize(300, 200), true).save(file));
        qputenv("QV_PICTURE_HELPER_FAULT", (fault + ":" + QFileInfo(file).fileName()).toLocal8Bit());
        afresh();   // helpers started from now on have the fault
        QVERIFY(QvPicture::Read(file, QSize(100, 100), false).isNull());
        QVERIFY(Thumbnails::Make({file, QSize(100, 100), false, false}).isNull());
        qunsetenv("QV_PICTURE_HELPER_FAULT");
        QCOMPARE(reported.size(), 1);
        QCOMPARE(reported[0].first, file);
        QVERIFY(reported[0].second == Failure::Crash);
        const QString other = home.filePath("other.png");
        QVERIFY(scene(QSize(300, 200), true).save(other));
        QCOMPARE(QvPicture::Read(other, QSize(150, 150), false).size(), QSize(150, 100));
    }

    // A helper of another kind: one that answers garbage is killed; one that never answers passes
    // its deadline; one that cannot be started leaves pictures unshown and says so once.
    void brokenHelpers_data() {
        QTest::addColumn<QString>("script");   // empty: no such program
        QTest::addColumn<int>("failure");
        QTest::newRow("garbage") << "printf QVPY; head -c 20 >/dev/null; printf 'garbage garbage garbage garbage'; sleep 5"
                                 << int(Failure::Garbage);
        QTest::newRow("silent") << "printf QVPY; sleep 5" << int(Failure::Deadline);
        QTest::newRow("missing") << QString() << int(Failure::NoHelper);
    }
    void brokenHelpers() {
        QFETCH(QString, script);
        QFETCH(int, failure);
        const QString program = home.filePath("helper-" + QString(QTest::currentDataTag()));
        if (!script.isEmpty()) {
            writeFile(program, "#!/bin/sh\n" + script.toUtf8() + "\n");
            QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        const QByteArray before = qgetenv("QV_PICTURE_HELPER");
        qputenv("QV_PICTURE_HELPER", program.toLocal8Bit());
        afresh();
        const QString file = home.filePath("ordinary.png");
        QVERIFY(scene(QSize(300, 200), true).save(file));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(QvPicture::Read(file, QSize(100, 100), false).isNull());
        QVERIFY(clock.elapsed() < 1000);
        QVERIFY(QvPicture::Read(file, QSize(100, 100), false).isNull());
        qputenv("QV_PICTURE_HELPER", before);
        PictureHelpers::Stop();
        QCOMPARE(reported.size(), 1);
        QCOMPARE(int(reported[0].second), failure);
        QCOMPARE(reported[0].first, failure == int(Failure::NoHelper) ? program : file);
        QCOMPARE(QvPicture::Read(file, QSize(150, 150), false).size(), QSize(150, 100));
    }

    // Ordinary pictures through the helper: the same pixels as a decode in this process.
    void samePixels_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("box");
        const auto encoded = [](const QImage& img, const char* format, int quality = -1) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            return img.save(&buffer, format, quality) ? bytes : QByteArray();
        };
        const QImage photo = scene(QSize(1200, 800), false);
        const QImage small(8, 8, QImage::Format_RGB32);
        QTest::newRow("JPEG") << "plain.jpg" << encoded(photo, "JPEG", 85) << QSize(300, 300);
        QTest::newRow("JPEG with a camera's thumbnail")
            << "camera.jpg" << ExifJpeg::WithThumbnail(encoded(photo, "JPEG", 85), scene(QSize(160, 107), false))
            << QSize(300, 300);
        QTest::newRow("JPEG turned a quarter")
            << "turned.jpg" << ExifJpeg::WithThumbnail(encoded(photo, "JPEG", 85), scene(QSize(160, 107), false), 6)
            << QSize(300, 300);
        QTest::newRow("photo of 6000 x 4000") << "large.jpg" << encoded(scene(QSize(6000, 4000), false), "JPEG", 90)
                                              << QSize(1024, 768);
        QTest::newRow("PNG with transparency") << "clear.png" << encoded(scene(QSize(640, 480), true), "PNG")
                                               << QSize(200, 200);
        QTest::newRow("GIF with transparency") << "pal.gif" << GifWriter::Encode(scene(QSize(320, 240), true))
                                               << QSize(100, 100);
        QTest::newRow("TIFF") << "scan.tif" << encoded(photo, "TIFF") << QSize(300, 300);
        QTest::newRow("BMP") << "paint.bmp" << encoded(photo, "BMP") << QSize(300, 300);
        QTest::newRow("smaller than the box") << "small.png" << encoded(scene(QSize(60, 40), true), "PNG")
                                              << QSize(300, 300);
    }
    void samePixels() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, box);
        QVERIFY(!bytes.isEmpty());
        const QString file = home.filePath(name);
        writeFile(file, bytes);
        const QImage here = inProcess(file, box);
        QVERIFY(!here.isNull());
        const QImage helped = QvPicture::Read(file, box, false);
        QCOMPARE(helped.size(), here.size());
        QVERIFY(argb(helped) == argb(here));
        // A strip cell's picture (from the camera's thumbnail where there is one) as the helper's
        // own code makes it in this process.
        const Decoder::Thumb thumb = Decoder::MakeThumb(file, QSize(120, 90), false, false, true);
        QVERIFY(argb(Thumbnails::Make({file, QSize(120, 90), false, false})) == argb(thumb.image));
        QVERIFY(reported.isEmpty());
    }
};

QTEST_MAIN(PictureHelpersTest)
#include "PictureHelpers_test.moc"
