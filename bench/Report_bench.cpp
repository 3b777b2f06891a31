// The access log's report, Log_Report, as the log view binds it.
//   AccessLogPdf: 10,000 rows read into memory, rendered to PDF through the production paint
//                 routine (budget 5 s, peak memory under 200 MB).
//   LongWordPdf / OddTextPdf: one row whose name is a text of many characters (one long word;
//                 an accent tower, accented letters, zero-width spaces, "a" + spaces + "b",
//                 short lines) in its fixed box or a growing one, rendered to PDF (goal 0.5 s).
//   PreviewFirstPage / PreviewPageByNumber: the preview window over the program's own log reader
//                 (core/LogRows) of a TabLog of 1,000,000 rows (one in 997 undated, one in 13
//                 deleted, so rowids have gaps), on SQLite or, with QV_BENCH_PGHOST, on a server:
//                 the log taken as it stands, the window made and its first page painted (goal
//                 60 ms; the log is counted meanwhile on the reader's worker), then a page picked
//                 by number in a fresh preview once it shows "of N", and painted (goal 40 ms);
//                 peak memory under 200 MB. CountLog times the reader's worker. FloorMiddlePage
//                 is one statement reading the middle page by its offset, the least any reader
//                 can do for it.
// Peak memory is the process's: run one benchmark per process for its own figure,
//   bench_Report --benchmark_filter=AccessLogPdf
//   bench_Report --benchmark_filter='Preview|Log|Floor'
// QV_BENCH_ROWS=N makes the log N rows (the PDF benchmarks do not read it).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QImage>
#include <QLabel>
#include <QFileInfo>
#include <QPainter>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <random>
#include <sys/resource.h>

#include "BenchStart.h"
#include "BenchArchive.h"
#include "admin/ModReport.h"
#include "core/LogRows.h"
#include "core/ModHeader.h"
#include "platform/db/Db.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportPreview.h"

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

// One row whose name is `name`, in the name's box as the layout has it or growing, rendered to
// PDF once an iteration.
void oneNamePdf(benchmark::State& state, const QString& name, bool grows) {
    auto cols = std::make_shared<const QStringList>(
        QStringList{"UserId", "Name", "UserType", "LogInDate", "LogInTime", "LogOutDate", "LogOutTime", "Wks"});
    Report::DataReport& r = bound();
    Report::Control& box = *r.Sections("Section1")->Controls("txtName");
    const bool grew = box.CanGrow;
    box.CanGrow = grows;
    r.Reader.reset();
    r.DataSource.clear();
    QVariantList row = logRow(0);
    row[1] = name;
    r.DataSource.emplace_back(cols, row);
    QTemporaryDir dir;
    for (auto _ : state) {
        Report::Engine e(r);
        if (Report::WritePdf(e, dir.filePath("name.pdf"), r.Caption())) state.SkipWithError("PDF not written");
    }
    box.CanGrow = grew;
    r.DataSource.clear();
}

// One row whose name is a single word of state.range(0) characters, rendered to PDF: fitting a
// box's text takes time in proportion to what the box shows, not to the text's length.
void LongWordPdf(benchmark::State& state) {
    oneNamePdf(state, QString(int(state.range(0)), QLatin1Char('W')), false);
}

// Texts of 1,000,000 characters that lay out unlike words: what a box shows of them is a line or
// two, and fitting them must cost no more than that.
enum OddText { LetterUnderAccents, AccentedLetters, ZeroWidthSpaces, SpacesBetweenLetters, ShortLines };
const char* const OddTextNames[] = {"a letter under 999,999 accents", "letters each with an accent",
                                    "zero-width spaces", "\"a\", spaces, \"b\"", "\"line\\n\" repeated"};
QString oddText(int kind) {
    constexpr qsizetype Length = 1000000;
    const QChar accent(0x0301);
    switch (OddText(kind)) {
    case LetterUnderAccents: return QLatin1Char('a') + QString(Length - 1, accent);
    case AccentedLetters: return QString(QLatin1Char('e') + accent).repeated(Length / 2);
    case ZeroWidthSpaces: return QString(Length, QChar(0x200B));
    case SpacesBetweenLetters: return QLatin1Char('a') + QString(Length - 2, QLatin1Char(' ')) + QLatin1Char('b');
    case ShortLines: return QStringLiteral("line\n").repeated(Length / 5);
    }
    return QString();
}

// One row whose name is one of those texts, in a fixed box and a growing one (goal: under 0.5 s
// each).
void OddTextPdf(benchmark::State& state) {
    const bool grows = state.range(1) != 0;
    state.SetLabel(QStringLiteral("%1, %2 box").arg(OddTextNames[state.range(0)], grows ? "growing" : "fixed").toStdString());
    oneNamePdf(state, oddText(int(state.range(0))), grows);
}

QTemporaryDir* logDir = nullptr;

// The access log in a database of the real schema, written 500 rows to a statement.
bool prepareLog(int rows) {
    logDir = new QTemporaryDir(QDir::currentPath() + "/report-XXXXXX");
    if (!BenchArchive::PrepareDatabase(QDir(logDir->path()).absolutePath())) return false;
    Db::Session s;
    const QString insert = QStringLiteral("INSERT INTO TabLog (UserId, Name, UserType, LogInDate, LogInTime, LogOutDate, "
                                          "LogOutTime, Wks) VALUES ");
    const bool ok = s.transaction([&] {
        for (int i = 0; i < rows;) {
            QStringList values;
            QVariantList params;
            for (int k = 0; k < 500 && i < rows; ++k, ++i) {
                values << QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?)");
                QVariantList row = logRow(i);
                if (i % 997 == 0) row[4] = QVariant(QMetaType(QMetaType::QString));   // written without a time
                params << row;
            }
            if (!s.exec(insert + values.join(QStringLiteral(", ")), params)) return false;
        }
        return bool(s.exec(QStringLiteral("DELETE FROM TabLog WHERE rowid % 13 = 0")));
    });
    // A server's own upkeep (autovacuum) has done this to a log long before anyone reads it.
    return ok && (s.engine() != Db::Engine::Postgres || bool(s.exec(QStringLiteral("VACUUM ANALYZE tablog"))));
}

std::shared_ptr<LogRows> openLog() {
    auto log = std::make_shared<LogRows>(LogRows::AccessLog, QStringLiteral("MnuView: FrmMainData"));
    return log->open() ? log : nullptr;
}

void paintView(Report::Preview& w) {
    QWidget* view = w.findChild<QScrollArea*>("PageArea")->widget();
    QImage img(view->size(), QImage::Format_RGB32);
    view->render(&img);
}

// The window's events until the preview shows "of N".
void untilCounted(Report::Preview& w) {
    while (w.LblPages->text().isEmpty()) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
}

// The log taken as it stands, the preview made and its first page painted; beside it, when the
// preview showed "of N" (the log counted on the reader's worker). The reader is let go with the
// clock stopped: its worker may still be learning the blocks' keys.
void PreviewFirstPage(benchmark::State& state) {
    Report::DataReport& r = bound();
    r.DataSource.clear();
    int pages = 0;
    double countedMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        r.Reader = openLog();
        if (!r.Reader) return state.SkipWithError("the log cannot be read");
        auto w = std::make_unique<Report::Preview>(r);
        paintView(*w);
        state.PauseTiming();
        untilCounted(*w);
        countedMs += t.nsecsElapsed() / 1e6;
        pages = w->engine().pageCount();
        w.reset();
        r.Reader.reset();
        state.ResumeTiming();
    }
    state.counters["pages"] = pages;
    state.counters["of_N_shown_ms"] = countedMs / double(state.iterations());
    state.counters["peak_rss_MB"] = peakRssMB();
}

// A page picked by number in a fresh preview, once it shows "of N", and painted.
void PreviewPageByNumber(benchmark::State& state) {
    Report::DataReport& r = bound();
    r.DataSource.clear();
    std::mt19937 rng(7);
    int pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto log = openLog();
        if (!log) return state.SkipWithError("the log cannot be read");
        r.Reader = log;
        auto w = std::make_unique<Report::Preview>(r);
        paintView(*w);
        untilCounted(*w);
        pages = w->engine().pageCount();
        const int page = std::uniform_int_distribution<int>(2, pages)(rng);
        state.ResumeTiming();
        w->TxtPage->setValue(page);
        paintView(*w);
        state.PauseTiming();
        w.reset();
        r.Reader.reset();
        log.reset();
        state.ResumeTiming();
    }
    state.counters["pages"] = pages;
    state.counters["peak_rss_MB"] = peakRssMB();
}

// The log taken as it stands and counted by the reader's worker, a stride's key at a time.
void CountLog(benchmark::State& state) {
    for (auto _ : state) {
        const auto log = openLog();
        if (!log) return state.SkipWithError("the log cannot be read");
        log->count();
    }
}

// The middle page by its offset in one statement over the order index, the reader's floor.
void FloorMiddlePage(benchmark::State& state) {
    const auto log = openLog();
    if (!log) return state.SkipWithError("the log cannot be read");
    const QString sql = QStringLiteral("SELECT UserId, Name, UserType, LogInDate, LogInTime, LogOutDate, LogOutTime, "
                                       "Wks, rowid FROM TabLog WHERE LogInDate IS NOT NULL AND LogInTime IS NOT NULL "
                                       "ORDER BY LogInDate DESC, LogInTime DESC, rowid DESC LIMIT 50 OFFSET ?");
    for (auto _ : state) {
        Db::Session s;
        const auto rows = s.query(sql, {log->count() / 2});
        if (!rows || rows->size() != 50) return state.SkipWithError("the middle page is incomplete");
    }
}

}  // namespace

BENCHMARK(AccessLogPdf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LongWordPdf)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(OddTextPdf)
    ->ArgsProduct({{LetterUnderAccents, AccentedLetters, ZeroWidthSpaces, SpacesBetweenLetters, ShortLines}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(PreviewFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(PreviewPageByNumber)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
BENCHMARK(CountLog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(FloorMiddlePage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (BenchStart::ListOnly(argc, argv)) return 0;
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
