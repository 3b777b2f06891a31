// Workstations filing at once: 8 processes, each its own workstation with its own program
// folder, file 100 documents with 2 media each into one category of one archive, as fast as
// they can, through the entry window's save. The media are named from the clock to the second,
// so the workstations keep wanting the same names. Reported: documents per second over the
// whole run, the saves refused and the silent losses (a "Data Saved !" whose document, rows or
// files are not all there, or a file holding another media's bytes). The run fails unless both
// are 0.
//
//   bench_SaveSoak                  QV_SOAK_WORKERS=8 QV_SOAK_DOCS=100
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

#include "catalogue/FrmMainData.h"
#include "core/ModHeader.h"
#include "core/ModSetup.h"
#include "entry/FrmNew.h"
#include "platform/Db.h"
#include "platform/Dialogs.h"
#include "platform/Wait.h"
#include "records/Schema.h"

namespace {

const QString Saved = QStringLiteral("Data Saved !");
constexpr int MediaPerDocument = 2;

int envInt(const char* name, int fallback) {
    const int v = qEnvironmentVariableIntValue(name);
    return v > 0 ? v : fallback;
}
const int Workers = envInt("QV_SOAK_WORKERS", 8);
const int Docs = envInt("QV_SOAK_DOCS", 100);

QString serial(int worker, int k) { return QStringLiteral("W%1-%2").arg(worker).arg(k); }
QByteArray mediaBytes(const QString& serial, int index) { return (serial + QStringLiteral("-%1").arg(index)).toUtf8(); }

// Counts the messages: every one but "Data Saved !" is a refused save.
class Counter final : public Dlg::Provider {
public:
    int saved = 0, refused = 0;
    int msgBox(const QString& text, int, const QString&) override {
        if (text == Saved) ++saved;
        else {
            ++refused;
            std::fprintf(stderr, "refused: %s\n", qPrintable(text));
        }
        return Dlg::vbOK;
    }
    bool inputBox(const QString&, const QString&, const QString&, QString&) override { return false; }
    Dlg::FileAnswer openFile(const QString&, const QString&, int, const QString&) override { return {}; }
    Dlg::FileAnswer saveFile(const QString&, const QString&, int, const QString&) override { return {}; }
    QString pickFolder(const QString&, const QString&) override { return {}; }
};

void useArchive(const QString& shared, const QString& home) {
    ModHeader::reset();
    ModHeader::AppPath = home;
    ModHeader::ServerDBPath = shared + QStringLiteral("/");
    ModHeader::DBInit = QStringLiteral("quorvane.db");
    ModSetup::HandSettings();
    ModHeader::ServerMediaPath = shared + QStringLiteral("/media/");
    ModHeader::TempDir = home + QStringLiteral("/Temp/");
    ModHeader::TempFolder = home + QStringLiteral("/Temp");
    ModHeader::UserSysId = QStringLiteral("SOAK01");
    ModHeader::UserLevel = QStringLiteral("1");
    Wait::setEnabled(false);
    QDir().mkpath(ModHeader::TempDir);
}

// One workstation: files Docs documents; prints "saved N refused M".
int worker(int w, const QString& shared) {
    useArchive(shared, shared + QStringLiteral("/wks%1").arg(w));
    Counter answers;
    Dlg::setProvider(&answers);
    Form<FrmMainData>();
    for (int k = 1; k <= Docs; ++k) {
        ModHeader::CurNodeKey = QStringLiteral("C01");
        ModHeader::AddMediaMode = false;
        FrmNew& f = Form<FrmNew>();
        f.CmbType->setText(QStringLiteral("LETTERS\\"));
        f.TxtNoRuj->setText(QStringLiteral("ref"));
        f.TxtBil->setText(QStringLiteral("1"));
        f.CmbSource->setListIndex(0);
        f.OptManual->click();
        f.TxtNoSiri->setText(serial(w, k));
        QStringList pending;
        for (int m = 1; m <= MediaPerDocument; ++m) {
            // As a scan hands its file over: a working copy under the name a pick would get.
            NewMediaRec rec;
            rec.FileWithExt = FrmNew::UniqueStoreName(QStringLiteral("page.txt"), pending);
            rec.TempFile = ModHeader::TempDir + rec.FileWithExt;
            rec.Title = rec.tDesc = rec.Note = QStringLiteral("N/A");
            rec.MediaiD = QStringLiteral("04");
            QFile c(rec.TempFile);
            if (!c.open(QIODevice::WriteOnly) || c.write(mediaBytes(serial(w, k), m)) < 0) return 2;
            c.close();
            pending << rec.FileWithExt;
            f.AppendPending(rec);
        }
        f.CmdSave_Click();
        if (IsLoaded<FrmNew>()) Unload<FrmNew>();   // a refused save leaves the window open
    }
    std::printf("saved %d refused %d\n", answers.saved, answers.refused);
    return 0;
}

// Every save told "Data Saved !" has its document, its rows and its own bytes in files that
// only its rows name: the number of documents that do not.
int lost(const QString& shared) {
    useArchive(shared, shared);
    Db::Session s;
    int missing = 0;
    QStringList named;
    for (int w = 1; w <= Workers; ++w)
        for (int k = 1; k <= Docs; ++k) {
            const auto rows = s.query("SELECT tIndex, FileWithExt FROM TabSerialNo WHERE SerialNo = ?", {serial(w, k)});
            const auto doc = s.scalar("SELECT COUNT(*) FROM TabMain WHERE SerialNo = ?", {serial(w, k)});
            bool whole = rows && doc && doc->toInt() == 1 && int(rows->size()) == MediaPerDocument;
            if (rows)
                for (const Db::Row& r : *rows) {
                    named << r.text("FileWithExt");
                    QFile f(ModHeader::ServerMediaPath + r.text("FileWithExt"));
                    whole = whole && f.open(QIODevice::ReadOnly) &&
                            f.readAll() == mediaBytes(serial(w, k), r.text("tIndex").toInt());
                }
            if (!whole) ++missing;
        }
    const QStringList files = QDir(ModHeader::ServerMediaPath).entryList(QDir::Files);
    named.removeDuplicates();
    if (files.size() != named.size()) std::fprintf(stderr, "%lld files for %lld names\n", qlonglong(files.size()), qlonglong(named.size()));
    return missing + int(std::abs(files.size() - named.size()));
}

void BM_SaveSoak(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString shared = QDir(dir.path()).absolutePath();
        QDir().mkpath(shared + QStringLiteral("/media"));
        useArchive(shared, shared);
        if (!Schema::Create(ModHeader::ServerDBPath + ModHeader::DBInit)) state.SkipWithError("no archive");
        {
            Db::Session s;
            if (!s.exec("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES ('C01', 'LETTERS', 0, 'X')") ||
                !s.exec("INSERT INTO TabSource (SourceId, Source, tDesc) VALUES ('L_09-00-00', 'LETTER', '')"))
                state.SkipWithError("cannot seed");
        }
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        std::vector<std::unique_ptr<QProcess>> procs;
        for (int w = 1; w <= Workers; ++w) {
            auto p = std::make_unique<QProcess>();
            p->setProcessChannelMode(QProcess::SeparateChannels);
            p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--soak-worker=%1").arg(w), shared});
            procs.push_back(std::move(p));
        }
        int saved = 0, refused = 0, failedWorkers = 0;
        for (auto& p : procs) {
            if (!p->waitForFinished(-1) || p->exitCode() != 0) ++failedWorkers;
            std::fputs(p->readAllStandardError().constData(), stderr);
            int a = 0, b = 0;
            if (std::sscanf(p->readAllStandardOutput().constData(), "saved %d refused %d", &a, &b) == 2) {
                saved += a;
                refused += b;
            }
        }
        const double seconds = clock.elapsed() / 1000.0;
        state.PauseTiming();
        const int losses = lost(shared);
        state.counters["docs_per_s"] = saved / seconds;
        state.counters["saved"] = saved;
        state.counters["refused"] = refused;
        state.counters["lost"] = losses;
        std::printf("soak: %d workstations x %d documents: %d saved, %d refused, %d lost, %.1f documents/s\n", Workers,
                    Docs, saved, refused, losses, saved / seconds);
        if (refused || losses || failedWorkers || saved != Workers * Docs) state.SkipWithError("saves refused or lost");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaveSoak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && qstrncmp(argv[1], "--soak-worker=", 14) == 0)
        return worker(QByteArray(argv[1] + 14).toInt(), QString::fromLocal8Bit(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
