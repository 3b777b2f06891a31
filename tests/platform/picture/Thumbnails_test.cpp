#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <atomic>

#include "ExifJpeg.h"
#include "HostileFiles.h"
#include "PeakHeap.h"
#include "decoder/Decode.h"
#include "platform/picture/Thumbnails.h"

namespace {

std::atomic<int> decodes{0};
QImage countedDecode(const QString& file, const QSize& box, bool enlarge) {
    ++decodes;
    return QvPicture::Read(file, box, enlarge);
}

QImage filled(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

QColor centre(const QImage& img) { return img.pixelColor(img.width() / 2, img.height() / 2); }

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The name the standard gives a file's thumbnail, worked out here on its own.
QString standardName(const QString& file) {
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toEncoded();
    return QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex() + ".png";
}

// The files of a cache folder; empty when a temporary file was left behind.
QStringList onlyThumbnails(const QString& dir) {
    const QStringList all = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : all)
        if (!name.endsWith(".png") || name.size() != 36) return {};
    return all;
}

}  // namespace

class ThumbnailsTest : public QObject {
    Q_OBJECT
    QTemporaryDir home;
    QTemporaryDir cache;

private slots:
    void initTestCase() {
        QVERIFY(home.isValid() && cache.isValid());
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        Thumbnails::Decode = &countedDecode;
    }
    void cleanupTestCase() { Thumbnails::Decode = &QvPicture::Read; }
    void init() { decodes = 0; }

    // A red picture of 1200 x 800 carrying a blue embedded thumbnail: the colour tells which one
    // was shown, the count whether the picture was decoded.
    void embeddedThumbnail_data() {
        QTest::addColumn<QSize>("thumbnail");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<bool>("fromThumbnail");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("right proportions") << QSize(160, 107) << 0 << QSize(100, 100) << true << QSize(100, 66);
        QTest::newRow("the cell's size") << QSize(100, 67) << 0 << QSize(100, 100) << true << QSize(100, 66);
        QTest::newRow("other proportions (4:3)") << QSize(160, 120) << 0 << QSize(100, 100) << false << QSize(100, 66);
        QTest::newRow("smaller than the cell") << QSize(60, 40) << 0 << QSize(100, 100) << false << QSize(100, 66);
        QTest::newRow("turned a quarter: shown upright") << QSize(160, 107) << 6 << QSize(100, 100) << true
                                                         << QSize(66, 100);
        QTest::newRow("turned, thumbnail of the turned shape") << QSize(107, 160) << 6 << QSize(100, 100) << false
                                                               << QSize(66, 100);
    }
    void embeddedThumbnail() {
        QFETCH(QSize, thumbnail);
        QFETCH(int, orientation);
        QFETCH(QSize, box);
        QFETCH(bool, fromThumbnail);
        QFETCH(QSize, shown);
        const QString file = home.filePath(QString("exif-%1.jpg").arg(QTest::currentDataTag()));
        writeFile(file, ExifJpeg::WithThumbnail(ExifJpeg::Jpeg(filled(1200, 800, Qt::red)),
                                                filled(thumbnail.width(), thumbnail.height(), Qt::blue), orientation));
        QCOMPARE(Decoder::ExifThumbnail(file).size(), thumbnail);
        const QImage img = Thumbnails::Make({file, box, false, false});
        QCOMPARE(img.size(), shown);
        QCOMPARE(decodes.load(), fromThumbnail ? 0 : 1);
        QVERIFY(near(centre(img), fromThumbnail ? QColor(Qt::blue) : QColor(Qt::red)));
        // The full decode of the same file gives the same size: a cell shows one or the other alike.
        QCOMPARE(QvPicture::Read(file, box, false).size(), shown);
    }

    void noEmbeddedThumbnail() {
        const QString file = home.filePath("plain.jpg");
        QVERIFY(filled(600, 400, Qt::green).save(file));
        QVERIFY(Decoder::ExifThumbnail(file).isNull());
        QVERIFY(Decoder::ExifThumbnail(home.filePath("missing.jpg")).isNull());
        QCOMPARE(Thumbnails::Make({file, {80, 80}, false, false}).size(), QSize(80, 53));
        QCOMPARE(decodes.load(), 1);
    }

    // An embedded thumbnail whose header claims more than a camera's is never decoded: the
    // picture is read as any other, at a small cost.
    void embeddedThumbnailOverTheCeiling() {
        const QString file = home.filePath("large-thumbnail.jpg");
        writeFile(file, ExifJpeg::WithThumbnail(ExifJpeg::Jpeg(filled(1200, 800, Qt::red)), filled(1260, 840, Qt::blue)));
        QVERIFY(Decoder::ExifThumbnail(file).isNull());
        QVERIFY(near(centre(Thumbnails::Make({file, {100, 100}, false, false})), Qt::red));
        QCOMPARE(decodes.load(), 1);

        const QString found = HostileFiles::Fixture("exif-thumbnail-progressive-7000.jpg");
        PeakHeap::Start();
        QVERIFY(Decoder::ExifThumbnail(found).isNull());
        const QImage img = Thumbnails::Make({found, {100, 100}, false, true});
        QVERIFY(img.isNull() || (img.width() <= 100 && img.height() <= 100));
        QVERIFY2(PeakHeap::Peak() < HostileFiles::BudgetBytes, qPrintable(QString::number(PeakHeap::Peak())));
    }

    // A cache file whose chunks claim more than it holds is refused before a decoder sees it; the
    // picture is then decoded as if there were none, and its thumbnail takes the file's place.
    void hostileCacheFile_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("found by the fuzz run") << "thumbcache-found.png";
        QTest::newRow("text chunk claiming 2 GB") << "png-text-length-2GB.png";
    }
    void hostileCacheFile() {
        QFETCH(QString, name);
        QTemporaryDir media;
        const QString file = media.filePath("photo.jpg");
        QVERIFY(filled(1200, 800, Qt::red).save(file));
        const QString dir = Thumbnails::CacheFolder(Thumbnails::NormalSize);
        QVERIFY(QDir().mkpath(dir));
        const QString thumb = dir + "/" + standardName(file);
        const QByteArray bytes = HostileFiles::FixtureBytes(name);
        QVERIFY(!bytes.isEmpty());
        writeFile(thumb, bytes);
        PeakHeap::Start();
        QVERIFY(Decoder::ReadCached(file, Thumbnails::NormalSize).isNull());
        QVERIFY(near(centre(Thumbnails::Make({file, {79, 82}, false, true})), Qt::red));
        QVERIFY2(PeakHeap::Peak() < HostileFiles::BudgetBytes, qPrintable(QString::number(PeakHeap::Peak())));
        QCOMPARE(decodes.load(), 1);
        QCOMPARE(Decoder::ReadCached(file, Thumbnails::NormalSize).size(), QSize(128, 85));
    }

    // The first showing decodes and stores the thumbnail as the standard says; the second takes it
    // from the cache file; a file changed since gets a new one.
    void cacheRoundTrip_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QSize>("stored");
        QTest::newRow("normal") << "harbour.jpg" << QSize(79, 82) << "normal" << QSize(128, 85);
        QTest::newRow("large") << "harbour.jpg" << QSize(200, 200) << "large" << QSize(256, 170);
        QTest::newRow("name to encode") << "Dock 5 – 100%.jpg" << QSize(79, 82) << "normal" << QSize(128, 85);
        QTest::newRow("smaller than the cache's size") << "icon.jpg" << QSize(79, 82) << "normal" << QSize(60, 40);
    }
    void cacheRoundTrip() {
        QFETCH(QString, name);
        QFETCH(QSize, box);
        QFETCH(QString, folder);
        QFETCH(QSize, stored);
        QTemporaryDir media;
        const QString file = media.filePath(name);
        const QSize photo = stored.width() < 100 ? stored : QSize(1200, 800);
        QVERIFY(filled(photo.width(), photo.height(), Qt::red).save(file));
        const QImage first = Thumbnails::Make({file, box, false, true});
        QCOMPARE(first.size(), QvPicture::FitSize(photo, box, false));
        QCOMPARE(decodes.load(), 1);

        const QString dir = cache.filePath("thumbnails/" + folder);
        const QString thumb = dir + "/" + standardName(file);
        QCOMPARE(Thumbnails::CacheFolder(stored.width() > 128 ? 256 : 128), dir);
        QCOMPARE(Thumbnails::CacheName(file), standardName(file));
        QVERIFY(QFileInfo::exists(thumb));
        QCOMPARE(QFileInfo(thumb).permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        for (const QString& d : {cache.filePath("thumbnails"), dir})
            QCOMPARE(QFileInfo(d).permissions() & 0x0077, QFileDevice::Permissions());
        QVERIFY(onlyThumbnails(dir).contains(standardName(file)));
        const QImage written(thumb, "png");
        QCOMPARE(written.text("Thumb::URI"), QString(QUrl::fromLocalFile(file).toEncoded()));
        QCOMPARE(written.text("Thumb::MTime"), QString::number(QFileInfo(file).lastModified().toSecsSinceEpoch()));
        QCOMPARE(written.size(), stored);

        // The second showing reads the cache file: a thumbnail put there with the same keys is
        // what is shown, and nothing is decoded.
        QImage planted = filled(stored.width(), stored.height(), Qt::blue);
        planted.setText("Thumb::URI", written.text("Thumb::URI"));
        planted.setText("Thumb::MTime", written.text("Thumb::MTime"));
        QVERIFY(planted.save(thumb, "PNG"));
        const QImage second = Thumbnails::Make({file, box, false, true});
        QCOMPARE(decodes.load(), 1);
        QCOMPARE(second.size(), first.size());
        QVERIFY(near(centre(second), Qt::blue));

        // The file changes: its new time does not match, so it is decoded and stored again.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        f.close();
        const QImage third = Thumbnails::Make({file, box, false, true});
        QCOMPARE(decodes.load(), 2);
        QVERIFY(near(centre(third), Qt::red));
        const QImage again(thumb, "png");
        QCOMPARE(again.text("Thumb::MTime"), QString::number(QFileInfo(file).lastModified().toSecsSinceEpoch()));
        QVERIFY(near(centre(again), Qt::red));
        QVERIFY(!onlyThumbnails(dir).isEmpty());
    }

    // A cache file that names another file, or is not a thumbnail at all, is ignored and replaced.
    void foreignCacheFileIgnored_data() {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("picture");
        QTest::newRow("another file's URI") << "file:///elsewhere/harbour.jpg" << true;
        QTest::newRow("no keys") << "" << true;
        QTest::newRow("not a picture") << "" << false;
    }
    void foreignCacheFileIgnored() {
        QFETCH(QString, uri);
        QFETCH(bool, picture);
        QTemporaryDir media;
        const QString file = media.filePath("harbour.jpg");
        QVERIFY(filled(1200, 800, Qt::red).save(file));
        const QString dir = Thumbnails::CacheFolder(Thumbnails::NormalSize);
        QVERIFY(QDir().mkpath(dir));
        const QString thumb = dir + "/" + standardName(file);
        if (picture) {
            QImage planted = filled(128, 85, Qt::blue);
            if (!uri.isEmpty()) planted.setText("Thumb::URI", uri);
            planted.setText("Thumb::MTime", QString::number(QFileInfo(file).lastModified().toSecsSinceEpoch()));
            QVERIFY(planted.save(thumb, "PNG"));
        } else {
            writeFile(thumb, "not a png");
        }
        QVERIFY(near(centre(Thumbnails::Make({file, {79, 82}, false, true})), Qt::red));
        QCOMPARE(decodes.load(), 1);
        QCOMPARE(QImage(thumb, "png").text("Thumb::URI"), QString(QUrl::fromLocalFile(file).toEncoded()));
    }

    // An embedded thumbnail large enough for the cache's size fills the cache without a decode.
    void embeddedThumbnailFillsTheCache() {
        QTemporaryDir media;
        const QString file = media.filePath("camera.jpg");
        writeFile(file, ExifJpeg::WithThumbnail(ExifJpeg::Jpeg(filled(1500, 1000, Qt::red)), filled(160, 107, Qt::blue)));
        QVERIFY(near(centre(Thumbnails::Make({file, {79, 82}, false, true})), Qt::blue));
        QCOMPARE(decodes.load(), 0);
        const QImage cached = Decoder::ReadCached(file, Thumbnails::NormalSize);
        QCOMPARE(cached.size(), QSize(128, 85));
        QVERIFY(near(centre(cached), Qt::blue));
    }

    void unreadableFiles() {
        writeFile(home.filePath("text.jpg"), "plain text");
        QVERIFY(Thumbnails::Make({home.filePath("text.jpg"), {79, 82}, false, true}).isNull());
        QVERIFY(Thumbnails::Make({home.filePath("missing.jpg"), {79, 82}, false, true}).isNull());
        QCOMPARE(decodes.load(), 0);
        QVERIFY(!QFileInfo::exists(Thumbnails::CacheFolder(128) + "/" + standardName(home.filePath("text.jpg"))));
    }
};

QTEST_MAIN(ThumbnailsTest)
#include "Thumbnails_test.moc"
