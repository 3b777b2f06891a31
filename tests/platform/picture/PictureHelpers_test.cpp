// Every picture file is decoded in a helper process that is handed the open file, bounded by the
// processor time and memory a request uses (and only generously by the clock) and confined by a
// seccomp filter: hostile files cost the program's own process little memory; a helper that fails
// on a file is replaced and its file remembered; a helper that is only late, or makes no
// progress, costs the file nothing unless that happens twice; ordinary pictures come back as an
// in-process decode gives them.
#include <QBuffer>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utime.h>

#include "FakeHelperBytes.h"
#include "ExifJpeg.h"
#include "HostileFiles.h"
#include "PictureTable.h"
#include "ProcessPeak.h"
#include "assets/GifWriter.h"
#include "decoder/Decode.h"
#include "platform/picture/ImageList.h"
#include "platform/picture/ImageView.h"
#include "platform/picture/PictureAnswer.h"
#include "platform/picture/PictureHelpers.h"
#include "platform/scan/ScanView.h"
#include "platform/scan/Scanner.h"
#include "platform/picture/Thumbnails.h"

using PictureHelpers::Failure;
using namespace PictureProtocol;

namespace {

QList<QPair<QString, Failure>> reported;
QStringList reportedDetails;
void noteFailure(const QString& file, Failure why, const QString& detail) {
    reported.append({file, why});
    reportedDetails.append(detail);
}


// A fake helper's ready word: its start-up's processor time, and how it is confined.
QString readyWord(quint32 startCpuMs = 0, Confinement confinement = Whole) {
    Ready r;
    r.startCpuMs = startCpuMs;
    r.confinement = confinement;
    return printfBytes(bytesOf(r));
}

// A fake helper's answer to a Read: no picture, after cpuMs of the helper's processor time.
QString unreadableAnswer(quint32 cpuMs) {
    Answer a;
    a.status = Unreadable;
    a.cpuMs = cpuMs;
    return printfBytes(bytesOf(Stage{}) + bytesOf(a));
}

// A fake helper's answer to a Read: a picture of one pixel of colour.
QByteArray pixelAnswer(QColor colour) {
    Stage s;
    s.storedWidth = s.storedHeight = 1;
    Answer a;
    a.status = Ok;
    a.width = a.height = 1;
    a.bytesPerLine = 4;
    a.format = QImage::Format_RGB32;
    const quint32 pixel = colour.rgb();
    return bytesOf(s) + bytesOf(a) + bytesOf(pixel);
}

// A fake helper's Stage: what it says its decode needs.
QByteArray stageNeeding(quint32 needMB) {
    Stage s;
    s.storedWidth = s.storedHeight = 7700;
    s.needMB = needMB;
    return bytesOf(s);
}

// The shell function spin of a fake helper: some 0.1 s of its own processor time (no process is
// started: the shell counts), and each byte of bytes written after a spin, and a pause of pause
// seconds when given: a helper that drips while it works.
const QString spinFunction = "spin() { i=0; while [ $i -lt 70000 ]; do i=$((i + 1)); done; }; ";
QString drip(const QByteArray& bytes, const QString& pause = {}) {
    QString out;
    for (char c : bytes) out += (pause.isEmpty() ? QString() : "sleep " + pause + "; ") + "spin; " + printfBytes(QByteArray(1, c)) + "; ";
    return out;
}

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

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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

QByteArray encoded(const QImage& img, const char* format, int quality = -1, bool progressive = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    return writer.write(img) ? bytes : QByteArray();
}

// The picture as a decode inside this process gives it, by the rule the helper follows: Qt's
// readers, or for PNG and TIFF the readers that reduce while they read.
QImage inProcess(const QString& file, const QSize& box) {
    QFile f(file);
    if (f.open(QIODevice::ReadOnly) && (Decoder::Sniff(f) == "png" || Decoder::Sniff(f) == "tiff"))
        return Decoder::Read(f, box, false);
    QImageReader reader(file);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize target = QvPicture::FitSize(stored, turned ? box.transposed() : box, false);
    if (target != stored) reader.setScaledSize(target);
    return reader.read();
}

QImage argb(const QImage& img) { return img.convertToFormat(QImage::Format_ARGB32); }

// The sockets this process holds: one for each helper, and none left by a helper that ended.
int helperSockets() {
    int n = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& name : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        char target[256] = {};
        const QByteArray path = QFile::encodeName(fds.filePath(name));
        if (readlink(path.constData(), target, sizeof target - 1) > 0 && QByteArray(target).startsWith("socket:")) ++n;
    }
    return n;
}

// The processes this process started that are still there (running or not yet waited for).
int childProcesses() {
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray pids = readFile(tasks.filePath(tid + "/children")).simplified();
        if (!pids.isEmpty()) n += int(pids.count(' ')) + 1;
    }
    return n;
}

// A field of a process's /proc stat line, counted from its state (0) after the name.
QByteArray statField(pid_t pid, int field) {
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(field);
}
int niceOf(pid_t pid) { return statField(pid, 16).toInt(); }

// The processor time a process has used so far, in milliseconds, as /proc counts it; -1 once it
// is gone.
long long cpuMsOf(pid_t pid) {
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return -1;
    return (fields[11].toLongLong() + fields[12].toLongLong()) * 1000 / sysconf(_SC_CLK_TCK);
}

// A GIF of one image of size placed at (left, top) on a 1 x 1 logical screen, its data empty.
QByteArray gifPlacing(int left, int top, int width, int height) {
    QByteArray g("GIF89a");
    const auto u16 = [&g](int v) {
        g.append(char(v & 0xFF));
        g.append(char((v >> 8) & 0xFF));
    };
    u16(1);
    u16(1);
    g.append(char(0)).append(char(0)).append(char(0));
    g.append(char(0x2C));
    u16(left);
    u16(top);
    u16(width);
    u16(height);
    g.append(char(0)).append(char(2)).append(char(0)).append(char(0x3B));
    return g;
}

}  // namespace

class PictureHelpersTest : public QObject {
    Q_OBJECT
    QTemporaryDir home;
    QTemporaryDir cache;
    QTemporaryDir table;

    void afresh() {
        PictureHelpers::Stop();
        reported.clear();
        reportedDetails.clear();
    }
    // Helpers of a program of the test's own, a shell script, until the scope ends; the pool
    // afresh at both ends.
    struct FakeHelper {
        PictureHelpersTest& test;
        QString program;
        QByteArray before = qgetenv("QV_PICTURE_HELPER");
        FakeHelper(PictureHelpersTest& t, const QString& name, const QString& script) : test(t) {
            program = t.home.filePath("helper-" + name);
            QFile::remove(program);
            if (!script.isEmpty()) {
                writeFile(program, "#!/bin/sh\n" + script.toUtf8() + "\n");
                QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            }
            qputenv("QV_PICTURE_HELPER", program.toLocal8Bit());
            t.afresh();
        }
        ~FakeHelper() {
            qputenv("QV_PICTURE_HELPER", before);
            PictureHelpers::SetTestBounds({});
            PictureHelpers::Stop();
        }
    };
    // A fault of the helpers started from now on (see decoder/main.cpp); empty: none.
    bool faulted = false;
    void fault(const QByteArray& f) {
        faulted = !f.isEmpty();
        if (f.isEmpty()) qunsetenv("QV_PICTURE_HELPER_FAULT");
        else qputenv("QV_PICTURE_HELPER_FAULT", f);
        afresh();
    }
    // The rows of these tables share their helpers (a row that sets a fault excepted): a start
    // for each row cost more than most rows, and each row's files are its own, so nothing one row
    // remembers reaches another.
    static bool rowsShareHelpers() {
        static const QList<QByteArray> shared = {"hostileFilesEveryPath", "samePixels", "everyOrdinaryPictureShows"};
        return shared.contains(QByteArray(QTest::currentTestFunction()));
    }
    QString ordinary(const QString& name, QSize size = QSize(300, 200)) {
        const QString file = home.filePath(name);
        scene(size, true).save(file);
        return file;
    }

private slots:
    void initTestCase() {
        QVERIFY(home.isValid() && cache.isValid());
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        PictureHelpers::SetFailureReport(&noteFailure);
        QVERIFY(ProcessPeak::Reset());
    }
    void init() {
        if (!rowsShareHelpers()) return afresh();
        reported.clear();
        reportedDetails.clear();
    }
    void cleanup() {
        if (faulted || !rowsShareHelpers()) fault({});
    }
    void cleanupTestCase() { PictureHelpers::Stop(); }

    // Every hostile file through every way the program reads a picture: the program's own process
    // grows by less than the budget, what comes back is a picture within its box or nothing (the
    // windows then show the type's picture), and a helper that failed on it was replaced.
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
            // As the scan window reads it: on its worker, the outcome told back on this thread.
            read = [&] {
                std::optional<Scan::TextureRead> outcome;
                const auto told = QObject::connect(&texture, &ScanView::TextureLoaded, [&](const QString&, Scan::TextureRead o) { outcome = o; });
                texture.LoadTexture(file);
                const bool came = QTest::qWaitFor([&] { return outcome.has_value(); }, 150000);
                QObject::disconnect(told);
                return came && *outcome == Scan::TextureRead::Read && texture.HasTexture() ? QImage(1, 1, QImage::Format_RGB32) : QImage();
            };
        } else {
            list.setImageWidth(box.width());
            list.setImageHeight(box.height());
            read = [&] {
                list.Add(file);
                if (!QTest::qWaitFor([&] { return !list.Loading(); }, 60000)) return QImage();
                return list.Icon(1).isNull() ? QImage() : list.Icon(1).pixmap(box).toImage();
            };
        }

        QVERIFY(ProcessPeak::Reset());
        const QImage img = read();
        const qint64 growth = ProcessPeak::Growth();
        // The figures of each row, for the record of a Release run.
        qInfo("%s / %s: peak +%lld KB", qPrintable(name), qPrintable(path), growth / 1024);
        QVERIFY2(growth < HostileFiles::BudgetBytes, qPrintable(QString("%1 bytes").arg(growth)));
        if (!refusedOnly && !img.isNull())
            QVERIFY2(img.width() <= box.width() && img.height() <= box.height(),
                     qPrintable(QString("%1 x %2").arg(img.width()).arg(img.height())));
        // A file that cost its helper is not tried again while it stays as it is, and the helper
        // that failed was replaced: an ordinary picture still comes back.
        if (!reported.isEmpty()) {
            QCOMPARE(reported.size(), 1);
            QCOMPARE(reported[0].first, file);
            QVERIFY(reported[0].second != Failure::NoHelper);
            QVERIFY(PictureHelpers::Remembered(file));
            QVERIFY(read().isNull() || path == "hostile cache file");
            QCOMPARE(reported.size(), 1);
            QCOMPARE(QvPicture::Read(ordinary("after.png"), QSize(150, 150), false).size(), QSize(150, 100));
        }
    }

    // What a helper does once the request is sent, test-only faults standing in for files: late is
    // not a failure; using more than the processor budget or the memory headroom is the file's;
    // making no progress at all ends the helper without blaming the file.
    void faults_data() {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<bool>("shows");
        QTest::addColumn<bool>("remembered");
        QTest::addColumn<int>("failure");   // -1: nothing reported
        QTest::newRow("stalls 3 s without using the processor") << QByteArray("stall") << true << false << -1;
        QTest::newRow("uses 3 s of processor time") << QByteArray("spend") << true << false << -1;
        QTest::newRow("spins past its budget") << QByteArray("spin") << false << true << int(Failure::Budget);
        QTest::newRow("hangs past the watchdog") << QByteArray("hang") << false << false << -1;
        QTest::newRow("aborts") << QByteArray("abort") << false << true << int(Failure::Crash);
        QTest::newRow("is killed") << QByteArray("kill") << false << true << int(Failure::Crash);
        QTest::newRow("needs memory within the headroom")
            << "alloc=" + QByteArray::number(HeadroomMB - 160) << true << false << -1;
        QTest::newRow("needs more memory than the headroom")
            << "alloc=" + QByteArray::number(HeadroomMB + 16) << false << true << int(Failure::Memory);
    }
    void faults() {
        QFETCH(QByteArray, kind);
        QFETCH(bool, shows);
        QFETCH(bool, remembered);
        QFETCH(int, failure);
        const QString file = ordinary("fault.png");
        fault(kind + ":fault.png");
        const int starts = PictureHelpers::Starts();
        const QImage img = QvPicture::Read(file, QSize(150, 150), false);
        QCOMPARE(!img.isNull(), shows);
        if (shows) QVERIFY(argb(img) == argb(inProcess(file, QSize(150, 150))));
        QCOMPARE(PictureHelpers::Remembered(file), remembered);
        QCOMPARE(reported.size(), failure < 0 ? 0 : 1);
        if (failure >= 0) {
            QCOMPARE(reported[0].first, file);
            QCOMPARE(int(reported[0].second), failure);
        }
        // A helper that ended holds no socket of the program's, and its place is taken by another.
        QCOMPARE(helperSockets(), int(PictureHelpers::Running().size()));
        QCOMPARE(QvPicture::Read(ordinary("next.png"), QSize(150, 150), false).size(), QSize(150, 100));
        if (!shows) QVERIFY(PictureHelpers::Starts() > starts + 1);
        QVERIFY(reported.size() <= 1);
        // A remembered file is not sent to a helper again: none is started, none is asked.
        if (remembered) {
            const std::vector<pid_t> running = PictureHelpers::Running();
            const int before = PictureHelpers::Starts();
            QVERIFY(QvPicture::Read(file, QSize(150, 150), false).isNull());
            QCOMPARE(PictureHelpers::Starts(), before);
            QCOMPARE(PictureHelpers::Running(), running);
            QCOMPARE(reported.size(), 1);
        }
    }

    // The processor budget is a request's own, and so is its helper: three files that use 3 s
    // each (more than one budget together) show, each from a helper of its own that is gone after
    // its answer, and the next ordinary picture shows too.
    void budgetIsPerRequest() {
        fault("spend:spend.png");
        const QString file = ordinary("spend.png");
        const int starts = PictureHelpers::Starts();
        for (int k = 0; k < 3; ++k) {
            QVERIFY(!QvPicture::Read(file, QSize(150, 150), false).isNull());
            QVERIFY(PictureHelpers::Running().empty());
        }
        QCOMPARE(PictureHelpers::Starts(), starts + 3);
        QCOMPARE(QvPicture::Read(ordinary("plain.png"), QSize(150, 150), false).size(), QSize(150, 100));
        QVERIFY(reported.isEmpty());
        QCOMPARE(childProcesses(), 0);
    }

    // A helper that has used nearly its lifetime's processor time is let go after its answer,
    // before its hard limit could end it in the middle of a request; the next request gets another.
    void retiredBeforeItsLimit() {
        const QString file = ordinary("old.png");
        fault("old:old.png");
        QVERIFY(!QvPicture::Read(file, QSize(150, 150), false).isNull());
        QVERIFY(PictureHelpers::Running().empty());
        const int starts = PictureHelpers::Starts();
        QVERIFY(!QvPicture::Read(ordinary("young.png"), QSize(150, 150), false).isNull());
        QCOMPARE(PictureHelpers::Starts(), starts + 1);
        QVERIFY(reported.isEmpty());
    }

    // A helper that ended while it was idle (killed from outside) is not used again, and the next
    // file is not blamed for it: also while the killed helper's other threads are still going (its
    // main thread a zombie, its socket open, the process not yet one to wait for).
    void helperEndedWhileIdle_data() {
        QTest::addColumn<QByteArray>("fault");
        QTest::newRow("quiet helper") << QByteArray();
        QTest::newRow("helper with busy threads") << QByteArray("busy:first.png");
    }
    void helperEndedWhileIdle() {
        QFETCH(QByteArray, fault);
        if (!fault.isEmpty()) this->fault(fault);
        // Spares for the window's requests: one takes the place of each that served.
        PictureHelpers::Start();
        QVERIFY(!QvPicture::Read(ordinary("first.png"), QSize(150, 150), false).isNull());
        const QString next = ordinary("second.png");
        std::vector<pid_t> idle;
        QVERIFY(QTest::qWaitFor([&] { return !(idle = PictureHelpers::Running()).empty(); }, 60000));
        for (pid_t pid : idle) QCOMPARE(::kill(pid, SIGKILL), 0);
        // Dead, not yet waited for; asked for the next picture the moment that shows, while any
        // other threads of the helper may still be ending.
        for (pid_t pid : idle) {
            QDeadlineTimer deadline(30000);
            while (statField(pid, 0) != "Z" && !deadline.hasExpired()) std::this_thread::yield();
            QCOMPARE(statField(pid, 0), QByteArray("Z"));
        }
        QCOMPARE(QvPicture::Read(next, QSize(150, 150), false).size(), QSize(150, 100));
        QVERIFY(reported.isEmpty());
        QVERIFY(!PictureHelpers::Remembered(next));
        for (pid_t pid : PictureHelpers::Running()) QVERIFY(std::find(idle.begin(), idle.end(), pid) == idle.end());
    }

    // A stop that comes while the pool's helpers are still being started ends them too: none is
    // left behind it.
    void stopWhileStarting() {
        PictureHelpers::Start();
        PictureHelpers::Stop();
        QVERIFY(PictureHelpers::Running().empty());
        QCOMPARE(helperSockets(), 0);
        QCOMPARE(childProcesses(), 0);
    }

    // Held (the catalogue built at login), a worker's request waits for the start after the first
    // paint; the window's own thread is never held, since the paint that ends the hold is its own.
    void heldUntilStart() {
        const QString later = ordinary("later.png");
        PictureHelpers::Hold();
        std::atomic<bool> done{false};
        QImage fromWorker;
        std::thread worker([&] {
            fromWorker = QvPicture::Read(later, QSize(150, 150), false);
            done = true;
        });
        // A check that fails returns from here: the worker is let go and waited for all the same,
        // so that the functions after this one still run.
        const struct Joined {
            std::thread& worker;
            ~Joined() {
                PictureHelpers::Start();
                worker.join();
            }
        } joined{worker};
        QCOMPARE(QvPicture::Read(ordinary("now.png"), QSize(150, 150), false).size(), QSize(150, 100));
        QTest::qWait(300);
        QVERIFY(!done);
        PictureHelpers::Start();
        QVERIFY(QTest::qWaitFor([&] { return done.load(); }, 120000));
        QCOMPARE(fromWorker.size(), QSize(150, 100));
        QVERIFY(reported.isEmpty());
    }

    // Helpers run at the priority of the thread they serve: strip threads' below the window's. Each
    // is gone after its answer, so their priorities are read while they work (a test-only fault
    // holds each one's decode for 3 s).
    void priorityChosen() {
        QTemporaryDir other;
        const QString windowFile = ordinary("slow.png");
        const QString stripFile = other.filePath("slow.png");
        QVERIFY(QFile::copy(windowFile, stripFile));
        fault("stall:slow.png");
        const int window = getpriority(PRIO_PROCESS, getpid());
        std::atomic<bool> asking{true};
        QList<int> nices;
        std::thread watch([&] {
            while (asking) {
                for (pid_t pid : PictureHelpers::Running()) {
                    const QByteArray nice = statField(pid, 16);
                    if (!nice.isEmpty() && !nices.contains(nice.toInt())) nices.append(nice.toInt());
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        bool windowShown = false, stripShown = false;
        std::thread strip([&] {
            setpriority(PRIO_PROCESS, pid_t(gettid()), window + 5);
            stripShown = !QvPicture::Read(stripFile, QSize(150, 150), false).isNull();
        });
        windowShown = !QvPicture::Read(windowFile, QSize(150, 150), false).isNull();
        strip.join();
        asking = false;
        watch.join();
        QVERIFY(windowShown);
        QVERIFY(stripShown);
        std::sort(nices.begin(), nices.end());
        QCOMPARE(nices, QList<int>({window, window + 5}));
    }

    // A helper that cannot start (a test-only fault on the next start) is tried again after a pause
    // and the next picture shows; nothing is remembered or reported against the file, and the
    // failed start is said once, naming the program.
    void startFailsThenComesBack() {
        const QString file = ordinary("later.png");
        fault("start:" + QByteArray::number(PictureHelpers::Starts() + 1));
        QVERIFY(QvPicture::Read(file, QSize(150, 150), false).isNull());
        QVERIFY(!PictureHelpers::Remembered(file));
        QTRY_VERIFY_WITH_TIMEOUT(!QvPicture::Read(file, QSize(150, 150), false).isNull(), 60000);
        QCOMPARE(reported.size(), 1);
        QCOMPARE(reported[0].first, PictureHelpers::Program());
        QCOMPARE(int(reported[0].second), int(Failure::NoStart));
        QVERIFY(!PictureHelpers::Remembered(file));
    }

    // Helpers of another kind, asked three times: one that answers garbage is killed and its file
    // remembered; one that never answers and does nothing is ended, its file not blamed; one that
    // ends without answering and without a limit's status is not the file's fault; a request is
    // charged only the processor time it used, not the helper's start-up; a missing program leaves
    // pictures unshown, says so once, and pictures come back once it is there; a helper that
    // cannot start, cannot confine itself or runs with its filter only is said once per run, with
    // how, naming the program.
    void brokenHelpers_data() {
        QTest::addColumn<QString>("script");   // empty: no such program
        QTest::addColumn<int>("failure");      // -1: nothing reported
        QTest::addColumn<QString>("detail");   // what the report says of how
        QTest::addColumn<bool>("remembered");
        const QString ready = readyWord();
        QTest::newRow("garbage") << ready + "; head -c 20 >/dev/null; printf 'garbage garbage garbage garbage'; sleep 60"
                                 << int(Failure::Garbage) << QString() << true;
        // Ended at the bound each time: remembered after the second, never reported.
        QTest::newRow("silent") << ready + "; sleep 60" << -1 << QString() << true;
        QTest::newRow("exits without answering") << ready + "; head -c 20 >/dev/null; exit 0" << -1 << QString() << false;
        QTest::newRow("unreadable after 5 s of processor time, all of it its start-up's")
            << readyWord(5000) + "; while head -c 20 >/dev/null; do " + unreadableAnswer(5010) + "; done" << -1
            << QString() << false;
        // Its word alone is not enough: /proc says it used next to nothing.
        QTest::newRow("says unreadable after 5 s of processor time, used none")
            << ready + "; while head -c 20 >/dev/null; do " + unreadableAnswer(5010) + "; done" << -1 << QString() << false;
        QTest::newRow("unreadable after processor time of its own")
            << spinFunction + ready + "; while head -c 20 >/dev/null; do spin; spin; " + unreadableAnswer(5010) + "; done"
            << -1 << QString() << true;
        // Its ready word a byte a second, working all the while: ended at the answer's bound.
        QTest::newRow("drips its ready word")
            << spinFunction + drip(bytesOf(Ready{}), "1") + "sleep 60" << int(Failure::NoStart)
            << "did not say it was ready within" << false;
        // Its own timer disarmed or its signal blocked: the program ends it once it has used more
        // than the budget since the request began.
        QTest::newRow("spins past its budget with no timer of its own")
            << ready + "; head -c 20 >/dev/null; while :; do :; done" << int(Failure::Budget) << QString() << true;
        QTest::newRow("missing") << QString() << int(Failure::NoHelper) << QString() << false;
        QTest::newRow("exits before it is ready") << "exit 7" << int(Failure::NoStart) << "exit status 7" << false;
        QTest::newRow("killed before it is ready") << "kill -SEGV $$" << int(Failure::NoStart) << "signal 11" << false;
        QTest::newRow("cannot confine itself") << "exit " + QString::number(ExitUnconfined) << int(Failure::Unconfined)
                                               << "confine" << false;
        QTest::newRow("filter only") << readyWord(0, FilterOnly) + "; head -c 20 >/dev/null; exit 0"
                                     << int(Failure::FilterOnly) << "namespaces" << false;
    }
    void brokenHelpers() {
        QFETCH(QString, script);
        QFETCH(int, failure);
        QFETCH(QString, detail);
        QFETCH(bool, remembered);
        const QByteArray real = qgetenv("QV_PICTURE_HELPER");
        const QString file = ordinary("ordinary.png");
        {
            FakeHelper fake(*this, QTest::currentDataTag(), script);
            // Every request may start a helper: a pause after a failed start would hide a second report.
            // The spinning helper is given time enough to pass its budget on a busy machine.
            const bool spins = failure == int(Failure::Budget);
            PictureHelpers::SetTestBounds({.answerWallMs = spins ? 120000 : 4000, .retryFirstMs = 1, .budgetMs = 300});
            for (int k = 0; k < 3; ++k) {
                QVERIFY(QvPicture::Read(file, QSize(100, 100), false).isNull());
                QTest::qSleep(5);
            }
            QCOMPARE(PictureHelpers::Remembered(file), remembered);
            if (failure == int(Failure::NoHelper)) {
                // The program comes: pictures come back without a restart.
                QVERIFY(QFile::copy(QString::fromLocal8Bit(real), fake.program));
                QVERIFY(QFile::setPermissions(fake.program, QFile::ReadOwner | QFile::ExeOwner));
                QCOMPARE(QvPicture::Read(file, QSize(150, 150), false).size(), QSize(150, 100));
            }
            QCOMPARE(reported.size(), failure < 0 ? 0 : 1);
            if (failure >= 0) {
                QCOMPARE(int(reported[0].second), failure);
                const bool fileBlamed = failure == int(Failure::Garbage) || failure == int(Failure::Budget);
                QCOMPARE(reported[0].first, fileBlamed ? file : fake.program);
                QVERIFY2(reportedDetails[0].contains(detail), qPrintable(reportedDetails[0]));
            }
            QCOMPARE(helperSockets(), int(PictureHelpers::Running().size()));
        }
        QCOMPARE(QvPicture::Read(file, QSize(150, 150), false).size(), QSize(150, 100));
    }

    // A helper that answers one byte every 2 s, using a little processor time each time (never
    // stalled by the watchdog), is ended at the wall-clock bound and the asking thread is free; its
    // file is not remembered after one such stall, and is after two (no third helper is asked).
    void drippingHelperEndedAtTheBound() {
        FakeHelper fake(*this, "drip",
                        readyWord() + "; head -c 20 >/dev/null; while :; do printf x; sleep 2; i=0; "
                                      "while [ $i -lt 20000 ]; do i=$((i + 1)); done; done");
        PictureHelpers::SetTestBounds({.answerWallMs = 3000});
        const QString file = ordinary("drip.png");
        for (int stall = 1; stall <= 2; ++stall) {
            std::atomic<bool> done{false};
            bool shown = false;
            std::thread asking([&] {
                shown = !QvPicture::Read(file, QSize(100, 100), false).isNull();
                done = true;
            });
            const std::vector<pid_t> dripping = [] {
                std::vector<pid_t> pids;
                QTest::qWaitFor([&] { return !(pids = PictureHelpers::Running()).empty(); }, 60000);
                return pids;
            }();
            // A guard against a hang, not a measure: the bound is 3 s.
            const bool freed = QTest::qWaitFor([&] { return done.load(); }, 120000);
            if (!freed) for (pid_t pid : dripping) ::kill(pid, SIGKILL);
            asking.join();
            QVERIFY(freed);
            QVERIFY(!shown);
            QCOMPARE(dripping.size(), size_t(1));
            QVERIFY(statField(dripping[0], 0).isEmpty());   // ended and reaped
            QCOMPARE(PictureHelpers::Remembered(file), stall == 2);
        }
        const int starts = PictureHelpers::Starts();
        QVERIFY(QvPicture::Read(file, QSize(100, 100), false).isNull());
        QCOMPARE(PictureHelpers::Starts(), starts);
        QVERIFY(reported.isEmpty());
        QCOMPARE(childProcesses(), 0);
    }

    // A helper that cannot start is not started again at every request: ten requests in a row
    // start it once, the pause once over starts it again, and after that second failure ten more
    // start none. One row says so, naming how it ended.
    void backOffAfterAFailedStart() {
        FakeHelper fake(*this, "exits", "exit 9");
        const QString file = ordinary("waits.png");
        const int starts = PictureHelpers::Starts();
        PictureHelpers::SetTestBounds({.retryFirstMs = 3'600'000});
        for (int k = 0; k < 10; ++k) QVERIFY(QvPicture::Read(file, QSize(100, 100), false).isNull());
        QCOMPARE(PictureHelpers::Starts(), starts + 1);
        PictureHelpers::SetTestBounds({.retryFirstMs = 1});
        QVERIFY(QTest::qWaitFor(
            [&] { return QvPicture::Read(file, QSize(100, 100), false).isNull() && PictureHelpers::Starts() == starts + 2; },
            30000));
        PictureHelpers::SetTestBounds({.retryFirstMs = 3'600'000});
        for (int k = 0; k < 10; ++k) QVERIFY(QvPicture::Read(file, QSize(100, 100), false).isNull());
        QCOMPARE(PictureHelpers::Starts(), starts + 2);
        QCOMPARE(reported.size(), 1);
        QCOMPARE(int(reported[0].second), int(Failure::NoStart));
        QVERIFY(reportedDetails[0].contains("exit status 9"));
        QVERIFY(!PictureHelpers::Remembered(file));
    }

    // Under its filter the helper can reach nothing but the picture it is handed: a test-only fault
    // makes it try to read a key file by path, connect to a listener here, truncate, unlink and
    // overwrite its input, and kill its parent. Nothing of that happens, and the picture still shows.
    void confined() {
        const QString key = home.filePath("archive.key");
        writeFile(key, "the archive's key");
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        QVERIFY(listener >= 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        QCOMPARE(::listen(listener, 4), 0);
        socklen_t len = sizeof at;
        QCOMPARE(::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &len), 0);
        qputenv("QV_PICTURE_ESCAPE_KEY", QFile::encodeName(key));
        qputenv("QV_PICTURE_ESCAPE_PORT", QByteArray::number(ntohs(at.sin_port)));
        const QString file = ordinary("escape.png");
        const QByteArray bytes = readFile(file);
        fault("escape:escape.png");
        const QImage img = QvPicture::Read(file, QSize(150, 150), false);
        qunsetenv("QV_PICTURE_ESCAPE_KEY");
        qunsetenv("QV_PICTURE_ESCAPE_PORT");
        QCOMPARE(img.size(), QSize(150, 100));
        QVERIFY(argb(img) == argb(inProcess(file, QSize(150, 150))));
        QCOMPARE(::accept(listener, nullptr, nullptr), -1);
        QCOMPARE(errno, EAGAIN);
        ::close(listener);
        QCOMPARE(readFile(key), QByteArray("the archive's key"));
        QCOMPARE(readFile(file), bytes);
        QVERIFY(reported.isEmpty());
    }

    // An answer is checked against the request before anything is read into a buffer: a reason
    // longer than the program takes, or a picture larger than the box, is garbage, and no byte
    // after the answer's fixed part is asked for.
    void answerCheckedBeforeReading_data() {
        QTest::addColumn<quint32>("reasonBytes");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("bytesPerLine");
        QTest::addColumn<bool>("garbage");
        QTest::newRow("fits") << quint32(8) << QSize(40, 30) << 160 << false;
        QTest::newRow("reason one byte too long") << MaxReasonBytes + 1 << QSize(40, 30) << 160 << true;
        QTest::newRow("reason of 2 GB") << quint32(0x80000000) << QSize(0, 0) << 0 << true;
        QTest::newRow("wider than the box") << quint32(0) << QSize(41, 30) << 164 << true;
        QTest::newRow("taller than the box") << quint32(0) << QSize(40, 31) << 160 << true;
        QTest::newRow("rows longer than the width") << quint32(0) << QSize(40, 30) << 1 << true;
        QTest::newRow("rows of 2 GB") << quint32(0) << QSize(40, 30) << 0x7FFFFFFF << true;
    }
    void answerCheckedBeforeReading() {
        QFETCH(quint32, reasonBytes);
        QFETCH(QSize, picture);
        QFETCH(int, bytesPerLine);
        QFETCH(bool, garbage);
        Stage s;
        Answer a;
        a.status = picture.isEmpty() ? Unreadable : Ok;
        a.width = picture.width();
        a.height = picture.height();
        a.bytesPerLine = bytesPerLine;
        a.format = QImage::Format_ARGB32;
        a.reasonBytes = reasonBytes;
        int reads = 0;
        qint64 after = 0;   // bytes asked for after the fixed parts
        const auto read = [&](void* into, qsizetype n) {
            ++reads;
            if (reads == 1) memcpy(into, &s, sizeof s);
            else if (reads == 2) memcpy(into, &a, sizeof a);
            else {
                after += n;
                memset(into, 0, size_t(n));
            }
            return true;
        };
        PictureAnswer::Reply reply;
        const auto outcome = PictureAnswer::Parse(read, Read, QSize(40, 30), 0, reply);
        QCOMPARE(outcome == PictureAnswer::Outcome::Garbage, garbage);
        if (garbage) QCOMPARE(after, 0);
        else QCOMPARE(reply.image.size(), picture);
    }

    // A decode that needs more than FreeMB is answered TooLarge exactly when the program granted
    // it nothing: a helper that decodes without its grant, or says TooLarge unasked, is garbage.
    void grantedOrTooLarge_data() {
        QTest::addColumn<quint32>("needMB");
        QTest::addColumn<quint32>("grantMB");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("garbage");
        QTest::newRow("granted, decoded") << quint32(345) << quint32(345) << int(Ok) << false;
        QTest::newRow("refused, too large") << quint32(345) << quint32(0) << int(TooLarge) << false;
        QTest::newRow("refused, decoded all the same") << quint32(345) << quint32(0) << int(Ok) << true;
        QTest::newRow("granted, too large all the same") << quint32(345) << quint32(345) << int(TooLarge) << true;
        QTest::newRow("too large unasked") << FreeMB << quint32(0) << int(TooLarge) << true;
    }
    void grantedOrTooLarge() {
        QFETCH(quint32, needMB);
        QFETCH(quint32, grantMB);
        QFETCH(int, status);
        QFETCH(bool, garbage);
        Stage s;
        s.storedWidth = s.storedHeight = 7700;
        s.needMB = needMB;
        Answer a;
        a.status = quint8(status);
        if (status == Ok) {
            a.width = a.height = 2;
            a.bytesPerLine = 8;
            a.format = QImage::Format_RGB32;
        }
        int reads = 0;
        const auto read = [&](void* into, qsizetype n) {
            ++reads;
            if (reads == 1) memcpy(into, &s, sizeof s);
            else if (reads == 2) memcpy(into, &a, sizeof a);
            else memset(into, 0, size_t(n));
            return true;
        };
        int asked = 0;
        const auto stage = [&](const QSize& stored, quint32 need) {
            ++asked;
            return stored == QSize(7700, 7700) && need == needMB ? grantMB : 0u;
        };
        PictureAnswer::Reply reply;
        const auto outcome = PictureAnswer::Parse(read, Read, QSize(40, 30), 0, reply, stage);
        QCOMPARE(asked, 1);
        QCOMPARE(outcome == PictureAnswer::Outcome::Garbage, garbage);
        if (!garbage) QCOMPARE(int(reply.status), status);
    }

    // The GIF budget counts the canvas its frames grow into, not the screen its header reports; a
    // 4000 x 3000 GIF is within it.
    void gifBudgetCountsTheCanvas_data() {
        QTest::addColumn<QByteArray>("gif");
        QTest::addColumn<bool>("within");
        QTest::newRow("4000 x 3000") << gifPlacing(0, 0, 4000, 3000) << true;
        QTest::newRow("placed to grow the canvas to 4000 x 3000") << gifPlacing(1000, 1000, 3000, 2000) << true;
        QTest::newRow("placed to grow the canvas past the budget") << gifPlacing(3000, 2000, 2000, 2000) << false;
        QTest::newRow("placed far out") << gifPlacing(60000, 60000, 10, 10) << false;
        QTest::newRow("one image past the budget") << gifPlacing(0, 0, 5000, 4000) << false;
    }
    void gifBudgetCountsTheCanvas() {
        QFETCH(QByteArray, gif);
        QFETCH(bool, within);
        QBuffer buffer(&gif);
        buffer.open(QIODevice::ReadOnly);
        QCOMPARE(Decoder::WithinBudget(buffer, QSize(1, 1)), within);
        QCOMPARE(buffer.pos(), 0);
    }

    // A thumbnail-cache file is used only when it is no larger than a thumbnail can be: a padded
    // one is not read (the picture is decoded instead).
    void cacheFileSizeChecked_data() {
        QTest::addColumn<int>("padding");
        QTest::addColumn<bool>("used");
        QTest::newRow("as written") << 0 << true;
        QTest::newRow("padded past the largest a cache file may be") << int(Thumbnails::MaxCacheFileBytes) << false;
    }
    void cacheFileSizeChecked() {
        QFETCH(int, padding);
        QFETCH(bool, used);
        const QString file = home.filePath("cached.jpg");
        QVERIFY(scene(QSize(400, 300), false).save(file, "JPEG"));
        QImage red(128, 96, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(Thumbnails::WriteCached(file, Thumbnails::NormalSize, red));
        const QString cacheFile = Thumbnails::CacheFolder(Thumbnails::NormalSize) + "/" + Thumbnails::CacheName(file);
        QFile f(cacheFile);
        QVERIFY(f.open(QIODevice::Append));
        f.write(QByteArray(padding, '\0'));
        f.close();
        const QImage cell = Thumbnails::Make({file, QSize(100, 75), false, true});
        QCOMPARE(cell.size(), QSize(100, 75));
        QCOMPARE(cell.pixelColor(50, 37) == QColor(Qt::red), used);
        QFile::remove(cacheFile);
    }

    // Ordinary pictures through the helper, under its filter: the same pixels as a decode in this
    // process. Its readers were loaded before the filter: JPEG, GIF, WebP and TIFF are plugins.
    // A file of another format is no picture to it.
    void samePixels_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("box");
        const QImage photo = scene(QSize(1200, 800), false);
        QTest::newRow("JPEG") << "plain.jpg" << encoded(photo, "JPEG", 85) << QSize(300, 300);
        QTest::newRow("progressive JPEG") << "progressive.jpg" << encoded(photo, "JPEG", 85, true) << QSize(300, 300);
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
        QTest::newRow("WebP") << "web.webp" << encoded(photo, "WEBP", 90) << QSize(300, 300);
        QTest::newRow("BMP") << "paint.bmp" << encoded(photo, "BMP") << QSize(300, 300);
        QTest::newRow("smaller than the box") << "small.png" << encoded(scene(QSize(60, 40), true), "PNG")
                                              << QSize(300, 300);
        QTest::newRow("icon: not an office format") << "icon.png" << encoded(photo.scaled(64, 64), "ICO") << QSize(300, 300);
        QTest::newRow("PPM: not an office format") << "picture.jpg" << encoded(photo, "PPM") << QSize(300, 300);
    }
    void samePixels() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, box);
        QVERIFY(!bytes.isEmpty());
        const QString file = home.filePath(name);
        writeFile(file, bytes);
        const QImage helped = QvPicture::Read(file, box, false);
        const bool office = !QString(QTest::currentDataTag()).contains("not an office format");
        QVERIFY(reported.isEmpty());
        if (!office) {
            QVERIFY(helped.isNull());
            QVERIFY(!QvPicture::Readable(file));
            QVERIFY(Thumbnails::Make({file, QSize(120, 90), false, false}).isNull());
            return;
        }
        const QImage here = inProcess(file, box);
        QVERIFY(!here.isNull());
        QCOMPARE(helped.size(), here.size());
        QVERIFY(argb(helped) == argb(here));
        // A strip cell's picture (from the camera's thumbnail where there is one) as the helper's
        // own code makes it in this process.
        const Decoder::Thumb thumb = Decoder::MakeThumb(file, QSize(120, 90), false, false, true);
        QVERIFY(argb(Thumbnails::Make({file, QSize(120, 90), false, false})) == argb(thumb.image));
        QVERIFY2(reported.isEmpty(), reported.isEmpty() ? "" : qPrintable(QString::number(int(reported[0].second))));
    }

    // Every ordinary picture of the table (photos up to 48 MP, progressive too, a panorama, 45 MP
    // PNGs, A4 scans at 600 dpi in every usual compression, a fax page, BMP, GIF) shows through the
    // preview's and the strip's ways, within the helper's budgets, with the pixels of a decode in
    // this process; also when the helper's decode is late (a stall of 3 s without processor time).
    void everyOrdinaryPictureShows_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<bool>("stalled");
        int k = 0;
        // QV_TEST_PICTURE_TABLE keeps the table in a folder of its own, for a look at its files.
        const QString folder = qEnvironmentVariable("QV_TEST_PICTURE_TABLE", table.path());
        for (const PictureCase& c : MakePictureTable(folder))
            QTest::newRow(qPrintable(c.name)) << c.file << c.stored << (k++ % 4 == 0);
    }
    void everyOrdinaryPictureShows() {
        QFETCH(QString, file);
        QFETCH(QSize, stored);
        QFETCH(bool, stalled);
        if (stalled) fault("stall:" + QFileInfo(file).fileName().toLocal8Bit());
        const QSize box(800, 600);
        const PictureAnswer::Reply preview = PictureHelpers::Ask(Read, file, box, 0);
        QCOMPARE(preview.status, Ok);
        QCOMPARE(preview.image.size(), QvPicture::FitSize(stored, box, false));
        const QImage here = Decoder::Read(file, box, false);
        QVERIFY(argb(preview.image) == argb(here));
        const QImage cell = Thumbnails::Make({file, QSize(160, 120), false, true});
        QCOMPARE(cell.size(), QvPicture::FitSize(stored, QSize(160, 120), false));
        QVERIFY(!PictureHelpers::Remembered(file));
        QVERIFY(reported.isEmpty());
        qInfo("%s: helper's processor time so far %u ms", qPrintable(QFileInfo(file).fileName()), preview.cpuMs);
    }

    // The helpers of the real program end with it however it ends: killed with SIGKILL while its
    // strip threads decode, its helpers are gone (ended, or dead and waiting to be reaped) soon
    // after. A test-only fault holds the helpers asked for the first photo in their decode, so that
    // only their end with the program ends them.
    void helpersEndWithTheProgram() {
        QTemporaryDir folder;
        for (int k = 0; k < 6; ++k)
            writeFile(folder.filePath(QString("photo-%1.jpg").arg(k)),
                      encoded(scene(QSize(3000, 2000), false), "JPEG", 90, true));
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QV_TEST_DECODE_FOLDER", folder.path());
        env.insert("QV_PICTURE_HELPER_FAULT", "hang:photo-0.jpg");
        program.setProcessEnvironment(env);
        program.start(QV_PROGRAM, {});
        QVERIFY(program.waitForStarted(30000));
        const pid_t pid = pid_t(program.processId());
        // Its helpers: the processes whose parent it is.
        const auto helpers = [pid] {
            QList<pid_t> found;
            for (const QString& p : QDir("/proc").entryList(QDir::Dirs))
                if (p.toInt() > 0 && statField(pid_t(p.toInt()), 1) == QByteArray::number(pid)) found.append(pid_t(p.toInt()));
            return found;
        };
        QTRY_VERIFY_WITH_TIMEOUT(helpers().size() >= 2, 60000);
        const QList<pid_t> started = helpers();
        QCOMPARE(::kill(pid, SIGKILL), 0);
        QVERIFY(program.waitForFinished(30000));
        const auto alive = [&started] {
            int n = 0;
            for (pid_t h : started) {
                const QByteArray state = statField(h, 0);
                if (!state.isEmpty() && state != "Z") ++n;
            }
            return n;
        };
        QTest::qSleep(500);
        qInfo("%d of %d helpers still running 0.5 s after the program was killed", alive(), int(started.size()));
        QTRY_COMPARE_WITH_TIMEOUT(alive(), 0, 5000);
    }

    // The memory total is a quarter of the machine's, read from /proc/meminfo (a file that says
    // it is empty until it is read), within the floor and the cap; one grant is a share of it.
    void memoryTotalFromTheMachine() {
        QFile info("/proc/meminfo");
        QVERIFY(info.open(QIODevice::ReadOnly));
        qint64 kb = 0;
        for (const QByteArray& line : info.readAll().split('\n'))
            if (line.startsWith("MemTotal:")) kb = line.mid(9).trimmed().split(' ').value(0).toLongLong();
        QVERIFY(kb > 0);
        const int total = int(std::clamp<qint64>(kb / 1024 / 4, PictureHelpers::MemoryFloorMB, PictureHelpers::MemoryCapMB));
        QCOMPARE(PictureHelpers::MemoryTotalMB(), total);
        QCOMPARE(PictureHelpers::GrantMaxMB(), std::max(total / 4, PictureHelpers::GrantFloorMB));
        QVERIFY(PictureHelpers::GrantMaxMB() < total);
    }

    // A helper that ignores SIGXCPU and writes a byte of a well-formed answer after every 0.1 s
    // or so of processor time is ended by the program at the budget all the same: the program
    // looks at its processor time whether or not bytes come. Its time is read here as it runs,
    // from /proc, until it is gone.
    void budgetHoldsWhileDripping() {
        FakeHelper fake(*this, "spins-and-drips",
                        "trap '' XCPU; " + spinFunction + readyWord() + "; head -c 20 >/dev/null; " +
                            drip(bytesOf(Stage{}) + bytesOf(Answer{}) + QByteArray(200, 'x')) + "sleep 60");
        const int budget = 2000;
        PictureHelpers::SetTestBounds({.budgetMs = budget});
        const QString file = ordinary("drips.png");
        std::atomic<bool> asking{true};
        std::atomic<long long> most{-1};
        std::thread watch([&] {
            while (asking) {
                for (pid_t pid : PictureHelpers::Running()) most = std::max(most.load(), cpuMsOf(pid));
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        const QImage img = QvPicture::Read(file, QSize(100, 100), false);
        asking = false;
        watch.join();
        qInfo("the dripping helper was ended after %lld ms of processor time (budget %d ms)", most.load(), budget);
        QVERIFY(img.isNull());
        QCOMPARE(reported.size(), 1);
        QCOMPARE(reported[0].first, file);
        QCOMPARE(int(reported[0].second), int(Failure::Budget));
        QVERIFY(PictureHelpers::Remembered(file));
        QVERIFY2(most >= budget && most < 2 * budget, qPrintable(QString::number(most.load())));
        QCOMPARE(childProcesses(), 0);
    }

    // The window's own thread never waits for a helper of its tier, nor for memory: behind two and
    // four requests whose helpers drip (every helper of the tier busy, the others queued), or
    // behind requests that hold the whole memory total, a request from the window's thread is
    // answered "not now" at once, starts no helper and blames no file. A worker's request waits
    // for a helper or for memory until its own bound, then is answered "not now" too.
    void windowThreadNeverWaits_data() {
        QTest::addColumn<int>("stalled");
        QTest::addColumn<int>("totalMB");   // 0: the machine's
        QTest::newRow("behind two stalled requests") << 2 << 0;
        QTest::newRow("behind four stalled requests") << 4 << 0;
        QTest::newRow("behind requests that hold all the memory") << 3 << 2 * int(FreeMB);
    }
    void windowThreadNeverWaits() {
        QFETCH(int, stalled);
        QFETCH(int, totalMB);
        FakeHelper fake(*this, "drips",
                        spinFunction + readyWord() + "; head -c 20 >/dev/null; " +
                            drip(bytesOf(Stage{}) + bytesOf(Answer{}), "1") + "sleep 60");
        // The bounds of a worker's waits; the answer's own stays the stated one.
        PictureHelpers::SetTestBounds({.memoryTotalMB = totalMB, .grantWallMs = 1000, .queueWaitMs = 1000});
        std::vector<QString> files;
        for (int k = 0; k < stalled; ++k) files.push_back(ordinary(QString("stalled-%1.png").arg(k)));
        const QString window = ordinary("window.png");
        std::atomic<bool> ending{false};
        std::atomic<int> answered{0};
        std::vector<std::thread> workers;
        for (const QString& file : files)
            workers.emplace_back([&, file] {
                const PictureHelpers::Abandonable abandonable(ending);
                if (QvPicture::Read(file, QSize(100, 100), false).isNull()) ++answered;
            });
        // Whatever happens below, the workers are let go and waited for.
        const struct Ended {
            std::atomic<bool>& ending;
            std::vector<std::thread>& workers;
            ~Ended() {
                ending = true;
                PictureHelpers::Abandon(ending);
                for (std::thread& t : workers) t.join();
            }
        } ended{ending, workers};
        QVERIFY(QTest::qWaitFor([] { return PictureHelpers::Running().size() == size_t(PictureHelpers::WindowHelpers); }, 60000));
        const int starts = PictureHelpers::Starts();
        const PictureAnswer::Reply r = PictureHelpers::Ask(Read, window, QSize(100, 100), 0);
        QCOMPARE(int(r.status), int(TooLarge));
        QVERIFY(r.image.isNull());
        QCOMPARE(PictureHelpers::Starts(), starts);
        // The workers beyond the tier's helpers are answered "not now" at their bound; the others
        // still wait for their dripping helpers.
        QVERIFY(QTest::qWaitFor([&] { return answered == stalled - PictureHelpers::WindowHelpers; }, 60000));
        QCOMPARE(PictureHelpers::Running().size(), size_t(PictureHelpers::WindowHelpers));
        // Abandoned: their helpers are killed at once, and no file is blamed.
        ending = true;
        PictureHelpers::Abandon(ending);
        QVERIFY(QTest::qWaitFor([&] { return answered == stalled; }, 60000));
        QVERIFY(reported.isEmpty());
        QVERIFY(!PictureHelpers::Remembered(window));
        for (const QString& file : files) QVERIFY(!PictureHelpers::Remembered(file));
        QCOMPARE(PictureHelpers::MemoryHeldMB(), 0);
    }

    // A helper serves one file: one that answers its first request honestly and lies on a second
    // (red pixels, or "unreadable" after 5 s of processor time it never used) is never asked a
    // second, spares included, and no file is remembered on its word.
    void oneFilePerHelper_data() {
        QTest::addColumn<QByteArray>("lie");
        Answer slow;
        slow.cpuMs = 5000;
        QTest::newRow("red pixels") << pixelAnswer(Qt::red);
        QTest::newRow("unreadable after 5 s of processor time") << bytesOf(Stage{}) + bytesOf(slow);
    }
    void oneFilePerHelper() {
        QFETCH(QByteArray, lie);
        FakeHelper fake(*this, "lies-second",
                        readyWord() + "; head -c 20 >/dev/null; " + printfBytes(pixelAnswer(Qt::green)) +
                            "; head -c 20 >/dev/null; " + printfBytes(lie) + "; sleep 60");
        PictureHelpers::Start();
        const int starts = PictureHelpers::Starts();
        for (int k = 0; k < 4; ++k) {
            const QString file = ordinary(QString("innocent-%1.png").arg(k));
            QImage img;
            // A spare that is still starting is "not now" for the window's thread.
            QVERIFY(QTest::qWaitFor([&] { return !(img = QvPicture::Read(file, QSize(100, 100), false)).isNull(); }, 60000));
            QCOMPARE(img.size(), QSize(1, 1));
            QCOMPARE(img.pixelColor(0, 0), QColor(Qt::green));
            QVERIFY(!PictureHelpers::Remembered(file));
        }
        QVERIFY(PictureHelpers::Starts() >= starts + 4);
        QVERIFY(reported.isEmpty());
    }

    // A decode that needs more memory than FreeMB waits for a grant. One that keeps its grant past
    // the grant's bound (it drips its answer) is ended, its file remembered at once and said
    // once; one that asks more than one grant may hold is refused at once (too large for now,
    // nothing remembered); one granted after a late stage gets the grant's whole bound for its
    // answer. Every grant is given back.
    void grants_data() {
        QTest::addColumn<QString>("script");   // after the ready word and the request
        QTest::addColumn<int>("status");       // of the reply
        QTest::addColumn<bool>("remembered");
        QTest::newRow("holds its grant past the bound")
            << printfBytes(stageNeeding(quint32(PictureHelpers::GrantMaxMB()))) + "; head -c 8 >/dev/null; " +
                   drip(bytesOf(Answer{}), "1") + "sleep 60"
            << int(TooLarge) << true;
        Answer tooLarge;
        tooLarge.status = TooLarge;
        QTest::newRow("asks the whole total")
            << printfBytes(stageNeeding(quint32(PictureHelpers::MemoryTotalMB()))) + "; head -c 8 >/dev/null; " +
                   printfBytes(bytesOf(tooLarge)) + "; sleep 60"
            << int(TooLarge) << false;
        // 2 s to its stage and 2 s after the grant: more than the answer's bound of 3 s together.
        const QByteArray picture = pixelAnswer(Qt::green);
        QTest::newRow("granted late, answers within the grant's bound")
            << "sleep 2; spin; " + printfBytes(stageNeeding(200)) + "; head -c 8 >/dev/null; sleep 2; spin; " +
                   printfBytes(picture.mid(int(sizeof(Stage)))) + "; sleep 60"
            << int(Ok) << false;
    }
    void grants() {
        QFETCH(QString, script);
        QFETCH(int, status);
        QFETCH(bool, remembered);
        FakeHelper fake(*this, "grants", spinFunction + readyWord() + "; head -c 20 >/dev/null; " + script);
        PictureHelpers::SetTestBounds({.answerWallMs = 3000, .grantWallMs = 4000});
        const QString file = ordinary("grant.png");
        PictureAnswer::Reply r;
        // On a worker: the window's own thread would not wait for the memory.
        std::thread([&] { r = PictureHelpers::Ask(Read, file, QSize(100, 100), 0); }).join();
        QCOMPARE(int(r.status), status);
        QCOMPARE(PictureHelpers::Remembered(file), remembered);
        QCOMPARE(reported.size(), remembered ? 1 : 0);
        if (remembered) {
            QCOMPARE(reported[0].first, file);
            QCOMPARE(int(reported[0].second), int(Failure::HeldMemory));
            QCOMPARE(reportedDetails[0], QString::number(PictureHelpers::GrantMaxMB()));
        }
        QCOMPARE(PictureHelpers::MemoryHeldMB(), 0);
        QCOMPARE(childProcesses(), 0);
    }

    // The program's end waits for no helper: the strip's loader, going while its threads wait for
    // helpers that drip, abandons their requests (their helpers killed) and is gone at once; the
    // event loop's last word (aboutToQuit) does the same for every request, a worker's at the
    // window's priority too. No file is blamed.
    void endWaitsForNoHelper_data() {
        QTest::addColumn<bool>("programEnds");
        QTest::newRow("the strip's loader goes") << false;
        QTest::newRow("the program's event loop ends") << true;
    }
    void endWaitsForNoHelper() {
        QFETCH(bool, programEnds);
        const QString asked = home.filePath("asked");
        QFile::remove(asked);
        FakeHelper fake(*this, "drips-noting",
                        spinFunction + readyWord() + "; head -c 20 >/dev/null; echo >>'" + asked + "'; " +
                            drip(bytesOf(Stage{}) + bytesOf(Answer{}), "1") + "sleep 60");
        PictureHelpers::Start();
        std::vector<QvThumbLoader::Job> jobs;
        for (int k = 0; k < 3; ++k) jobs.push_back({k + 1, {ordinary(QString("cell-%1.png").arg(k)), QSize(100, 75), false, false}});
        auto* loader = new QvThumbLoader;
        loader->Start(jobs, {});
        const QString windows = ordinary("window-worker.png");
        std::thread worker([&] { QvPicture::Read(windows, QSize(100, 100), false); });
        // Every cell's request, and the worker's, is with its helper.
        QVERIFY(QTest::qWaitFor([&] { return readFile(asked).size() == 4; }, 60000));
        // A guard against a hang, not a measure: the helpers drip for a minute.
        std::atomic<bool> gone{false}, guarded{false};
        std::thread guard([&] {
            for (int k = 0; k < 600 && !gone; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (gone) return;
            guarded = true;
            for (pid_t pid : PictureHelpers::Running()) ::kill(pid, SIGKILL);
        });
        QElapsedTimer took;
        took.start();
        if (programEnds) QVERIFY(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));
        delete loader;
        if (programEnds) worker.join();
        const qint64 ms = took.elapsed();
        gone = true;
        guard.join();
        qInfo("gone %lld ms after it was told to", ms);
        QVERIFY(!guarded);
        QVERIFY(reported.isEmpty());
        for (const QvThumbLoader::Job& job : jobs) QVERIFY(!PictureHelpers::Remembered(job.request.file));
        // Ended: nothing more is served until the pool is started afresh.
        if (programEnds) QCOMPARE(int(PictureHelpers::Ask(Read, ordinary("after.png"), QSize(100, 100), 0).status), int(TooLarge));
        PictureHelpers::EndAll();
        if (worker.joinable()) worker.join();
        QVERIFY(!PictureHelpers::Remembered(windows));
        PictureHelpers::Stop();
    }

    // A FIFO or a device is never handed to a helper: it would block it, or never end.
    void onlyRegularFiles() {
        const QString fifo = home.filePath("fifo.png");
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const int starts = PictureHelpers::Starts();
        QVERIFY(QvPicture::Read(fifo, QSize(100, 100), false).isNull());
        QVERIFY(QvPicture::Read(QStringLiteral("/dev/zero"), QSize(100, 100), false).isNull());
        QCOMPARE(PictureHelpers::Starts(), starts);
        QVERIFY(reported.isEmpty());
    }
};

QTEST_MAIN(PictureHelpersTest)
#include "PictureHelpers_test.moc"
