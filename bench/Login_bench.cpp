// Logging in to a large archive: from the press of [ENTER] in the login window to the catalogue
// window painted, over the archive of bench_FormTree (1,000 categories, 100,000 documents). The
// window is shown by its production modal loop and the figure taken once its first paint is done
// (on the offscreen platform, or on an X server with QT_QPA_PLATFORM=xcb, where the window is
// mapped and exposed first); the time to the window ready to be shown (its tree built) is given
// beside it. The user's stored hash has the program's own Argon2id settings, so the password
// check costs what it costs a user. Budget: 0.45 s to the painted window, the password check
// included.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" env QT_QPA_PLATFORM=xcb bench_Login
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
#include <QTimer>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

#include "BenchStart.h"
#include "BenchArchive.h"
#include "app/Startup.h"
#include "catalogue/FrmMainData.h"
#include "core/FrmLogin.h"
#include "core/ModHeader.h"
#include "platform/db/Db.h"
#include "platform/system/Password.h"
#include "platform/system/Process.h"

namespace {

constexpr double BudgetSeconds = 0.45;
const QString LoginName = QStringLiteral("bench");
const QString Secret = QStringLiteral("Bench-Pass-2614");
int Documents = BenchArchive::Documents;
QString StoredHash;

// Runs the catalogue window's modal loop as production does and ends it once the window's first
// paint is done: every widget of a window is painted in one pass, and what is posted during it
// runs after the pass.
class StopAtPaint final : public QObject, public Modal::Provider {
public:
    QElapsedTimer* clock = nullptr;
    double ready = -1, seconds = -1;
    QString shown;
    void show(QvForm& f) override {
        ready = clock->nsecsElapsed() / 1e9;
        shown = f.metaObject()->className();
        form = &f;
        seen = false;
        qApp->installEventFilter(this);
        QTimer::singleShot(30000, &f, [&f] { f.hide(); });   // never painted: the run fails below
        f.exec();
        qApp->removeEventFilter(this);
        form = nullptr;
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (form && !seen && e->type() == QEvent::Paint && o->isWidgetType() && static_cast<QWidget*>(o)->window() == form) {
            seen = true;
            QTimer::singleShot(0, this, [this] {
                seconds = clock->nsecsElapsed() / 1e9;
                form->hide();   // ends the modal loop
            });
        }
        return false;
    }

private:
    QvForm* form = nullptr;
    bool seen = false;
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
    StopAtPaint ready;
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
    if (ready.seconds < 0) {
        state.SkipWithError("the catalogue window was not painted");
        return;
    }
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
    state.counters["window_ready_s"] = ready.ready;
    std::printf("%d documents (%s): login to the catalogue window painted %.3f s (ready to be shown %.3f s), of which "
                "the password check alone takes %.3f s; peak RSS %.1f MB (budget %.2f s)\n",
                Documents, qPrintable(QGuiApplication::platformName()), ready.seconds, ready.ready, checkSeconds, loginMB,
                BudgetSeconds);
    if (ready.seconds > BudgetSeconds) state.SkipWithError("over budget");
}
BENCHMARK(BM_Login)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (BenchStart::ListOnly(argc, argv)) return 0;
    const BenchStart::Options options(argc, argv, {"--documents=", "--archive="});
    if (!options.ok() || !options.number("--documents=", Documents, BenchArchive::Categories, 100000000)) return 2;
    Documents = Documents / BenchArchive::Categories * BenchArchive::Categories;
    const QString home = QString::fromStdString(options.value("--archive=").value_or(std::string()));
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
    if (!BenchStart::Initialize(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Forms::unloadAll();
    return 0;
}
