// A feeder scan on the SANE test device handed off as one file: 300 dpi colour at the device's
// largest area (200 x 200 mm, 2362 x 2362 pixels, 16.7 MB raw a page), the scanner control on
// its worker thread streaming pages to disk, then the PDF or TIFF writer reading them back one at
// a time. Each case runs in a process of its own so that its peak resident memory is its own:
// 1 and 10 pages, as PDF and as TIFF. The parent prints the peaks and times and exits with 1
// when a 10-page run's peak exceeds its 1-page run's by a raw page or more, or reaches 200 MB.
//
//   bench_Scan                      all four cases, each in a child process
//   QV_SCAN_CASE=pdf:10 bench_Scan  one case (what the parent runs), with the usual --benchmark_* flags
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <sys/resource.h>

#include "BenchStart.h"
#include "../tests/support/SaneTestDevice.h"
#include "platform/scan/Scanner.h"

namespace {

constexpr double RawPageMB = 2362.0 * 2362.0 * 3 / 1e6;
constexpr double LimitMB = 200;

double peakMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) * 1024 / 1e6;
}

bool pdfCase = true;
int pages = 10;

void BM_ScanHandOff(benchmark::State& state) {
    QTemporaryDir work(QDir::currentPath() + QStringLiteral("/scan-bench-XXXXXX"));
    int n = 0;
    int width = 0, height = 0;
    for (auto _ : state) {
        Scanner s;
        s.setWorkFolder(work.path());
        if (s.SourceCount() < 1) {
            state.SkipWithError("the SANE test device is not listed");
            return;
        }
        s.SelectSource(0);
        s.Feeder = pages > 1;
        s.Resolution = 300;
        s.PixelType = 2;
        s.CaptureArea(0, 0, 100, 100);   // clamped to the largest area
        QEventLoop loop;
        QObject::connect(&s, &Scanner::Finished, &loop, &QEventLoop::quit);
        s.Acquire();
        if (s.Busy()) loop.exec();
        const QString file = work.filePath(QStringLiteral("hand-off%1.%2").arg(++n).arg(pdfCase ? "pdf" : "tif"));
        const bool ok = pdfCase ? s.SaveBufferAsPDF(file, true, 1) : s.SaveBufferAsTIFF(file, true, 1);
        if (!ok || s.PageCount() != pages) {
            state.SkipWithError("the scan or the save failed");
            return;
        }
        width = s.Buffer()->At(1).width;
        height = s.Buffer()->At(1).height;
        QFile::remove(file);
    }
    state.counters["width_px"] = width;
    state.counters["height_px"] = height;
    state.counters["pages"] = pages;
    state.counters["peak_MB"] = peakMB();
}

struct Result {
    double seconds = 0;
    double peak = 0;
};

// Runs one case in a child process; its line "case seconds peak" comes back on stdout.
bool child(const QString& format, int n, Result& r) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QV_SCAN_CASE", QStringLiteral("%1:%2").arg(format).arg(n));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {"--benchmark_format=csv"});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) return false;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
        if (!line.startsWith("RESULT ")) continue;
        const QStringList f = line.split(' ');
        r.seconds = f.value(1).toDouble();
        r.peak = f.value(2).toDouble();
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (BenchStart::ListOnly(argc, argv)) return 0;
    const QString one = qEnvironmentVariable("QV_SCAN_CASE");
    if (!one.isEmpty()) {
        pdfCase = one.section(':', 0, 0) == "pdf";
        pages = one.section(':', 1).toInt();
        QTemporaryDir conf;
        if (!SaneTestDevice::Use(conf.filePath("sane"))) {
            std::fprintf(stderr, "the SANE test backend is not installed\n");
            return 1;
        }
        benchmark::RegisterBenchmark("BM_ScanHandOff", BM_ScanHandOff)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
        benchmark::Initialize(&argc, argv);
        // The one iteration's wall time, measured here as well so the parent can read it.
        QElapsedTimer t;
        t.start();
        benchmark::RunSpecifiedBenchmarks();
        std::printf("RESULT %.2f %.1f\n", t.elapsed() / 1000.0, peakMB());
        benchmark::Shutdown();
        return 0;
    }
    bool good = true;
    std::printf("%-6s %6s %10s %10s\n", "format", "pages", "seconds", "peak MB");
    for (const QString& format : {QStringLiteral("pdf"), QStringLiteral("tif")}) {
        Result r1, r10;
        if (!child(format, 1, r1) || !child(format, 10, r10)) {
            std::printf("%s: a case failed\n", qPrintable(format));
            return 1;
        }
        std::printf("%-6s %6d %10.2f %10.1f\n%-6s %6d %10.2f %10.1f\n", qPrintable(format), 1, r1.seconds, r1.peak,
                    qPrintable(format), 10, r10.seconds, r10.peak);
        const bool ok = r10.peak - r1.peak < RawPageMB && r10.peak < LimitMB;
        std::printf("%-6s 10 pages over 1 page: %.1f MB (goal: under %.1f MB, and under %.0f MB in all) %s\n",
                    qPrintable(format), r10.peak - r1.peak, RawPageMB, LimitMB, ok ? "met" : "NOT MET");
        good = good && ok;
    }
    return good ? 0 : 1;
}
