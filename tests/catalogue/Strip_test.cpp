#include "HostileFiles.h"
#include "PeakHeap.h"
#include "ProcessPeak.h"
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>

#include "Render.h"
#include "Wheel.h"
#include "Fixture.h"
#include "Records.h"
#include "TestDialogs.h"
#include "TestModal.h"
#include "core/FrmLogin.h"
#include "platform/picture/ImageView.h"
#include "platform/system/Process.h"
#include <thread>
#include "assets/Pictures.h"
#include "catalogue/FrmMainData.h"
#include "core/ModHeader.h"
#include "platform/widgets/Colors.h"
#include "platform/picture/PictureHelpers.h"
#include "platform/picture/Thumbnails.h"
#include "platform/system/Twips.h"
#include "records/ModCUT.h"

namespace {

QList<int> twips(const QWidget* w) {
    const QRect g = w->geometry();
    return {int(Twips::fromPixels(g.x())), int(Twips::fromPixels(g.y())), int(Twips::fromPixels(g.width())),
            int(Twips::fromPixels(g.height()))};
}
int twipsTop(const QWidget* w) { return int(Twips::fromPixels(w->y())); }

ThumRec item(int k, const QString& type = "04", bool folder = true, const QString& name = QString()) {
    ThumRec r;
    r.tIndex = QString::number(k);
    r.FileWithExt = r.DispName = name.isEmpty() ? QString("media%1.txt").arg(k) : name;
    r.SerialNo = "DOC-1";
    r.Folder = folder;
    r.MediaiD = type;
    r.Title = QString("TITLE %1").arg(k);
    r.tDesc = QString("DESC %1").arg(k);
    r.Note = QString("NOTE %1").arg(k);
    return r;
}

// The strip refilled as the document selection does: emptied, then built from ThumArr.
void show(FrmMainData& f, const std::vector<ThumRec>& items) {
    f.ClearThumCUT();
    ModHeader::ThumArr.assign(1, ThumRec());
    ModHeader::ThumArr.insert(ModHeader::ThumArr.end(), items.begin(), items.end());
    f.DisplayThumCUT();
    f.Label3->setText(QString::number(int(items.size())));
}
void show(FrmMainData& f, int n) {
    std::vector<ThumRec> items;
    for (int k = 1; k <= n; ++k) items.push_back(item(k));
    show(f, items);
}

void select(FrmMainData& f, int k) {
    Colors::SetForeColor(f.lblName[k], 0xFFFFFF);
    Colors::SetBackColor(f.lblName[k], 0xA5763D);
    Colors::SetBackColor(f.LblIndex[k], 0xA5763D);
    Colors::SetBackColor(f.Media[k], 0x8FDAE4);
    f.ImageThum[k]->setBorderStyle(1);
}
bool normalLook(FrmMainData& f, int k) {
    return Colors::ForeColor(f.lblName[k]) == 0x000000 && Colors::BackColor(f.lblName[k]) == 0xCCB391 &&
           Colors::BackColor(f.LblIndex[k]) == 0xCCB391 && Colors::BackColor(f.Media[k]) == 0xE0E0E0 &&
           f.ImageThum[k]->BorderStyle() == 0;
}

// A photograph-like picture: sky, hills and a sun.
QImage landscape(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(90, 150, 220));
    sky.setColorAt(1, QColor(220, 235, 250));
    p.fillRect(img.rect(), sky);
    p.setBrush(QColor(250, 210, 60));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(w * 0.75, h * 0.3), h * 0.12, h * 0.12);
    p.setBrush(QColor(70, 140, 70));
    p.drawEllipse(QRectF(-w * 0.2, h * 0.6, w * 0.9, h * 0.8));
    p.setBrush(QColor(50, 110, 60));
    p.drawEllipse(QRectF(w * 0.35, h * 0.65, w * 0.9, h * 0.8));
    return img;
}

struct Setup {
    Fixture fx;
    FrmMainData* f;
    Setup() {
        Pictures::WriteAll(fx.pictureDir);
        ModHeader::UserLevel = "1";
        f = &Form<FrmMainData>();
    }
};

// The decoder of the strip's pictures, held by the test: each decode notes its file and the step
// it began at, then waits for a permit. It also points the desktop's thumbnail cache at a folder
// of its own. Declare it after the window's Setup: it opens itself before the window goes.
struct Gate {
    static inline QSemaphore permits{0};
    static inline QMutex lock;
    static inline QStringList started;
    static inline QList<int> startedAt;
    static inline std::atomic<int> step{0};
    static QImage decode(const QString& file, const QSize& box, bool enlarge) {
        {
            QMutexLocker l(&lock);
            started << QFileInfo(file).fileName();
            startedAt << step++;
        }
        permits.acquire();
        return QvPicture::Read(file, box, enlarge);
    }

    QTemporaryDir cache;
    QByteArray cacheBefore = qgetenv("XDG_CACHE_HOME");
    explicit Gate(bool open = false) {
        permits.acquire(permits.available());
        QMutexLocker l(&lock);
        started.clear();
        startedAt.clear();
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        Thumbnails::Decode = &decode;
        if (open) this->open();
    }
    ~Gate() {
        open();
        Thumbnails::Decode = &QvPicture::Read;
        qputenv("XDG_CACHE_HOME", cacheBefore);
    }
    void open() { permits.release(1 << 20); }
    static QStringList files() {
        QMutexLocker l(&lock);
        return started;
    }
    static int media(const QStringList& names, const QString& prefix) {
        return int(std::count_if(names.begin(), names.end(), [&](const QString& n) { return n.startsWith(prefix); }));
    }
};

QImage filled(QColor c) {
    QImage img(300, 200, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// n photos of one colour in the media folder, prefix1.jpg to prefixN.jpg, as media of a document.
std::vector<ThumRec> photos(const Setup& s, const QString& prefix, int n, QColor c) {
    std::vector<ThumRec> items;
    for (int k = 1; k <= n; ++k) {
        const QString name = QString("%1%2.jpg").arg(prefix).arg(k);
        filled(c).save(s.fx.mediaDir + name);
        items.push_back(item(k, "01", true, name));
    }
    return items;
}

bool inView(const FrmMainData& f, int k) {
    const QWidget* v = f.ImageThum[k];
    return QRect(v->mapTo(f.ThumArea, QPoint(0, 0)), v->size()).intersects(f.ThumArea->rect());
}

bool shows(const QvImageView* v, QColor c) {
    if (v->Pending()) return false;
    const QImage img = v->Image();
    if (img.isNull()) return false;
    const QColor at = img.pixelColor(img.width() / 2, img.height() / 2);
    return std::abs(at.red() - c.red()) < 40 && std::abs(at.green() - c.green()) < 40 && std::abs(at.blue() - c.blue()) < 40;
}

}  // namespace

class StripTest : public QObject {
    Q_OBJECT
private slots:
    void windowStartsWithTheHiddenTemplate() {
        Setup s;
        FrmMainData& f = *s.f;
        QCOMPARE(f.ThumCells(), 1);
        QVERIFY(f.Media[0] == nullptr && f.ImageThum[0] == nullptr);
        QVERIFY(f.Media[1]->isHidden());
        QCOMPARE(f.Media[1]->parentWidget(), f.ThumRow);
        QCOMPARE(twips(f.ThumRow), (QList<int>{-15, -15, 11805, 1725}));
        QCOMPARE(f.ImgtUpdate[1]->toolTip(), QString("Update Record Information"));
        QCOMPARE(f.ImgtUpdate[1]->pixmap().size(), QSize(16, 16));
        QVERIFY(normalLook(f, 1) || Colors::ForeColor(f.lblName[1]) == Colors::WindowText);
    }

    void geometry_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<QList<QPoint>>("cells");   // Left, Top in ThumRow, twips
        QTest::addColumn<int>("rowHeight");
        QTest::newRow("one") << 1 << QList<QPoint>{{0, 15}} << 1725;
        QTest::newRow("three") << 3 << QList<QPoint>{{0, 15}, {5745, 15}, {0, 1740}} << 3450;
        QTest::newRow("seven") << 7
                               << QList<QPoint>{{0, 15}, {5745, 15}, {0, 1740}, {5745, 1740}, {0, 3465}, {5745, 3465},
                                                {0, 5190}}
                               << 6900;
    }
    void geometry() {
        QFETCH(int, n);
        QFETCH(QList<QPoint>, cells);
        QFETCH(int, rowHeight);
        Setup s;
        FrmMainData& f = *s.f;
        show(f, 9);   // a fuller strip first: the refill must not keep its cells
        show(f, n);

        QCOMPARE(ModHeader::MediaCount, n);
        QCOMPARE(f.ThumCells(), n);
        QCOMPARE(twips(f.ThumRow)[3], rowHeight);
        for (int k = 1; k <= n; ++k) {
            QCOMPARE(twips(f.Media[k]), (QList<int>{cells[k - 1].x(), cells[k - 1].y(), 5745, 1725}));
            QCOMPARE(f.Media[k]->parentWidget(), f.ThumRow);
            QVERIFY(f.Media[k]->isVisibleTo(&f));
            QCOMPARE(f.Media[k]->property("Index").toInt(), k);
            // every control of the cell lies in it where the template's lies in cell 1
            const QList<QWidget*> mine{f.ImageThum[k], f.lblName[k], f.LblIndex[k], f.LblTitleThum[k],
                                       f.LbltTitleThum[k], f.LblDescThum[k], f.LbltDescThum[k], f.LblNoteThum[k],
                                       f.LbltNoteThum[k], f.ImgtUpdate[k]};
            const QList<QWidget*> template1{f.ImageThum[1], f.lblName[1], f.LblIndex[1], f.LblTitleThum[1],
                                            f.LbltTitleThum[1], f.LblDescThum[1], f.LbltDescThum[1], f.LblNoteThum[1],
                                            f.LbltNoteThum[1], f.ImgtUpdate[1]};
            for (int j = 0; j < mine.size(); ++j) {
                QCOMPARE(mine[j]->parentWidget(), f.Media[k]);
                QCOMPARE(mine[j]->objectName(), template1[j]->objectName());
                QCOMPARE(twips(mine[j]), twips(template1[j]));
                QCOMPARE(mine[j]->font(), template1[j]->font());
                QVERIFY(mine[j]->isVisibleTo(&f));
            }
            QCOMPARE(f.LblIndex[k]->text(), QString("Media No %1").arg(k));
            QCOMPARE(f.lblName[k]->text(), QString("media%1.txt").arg(k));
            QCOMPARE(f.LbltTitleThum[k]->text(), QString("TITLE %1").arg(k));
            QCOMPARE(f.LbltDescThum[k]->text(), QString("DESC %1").arg(k));
            QCOMPARE(f.LbltNoteThum[k]->text(), QString("NOTE %1").arg(k));
            QCOMPARE(f.LblTitleThum[k]->text(), QString("Title"));
            QCOMPARE(f.LblDescThum[k]->text(), QString("Desc"));
            QCOMPARE(f.LblNoteThum[k]->text(), QString("Note"));
            QCOMPARE(f.ImgtUpdate[k]->toolTip(), QString("Update Record Information"));
            QCOMPARE(Colors::BackColor(f.LblIndex[k]), 0xCCB391u);
            QCOMPARE(Colors::ForeColor(f.LblIndex[k]), 0xFFFFFFu);
            QCOMPARE(Colors::BackColor(f.Media[k]), 0xE0E0E0u);
            QCOMPARE(Colors::ForeColor(f.LbltNoteThum[k]), 0x404040u);
        }
        QCOMPARE(twips(f.ImageThum[n]), (QList<int>{75, 405, 1185, 1230}));
        QCOMPARE(twips(f.lblName[n]), (QList<int>{1785, 60, 3540, 300}));
        QCOMPARE(twips(f.LbltDescThum[n]), (QList<int>{1785, 750, 3885, 420}));
        QCOMPARE(twips(f.ImgtUpdate[n]), (QList<int>{5415, 75, 240, 240}));
    }

    void picture_data() {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("picture");   // "media:" + file in the media folder, or a picture folder name
        const QStringList kinds{"image", "video", "audio", "text", "html", "others"};
        for (int t = 1; t <= 6; ++t) {
            const QString type = QString("0%1").arg(t);
            QTest::addRow("folder %s", qPrintable(kinds[t - 1]))
                << true << type << "photo.jpg" << (t == 1 ? QString("media:photo.jpg") : kinds[t - 1] + ".jpg");
            QTest::addRow("stored %s", qPrintable(kinds[t - 1])) << false << type << "photo.jpg"
                                                                 << "binary " + kinds[t - 1] + ".jpg";
        }
        QTest::newRow("unknown type in the folder") << true << "07" << "photo.jpg" << "";
        QTest::newRow("unknown type stored") << false << "" << "photo.jpg" << "";
        // A name no file can have: the picture of its type, never a file beside the folder.
        QTest::newRow("folder image named by a path") << true << "01" << "../photo.jpg" << "image.jpg";
    }
    void picture() {
        QFETCH(bool, folder);
        QFETCH(QString, type);
        QFETCH(QString, name);
        QFETCH(QString, picture);
        Setup s;
        FrmMainData& f = *s.f;
        QVERIFY(landscape(640, 480).save(s.fx.mediaDir + "photo.jpg"));
        QVERIFY(landscape(64, 48).save(s.fx.home + "/photo.jpg"));
        // Each cell first shows another media's picture: a media without one must not keep it.
        show(f, {item(1, "01", true, "photo.jpg"), item(2, "01", true, "photo.jpg")});
        QVERIFY(!f.ImageThum[2]->Image().isNull());
        show(f, {item(1, type, folder, name), item(2, type, folder, name)});
        for (int k = 1; k <= 2; ++k) {
            QvImageView* view = f.ImageThum[k];
            if (picture.isEmpty()) {
                QCOMPARE(view->FileName(), QString());
                QVERIFY(view->Image().isNull());
                continue;
            }
            const QString file = picture.startsWith("media:") ? s.fx.mediaDir + picture.mid(6) : s.fx.pictureDir + picture;
            QCOMPARE(view->FileName(), file);
            QVERIFY(!view->Image().isNull());
            QVERIFY(view->Image().width() <= view->width() && view->Image().height() <= view->height());
        }
    }

    // A photo that cannot be shown (gone, not a picture, over the decoding budget) shows the
    // image type's picture, as a media without a picture of its own does.
    void unreadablePhotoShowsTypePicture_data() {
        QTest::addColumn<QByteArray>("bytes");   // null: no file
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not a picture") << QByteArray("plain text");
        QTest::newRow("progressive JPEG claiming 20000 x 20000") << HostileFiles::JpegClaiming(true, true, 20000, 20000);
        QTest::newRow("GIF larger screen than image") << HostileFiles::GifLargeScreen();
        // Found by fuzz runs: each within a small budget (a document of several took gigabytes).
        QTest::newRow("PNG text chunk claiming 2 GB") << HostileFiles::FixtureBytes("png-text-length-2GB.png");
        QTest::newRow("thumbnail-cache file found by the fuzz run") << HostileFiles::FixtureBytes("thumbcache-found.png");
        QTest::newRow("EXIF thumbnail claiming 7000 x 7000, progressive")
            << HostileFiles::FixtureBytes("exif-thumbnail-progressive-7000.jpg");
        // Files that once cost gigabytes or seconds a decode: their helper pays, or is killed.
        for (const char* name : {"ico-png-text-length-2GB.ico", "cur-png-text-length-2GB.cur", "ico-png-rgba-8000.ico",
                                 "jpeg-progressive-12000-garbage-byte.jpg", "jpeg-progressive-12000-1001-comments.jpg",
                                 "png-rgba-8000-interlaced.png", "tiff-rgb-deflate-7000.tif", "png-70000-text-chunks.png"})
            QTest::newRow(name) << HostileFiles::FixtureBytes(name);
    }
    void unreadablePhotoShowsTypePicture() {
        QFETCH(QByteArray, bytes);
        Setup s;
        FrmMainData& f = *s.f;
        if (!bytes.isNull()) writeFile(s.fx.mediaDir + "photo.jpg", bytes);
        PeakHeap::Start();
        QVERIFY(ProcessPeak::Reset());
        show(f, {item(1, "01", true, "photo.jpg")});
        // The file's header is read with its picture, off the window's thread.
        QTRY_VERIFY_WITH_TIMEOUT(!f.StripLoading(), 60'000);
        QvImageView* view = f.ImageThum[1];
        const QImage shown = view->Image();
        QVERIFY2(PeakHeap::Peak() < HostileFiles::BudgetBytes, qPrintable(QString::number(PeakHeap::Peak())));
        QVERIFY2(ProcessPeak::Growth() < HostileFiles::BudgetBytes, qPrintable(QString::number(ProcessPeak::Growth())));
        if (view->FileName() == s.fx.mediaDir + "photo.jpg") {
            // Only a picture that decodes within its cell may stay (the GIF's one pixel).
            QVERIFY(!shown.isNull());
            QVERIFY(shown.width() <= view->width() && shown.height() <= view->height());
        } else {
            QCOMPARE(view->FileName(), s.fx.pictureDir + "image.jpg");
            QVERIFY(!shown.isNull());
        }
    }

    // A picture helper that cannot start, cannot confine itself, or runs with its filter only: the
    // strip finishes with the type's pictures where no helper answered, the error log has one row
    // for the run naming the helper's program and how (shown twice, many starts tried), and no
    // file is blamed or remembered.
    void helperCannotStart_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("how");
        QTest::newRow("exits before it is ready") << "exit 7" << 482 << "exit status 7";
        QTest::newRow("killed before it is ready") << "kill -KILL $$" << 482 << "signal 9";
        QTest::newRow("cannot confine itself") << "exit 5" << 483 << "confine";
        QTest::newRow("filter only") << "printf 'QVPY\\000\\000\\000\\000\\001\\000\\000\\000'; head -c 20 >/dev/null"
                                     << 484 << "pictures run with the filter only";
    }
    void helperCannotStart() {
        QFETCH(QString, script);
        QFETCH(int, number);
        QFETCH(QString, how);
        Setup s;
        FrmMainData& f = *s.f;
        QTemporaryDir bin;
        const QString program = bin.filePath("quorvane-picture");
        {
            QFile helper(program);
            QVERIFY(helper.open(QIODevice::WriteOnly));
            helper.write("#!/bin/sh\n" + script.toUtf8() + "\n");
        }
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        const QByteArray before = qgetenv("QV_PICTURE_HELPER");
        qputenv("QV_PICTURE_HELPER", program.toLocal8Bit());
        PictureHelpers::Stop();
        PictureHelpers::SetTestBounds({.retryFirstMs = 1});
        const std::vector<ThumRec> items = photos(s, "red", 3, Qt::red);
        for (int showing = 0; showing < 2; ++showing) {
            show(f, items);
            QTRY_VERIFY_WITH_TIMEOUT(!f.StripLoading(), 60'000);
        }
        // The program back before the stop: a request still on its way (the cells' type pictures
        // are shown through helpers too) starts the real one, and one that began before the stop
        // tells nothing after it.
        qputenv("QV_PICTURE_HELPER", before);
        PictureHelpers::SetTestBounds({});
        PictureHelpers::Stop();
        for (int k = 1; k <= 3; ++k) {
            QCOMPARE(f.ImageThum[k]->FileName(), s.fx.pictureDir + "image.jpg");
            QVERIFY(!PictureHelpers::Remembered(s.fx.mediaDir + items[size_t(k - 1)].FileWithExt));
        }
        QVERIFY(PictureHelpers::Starts() > 1);
        QCOMPARE(sqlValue("SELECT COUNT(*) FROM TabErrLog").toInt(), 1);
        QCOMPARE(sqlValue("SELECT ErrNo FROM TabErrLog").toInt(), number);
        const QString text = sqlValue("SELECT ErrDesc FROM TabErrLog").toString();
        QVERIFY2(text.contains(program) && text.contains(how), qPrintable(text));
    }

    // At login no picture helper starts while the catalogue is built: one spare for the window's
    // pictures starts once its first frame is on the screen, none for the strip; the strip's
    // start at its first request, never more at once than its decoding threads, and none is left
    // once its requests are served.
    void helpersStartAfterTheFirstFrame() {
        Fixture fx;
        Pictures::WriteAll(fx.pictureDir);
        addUser("nora", "Secret1", "1", "NORA BINTI ALI", "NO01-01-2614");
        PictureHelpers::Stop();
        const int starts = PictureHelpers::Starts();
        Process::setHandler([](int) {});
        TestDialogs dlg;
        TestModal modal;
        FrmLogin& login = Form<FrmLogin>();
        login.Text1->setText("nora");
        login.Text2->setText("Secret1");
        int beforeFrame = -1, stripAtLogin = -1, stripForCells = -1, stripWanted = -1, stripAfter = -1;
        modal.onShow<FrmMainData>([&](FrmMainData& m) {
            // Built, not yet shown: a start asked for now would be on its way within this pause.
            QTest::qWait(500);
            beforeFrame = PictureHelpers::Starts() - starts;
            m.setWindowState(Qt::WindowNoState);
            m.resize(1280, 800);
            m.show();
            QVERIFY(QTest::qWaitForWindowExposed(&m));
            QVERIFY(QTest::qWaitFor([&] { return PictureHelpers::Starts() > starts; }, 60000));
            QTest::qWait(500);
            stripAtLogin = PictureHelpers::StripHelpers();
            ModHeader::UserLevel = "1";
            std::vector<ThumRec> items;
            for (int k = 1; k <= 12; ++k) {
                const QString name = QString("photo%1.jpg").arg(k);
                filled(Qt::red).save(fx.mediaDir + name);
                items.push_back(item(k, "01", true, name));
            }
            // The most strip helpers running at once while the strip is built.
            int peak = 0;
            QTimer sampler;
            sampler.setInterval(5);
            QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, PictureHelpers::StripHelpers()); });
            sampler.start();
            show(m, items);
            int cells = 0;
            for (int k = 1; k <= std::min(int(items.size()), m.ThumCells()); ++k) cells += inView(m, k) ? 1 : 0;
            QVERIFY(QTest::qWaitFor([&] { return !m.StripLoading(); }, 60000));
            sampler.stop();
            stripWanted = std::min(cells, PictureHelpers::DecodingThreads());
            stripForCells = peak;
            // Every request served: no spare is left for requests that will not come.
            QVERIFY(QTest::qWaitFor([&] { return PictureHelpers::StripHelpers() == 0; }, 60000));
            QTest::qWait(300);
            stripAfter = PictureHelpers::StripHelpers();
            m.close();
        });
        login.LblEnter_Click();
        Process::setHandler(nullptr);
        PictureHelpers::Stop();
        QCOMPARE(beforeFrame, 0);
        QCOMPARE(stripAtLogin, 0);
        QVERIFY(stripWanted > 0);
        // One helper per decoding thread at most, spares included.
        QVERIFY2(stripForCells > 0 && stripForCells <= PictureHelpers::DecodingThreads(), qPrintable(QString::number(stripForCells)));
        QCOMPARE(stripAfter, 0);
    }

    // A helper that is granted a share of the memory and then drips its answer holds that share
    // for the grant's bound at most: meanwhile the strip's photos and a picture asked on a worker
    // at the window's priority show from other helpers, and after that one hold the file is
    // remembered, with one row in the error log.
    void helperHoldingMemory() {
        Setup s;
        FrmMainData& f = *s.f;
        const QString hostile = s.fx.mediaDir + "hoards.png";
        filled(Qt::green).save(hostile);
        const QString sound = s.fx.mediaDir + "sound.png";
        filled(Qt::blue).save(sound);
        const std::vector<ThumRec> items = photos(s, "red", 2, Qt::red);
        // The helper of the next start holds; every other is the real one.
        const QByteArray real = qgetenv("QV_PICTURE_HELPER");
        QTemporaryDir bin;
        const QString program = bin.filePath("quorvane-picture");
        QByteArray stage("QVPS");
        const qint32 side = 7700;
        const quint32 need = quint32(PictureHelpers::GrantMaxMB());
        stage.append(reinterpret_cast<const char*>(&side), 4).append(reinterpret_cast<const char*>(&side), 4);
        stage.append(reinterpret_cast<const char*>(&need), 4);
        QString stageText;
        for (char c : stage) stageText += '\\' + QString::number(uchar(c), 8).rightJustified(3, '0');
        {
            QFile helper(program);
            QVERIFY(helper.open(QIODevice::WriteOnly));
            helper.write(("#!/bin/sh\n"
                          "if [ \"$6\" != \"$QV_TEST_HOLDING_START\" ]; then exec '" + QString::fromLocal8Bit(real) + "' \"$@\"; fi\n"
                          "printf 'QVPY\\000\\000\\000\\000\\000\\000\\000\\000'; head -c 20 >/dev/null; printf '" + stageText + "'\n"
                          "head -c 8 >/dev/null\n"
                          "while :; do printf 'A'; sleep 1; i=0; while [ $i -lt 20000 ]; do i=$((i + 1)); done; done\n")
                             .toUtf8());
        }
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        PictureHelpers::Stop();
        PictureHelpers::SetTestBounds({.grantWallMs = 20000});
        qputenv("QV_TEST_HOLDING_START", QByteArray::number(PictureHelpers::Starts() + 1));
        qputenv("QV_PICTURE_HELPER", program.toLocal8Bit());
        std::atomic<bool> held{false};
        std::thread holding([&] {
            QvPicture::Read(hostile, QSize(100, 100), false);
            held = true;
        });
        const struct Restored {
            std::thread& holding;
            QByteArray real;
            ~Restored() {
                if (holding.joinable()) holding.join();
                qputenv("QV_PICTURE_HELPER", real);
                qunsetenv("QV_TEST_HOLDING_START");
                PictureHelpers::SetTestBounds({});
                PictureHelpers::Stop();
            }
        } restored{holding, real};
        QVERIFY(QTest::qWaitFor([&] { return PictureHelpers::MemoryHeldMB() >= int(need); }, 60000));
        // Meanwhile: a strip worker's pictures and a window-priority worker's.
        show(f, items);
        QImage fromWorker;
        std::thread worker([&] { fromWorker = QvPicture::Read(sound, QSize(100, 100), false); });
        worker.join();
        QVERIFY(QTest::qWaitFor([&] { return !f.StripLoading(); }, 60000));
        QVERIFY(!held);
        QVERIFY(shows(f.ImageThum[1], Qt::red));
        QVERIFY(shows(f.ImageThum[2], Qt::red));
        QCOMPARE(fromWorker.size(), QvPicture::FitSize(QSize(300, 200), QSize(100, 100), false));
        QCOMPARE(fromWorker.pixelColor(50, 30), QColor(Qt::blue));
        holding.join();
        QVERIFY(PictureHelpers::Remembered(hostile));
        QCOMPARE(PictureHelpers::MemoryHeldMB(), 0);
        QVERIFY(QvPicture::Read(hostile, QSize(100, 100), false).isNull());
        QCOMPARE(sqlValue("SELECT COUNT(*) FROM TabErrLog").toInt(), 1);
        QCOMPARE(sqlValue("SELECT ErrNo FROM TabErrLog").toInt(), 481);
        const QString text = sqlValue("SELECT ErrDesc FROM TabErrLog").toString();
        QVERIFY2(text.contains(hostile) && text.contains(QString::number(need) + " MB"), qPrintable(text));
    }

    // A picture helper that aborts, or is killed, in the middle of a cell's decode: the strip
    // finishes, that cell shows the type's picture, the error log has one row naming the file,
    // and the next document's strip is shown as usual.
    void helperEndsMidDecode_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("aborts") << "abort";
        QTest::newRow("killed") << "kill";
    }
    void helperEndsMidDecode() {
        QFETCH(QString, fault);
        Setup s;
        FrmMainData& f = *s.f;
        QTemporaryDir cache;   // the production path, cache and all, in a cache of its own
        const QByteArray cacheBefore = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        std::vector<ThumRec> items = photos(s, "red", 3, Qt::red);
        filled(Qt::green).save(s.fx.mediaDir + "victim.jpg");
        items[1] = item(2, "01", true, "victim.jpg");
        qputenv("QV_PICTURE_HELPER_FAULT", (fault + ":victim.jpg").toLatin1());
        PictureHelpers::Stop();   // helpers started from now on carry the fault
        show(f, items);
        QTRY_VERIFY_WITH_TIMEOUT(!f.StripLoading(), 60'000);
        qunsetenv("QV_PICTURE_HELPER_FAULT");
        QVERIFY(shows(f.ImageThum[1], Qt::red));
        QVERIFY(shows(f.ImageThum[3], Qt::red));
        QCOMPARE(f.ImageThum[2]->FileName(), s.fx.pictureDir + "image.jpg");
        QVERIFY(!f.ImageThum[2]->Image().isNull());
        QCOMPARE(sqlValue("SELECT COUNT(*) FROM TabErrLog WHERE ErrNo = 481").toInt(), 1);
        QVERIFY(sqlValue("SELECT ErrDesc FROM TabErrLog WHERE ErrNo = 481").toString().contains(s.fx.mediaDir + "victim.jpg"));

        show(f, photos(s, "blue", 3, Qt::blue));
        QTRY_VERIFY_WITH_TIMEOUT(!f.StripLoading(), 60'000);
        for (int k = 1; k <= 3; ++k) QVERIFY(shows(f.ImageThum[k], Qt::blue));
        // The same document again: the file that cost a helper is not tried again.
        show(f, items);
        QTRY_VERIFY_WITH_TIMEOUT(!f.StripLoading(), 60'000);
        QCOMPARE(f.ImageThum[2]->FileName(), s.fx.pictureDir + "image.jpg");
        QCOMPARE(sqlValue("SELECT COUNT(*) FROM TabErrLog WHERE ErrNo = 481").toInt(), 1);
        PictureHelpers::Stop();
        qputenv("XDG_CACHE_HOME", cacheBefore);
    }

    void scrolling_data() {
        QTest::addColumn<bool>("normal");
        QTest::addColumn<int>("n");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("max");
        QTest::newRow("normal, 6: three rows fit") << true << 6 << false << 5175 - 5250;
        QTest::newRow("normal, 7") << true << 7 << true << 1650;
        QTest::newRow("normal, 8") << true << 8 << true << 1650;
        QTest::newRow("enlarged, 10: five rows fit") << false << 10 << false << 8625 - 9330;
        QTest::newRow("enlarged, 11") << false << 11 << true << 1020;
        QTest::newRow("enlarged, 12") << false << 12 << true << 1020;
    }
    void scrolling() {
        QFETCH(bool, normal);
        QFETCH(int, n);
        QFETCH(bool, enabled);
        QFETCH(int, max);
        Setup s;
        FrmMainData& f = *s.f;
        f.SetThumLayout(normal);
        show(f, n);
        QCOMPARE(f.VScr->Min(), 0);
        QCOMPARE(f.VScr->Max(), max);
        QCOMPARE(f.VScr->Enabled(), enabled);
        QCOMPARE(f.VScr->Value(), 0);
        QCOMPARE(twipsTop(f.ThumRow), 0);
        if (!enabled) return;
        // The row follows the bar: to its end, where the last row's bottom meets the viewport's.
        f.VScr->setValue(max);
        QCOMPARE(twipsTop(f.ThumRow), -max);
        QCOMPARE(twipsTop(f.ThumRow) + twips(f.ThumRow)[3], twips(f.ThumArea)[3]);
        // A drag of the user's moves it too.
        QScrollBar* bar = f.VScr->widget();
        bar->setSliderDown(true);
        bar->setSliderPosition((bar->minimum() + bar->maximum()) / 2);
        QVERIFY(f.VScr->Value() > 0 && f.VScr->Value() < max);
        QCOMPARE(twipsTop(f.ThumRow), -Twips::toPixels(f.VScr->Value()) * 15);
        bar->setSliderDown(false);
    }

    // The wheel over any part of the strip moves it as over its bar: a card's picture, name and
    // boxes, the template's and a copy's alike, and the row between the cards.
    void wheelOverTheStrip() {
        Setup s;
        FrmMainData& f = *s.f;
        show(f, 12);
        QTRY_COMPARE(f.ThumCells(), 12);
        QVERIFY(f.VScr->Enabled());
        auto turned = [&](QWidget* over, int clicks) {
            f.VScr->setValue(0);
            turnWheel(over, clicks);
            return f.VScr->Value();
        };
        const int one = turned(f.VScr->widget(), 1), three = turned(f.VScr->widget(), 3);
        QVERIFY(one > 0 && three > one);
        for (int k : {1, 12}) {
            const QList<QWidget*> parts{f.ImageThum[k], f.LbltTitleThum[k], f.LbltDescThum[k], f.LbltNoteThum[k],
                                        f.lblName[k], f.LblTitleThum[k], f.Media[k]};
            for (QWidget* w : parts) {
                QCOMPARE(turned(w, 1), one);
                QCOMPARE(turned(w, 3), three);
                QCOMPARE(twipsTop(f.ThumRow), -Twips::toPixels(three) * 15);
            }
        }
        QCOMPARE(turned(f.ThumRow, 1), one);
        // Back up, to the top and no further.
        f.VScr->setValue(one);
        turnWheel(f.ImageThum[12], -3);
        QCOMPARE(f.VScr->Value(), 0);
        QCOMPARE(twipsTop(f.ThumRow), 0);
    }

    void layouts_data() {
        QTest::addColumn<bool>("normal");
        QTest::addColumn<QList<int>>("vscr");
        QTest::addColumn<QList<int>>("area");
        QTest::addColumn<QList<int>>("picture2");
        QTest::addColumn<int>("header");
        QTest::newRow("normal") << true << QList<int>{15000, 5130, 285, 5220} << QList<int>{-15, -15, 11715, 5250}
                                << QList<int>{3510, 5115, 11760, 5250} << 9000;
        QTest::newRow("enlarged") << false << QList<int>{15000, 1050, 285, 9300} << QList<int>{-15, -15, 11715, 9330}
                                  << QList<int>{3510, 1035, 11775, 9330} << 11340;
    }
    void layouts() {
        QFETCH(bool, normal);
        QFETCH(QList<int>, vscr);
        QFETCH(QList<int>, area);
        QFETCH(QList<int>, picture2);
        QFETCH(int, header);
        Setup s;
        FrmMainData& f = *s.f;
        f.SetThumLayout(!normal);
        f.SetThumLayout(normal);
        QCOMPARE(twips(f.VScr), vscr);
        QCOMPARE(twips(f.ThumArea), area);
        QCOMPARE(twips(f.Picture2), picture2);
        QCOMPARE(twips(f.LblHeader)[2], header);
        QCOMPARE(f.Image1->isHidden(), !normal);
        QCOMPARE(ModHeader::ThumNormalLayout, normal);
    }

    // Eight cells scrolled to the end, then the enlarged layout: all four rows fit, the bar is
    // off, and the row is back at its top rather than showing from its second row on.
    void layoutSwitchBringsTheRowBack() {
        Setup s;
        FrmMainData& f = *s.f;
        show(f, 8);
        f.VScr->setValue(1650);
        QCOMPARE(twipsTop(f.ThumRow), -1650);
        f.SetThumLayout(false);
        QVERIFY(!f.VScr->Enabled());
        QCOMPARE(twipsTop(f.ThumRow), 0);
        f.SetThumLayout(true);
        QVERIFY(f.VScr->Enabled());
        QCOMPARE(f.VScr->Value(), 0);
        QCOMPARE(twipsTop(f.ThumRow), 0);
        QCOMPARE(f.ThumCells(), 8);   // the cells keep their size and place in both
        QCOMPARE(twips(f.Media[8]), (QList<int>{5745, 5190, 5745, 1725}));
    }

    void emptying() {
        Setup s;
        FrmMainData& f = *s.f;
        show(f, 5);
        QList<QPointer<QFrame>> built;
        for (int k = 2; k <= 5; ++k) built << f.Media[k];
        f.ClearThumCUT();
        QCOMPARE(f.ThumCells(), 1);
        QVERIFY(f.Media[1]->isHidden());
        for (QWidget* w : {static_cast<QWidget*>(f.lblName[1]), static_cast<QWidget*>(f.LbltNoteThum[1]),
                           static_cast<QWidget*>(f.ImgtUpdate[1])})
            QVERIFY(w->isHidden());
        QCOMPARE(twips(f.ThumRow)[3], 1725);
        QCOMPARE(ModHeader::MediaCount, 5);   // the callers reset it
        QCOMPARE(f.ThumRow->findChildren<QFrame*>("Media", Qt::FindDirectChildrenOnly).size(), 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QPointer<QFrame>& p : built) QVERIFY(p.isNull());

        // a refill works, and a count beyond the cells built empties what exists without harm
        show(f, 3);
        QCOMPARE(f.ThumCells(), 3);
        QCOMPARE(f.LblIndex[3]->text(), QString("Media No 3"));
        ModHeader::MediaCount = 150;
        f.ClearThumCUT();
        QCOMPARE(f.ThumCells(), 1);
        // a caller that reset the count first still gets every built cell removed
        show(f, 4);
        ModHeader::MediaCount = 0;
        f.ClearThumCUT();
        QCOMPARE(f.ThumCells(), 1);
        QVERIFY(f.Media[1]->isHidden());
        // and the module's name reaches the same strip
        show(f, 2);
        ModCUT::ClearThumCUT();
        QCOMPARE(f.ThumCells(), 1);
    }

    void clearColor_data() {
        QTest::addColumn<QString>("label3");
        QTest::addColumn<bool>("reset");
        QTest::newRow("empty caption: nothing") << "" << false;
        QTest::newRow("the cells shown") << "3" << true;
        QTest::newRow("more media than cells") << "150" << true;
    }
    void clearColor() {
        QFETCH(QString, label3);
        QFETCH(bool, reset);
        Setup s;
        FrmMainData& f = *s.f;
        show(f, 3);
        select(f, 2);
        f.Label3->setText(label3);
        f.ClearColor();
        QCOMPARE(normalLook(f, 2), reset);
        QVERIFY(normalLook(f, 3) || !reset);
    }

    void clearData() {
        Setup s;
        FrmMainData& f = *s.f;
        for (QLineEdit* t : {f.TxtTitle, f.TxtNoRuj, f.TxtBil, f.TxtTindakan, f.TxtTarikhTerima, f.TxtDrpd, f.TxtKpd,
                             f.LstType, f.TxtDateCatalog, f.TxtDate, f.TxtUserCatalog})
            t->setText("X");
        f.TxtDesc->setPlainText("X");
        for (const char* t : {"LETTER", "MEMO"}) f.CmbSource->AddItem(t);
        for (const char* t : {"S01", "S02"}) f.LstSourceId->AddItem(t);
        f.CmbSource->setListIndex(1);
        f.LstSourceId->setListIndex(1);
        f.ChkPublic->setChecked(true);
        f.LblHeader->setText("DOC-1");

        ModCUT::ClearDataCUT();

        for (QLineEdit* t : {f.TxtTitle, f.TxtNoRuj, f.TxtBil, f.TxtTindakan, f.TxtTarikhTerima, f.TxtDrpd, f.TxtKpd,
                             f.LstType, f.TxtDateCatalog, f.TxtDate, f.TxtUserCatalog})
            QCOMPARE(t->text(), QString());
        QCOMPARE(f.TxtDesc->toPlainText(), QString());
        QCOMPARE(f.CmbSource->Text(), QString());
        QVERIFY(!f.ChkPublic->isChecked());
        QCOMPARE(f.LblHeader->text(), QString("DOC-1"));
        QCOMPARE(f.LstSourceId->ListIndex(), 1);
    }

    // Pictures of a strip of mixed media in both layouts, to look at.
    void reviewPictures() {
        Setup s;
        FrmMainData& f = *s.f;
        QVERIFY(landscape(1200, 800).save(s.fx.mediaDir + "harbour.jpg"));
        QVERIFY(landscape(600, 900).save(s.fx.mediaDir + "portrait.jpg"));
        ModHeader::ServerMediaPath = s.fx.mediaDir;
        std::vector<ThumRec> items{item(1, "01", true, "harbour.jpg"),       item(2, "01", false, "scan-0001.jpg"),
                                   item(3, "02", true, "meeting.mp4"),       item(4, "03", false, "interview.mp3"),
                                   item(5, "04", true, "minutes.txt"),       item(6, "05", false, "notice.html"),
                                   item(7, "06", true, "budget.xlsx"),       item(8, "01", true, "portrait.jpg"),
                                   item(9, "06", false, "contract.pdf")};
        items[0].Title = "HARBOUR AT DAWN";
        items[0].tDesc = "VIEW FROM THE NORTH PIER";
        f.LblHeader->setText("QV/000123");
        show(f, items);
        f.Label3->setText("9");
        select(f, 3);
        // The pictures are made off the window's thread: the picture is taken once all are in.
        QTRY_VERIFY_WITH_TIMEOUT(!f.StripLoading(), 60'000);
        QVERIFY(QDir().mkpath(QV_REVIEW_DIR));
        const QImage shot = f.grab().toImage();
        QVERIFY(shot.save(QV_REVIEW_DIR "/Strip_normal.png"));
        // The selected cell is highlighted, the first is not, and the harbour photo is drawn in
        // the first cell's picture.
        const QPoint corner(2, f.Media[1]->height() - 3);
        QCOMPARE(ColorAt(shot, &f, f.Media[3], corner), QColor(228, 218, 143));
        QCOMPARE(ColorAt(shot, &f, f.Media[1], corner), QColor(224, 224, 224));
        QVERIFY(DrawsSomething(shot, QRect(f.ImageThum[1]->mapTo(&f, QPoint(0, 0)), f.ImageThum[1]->size())));
        f.SetThumLayout(false);
        QVERIFY(f.grab().save(QV_REVIEW_DIR "/Strip_enlarged.png"));
        f.ClearColor();
        QVERIFY(normalLook(f, 3));
    }

    // A document of photographs opened from the tree, as a user opens it: once the strip has
    // loaded, every cell shows its own photograph (each of another colour).
    void documentOfPhotosFromTheTree() {
        Fixture fx;
        Gate gate(true);
        Pictures::WriteAll(fx.pictureDir);
        ModHeader::UserLevel = "1";
        sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES ('C01', 'Photographs', 0, 'U1'), "
            "('C0100000001', 'QV/PHOTO-1', 1, 'U1')");
        sql("INSERT INTO TabMain (SerialNo, Title, UserInsert, Allow2Public, CatId, TvIdx) "
            "VALUES ('QV/PHOTO-1', 'OPEN DAY', 'U1', 1, 'C01', '00000001')");
        QList<QColor> colours;
        for (int k = 1; k <= 6; ++k) {
            colours << QColor::fromHsv(k * 55, 200, 220);
            const QString name = QString("day%1.jpg").arg(k);
            QVERIFY(filled(colours.last()).save(fx.mediaDir + name));
            sql("INSERT INTO TabSerialNo (SerialNo, tIndex, FileWithExt, Folder, MediaiD, Title) VALUES (?, ?, ?, 1, '01', ?)",
                {"QV/PHOTO-1", QString::number(k), name, QString("PHOTO %1").arg(k)});
        }
        FrmMainData& f = Form<FrmMainData>();
        f.show();
        QSignalSpy loaded(&f, &FrmMainData::StripLoaded);
        f.TreeView_NodeClick(f.TreeView->Node("C0100000001"));
        QCOMPARE(f.LblHeader->text(), QString("QV/PHOTO-1"));
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 60'000);
        QCOMPARE(f.Label3->text(), QString("6"));
        QVERIFY(f.ProgBar->isHidden());
        const QImage shot = f.grab().toImage();
        QVERIFY(QDir().mkpath(QV_REVIEW_DIR));
        QVERIFY(shot.save(QV_REVIEW_DIR "/Strip_document.png"));
        for (int k = 1; k <= 6; ++k) {
            const QvImageView* v = f.ImageThum[k];
            const QColor at = ColorAt(shot, &f, v, v->rect().center());
            QVERIFY2(std::abs(at.hue() - colours[k - 1].hue()) < 10, qPrintable(QString::number(k)));
        }
    }

    // While the decoder is held, only cells in view have begun; the others begin once every cell
    // in view shows its picture.
    void cellsInViewFirst() {
        Setup s;
        FrmMainData& f = *s.f;
        Gate gate;
        ModHeader::ServerMediaPath = s.fx.mediaDir;
        const std::vector<ThumRec> items = photos(s, "photo", 12, Qt::red);
        int visibleDoneAt = -1;
        bool allShownThen = false;
        QList<int> visible;
        connect(f.StripPictures, &QvThumbLoader::VisibleDone, &f, [&] {
            visibleDoneAt = Gate::step++;
            allShownThen = std::all_of(visible.begin(), visible.end(), [&](int k) { return shows(f.ImageThum[k], Qt::red); });
        });
        show(f, items);
        // The cells out of view are built from the event loop, whether or not a picture is made.
        QTRY_COMPARE(f.ThumCells(), 12);
        for (int k = 1; k <= 12; ++k)
            if (inView(f, k)) visible << k;
        QVERIFY(visible.size() >= 2 && visible.size() < 12);
        QTRY_VERIFY(!Gate::files().isEmpty());
        QTest::qWait(100);
        for (const QString& name : Gate::files()) QVERIFY2(visible.contains(name.mid(5).chopped(4).toInt()), qPrintable(name));
        QVERIFY(f.StripLoading());

        QSignalSpy loaded(&f, &FrmMainData::StripLoaded);
        gate.open();
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 60'000);
        QVERIFY(!f.StripLoading());
        QVERIFY(allShownThen);
        const QStringList started = Gate::files();
        QCOMPARE(started.size(), 12);
        for (int i = 0; i < started.size(); ++i) {
            const int k = started[i].mid(5).chopped(4).toInt();
            QCOMPARE(visible.contains(k), Gate::startedAt[i] < visibleDoneAt);
        }
        for (int k = 1; k <= 12; ++k) QVERIFY(shows(f.ImageThum[k], Qt::red));
    }

    // Another document is shown while the pictures of the first are still being made: whatever
    // arrives late for the first is dropped.
    void switchingDocumentsMidLoad_data() {
        QTest::addColumn<bool>("inViewDone");
        QTest::addColumn<int>("next");
        QTest::newRow("cells in view pending, fewer cells") << false << 3;
        QTest::newRow("cells in view pending, as many cells") << false << 12;
        QTest::newRow("hidden cells pending") << true << 5;
    }
    void switchingDocumentsMidLoad() {
        QFETCH(bool, inViewDone);
        QFETCH(int, next);
        Setup s;
        FrmMainData& f = *s.f;
        Gate gate;
        ModHeader::ServerMediaPath = s.fx.mediaDir;
        const std::vector<ThumRec> first = photos(s, "old", 12, Qt::red);
        const std::vector<ThumRec> second = photos(s, "new", next, Qt::blue);
        show(f, first);
        QTRY_VERIFY(!Gate::files().isEmpty());
        if (inViewDone) {
            QSignalSpy inView(f.StripPictures, &QvThumbLoader::VisibleDone);
            Gate::permits.release(12);
            QTRY_COMPARE_WITH_TIMEOUT(inView.count(), 1, 60'000);
            QTRY_VERIFY(Gate::media(Gate::files(), "old") > 0);
        }
        show(f, second);
        gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(!f.StripLoading(), 60'000);
        // Every decode of the first document has ended and its result was handed on.
        QTest::qWait(200);
        QCoreApplication::processEvents();
        QVERIFY(Gate::media(Gate::files(), "old") > 0);
        QCOMPARE(f.ThumCells(), std::max(next, 1));
        for (int k = 1; k <= next; ++k) {
            QCOMPARE(f.ImageThum[k]->FileName(), s.fx.mediaDir + QString("new%1.jpg").arg(k));
            QVERIFY2(shows(f.ImageThum[k], Qt::blue), qPrintable(QString::number(k)));
        }
    }

    // The window handles its events while the pictures are still being made.
    void windowStaysResponsive() {
        Setup s;
        FrmMainData& f = *s.f;
        Gate gate;
        ModHeader::ServerMediaPath = s.fx.mediaDir;
        QSignalSpy loaded(&f, &FrmMainData::StripLoaded);
        show(f, photos(s, "photo", 8, Qt::red));
        bool handled = false;
        QTimer::singleShot(0, &f, [&] { handled = true; });
        QTRY_VERIFY(handled);
        QVERIFY(f.StripLoading());
        QCOMPARE(loaded.count(), 0);
        gate.open();
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 60'000);
    }

    // A document of many photographs opened from the tree while every picture is held back: the
    // click returns with the cells in view built and the row as tall as all cells make it; the
    // others are built a few at a time, the window handling its events between batches (an event
    // posted at the click's return runs before the last cell exists). Once the pictures come,
    // every cell shows its own media in order, the bar stands at its end and was not painted
    // for every row.
    void showingAnswersEventsBetweenBatches() {
        Fixture fx;
        Gate gate;
        Pictures::WriteAll(fx.pictureDir);
        ModHeader::UserLevel = "1";
        constexpr int n = 40;
        sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES ('C01', 'Photographs', 0, 'U1'), "
            "('C0100000001', 'QV/PHOTO-1', 1, 'U1')");
        sql("INSERT INTO TabMain (SerialNo, Title, UserInsert, Allow2Public, CatId, TvIdx) "
            "VALUES ('QV/PHOTO-1', 'OPEN DAY', 'U1', 1, 'C01', '00000001')");
        const auto colour = [](int k) { return QColor::fromHsv(k * 8, 230, 230); };
        for (int k = 1; k <= n; ++k) {
            const QString name = QString("day%1.jpg").arg(k);
            QVERIFY(filled(colour(k)).save(fx.mediaDir + name));
            sql("INSERT INTO TabSerialNo (SerialNo, tIndex, FileWithExt, Folder, MediaiD, Title) VALUES (?, ?, ?, 1, '01', ?)",
                {"QV/PHOTO-1", QString::number(k), name, QString("PHOTO %1").arg(k)});
        }
        FrmMainData& f = Form<FrmMainData>();
        f.show();
        QCoreApplication::processEvents();

        // The bar's paints, and the cells that exist each time the event loop comes round.
        struct Counter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                paints += e->type() == QEvent::Paint;
                return false;
            }
        } barPaints;
        f.ProgBar->installEventFilter(&barPaints);
        QList<int> cellsAtTurn;
        QTimer turns;
        turns.setInterval(0);
        connect(&turns, &QTimer::timeout, &f, [&] { cellsAtTurn << f.ThumCells(); });
        QSignalSpy loaded(&f, &FrmMainData::StripLoaded);

        f.TreeView_NodeClick(f.TreeView->Node("C0100000001"));
        const int built = f.ThumCells();
        QVERIFY2(built >= 6 && built < n, qPrintable(QString::number(built)));
        QCOMPARE(twips(f.ThumRow)[3], n / 2 * 1725);
        QVERIFY(f.VScr->Enabled());
        int cellsWhenPostedRan = -1;
        QTimer::singleShot(0, &f, [&] { cellsWhenPostedRan = f.ThumCells(); });
        turns.start();
        // Generous: the machine may be busy; what counts is the turns seen meanwhile.
        QTRY_COMPARE_WITH_TIMEOUT(f.ThumCells(), n, 60000);
        turns.stop();
        QVERIFY2(cellsWhenPostedRan >= built && cellsWhenPostedRan < n, qPrintable(QString::number(cellsWhenPostedRan)));
        // No turn of the loop came after more than a batch of cells: the window's thread is
        // never away from its events for long.
        cellsAtTurn.prepend(built);
        for (int i = 1; i < cellsAtTurn.size(); ++i)
            QVERIFY2(cellsAtTurn[i] - cellsAtTurn[i - 1] <= 8, qPrintable(QString::number(i)));
        QVERIFY(f.StripLoading());
        QCOMPARE(loaded.count(), 0);

        gate.open();
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 60000);
        QVERIFY(!f.StripLoading());
        QCOMPARE(f.Label3->text(), QString::number(n));
        QCOMPARE(ModHeader::MediaCount, n);
        QCOMPARE(f.ProgBar->value(), 100);
        QVERIFY2(barPaints.paints <= n / 4, qPrintable(QString::number(barPaints.paints)));
        f.ProgBar->removeEventFilter(&barPaints);
        for (int k = 1; k <= n; ++k) {
            const QString at = QString::number(k);
            QCOMPARE(f.Media[k]->geometry().topLeft(),
                     f.Media[1]->geometry().topLeft() + QPoint((k - 1) % 2 * f.Media[1]->width(), (k - 1) / 2 * f.Media[1]->height()));
            QVERIFY2(f.Media[k]->isVisibleTo(&f), qPrintable(at));
            QCOMPARE(f.lblName[k]->text(), QString("day%1.jpg").arg(k));
            QCOMPARE(f.LblIndex[k]->text(), QString("Media No %1").arg(k));
            QCOMPARE(f.LbltTitleThum[k]->text(), QString("PHOTO %1").arg(k));
            QCOMPARE(f.ImageThum[k]->FileName(), fx.mediaDir + QString("day%1.jpg").arg(k));
            // Neighbouring cells' colours lie 8 degrees of hue apart.
            QVERIFY2(!f.ImageThum[k]->Pending(), qPrintable(at));
            const QImage picture = f.ImageThum[k]->Image();
            QVERIFY2(!picture.isNull(), qPrintable(at));
            QVERIFY2(std::abs(picture.pixelColor(picture.rect().center()).hue() - colour(k).hue()) <= 3, qPrintable(at));
        }
    }

    // Photos of the media folder go into the program's own thumbnail cache, never into the
    // desktop's shared one, and the next showing takes them from there without decoding; a media
    // stored in the database leaves nothing in either.
    void ownCache() {
        Setup s;
        FrmMainData& f = *s.f;
        Gate gate(true);
        ModHeader::ServerMediaPath = s.fx.mediaDir;
        std::vector<ThumRec> items = photos(s, "photo", 3, Qt::red);
        filled(Qt::green).save(s.fx.mediaDir + "scan.jpg");
        items.push_back(item(4, "01", false, "scan.jpg"));
        items.push_back(item(5, "02", false, "film.mp4"));
        show(f, items);
        QTRY_VERIFY_WITH_TIMEOUT(!f.StripLoading(), 60'000);
        QCOMPARE(Gate::media(Gate::files(), "photo"), 3);
        QCOMPARE(f.ImageThum[4]->FileName(), s.fx.pictureDir + "binary image.jpg");
        const QString folder = Thumbnails::OwnCacheFolder(Thumbnails::NormalSize);
        QVERIFY(folder.startsWith(gate.cache.path()));
        QStringList expected;
        for (int k = 1; k <= 3; ++k)
            expected << QFileInfo(Thumbnails::OwnCacheFile(s.fx.mediaDir + QString("photo%1.jpg").arg(k), Thumbnails::NormalSize)).fileName();
        expected.sort();
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
        QCOMPARE(QDir(gate.cache.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"quorvane"});
        QCOMPARE(QDir(gate.cache.path() + "/quorvane/thumbnails").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"normal"});

        show(f, items);
        QTRY_VERIFY_WITH_TIMEOUT(!f.StripLoading(), 60'000);
        QCOMPARE(Gate::media(Gate::files(), "photo"), 3);
        for (int k = 1; k <= 3; ++k) QVERIFY(shows(f.ImageThum[k], Qt::red));
    }
};

QTEST_MAIN(StripTest)
#include "Strip_test.moc"
