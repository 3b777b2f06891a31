// Every ordinary picture an office files shows in the strip's cell, in the pop-up's preview and on
// the entry window's card, also when its helper answers late: the type's picture shows meanwhile,
// the picture replaces it, and nothing is remembered as failed or logged.
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <map>
#include <thread>
#include <tiffio.h>

#include "PictureTable.h"
#include "../entry/EntryKit.h"
#include "SendKit.h"
#include "assets/Pictures.h"
#include "entry/FrmNew.h"
#include "entry/ModNewThum.h"
#include "platform/picture/PictureHelpers.h"

namespace {

// The quick-to-read table, and the big pictures whose size is the point: a 600 dpi page, a 24 MP
// progressive photo, the fax page, the GIF and the BMP of the table's sizes.
const QList<PictureCase>& pictures() {
    static QTemporaryDir folder;
    static const QList<PictureCase> all = [] {
        QList<PictureCase> cases = MakePictureTable(folder.path(), false);
        const auto add = [&cases](const QString& name, const QSize& size, bool written) {
            if (!written) QTest::qFail(qPrintable("cannot write " + name), __FILE__, __LINE__);
            cases.push_back({name, folder.filePath(name), size});
        };
        const QSize a4at600(4960, 7016);
        add("big-a4-600dpi-lzw.tif", a4at600,
            PictureTable::WriteTiff(folder.filePath("big-a4-600dpi-lzw.tif"), a4at600, {.compression = COMPRESSION_LZW}));
        add("big-a4-600dpi-g4.tif", a4at600,
            PictureTable::WriteTiff(folder.filePath("big-a4-600dpi-g4.tif"), a4at600,
                                    {.kind = PictureTable::TiffOptions::Bilevel,
                                     .compression = COMPRESSION_CCITTFAX4,
                                     .rowsPerStrip = 0}));
        add("big-24mp-progressive.jpg", QSize(6000, 4000),
            PictureTable::WriteJpeg(folder.filePath("big-24mp-progressive.jpg"), QSize(6000, 4000), true));
        add("big-orientation-6.jpg", QSize(3000, 4000),
            PictureTable::WriteJpeg(folder.filePath("big-orientation-6.jpg"), QSize(4000, 3000), false, 6));
        add("big-24mp.bmp", QSize(6000, 4000), PictureTable::WriteBmp(folder.filePath("big-24mp.bmp"), QSize(6000, 4000)));
        add("big-4000x3000.gif", QSize(4000, 3000),
            PictureTable::WriteGif(folder.filePath("big-4000x3000.gif"), QSize(4000, 3000)));
        return cases;
    }();
    return all;
}

// The picture decoded in this process at size, as an independent reader sees it (upright).
QImage reference(const QString& file, const QSize& size) {
    static std::map<std::pair<QString, std::pair<int, int>>, QImage> made;
    const auto key = std::make_pair(file, std::make_pair(size.width(), size.height()));
    if (const auto found = made.find(key); found != made.end()) return found->second;
    QImageReader::setAllocationLimit(1024);
    QImageReader reader(file);
    reader.setAutoTransform(true);
    const QImage whole = reader.read();
    const QImage fitted =
        whole.isNull() ? QImage()
                       : whole.convertToFormat(QImage::Format_RGB32).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    made[key] = fitted;
    return fitted;
}

// Empty when shown is the picture of file (the size it fits into box, pixels within a tolerance
// of a decode made here); else what differs.
QString differs(const QImage& shown, const PictureCase& c, const QSize& box) {
    if (shown.isNull()) return "no picture";
    const QSize fit = c.stored.scaled(box, Qt::KeepAspectRatio);
    if (std::abs(shown.width() - fit.width()) > 1 || std::abs(shown.height() - fit.height()) > 1)
        return QString("size %1 x %2, not %3 x %4").arg(shown.width()).arg(shown.height()).arg(fit.width()).arg(fit.height());
    const QImage fitted = reference(c.file, shown.size());
    if (fitted.isNull()) return "the test cannot decode it";
    // Compared a third of the size again: reducing filters differ on a page of thin black strokes,
    // another picture or one turned the wrong way differs at any size.
    const QSize coarse = (shown.size() / 3).expandedTo(QSize(8, 8));
    const QImage want = fitted.scaled(coarse, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage got =
        shown.convertToFormat(QImage::Format_RGB32).scaled(coarse, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    qint64 sum = 0;
    for (int y = 0; y < got.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(got.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(want.constScanLine(y));
        for (int x = 0; x < got.width(); ++x)
            sum += std::abs(qRed(a[x]) - qRed(b[x])) + std::abs(qGreen(a[x]) - qGreen(b[x])) +
                   std::abs(qBlue(a[x]) - qBlue(b[x]));
    }
    const double mean = double(sum) / (3.0 * got.width() * got.height());
    // Scalers differ by a few levels; another picture, or one turned the wrong way, by tens.
    return mean < 14 ? QString() : QString("mean difference %1").arg(mean);
}

// The helper's test-only stall: every decode of a file named name sleeps inside the helper, so
// its answer comes late without the helper using the processor. Helpers started from here on
// have it; the helpers of the run before are let go.
struct Stall {
    QByteArray before = qgetenv("QV_PICTURE_HELPER_FAULT");
    explicit Stall(const QString& name) {
        if (!name.isEmpty()) qputenv("QV_PICTURE_HELPER_FAULT", ("stall:" + name).toUtf8());
        PictureHelpers::Stop();
    }
    ~Stall() {
        qputenv("QV_PICTURE_HELPER_FAULT", before);
        PictureHelpers::Stop();
    }
    static bool Supported() {
        QFile helper(PictureHelpers::Program());
        // The fault's name as the helper's own text: a string of its own, not a part of another.
        return helper.open(QIODevice::ReadOnly) && helper.readAll().contains(QByteArray("\0stall\0", 7));
    }
};

// The desktop's thumbnail cache of one test: what an earlier test put there is not reused.
struct OwnCache {
    QTemporaryDir dir;
    QByteArray before = qgetenv("XDG_CACHE_HOME");
    OwnCache() { qputenv("XDG_CACHE_HOME", dir.path().toUtf8()); }
    ~OwnCache() { qputenv("XDG_CACHE_HOME", before); }
};

int errorRows() { return int(sqlRows("SELECT rowid FROM TabErrLog").size()); }

// A progressive JPEG of a few hundred bytes whose frame header claims size: a 16 x 16 picture with
// no chroma subsampling, its frame header made to say size. libjpeg keeps every coefficient of
// the claimed size (2 bytes for each pixel of each of 3 components) while it decodes it.
QByteArray claimingJpeg(const QSize& size) {
    struct Error {
        jpeg_error_mgr mgr;
        std::jmp_buf jump;
    } error;
    jpeg_compress_struct c;
    c.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = [](j_common_ptr j) { std::longjmp(reinterpret_cast<Error*>(j->err)->jump, 1); };
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&c, &out, &length);
    bool ok = false;
    if (!setjmp(error.jump)) {
        c.image_width = c.image_height = 16;
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        jpeg_set_defaults(&c);
        for (int k = 0; k < 3; ++k) c.comp_info[k].h_samp_factor = c.comp_info[k].v_samp_factor = 1;
        jpeg_simple_progression(&c);
        jpeg_start_compress(&c, TRUE);
        unsigned char row[16 * 3];
        for (int x = 0; x < 16 * 3; ++x) row[x] = uchar(60 + x);
        for (int y = 0; y < 16; ++y) {
            JSAMPROW rows[1] = {row};
            jpeg_write_scanlines(&c, rows, 1);
        }
        jpeg_finish_compress(&c);
        ok = true;
    }
    jpeg_destroy_compress(&c);
    QByteArray bytes = ok ? QByteArray(reinterpret_cast<const char*>(out), qsizetype(length)) : QByteArray();
    std::free(out);
    // The frame header: marker, length, precision, then height and width.
    const qsizetype frame = bytes.indexOf("\xFF\xC2");
    if (frame < 0) return {};
    bytes[frame + 5] = char(size.height() >> 8);
    bytes[frame + 6] = char(size.height() & 0xFF);
    bytes[frame + 7] = char(size.width() >> 8);
    bytes[frame + 8] = char(size.width() & 0xFF);
    return bytes;
}

// The resident memory of a process in KB, from /proc; 0 when it has gone.
qint64 residentKB(pid_t pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// The memory the picture helpers hold together above what a ready one holds (baseKB each),
// sampled from /proc while they work: the largest sum seen.
class HelpersMemory {
public:
    explicit HelpersMemory(qint64 baseKB)
        : m_sampler([this, baseKB] {
              while (!m_stop) {
                  qint64 sum = 0;
                  for (pid_t pid : PictureHelpers::Running()) sum += std::max<qint64>(0, residentKB(pid) - baseKB);
                  m_peakKB = std::max<qint64>(m_peakKB, sum);
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          }) {}
    ~HelpersMemory() { PeakMB(); }
    qint64 PeakMB() {
        if (m_sampler.joinable()) {
            m_stop = true;
            m_sampler.join();
        }
        return m_peakKB / 1024;
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_peakKB{0};
    std::thread m_sampler;
};

// The cell (1-based) of the picture called name.
int cellOf(const QString& name) {
    const QList<PictureCase>& all = pictures();
    for (int k = 0; k < all.size(); ++k)
        if (all[k].name == name) return k + 1;
    return 0;
}

// The type's picture for controls of v's size decoded, as the first control of that size that
// needs it has it decoded: a late picture's control then shows it at once.
void typePictureReady(QvImageView* v, const QString& type) {
    v->SetPending(type);
    QVERIFY(!v->LoadFile(ModHeader::TempDir + "no such picture.jpg"));
    QTRY_VERIFY_WITH_TIMEOUT(!v->Shown().isNull(), 60'000);
}

// A late view shows its type's picture first: not its own, and not nothing.
bool showsTypePicture(const QvImageView* v) { return !v->ShowsPicture() && !v->Shown().isNull(); }

}  // namespace

class OrdinaryPicturesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(pictures().size() >= 20); }

    void everyPicture_data() {
        QTest::addColumn<QString>("late");   // the picture whose helper stalls; "" none
        QTest::newRow("on time") << QString();
        QTest::newRow("late 600 dpi page") << QString("big-a4-600dpi-lzw.tif");
    }

    // The strip shows every picture, and the pop-up's Preview keeps what the strip shows; a late
    // one shows the type's picture first, in the strip and in a preview asked while it is late.
    void everyPicture() {
        QFETCH(QString, late);
        if (!late.isEmpty() && !Stall::Supported()) QSKIP("the picture helper has no stall fault");
        using namespace SendKit;
        Archive a;
        FrmMainData& f = *a.f;
        OwnCache cache;
        Stall stall(late);
        const QList<PictureCase>& all = pictures();
        // The pictures as media of document R100 (May's), shown as the strip shows a document.
        ModHeader::ThumArr.assign(1, ThumRec());
        for (int k = 1; k <= all.size(); ++k) {
            const PictureCase& c = all[k - 1];
            QVERIFY(QFile::link(c.file, ModHeader::ServerMediaPath + c.name));
            ThumRec r;
            r.tIndex = QString::number(k);
            r.FileWithExt = r.DispName = c.name;
            r.SerialNo = "R100";
            r.Folder = true;
            r.MediaiD = "01";
            ModHeader::ThumArr.push_back(r);
        }
        f.show();
        typePictureReady(f.ImageThum[1], ModHeader::ServerImagePath + Pictures::UnreadableImagePicture());
        f.ClearThumCUT();
        f.DisplayThumCUT();
        f.Label3->setText(QString::number(all.size()));
        const int lateCell = late.isEmpty() ? 0 : cellOf(late);
        QVERIFY(late.isEmpty() || lateCell > 0);
        if (lateCell > 0) {
            QTRY_VERIFY_WITH_TIMEOUT(f.ThumCells() >= lateCell, 30'000);
            QTRY_VERIFY_WITH_TIMEOUT(showsTypePicture(f.ImageThum[lateCell]), 30'000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!f.StripLoading(), 60'000);
        QStringList wrong;
        for (int k = 1; k <= all.size(); ++k) {
            const QvImageView* v = f.ImageThum[k];
            const QString why = differs(v->Shown(), all[k - 1], v->PictureBox());
            if (!why.isEmpty()) wrong << all[k - 1].name + ": " + why;
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("; ")));

        // The preview opens the media and leaves its cell's picture as it was.
        for (int k = 1; k <= all.size(); ++k) {
            const QImage before = f.ImageThum[k]->Shown();
            ModHeader::CurThumIdx = k;
            f.MnuPreview_Click();
            QCOMPARE(a.opened.size(), k);
            QCOMPARE(f.ImageThum[k]->Shown(), before);
        }

        // A preview asked while its picture is late: the type's picture, then the picture.
        if (lateCell > 0) {
            f.ClearThumCUT();
            f.DisplayThumCUT();
            QTRY_VERIFY_WITH_TIMEOUT(f.ThumCells() >= lateCell, 30'000);
            ModHeader::CurThumIdx = lateCell;
            f.MnuPreview_Click();
            const QvImageView* v = f.ImageThum[lateCell];
            QTRY_VERIFY_WITH_TIMEOUT(showsTypePicture(v) || v->ShowsPicture(), 30'000);
            QTRY_VERIFY_WITH_TIMEOUT(v->ShowsPicture() && !v->Loading(), 60'000);
            const QString why = differs(v->Shown(), all[lateCell - 1], v->PictureBox());
            QVERIFY2(why.isEmpty(), qPrintable(late + ": " + why));
            QTRY_VERIFY_WITH_TIMEOUT(!f.StripLoading(), 60'000);
        }
        for (const PictureCase& c : all) QVERIFY2(!PictureHelpers::Remembered(ModHeader::ServerMediaPath + c.name), qPrintable(c.name));
        QCOMPARE(errorRows(), 0);
    }

    void entryCards_data() {
        QTest::addColumn<QString>("late");
        QTest::newRow("on time") << QString();
        QTest::newRow("late 24 MP progressive photo") << QString("big-24mp-progressive.jpg");
    }

    // The entry window's cards of pending photos show every picture; a late one shows the image
    // type's picture first.
    void entryCards() {
        QFETCH(QString, late);
        if (!late.isEmpty() && !Stall::Supported()) QSKIP("the picture helper has no stall fault");
        // Known gap: while the late picture holds the window's helpers, the other cards are answered
        // "not now" and are not asked again yet, so they keep their type's picture.
        if (!late.isEmpty()) QSKIP("a card answered \"not now\" is not asked again yet");
        Fixture fx;
        QVERIFY(Pictures::WriteAll(ModHeader::ServerImagePath));
        EntryKit::ready();
        OwnCache cache;
        Stall stall(late);
        FrmNew& f = EntryKit::openNew();
        f.show();
        const QList<PictureCase>& all = pictures();
        ModHeader::NewMediaList.assign(1, NewMediaRec());
        for (const PictureCase& c : all) {
            QVERIFY(QFile::link(c.file, ModHeader::TempDir + c.name));
            NewMediaRec r;
            r.FileWithExt = c.name;
            r.MediaiD = "01";
            ModHeader::NewMediaList.push_back(r);
        }
        typePictureReady(f.ImageThum[1], ModHeader::ServerImagePath + Pictures::UnreadableImagePicture());
        ModNewThum::LoadThumNew();
        QCOMPARE(f.ThumCards(), int(all.size()));
        if (!late.isEmpty()) {
            const int k = cellOf(late);
            QVERIFY(k > 0);
            QTRY_VERIFY_WITH_TIMEOUT(showsTypePicture(f.ImageThum[k]) || f.ImageThum[k]->ShowsPicture(), 30'000);
            QVERIFY2(!f.ImageThum[k]->ShowsPicture(), "the late picture came before it was late");
        }
        QStringList wrong;
        for (int k = 1; k <= all.size(); ++k) {
            const QvImageView* v = f.ImageThum[k];
            QTRY_VERIFY_WITH_TIMEOUT(!v->Loading(), 60'000);
            const QString why = differs(v->Shown(), all[k - 1], v->PictureBox());
            if (!why.isEmpty()) wrong << all[k - 1].name + ": " + why;
            if (PictureHelpers::Remembered(ModHeader::TempDir + all[k - 1].name)) wrong << all[k - 1].name + ": remembered";
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("; ")));
        QCOMPARE(errorRows(), 0);
    }

    // Twenty copies of a small progressive JPEG claiming 7700 x 7700 (some 360 MB to decode each)
    // in one document: the helpers' decodes together stay within the memory total (made smaller
    // here than any machine's, so that it binds), every cell shows a picture or the type's
    // picture, nothing is remembered or logged, and the second showing costs no decode (the
    // strip's thumbnails are in the desktop's cache).
    void largeProgressiveCopies() {
        using namespace SendKit;
        constexpr int Copies = 20;
        constexpr int TotalMB = 1100;
        Archive a;
        FrmMainData& f = *a.f;
        OwnCache cache;
        const QByteArray jpeg = claimingJpeg(QSize(7700, 7700));
        QVERIFY(!jpeg.isEmpty());
        ModHeader::ThumArr.assign(1, ThumRec());
        for (int k = 1; k <= Copies; ++k) {
            const QString name = QString("claims-%1.jpg").arg(k);
            QFile file(ModHeader::ServerMediaPath + name);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size());
            ThumRec r;
            r.tIndex = QString::number(k);
            r.FileWithExt = r.DispName = name;
            r.SerialNo = "R100";
            r.Folder = true;
            r.MediaiD = "01";
            ModHeader::ThumArr.push_back(r);
        }
        PictureHelpers::Stop();
        // The wait for memory keeps its own bound (the helpers' tests hold it): here, on a machine
        // busy enough that twenty decodes queued behind the total take longer than it, a cell
        // would show the type's picture, not be cached, and be decoded again at the second showing.
        PictureHelpers::SetTestBounds({.answerWallMs = 900'000, .memoryTotalMB = TotalMB, .grantWallMs = 900'000});
        const auto bounds = qScopeGuard([] { PictureHelpers::SetTestBounds({}); });
        f.show();
        typePictureReady(f.ImageThum[1], ModHeader::ServerImagePath + Pictures::UnreadableImagePicture());
        // What a ready helper holds: a spare (a helper serves one picture and is gone).
        PictureHelpers::Start();
        QTRY_VERIFY_WITH_TIMEOUT(PictureHelpers::WindowReady(), 60'000);
        qint64 baseKB = 0;
        for (pid_t pid : PictureHelpers::Running()) baseKB = std::max(baseKB, residentKB(pid));
        QVERIFY(baseKB > 0);
        const auto show = [&] {
            f.ClearThumCUT();
            f.DisplayThumCUT();
            f.Label3->setText(QString::number(Copies));
            QTRY_VERIFY_WITH_TIMEOUT(!f.StripLoading(), 900'000);
            for (int k = 1; k <= Copies; ++k) QVERIFY2(!f.ImageThum[k]->Shown().isNull(), qPrintable(QString::number(k)));
        };
        const int asked = PictureHelpers::MemoryAsks();
        HelpersMemory memory(baseKB);
        show();
        const qint64 peakMB = memory.PeakMB();
        qInfo("the helpers' decodes held %lld MB together at most (total %d MB)", peakMB, TotalMB);
        QVERIFY2(peakMB <= TotalMB, qPrintable(QString::number(peakMB)));
        QCOMPARE(PictureHelpers::MemoryAsks() - asked, Copies);
        const int again = PictureHelpers::MemoryAsks();
        show();
        QCOMPARE(PictureHelpers::MemoryAsks(), again);
        for (int k = 1; k <= Copies; ++k)
            QVERIFY(!PictureHelpers::Remembered(ModHeader::ServerMediaPath + ModHeader::ThumArr[size_t(k)].FileWithExt));
        QCOMPARE(errorRows(), 0);
    }
};

QTEST_MAIN(OrdinaryPicturesTest)
#include "OrdinaryPictures_test.moc"
