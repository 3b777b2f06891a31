// The two log views ("Preview" under "System Log" and under "Error Log") over logs of 1,000 and
// of 1,000,000 rows (500 a day, one in 997 written without a time), on SQLite or, with
// QV_BENCH_PGHOST, on a server: the command as the menu runs it, through the program's own log
// reader (core/LogRows) and its own preview window, shown modally as in production and driven as
// a user would. Figures:
//   BM_AccessLogView, BM_ErrorLogView: from the menu command to the preview's first page painted
//     (goal 60 ms at 1,000,000 rows; the view has no please-wait window); beside it, when the
//     preview showed "of N" (the log counted on the reader's worker);
//   BM_PageByNumber: a page typed into the page box once the preview shows "of N", to that page
//     painted (goal 40 ms), a different page each round.
// The view must have its first page within 1 s with the process under 150 MB.
//
//   bench_LogView [--benchmark_* ...]
//   QV_BENCH_PGHOST=/tmp/qv-pg bench_LogView        (a database of the process's own per size)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <sys/resource.h>

#include "BenchStart.h"
#include "BenchArchive.h"
#include "assets/Pictures.h"
#include "catalogue/FrmMainData.h"
#include "core/ModHeader.h"
#include "core/ModSetup.h"
#include "platform/db/Db.h"
#include "platform/report/ReportPreview.h"

namespace {

constexpr double BudgetSeconds = 1.0;
constexpr double BudgetMB = 150.0;
constexpr int Sizes[] = {1000, 1000000};

double peakRssMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// The database of each size: its folder (SQLite) or its name on the server.
struct Archive {
    QString folder, name;
};
std::map<int, Archive> archives;

void use(int rows) {
    ModHeader::ServerDBPath = archives[rows].folder;
    ModHeader::DBName = archives[rows].name;
    ModSetup::HandSettings();
}

// Both logs with n rows each, 500 a day, as the program writes them, 500 rows to a statement.
bool fillLogs(int n) {
    Db::Session s;
    auto fill = [&](const QString& insert, const std::function<QVariantList(const QString&, const QVariant&)>& row) {
        for (int i = 0; i < n;) {
            QStringList values;
            QVariantList params;
            const int width = int(row(QString(), QVariant()).size());
            const QString one = QStringLiteral("(?") + QStringLiteral(", ?").repeated(width - 1) + QStringLiteral(")");
            for (int k = 0; k < 500 && i < n; ++k, ++i) {
                values << one;
                const QString day = QDate(2000, 1, 1).addDays(i / 500).toString(Qt::ISODate);
                const QVariant time = i % 997 == 0 ? QVariant(QMetaType(QMetaType::QString))
                                                   : QVariant(QTime(8, 0).addSecs((i % 500) * 60).toString(QStringLiteral("HH:mm:ss")));
                params << row(day, time);
            }
            if (!s.exec(insert + values.join(QStringLiteral(", ")), params)) return false;
        }
        return true;
    };
    const bool ok = s.transaction([&] {
        return fill(QStringLiteral("INSERT INTO TabLog (UserId, Name, UserType, LogInDate, LogInTime, LogOutDate, "
                                   "LogOutTime, Wks) VALUES "),
                    [](const QString& day, const QVariant& time) {
                        return QVariantList{QStringLiteral("AD01-01-07"), QStringLiteral("ADMIN"), QStringLiteral("ADMINISTRATOR"),
                                            day, time, day, QStringLiteral("23:00:00"), QStringLiteral("WKS-01")};
                    }) &&
               fill(QStringLiteral("INSERT INTO TabErrLog (\"date\", \"time\", ErrNo, ErrDesc, SubName, Terminal) VALUES "),
                    [](const QString& day, const QVariant& time) {
                        return QVariantList{day, time, 5, QStringLiteral("database is locked"), QStringLiteral("ModCUT: RetDataCut"),
                                            QStringLiteral("WKS-01")};
                    });
    });
    // A server's own upkeep (autovacuum) has done this to a log long before anyone reads it.
    return ok && (s.engine() != Db::Engine::Postgres ||
                  (s.exec(QStringLiteral("VACUUM ANALYZE tablog")) && s.exec(QStringLiteral("VACUUM ANALYZE taberrlog"))));
}

// The user at the preview window: waits for the first page's paint, then for "of N"; then,
// when a page is wanted, types its number and waits for its paint; then closes the window.
// Every time is counted from the start of the clock given.
class User : public QObject {
public:
    int wantPage = 0;           // 0: close after the first page
    QElapsedTimer clock;
    double firstPageMs = -1, countedMs = -1, pageMs = -1;
    int pages = 0;

    User() { qApp->installEventFilter(this); }
    ~User() override { qApp->removeEventFilter(this); }

    void start(int page) {
        wantPage = page;
        firstPageMs = countedMs = pageMs = -1;
        step = Step::FirstPage;
        clock.start();
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && o->objectName() == QLatin1String("PageView")) {
            auto* w = qobject_cast<Report::Preview*>(static_cast<QWidget*>(o)->window());
            // Looked at once the paint is done.
            if (w) QTimer::singleShot(0, this, [this, w] { painted(w); });
        }
        return false;
    }

private:
    enum class Step { FirstPage, Page, Done } step = Step::Done;
    double ms() const { return clock.nsecsElapsed() / 1e6; }

    void painted(Report::Preview* w) {
        if (step == Step::FirstPage && w->paintedPages().value(0) == 1) {
            firstPageMs = ms();
            while (w->LblPages->text().isEmpty()) {
                QCoreApplication::processEvents();
                QThread::msleep(1);
            }
            countedMs = ms();
            pages = w->engine().pageCount();
            if (wantPage <= 0) return close(w);
            step = Step::Page;
            wantPage = std::min(wantPage, pages);
            clock.restart();
            w->TxtPage->setValue(wantPage);
        } else if (step == Step::Page && w->paintedPages().contains(wantPage)) {
            pageMs = ms();
            close(w);
        }
    }
    void close(Report::Preview* w) {
        step = Step::Done;
        w->reject();
    }
};
User* user = nullptr;

void view(bool errorLog) {
    if (errorLog)
        Form<FrmMainData>().MnuErrView_Click();
    else
        Form<FrmMainData>().MnuView_Click();
}

void BM_View(benchmark::State& state, bool errorLog) {
    use(int(state.range(0)));
    double counted = 0;
    for (auto _ : state) {
        user->start(0);
        view(errorLog);
        if (user->firstPageMs < 0) return state.SkipWithError("no first page");
        state.SetIterationTime(user->firstPageMs / 1e3);
        counted += user->countedMs;
    }
    state.counters["of_N_shown_ms"] = counted / double(state.iterations());
    state.counters["pages"] = user->pages;
    state.counters["peak_rss_MB"] = peakRssMB();
}
void BM_AccessLogView(benchmark::State& state) { BM_View(state, false); }
void BM_ErrorLogView(benchmark::State& state) { BM_View(state, true); }
BENCHMARK(BM_AccessLogView)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_ErrorLogView)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// A page typed by number in a fresh preview of the access log, to that page painted.
void BM_PageByNumber(benchmark::State& state) {
    use(int(state.range(0)));
    std::mt19937 rng(7);
    int pages = 2;
    for (auto _ : state) {
        user->start(std::uniform_int_distribution<int>(2, std::max(2, pages))(rng));
        view(false);
        if (user->pageMs < 0) return state.SkipWithError("the page was not painted");
        state.SetIterationTime(user->pageMs / 1e3);
        pages = user->pages;
    }
    state.counters["pages"] = pages;
    state.counters["peak_rss_MB"] = peakRssMB();
}
BENCHMARK(BM_PageByNumber)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (BenchStart::ListOnly(argc, argv)) return 0;
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir(QDir::currentPath() + "/logview-XXXXXX");
    if (!dir.isValid()) return 2;
    const QString base = QDir(dir.path()).absolutePath();
    bool ok = true;
    for (int n : Sizes) {
        const QString home = base + QStringLiteral("/log%1").arg(n);
        ok = ok && QDir().mkpath(home) && BenchArchive::PrepareDatabase(home, QStringLiteral("_%1").arg(n)) && fillLogs(n);
        archives[n] = {ModHeader::ServerDBPath, ModHeader::DBName};
    }
    ModHeader::ServerImagePath = ModHeader::TVImagePath = base + "/pictures/";
    ModHeader::TempDir = base + "/Temp/";
    ModHeader::UserLevel = QStringLiteral("1");
    ok = ok && Pictures::WriteAll(ModHeader::ServerImagePath);
    if (!ok) {
        std::fprintf(stderr, "cannot prepare the logs in %s\n", qPrintable(base));
        return 2;
    }
    User driver;
    user = &driver;
    use(Sizes[0]);
    Form<FrmMainData>();

    // One view of each log at the full size, timed alone for the budget.
    use(Sizes[1]);
    double worst = 0;
    for (bool errorLog : {false, true}) {
        driver.start(0);
        view(errorLog);
        if (driver.firstPageMs < 0) {
            std::fprintf(stderr, "no first page\n");
            return 2;
        }
        worst = std::max(worst, driver.firstPageMs / 1e3);
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double mb = peakRssMB();
    std::printf("log views over %d rows (%s): slowest first view to its first page painted %.3f s, "
                "peak RSS %.1f MB (budget %.1f s, %.0f MB)\n",
                Sizes[1], qEnvironmentVariableIsEmpty("QV_BENCH_PGHOST") ? "SQLite" : "PostgreSQL", worst, mb,
                BudgetSeconds, BudgetMB);
    Forms::unloadAll();
    user = nullptr;
    return worst >= BudgetSeconds || mb >= BudgetMB ? 1 : 0;
}
