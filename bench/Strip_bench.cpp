// The thumbnail strip of a document of 100 photographs (6000 x 4000 JPEGs in the media folder):
// loading the media list and building the strip as the document selection does, with each
// picture decoded at the size of its cell, against the same strip whose pictures are decoded at
// full size and then scaled down. The strip must be built at least 5 times faster than that,
// with the process staying under 500 MB.
//
//   bench_Strip [--benchmark_* ...]     prepares the folder, runs both ways, each in a process of
//                                       its own (so each has its own peak memory), prints both
//   bench_Strip --way cell|full DIR     one way over a prepared folder (what the driver runs)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <vector>

#include "assets/Pictures.h"
#include "catalogue/FrmMainData.h"
#include "core/ModHeader.h"
#include "core/ModSetup.h"
#include "platform/Db.h"
#include "platform/Wait.h"
#include "records/ModCUT.h"
#include "records/Schema.h"

namespace {

constexpr int MediaCount = 100;
constexpr int PhotoWidth = 6000;
constexpr int PhotoHeight = 4000;
constexpr double MinRatio = 5.0;
constexpr double BudgetMB = 500.0;
const QString Serial = QStringLiteral("QV/BENCH-1");

double peakRssMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;   // kilobytes on Linux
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
}

// One JPEG, copied under 100 names into the media folder, and the document's 100 media rows.
bool prepare(const QString& home) {
    pointAt(home);
    if (!QDir().mkpath(ModHeader::ServerMediaPath) || !QDir().mkpath(ModHeader::TempDir) ||
        !Pictures::WriteAll(ModHeader::ServerImagePath) || !Schema::Create(ModHeader::ServerDBPath + ModHeader::DBInit))
        return false;
    const QString first = ModHeader::ServerMediaPath + "IMG_0001.jpg";
    if (!photograph().save(first, "JPEG", 92)) return false;
    for (int k = 2; k <= MediaCount; ++k)
        if (!QFile::copy(first, ModHeader::ServerMediaPath + QStringLiteral("IMG_%1.jpg").arg(k, 4, 10, QLatin1Char('0'))))
            return false;
    Db::Session s;
    return s.ok() && s.transaction([&] {
        if (!s.exec("INSERT INTO TabMain (SerialNo, UserInsert, Allow2Public) VALUES (?, ?, 0)",
                    {Serial, ModHeader::UserSysId}))
            return false;
        for (int k = 1; k <= MediaCount; ++k)
            if (!s.exec("INSERT INTO TabSerialNo (SerialNo, tIndex, FileWithExt, Folder, MediaiD, Title) "
                        "VALUES (?, ?, ?, 1, '01', ?)",
                        {Serial, QString::number(k), QStringLiteral("IMG_%1.jpg").arg(k, 4, 10, QLatin1Char('0')),
                         QStringLiteral("PHOTOGRAPH %1").arg(k)}))
                return false;
        return true;
    });
}

bool fullSize = false;
std::vector<double> seconds;

// The document selection's part: the list loaded, the strip emptied and built.
void buildStrip(FrmMainData& f) {
    f.ClearThumCUT();
    ModHeader::MediaCount = 0;
    ModCUT::SetPreThumCUT();
    if (!fullSize) {
        f.DisplayThumCUT();
        return;
    }
    // The same strip with every picture decoded whole and scaled down afterwards: the cells are
    // built without pictures, then each gets its photograph.
    std::vector<ThumRec> list = ModHeader::ThumArr;
    for (size_t k = 1; k < ModHeader::ThumArr.size(); ++k) ModHeader::ThumArr[k].MediaiD = QStringLiteral("00");
    f.DisplayThumCUT();
    ModHeader::ThumArr = list;
    for (int k = 1; k <= f.ThumCells(); ++k) {
        QvImageView* view = f.ImageThum[k];
        const QImage whole(ModHeader::ServerMediaPath + list[size_t(k)].DispName);
        view->setImage(whole.scaled(view->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

bool complete(FrmMainData& f) {
    if (ModHeader::MediaRecCount != MediaCount || f.ThumCells() != MediaCount) return false;
    for (int k = 1; k <= MediaCount; ++k)
        if (f.ImageThum[k]->Image().isNull()) return false;
    return true;
}

void BM_Strip(benchmark::State& state) {
    FrmMainData& f = Form<FrmMainData>();
    QElapsedTimer t;
    for (auto _ : state) {
        // The cells of the last round go as they would when control returns to the event loop.
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
        t.start();
        buildStrip(f);
        seconds.push_back(t.nsecsElapsed() / 1e9);
    }
    if (!complete(f)) state.SkipWithError("the strip is incomplete");
    state.counters["peak_rss_MB"] = peakRssMB();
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const bool ok = complete(Form<FrmMainData>());
    Forms::unloadAll();
    std::printf("%s %.4f %.1f\n", qPrintable(way), median(seconds), peakRssMB());
    return ok ? 0 : 2;
}

struct WayResult {
    double seconds = 0;
    double peakMB = 0;
};

bool runChild(const QString& way, const QString& home, const QStringList& extra, WayResult& out) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), QStringList{"--way", way, home} + extra);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return false;
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    for (const QByteArray& l : lines.mid(0, lines.size() - 1)) std::printf("%s\n", l.constData());
    const QList<QByteArray> last = lines.last().split(' ');
    if (last.size() != 3 || last[0] != way.toUtf8()) return false;
    out.seconds = last[1].toDouble();
    out.peakMB = last[2].toDouble();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], "--way") == 0) {
        std::vector<char*> rest{argv[0]};
        for (int i = 4; i < argc; ++i) rest.push_back(argv[i]);
        int n = int(rest.size());
        return runWay(n, rest.data(), QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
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
    QStringList extra;
    for (int i = 1; i < argc; ++i) extra << QString::fromLocal8Bit(argv[i]);
    WayResult cell, full;
    if (!runChild("cell", dir.path(), extra, cell) || !runChild("full", dir.path(), extra, full)) {
        std::fprintf(stderr, "a run failed\n");
        return 2;
    }
    const double ratio = cell.seconds > 0 ? full.seconds / cell.seconds : 0;
    std::printf("strip of %d photographs: decoded at cell size %.3f s, peak RSS %.1f MB; "
                "decoded at full size and scaled %.3f s, peak RSS %.1f MB; %.1f times faster "
                "(needed %.0f, budget %.0f MB)\n",
                MediaCount, cell.seconds, cell.peakMB, full.seconds, full.peakMB, ratio, MinRatio, BudgetMB);
    return ratio >= MinRatio && cell.peakMB < BudgetMB ? 0 : 1;
}
