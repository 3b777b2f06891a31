// Building the catalogue tree (ModTV::FormTree) over a large archive: 1,000 categories on
// three levels and 100,000 documents, half of them the user's own. The tree must be built in
// under a second, with the whole process staying under 300 MB. The send-media dialog builds its
// own tree over the same archive at every showing: its load has the same budget.
//
//   bench_FormTree [--benchmark_repetitions=N ...]   rebuilds the tree, time per build
//   bench_FormTree --once                            one window start-up and one rebuild, then
//                                                    and one send-media dialog load, then the
//                                                    times and the peak memory of the process
//   bench_FormTree --documents=300000 ...            an archive of 300 documents per category
//
// The options go in any order, among Google Benchmark's flags; any other argument is refused.
//
// The window start-up is the tree's first build, the one a user waits for at login (the
// counting of the documents and the loading of five icons are all it adds): it must take under
// a second, with the process under 200 MB after it, at 300,000 documents too.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <vector>

#include "BenchStart.h"
#include "BenchArchive.h"
#include "catalogue/FrmMainData.h"
#include "catalogue/ImageInfoFrm.h"
#include "catalogue/ModTV.h"
#include "core/ModHeader.h"

namespace {

using BenchArchive::Categories;
int Documents = BenchArchive::Documents;
int Nodes = 1 + Categories + Documents;
constexpr double BudgetSeconds = 1.0;
constexpr double BudgetMB = 300.0;
constexpr double FirstBuildBudgetMB = 200.0;

// The floor of the build: the same rows read by the same statement through SQLite's own
// interface, each value looked at and nothing kept; the fastest of three reads, in seconds.
// 0 on a server.
double floorSeconds() {
    if (!qEnvironmentVariableIsEmpty("QV_BENCH_PGHOST")) return 0;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QString(ModHeader::ServerDBPath + ModHeader::DBInit).toUtf8().constData(), &db,
                        SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return 0;
    }
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT tvid, tExt, Rec, UserInsert FROM TabTV ORDER BY tvid", -1, &st, nullptr);
        size_t bytes = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            bytes += size_t(sqlite3_column_bytes(st, 0)) + size_t(sqlite3_column_bytes(st, 1)) +
                     size_t(sqlite3_column_int(st, 2)) + size_t(sqlite3_column_bytes(st, 3));
            benchmark::DoNotOptimize(sqlite3_column_text(st, 0));
            benchmark::DoNotOptimize(sqlite3_column_text(st, 1));
            benchmark::DoNotOptimize(sqlite3_column_text(st, 3));
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(bytes);
        best = std::min(best, t.nsecsElapsed() / 1e9);
    }
    sqlite3_close(db);
    return best;
}

void rebuild() {
    Form<FrmMainData>().TreeView->Nodes.Clear();
    ModTV::FormTree();
}

void BM_FormTree(benchmark::State& state) {
    QvTreeView* tree = Form<FrmMainData>().TreeView;
    for (auto _ : state) {
        state.PauseTiming();
        tree->Nodes.Clear();
        state.ResumeTiming();
        ModTV::FormTree();
    }
    if (tree->Nodes.Count() != Nodes) state.SkipWithError("the tree is incomplete");
    state.counters["nodes"] = tree->Nodes.Count();
    state.counters["peak_rss_MB"] = BenchArchive::PeakRssMB();
}
BENCHMARK(BM_FormTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The send-media dialog is loaded afresh at every showing; loading it builds its tree.
void discardSendDialog() {
    Unload<ImageInfoFrm>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_SendToLoad(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        discardSendDialog();
        state.ResumeTiming();
        Form<ImageInfoFrm>();
    }
    const int nodes = Form<ImageInfoFrm>().TreeView->Nodes.Count();
    if (nodes != Nodes) state.SkipWithError("the dialog's tree is incomplete");
    state.counters["nodes"] = nodes;
    state.counters["peak_rss_MB"] = BenchArchive::PeakRssMB();
}
BENCHMARK(BM_SendToLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (BenchStart::ListOnly(argc, argv)) return 0;
    const BenchStart::Options options(argc, argv, {"--documents=", "--once"});
    if (!options.ok() || !BenchStart::Initialize(argc, argv)) return 2;
    if (!options.number("--documents=", Documents, Categories, 100000000)) return 2;
    Documents = Documents / Categories * Categories;
    Nodes = 1 + Categories + Documents;
    QTemporaryDir dir(QDir::currentPath() + "/formtree-XXXXXX");
    if (Documents <= 0 || !dir.isValid() || !BenchArchive::Prepare(dir, Documents / Categories)) {
        std::fprintf(stderr, "cannot prepare the archive in %s\n", qPrintable(dir.path()));
        return 2;
    }
    const bool once = options.has("--once");
    QElapsedTimer t;
    t.start();
    Form<FrmMainData>();   // its start-up counts the documents and builds the tree
    const double loadSeconds = t.nsecsElapsed() / 1e9;
    const double loadMB = BenchArchive::PeakRssMB();
    if (Form<FrmMainData>().TreeView->Nodes.Count() != Nodes) {
        std::fprintf(stderr, "the tree has %d nodes, expected %d\n", Form<FrmMainData>().TreeView->Nodes.Count(), Nodes);
        return 2;
    }
    double buildSeconds = 0;
    double dialogSeconds = 0;
    if (once) {
        t.restart();
        rebuild();
        buildSeconds = t.nsecsElapsed() / 1e9;
        discardSendDialog();
        t.restart();
        Form<ImageInfoFrm>();
        dialogSeconds = t.nsecsElapsed() / 1e9;
    } else {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    const double mb = BenchArchive::PeakRssMB();
    const double floor = floorSeconds();
    std::printf("%d categories, %d documents: window start-up (first build) %.3f s, peak RSS then %.1f MB",
                Categories, Documents, loadSeconds, loadMB);
    if (once) std::printf(", FormTree %.3f s, send dialog load %.3f s", buildSeconds, dialogSeconds);
    if (floor > 0) {
        std::printf(", reading the same rows through SQLite's interface %.3f s (start-up %.2fx", floor, loadSeconds / floor);
        if (once) std::printf(", FormTree %.2fx", buildSeconds / floor);
        std::printf(")");
    }
    std::printf(", peak RSS %.1f MB (budget %.1f s, %.0f MB)\n", mb, BudgetSeconds, BudgetMB);
    Forms::unloadAll();
    return (once && (buildSeconds > BudgetSeconds || dialogSeconds > BudgetSeconds)) || mb > BudgetMB ||
                   loadSeconds > BudgetSeconds || loadMB > FirstBuildBudgetMB
               ? 1
               : 0;
}
