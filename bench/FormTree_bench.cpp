// Building the catalogue tree (ModTV::FormTree) over a large archive: 1,000 categories on
// three levels and 100,000 documents, half of them the user's own. The tree must be built in
// under a second, with the whole process staying under 300 MB.
//
//   bench_FormTree [--benchmark_repetitions=N ...]   rebuilds the tree, time per build
//   bench_FormTree --once                            one window start-up and one rebuild, then
//                                                    the times and the peak memory of the process
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

#include "assets/Pictures.h"
#include "catalogue/FrmMainData.h"
#include "catalogue/ModTV.h"
#include "core/ModHeader.h"
#include "core/ModSetup.h"
#include "platform/Db.h"
#include "records/Schema.h"

namespace {

constexpr int LevelOne = 40;        // C01..C40
constexpr int LevelTwo = 12;        // per level-1 category
constexpr int Categories = LevelOne + 2 * LevelOne * LevelTwo;   // each level 2 has one level 3: 1,000
constexpr int DocumentsPerCategory = 100;
constexpr int Documents = Categories * DocumentsPerCategory;     // 100,000
constexpr int Nodes = 1 + Categories + Documents;
constexpr double BudgetSeconds = 1.0;
constexpr double BudgetMB = 300.0;
const QString Me = QStringLiteral("ME01-01-2614");

double peakRssMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;   // kilobytes on Linux
}

bool fill() {
    Db::Session s;
    return s.ok() && s.transaction([&] {
        int serial = 0;
        auto category = [&](const QString& key, const QString& name) {
            if (!s.exec("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, 0, ?)", {key, name, Me}))
                return false;
            for (int d = 1; d <= DocumentsPerCategory; ++d) {
                const QString no = QStringLiteral("QV/%1").arg(++serial, 6, 10, QLatin1Char('0'));
                const QString idx = QStringLiteral("%1").arg(d, 8, 10, QLatin1Char('0'));
                const QString owner = serial % 2 ? Me : QStringLiteral("OT02-02-2614");
                if (!s.exec("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, 1, ?)", {key + idx, no, owner}) ||
                    !s.exec("INSERT INTO TabMain (SerialNo, CatId, TvIdx, UserInsert) VALUES (?, ?, ?, ?)",
                            {no, key, idx, owner}))
                    return false;
            }
            return true;
        };
        auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
        for (int a = 1; a <= LevelOne; ++a) {
            const QString k1 = "C" + two(a);
            if (!category(k1, QStringLiteral("Category %1").arg(a))) return false;
            for (int b = 1; b <= LevelTwo; ++b) {
                const QString k2 = k1 + two(b);
                if (!category(k2, QStringLiteral("Folder %1.%2").arg(a).arg(b)) ||
                    !category(k2 + "01", QStringLiteral("File %1.%2.1").arg(a).arg(b)))
                    return false;
            }
        }
        return true;
    });
}

// The archive in a temporary program folder; the window is loaded from it.
bool prepare(QTemporaryDir& dir) {
    const QString home = QDir(dir.path()).absolutePath();
    ModHeader::reset();
    ModHeader::ServerDBPath = home + "/";
    ModHeader::DBInit = QStringLiteral("quorvane.db");
    ModSetup::HandSettings();
    ModHeader::ServerImagePath = ModHeader::TVImagePath = home + "/pictures/";
    ModHeader::TempDir = home + "/Temp/";
    ModHeader::UserSysId = Me;
    ModHeader::UserLevel = QStringLiteral("1");
    return Pictures::WriteAll(ModHeader::ServerImagePath) &&
           Schema::Create(ModHeader::ServerDBPath + ModHeader::DBInit) && fill();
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
    state.counters["peak_rss_MB"] = peakRssMB();
}
BENCHMARK(BM_FormTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir(QDir::currentPath() + "/formtree-XXXXXX");
    if (!dir.isValid() || !prepare(dir)) {
        std::fprintf(stderr, "cannot prepare the archive in %s\n", qPrintable(dir.path()));
        return 2;
    }
    const bool once = argc > 1 && std::strcmp(argv[1], "--once") == 0;
    QElapsedTimer t;
    t.start();
    Form<FrmMainData>();   // its start-up counts the documents and builds the tree
    const double loadSeconds = t.nsecsElapsed() / 1e9;
    if (Form<FrmMainData>().TreeView->Nodes.Count() != Nodes) {
        std::fprintf(stderr, "the tree has %d nodes, expected %d\n", Form<FrmMainData>().TreeView->Nodes.Count(), Nodes);
        return 2;
    }
    double buildSeconds = 0;
    if (once) {
        t.restart();
        rebuild();
        buildSeconds = t.nsecsElapsed() / 1e9;
    } else {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    const double mb = peakRssMB();
    std::printf("%d categories, %d documents: window start-up %.3f s", Categories, Documents, loadSeconds);
    if (once) std::printf(", FormTree %.3f s", buildSeconds);
    std::printf(", peak RSS %.1f MB (budget %.1f s, %.0f MB)\n", mb, BudgetSeconds, BudgetMB);
    Forms::unloadAll();
    return (once && buildSeconds > BudgetSeconds) || mb > BudgetMB ? 1 : 0;
}
