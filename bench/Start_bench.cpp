// The program's start to its login window painted, as a user waits for it at every start: over an
// archive with 2 GB of media stored in the rows (1,000 sealed media of 2 MB, as confidential media
// are kept), against the same archive without them, taking turns in one run. Each archive is made
// by the program's own first run and holds 40 small sealed media of two keys beside, so that no
// key's check value gets noted by a start: the start then draws the key's sample every time, as an
// older archive whose keys disagree does. Each state is timed in turn: the key's check value
// noted, and none noted.
//
//   bench_Start [--media=1000] [--media-mb=2] [--rounds=7]
//   xvfb-run -a -s "-screen 0 1600x1000x24" env QT_QPA_PLATFORM=xcb bench_Start
//   QV_BENCH_KEEP=1 bench_Start      keeps the archives, whose folder it names
//
// Each start is a fresh process of this program running the production start (Startup::Run) on
// the program folder, timed from its launch to the login window's first paint (on an X server
// the window is mapped and exposed first); it then ends. The page cache is warm for both
// archives alike (each is started once untimed first). The last lines give each state's medians
// and their ratio; the program exits with 1 when a ratio is over 1.2.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchArchive.h"
#include "BenchStart.h"
#include "app/FirstRun.h"
#include "app/Startup.h"
#include "core/FrmLogin.h"
#include "platform/system/Cipher.h"
#include "platform/db/Db.h"
#include "platform/widgets/Dialogs.h"

namespace {

constexpr double Goal = 1.2;
const char* const ChildVariable = "QV_BENCH_START_CHILD";

// In the started program: says "painted" once the login window has painted, and ends at once.
class LoginPainted final : public QObject {
protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (!seen && e->type() == QEvent::Paint && o->isWidgetType() &&
            dynamic_cast<FrmLogin*>(static_cast<QWidget*>(o)->window())) {
            seen = true;
            QTimer::singleShot(0, [] {
                std::printf("painted\n");
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return false;
    }

private:
    bool seen = false;
};

// What the start shows in a message box before its login window (with a screen: that the
// archive's media are of two keys) is taken as read at once: the user's reading is not the
// program's time.
class ReadAtOnce final : public Dlg::Provider {
public:
    int msgBox(const QString&, int, const QString&) override { return Dlg::vbOK; }
    bool inputBox(const QString&, const QString&, const QString&, QString&) override { return false; }
    Dlg::FileAnswer openFile(const QString&, const QString&, int, const QString&) override { return {}; }
    Dlg::FileAnswer saveFile(const QString&, const QString&, int, const QString&) override { return {}; }
    QString pickFolder(const QString&, const QString&) override { return QString(); }
};

// A program folder made by the first run, with `small` sealed media of two keys (every fourth
// one under another key) and `large` media of `bytes` each under the archive's key.
bool makeArchive(const QString& home, int small, int large, int bytes) {
    QString password, message;
    if (FirstRun::Prepare(home, password, message) != FirstRun::Result::Created) {
        std::fprintf(stderr, "first run: %s\n", qPrintable(message));
        return false;
    }
    Cipher::Key keys[2];
    if (!Cipher::CreateKeyFile(home + "/other.key") || !keys[0].read(home + "/quorvane.key") ||
        !keys[1].read(home + "/other.key"))
        return false;
    Db::Session s(home + "/db/quorvane.db");
    int n = 0;
    auto add = [&](const QByteArray& plain, const Cipher::Key& key) {
        const auto sealed = Cipher::Encrypt(plain, key);
        ++n;
        return sealed && s.exec(QStringLiteral("INSERT INTO TabSerialNo (SerialNo, tIndex, FileName, FileWithExt, Folder) "
                                               "VALUES ('START', ?, ?, ?, 0)"),
                                {QString::number(n), *sealed, QStringLiteral("m%1.bin").arg(n)});
    };
    for (int i = 0; i < small; ++i)
        if (!s.transaction([&] { return add(QByteArray(3000 + i, char('a' + i % 26)), keys[i % 4 == 0 ? 1 : 0]); }))
            return false;
    // A transaction per hundred media: one of 2 GB would keep as much in its journal's wake.
    for (int i = 0; i < large; i += 100)
        if (!s.transaction([&] {
                for (int j = i; j < std::min(large, i + 100); ++j)
                    if (!add(QByteArray(bytes, char('A' + j % 26)), keys[0])) return false;
                return true;
            }))
            return false;
    return s.exec(QStringLiteral("DELETE FROM TabSetting WHERE Name = 'KeyCheck'")).has_value();
}

bool setNoted(const QString& home, bool noted) {
    Db::Session s(home + "/db/quorvane.db");
    if (!s.exec(QStringLiteral("DELETE FROM TabSetting WHERE Name = 'KeyCheck'"))) return false;
    if (!noted) return true;
    const auto check = Cipher::KeyCheck(home + "/quorvane.key");
    return check && s.exec(QStringLiteral("INSERT INTO TabSetting (Name, Value) VALUES ('KeyCheck', ?)"),
                           {QString::fromLatin1(check->toHex())});
}

// Seconds from the launch of the program on home to its login window painted; < 0 on failure.
double startOnce(const QString& home) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(ChildVariable, "1");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--home"), home});
    QByteArray out;
    double seconds = -1;
    while (p.waitForReadyRead(60000) || p.bytesAvailable()) {
        out += p.readAll();
        if (out.contains("painted")) {
            seconds = clock.nsecsElapsed() / 1e9;
            break;
        }
    }
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(ChildVariable)) {
        qunsetenv(ChildVariable);
        app.installEventFilter(new LoginPainted);
        static ReadAtOnce read;
        Dlg::setProvider(&read);
        return Startup::Run(app);
    }
    if (BenchStart::ListOnly(argc, argv)) return 0;
    const BenchStart::Options options(argc, argv, {"--media=", "--media-mb=", "--rounds="});
    int media = 1000, mediaMb = 2, rounds = 7;
    if (!options.ok() || !options.number("--media=", media, 0, 1000000) ||
        !options.number("--media-mb=", mediaMb, 1, 512) || !options.number("--rounds=", rounds, 1, 1000))
        return 2;
    QTemporaryDir dir(QDir::currentPath() + "/start-XXXXXX");
    if (!qEnvironmentVariableIsEmpty("QV_BENCH_KEEP")) dir.setAutoRemove(false);
    const QString without = QDir(dir.path()).absolutePath() + "/without", with = QDir(dir.path()).absolutePath() + "/with";
    if (!dir.isValid() || !makeArchive(without, 40, 0, 0) || !makeArchive(with, 40, media, mediaMb << 20)) {
        std::fprintf(stderr, "cannot prepare the archives in %s\n", qPrintable(dir.path()));
        return 2;
    }
    Db::CloseIdleConnections();
    if (!dir.autoRemove()) std::printf("archives kept in %s\n", qPrintable(dir.path()));
    std::printf("%s: %d media of %d MB stored in the rows against none, %d rounds taking turns\n",
                qPrintable(QGuiApplication::platformName()), media, mediaMb, rounds);
    bool failed = false;
    for (const bool noted : {true, false}) {
        if (!setNoted(without, noted) || !setNoted(with, noted)) return 2;
        // Untimed: the page cache holds both archives alike from here on.
        if (startOnce(without) < 0 || startOnce(with) < 0) {
            std::fprintf(stderr, "a start did not reach its login window\n");
            return 2;
        }
        std::vector<double> a, b;
        for (int r = 0; r < rounds; ++r) {
            const bool withFirst = r % 2;
            const double first = startOnce(withFirst ? with : without), second = startOnce(withFirst ? without : with);
            if (first < 0 || second < 0) {
                std::fprintf(stderr, "a start did not reach its login window\n");
                return 2;
            }
            (withFirst ? b : a).push_back(first);
            (withFirst ? a : b).push_back(second);
            std::printf("  round %d: without %.3f s, with %.3f s\n", r + 1, a.back(), b.back());
        }
        const double ratio = BenchArchive::Median(b) / BenchArchive::Median(a);
        std::printf("key's check value %s: start to the login window painted, medians %.3f s with the media, %.3f s "
                    "without, %.2f (goal %.1f)\n",
                    noted ? "noted" : "not noted (the sample is drawn)", BenchArchive::Median(b), BenchArchive::Median(a), ratio, Goal);
        if (ratio > Goal) failed = true;
    }
    return failed ? 1 : 0;
}
