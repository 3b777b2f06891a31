// The real program ends at once while its picture helpers drip: the strip's loader is busy with
// helpers that each send a byte now and then and would answer only after minutes, the login window's [EXIT] is pressed,
// and the process is gone within a bound that only a linger for the helpers' answer bound would
// pass; the program folder is free for a new start right after.
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "FakeHelperBytes.h"
#include "HookedProgram.h"
#include "app/FirstRun.h"
#include "picturewire/PictureProtocol.h"

namespace {

// The program on home with the test hook and the picture helper named.
HookedProgram program(const QString& home, const QString& helper) {
    QProcessEnvironment env;
    env.insert("QV_PICTURE_HELPER", helper);
    return HookedProgram(home, env);
}


// A helper that says it is ready, then sends a sound answer of one pixel a byte every 4 s with a
// little processor time before each: never stalled by the watchdog, never garbage, and at the
// answer's wall-clock bound (two minutes) long before it is done.
QString drippingHelper(const QString& dir) {
    using namespace PictureProtocol;
    Stage stage;
    stage.storedWidth = stage.storedHeight = 1;
    Answer answer;
    answer.status = Ok;
    answer.width = answer.height = 1;
    answer.bytesPerLine = 4;
    answer.format = QImage::Format_RGB32;
    QString script = "#!/bin/sh\nspin() { i=0; while [ $i -lt 20000 ]; do i=$((i + 1)); done; }\n" + printfBytes(bytesOf(Ready{})) + "\n";
    for (char c : bytesOf(stage) + bytesOf(answer)) script += "sleep 4; spin; " + printfBytes(QByteArray(1, c)) + "\n";
    script += "sleep 600\n";
    const QString path = dir + "/drip.sh";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(script.toUtf8()) != script.toUtf8().size()) return {};
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

}  // namespace

class QuickEndTest : public QObject {
    Q_OBJECT
private slots:
    void endsAtOnceWhileHelpersDrip() {
        QTemporaryDir tmp;
        const QString home = tmp.path() + "/home";
        QString password, message;
        QCOMPARE(FirstRun::Prepare(home, password, message), FirstRun::Result::Created);
        const QString helper = drippingHelper(tmp.path());
        QVERIFY(!helper.isEmpty());
        const QString media = tmp.path() + "/media";
        QVERIFY(QDir().mkpath(media));
        for (int i = 1; i <= 6; ++i) {
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(i * 50, 200, 200));
            QVERIFY(picture.save(QString("%1/photo%2.png").arg(media).arg(i)));
        }

        qint64 lingerMs = -1;
        {
            HookedProgram prog = program(home, helper);
            prog.send("ping 1");
            QVERIFY2(prog.waitFor("pong ") == "pong 1", qPrintable(prog.output()));
            prog.send("strip " + QFile::encodeName(media));
            QVERIFY2(prog.waitFor("strip asked ") == "strip asked 6", qPrintable(prog.output()));
            // Busy: helpers at work on the strip's requests, dripping.
            int busy = 0;
            QDeadlineTimer ready(120000);
            while (busy < 2 && !ready.hasExpired()) {
                QTest::qWait(200);
                prog.send("helpers");
                busy = prog.waitFor("helpers ").mid(8).toInt();
            }
            QVERIFY2(busy >= 2, qPrintable(prog.output()));
            QTest::qWait(1500);   // their requests sent, their first bytes on the way

            prog.send("exit");
            QElapsedTimer sinceExit;
            sinceExit.start();
            QVERIFY2(!prog.waitFor("exit asked").isEmpty(), qPrintable(prog.output()));
            QVERIFY2(prog.p.waitForFinished(150000), qPrintable(prog.output()));
            lingerMs = sinceExit.elapsed();
            QCOMPARE(prog.p.exitStatus(), QProcess::NormalExit);
        }
        // The figure is for the record; the bound catches only a wait for the helpers' answer bound
        // (two minutes), never a busy machine's slowness.
        qInfo("the process ended %lld ms after [EXIT]", lingerMs);
        QVERIFY2(lingerMs < 30000, qPrintable(QString::number(lingerMs)));

        // A new start succeeds at once: the folder's lock is free, and the program answers.
        HookedProgram again = program(home, helper);
        again.send("ping 2");
        QVERIFY2(again.waitFor("pong ") == "pong 2", qPrintable(again.output()));
        QVERIFY2(!again.output().contains("already running"), qPrintable(again.output()));
        again.send("exit");
        QVERIFY2(again.p.waitForFinished(150000), qPrintable(again.output()));
    }
};

QTEST_MAIN(QuickEndTest)
#include "QuickEnd_test.moc"
