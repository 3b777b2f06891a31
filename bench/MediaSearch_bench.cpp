// The media search over an archive of 100,000 documents with 500,000 media (five each), one in
// 49 stored in the database as sealed bytes of 24 KiB; the byte column lies before the
// searched columns in each row, so a plan that reads the table to find hits reads past them.
// Half the documents are public; each end user owns 240 documents. As an end user:
//   - one type of the user's own media (SetSearchMedia_Owned, case 3, about 200 hits),
//   - a keyword over all users' media of every type (SetSearchMedia, case 2, about 200 hits),
// each timed from the statement through ThumArr, Label3 and panel 2 with the database-stored hits
// extracted into the working folder; the please-wait window's half second is turned off and no
// cell is built. Budgets: 300 ms and 500 ms. Beside it: the floor (the same statement through
// SQLite's own interface), and the search with the please-wait window on, timed after the window
// closes and from the start. The time to build the hits' cells (DisplayThumCUT, type pictures
// decoded at cell size) is reported without a budget. The statements' query plans are printed
// first.
//
//   bench_MediaSearch [--benchmark_* ...]   builds the archive in a temporary folder beside the
//                                           program (about 350 MB, half a minute), then runs
#include <QApplication>
#include <QEvent>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

#include "BenchStart.h"
#include "assets/Pictures.h"
#include "catalogue/FrmMainData.h"
#include "core/ModGUID.h"
#include "core/ModHeader.h"
#include "core/ModSetup.h"
#include "core/Schema.h"
#include "platform/system/Cipher.h"
#include "platform/db/Db.h"
#include "platform/system/Wait.h"
#include "records/ModCUT.h"
#include "search/ModSearch.h"

namespace {

constexpr int Documents = 100000;
constexpr int MediaPerDocument = 5;
constexpr int DocumentsPerUser = 240;
constexpr int StoredEvery = 49;         // media i is stored in the database when i % 49 == 0
constexpr int KeywordEvery = 2500;      // media i holds the keyword in its description
constexpr int StoredBytes = 24 * 1024;
constexpr double OwnTypeBudgetMs = 300;
constexpr double KeywordBudgetMs = 500;
const QString Keyword = QStringLiteral("harbour");
const QString Me = QStringLiteral("U0007");   // an end user

QString user(int document) { return QStringLiteral("U%1").arg(document / DocumentsPerUser, 4, 10, QLatin1Char('0')); }
QString type(int media) { return QStringLiteral("0%1").arg((media / MediaPerDocument + media % MediaPerDocument) % 6 + 1); }

bool fill() {
    QByteArray plain(StoredBytes, Qt::Uninitialized);
    for (int i = 0; i < plain.size(); ++i) plain[i] = char((i * 131 + 7) & 0xFF);
    const auto sealed = Cipher::Encrypt(plain);
    if (!sealed) return false;
    Db::Session s;
    return s.ok() && s.transaction([&] {
        for (int d = 0; d < Documents; ++d) {
            const QString serial = QStringLiteral("QV/%1").arg(d, 6, 10, QLatin1Char('0'));
            if (!s.exec("INSERT INTO TabMain (SerialNo, Title, UserInsert, Allow2Public, CatId, TvIdx) "
                        "VALUES (?, 'TENDER', ?, ?, 'C01', ?)",
                        {serial, user(d), d % 2 == 0, QStringLiteral("%1").arg(d + 1, 8, 10, QLatin1Char('0'))}))
                return false;
            for (int k = 0; k < MediaPerDocument; ++k) {
                const int i = d * MediaPerDocument + k;
                const bool stored = i % StoredEvery == 0;
                const bool keyword = i % KeywordEvery == 0;
                if (!s.exec("INSERT INTO TabSerialNo (SerialNo, tIndex, FileName, FileWithExt, Folder, MediaiD, Title, "
                            "tDesc, Note, COPY, UserInsert) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)",
                            {serial, QString::number(k + 1), stored ? QVariant(*sealed) : QVariant(QMetaType(QMetaType::QByteArray)),
                             QStringLiteral("M%1.dat").arg(i, 7, 10, QLatin1Char('0')), !stored, type(i),
                             QStringLiteral("MEDIA TITLE %1").arg(i),
                             keyword ? QStringLiteral("view of the %1 at dusk").arg(Keyword)
                                     : QStringLiteral("description of media %1").arg(i),
                             QStringLiteral("note %1").arg(i), user(d)}))
                    return false;
            }
        }
        return true;
    });
}

bool prepare(const QString& home) {
    ModHeader::reset();
    ModHeader::ServerDBPath = home + "/";
    ModHeader::DBInit = QStringLiteral("quorvane.db");
    ModHeader::ServerMediaPath = home + "/media/";
    ModHeader::ServerImagePath = home + "/pictures/";
    ModHeader::TempDir = home + "/Temp/";
    ModHeader::KeyFile = home + "/quorvane.key";
    ModHeader::UserSysId = Me;
    ModHeader::UserLevel = QStringLiteral("3");
    ModSetup::HandSettings();   // the database file and the key file, handed to the platform layer
    Wait::setEnabled(false);
    return QDir().mkpath(ModHeader::ServerMediaPath) && QDir().mkpath(ModHeader::TempDir) &&
           Pictures::WriteAll(ModHeader::ServerImagePath) && Cipher::CreateKeyFile(ModHeader::KeyFile) &&
           Schema::Create(ModHeader::ServerDBPath + ModHeader::DBInit) && fill();
}

struct Search {
    const char* name;
    int searchCase;
    QString code;
    QString keyword;
    bool owned;
    double budgetMs;
};
const Search Searches[] = {
    {"own media of one type", 3, QStringLiteral("01"), QString(), true, OwnTypeBudgetMs},
    {"keyword over all media", 2, QStringLiteral("00"), Keyword, false, KeywordBudgetMs},
};

void setState(const Search& s) {
    ModHeader::SearchCase = s.searchCase;
    ModHeader::MediaTypeCode = s.code;
    ModHeader::MediaKeyword = s.keyword;
}

// The search as its window runs it.
void search(const Search& s) {
    if (s.owned)
        ModSearch::SetSearchMedia_Owned(s.code);
    else
        ModSearch::SetSearchMedia(s.code);
}

void emptyWorkingFolder() { ModGUID::ClearFolder(ModHeader::TempDir.chopped(1)); }

std::map<int, std::vector<double>> listMs, cellMs;
std::map<int, int> hitCount, storedCount;

void BM_List(benchmark::State& state) {
    const Search& s = Searches[state.range(0)];
    state.SetLabel(s.name);
    for (auto _ : state) {
        state.PauseTiming();
        emptyWorkingFolder();
        setState(s);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        search(s);
        listMs[int(state.range(0))].push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        if (ModHeader::SearchCount == 0) {
            state.SkipWithError("the search found nothing");
            return;
        }
    }
    hitCount[int(state.range(0))] = ModHeader::SearchCount;
    int stored = 0;
    for (size_t k = 1; k < ModHeader::ThumArr.size(); ++k) stored += ModHeader::ThumArr[k].Folder ? 0 : 1;
    storedCount[int(state.range(0))] = stored;
    state.counters["hits"] = ModHeader::SearchCount;
    state.counters["stored"] = stored;
}
BENCHMARK(BM_List)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

void BM_Cells(benchmark::State& state) {
    const Search& s = Searches[state.range(0)];
    state.SetLabel(s.name);
    FrmMainData& f = Form<FrmMainData>();
    emptyWorkingFolder();
    setState(s);
    search(s);
    for (auto _ : state) {
        state.PauseTiming();
        f.ClearThumCUT();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        ModCUT::DisplayThumCUT();
        cellMs[int(state.range(0))].push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["cells"] = ModHeader::MediaCount;
}
BENCHMARK(BM_Cells)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The floor: the search's statement alone through SQLite's own interface, on a connection of
// its own (as each search has), every value of every hit read.
std::map<int, std::vector<double>> floorMs;
void BM_Floor(benchmark::State& state) {
    const Search& s = Searches[state.range(0)];
    state.SetLabel(s.name);
    setState(s);
    const auto st = ModSearch::MediaSearchStatement(s.code, s.owned);
    const QByteArray file = QString(ModHeader::ServerDBPath + ModHeader::DBInit).toUtf8();
    const QByteArray sql = st->sql.toUtf8();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        sqlite3* db = nullptr;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return state.SkipWithError("the statement cannot be prepared");
        }
        std::vector<QByteArray> texts;
        for (const QVariant& v : st->params) texts.push_back(v.toString().toUtf8());
        for (int i = 0; i < int(texts.size()); ++i)
            sqlite3_bind_text(stmt, i + 1, texts[size_t(i)].constData(), int(texts[size_t(i)].size()), SQLITE_STATIC);
        int hits = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
            ++hits;
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        floorMs[int(state.range(0))].push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        state.counters["hits"] = hits;
    }
}
BENCHMARK(BM_Floor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

// The search as the user waits for it, with the please-wait window's half second on: the time
// from the window's close to the list's end, and the whole wait from the search's start.
struct WaitClosed final : QObject {
    std::chrono::steady_clock::time_point at;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Hide && o->objectName() == QLatin1String("FrmLoad")) at = std::chrono::steady_clock::now();
        return false;
    }
};
std::map<int, std::vector<double>> afterWaitMs, wholeWaitMs;
void BM_WithWait(benchmark::State& state) {
    const Search& s = Searches[state.range(0)];
    state.SetLabel(s.name);
    WaitClosed closed;
    qApp->installEventFilter(&closed);
    Wait::setEnabled(true);
    for (auto _ : state) {
        state.PauseTiming();
        emptyWorkingFolder();
        setState(s);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        closed.at = t0;
        search(s);
        const auto end = std::chrono::steady_clock::now();
        afterWaitMs[int(state.range(0))].push_back(std::chrono::duration<double, std::milli>(end - closed.at).count());
        wholeWaitMs[int(state.range(0))].push_back(std::chrono::duration<double, std::milli>(end - t0).count());
    }
    Wait::setEnabled(false);
    qApp->removeEventFilter(&closed);
}
BENCHMARK(BM_WithWait)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void printPlans() {
    Db::Session db;
    for (const Search& s : Searches) {
        setState(s);
        const auto st = ModSearch::MediaSearchStatement(s.code, s.owned);
        std::printf("%s:\n  %s\n", s.name, qPrintable(st->sql));
        const auto rows = db.query(QStringLiteral("EXPLAIN QUERY PLAN ") + st->sql, st->params);
        if (!rows) continue;
        for (const Db::Row& r : *rows) std::printf("  plan: %s\n", qPrintable(r.text("detail")));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (BenchStart::ListOnly(argc, argv)) return 0;
    QTemporaryDir dir(QDir::currentPath() + "/mediasearch-XXXXXX");
    const auto t0 = std::chrono::steady_clock::now();
    if (!dir.isValid() || !prepare(QDir(dir.path()).absolutePath())) {
        std::fprintf(stderr, "cannot prepare the archive in %s\n", qPrintable(dir.path()));
        return 2;
    }
    std::printf("archive built in %.1f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    Form<FrmMainData>();
    printPlans();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Forms::unloadAll();
    bool ok = true;
    for (int k = 0; k < int(std::size(Searches)); ++k) {
        const double list = median(listMs[k]);
        ok = ok && list >= 0 && list < Searches[k].budgetMs;
        std::printf("%s: %d hits (%d stored in the database): listing median %.1f ms (budget %.0f ms), "
                    "its statement through SQLite's own interface %.1f ms, cells median %.1f ms; with the "
                    "please-wait window: %.1f ms after it closes, %.1f ms from the start\n",
                    Searches[k].name, hitCount[k], storedCount[k], list, Searches[k].budgetMs, median(floorMs[k]),
                    median(cellMs[k]), median(afterWaitMs[k]), median(wholeWaitMs[k]));
    }
    return ok ? 0 : 1;
}
