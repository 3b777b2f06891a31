// The document search over the large archive of BenchArchive (100,000 documents in 1,000
// categories): a keyword, a category-prefix and a one-month catalog-date search, each finding
// between 1,000 and 2,500 documents, must each answer in under 200 ms, timed from the checks
// and the statement to the last hit node in the catalogue tree. Also timed, without a budget:
// the whole "Search Doc" press (which first rebuilds the catalogue tree of 101,001 nodes) and the
// search that lists every document. The statements' query plans are printed first.
//
//   bench_Search [--benchmark_filter=...]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include "BenchStart.h"
#include "BenchArchive.h"
#include "catalogue/FrmMainData.h"
#include "catalogue/ModTV.h"
#include "core/ModHeader.h"
#include "platform/db/Db.h"
#include "search/FrmSearch.h"
#include "search/ModSearch.h"

namespace {

constexpr double BudgetMs = 200.0;
constexpr int MinHits = 1000;
constexpr int MaxHits = 2500;

// The inputs of one search, entered as the user enters them into the window as it opened.
struct Search {
    const char* name;
    QString keyword;
    QString category;     // a key of the window's tree; "" leaves the box as opened
    QString start, end;   // catalog dates
    bool budgeted;
};
const std::vector<Search>& searches() {
    static const std::vector<Search> s = {
        {"keyword", QStringLiteral("topic T07"), {}, {}, {}, true},
        {"category_prefix", {}, QStringLiteral("C01"), {}, {}, true},
        {"one_month", {}, {}, QStringLiteral("3/1/2022"), QStringLiteral("3/31/2022"), true},
        {"every_document", {}, {}, {}, {}, false},
    };
    return s;
}

std::map<std::string, std::vector<double>> timesMs;

void enter(const Search& s) {
    Unload<FrmSearch>();
    FrmSearch& w = Form<FrmSearch>();
    w.OptAll->setChecked(true);
    w.TxtKey->setText(s.keyword);
    if (!s.category.isEmpty()) w.TreeView_NodeClick(w.TreeView->Node(s.category));
    w.TxtCatStart->setText(s.start);
    w.TxtCatEnd->setText(s.end);
}

void removeHits() { Form<FrmMainData>().TreeView->Nodes.Remove(ModTV::SearchKey); }

void printPlan(const Search& s) {
    enter(s);
    FrmSearch& w = Form<FrmSearch>();
    ModSearch::DocumentSearch in;
    in.searchCase = FrmSearch::SearchCaseOf(s.keyword, w.CmbType->text(), {}, s.start, s.end);
    in.catalogDate = true;
    in.keyword = s.keyword;
    in.categoryText = w.CmbType->text();
    in.categoryKey = w.SearchNodeKey;
    in.start = s.start;
    in.end = s.end;
    const auto st = ModSearch::DocumentStatement(in);
    if (!st) return;
    Db::Session db;
    std::printf("%-16s case %2d: %s\n", s.name, in.searchCase, qPrintable(st->sql));
    for (const Db::Row& r : *db.query("EXPLAIN QUERY PLAN " + st->sql, st->params))
        std::printf("%-16s   plan: %s\n", "", qPrintable(r.text("detail")));
}

// From the checks and the statement to the last hit node: what the button runs after it has
// reset the catalogue window.
void BM_Search(benchmark::State& state, const Search* s) {
    enter(*s);
    for (auto _ : state) {
        removeHits();
        QElapsedTimer t;
        t.start();
        Form<FrmSearch>().ChkSearchCatalog();
        const double ms = t.nsecsElapsed() / 1e6;
        state.SetIterationTime(ms / 1000);
        timesMs[s->name].push_back(ms);
    }
    const int hits = ModHeader::SearchCount;
    state.counters["hits"] = hits;
    if (s->budgeted && (hits < MinHits || hits > MaxHits)) state.SkipWithError("hits outside 1,000 to 2,500");
    if (Form<FrmMainData>().TreeView->Node(ModTV::SearchKey).Children() != hits) state.SkipWithError("nodes missing");
}

// The whole press of "Search Doc": the catalogue window's reset, the checks and the search.
void BM_Press(benchmark::State& state) {
    const Search& s = searches().front();
    enter(s);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        Form<FrmSearch>().CmdSearch_Click();
        const double ms = t.nsecsElapsed() / 1e6;
        state.SetIterationTime(ms / 1000);
        timesMs["press"].push_back(ms);
    }
    state.counters["hits"] = ModHeader::SearchCount;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (BenchStart::ListOnly(argc, argv)) return 0;
    QTemporaryDir dir(QDir::currentPath() + "/search-XXXXXX");
    if (!dir.isValid() || !BenchArchive::Prepare(dir)) {
        std::fprintf(stderr, "cannot prepare the archive in %s\n", qPrintable(dir.path()));
        return 2;
    }
    Form<FrmMainData>();   // the catalogue window with its tree, as the search finds it
    for (const Search& s : searches()) printPlan(s);

    for (const Search& s : searches()) {
        auto* b = benchmark::RegisterBenchmark(s.name, BM_Search, &s);
        b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(s.budgeted ? 10 : 1);
    }
    benchmark::RegisterBenchmark("press_search_doc", BM_Press)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    bool over = false;
    for (const Search& s : searches()) {
        if (!timesMs.count(s.name)) continue;
        const double ms = median(timesMs[s.name]);
        std::printf("%-16s median %8.1f ms%s\n", s.name, ms, s.budgeted ? " (budget 200 ms)" : "");
        over = over || (s.budgeted && ms >= BudgetMs);
    }
    if (timesMs.count("press")) std::printf("%-16s median %8.1f ms\n", "press", median(timesMs["press"]));
    std::printf("peak RSS %.1f MB\n", BenchArchive::PeakRssMB());
    Forms::unloadAll();
    return over ? 1 : 0;
}
