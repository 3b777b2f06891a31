// Workstations filing at once and killed at random: 8 processes, each its own workstation with
// its own program folder, file 100 documents with 2 media each into one category of one archive,
// as fast as they can, through the entry window's save. Every second document is confidential
// (its media sealed into the database), and one in ten of those carries a 20 MB media. The media
// are named from the clock to the second, so the workstations keep wanting the same names. While
// they file, workstations are killed (SIGKILL) at random moments, often inside a save, and
// started again: each start runs what the program's start runs (the recovery of the copies its
// pending-files list notes, a fresh working folder) and goes on with its next document.
// Reported: documents per second, the saves refused, the silent losses (a "Data Saved !" whose
// document, rows or bytes are not all there), the killed saves that left part of a document,
// refused saves that left rows, files no media-folder row names once every workstation has
// started again (orphans), files two rows name, and positions of the category that repeat or
// leave gaps. The run fails unless every figure but the documents per second is 0.
//
//   bench_SaveSoak        QV_SOAK_WORKERS=8 QV_SOAK_DOCS=100 QV_SOAK_KILLS=16 QV_SOAK_BIG_MB=20
//                         QV_SOAK_SEED=n (the kills' random sequence)
//   On a server: QV_BENCH_PGHOST=/tmp/qv-pg (QV_BENCH_PGUSER, default qvtest); the archive is a
//   database of the run's own there, dropped at the end.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "BenchStart.h"
#include "BenchArchive.h"
#include "catalogue/FrmMainData.h"
#include "core/ModCopyFolder.h"
#include "core/ModHeader.h"
#include "core/ModSetup.h"
#include "entry/FrmNew.h"
#include "platform/system/Cipher.h"
#include "platform/db/Db.h"
#include "platform/widgets/Dialogs.h"
#include "platform/system/Wait.h"
#include "records/Keys.h"
#include "records/PendingFiles.h"

namespace {

const QString Saved = QStringLiteral("Data Saved !");
constexpr int MediaPerDocument = 2;

int envInt(const char* name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v >= 0 ? v : fallback;
}
const int Workers = std::max(1, envInt("QV_SOAK_WORKERS", 8));
const int Docs = std::max(1, envInt("QV_SOAK_DOCS", 100));
const int Kills = envInt("QV_SOAK_KILLS", 16);
const int BigMB = envInt("QV_SOAK_BIG_MB", 20);

QString serial(int worker, int k) { return QStringLiteral("W%1-%2").arg(worker).arg(k); }
// Every second document is confidential; one in ten of those has a big second media.
bool confidential(int k) { return k % 2 == 0; }
bool big(int k) { return BigMB > 0 && k % 20 == 0; }

// The bytes of media `index` of document k of a workstation: each tells whose it is.
QByteArray mediaBytes(int worker, int k, int index) {
    const QByteArray mark = (serial(worker, k) + QStringLiteral("-%1 ").arg(index)).toUtf8();
    if (index != MediaPerDocument || !big(k)) return mark;
    QByteArray out;
    out.reserve(qsizetype(BigMB) << 20);
    while (out.size() < (qsizetype(BigMB) << 20)) out += mark;
    return out;
}

// Counts the messages: every one but "Data Saved !" is a refused save.
class Counter final : public Dlg::Provider {
public:
    QString last;
    int msgBox(const QString& text, int, const QString&) override {
        last = text;
        return Dlg::vbOK;
    }
    bool inputBox(const QString&, const QString&, const QString&, QString&) override { return false; }
    Dlg::FileAnswer openFile(const QString&, const QString&, int, const QString&) override { return {}; }
    Dlg::FileAnswer saveFile(const QString&, const QString&, int, const QString&) override { return {}; }
    QString pickFolder(const QString&, const QString&) override { return {}; }
};

// The archive: an SQLite file in the shared folder, or the server's database QV_SOAK_PGDB.
void useArchive(const QString& shared, const QString& home) {
    ModHeader::reset();
    ModHeader::AppPath = home;
    ModHeader::ServerDBPath = shared + QStringLiteral("/");
    ModHeader::DBInit = QStringLiteral("quorvane.db");
    if (!qEnvironmentVariableIsEmpty("QV_BENCH_PGHOST")) {
        ModHeader::DBDriver = QStringLiteral("POSTGRES");
        ModHeader::DBHost = qEnvironmentVariable("QV_BENCH_PGHOST");
        ModHeader::DBUser = qEnvironmentVariable("QV_BENCH_PGUSER", QStringLiteral("qvtest"));
        ModHeader::DBName = qEnvironmentVariable("QV_SOAK_PGDB");
    }
    ModHeader::KeyFile = shared + QStringLiteral("/quorvane.key");
    ModSetup::HandSettings();
    ModHeader::ServerMediaPath = shared + QStringLiteral("/media/");
    ModHeader::TempDir = home + QStringLiteral("/Temp/");
    ModHeader::TempFolder = home + QStringLiteral("/Temp");
    ModHeader::UserSysId = QStringLiteral("SOAK01");
    ModHeader::UserLevel = QStringLiteral("1");
    Wait::setEnabled(false);
    QDir().mkpath(home);
}

QString outcomesOf(const QString& shared, int w) { return shared + QStringLiteral("/wks%1/outcomes.txt").arg(w); }

// What a workstation's outcome file says of each of its documents: "begun" (a save was started
// and never told anything: the process was killed inside it), "filed" or "refused".
std::map<int, QString> outcomes(const QString& file) {
    std::map<int, QString> out;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() >= 2) out[parts[1].toInt()] = QString::fromLatin1(parts[0]);
    }
    return out;
}

// One workstation's start: the recovery the program's start runs, then its documents from the
// one after the last it began.
int worker(int w, const QString& shared) {
    const QString home = shared + QStringLiteral("/wks%1").arg(w);
    useArchive(shared, home);
    const int recovered = PendingFiles::Recover();
    if (!ModCopyFolder::MakeTempFolder()) return 2;
    Counter answers;
    Dlg::setProvider(&answers);
    const auto before = outcomes(outcomesOf(shared, w));
    const int first = before.empty() ? 1 : before.rbegin()->first + 1;
    QFile log(outcomesOf(shared, w));
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append)) return 2;
    auto note = [&](const QString& what, int k) {
        log.write(QStringLiteral("%1 %2\n").arg(what).arg(k).toUtf8());
        log.flush();
    };
    Form<FrmMainData>();
    for (int k = first; k <= Docs; ++k) {
        ModHeader::CurNodeKey = QStringLiteral("C01");
        ModHeader::AddMediaMode = false;
        FrmNew& f = Form<FrmNew>();
        f.CmbType->setText(QStringLiteral("LETTERS\\"));
        f.TxtNoRuj->setText(QStringLiteral("ref"));
        f.TxtBil->setText(QStringLiteral("1"));
        f.CmbSource->setListIndex(0);
        f.OptManual->click();
        f.TxtNoSiri->setText(serial(w, k));
        (confidential(k) ? f.OptEncrypt : f.OptFolder)->click();
        QStringList pending;
        for (int m = 1; m <= MediaPerDocument; ++m) {
            // As a scan hands its file over: a working copy under the name a pick would get.
            NewMediaRec rec;
            rec.FileWithExt = FrmNew::UniqueStoreName(QStringLiteral("page.txt"), pending);
            rec.TempFile = ModHeader::TempDir + rec.FileWithExt;
            rec.Title = rec.tDesc = rec.Note = QStringLiteral("N/A");
            rec.MediaiD = QStringLiteral("04");
            QFile c(rec.TempFile);
            if (!c.open(QIODevice::WriteOnly) || c.write(mediaBytes(w, k, m)) < 0) return 2;
            c.close();
            pending << rec.FileWithExt;
            f.AppendPending(rec);
        }
        note(QStringLiteral("begun"), k);
        answers.last.clear();
        f.CmdSave_Click();
        if (answers.last == Saved) {
            note(QStringLiteral("filed"), k);
        } else {
            note(QStringLiteral("refused"), k);
            std::fprintf(stderr, "%s refused: %s\n", qPrintable(serial(w, k)), qPrintable(answers.last));
        }
        if (IsLoaded<FrmNew>()) Unload<FrmNew>();   // a refused save leaves the window open
    }
    std::printf("recovered %d\n", recovered);
    return 0;
}

struct Figures {
    int filed = 0, refused = 0, killedInSave = 0, killedWhole = 0, killedPartial = 0;
    int lost = 0, refusedKept = 0, orphans = 0, sharedFiles = 0, duplicatePositions = 0, gaps = 0;
    int badMediaPositions = 0, orphansBesideSealed = 0;
    bool integrityOk = true;
};

// Whether document k of workstation w is there whole, with its own bytes; -1 when nothing of it
// is there, 0 when part of it is.
int documentState(Db::Session& s, int w, int k) {
    const QString serialNo = serial(w, k);
    const auto doc = s.scalar("SELECT COUNT(*) FROM TabMain WHERE SerialNo = ?", {serialNo});
    const auto rows = s.query("SELECT tIndex, FileName, FileWithExt, Folder FROM TabSerialNo WHERE SerialNo = ?", {serialNo});
    if (!doc || !rows) return 0;
    if (doc->toInt() == 0 && rows->empty()) return -1;
    if (doc->toInt() != 1 || int(rows->size()) != MediaPerDocument) return 0;
    for (const Db::Row& r : *rows) {
        QByteArray bytes;
        if (r.value("Folder").toBool()) {
            QFile f(ModHeader::ServerMediaPath + r.text("FileWithExt"));
            if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
        } else {
            bytes = Cipher::Decrypt(r.value("FileName").toByteArray()).value_or(QByteArray());
        }
        if (bytes != mediaBytes(w, k, r.text("tIndex").toInt())) return 0;
    }
    return 1;
}

Figures judge(const QString& shared) {
    useArchive(shared, shared);
    Figures out;
    Db::Session s;
    for (int w = 1; w <= Workers; ++w) {
        for (const auto& [k, what] : outcomes(outcomesOf(shared, w))) {
            const int state = documentState(s, w, k);
            if (what == QLatin1String("filed")) {
                ++out.filed;
                if (state != 1) ++out.lost;
            } else if (what == QLatin1String("refused")) {
                ++out.refused;
                if (state != -1) ++out.refusedKept;
            } else {
                ++out.killedInSave;
                if (state == 1) ++out.killedWhole;
                if (state == 0) ++out.killedPartial;
            }
        }
    }
    // Files: each named by one media-folder row, none that no such row names.
    QMap<QString, int> named;
    for (const Db::Row& r : *s.query("SELECT FileWithExt FROM TabSerialNo WHERE Folder = ?", {true}))
        ++named[r.text("FileWithExt")];
    for (auto it = named.cbegin(); it != named.cend(); ++it)
        if (it.value() > 1) ++out.sharedFiles;
    QSet<QString> sealedNames;
    for (const Db::Row& r : *s.query("SELECT FileWithExt FROM TabSerialNo WHERE Folder = ?", {false}))
        sealedNames.insert(r.text("FileWithExt"));
    for (const QString& f : QDir(ModHeader::ServerMediaPath).entryList(QDir::Files))
        if (!named.contains(f)) {
            ++out.orphans;
            // A confidential media's row carries the name of such a file without naming a file.
            if (sealedNames.contains(f)) ++out.orphansBesideSealed;
        }
    // Positions of the category: 1, 2, ... once each.
    QSet<int> seen;
    int highest = 0, documents = 0;
    for (const Db::Row& r : *s.query("SELECT TvIdx FROM TabMain WHERE CatId = 'C01'")) {
        const int p = r.text("TvIdx").toInt();
        ++documents;
        highest = std::max(highest, p);
        seen.insert(p);
    }
    out.duplicatePositions = documents - int(seen.size());
    out.gaps = highest - int(seen.size());
    const auto media = s.query("SELECT SerialNo, COUNT(*) AS n, MIN(CAST(tIndex AS INTEGER)) AS lo, "
                               "MAX(CAST(tIndex AS INTEGER)) AS hi FROM TabSerialNo GROUP BY SerialNo");
    for (const Db::Row& r : *media)
        if (r.value("n").toInt() != MediaPerDocument || r.value("lo").toInt() != 1 || r.value("hi").toInt() != MediaPerDocument)
            ++out.badMediaPositions;
    // Why saves were refused: the error log's rows, one line a reason.
    if (const auto why = s.query("SELECT SubName, ErrDesc, COUNT(*) AS n FROM TabErrLog GROUP BY SubName, ErrDesc"))
        for (const Db::Row& r : *why)
            std::printf("  error log: %d x %s: %s\n", r.value("n").toInt(), qPrintable(r.text("SubName")),
                        qPrintable(r.text("ErrDesc").simplified()));
    if (s.engine() == Db::Engine::SQLite)
        out.integrityOk = !Db::CheckIntegrity(ModHeader::ServerDBPath + ModHeader::DBInit);
    return out;
}

std::unique_ptr<QProcess> startWorker(int w, const QString& shared) {
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--soak-worker=%1").arg(w), "--shared=" + shared});
    p->waitForStarted();
    return p;
}

void BM_SaveSoak(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString shared = QDir(dir.path()).absolutePath();
        QDir().mkpath(shared + QStringLiteral("/media"));
        const bool server = !qEnvironmentVariableIsEmpty("QV_BENCH_PGHOST");
        bool ready = BenchArchive::PrepareDatabase(shared);
        const QString database = server ? ModHeader::DBName : QString();
        // Where the workstations and the judging afterwards find the server's archive.
        qputenv("QV_SOAK_PGDB", database.toUtf8());
        ready = ready && Cipher::CreateKeyFile(shared + QStringLiteral("/quorvane.key"));
        if (ready) {
            Db::Session s;
            ready = s.exec("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES ('C01', 'LETTERS', 0, 'X')") &&
                    s.exec("INSERT INTO TabSource (SourceId, Source, tDesc) VALUES ('L_09-00-00', 'LETTER', '')");
        }
        Db::CloseIdleConnections();
        state.ResumeTiming();
        if (!ready) {
            state.SkipWithError("cannot make the archive");
            break;
        }
        QElapsedTimer clock;
        clock.start();
        const quint32 seed = quint32(envInt("QV_SOAK_SEED", int(QRandomGenerator::global()->bounded(1 << 30))));
        QRandomGenerator random(seed);
        std::vector<std::unique_ptr<QProcess>> procs;
        for (int w = 1; w <= Workers; ++w) procs.push_back(startWorker(w, shared));
        int killed = 0, starts = Workers, failedWorkers = 0, recovered = 0;
        std::vector<bool> done(size_t(Workers), false);
        qint64 nextKill = 500 + random.bounded(1500);
        for (;;) {
            QThread::msleep(20);
            int running = 0;
            for (int i = 0; i < Workers; ++i) {
                QProcess& p = *procs[size_t(i)];
                if (done[size_t(i)]) continue;
                if (!p.waitForFinished(0) && p.state() != QProcess::NotRunning) {
                    ++running;
                    continue;
                }
                std::fputs(p.readAllStandardError().constData(), stderr);
                int n = 0;
                if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
                    std::sscanf(p.readAllStandardOutput().constData(), "recovered %d", &n) == 1) {
                    recovered += n;
                    done[size_t(i)] = true;
                } else if (p.exitStatus() == QProcess::CrashExit) {
                    // Killed: it starts again, as the user would start the program again.
                    procs[size_t(i)] = startWorker(i + 1, shared);
                    ++starts;
                    ++running;
                } else {
                    ++failedWorkers;
                    done[size_t(i)] = true;
                }
            }
            if (!running) break;
            if (killed < Kills && clock.elapsed() >= nextKill) {
                std::vector<int> alive;
                for (int i = 0; i < Workers; ++i)
                    if (!done[size_t(i)] && procs[size_t(i)]->state() == QProcess::Running) alive.push_back(i);
                if (!alive.empty()) {
                    const int victim = alive[size_t(random.bounded(int(alive.size())))];
                    ::kill(pid_t(procs[size_t(victim)]->processId()), SIGKILL);
                    ++killed;
                }
                nextKill = clock.elapsed() + 200 + random.bounded(2000);
            }
        }
        const double seconds = clock.elapsed() / 1000.0;
        state.PauseTiming();
        const Figures f = judge(shared);
        state.counters["docs_per_s"] = f.filed / seconds;
        state.counters["filed"] = f.filed;
        state.counters["refused"] = f.refused;
        state.counters["lost"] = f.lost;
        state.counters["orphans"] = f.orphans;
        std::printf("soak on %s: %d workstations x %d documents, %d killed (seed %u), %d starts, %.1f s\n",
                    server ? "PostgreSQL" : "SQLite", Workers, Docs, killed, seed, starts, seconds);
        std::printf("  filed %d, refused %d, silent losses %d, refused yet kept %d\n", f.filed, f.refused, f.lost,
                    f.refusedKept);
        std::printf("  killed inside a save %d: %d whole, %d nothing, %d partial\n", f.killedInSave, f.killedWhole,
                    f.killedInSave - f.killedWhole - f.killedPartial, f.killedPartial);
        std::printf("  files removed by the starts' recovery %d, orphan files after the last starts %d (%d of them under a "
                    "name a confidential media's row holds), files two rows name %d\n",
                    recovered, f.orphans, f.orphansBesideSealed, f.sharedFiles);
        std::printf("  category positions repeated %d, gaps %d; documents with bad media positions %d; integrity_check %s\n",
                    f.duplicatePositions, f.gaps, f.badMediaPositions,
                    server ? "(the server's own)" : f.integrityOk ? "ok" : "FAILED");
        std::printf("  %.1f documents filed a second\n", f.filed / seconds);
        std::fflush(stdout);
        if (server) {
            Db::CloseIdleConnections();
            ModHeader::DBName = QStringLiteral("postgres");
            ModSetup::HandSettings();
            Db::Session admin;
            admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(database));
        }
        state.ResumeTiming();
        if (f.refused || f.lost || f.refusedKept || f.killedPartial || f.orphans || f.sharedFiles || f.duplicatePositions ||
            f.gaps || f.badMediaPositions || !f.integrityOk || failedWorkers)
            state.SkipWithError("saves refused or lost, orphans, or positions wrong");
    }
}
BENCHMARK(BM_SaveSoak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (BenchStart::ListOnly(argc, argv)) return 0;
    const BenchStart::Options options(argc, argv, {"--soak-worker=", "--shared="});
    if (!options.ok()) return 2;
    if (options.has("--soak-worker=")) {
        int w = 0;
        const QString shared = QString::fromStdString(options.value("--shared=").value_or(std::string()));
        if (!options.number("--soak-worker=", w, 0, 1000) || shared.isEmpty()) return 2;
        return worker(w, shared);
    }
    if (!BenchStart::Initialize(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
