// The real program meets damage that only its daily check reads (a page no statement of the start
// or the login touches), with no day stamp: the repair window shows at once, the window's thread
// answers all through the repair, a save asked meanwhile says that this workstation is repairing,
// and [EXIT] during the repair is answered with the window staying up until the repair has ended,
// after which the process ends and the program folder is free.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "Fixture.h"
#include "HookedProgram.h"
#include "Records.h"
#include "app/FirstRun.h"
#include "platform/db/Db.h"
#include "platform/system/FolderLock.h"

namespace {

// The program on home, its repair paused at each step so that the test can act during it.
QProcessEnvironment pausedRepair(int pauseMs) {
    QProcessEnvironment env;
    env.insert("QV_TEST_REPAIR_PAUSE_MS", QString::number(pauseMs));
    return env;
}

// 400 documents and 3 media of a megabyte stored in the rows: a repair with several steps.
void fill(const QString& db) {
    Db::Session s(db);
    QVERIFY(s.transaction([&] {
        for (int i = 1; i <= 400; ++i)
            if (!s.exec("INSERT INTO TabMain (SerialNo, Title, CatId, TvIdx) VALUES (?, ?, 'C01', ?)",
                        {QString("R%1-").arg(i) + QString(80, 'S'), QString(150, QChar('a' + i % 26)), QString::number(i)}))
                return false;
        for (int i = 1; i <= 3; ++i)
            if (!s.exec("INSERT INTO TabSerialNo (SerialNo, tIndex, FileName, FileWithExt, Folder) VALUES ('R1-', ?, ?, ?, 0)",
                        {QString::number(i), QByteArray(1 << 20, char('m' + i)), QString("m%1.bin").arg(i)}))
                return false;
        return true;
    }));
}

// The last page of one media row's overflow chain made to name a page the file does not have:
// every statement still reads the row whole (SQLite stops at the value's length), only a check
// of the file's structure sees it.
void breakOverflowChain(const QString& db) {
    qint64 pageSize = 0, pages = 0;
    QList<qint64> overflow;
    {
        Db::Session s(db);
        pageSize = s.scalar("PRAGMA page_size")->toLongLong();
        pages = s.scalar("PRAGMA page_count")->toLongLong();
        for (const Db::Row& r : *s.query("SELECT pageno FROM dbstat WHERE name = 'TabSerialNo' AND pagetype = 'overflow' "
                                         "ORDER BY pageno"))
            overflow << r.value(0).toLongLong();
    }
    QFile f(db);
    QVERIFY(f.open(QIODevice::ReadWrite));
    for (const qint64 page : overflow) {
        QVERIFY(f.seek((page - 1) * pageSize));
        const QByteArray next = f.read(4);
        if (next != QByteArray(4, '\0')) continue;
        const quint32 beyond = quint32(pages + 1000);
        const char bytes[4] = {char(beyond >> 24), char(beyond >> 16), char(beyond >> 8), char(beyond)};
        QVERIFY(f.seek((page - 1) * pageSize));
        QCOMPARE(f.write(bytes, 4), qint64(4));
        return;
    }
    QFAIL("no overflow chain's last page found");
}

}  // namespace

class RepairInSightTest : public QObject {
    Q_OBJECT
private slots:
    void theRepairIsSeenAndTheProgramAnswers_data() {
        QTest::addColumn<QString>("object");   // whose page only the daily check reads
        QTest::addColumn<QString>("pageType");
        QTest::newRow("an index leaf") << "TabMain_SerialNo" << "leaf";
        QTest::newRow("a leaf of document rows") << "TabMain" << "leaf";
        QTest::newRow("a media row's overflow chain") << "TabSerialNo" << "chain";
    }
    void theRepairIsSeenAndTheProgramAnswers() {
        QFETCH(QString, object);
        QFETCH(QString, pageType);
        QTemporaryDir tmp;
        const QString home = tmp.path() + "/home";
        QString password, message;
        QCOMPARE(FirstRun::Prepare(home, password, message), FirstRun::Result::Created);
        const QString db = home + "/db/quorvane.db";
        fill(db);
        Db::CloseIdleConnections();
        if (pageType == "chain") breakOverflowChain(db);
        else damagePage(db, object, pageType);
        if (QTest::currentTestFailed()) return;
        QVERIFY(!QFile::exists(home + "/QV.checked"));   // the day's stamp: none

        // Each step of the repair drawn out, so that the test acts while it holds the file.
        HookedProgram prog(home, pausedRepair(1500));
        const QString shown = prog.waitFor("care: window");
        QVERIFY2(!shown.isEmpty(), qPrintable(prog.output()));
        // From the check meeting the damage to the window's first frame (reported, not asserted).
        const QString painted = prog.waitFor("care: painted ");
        QVERIFY2(!painted.isEmpty(), qPrintable(prog.output()));
        qInfo("the repair window painted %s ms after the check met the damage", qPrintable(painted.mid(14)));
        // Step 1 is told once the repair holds the file.
        QVERIFY2(!prog.waitFor("care: step 1/").isEmpty(), qPrintable(prog.output()));

        // The window's thread answers while the repair runs, and a save says why it cannot.
        for (int i = 1; i <= 3; ++i) {
            prog.send("ping " + QByteArray::number(i));
            QCOMPARE(prog.waitFor("pong "), QString("pong %1").arg(i));
        }
        prog.send("save");
        const QString save = prog.waitFor("save: ");
        QVERIFY2(!prog.saw("care: ended"), qPrintable(prog.output()));
        QVERIFY2(save.startsWith("save: not saved: The archive is damaged and this workstation is repairing the archive"),
                 qPrintable(prog.output()));
        QVERIFY2(!prog.output().contains("another workstation"), qPrintable(prog.output()));
        prog.send("grab " + QByteArray(QV_REVIEW_DIR) + "/repair-window-" + QTest::currentDataTag() + ".png");
        QVERIFY2(prog.waitFor("grabbed") == "grabbed", qPrintable(prog.output()));

        // [EXIT] while it runs: said, the window stays and answers until the repair has ended.
        prog.send("exit");
        QVERIFY2(!prog.waitFor("care: ending").isEmpty(), qPrintable(prog.output()));
        QVERIFY2(prog.output().contains("Quorvane: Quorvane will end once the repair is done."), qPrintable(prog.output()));
        prog.send("windows");
        const QString windows = prog.waitFor("windows ");
        QVERIFY2(windows.split(' ').contains("FrmRepair"), qPrintable(prog.output()));
        QVERIFY2(!windows.split(' ').contains("FrmLogin"), qPrintable(prog.output()));
        prog.send("ping 4");
        QCOMPARE(prog.waitFor("pong "), QString("pong 4"));
        QVERIFY2(!prog.saw("care: ended"), qPrintable(prog.output()));

        // The repair's end, then the process's: nothing holds the folder after.
        QVERIFY2(!prog.waitFor("care: ended").isEmpty(), qPrintable(prog.output()));
        QVERIFY2(prog.p.waitForFinished(60000), qPrintable(prog.output()));
        QCOMPARE(prog.p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(prog.p.exitCode(), 0);
        QString why;
        QCOMPARE(FolderLock::Take(home + "/QV.lock", why), FolderLock::Result::Taken);

        // The file is sound, carries the repair's account and the check's row, and is noted as
        // checked today; the backup is whole and nothing of the repair is left beside it.
        QVERIFY(!Db::CheckIntegrity(db));
        Db::Session after(db);
        QCOMPARE(after.scalar("SELECT COUNT(*) FROM TabErrLog WHERE SubName = 'RepairDatabase'")->toInt(), 1);
        QCOMPARE(after.scalar("SELECT COUNT(*) FROM TabErrLog WHERE SubName = 'ArchiveCare: DailyCheck'")->toInt(), 1);
        QCOMPARE(after.scalar("SELECT COUNT(*) FROM TabSetting WHERE Name = 'TestSave'")->toInt(), 0);
        QVERIFY(readFile(home + "/QV.checked").endsWith(db.toUtf8() + "\n"));
        QCOMPARE(QDir(home + "/db").entryList({"quorvane.db.bak-*"}, QDir::Files).size(), 1);
        QVERIFY(!QFile::exists(db + ".repairing"));
        QVERIFY(!QFile::exists(home + "/db/tquorvane.db"));
        // Only what sat on the damaged page can be lost; a broken chain costs its row at most.
        if (object != "TabMain") QCOMPARE(after.scalar("SELECT COUNT(*) FROM TabMain")->toInt(), 400);
        if (pageType == "chain") QVERIFY(after.scalar("SELECT COUNT(*) FROM TabSerialNo")->toInt() >= 2);
    }
};

QTEST_MAIN(RepairInSightTest)
#include "RepairInSight_test.moc"
