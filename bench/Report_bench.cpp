// The access log's report, Log_Report, as the log view binds it.
//   AccessLogPdf: 10,000 rows read into memory, rendered to PDF through the production paint
//                 routine (budget 5 s, peak memory under 200 MB).
//   PreviewFirstPage / PreviewPageByNumber: the preview window over a reader of 1,000,000 rows
//                 in an SQLite TabLog, a short LIMIT/OFFSET query per page: the window made and its
//                 first page painted (budget 1 s), then a page picked by number and painted
//                 (budget 100 ms); peak memory under 200 MB.
// Peak memory is the process's: run one benchmark per process for its own figure,
//   bench_Report --benchmark_filter=AccessLogPdf
//   bench_Report --benchmark_filter=Preview
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QFileInfo>
#include <QPainter>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <random>
#include <sys/resource.h>

#include "admin/ModReport.h"
#include "core/ModHeader.h"
#include "core/ModSetup.h"
#include "platform/Db.h"
#include "platform/ReportEngine.h"
#include "platform/ReportPreview.h"
#include "records/Schema.h"

namespace {

double peakRssMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

const QList<QPair<QString, QString>> Boxes = {
    {"txtUserId", "UserId"},         {"txtName", "Name"},           {"txtUserType", "UserType"},
    {"txtLogInDate", "LogInDate"},   {"txtLogInTime", "LogInTime"}, {"txtLogOutDate", "LogOutDate"},
    {"txtLogOutTime", "LogOutTime"}, {"txtWks", "Wks"}};

Report::DataReport& bound() {
    Report::DataReport& r = ModReport::Log_Report();
    for (const auto& [box, field] : Boxes) r.Sections("Section1")->Controls(box)->DataField = field;
    r.Orientation = 1;
    return r;
}

QVariantList logRow(int i) {
    const QDate d = QDate(2026, 12, 31).addDays(-(i / 40));
    const QTime t = QTime(23, 59, 0).addSecs(-(i % 40) * 60);
    return {QStringLiteral("US%1").arg(i % 97, 2, 10, QLatin1Char('0')), QStringLiteral("USER NUMBER %1").arg(i % 97),
            i % 3 ? QStringLiteral("END USER") : QStringLiteral("ADMINISTRATOR"), d.toString(Qt::ISODate),
            t.toString(QStringLiteral("HH:mm:ss")), d.toString(Qt::ISODate), t.addSecs(1800).toString(QStringLiteral("HH:mm:ss")),
            QStringLiteral("OFFICE-%1").arg(i % 12)};
}

void AccessLogPdf(benchmark::State& state) {
    auto cols = std::make_shared<const QStringList>(
        QStringList{"UserId", "Name", "UserType", "LogInDate", "LogInTime", "LogOutDate", "LogOutTime", "Wks"});
    Report::DataReport& r = bound();
    r.Reader.reset();
    r.DataSource.clear();
    for (int i = 0; i < 10000; ++i) r.DataSource.emplace_back(cols, logRow(i));
    QTemporaryDir dir;
    int pages = 0;
    for (auto _ : state) {
        Report::Engine e(r);
        pages = e.pageCount();
        if (Report::WritePdf(e, dir.filePath("log.pdf"), r.Caption())) state.SkipWithError("PDF not written");
    }
    state.counters["pages"] = pages;
    state.counters["pdf_MB"] = QFileInfo(dir.filePath("log.pdf")).size() / 1e6;
    state.counters["peak_rss_MB"] = peakRssMB();
}

// TabLog in an SQLite file of the real schema, read a page at a time.
class LogReader final : public Report::RowReader {
public:
    int count() override {
        Db::Session s;
        return s.scalar(QStringLiteral("SELECT COUNT(*) FROM TabLog")).value_or(QVariant()).toInt();
    }
    Db::Rows rows(int first, int n) override {
        Db::Session s;
        // The rows skipped are stepped over in the index alone; only the page's rows are read.
        return *s.query(QStringLiteral("SELECT * FROM TabLog WHERE rowid IN (SELECT rowid FROM TabLog ORDER BY LogInDate "
                                       "DESC, LogInTime DESC LIMIT ? OFFSET ?) ORDER BY LogInDate DESC, LogInTime DESC"),
                        {n, first});
    }
};

QTemporaryDir* logDir = nullptr;

bool prepareLog(int rows) {
    logDir = new QTemporaryDir(QDir::currentPath() + "/report-XXXXXX");
    ModHeader::ServerDBPath = logDir->path() + "/";
    ModHeader::DBInit = QStringLiteral("qv.db");
    ModSetup::HandSettings();   // the database file, handed to the database layer
    if (!Schema::Create(ModHeader::ServerDBPath + ModHeader::DBInit)) return false;
    Db::Session s;
    return s.transaction([&] {
        for (int i = 0; i < rows; ++i)
            if (!s.exec(QStringLiteral("INSERT INTO TabLog (UserId, Name, UserType, LogInDate, LogInTime, LogOutDate, "
                                       "LogOutTime, Wks) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                        logRow(i)))
                return false;
        return true;
    });
}

void paintView(Report::Preview& w) {
    QWidget* view = w.findChild<QScrollArea*>("PageArea")->widget();
    QImage img(view->size(), QImage::Format_RGB32);
    view->render(&img);
}

void PreviewFirstPage(benchmark::State& state) {
    Report::DataReport& r = bound();
    r.DataSource.clear();
    r.Reader = std::make_shared<LogReader>();
    int pages = 0;
    for (auto _ : state) {
        Report::Preview w(r);
        paintView(w);
        pages = w.engine().pageCount();
    }
    state.counters["pages"] = pages;
    state.counters["peak_rss_MB"] = peakRssMB();
}

void PreviewPageByNumber(benchmark::State& state) {
    Report::DataReport& r = bound();
    r.DataSource.clear();
    r.Reader = std::make_shared<LogReader>();
    Report::Preview w(r);
    const int pages = w.engine().pageCount();
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(1, pages);
    for (auto _ : state) {
        w.TxtPage->setValue(pick(rng));
        paintView(w);
    }
    w.TxtPage->setValue(pages);
    state.counters["pages"] = pages;
    state.counters["peak_rss_MB"] = peakRssMB();
}

}  // namespace

BENCHMARK(AccessLogPdf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PreviewFirstPage)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(PreviewPageByNumber)->Unit(benchmark::kMillisecond)->Iterations(50);

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const int rows = std::getenv("QV_BENCH_ROWS") ? std::atoi(std::getenv("QV_BENCH_ROWS")) : 1000000;
    if (!prepareLog(rows)) {
        std::fprintf(stderr, "cannot prepare the access log\n");
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete logDir;
    return 0;
}
