// The archive's care: the daily check's day stamp, and a repair in the user's sight that cannot
// run, said at once and written to the error log once the file is sound again.
#include <QDir>
#include <QFile>
#include <QTest>
#include <atomic>
#include <mutex>

#include "Fixture.h"
#include "Records.h"
#include "core/ArchiveCare.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "platform/db/Db.h"
#include "platform/system/Clock.h"

namespace {

const QDateTime kDay(QDate(2007, 9, 5), QTime(9, 0, 0));

// 300 documents of some size: a check of several steps.
void fill() {
    Db::Session s;
    QVERIFY(s.transaction([&] {
        for (int i = 1; i <= 300; ++i)
            if (!s.exec("INSERT INTO TabMain (SerialNo, Title, CatId, TvIdx) VALUES (?, ?, 'C01', ?)",
                        {QString("R%1").arg(i), QString(300, QChar('a' + i % 26)), QString::number(i)}))
                return false;
        return true;
    }));
}

// What the care shows, as its observer hears it on the window's thread.
struct Seen {
    Seen() {
        ArchiveCare::Observe([this](const QString& what) { events << what; });
    }
    ~Seen() { ArchiveCare::Observe(nullptr); }
    int count(const QString& prefix) const {
        int n = 0;
        for (const QString& e : events) n += e.startsWith(prefix);
        return n;
    }
    QString last(const QString& prefix) const {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->startsWith(prefix)) return *it;
        return {};
    }
    QStringList events;
};

QStringList logRows() {
    QStringList rows;
    for (const Db::Row& r : *Db::Session().query("SELECT SubName, ErrDesc FROM TabErrLog ORDER BY rowid"))
        rows << r.text("SubName") + ": " + r.text("ErrDesc");
    return rows;
}

}  // namespace

class ArchiveCareTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        ArchiveCare::Finish();
        Db::ClearFault();
        Clock::ClearFixed();
        qunsetenv("QV_TEST_REPAIR_PAUSE_MS");
    }

    // The stamp is written only once the check has read the whole file: never while its steps
    // run. Once written, the same file is not due again that day, however its name is spelled;
    // the next day, another file, or no stamp make it due.
    void theDayStampFollowsAWholeCheck() {
        SQLITE_ONLY("the daily check reads an SQLite file");
        Fixture fx;
        fill();
        Clock::SetFixed(kDay);
        QVERIFY(ArchiveCare::CheckDue(fx.dbFile));
        std::atomic<int> steps{0};
        std::atomic<bool> stampedEarly{false};
        const QString stamp = ArchiveCare::StampPath();
        Db::Fault look;
        look.containing = "SELECT";
        look.times = 1 << 30;
        look.run = [&] {
            ++steps;
            if (QFile::exists(stamp)) stampedEarly = true;
        };
        Db::InjectFault(look);
        Seen seen;
        ArchiveCare::Start(fx.dbFile);
        QTRY_VERIFY_WITH_TIMEOUT(seen.count("check") == 1, 120000);
        QCOMPARE(seen.events, QStringList{"checked"});
        QVERIFY(QFile::exists(stamp));
        ArchiveCare::Finish();
        Db::ClearFault();
        QVERIFY(steps > 1);
        QVERIFY2(!stampedEarly, "the day stamp was there while the check still read the file");

        QVERIFY(!ArchiveCare::CheckDue(fx.dbFile));
        QVERIFY(!ArchiveCare::CheckDue(QFileInfo(fx.dbFile).absolutePath() + "/../" +
                                       QFileInfo(fx.dbFile).dir().dirName() + "/" + QFileInfo(fx.dbFile).fileName()));
        QVERIFY(ArchiveCare::CheckDue(fx.dbFile + ".other"));
        Clock::SetFixed(kDay.addDays(1));
        QVERIFY(ArchiveCare::CheckDue(fx.dbFile));
        Clock::SetFixed(kDay);
        QVERIFY(!ArchiveCare::CheckDue(fx.dbFile));

        // Not due: a start reads nothing of the file.
        steps = 0;
        Db::InjectFault(look);
        ArchiveCare::Start(fx.dbFile);
        QVERIFY(!ArchiveCare::Repairing());
        ArchiveCare::Finish();
        QCOMPARE(steps.load(), 0);
        Db::ClearFault();

        QVERIFY(QFile::remove(stamp));
        QVERIFY(ArchiveCare::CheckDue(fx.dbFile));
    }

    // Damage the daily check meets while the copy cannot be made (the disk full): the user is
    // told why at once, the damaged file stays as found with nothing written into it and no day
    // stamp. The next damage met by a statement is repaired in sight, with this workstation's
    // own statements meanwhile told that it repairs, and the failure, the check's row and the
    // statement's row go into the repaired file's error log.
    void aRepairThatCannotRunIsSaidAndLoggedLater() {
        SQLITE_ONLY("the repair is SQLite's");
        Fixture fx;
        fill();
        Db::CloseIdleConnections();
        const QByteArray damaged = damageLeafPage(fx.dbFile, "TabMain");
        Seen seen;
        Db::Fault full;
        full.containing = "FILE create " + ModHeader::ServerDBPath + "t" + ModHeader::DBInit;
        full.number = 13;   // SQLITE_FULL
        full.text = "database or disk is full";
        Db::InjectFault(full);
        ArchiveCare::Start(fx.dbFile);
        QTRY_VERIFY_WITH_TIMEOUT(seen.count("ended") == 1, 120000);
        QVERIFY(Db::FaultFired());
        QVERIFY2(seen.count("window") == 1, qPrintable(seen.events.join('\n')));
        const QString told = seen.last("told ");
        QVERIFY2(told.contains("is damaged, but it could not be repaired now: database or disk is full."), qPrintable(told));
        QCOMPARE(readFile(fx.dbFile), damaged);
        QVERIFY(!QFile::exists(ArchiveCare::StampPath()));
        QCOMPARE(QDir(QFileInfo(fx.dbFile).absolutePath()).entryList({"*.bak-*"}, QDir::Files).size(), 0);

        // A statement meets the damage: its operation fails at once, the care repairs.
        qputenv("QV_TEST_REPAIR_PAUSE_MS", "200");
        QVERIFY(!ModErrLog::CheckDatabase(11, "database disk image is malformed", "Test: Op"));
        QTRY_VERIFY_WITH_TIMEOUT(seen.count("step 1/") >= 1, 120000);
        QVERIFY(ArchiveCare::Repairing());
        {
            Db::Session s;
            QVERIFY(!s.exec("INSERT INTO TabSetting (Name, Value) VALUES ('Meanwhile', 'x')"));
            QVERIFY2(s.errorText().startsWith("The archive is damaged and this workstation is repairing the archive"),
                     qPrintable(s.errorText()));
        }
        QTRY_VERIFY_WITH_TIMEOUT(seen.count("ended") == 2, 120000);
        QVERIFY2(seen.last("told ").contains("was damaged and has been repaired"), qPrintable(seen.last("told ")));
        QVERIFY(!Db::CheckIntegrity(fx.dbFile));
        QVERIFY(QFile::exists(ArchiveCare::StampPath()));
        const QStringList rows = logRows();
        QCOMPARE(rows.size(), 4);
        QVERIFY2(rows[0].startsWith("RepairDatabase: The database " + fx.dbFile + " was damaged and has been repaired."),
                 qPrintable(rows.join('\n')));
        QVERIFY2(rows[1] == "RepairDatabase: database or disk is full", qPrintable(rows.join('\n')));
        QVERIFY2(rows[2].startsWith("ArchiveCare: DailyCheck: "), qPrintable(rows.join('\n')));
        QVERIFY2(rows[3] == "Test: Op: database disk image is malformed", qPrintable(rows.join('\n')));
    }
};

QTEST_MAIN(ArchiveCareTest)
#include "ArchiveCare_test.moc"
