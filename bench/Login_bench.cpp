// Logging in to a large archive: from the press of [ENTER] in the login window to the catalogue
// window ready to be shown (its tree built), over the archive of bench_FormTree (1,000 categories,
// 100,000 documents). The user's stored hash has the program's own Argon2id settings, so the
// password check costs what it costs a user. Budget: 0.45 s, the password check included.
//
//   bench_Login                      one login, the first of its process as a user's is
//   bench_Login --documents=300000   an archive of 300 documents per category
//   QV_BENCH_KEEP=1 bench_Login      keeps the archive, whose folder it names, for
//   bench_Login --archive=DIR        the login alone (under a profiler)
//
// The archive is made by this program, which then runs itself again over it for the login: a
// user's login starts in a fresh process, not in one whose heap the archive's 100,000 inserts
// have cut up, and a login is timed once per process, since a second one would find the memory
// the first one left behind. The password check alone is timed after the login, on the same
// stored hash, and its share given beside the login.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BenchArchive.h"
#include "app/Startup.h"
#include "catalogue/FrmMainData.h"
#include "core/FrmLogin.h"
#include "core/ModHeader.h"
#include "platform/Db.h"
#include "platform/Password.h"
#include "platform/Process.h"

namespace {

constexpr double BudgetSeconds = 0.45;
const QString LoginName = QStringLiteral("bench");
const QString Secret = QStringLiteral("Bench-Pass-2614");
int Documents = BenchArchive::Documents;
QString StoredHash;

// Stands in for the catalogue window's modal loop: the window is ready when it is shown.
class StopAtShow final : public Modal::Provider {
public:
    QElapsedTimer* clock = nullptr;
    double seconds = -1;
    QString shown;
    void show(QvForm& f) override {
        seconds = clock->nsecsElapsed() / 1e9;
        shown = f.metaObject()->className();
    }
};

bool addUser(const QString& home) {
    StoredHash = Password::Hash(Secret);
    QFile stored(home + "/hash");
    if (!stored.open(QIODevice::WriteOnly) || stored.write(StoredHash.toLatin1()) < 0) return false;
    stored.close();
    Db::Session s;
    if (StoredHash.isEmpty() || !s.ok() ||
        !s.exec("INSERT INTO TabLogin (SysId, Name, login, Password, Level) VALUES (?, ?, ?, ?, ?)",
                {BenchArchive::Me, QStringLiteral("BENCH USER"), LoginName, StoredHash, QStringLiteral("1")}))
        return false;
    // The login window reads its settings from the program folder, as at a user's start.
    QFile ini(home + "/QV.ini");
    if (!ini.open(QIODevice::WriteOnly)) return false;
    ini.write(QStringLiteral("[SYSTEM]\nWks=BENCH\nServerDBPath=%1/\nDBInit=quorvane.db\nServerImagePath=%1/pictures/\n")
                  .arg(home)
                  .toUtf8());
    return true;
}

void BM_Login(benchmark::State& state) {
    StopAtShow ready;
    Modal::setProvider(&ready);
    Process::setHandler([](int) {});
    Startup::HandOnLogin();   // a good login opens the catalogue window, as at a user's start
    QElapsedTimer clock;
    ready.clock = &clock;
    for (auto _ : state) {
        FrmLogin& login = Form<FrmLogin>();
        login.Text1->setText(LoginName);
        login.Text2->setText(Secret);
        clock.start();
        login.LblEnter_Click();
        state.SetIterationTime(ready.seconds);
    }
    Modal::setProvider(nullptr);
    if (ready.shown != QLatin1String("FrmMainData") ||
        Form<FrmMainData>().TreeView->Nodes.Count() != 1 + BenchArchive::Categories + Documents) {
        state.SkipWithError("the catalogue window was not reached with its whole tree");
        return;
    }
    const double loginMB = BenchArchive::PeakRssMB();
    QElapsedTimer check;
    check.start();
    const bool verified = Password::Verify(StoredHash, Secret);
    const double checkSeconds = check.nsecsElapsed() / 1e9;
    if (!verified) state.SkipWithError("the stored hash does not verify");
    state.counters["password_check_s"] = checkSeconds;
    state.counters["peak_rss_MB"] = loginMB;
    std::printf("%d documents: login to a ready catalogue window %.3f s, of which the password check alone takes "
                "%.3f s; peak RSS %.1f MB (budget %.2f s)\n",
                Documents, ready.seconds, checkSeconds, loginMB, BudgetSeconds);
    if (ready.seconds > BudgetSeconds) state.SkipWithError("over budget");
}
BENCHMARK(BM_Login)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto option = [&](const char* name) {
        const size_t n = std::strlen(name);
        if (argc < 2 || std::strncmp(argv[1], name, n) != 0) return QString();
        const QString value = QString::fromLocal8Bit(argv[1] + n);
        std::copy(argv + 2, argv + argc, argv + 1);
        --argc;
        return value;
    };
    if (const QString documents = option("--documents="); !documents.isEmpty())
        Documents = documents.toInt() / BenchArchive::Categories * BenchArchive::Categories;
    const QString home = option("--archive=");
    if (home.isEmpty()) {
        QTemporaryDir dir(QDir::currentPath() + "/login-XXXXXX");
        // Kept for profiling the login alone: bench_Login --archive=DIR.
        if (!qEnvironmentVariableIsEmpty("QV_BENCH_KEEP")) dir.setAutoRemove(false);
        if (Documents <= 0 || !dir.isValid() || !BenchArchive::Prepare(dir, Documents / BenchArchive::Categories) ||
            !addUser(QDir(dir.path()).absolutePath())) {
            std::fprintf(stderr, "cannot prepare the archive in %s\n", qPrintable(dir.path()));
            return 2;
        }
        QStringList args{QStringLiteral("--documents=%1").arg(Documents),
                         QStringLiteral("--archive=") + QDir(dir.path()).absolutePath()};
        for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
        Forms::unloadAll();
        if (!dir.autoRemove()) std::printf("archive kept in %s\n", qPrintable(dir.path()));
        return QProcess::execute(QCoreApplication::applicationFilePath(), args);
    }
    QFile stored(home + "/hash");
    if (!stored.open(QIODevice::ReadOnly)) return 2;
    StoredHash = QString::fromLatin1(stored.readAll());
    ModHeader::AppPath = home;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Forms::unloadAll();
    return 0;
}
