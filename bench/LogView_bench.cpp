// The two log views ("Preview" under "System Log" and under "Error Log") over logs of 1,000 and
// of 1,000,000 rows: the command as the menu runs it, up to its report's first page being
// ready. The report preview in this build is the stand-in of the report component (it draws
// nothing), so what is measured is the view's own work: its rights test, taking the log as it
// stands (row count and last rowid), binding the report, and the first page's rows read by the
// report's row reader when the report is shown. A second figure reads the last page, the
// farthest the preview can jump. The view must have its first page within 1 s with the process
// under 150 MB.
//
//   bench_LogView [--benchmark_* ...]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sys/resource.h>

#include "admin/ModReport.h"
#include "assets/Pictures.h"
#include "catalogue/FrmMainData.h"
#include "core/LogRows.h"
#include "core/ModHeader.h"
#include "core/ModSetup.h"
#include "core/Schema.h"
#include "platform/Db.h"
#include "platform/Report.h"

namespace {

constexpr int PageRows = 50;   // rows on one page of a log report
constexpr double BudgetSeconds = 1.0;
constexpr double BudgetMB = 150.0;
constexpr int Sizes[] = {1000, 1000000};

double peakRssMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

QString folder(const QString& base, int rows) { return base + QStringLiteral("/log%1/").arg(rows); }

// A database whose two logs hold n rows each, 500 a day, as the program writes them.
bool prepare(const QString& dir, int n) {
    if (!QDir().mkpath(dir) || !Schema::Create(dir + QStringLiteral("quorvane.db"))) return false;
    Db::Session s(dir + QStringLiteral("quorvane.db"));
    return s.ok() && s.transaction([&] {
        const QString numbers = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) ");
        const QString day = QStringLiteral("date('2000-01-01', '+' || (i / 500) || ' days')");
        // "||" binds tighter than "*": the seconds are worked out first.
        const QString time = QStringLiteral("time('08:00:00', '+' || ((i % 500) * 60) || ' seconds')");
        return s.exec(QStringLiteral("INSERT INTO TabLog (UserId, Name, UserType, LogInDate, LogInTime, LogOutDate, "
                                     "LogOutTime, Wks) ") +
                          numbers +
                          QStringLiteral("SELECT 'AD01-01-07', 'ADMIN', 'ADMINISTRATOR', %1, %2, %1, '23:00:00', 'WKS-01' "
                                         "FROM n")
                              .arg(day, time),
                      {n}) &&
               s.exec(QStringLiteral("INSERT INTO TabErrLog (\"Date\", \"Time\", ErrNo, ErrDesc, SubName, Terminal) ") +
                          numbers +
                          QStringLiteral("SELECT %1, %2, 5, 'database is locked', 'ModCUT: RetDataCut', 'WKS-01' FROM n")
                              .arg(day, time),
                      {n});
    });
}

// The report component's preview as far as this build has it: it reads the first page.
class FirstPage final : public Report::Provider {
public:
    int rows = 0;
    void show(Report::DataReport& r) override { rows = r.Reader ? int(r.Reader->rows(0, PageRows).size()) : 0; }
};
FirstPage preview;

QString base;

void BM_View(benchmark::State& state, bool errorLog) {
    const int n = int(state.range(0));
    ModHeader::ServerDBPath = folder(base, n);
    ModSetup::HandSettings();
    FrmMainData& f = Form<FrmMainData>();
    for (auto _ : state) {
        preview.rows = 0;
        if (errorLog)
            f.MnuErrView_Click();
        else
            f.MnuView_Click();
    }
    if (preview.rows != PageRows) state.SkipWithError("the first page is incomplete");
    state.counters["peak_rss_MB"] = peakRssMB();
}
void BM_AccessLogView(benchmark::State& state) { BM_View(state, false); }
void BM_ErrorLogView(benchmark::State& state) { BM_View(state, true); }
BENCHMARK(BM_AccessLogView)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ErrorLogView)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The last page, read by a reader that has read nothing before it.
void BM_LastPage(benchmark::State& state) {
    const int n = int(state.range(0));
    ModHeader::ServerDBPath = folder(base, n);
    ModSetup::HandSettings();
    int got = 0;
    for (auto _ : state) {
        LogRows log(LogRows::AccessLog, QStringLiteral("MnuView: FrmMainData"));
        if (!log.open()) break;
        got = int(log.rows(log.count() - PageRows, PageRows).size());
    }
    if (got != PageRows) state.SkipWithError("the last page is incomplete");
    state.counters["peak_rss_MB"] = peakRssMB();
}
BENCHMARK(BM_LastPage)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir(QDir::currentPath() + "/logview-XXXXXX");
    if (!dir.isValid()) return 2;
    base = dir.path();
    ModHeader::DBInit = QStringLiteral("quorvane.db");
    ModHeader::ServerImagePath = ModHeader::TVImagePath = base + "/pictures/";
    ModHeader::TempDir = base + "/Temp/";
    ModHeader::UserLevel = QStringLiteral("1");
    bool ok = Pictures::WriteAll(ModHeader::ServerImagePath);
    for (int n : Sizes) ok = ok && prepare(folder(base, n), n);
    if (!ok) {
        std::fprintf(stderr, "cannot prepare the logs in %s\n", qPrintable(base));
        return 2;
    }
    Report::setProvider(&preview);
    ModHeader::ServerDBPath = folder(base, Sizes[0]);
    ModSetup::HandSettings();
    Form<FrmMainData>();

    // One view of each log at the full size, timed alone for the budget.
    ModHeader::ServerDBPath = folder(base, Sizes[1]);
    ModSetup::HandSettings();
    double worst = 0;
    for (bool errorLog : {false, true}) {
        QElapsedTimer t;
        t.start();
        if (errorLog)
            Form<FrmMainData>().MnuErrView_Click();
        else
            Form<FrmMainData>().MnuView_Click();
        worst = std::max(worst, t.nsecsElapsed() / 1e9);
        if (preview.rows != PageRows) {
            std::fprintf(stderr, "the first page has %d rows\n", preview.rows);
            return 2;
        }
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double mb = peakRssMB();
    std::printf("log views over %d rows (stand-in preview, first page of %d rows): slowest first view %.3f s, "
                "peak RSS %.1f MB (budget %.1f s, %.0f MB)\n",
                Sizes[1], PageRows, worst, mb, BudgetSeconds, BudgetMB);
    Forms::unloadAll();
    Report::setProvider(nullptr);
    return worst >= BudgetSeconds || mb >= BudgetMB ? 1 : 0;
}
