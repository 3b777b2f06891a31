// The program started as the user starts it: one program folder runs one program at a time.
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTest>
#include <memory>

#include "Fixture.h"
#include "core/ModHeader.h"
#include "core/PendingFiles.h"

namespace {

// The real program on the program folder home, with no screen.
std::unique_ptr<QProcess> startProgram(const QString& home) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p->setProcessEnvironment(env);
    p->start(QV_PROGRAM, {"--home", home});
    return p;
}

// A save of an earlier run that never ended: its copy in the media folder, noted in the list.
void leaveKilledSave(const Fixture& fx, const QString& name) {
    writeFile(fx.mediaDir + name, "copy of a save that never committed");
    writeFile(PendingFiles::ListPath(), (name + "\n").toUtf8());
}

// Waits until the program has been through its start-up: the clear-up of the pending files is
// its last step before the login window shows.
bool startedUp(const Fixture& fx, const QString& name, QProcess& p) {
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && p.state() == QProcess::Running) {
        if (!QFile::exists(PendingFiles::ListPath()) && !QFile::exists(fx.mediaDir + name)) return true;
        QTest::qWait(20);
    }
    return false;
}

}  // namespace

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    // A second start on a folder in use says so and ends with exit code 1, touching nothing of
    // the running program's; once that program is killed, its lock file holds nothing and the
    // next start goes on.
    void oneProgramPerFolder() {
        Fixture fx;
        const QString lockFile = fx.home + "/QV.lock";
        leaveKilledSave(fx, "earlier.png");
        const auto first = startProgram(fx.home);
        QVERIFY(first->waitForStarted());
        QVERIFY(startedUp(fx, "earlier.png", *first));

        // What the running program is working on: a working copy, and a save's noted copy.
        writeFile(ModHeader::TempDir + "working.png", "being filed");
        leaveKilledSave(fx, "saving.png");
        const auto second = startProgram(fx.home);
        QVERIFY(second->waitForFinished(60000));
        const QString said = QString::fromUtf8(second->readAllStandardError());
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 1);
        QVERIFY2(said.contains("Quorvane is already running from the folder " + fx.home + "."), qPrintable(said));
        QCOMPARE(readFile(ModHeader::TempDir + "working.png"), QByteArray("being filed"));
        QCOMPARE(readFile(PendingFiles::ListPath()), QByteArray("saving.png\n"));
        QVERIFY(QFile::exists(fx.mediaDir + "saving.png"));
        QCOMPARE(first->state(), QProcess::Running);

        // A crash: the lock file stays behind, but the lock went with the process.
        first->kill();
        QVERIFY(first->waitForFinished(60000));
        QVERIFY(QFile::exists(lockFile));
        const auto third = startProgram(fx.home);
        QVERIFY(third->waitForStarted());
        QVERIFY2(startedUp(fx, "saving.png", *third), third->readAllStandardError().constData());
        QVERIFY(!QFile::exists(ModHeader::TempDir + "working.png"));   // a fresh working folder
        third->kill();
        QVERIFY(third->waitForFinished(60000));
    }
};

QTEST_MAIN(StartupTest)
#include "Startup_test.moc"
