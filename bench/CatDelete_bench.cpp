// Deleting a level-1 category (ModCat::ChkLastRec) in an archive of 50,000 documents: the
// category holds 10,000 of them (in itself and ten sub-categories), each with three media (two
// files in the media folder, one stored in the database), and four later siblings of 1,000
// documents each are renumbered. Every other document has three media rows too, so that the
// media table is as large as such an archive's. The please-wait window is turned off. The
// deletion must take under 5 s.
//
//   bench_CatDelete     each round restores the archive and its 20,000 files (not timed), then
//                       deletes the category; the last line gives the median time and the
//                       peak memory of the process
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

#include "BenchStart.h"
#include "catalogue/FrmMainData.h"
#include "core/ModHeader.h"
#include "core/ModSetup.h"
#include "core/Schema.h"
#include "platform/db/Db.h"
#include "platform/system/Wait.h"
#include "records/ModCat.h"

namespace {

constexpr int Documents = 50000;
constexpr int Deleted = 10000;           // in C02 and its sub-categories
constexpr int SubCategories = 10;        // C0201..C0210, 900 documents each; 1,000 in C02 itself
constexpr int Siblings = 4;              // C03..C06
constexpr int SiblingDocuments = 1000;   // each: 500 in itself, 500 in its one sub-category
constexpr int Before = Documents - Deleted - Siblings * SiblingDocuments;   // in C01
constexpr double BudgetSeconds = 5.0;
const QString Me = QStringLiteral("ME01-01-2614");

QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

double peakRssMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;   // kilobytes on Linux
}

QString templateFile;   // the archive as made, copied back before each round
QStringList ownFiles;   // the media files of the category to delete

bool fill() {
    Db::Session s;
    int serial = 0;
    auto category = [&](const QString& key, int documents, bool withFiles) {
        if (!s.exec("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, 0, ?)", {key, "CATEGORY " + key, Me}))
            return false;
        for (int d = 1; d <= documents; ++d) {
            const QString no = QStringLiteral("QV/%1").arg(++serial, 6, 10, QLatin1Char('0'));
            const QString idx = QStringLiteral("%1").arg(d, 8, 10, QLatin1Char('0'));
            if (!s.exec("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, 1, ?)", {key + idx, no, Me}) ||
                !s.exec("INSERT INTO TabMain (SerialNo, CatId, TvIdx, UserInsert, Allow2Public) VALUES (?, ?, ?, ?, 0)",
                        {no, key, idx, Me}))
                return false;
            for (int m = 1; m <= 3; ++m) {
                const QString file = QStringLiteral("%1-%2.jpg").arg(serial, 6, 10, QLatin1Char('0')).arg(m);
                const bool inFolder = m < 3;
                if (!s.exec("INSERT INTO TabSerialNo (SerialNo, tIndex, FileWithExt, Folder, MediaiD, COPY, UserInsert) "
                            "VALUES (?, ?, ?, ?, '01', 0, ?)",
                            {no, QString::number(m), file, inFolder, Me}))
                    return false;
                if (withFiles && inFolder) ownFiles << file;
            }
        }
        return true;
    };
    return s.ok() && s.transaction([&] {
        if (!category("C01", Before, false)) return false;
        if (!category("C02", Deleted - SubCategories * 900, true)) return false;
        for (int k = 1; k <= SubCategories; ++k)
            if (!category("C02" + two(k), 900, true)) return false;
        for (int k = 3; k < 3 + Siblings; ++k)
            if (!category("C" + two(k), SiblingDocuments / 2, false) ||
                !category("C" + two(k) + "01", SiblingDocuments / 2, false))
                return false;
        return serial == Documents;
    });
}

bool prepare(QTemporaryDir& dir) {
    const QString home = QDir(dir.path()).absolutePath();
    ModHeader::reset();
    ModHeader::ServerDBPath = home + "/";
    ModHeader::DBInit = QStringLiteral("quorvane.db");
    ModSetup::HandSettings();   // the database file, handed to the database layer
    ModHeader::ServerMediaPath = home + "/media/";
    ModHeader::TempDir = home + "/Temp/";
    ModHeader::UserSysId = Me;
    ModHeader::UserLevel = QStringLiteral("1");
    templateFile = home + "/template.db";
    Wait::setEnabled(false);
    if (!QDir().mkpath(ModHeader::ServerMediaPath) || !Schema::Create(ModHeader::ServerDBPath + ModHeader::DBInit) ||
        !fill())
        return false;
    return QFile::copy(ModHeader::ServerDBPath + ModHeader::DBInit, templateFile);
}

bool restore() {
    const QString db = ModHeader::ServerDBPath + ModHeader::DBInit;
    if (QFile::exists(db) && !QFile::remove(db)) return false;
    if (!QFile::copy(templateFile, db)) return false;
    for (const QString& name : ownFiles) {
        QFile f(ModHeader::ServerMediaPath + name);
        if (!f.open(QIODevice::WriteOnly) || f.write("picture bytes") < 0) return false;
    }
    ModHeader::TotalDocs = Documents;
    return true;
}

std::vector<double> rounds;

void BM_DeleteLevelOne(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        if (!restore()) {
            state.SkipWithError("cannot restore the archive");
            return;
        }
        ModHeader::DelLevelOneFlag = true;
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = ModCat::ChkLastRec(QStringLiteral("C02"));
        rounds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (!ok || ModHeader::TotalDocs != Documents - Deleted) {
            state.SkipWithError("the deletion failed");
            return;
        }
    }
    if (!QDir(ModHeader::ServerMediaPath).isEmpty()) state.SkipWithError("files were left behind");
    state.counters["peak_rss_MB"] = peakRssMB();
}
BENCHMARK(BM_DeleteLevelOne)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (BenchStart::ListOnly(argc, argv)) return 0;
    QTemporaryDir dir(QDir::currentPath() + "/catdelete-XXXXXX");
    if (!dir.isValid() || !prepare(dir)) {
        std::fprintf(stderr, "cannot prepare the archive in %s\n", qPrintable(dir.path()));
        return 2;
    }
    Form<FrmMainData>();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Forms::unloadAll();
    if (rounds.empty()) return 2;
    std::sort(rounds.begin(), rounds.end());
    const double median = rounds[rounds.size() / 2];
    std::printf("%d documents, %d deleted with %d media files, %d siblings renumbered: median %.3f s, "
                "peak RSS %.1f MB (budget %.1f s)\n",
                Documents, Deleted, int(ownFiles.size()), Siblings, median, peakRssMB(), BudgetSeconds);
    return median < BudgetSeconds ? 0 : 1;
}
