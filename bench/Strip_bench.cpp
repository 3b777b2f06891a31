// The thumbnail strip of a document of 100 photographs (6000 x 4000 JPEGs in the media folder):
// loading the media list and building the strip as the document selection does, with each
// picture decoded at the size of its cell, against the same strip whose pictures are decoded at
// full size and then scaled down. The strip must be built at least 5 times faster than that,
// with the process staying under 500 MB.
//
// A third way shows a second document of 100 such photographs, half of them carrying an EXIF
// thumbnail of their proportions, as a user sees it: the click on the document, the please-wait
// window's half second, then the event loop running while the cells are built and the pictures
// made off the window's thread. Counted from the please-wait's close, with the whole wait from
// the click beside it: when the cells in view are painted with their pictures, the longest
// stretch the window's thread was busy (a 5 ms timer's largest gap), when every cell is done,
// and the same document shown again from the program's thumbnail cache. The cache is a folder of
// the prepared program folder, never the user's. The floor beside them: vipsthumbnail making the
// same pictures at the cells' size from the same files, on all cores.
//
//   bench_Strip [--benchmark_* ...]     prepares the folder, runs the ways, each in a process of
//                                       its own (so each has its own peak memory), prints them
//   bench_Strip --way=cell|full|async|memory --home=DIR   one way over a prepared folder (what
//                                                          the driver runs)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <vector>

#include "BenchStart.h"
#include "assets/Pictures.h"
#include "catalogue/FrmMainData.h"
#include "core/ModHeader.h"
#include "core/ModSetup.h"
#include "core/Schema.h"
#include "platform/db/Db.h"
#include "platform/picture/PictureHelpers.h"
#include "platform/picture/Thumbnails.h"
#include "platform/system/Wait.h"
#include "records/ModCUT.h"
#include "tests/support/ExifJpeg.h"

namespace {

constexpr int MediaCount = 100;
constexpr int PhotoWidth = 6000;
constexpr int PhotoHeight = 4000;
constexpr double MinRatio = 5.0;
constexpr double BudgetMB = 500.0;
// Goals of the camera document, in seconds from the please-wait's close; every cell within this
// many times the floor.
constexpr double MaxInView = 0.15;
constexpr double MaxStretch = 0.05;
constexpr double MaxDoneRatio = 1.2;
constexpr double MaxCached = 0.1;
const QString Serial = QStringLiteral("QV/BENCH-1");
// The document the async way shows: CAM_0001 to CAM_0050 carry an EXIF thumbnail, the others not.
const QString CameraSerial = QStringLiteral("QV/BENCH-2");
constexpr int WithExif = 50;
const QSize ExifSize(160, 107);

// The peak resident memory of this process's own image (VmHWM). Not getrusage's ru_maxrss: a
// process started by fork and exec keeps its parent's peak there as the floor of its own.
double peakRssMB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;   // kB
    return 0;
}

// A photograph as a camera makes one: smooth sky and hills with fine sensor noise, so the file
// is of a camera's size and its decoder does a camera's work.
QImage photograph() {
    QImage img(PhotoWidth, PhotoHeight, QImage::Format_RGB32);
    {
        QPainter p(&img);
        QLinearGradient sky(0, 0, 0, PhotoHeight);
        sky.setColorAt(0, QColor(70, 130, 210));
        sky.setColorAt(1, QColor(225, 235, 245));
        p.fillRect(img.rect(), sky);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(250, 205, 70));
        p.drawEllipse(QPointF(4500, 1100), 420, 420);
        for (int i = 0; i < 6; ++i) {
            p.setBrush(QColor(40 + 15 * i, 110 + 10 * i, 50 + 8 * i));
            p.drawEllipse(QRectF(-1500 + 1300 * i, 2300 + 150 * (i % 3), 4200, 3600));
        }
        p.setBrush(QColor(120, 80, 50));
        for (int i = 0; i < 40; ++i) p.drawRect(QRectF(300 + 140 * i, 2600 - 25 * (i % 7), 60, 900));
    }
    quint32 x = 2463534242u;
    for (int y = 0; y < PhotoHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int i = 0; i < PhotoWidth; ++i) {
            x ^= x << 13; x ^= x >> 17; x ^= x << 5;
            const int d = int(x % 13) - 6;
            const QRgb c = line[i];
            line[i] = qRgb(std::clamp(qRed(c) + d, 0, 255), std::clamp(qGreen(c) + d, 0, 255),
                           std::clamp(qBlue(c) + d, 0, 255));
        }
    }
    return img;
}

void pointAt(const QString& home) {
    ModHeader::reset();
    ModHeader::ServerDBPath = home + "/";
    ModHeader::DBInit = QStringLiteral("quorvane.db");
    ModSetup::HandSettings();
    ModHeader::ServerMediaPath = home + "/media/";
    ModHeader::ServerImagePath = ModHeader::TVImagePath = home + "/pictures/";
    ModHeader::TempDir = home + "/Temp/";
    ModHeader::UserSysId = QStringLiteral("BE01-01-2614");
    ModHeader::UserLevel = QStringLiteral("1");
    ModHeader::CurNodeText = Serial;
    // As after a login: the picture helpers start while the window is made.
    PictureHelpers::Start();
}

QString mediaName(const char* prefix, int k) {
    return QStringLiteral("%1_%2.jpg").arg(QLatin1String(prefix)).arg(k, 4, 10, QLatin1Char('0'));
}

// A second name for file: a hard link (the same bytes, another path for the cache), else a copy.
bool alias(const QString& file, const QString& name) {
    return ::link(QFile::encodeName(file).constData(), QFile::encodeName(name).constData()) == 0 || QFile::copy(file, name);
}

bool addDocument(Db::Session& s, const QString& serial, const char* prefix) {
    if (!s.exec("INSERT INTO TabMain (SerialNo, UserInsert, Allow2Public) VALUES (?, ?, 0)", {serial, ModHeader::UserSysId}))
        return false;
    for (int k = 1; k <= MediaCount; ++k)
        if (!s.exec("INSERT INTO TabSerialNo (SerialNo, tIndex, FileWithExt, Folder, MediaiD, Title) "
                    "VALUES (?, ?, ?, 1, '01', ?)",
                    {serial, QString::number(k), mediaName(prefix, k), QStringLiteral("PHOTOGRAPH %1").arg(k)}))
            return false;
    return true;
}

// One JPEG, copied under 100 names into the media folder, and the document's 100 media rows; the
// camera document's 100 names, half of them for the same JPEG with an EXIF thumbnail.
bool prepare(const QString& home) {
    pointAt(home);
    if (!QDir().mkpath(ModHeader::ServerMediaPath) || !QDir().mkpath(ModHeader::TempDir) ||
        !Pictures::WriteAll(ModHeader::ServerImagePath) || !Schema::Create(ModHeader::ServerDBPath + ModHeader::DBInit))
        return false;
    const QString first = ModHeader::ServerMediaPath + mediaName("IMG", 1);
    const QImage photo = photograph();
    if (!photo.save(first, "JPEG", 92)) return false;
    for (int k = 2; k <= MediaCount; ++k)
        if (!QFile::copy(first, ModHeader::ServerMediaPath + mediaName("IMG", k))) return false;

    QFile plain(first);
    if (!plain.open(QIODevice::ReadOnly)) return false;
    const QByteArray camera = ExifJpeg::WithThumbnail(
        plain.readAll(), photo.scaled(ExifSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    QFile exif(ModHeader::ServerMediaPath + mediaName("CAM", 1));
    if (!exif.open(QIODevice::WriteOnly) || exif.write(camera) != camera.size()) return false;
    exif.close();
    for (int k = 2; k <= MediaCount; ++k)
        if (!alias(k <= WithExif ? exif.fileName() : first, ModHeader::ServerMediaPath + mediaName("CAM", k))) return false;

    Db::Session s;
    return s.ok() && s.transaction([&] { return addDocument(s, Serial, "IMG") && addDocument(s, CameraSerial, "CAM"); });
}

bool fullSize = false;
std::vector<double> seconds;

// Runs the event loop until every cell of the strip shows its picture.
void waitForStrip(FrmMainData& f) {
    if (!f.StripLoading()) return;
    QEventLoop loop;
    QObject::connect(&f, &FrmMainData::StripLoaded, &loop, &QEventLoop::quit);
    loop.exec();
}

// The document selection's part: the list loaded, the strip emptied and built.
void buildStrip(FrmMainData& f) {
    f.ClearThumCUT();
    ModHeader::MediaCount = 0;
    ModCUT::SetPreThumCUT();
    if (!fullSize) {
        f.DisplayThumCUT();
        waitForStrip(f);
        return;
    }
    // The same strip with every picture decoded whole and scaled down afterwards: the cells are
    // built without pictures, then each gets its photograph.
    std::vector<ThumRec> list = ModHeader::ThumArr;
    for (size_t k = 1; k < ModHeader::ThumArr.size(); ++k) ModHeader::ThumArr[k].MediaiD = QStringLiteral("00");
    f.DisplayThumCUT();
    waitForStrip(f);
    ModHeader::ThumArr = list;
    for (int k = 1; k <= f.ThumCells(); ++k) {
        QvImageView* view = f.ImageThum[k];
        const QImage whole(ModHeader::ServerMediaPath + list[size_t(k)].DispName);
        view->setImage(whole.scaled(view->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

bool complete(FrmMainData& f) {
    if (ModHeader::MediaRecCount != MediaCount || f.ThumCells() != MediaCount) {
        std::fprintf(stderr, "the strip has %d media and %d cells\n", ModHeader::MediaRecCount, f.ThumCells());
        return false;
    }
    for (int k = 1; k <= MediaCount; ++k)
        if (f.ImageThum[k]->Pending() || f.ImageThum[k]->Image().isNull()) {
            std::fprintf(stderr, "cell %d shows no picture\n", k);
            return false;
        }
    return true;
}

void BM_Strip(benchmark::State& state) {
    FrmMainData& f = Form<FrmMainData>();
    QElapsedTimer t;
    for (auto _ : state) {
        // The cells of the last round go as they would when control returns to the event loop.
        // Each round decodes: the thumbnails the last one cached go.
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QDir(Thumbnails::OwnCacheFolder(Thumbnails::NormalSize)).removeRecursively();
        state.ResumeTiming();
        t.start();
        buildStrip(f);
        seconds.push_back(t.nsecsElapsed() / 1e9);
    }
    if (!complete(f)) state.SkipWithError("the strip is incomplete");
    state.counters["peak_rss_MB"] = peakRssMB();
}

// One showing of the camera document as a user sees it, in seconds from the please-wait's close:
// the cells in view painted with their pictures, every cell done, and the longest the window's
// thread went without its 5 ms timer; and the whole wait, from the click to every cell done.
struct Showing {
    double inView = 0, done = 0, longestStretch = 0, fromClick = 0;
};

// Notes when the please-wait window goes and when a cell's picture is first painted once the
// cells in view have theirs.
class Watch : public QObject {
public:
    QElapsedTimer* clock = nullptr;
    qint64 closed = 0, painted = 0;
    bool inViewDone = false;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Hide && !closed && o->objectName() == QLatin1String("FrmLoad")) closed = clock->nsecsElapsed();
        if (e->type() == QEvent::Paint && inViewDone && !painted && qobject_cast<QvImageView*>(o))
            painted = clock->nsecsElapsed();
        return false;
    }
};

Showing showCameraDocument(FrmMainData& f) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QElapsedTimer clock;
    clock.start();
    Watch watch;
    watch.clock = &clock;
    qApp->installEventFilter(&watch);
    std::vector<qint64> ticks;
    QTimer ticker;
    ticker.setInterval(5);
    ticker.setTimerType(Qt::PreciseTimer);
    qint64 clicked = 0, done = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (!done) ticks.push_back(clock.nsecsElapsed());
    });
    QEventLoop loop;
    const auto seen = QObject::connect(f.StripPictures, &QvThumbLoader::VisibleDone, [&] { watch.inViewDone = true; });
    const auto finished = QObject::connect(&f, &FrmMainData::StripLoaded, [&] {
        done = clock.nsecsElapsed();
        loop.quit();
    });
    QTimer::singleShot(20, [&] {
        clicked = clock.nsecsElapsed();
        ticks.push_back(clicked);
        ModHeader::CurNodeText = CameraSerial;
        f.ClearThumCUT();
        ModHeader::MediaCount = 0;
        ModCUT::SetPreThumCUT();
        f.DisplayThumCUT();
    });
    ticker.start();
    loop.exec();
    // The paint that follows the last pictures.
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
    ticker.stop();
    qApp->removeEventFilter(&watch);
    QObject::disconnect(seen);
    QObject::disconnect(finished);
    ticks.push_back(done);
    // Without a please-wait window the wait begins with the click.
    const qint64 from = watch.closed ? watch.closed : clicked;
    qint64 longest = 0;
    for (size_t i = 1; i < ticks.size(); ++i)
        if (ticks[i] > from) longest = std::max(longest, ticks[i] - std::max(ticks[i - 1], from));
    return {(watch.painted - from) / 1e9, (done - from) / 1e9, longest / 1e9, (done - clicked) / 1e9};
}

Showing firstShowing, secondShowing;

void BM_StripAsync(benchmark::State& state) {
    FrmMainData& f = Form<FrmMainData>();
    for (auto _ : state) {
        firstShowing = showCameraDocument(f);
        secondShowing = showCameraDocument(f);
        state.SetIterationTime(firstShowing.done);
    }
    if (!complete(f)) state.SkipWithError("the strip is incomplete");
    state.counters["in_view_s"] = firstShowing.inView;
    state.counters["longest_stretch_ms"] = firstShowing.longestStretch * 1000;
    state.counters["all_done_s"] = firstShowing.done;
    state.counters["from_click_s"] = firstShowing.fromClick;
    state.counters["cached_all_done_s"] = secondShowing.done;
    state.counters["cached_longest_stretch_ms"] = secondShowing.longestStretch * 1000;
    state.counters["peak_rss_MB"] = peakRssMB();
}

// What the way's helpers cost: the requests by kind, the helpers started and how, and the
// processor time of the process and of its helpers (those ended and waited for).
void printCosts(const QString& way) {
    PictureHelpers::Stop();   // every spare ended and waited for, so that its time counts
    const PictureHelpers::Costs c = PictureHelpers::CostsSoFar();
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    const auto seconds = [](const rusage& r) {
        return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
    };
    std::printf("helpers of the %s run: requests %d probe, %d read, %d thumb; helpers started %d (%d spares, %d for a "
                "request), %d spares ended unused; processor time "
                "%.2f s (program %.2f s, helpers %.2f s)\n",
                qPrintable(way), c.asks[PictureProtocol::Probe], c.asks[PictureProtocol::Read],
                c.asks[PictureProtocol::Thumb], c.sparesStarted + c.ownStarts, c.sparesStarted, c.ownStarts,
                c.sparesUnused, seconds(self) + seconds(children), seconds(self), seconds(children));
}

// The async way: both showings once, with the please-wait window as the user has it; prints
// "async inView longestStretch done fromClick cachedDone cachedStretch cachedFromClick peakMB" last.
int runAsync(int argc, char** argv, const QString& home) {
    pointAt(home);
    Wait::setEnabled(true);
    FrmMainData& f = Form<FrmMainData>();
    f.show();
    QCoreApplication::processEvents();
    benchmark::RegisterBenchmark("Strip/camera document, async", BM_StripAsync)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    if (!BenchStart::Initialize(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const bool ok = complete(f);
    Forms::unloadAll();
    printCosts("async");
    std::printf("async %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.1f\n", firstShowing.inView, firstShowing.longestStretch,
                firstShowing.done, firstShowing.fromClick, secondShowing.done, secondShowing.longestStretch,
                secondShowing.fromClick, peakRssMB());
    return ok ? 0 : 2;
}

// The resident memory (VmRSS) of this process and of every picture helper it started, in MB.
double withHelpersRssMB() {
    const auto rssOf = [](const QString& status, qint64 parent) -> double {
        QFile f(status);
        if (!f.open(QIODevice::ReadOnly)) return 0;
        double kb = 0;
        bool ours = parent < 0;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith("PPid:")) ours = ours || line.mid(5).trimmed().toLongLong() == parent;
            if (line.startsWith("Name:")) ours = ours && (parent < 0 || line.mid(5).trimmed().startsWith("quorvane-pict"));
            if (line.startsWith("VmRSS:")) kb = line.mid(6).trimmed().split(' ').value(0).toDouble();
        }
        return ours ? kb / 1024.0 : 0;
    };
    double mb = rssOf(QStringLiteral("/proc/self/status"), -1);
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        pid.toLongLong(&number);
        if (number) mb += rssOf("/proc/" + pid + "/status", getpid());
    }
    return mb;
}

// The memory way: the program with its picture helpers idle after the login (the window made and
// two seconds of the event loop), then its peak while the strip of 100 photographs is built,
// sampled every 10 ms; prints "memory idleMB peakMB".
int runMemory(int argc, char** argv, const QString& home) {
    pointAt(home);
    Wait::setEnabled(false);
    FrmMainData& f = Form<FrmMainData>();
    f.show();
    if (!BenchStart::Initialize(argc, argv)) return 2;
    QEventLoop loop;
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec();
    const double idle = withHelpersRssMB();
    double peak = idle;
    QTimer sampler;
    sampler.setInterval(10);
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, withHelpersRssMB()); });
    sampler.start();
    f.ClearThumCUT();
    ModHeader::MediaCount = 0;
    ModCUT::SetPreThumCUT();
    f.DisplayThumCUT();
    waitForStrip(f);
    sampler.stop();
    peak = std::max(peak, withHelpersRssMB());
    const bool ok = complete(f);
    Forms::unloadAll();
    std::printf("memory %.1f %.1f\n", idle, peak);
    return ok ? 0 : 2;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One way over the prepared folder; prints "way seconds peakMB" as its last line.
int runWay(int argc, char** argv, const QString& way, const QString& home) {
    fullSize = way == QLatin1String("full");
    pointAt(home);
    Wait::setEnabled(false);   // the please-wait window's half second is not the strip's
    Form<FrmMainData>();
    benchmark::RegisterBenchmark(fullSize ? "Strip/full-size decode" : "Strip/decode at cell size", BM_Strip)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    if (!BenchStart::Initialize(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const bool ok = complete(Form<FrmMainData>());
    Forms::unloadAll();
    printCosts(way);
    std::printf("%s %.4f %.1f\n", qPrintable(way), median(seconds), peakRssMB());
    return ok ? 0 : 2;
}

struct WayResult {
    double seconds = 0;
    double peakMB = 0;
};

// Runs one way in a process of its own; echoes its report and gives the fields of its last line
// (empty when it failed).
QList<QByteArray> runWayProcess(const QString& way, const QString& home, const QStringList& extra, int fields) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), QStringList{"--way=" + way, "--home=" + home} + extra);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    for (const QByteArray& l : lines.mid(0, lines.size() - 1)) std::printf("%s\n", l.constData());
    const QList<QByteArray> last = lines.last().split(' ');
    if (last.size() != fields || last[0] != way.toUtf8()) return {};
    return last;
}

bool runChild(const QString& way, const QString& home, const QStringList& extra, WayResult& out) {
    const QList<QByteArray> last = runWayProcess(way, home, extra, 3);
    if (last.isEmpty()) return false;
    out.seconds = last[1].toDouble();
    out.peakMB = last[2].toDouble();
    return true;
}

// The floor of the strip's pictures: vipsthumbnail making every picture of the document whose
// files start with prefix at the size of a cell's picture, from the same files, on all cores (one
// process per core, each given its share of the files). 0 when vipsthumbnail cannot be run.
double floorSeconds(const QString& home, const char* prefix) {
    const QString out = home + "/floor-" + QLatin1String(prefix);
    if (!QDir().mkpath(out)) return 0;
    const int cores = QThread::idealThreadCount();
    std::vector<QStringList> shares(size_t(cores), QStringList{"--size", "79x82", "-o", out + "/%s.jpg"});
    for (int k = 1; k <= MediaCount; ++k)
        shares[size_t((k - 1) % cores)] << home + "/media/" + mediaName(prefix, k);
    QElapsedTimer t;
    t.start();
    std::vector<std::unique_ptr<QProcess>> runs;
    for (const QStringList& args : shares) {
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->start(QStringLiteral("vipsthumbnail"), args);
    }
    bool ok = true;
    for (auto& p : runs) ok = p->waitForFinished(-1) && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0 && ok;
    const double seconds = t.nsecsElapsed() / 1e9;
    QDir(out).removeRecursively();
    if (!ok) std::fprintf(stderr, "vipsthumbnail could not be run: no floor\n");
    return ok ? seconds : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (BenchStart::ListOnly(argc, argv)) return 0;
    const BenchStart::Options options(argc, argv, {"--way=", "--home="});
    if (!options.ok()) return 2;
    if (const auto given = options.value("--way=")) {
        const QString way = QString::fromStdString(*given);
        const QString home = QString::fromStdString(options.value("--home=").value_or(std::string()));
        if (!QStringList{"cell", "full", "async", "memory"}.contains(way) || home.isEmpty()) {
            std::fprintf(stderr, "--way= takes cell, full, async or memory, with --home=DIR\n");
            return 2;
        }
        if (way == QLatin1String("memory")) return runMemory(argc, argv, home);
        return way == QLatin1String("async") ? runAsync(argc, argv, home) : runWay(argc, argv, way, home);
    }

    QTemporaryDir dir(QDir::currentPath() + "/strip-XXXXXX");
    QElapsedTimer t;
    t.start();
    if (!dir.isValid() || !prepare(QDir(dir.path()).absolutePath())) {
        std::fprintf(stderr, "cannot prepare the media folder in %s\n", qPrintable(dir.path()));
        return 2;
    }
    std::printf("prepared %d photographs of %dx%d (%.1f MB each) in %.1f s\n", MediaCount, PhotoWidth, PhotoHeight,
                QFile(ModHeader::ServerMediaPath + "IMG_0001.jpg").size() / 1e6, t.nsecsElapsed() / 1e9);
    std::fflush(stdout);
    // The thumbnails the strip stores go into the prepared folder, never the user's cache.
    qputenv("XDG_CACHE_HOME", QDir(dir.path()).absoluteFilePath("cache").toUtf8());
    QStringList extra;
    for (int i = 1; i < argc; ++i) extra << QString::fromLocal8Bit(argv[i]);
    WayResult cell, full;
    if (!runChild("cell", dir.path(), extra, cell) || !runChild("full", dir.path(), extra, full)) {
        std::fprintf(stderr, "a run failed\n");
        return 2;
    }
    const QList<QByteArray> async = runWayProcess("async", dir.path(), extra, 9);
    if (async.isEmpty()) {
        std::fprintf(stderr, "the async run failed\n");
        return 2;
    }
    const QList<QByteArray> memory = runWayProcess("memory", dir.path(), extra, 3);
    if (memory.isEmpty()) {
        std::fprintf(stderr, "the memory run failed\n");
        return 2;
    }
    const double cellFloor = floorSeconds(dir.path(), "IMG"), cameraFloor = floorSeconds(dir.path(), "CAM");
    const double ratio = cell.seconds > 0 ? full.seconds / cell.seconds : 0;
    std::printf("strip of %d photographs (please-wait off): decoded at cell size %.3f s, peak RSS %.1f MB; "
                "decoded at full size and scaled %.3f s, peak RSS %.1f MB; %.1f times faster "
                "(needed %.0f, budget %.0f MB); floor: vipsthumbnail on %d cores %.3f s\n",
                MediaCount, cell.seconds, cell.peakMB, full.seconds, full.peakMB, ratio, MinRatio, BudgetMB,
                QThread::idealThreadCount(), cellFloor);
    const auto field = [&](int i) { return async[i].toDouble(); };
    const double inView = field(1), stretch = field(2), done = field(3), fromClick = field(4), cached = field(5),
                 cachedStretch = field(6), cachedFromClick = field(7), asyncPeak = field(8);
    std::printf("camera document of %d photographs (%d with an EXIF thumbnail), %d threads, from the please-wait's "
                "close (whole wait from the click): cells in view painted %.3f s (goal %.2f); longest stretch on the "
                "window's thread %.0f ms (goal %.0f); every cell %.3f s (%.3f s), %.2f times the floor (goal %.1f; "
                "vipsthumbnail on the same files, %d cores: %.3f s); shown again from the cache %.3f s (%.3f s, goal "
                "%.2f), longest stretch %.0f ms; peak RSS %.1f MB\n",
                MediaCount, WithExif, QThread::idealThreadCount(), inView, MaxInView, stretch * 1000, MaxStretch * 1000,
                done, fromClick, cameraFloor > 0 ? done / cameraFloor : 0, MaxDoneRatio, QThread::idealThreadCount(),
                cameraFloor, cached, cachedFromClick, MaxCached, cachedStretch * 1000, asyncPeak);
    std::printf("program and its picture helpers, resident memory: idle after the login %.1f MB; peak while the "
                "strip of %d photographs is built %.1f MB\n",
                memory[1].toDouble(), MediaCount, memory[2].toDouble());
    const bool asyncOk = inView < MaxInView && stretch < MaxStretch && cached < MaxCached && cachedStretch < MaxStretch &&
                         (cameraFloor <= 0 || done <= MaxDoneRatio * cameraFloor);
    return ratio >= MinRatio && cell.peakMB < BudgetMB && asyncOk ? 0 : 1;
}
