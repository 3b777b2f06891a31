// The ordinary pictures an office files (the test table: photos of 12 to 48 MP, a panorama, big
// PNGs, A4 scans at 300 and 600 dpi in every usual TIFF compression, a fax page, a multi-page TIFF,
// a BMP and a GIF), each decoded by the production path, a picture helper asked for it through
// PictureHelpers::Ask, into a 1600 x 1000 box (Read) and into a strip cell (Thumb, as the strip
// asks, without the thumbnail cache), against vipsthumbnail (Debian's libvips-tools, as the
// reference only) making the same sizes from the same files on the same cores in the same run.
// Figures are processor time: the helper's own for the request (its answer carries it) and
// vipsthumbnail's (user + system of the process, from wait4), so a busy machine moves them little.
//
//   bench_PictureTable [--small] [--rounds=N] [--against=HELPER] [--benchmark_* ...]
//     --small: the table with every side a quarter as long (quick to make)
//     --against: another build of the helper program (an earlier commit's), asked for the same
//       pictures taking turns with this one in the same run; its figures go beside this one's
//   bench_PictureTable --hostile=FOLDER
//     instead of the table: every file of FOLDER (hostile pictures found by fuzzing) asked as the
//     box and as the cell, with what each answer cost this process (the program's side) in peak
//     resident memory, and the helper's processor time
// The closing lines also set the 600 dpi deflate page beside the LZW one (the same page, the
// compressions an office's scanners write most).
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

#include "BenchStart.h"
#include "platform/picture/PictureHelpers.h"
#include "tests/support/PictureTable.h"

namespace {

const QSize Box(1600, 1000);
const QSize Cell(79, 82);   // the strip cell's picture
int rounds = 3;
QString against;   // --against: another helper program
QString own;       // the helper program asked otherwise

// The processor time of one vipsthumbnail run making file at size, in ms; -1 when it failed.
double vipsCpuMs(const QString& file, const QSize& size, const QString& out) {
    const QByteArray in = QFile::encodeName(file);
    const QByteArray sz = QByteArray::number(size.width()) + "x" + QByteArray::number(size.height());
    const QByteArray to = QFile::encodeName(out);
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("vipsthumbnail", "vipsthumbnail", in.constData(), "-s", sz.constData(), "-o", to.constData(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) return -1;
    int status = 0;
    rusage use{};
    if (wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1000.0 + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1000.0;
}

QString tiny;   // a 1 x 1 picture: what a helper reports after it is the helper's own cost so far

// The helper's processor time for one request; -1 when it gave no picture. An answer carries the
// helper's processor time so far: the request's own is what it adds to the answer for a 1 x 1
// picture asked just before, of a helper started afresh (the only one, so both go to it).
double helperCpuMs(PictureProtocol::Kind kind, const QString& file, const QSize& box) {
    PictureHelpers::Stop();
    const PictureAnswer::Reply before = PictureHelpers::Ask(PictureProtocol::Read, tiny, QSize(1, 1), 0);
    const quint8 flags = kind == PictureProtocol::Thumb ? quint8(PictureProtocol::MayDecode) : quint8(0);
    const PictureAnswer::Reply r = PictureHelpers::Ask(kind, file, box, flags);
    if (r.status != PictureProtocol::Ok || r.image.isNull()) return -1;
    return r.cpuMs >= before.cpuMs ? double(r.cpuMs - before.cpuMs) : double(r.cpuMs);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Row {
    QString name;
    double helperBox = 0, vipsBox = 0, helperCell = 0, vipsCell = 0;
    double againstBox = 0, againstCell = 0;   // --against's helper
};

// helperCpuMs with the helper program named program (the next start takes it).
double helperCpuMsOf(const QString& program, PictureProtocol::Kind kind, const QString& file, const QSize& box) {
    if (program.isEmpty()) qunsetenv("QV_PICTURE_HELPER");
    else qputenv("QV_PICTURE_HELPER", QFile::encodeName(program));
    return helperCpuMs(kind, file, box);
}
std::vector<Row> rows;

// One picture: rounds of the helper and vipsthumbnail taking turns, for the box and the cell.
void BM_Picture(benchmark::State& state, PictureCase c, QString out) {
    Row row{c.name};
    for (auto _ : state) {
        std::vector<double> hb, vb, hc, vc, ab, ac;
        for (int i = 0; i < rounds; ++i) {
            hb.push_back(helperCpuMsOf(own, PictureProtocol::Read, c.file, Box));
            if (!against.isEmpty()) ab.push_back(helperCpuMsOf(against, PictureProtocol::Read, c.file, Box));
            vb.push_back(vipsCpuMs(c.file, Box, out));
            hc.push_back(helperCpuMsOf(own, PictureProtocol::Thumb, c.file, Cell));
            if (!against.isEmpty()) ac.push_back(helperCpuMsOf(against, PictureProtocol::Thumb, c.file, Cell));
            vc.push_back(vipsCpuMs(c.file, Cell, out));
        }
        row.helperBox = median(hb);
        row.vipsBox = median(vb);
        row.helperCell = median(hc);
        row.vipsCell = median(vc);
        row.againstBox = median(ab);
        row.againstCell = median(ac);
        state.SetIterationTime(row.helperBox / 1000.0);
    }
    if (row.helperBox < 0 || row.helperCell < 0) state.SkipWithError("the helper gave no picture");
    state.counters["helper_box_cpu_ms"] = row.helperBox;
    state.counters["vips_box_cpu_ms"] = row.vipsBox;
    state.counters["helper_cell_cpu_ms"] = row.helperCell;
    state.counters["vips_cell_cpu_ms"] = row.vipsCell;
    rows.push_back(row);
}

// A line of /proc/self/status, in kB.
qint64 statusKb(const char* name) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(name)) return line.mid(qstrlen(name)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Every file of folder as the box and as the cell: the answer, the helper's processor time and
// the rise of this process's peak resident memory over what it held before (the peak is set back
// to the current size first). 1 when a file cost this process more than budgetMB.
int hostile(const QString& folder, qint64 budgetMB) {
    std::printf("%-45s %6s %10s %10s %6s %10s %10s\n", "file", "box", "cpu ms", "peak+ MB", "cell", "cpu ms", "peak+ MB");
    int over = 0;
    qint64 worstKb = 0;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
        std::printf("%-45s", qPrintable(file.fileName()));
        for (const auto kind : {PictureProtocol::Read, PictureProtocol::Thumb}) {
            const QSize box = kind == PictureProtocol::Read ? Box : Cell;
            const quint8 flags = kind == PictureProtocol::Thumb ? quint8(PictureProtocol::MayDecode) : quint8(0);
            PictureHelpers::Stop();
            const PictureAnswer::Reply before = PictureHelpers::Ask(PictureProtocol::Read, tiny, QSize(1, 1), 0);
            QFile clear(QStringLiteral("/proc/self/clear_refs"));
            if (clear.open(QIODevice::WriteOnly)) clear.write("5");
            clear.close();
            const qint64 held = statusKb("VmRSS:");
            const PictureAnswer::Reply r = PictureHelpers::Ask(kind, file.filePath(), box, flags);
            const qint64 rise = std::max<qint64>(0, statusKb("VmHWM:") - held);
            worstKb = std::max(worstKb, rise);
            if (rise > budgetMB * 1024) ++over;
            std::printf(" %6d %10u %10.1f", int(r.status), r.cpuMs >= before.cpuMs ? r.cpuMs - before.cpuMs : r.cpuMs,
                        rise / 1024.0);
        }
        std::printf("\n");
    }
    std::printf("worst rise of this process's peak memory %.1f MB (budget %lld MB), files over it %d\n", worstKb / 1024.0,
                budgetMB, over);
    PictureHelpers::Stop();
    return over == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const BenchStart::Options options(argc, argv, {"--small", "--rounds=", "--against=", "--hostile="});
    if (!options.ok() || !options.number("--rounds=", rounds, 1, 100)) return 2;
    own = qEnvironmentVariable("QV_PICTURE_HELPER");
    if (const auto a = options.value("--against=")) against = QString::fromStdString(*a);
    if (!against.isEmpty() && !QFileInfo(against).isExecutable()) return 2;
    QTemporaryDir dir(QDir::currentPath() + "/pictures-XXXXXX");
    if (const auto folder = options.value("--hostile=")) {
        if (BenchStart::ListOnly(argc, argv)) return 0;
        tiny = dir.filePath("tiny.png");
        QImage one(1, 1, QImage::Format_RGB32);
        one.fill(Qt::white);
        if (!one.save(tiny, "PNG")) return 2;
        // A few MB: the answer's pixels of a box (6 MB at 1600 x 1000) and the reading of them.
        return hostile(QString::fromStdString(*folder), 16);
    }
    const QString out = dir.filePath("vips-out.jpg");
    QList<PictureCase> table;
    // Listing only registers names: the table is written when it runs.
    const bool listing = std::any_of(argv + 1, argv + argc, [](const char* a) { return qstrncmp(a, "--benchmark_list_tests", 22) == 0; });
    if (!listing) {
        std::printf("writing the table...\n");
        std::fflush(stdout);
        table = MakePictureTable(dir.path(), !options.has("--small"));
    }
    for (const PictureCase& c : table)
        benchmark::RegisterBenchmark(qPrintable(c.name), BM_Picture, c, out)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
    if (BenchStart::ListOnly(argc, argv)) return 0;
    if (!BenchStart::Initialize(argc, argv)) return 2;
    tiny = dir.filePath("tiny.png");
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(Qt::white);
    if (!one.save(tiny, "PNG")) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The closing table: processor time, median of the rounds, and the ratio to the reference.
    std::printf("\n%-40s %10s %10s %6s %10s %10s %6s\n", "picture", "helper box", "vips box", "ratio", "helper cell",
                "vips cell", "ratio");
    double worst = 0;
    int failed = 0;
    for (const Row& r : rows) {
        const double rb = r.vipsBox > 0 ? r.helperBox / r.vipsBox : 0, rc = r.vipsCell > 0 ? r.helperCell / r.vipsCell : 0;
        if (r.helperBox < 0 || r.helperCell < 0) ++failed;
        worst = std::max({worst, rb, rc});
        std::printf("%-40s %10.0f %10.0f %6.2f %10.0f %10.0f %6.2f\n", qPrintable(r.name), r.helperBox, r.vipsBox, rb,
                    r.helperCell, r.vipsCell, rc);
    }
    std::printf("pictures %d, without a picture %d, worst ratio to vipsthumbnail %.2f (goal 1.2)\n", int(rows.size()),
                failed, worst);
    const auto named = [](const char* name) -> const Row* {
        for (const Row& r : rows)
            if (r.name.startsWith(QLatin1String(name))) return &r;
        return nullptr;
    };
    if (const Row *deflate = named("tiff-a4-600dpi-deflate"), *lzw = named("tiff-a4-600dpi-lzw"); deflate && lzw)
        std::printf("600 dpi page, deflate / LZW: box %.0f / %.0f ms, %.2f; cell %.0f / %.0f ms, %.2f (goal 1.2)\n",
                    deflate->helperBox, lzw->helperBox, lzw->helperBox > 0 ? deflate->helperBox / lzw->helperBox : 0,
                    deflate->helperCell, lzw->helperCell, lzw->helperCell > 0 ? deflate->helperCell / lzw->helperCell : 0);
    if (!against.isEmpty()) {
        // This helper beside the other, per picture, and the sums over the table.
        std::printf("\n%-40s %10s %10s %6s %10s %10s %6s\n", "picture", "this box", "other box", "ratio", "this cell",
                    "other cell", "ratio");
        double thisSum = 0, otherSum = 0;
        for (const Row& r : rows) {
            std::printf("%-40s %10.0f %10.0f %6.2f %10.0f %10.0f %6.2f\n", qPrintable(r.name), r.helperBox, r.againstBox,
                        r.againstBox > 0 ? r.helperBox / r.againstBox : 0, r.helperCell, r.againstCell,
                        r.againstCell > 0 ? r.helperCell / r.againstCell : 0);
            thisSum += r.helperBox + r.helperCell;
            otherSum += r.againstBox + r.againstCell;
        }
        std::printf("whole table, this / other helper: %.0f / %.0f ms, %.2f (goal 1.1)\n", thisSum, otherSum,
                    otherSum > 0 ? thisSum / otherSum : 0);
    }
    PictureHelpers::Stop();
    return failed == 0 ? 0 : 1;
}
