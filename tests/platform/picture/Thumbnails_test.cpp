#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QImage>
#include <QtEndian>
#include <atomic>
#include <optional>
#include <sys/stat.h>

#include "ExifJpeg.h"
#include "HostileFiles.h"
#include "PeakHeap.h"
#include "decoder/Decode.h"
#include "platform/picture/PictureHelpers.h"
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

// The program's own entry of file for size, read back as the strip reads it (the file as it is
// now, this run's helper).
std::optional<Thumbnails::Cached> ownEntry(const QString& file, int size, QSize box = {79, 82}) {
    return Thumbnails::ReadOwn(file, size, Thumbnails::StampOf(file), Thumbnails::HelperIdentity(), box, false);
}

// Every file under dir, hidden ones included, relative to it.
QStringList filesUnder(const QString& dir) {
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

template <typename T>
QByteArray bytesOf(const T& value) {
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

// A helper's answer to a strip cell's request with the cache: a thumbnail of the cache's normal
// size filled with colour, to be kept and shown at target.
QByteArray thumbAnswer(QColor colour, QSize thumbnail, QSize target) {
    using namespace PictureProtocol;
    QImage pixels(thumbnail, QImage::Format_RGB32);
    pixels.fill(colour);
    Stage stage;
    stage.storedWidth = thumbnail.width() * 10;
    stage.storedHeight = thumbnail.height() * 10;
    Answer a;
    a.status = Ok;
    a.cacheSide = Thumbnails::NormalSize;
    a.targetWidth = target.width();
    a.targetHeight = target.height();
    a.width = pixels.width();
    a.height = pixels.height();
    a.bytesPerLine = int(pixels.bytesPerLine());
    a.format = int(pixels.format());
    a.cpuMs = 150;
    return bytesOf(stage) + bytesOf(a) + QByteArray(reinterpret_cast<const char*>(pixels.constBits()), pixels.sizeInBytes());
}

// Helpers of a shell script of the test's own until the scope ends: it says it is ready, takes
// one request and runs then (which answers it), and reads on until it is let go. The pool starts
// afresh at both ends.
struct FakeHelper {
    QTemporaryDir dir;
    QByteArray before = qgetenv("QV_PICTURE_HELPER");
    explicit FakeHelper(const QByteArray& then) {
        const QString ready = dir.filePath("ready");
        QFile r(ready);
        if (!r.open(QIODevice::WriteOnly)) return;
        r.write(bytesOf(PictureProtocol::Ready{}));
        r.close();
        const QString program = dir.filePath("fake-helper");
        QFile f(program);
        if (!f.open(QIODevice::WriteOnly)) return;
        f.write("#!/bin/sh\ncd '" + QFile::encodeName(dir.path()) + "'\ncat ready\nhead -c 20 >/dev/null\n" + then +
                "\nexec cat >/dev/null\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        PictureHelpers::Stop();
        qputenv("QV_PICTURE_HELPER", QFile::encodeName(program));
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    ~FakeHelper() {
        PictureHelpers::Stop();
        qputenv("QV_PICTURE_HELPER", before);
    }
};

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
    // picture is then decoded as if there were none, and its thumbnail goes to the program's own
    // cache: the shared cache's file is left as another program wrote it.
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
        QFile left(thumb);
        QVERIFY(left.open(QIODevice::ReadOnly));
        QCOMPARE(left.readAll(), bytes);
        const std::optional<Thumbnails::Cached> own = ownEntry(file, Thumbnails::NormalSize);
        QVERIFY(own);
        QCOMPARE(own->image.size(), QSize(128, 85));
    }

    // The first showing decodes and keeps the thumbnail in the program's own cache (its user's
    // alone), never in the desktop's shared one; the second takes it from there without asking a
    // helper; a file changed since gets a new one.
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
        const int size = folder == "large" ? Thumbnails::LargeSize : Thumbnails::NormalSize;
        const QStringList sharedBefore = filesUnder(cache.filePath("thumbnails"));
        const QImage first = Thumbnails::Make({file, box, false, true});
        QCOMPARE(first.size(), QvPicture::FitSize(photo, box, false));
        QCOMPARE(decodes.load(), 1);

        // Nothing reaches the shared cache; the program's own holds one file, its user's alone.
        QCOMPARE(filesUnder(cache.filePath("thumbnails")), sharedBefore);
        const QString dir = cache.filePath("quorvane/thumbnails/" + folder);
        const QString entry = Thumbnails::OwnCacheFile(file, size);
        QCOMPARE(QFileInfo(entry).path(), dir);
        QVERIFY(QFileInfo(entry).isFile());
        QCOMPARE(QFileInfo(entry).permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        for (const QString& d : {cache.filePath("quorvane"), cache.filePath("quorvane/thumbnails"), dir})
            QCOMPARE(QFileInfo(d).permissions() & 0x0077, QFileDevice::Permissions());
        const std::optional<Thumbnails::Cached> kept = ownEntry(file, size, box);
        QVERIFY(kept);
        QCOMPARE(kept->image.size(), stored);
        QCOMPARE(kept->target, first.size());
        QVERIFY(near(centre(kept->image), Qt::red));

        // The second showing takes the entry: one made with the same keys is what is shown, at the
        // same size, and no helper is asked.
        const Thumbnails::Stamp stamp = Thumbnails::StampOf(file);
        QVERIFY(Thumbnails::WriteOwn(file, size, stamp, Thumbnails::HelperIdentity(), filled(stored.width(), stored.height(), Qt::blue),
                                     box, false, kept->target));
        const int starts = PictureHelpers::Starts();
        const QImage second = Thumbnails::Make({file, box, false, true});
        QCOMPARE(decodes.load(), 1);
        QCOMPARE(PictureHelpers::Starts(), starts);
        QCOMPARE(second.size(), first.size());
        QVERIFY(near(centre(second), Qt::blue));

        // The file changes: its new time does not match, so it is decoded and kept again.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        f.close();
        const QImage third = Thumbnails::Make({file, box, false, true});
        QCOMPARE(decodes.load(), 2);
        QVERIFY(near(centre(third), Qt::red));
        const std::optional<Thumbnails::Cached> again = ownEntry(file, size, box);
        QVERIFY(again);
        QVERIFY(near(centre(again->image), Qt::red));
        QCOMPARE(filesUnder(cache.filePath("thumbnails")), sharedBefore);
        // No part of a write is left behind: every file is an entry.
        const QStringList entries = filesUnder(dir);
        QVERIFY(entries.contains(QFileInfo(entry).fileName()));
        for (const QString& e : entries) QVERIFY2(e.endsWith(".thumb") && e.size() == 38, qPrintable(e));
    }

    // A cache file that names another file, or is not a thumbnail at all, is ignored (and left as
    // it is: the shared cache is other programs' to write).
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
        const QByteArray planted = [&] {
            QFile t(thumb);
            return t.open(QIODevice::ReadOnly) ? t.readAll() : QByteArray();
        }();
        QVERIFY(near(centre(Thumbnails::Make({file, {79, 82}, false, true})), Qt::red));
        QCOMPARE(decodes.load(), 1);
        QFile left(thumb);
        QVERIFY(left.open(QIODevice::ReadOnly));
        QCOMPARE(left.readAll(), planted);
    }

    // An embedded thumbnail large enough for the cache's size fills the program's cache without a
    // decode.
    void embeddedThumbnailFillsTheCache() {
        QTemporaryDir media;
        const QString file = media.filePath("camera.jpg");
        writeFile(file, ExifJpeg::WithThumbnail(ExifJpeg::Jpeg(filled(1500, 1000, Qt::red)), filled(160, 107, Qt::blue)));
        QVERIFY(near(centre(Thumbnails::Make({file, {79, 82}, false, true})), Qt::blue));
        QCOMPARE(decodes.load(), 0);
        QVERIFY(Decoder::ReadCached(file, Thumbnails::NormalSize).isNull());
        const std::optional<Thumbnails::Cached> cached = ownEntry(file, Thumbnails::NormalSize);
        QVERIFY(cached);
        QCOMPARE(cached->image.size(), QSize(128, 85));
        QVERIFY(near(centre(cached->image), Qt::blue));
    }

    // A helper's pixels reach no cache that other programs read, nor any later run with another
    // helper program: a fake helper's red thumbnail of a green picture is shown in its own run,
    // is not in the desktop's cache, and the next run, with the real helper, shows green (and
    // keeps that, which the run after takes without a helper).
    void fakeHelpersThumbnailNotTrusted() {
        Thumbnails::Decode = &QvPicture::Read;
        const auto restore = qScopeGuard([] { Thumbnails::Decode = &countedDecode; });
        QTemporaryDir media;
        const QString file = media.filePath("innocent.png");
        QVERIFY(filled(400, 300, Qt::green).save(file));
        const QSize box(100, 75);
        const QStringList sharedBefore = filesUnder(cache.filePath("thumbnails"));
        {
            FakeHelper fake("cat red");
            writeFile(fake.path("red"), thumbAnswer(Qt::red, QSize(128, 96), box));
            const QImage spoofed = Thumbnails::Make({file, box, false, true});
            QCOMPARE(spoofed.size(), box);
            QVERIFY(near(centre(spoofed), Qt::red));
            QCOMPARE(filesUnder(cache.filePath("thumbnails")), sharedBefore);
        }
        QVERIFY(!ownEntry(file, Thumbnails::NormalSize, box));
        const QImage real = Thumbnails::Make({file, box, false, true});
        QCOMPARE(real.size(), box);
        QVERIFY(near(centre(real), Qt::green));
        QCOMPARE(filesUnder(cache.filePath("thumbnails")), sharedBefore);
        const int starts = PictureHelpers::Starts();
        PictureHelpers::Stop();
        QVERIFY(near(centre(Thumbnails::Make({file, box, false, true})), Qt::green));
        QCOMPARE(PictureHelpers::Starts(), starts);
    }

    // A picture replaced or rewritten while its thumbnail is made: what the helper sent stands for
    // the picture as it was, so it is not kept, and the next showing gets the new picture's own
    // thumbnail (here the same helper answers green from then on).
    void replacedDuringItsDecode_data() {
        QTest::addColumn<QByteArray>("change");
        QTest::newRow("replaced by another file") << QByteArray("mv next.bmp photo.bmp");
        QTest::newRow("rewritten in place, its size and times kept")
            << QByteArray("cp -p photo.bmp was.bmp; cat next.bmp > photo.bmp; touch -r was.bmp photo.bmp");
    }
    void replacedDuringItsDecode() {
        QFETCH(QByteArray, change);
        Thumbnails::Decode = &QvPicture::Read;
        const auto restore = qScopeGuard([] { Thumbnails::Decode = &countedDecode; });
        const QSize box(100, 75);
        FakeHelper fake("if [ -e answered ]; then cat green; else : > answered; " + change + "; cat red; fi");
        writeFile(fake.path("red"), thumbAnswer(Qt::red, QSize(128, 96), box));
        writeFile(fake.path("green"), thumbAnswer(Qt::green, QSize(128, 96), box));
        const QString file = fake.path("photo.bmp");
        QVERIFY(filled(400, 300, Qt::red).save(file, "BMP"));
        QVERIFY(filled(400, 300, Qt::green).save(fake.path("next.bmp"), "BMP"));
        QCOMPARE(QFileInfo(file).size(), QFileInfo(fake.path("next.bmp")).size());
        const Thumbnails::Stamp before = Thumbnails::StampOf(file);

        QVERIFY(near(centre(Thumbnails::Make({file, box, false, true})), Qt::red));
        const Thumbnails::Stamp after = Thumbnails::StampOf(file);
        QVERIFY(after.valid && !(after == before));
        QCOMPARE(after.size, before.size);
        if (change.contains("touch")) QCOMPARE(after.modifiedNs, before.modifiedNs);
        QVERIFY(!QFileInfo::exists(Thumbnails::OwnCacheFile(file, Thumbnails::NormalSize)));

        PictureHelpers::Stop();   // a helper afresh: the fake answers one request each
        QVERIFY(near(centre(Thumbnails::Make({file, box, false, true})), Qt::green));
        const std::optional<Thumbnails::Cached> kept = ownEntry(file, Thumbnails::NormalSize, box);
        QVERIFY(kept);
        QVERIFY(near(centre(kept->image), Qt::green));
    }

    // An entry of the program's cache that does not read as one (cut short, lengths that lie,
    // deflated pixels that unpack to more than the picture, another file's or another helper's,
    // sizes out of range) is never shown: the picture is decoded again, within a small budget,
    // and its entry written afresh.
    void damagedOwnEntry_data() {
        QTest::addColumn<QByteArray>("damage");
        for (const char* d : {"cut short", "packed length too long", "packed length too short", "pixels unpack to more",
                              "width over the size", "another file's key", "another helper's key", "target over the box",
                              "empty", "a directory"})
            QTest::newRow(d) << QByteArray(d);
    }
    void damagedOwnEntry() {
        QFETCH(QByteArray, damage);
        QTemporaryDir media;
        const QString file = media.filePath("photo.jpg");
        QVERIFY(filled(1200, 800, Qt::red).save(file));
        const QSize box(79, 82);
        const int size = Thumbnails::NormalSize;
        const Thumbnails::Stamp stamp = Thumbnails::StampOf(file);
        const QByteArray maker = Thumbnails::HelperIdentity();
        const QString entry = Thumbnails::OwnCacheFile(file, size);
        const QImage blue = filled(128, 85, Qt::blue);
        QVERIFY(Thumbnails::WriteOwn(file, size, stamp, maker, blue, box, false, QvPicture::FitSize(QSize(1200, 800), box, false)));
        QVERIFY(ownEntry(file, size, box));
        QByteArray bytes = [&] {
            QFile f(entry);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        const qsizetype header = 8 + 32 + 9 * 4;
        const auto setField = [&](int k, quint32 v) { qToLittleEndian(v, bytes.data() + 40 + 4 * k); };
        if (damage == "cut short") bytes.chop(10);
        if (damage == "packed length too long") setField(8, quint32(bytes.size() - header + 1));
        if (damage == "packed length too short") {
            setField(8, quint32(bytes.size() - header - 1));
            bytes.chop(1);
        }
        if (damage == "pixels unpack to more") {
            // 64 MB of zeros deflates to some 64 KB: the reader unpacks no more than the picture holds.
            const QByteArray bomb = qCompress(QByteArray(64 << 20, '\0'), 9).mid(4);
            bytes = bytes.left(header) + bomb;
            setField(8, quint32(bomb.size()));
        }
        if (damage == "width over the size") setField(1, 4096);
        if (damage == "target over the box") setField(6, 200);
        if (damage == "empty") bytes.clear();
        if (damage == "another file's key" || damage == "another helper's key") {
            QVERIFY(Thumbnails::WriteOwn(damage == "another file's key" ? media.filePath("other.jpg") : file, size, stamp,
                                         damage == "another helper's key" ? maker + "x" : maker, blue, box, false,
                                         QvPicture::FitSize(QSize(1200, 800), box, false)));
            QFile other(damage == "another file's key" ? Thumbnails::OwnCacheFile(media.filePath("other.jpg"), size) : entry);
            QVERIFY(other.open(QIODevice::ReadOnly));
            bytes = other.readAll();
        }
        QFile::remove(entry);
        if (damage == "a directory") {
            QVERIFY(QDir().mkdir(entry));
        } else {
            writeFile(entry, bytes);
        }
        PeakHeap::Start();
        QVERIFY(!ownEntry(file, size, box));
        const QImage shown = Thumbnails::Make({file, box, false, true});
        QVERIFY2(PeakHeap::Peak() < HostileFiles::BudgetBytes, qPrintable(QString::number(PeakHeap::Peak())));
        QCOMPARE(shown.size(), QvPicture::FitSize(QSize(1200, 800), box, false));
        QVERIFY(near(centre(shown), Qt::red));
        QCOMPARE(decodes.load(), 1);
        if (damage == "a directory") {
            QVERIFY(QDir(entry).removeRecursively());
        } else {
            const std::optional<Thumbnails::Cached> afresh = ownEntry(file, size, box);
            QVERIFY(afresh);
            QVERIFY(near(centre(afresh->image), Qt::red));
        }
    }

    // The strip's loader over a dozen pictures, four cells in view: each picture costs one helper
    // start and that helper serves it alone; the spares started ahead are each taken by a request
    // but for a small bounded number; a second showing, every cell from the program's own cache,
    // starts no helper at all.
    void stripHelpersAsAsked() {
        Thumbnails::Decode = &QvPicture::Read;
        const auto restore = qScopeGuard([] { Thumbnails::Decode = &countedDecode; });
        QTemporaryDir media;
        std::vector<QvThumbLoader::Job> visible, hidden;
        for (int k = 1; k <= 12; ++k) {
            QImage picture(160, 120, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(k * 25, 180, 200));
            const QString file = media.filePath(QString("photo%1.png").arg(k));
            QVERIFY(picture.save(file));
            (k <= 4 ? visible : hidden).push_back({k, {file, QSize(79, 82), false, true}});
        }
        for (int showing = 1; showing <= 2; ++showing) {
            PictureHelpers::Stop();
            const PictureHelpers::Costs before = PictureHelpers::CostsSoFar();
            QvThumbLoader loader;
            int shown = 0;
            connect(&loader, &QvThumbLoader::Ready, this,
                    [&](int, const QString&, const QSize&, const QImage& image) { shown += image.isNull() ? 0 : 1; });
            QSignalSpy done(&loader, &QvThumbLoader::Done);
            loader.Start(visible, hidden);
            QVERIFY(done.wait(120000));
            QCOMPARE(shown, 12);
            PictureHelpers::Stop();   // the spares left are let go, and counted
            const PictureHelpers::Costs after = PictureHelpers::CostsSoFar();
            const int started = after.sparesStarted + after.ownStarts - before.sparesStarted - before.ownStarts;
            const int unused = after.sparesUnused - before.sparesUnused;
            qInfo("showing %d: %d helpers started, %d of them unused", showing, started, unused);
            if (showing == 1) {
                QCOMPARE(started - unused, 12);
                QVERIFY2(unused <= 2, qPrintable(QString::number(unused)));
            } else {
                QCOMPARE(started, 0);
            }
        }
    }

    void unreadableFiles() {
        writeFile(home.filePath("text.jpg"), "plain text");
        QVERIFY(Thumbnails::Make({home.filePath("text.jpg"), {79, 82}, false, true}).isNull());
        QVERIFY(Thumbnails::Make({home.filePath("missing.jpg"), {79, 82}, false, true}).isNull());
        QCOMPARE(decodes.load(), 0);
        QVERIFY(!QFileInfo::exists(Thumbnails::CacheFolder(128) + "/" + standardName(home.filePath("text.jpg"))));
        QVERIFY(!QFileInfo::exists(Thumbnails::OwnCacheFile(home.filePath("text.jpg"), 128)));
    }
};

QTEST_MAIN(ThumbnailsTest)
#include "Thumbnails_test.moc"
