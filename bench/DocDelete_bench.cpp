// Delete All of the first document of a category of 20,000 documents with three media files
// each: 19,999 positions and tree keys move down, the document's rows go and its files are
// deleted after the commit. Timed twice: the record work alone (ModCUT::DeleteDocCUT), and the
// whole command as the user runs it from the catalogue window (rights, the shared-file checks,
// the confirmation answered Yes, the deletion, the tree built again). Each round starts from the
// same archive, copied back while the clock is stopped. The record work must stay under 2 s.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

#include "BenchStart.h"
#include "assets/Pictures.h"
#include "catalogue/FrmMainData.h"
#include "core/ModHeader.h"
#include "core/ModSetup.h"
#include "core/Schema.h"
#include "platform/db/Db.h"
#include "platform/widgets/Dialogs.h"
#include "platform/system/Wait.h"
#include "records/Keys.h"
#include "records/ModCUT.h"

namespace {

constexpr int Documents = 20000;
constexpr int MediaPerDocument = 3;
constexpr double BudgetSeconds = 2.0;
const QString Cat = QStringLiteral("C01");
const QString Me = QStringLiteral("BENCH01");

QString serial(int k) { return QStringLiteral("DOC-%1").arg(k, 5, 10, QLatin1Char('0')); }
QString media(int k, int m) { return QStringLiteral("%1-%2.jpg").arg(serial(k)).arg(m); }

QString database() { return ModHeader::ServerDBPath + ModHeader::DBInit; }
QString pristine() { return database() + QStringLiteral(".pristine"); }

bool fill() {
    Db::Session s;
    return s.ok() && s.transaction([&] {
        if (!s.exec("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, 'LETTERS', 0, ?)", {Cat, Me})) return false;
        for (int k = 1; k <= Documents; ++k) {
            if (!s.exec("INSERT INTO TabMain (SerialNo, Title, UserInsert, Allow2Public, CatId, TvIdx) "
                        "VALUES (?, 'TITLE', ?, 0, ?, ?)",
                        {serial(k), Me, Cat, Keys::TvIdx(k)}) ||
                !s.exec("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, 1, ?)",
                        {Keys::DocNodeKey(Cat, k), serial(k), Me}))
                return false;
            for (int m = 1; m <= MediaPerDocument; ++m)
                if (!s.exec("INSERT INTO TabSerialNo (SerialNo, tIndex, FileWithExt, Folder, MediaiD, COPY, UserInsert) "
                            "VALUES (?, ?, ?, 1, '06', 0, ?)",
                            {serial(k), QString::number(m), media(k, m), Me}))
                    return false;
        }
        return true;
    });
}

bool prepare(const QTemporaryDir& dir) {
    const QString home = QDir(dir.path()).absolutePath();
    ModHeader::reset();
    ModHeader::ServerDBPath = home + "/";
    ModHeader::DBInit = QStringLiteral("quorvane.db");
    ModSetup::HandSettings();   // the database file, handed to the database layer
    ModHeader::ServerMediaPath = home + "/media/";
    ModHeader::ServerImagePath = ModHeader::TVImagePath = home + "/pictures/";
    ModHeader::TempDir = home + "/Temp/";
    ModHeader::UserSysId = Me;
    ModHeader::UserLevel = QStringLiteral("1");
    Wait::setEnabled(false);
    return QDir().mkpath(ModHeader::ServerMediaPath) && QDir().mkpath(ModHeader::TempDir) &&
           Pictures::WriteAll(ModHeader::ServerImagePath) && Schema::Create(database()) && fill() &&
           QFile::copy(database(), pristine());
}

// The archive as prepared, with the first document's files in the media folder.
bool restore() {
    QFile::remove(database());
    if (!QFile::copy(pristine(), database())) return false;
    for (int m = 1; m <= MediaPerDocument; ++m) {
        QFile f(ModHeader::ServerMediaPath + media(1, m));
        if (!f.open(QIODevice::WriteOnly) || f.write("MEDIA") != 5) return false;
    }
    return true;
}

// The first document is gone, the last one is at 19,999 with its tree key, no file is left.
bool deleted() {
    Db::Session s;
    const auto left = s.scalar("SELECT COUNT(*) FROM TabMain WHERE CatId = ?", {Cat});
    const auto last = s.scalar("SELECT tvid FROM TabTV WHERE tExt = ?", {serial(Documents)});
    const auto rows = s.scalar("SELECT COUNT(*) FROM TabSerialNo WHERE SerialNo = ?", {serial(1)});
    return left && last && rows && left->toInt() == Documents - 1 &&
           last->toString() == Keys::DocNodeKey(Cat, Documents - 1) && rows->toInt() == 0 &&
           QDir(ModHeader::ServerMediaPath).isEmpty();
}

// The user's answers: Yes to the confirmation, OK to the report.
class Yes final : public Dlg::Provider {
public:
    int msgBox(const QString&, int style, const QString&) override {
        return (style & 0x7) == Dlg::vbYesNo ? Dlg::vbYes : Dlg::vbOK;
    }
    bool inputBox(const QString&, const QString&, const QString&, QString&) override { return false; }
    Dlg::FileAnswer openFile(const QString&, const QString&, int, const QString&) override { return {}; }
    Dlg::FileAnswer saveFile(const QString&, const QString&, int, const QString&) override { return {}; }
    QString pickFolder(const QString&, const QString&) override { return {}; }
};

std::vector<double> recordSeconds;

void BM_DeleteDocCUT(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        if (!restore()) state.SkipWithError("cannot restore the archive");
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        const bool ok = ModCUT::DeleteDocCUT(serial(1));
        recordSeconds.push_back(t.nsecsElapsed() / 1e9);
        state.PauseTiming();
        if (!ok || !deleted()) state.SkipWithError("the document was not deleted as it must be");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeleteDocCUT)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_DeleteAllCommand(benchmark::State& state) {
    Yes yes;
    Dlg::setProvider(&yes);
    for (auto _ : state) {
        state.PauseTiming();
        Forms::unloadAll();
        if (!restore()) state.SkipWithError("cannot restore the archive");
        FrmMainData& f = Form<FrmMainData>();
        f.TreeView_NodeClick(f.TreeView->Node(Keys::DocNodeKey(Cat, 1)));
        state.ResumeTiming();
        f.LblHapus_Click();
        state.PauseTiming();
        if (!deleted() || f.TreeView->Node(Keys::DocNodeKey(Cat, Documents))) state.SkipWithError("Delete All failed");
        state.ResumeTiming();
    }
    Dlg::setProvider(nullptr);
    Forms::unloadAll();
}
BENCHMARK(BM_DeleteAllCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (BenchStart::ListOnly(argc, argv)) return 0;
    QTemporaryDir dir(QDir::currentPath() + "/docdelete-XXXXXX");
    if (!dir.isValid() || !prepare(dir)) {
        std::fprintf(stderr, "cannot prepare the archive in %s\n", qPrintable(dir.path()));
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (recordSeconds.empty()) return 2;
    std::sort(recordSeconds.begin(), recordSeconds.end());
    const double median = recordSeconds[recordSeconds.size() / 2];
    std::printf("%d documents of %d media: DeleteDocCUT of position 1, median %.3f s, slowest %.3f s (budget %.1f s)\n",
                Documents, MediaPerDocument, median, recordSeconds.back(), BudgetSeconds);
    return recordSeconds.back() > BudgetSeconds ? 1 : 0;
}
