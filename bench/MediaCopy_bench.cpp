// The copy window against cp on one large file in the build folder, side by side in one run:
// both read the same source from the same disk and write beside it. The window runs as in
// production (shown modally, copying from its timer, repainting its bar). At the end the two
// speeds (median rounds) are printed and the run fails when the window is below 70% of cp.
//
//   bench_MediaCopy [--benchmark_repetitions=N ...]      QV_BENCH_MB=1024 (size of the file)
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "BenchStart.h"
#include "core/FrmMediaCopy.h"
#include "core/ModHeader.h"
#include "platform/system/Wait.h"

extern char** environ;

namespace {

const char* const CpName = "cp";
const char* const WindowName = "FrmMediaCopy";
constexpr double MinRatio = 0.70;

QString folder;        // with a trailing separator
QString source;
qint64 fileBytes = 0;

bool makeSource(const QString& path, qint64 size) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    // Incompressible, non-zero bytes, so no file system or copier can take a short cut.
    std::vector<quint64> block(size_t(4) << 17);   // 4 MiB
    quint64 x = 0x9E3779B97F4A7C15ull;
    for (qint64 left = size; left > 0;) {
        for (auto& w : block) {
            x ^= x << 13; x ^= x >> 7; x ^= x << 17;
            w = x;
        }
        const qint64 n = std::min<qint64>(left, qint64(block.size() * sizeof(quint64)));
        if (f.write(reinterpret_cast<const char*>(block.data()), n) != n) return false;
        left -= n;
    }
    // On disk before the first round, so its write-back does not land in one copier's time.
    return f.flush() && ::fsync(f.handle()) == 0;
}

bool runCp(const QString& from, const QString& to) {
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
    char* argv[] = {const_cast<char*>("cp"), const_cast<char*>(a.constData()), const_cast<char*>(b.constData()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One copy per iteration; the target is removed outside the timed part.
template <class Copy> void copyLoop(benchmark::State& state, const QString& target, Copy copy) {
    for (auto _ : state) {
        if (!copy()) {
            state.SkipWithError("copy failed");
            break;
        }
        state.PauseTiming();
        const bool whole = QFileInfo(target).size() == fileBytes;
        QFile::remove(target);
        state.ResumeTiming();
        if (!whole) {
            state.SkipWithError("target has the wrong size");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * fileBytes);
}

void BM_cp(benchmark::State& state) {
    const QString target = folder + "cp-copy.bin";
    copyLoop(state, target, [&] { return runCp(source, target); });
}

void BM_FrmMediaCopy(benchmark::State& state) {
    ModHeader::TempDir = folder;
    const QString target = folder + "window-copy.bin";
    copyLoop(state, target, [&] {
        ModHeader::CopyMode = 3;
        ModHeader::MediaPath = source;
        ModHeader::MediaNewName = "window-copy.bin";
        return FrmMediaCopy::Run();
    });
}

// Keeps each round's speed (MB/s of wall time) per benchmark, beside the usual table. The
// verdict uses the median round of each, so one round disturbed by other work on the machine
// does not decide it.
class Speeds : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::vector<double>> rounds;
    bool failed = false;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration) continue;
            if (r.error_occurred || r.real_accumulated_time <= 0) {
                failed = true;
                continue;
            }
            rounds[r.run_name.function_name].push_back(double(r.iterations) * double(fileBytes) / 1e6 /
                                                       r.real_accumulated_time);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double median(const std::string& name) const {
        auto it = rounds.find(name);
        if (it == rounds.end() || it->second.empty()) return 0;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (BenchStart::ListOnly(argc, argv)) return 0;
    Wait::setEnabled(true);   // the production path: modal window, timer, repaints

    // Unless told otherwise: seven rounds each, cp and the window in random order.
    std::vector<char*> args(argv, argv + argc);
    std::string reps = "--benchmark_repetitions=7", mix = "--benchmark_enable_random_interleaving=true";
    bool hasReps = false;
    for (int i = 1; i < argc; ++i) hasReps |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    if (!hasReps) {
        args.insert(args.begin() + 1, reps.data());
        args.insert(args.begin() + 1, mix.data());
    }
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());

    const qint64 mb = qEnvironmentVariableIsSet("QV_BENCH_MB") ? qEnvironmentVariableIntValue("QV_BENCH_MB") : 1024;
    if (mb <= 0) {
        std::fprintf(stderr, "QV_BENCH_MB must be a positive number of MiB\n");
        return 2;
    }
    fileBytes = mb << 20;
    // In the build folder, beside this program: the same disk for both copiers.
    QTemporaryDir dir(QCoreApplication::applicationDirPath() + "/mediacopy-XXXXXX");
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder beside the program\n");
        return 2;
    }
    folder = dir.path() + "/";
    source = folder + "source.bin";
    std::printf("Writing a %lld MiB source file in %s ...\n", mb, qPrintable(dir.path()));
    std::fflush(stdout);
    if (!makeSource(source, fileBytes)) {
        std::fprintf(stderr, "cannot write the source file\n");
        return 2;
    }

    benchmark::RegisterBenchmark(CpName, BM_cp)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(WindowName, BM_FrmMediaCopy)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    Speeds speeds;
    benchmark::RunSpecifiedBenchmarks(&speeds);
    benchmark::Shutdown();
    dir.remove();   // the large files go now, whatever the result

    const double cp = speeds.median(CpName), window = speeds.median(WindowName);
    std::printf("\nmedian of %zu rounds each\ncp            %9.1f MB/s\nFrmMediaCopy  %9.1f MB/s\n"
                "ratio         %9.2f (at least %.2f)\n",
                speeds.rounds[CpName].size(), cp, window, cp > 0 ? window / cp : 0.0, MinRatio);
    return !speeds.failed && cp > 0 && window >= MinRatio * cp ? 0 : 1;
}
