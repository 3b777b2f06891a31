// The program started as the user starts it: one program folder runs one program at a time, and
// a start on an archive that is not right says what is wrong, ends with exit code 1 when it
// cannot go on, and writes nothing into the archive.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <memory>
#include <unistd.h>

#include "CountedReads.h"
#include "Fixture.h"
#include "Records.h"
#include "app/FirstRun.h"
#include "app/Startup.h"
#include "core/ModHeader.h"
#include "platform/system/Cipher.h"
#include "platform/db/Db.h"
#include "records/PendingFiles.h"

namespace {

// A program folder as the first run makes it, without the program.
QString preparedHome(const QTemporaryDir& tmp) {
    const QString home = tmp.path() + "/home";
    QString password, message;
    if (FirstRun::Prepare(home, password, message) != FirstRun::Result::Created)
        QTest::qFail(qPrintable("cannot prepare: " + message), __FILE__, __LINE__);
    return home;
}

void damage(const QString& file, qint64 at, const QByteArray& bytes) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(at));
    QVERIFY(f.write(bytes) == bytes.size());
}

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

    void archiveFaults_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing database") << "missing" << "Cannot open the database %1";
        QTest::newRow("damaged header") << "header" << "Cannot open the database %1";
        QTest::newRow("no such folder") << "folder" << "Cannot open the database %1";
    }
    void archiveFaults() {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QTemporaryDir tmp;
        const QString home = preparedHome(tmp);
        const QString db = home + "/db/quorvane.db";
        QString shown = db;
        if (fault == "missing") QVERIFY(QFile::remove(db));
        if (fault == "header") damage(db, 0, QByteArray(100, 'x'));
        if (fault == "folder") {
            QVERIFY(QDir(home + "/db").removeRecursively());
        }
        const QByteArray before = QFile::exists(db) ? [&] {
            QFile f(db);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }() : QByteArray();

        const ProgramRun s = runProgram(home);
        QVERIFY2(s.exited, qPrintable(s.output));
        QCOMPARE(s.exitCode, 1);
        QVERIFY2(s.output.contains(message.arg(shown)), qPrintable(s.output));
        QVERIFY2(s.output.contains("Quorvane cannot start."), qPrintable(s.output));
        // Nothing written: no new database in place of a missing one, the damaged one as it was.
        if (fault != "header") QVERIFY(!QFile::exists(db));
        if (fault == "header") {
            QFile f(db);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), before);
        }
        QVERIFY(!QFileInfo::exists(home + "/Temp"));
    }

    // A damaged page anywhere in the file, the stored media's included, is found by the whole
    // file's check that runs once the login window shows (the start itself reads only what tells
    // that the archive opens): it is repaired once, the backup is the file as found, the user is
    // told where it is kept and what could not be recovered, and the repaired file is noted as
    // checked for the day.
    void damageIsFoundByTheFileCheck_data() {
        QTest::addColumn<QString>("object");   // whose page is overwritten
        QTest::addColumn<QString>("pageType");
        QTest::addColumn<QString>("said");
        QTest::newRow("damaged index") << "TabMain_SerialNo" << "leaf" << "Every row was recovered.";
        QTest::newRow("damaged table page") << "TabMain" << "leaf" << "of 400 rows of TabMain.";
        QTest::newRow("damaged media bytes") << "TabSerialNo" << "overflow" << "of 3 rows of TabSerialNo.";
    }
    void damageIsFoundByTheFileCheck() {
        QFETCH(QString, object);
        QFETCH(QString, pageType);
        QFETCH(QString, said);
        QTemporaryDir tmp;
        const QString home = preparedHome(tmp);
        const QString db = home + "/db/quorvane.db";
        {
            Db::Session s(db);
            QVERIFY(s.transaction([&] {
                for (int i = 1; i <= 400; ++i)
                    if (!s.exec("INSERT INTO TabMain (SerialNo, Title, CatId, TvIdx) VALUES (?, ?, 'C01', ?)",
                                {QString("R%1-").arg(i) + QString(80, 'S'), QString(150, QChar('a' + i % 26)),
                                 QString::number(i)}))
                        return false;
                // Media stored in the rows, a megabyte each: pages that only the check reads.
                for (int i = 1; i <= 3; ++i)
                    if (!s.exec("INSERT INTO TabSerialNo (SerialNo, tIndex, FileName, FileWithExt, Folder) "
                                "VALUES ('R1-', ?, ?, ?, 0)",
                                {QString::number(i), QByteArray(1 << 20, char('m' + i)), QString("m%1.bin").arg(i)}))
                        return false;
                return true;
            }));
        }
        Db::CloseIdleConnections();
        const QByteArray damaged = damagePage(db, object, pageType);

        const ProgramRun s = runProgram(home, said);
        QVERIFY2(!s.exited, qPrintable(s.output));
        const QStringList backups = QDir(home + "/db").entryList({"quorvane.db.bak-*"}, QDir::Files);
        QCOMPARE(backups.size(), 1);
        const QString backup = home + "/db/" + backups.front();
        QVERIFY2(s.output.contains("The database " + db + " was damaged and has been repaired. The damaged file is kept as " +
                                   backup + ". "),
                 qPrintable(s.output));
        QVERIFY2(s.output.contains(said), qPrintable(s.output));
        QCOMPARE(s.output.count("was damaged and has been repaired"), 1);
        // The backup is the damaged file as found; the check's row went into the repaired file,
        // and the start's own reads met nothing.
        QVERIFY(readFile(backup) == damaged);
        Db::Session after(db);
        QCOMPARE(after.scalar("SELECT COUNT(*) FROM TabErrLog WHERE SubName = 'ArchiveCare: DailyCheck'")->toInt(), 1);
        QCOMPARE(after.scalar("SELECT COUNT(*) FROM TabErrLog WHERE SubName = 'Startup: CheckArchive'")->toInt(), 0);
        QCOMPARE(after.scalar("SELECT COUNT(*) FROM TabErrLog WHERE SubName = 'RepairDatabase'")->toInt(), 1);
        QVERIFY(!Db::CheckIntegrity(db));
        QVERIFY(readFile(home + "/QV.checked").endsWith(db.toUtf8() + "\n"));
        const int kept = after.scalar("SELECT COUNT(*) FROM TabMain")->toInt();
        if (object == "TabMain") {
            QVERIFY2(kept > 350 && kept < 400, qPrintable(QString::number(kept)));
            QVERIFY(s.output.contains(QString("Could not be recovered: %1 of 400 rows of TabMain.").arg(400 - kept)));
        } else {
            QCOMPARE(kept, 400);
        }
    }

    // What the start reads of the archive before its login window does not grow with the media
    // stored in the rows: of each media row the key's sample walks, the first bytes that tell a
    // sealed one from one in the clear; of the sealed ones it tries, their first chunk; nothing of
    // the rest. Counted below SQLite, as bytes read from the file, with the key's check value
    // noted and without one (an older archive whose media are of two keys, so that the sample
    // runs at every start).
    void theStartReadsNoMediaBytes_data() {
        QTest::addColumn<bool>("noted");
        QTest::newRow("the key's check value noted") << true;
        QTest::newRow("no check value: the key's sample") << false;
    }
    void theStartReadsNoMediaBytes() {
        QFETCH(bool, noted);
        SQLITE_ONLY("the bytes are counted as SQLite reads its file");
        Fixture fx;
        const QString otherKey = fx.home + "/other.key";
        Cipher::Key mine, other;
        QVERIFY(Cipher::CreateKeyFile(otherKey) && mine.read(ModHeader::KeyFile) && other.read(otherKey));
        constexpr int Clear = 12, Sealed = 40;
        constexpr qsizetype Size = 512 * 1024;
        qint64 stored = 0;
        {
            Db::Session s;
            QVERIFY(s.transaction([&] {
                for (int i = 0; i < Clear + Sealed; ++i) {
                    QByteArray bytes(Size, char('a' + i % 26));
                    if (i >= Clear) bytes = Cipher::Encrypt(bytes, i % 4 == 0 ? other : mine).value();
                    stored += bytes.size();
                    if (!s.exec("INSERT INTO TabSerialNo (SerialNo, tIndex, FileName, FileWithExt, Folder) "
                                "VALUES ('OLD', ?, ?, ?, 0)",
                                {QString::number(i + 1), bytes, QString("m%1.bin").arg(i)}))
                        return false;
                }
                return true;
            }));
        }
        if (noted)
            sql("INSERT INTO TabSetting (Name, Value) VALUES ('KeyCheck', ?)",
                {QString::fromLatin1(Cipher::KeyCheck(mine).value().toHex())});

        QString said;
        QTextStream err(&said);
        CountedReads reads;
        QVERIFY2(!Startup::CheckArchive(err), qPrintable(said));
        const QString told = Startup::BringUpToDate();
        const qint64 read = reads.bytes();
        QCOMPARE(told.isEmpty(), noted);
        if (!noted) QVERIFY2(told.startsWith("The archive's confidential media are sealed under more than one key"), qPrintable(told));
        // The sample tries 31 sealed media at most: each one's first chunk, on pages of its own.
        const qint64 sample = noted ? 0 : 31 * (Cipher::KeyProbeLength() + 2 * 4096);
        QVERIFY2(read < sample + (1 << 20), qPrintable(QString("%1 bytes read of %2 stored").arg(read).arg(stored)));
    }

    // A database file the user may not write: the start says so and goes on to the login (the
    // archive can still be read). Root writes any file, so the program then runs as nobody.
    void aReadOnlyArchiveIsSaid() {
        QTemporaryDir tmp;
        const QString home = preparedHome(tmp);
        const QString db = home + "/db/quorvane.db";
        QStringList wrapper;
        QVERIFY(QFile::setPermissions(db, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        if (::geteuid() == 0) {
            // The program folder is nobody's; the database's folder and file stay root's.
            QVERIFY(QFile::setPermissions(tmp.path(), QFile::permissions(tmp.path()) | QFile::ExeOther | QFile::ReadOther));
            QCOMPARE(QProcess::execute("chown", {"-R", "65534:65534", home}), 0);
            QCOMPARE(QProcess::execute("chown", {"-R", "0:0", home + "/db"}), 0);
            QVERIFY(QFile::setPermissions(home + "/db", QFile::permissions(home + "/db") | QFile::ExeOther | QFile::ReadOther));
            wrapper = QStringList{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        }
        const QByteArray before = readFile(db);
        const ProgramRun s = runProgram(home, "nothing can be saved or changed.", wrapper);
        QVERIFY2(!s.exited, qPrintable(s.output));
        QVERIFY2(s.output.contains("The database " + db + " is read-only: documents can be viewed, but nothing can be "
                                   "saved or changed."),
                 qPrintable(s.output));
        QCOMPARE(readFile(db), before);
    }

    // A key file that cannot be used is named, with the reason, and the start goes on: the rest
    // of the archive works without it.
    void anUnusableKeyIsSaid_data() {
        QTest::addColumn<QByteArray>("key");   // empty: no file at all
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << QByteArray() << "No such file or directory";
        QTest::newRow("cut short") << QByteArray(5, 'k') << "it holds 5 bytes";
    }
    void anUnusableKeyIsSaid() {
        QFETCH(QByteArray, key);
        QFETCH(QString, reason);
        QTemporaryDir tmp;
        const QString home = preparedHome(tmp);
        const QString keyFile = home + "/quorvane.key";
        QVERIFY(QFile::remove(keyFile));
        if (!key.isEmpty()) {
            QFile f(keyFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(key);
        }
        const ProgramRun s = runProgram(home, "confidential media cannot be sealed or opened");
        QVERIFY2(!s.exited, qPrintable(s.output));
        QVERIFY2(s.output.contains("The key file " + keyFile + " cannot be used ("), qPrintable(s.output));
        QVERIFY2(s.output.contains(reason), qPrintable(s.output));
    }

    // A sound archive starts to its login window and says nothing. The clear-up of a killed
    // save's copy, the start's last step, tells when it got there.
    void aSoundArchiveSaysNothing() {
        QTemporaryDir tmp;
        const QString home = preparedHome(tmp);
        writeFile(home + "/media/earlier.png", "copy of a save that never committed");
        writeFile(home + "/MediaPending.lst", "earlier.png\n");
        const auto p = startProgram(home);
        QVERIFY(p->waitForStarted());
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && p->state() == QProcess::Running && QFile::exists(home + "/media/earlier.png"))
            QTest::qWait(20);
        const bool running = p->state() == QProcess::Running;
        p->kill();
        QVERIFY(p->waitForFinished(60000));
        const QString output = QString::fromUtf8(p->readAllStandardOutput() + p->readAllStandardError());
        QVERIFY2(running && !QFile::exists(home + "/media/earlier.png"), qPrintable(output));
        QVERIFY2(!output.contains("Quorvane:"), qPrintable(output));
    }
};

QTEST_MAIN(StartupTest)
#include "Startup_test.moc"
