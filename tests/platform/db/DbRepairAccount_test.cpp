// What a repair leaves behind however it ends: its account inside the repaired file, steps told as
// it goes and a stop that leaves the file as found, and, after a kill at its worst moments, a
// next start that finds the account or the file as it was, a backup whole or none, and nothing
// stale beside the file.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "Fixture.h"
#include "Records.h"
#include "platform/db/Db.h"

namespace {

const QStringList schema{"CREATE TABLE a (rowid INTEGER PRIMARY KEY, v TEXT)",
                         "CREATE TABLE b (rowid INTEGER PRIMARY KEY, v TEXT)", "CREATE UNIQUE INDEX b_v ON b (v)",
                         "CREATE TABLE c (rowid INTEGER PRIMARY KEY, w BLOB)",
                         "CREATE TABLE log (rowid INTEGER PRIMARY KEY, what TEXT)"};
const std::vector<Db::TableColumns> tables{{"a", {"v"}}, {"b", {"v"}}, {"c", {"w"}}, {"log", {"what"}}};

bool createSchema(const QString& f) { return !Db::CreateFile(f, schema); }

// A file with a damaged leaf of b, so the repair copies table by table; its bytes as damaged.
QByteArray makeDamagedFile(const QString& file) {
    if (Db::CreateFile(file, schema)) return {};
    {
        Db::Session s(file);
        const bool filled = s.transaction([&] {
            for (int i = 0; i < 3; ++i)
                if (!s.exec("INSERT INTO a (v) VALUES (?)", {QString("a%1").arg(i)})) return false;
            for (int i = 0; i < 2000; ++i)
                if (!s.exec("INSERT INTO b (v) VALUES (?)", {QString("%1").arg(i, 40, 10, QChar('0'))})) return false;
            for (int i = 0; i < 20; ++i)
                if (!s.exec("INSERT INTO c (w) VALUES (?)", {QByteArray(9000, char('A' + i))})) return false;
            return true;
        });
        if (!filled) return {};
    }
    return damageLeafPage(file, "b");
}

// The account the tests' caller writes: the backup's name and each table's counts, one line.
QString accountText(const Db::RepairReport& r) {
    QStringList parts{"backup " + r.backup};
    for (const auto& t : r.tables) parts << QString("%1 %2/%3").arg(t.table).arg(t.before).arg(t.kept);
    return parts.join("; ");
}
std::optional<Db::Error> writeAccount(Db::Session& copy, const Db::RepairReport& r) {
    if (!copy.exec("INSERT INTO log (what) VALUES (?)", {accountText(r)})) return copy.error();
    return std::nullopt;
}

// The files beside the database other than itself and its backups' leftovers a test expects.
QStringList besideFile(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    return names;
}
QStringList backupsIn(const QString& folder) { return QDir(folder).entryList({"r.db.bak-*"}, QDir::Files); }

QString folderOf(const Fixture& fx) { return fx.home + "/db"; }

}  // namespace

class DbRepairAccountTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Db::ClearFault(); }
    void cleanup() { Db::ClearFault(); }

    // The account lands in the file with the write-back, naming the backup the repair made and
    // the counts it reports, and it is handed the same report the caller gets back. After a repair
    // that ended well nothing of it is left beside the file: no copy, no journal, no marker, no
    // backup under its temporary name.
    void accountGoesIntoTheCopy() {
        Fixture fx(false);
        SQLITE_ONLY("the file repair");
        QDir().mkpath(folderOf(fx));
        const QString file = folderOf(fx) + "/r.db", temp = folderOf(fx) + "/tr.db";
        const QByteArray damaged = makeDamagedFile(file);
        QVERIFY(!damaged.isEmpty());
        Db::RepairReport handed, report;
        int calls = 0;
        const auto failure = Db::RepairFile(file, temp, createSchema, tables, &report,
                                            [&](Db::Session& copy, const Db::RepairReport& r) {
                                                ++calls;
                                                handed = r;
                                                // The copy, not the live file, is what the account writes into.
                                                if (copy.scalar("SELECT COUNT(*) FROM log")->toInt() != 0) return std::optional<Db::Error>(Db::Error{1, "log not empty"});
                                                return writeAccount(copy, r);
                                            });
        QVERIFY2(!failure, qPrintable(failure ? failure->text : QString()));
        QCOMPARE(calls, 1);
        QVERIFY(report.repaired);
        QCOMPARE(accountText(handed), accountText(report));
        QCOMPARE(readFile(report.backup), damaged);
        QVERIFY(!Db::CheckIntegrity(file));
        Db::Session s(file);
        QCOMPARE(s.scalar("SELECT what FROM log")->toString(), accountText(report));
        // b lost the rows of its leaf, and the account counts b's rows as the file now holds them.
        const qint64 bRows = s.scalar("SELECT COUNT(*) FROM b")->toLongLong();
        QCOMPARE(report.tables[1].kept, bRows);
        QVERIFY(report.tables[1].before == 2000 && bRows < 2000);
        QCOMPARE(besideFile(folderOf(fx)), QStringList({"r.db", QFileInfo(report.backup).fileName()}));
    }

    // Every step is told in order with the same count of steps, the write-back last; a stop asked at
    // any step leaves the file byte for byte as found and nothing of the repair beside it (no copy,
    // no backup whole or partial, no marker), and says it stopped. An account that fails stops it
    // the same way.
    void stopAtEveryStep() {
        Fixture fx(false);
        SQLITE_ONLY("the file repair");
        QDir().mkpath(folderOf(fx));
        const QString file = folderOf(fx) + "/r.db", temp = folderOf(fx) + "/tr.db";
        const QByteArray damaged = makeDamagedFile(file);
        QVERIFY(!damaged.isEmpty());
        const QByteArray asFound = readFile(file);

        // A copy to learn the steps on, repaired to its end.
        QVector<int> told;
        int steps = 0;
        QString last;
        {
            const QString probe = folderOf(fx) + "/p.db";
            QVERIFY(QFile::copy(file, probe));
            const auto failure = Db::RepairFile(probe, folderOf(fx) + "/tp.db", createSchema, tables, nullptr, {},
                                                [&](int step, int of, const QString& what) {
                                                    told << step;
                                                    if (steps && of != steps) steps = -1;
                                                    else steps = of;
                                                    last = what;
                                                    return true;
                                                });
            QVERIFY(!failure);
            for (const QString& f : QDir(folderOf(fx)).entryList({"p.db*"}, QDir::Files)) QFile::remove(folderOf(fx) + "/" + f);
        }
        // The copy of the tables, the check, the backup, the write-back.
        QCOMPARE(steps, 4);
        QVERIFY2(std::is_sorted(told.begin(), told.end()) && told.back() == steps, qPrintable(QString::number(told.size())));
        QVERIFY(last.contains("archive"));

        auto untouched = [&](const char* when) {
            QVERIFY2(readFile(file) == asFound, when);
            QVERIFY2(besideFile(folderOf(fx)) == QStringList({"r.db"}), qPrintable(besideFile(folderOf(fx)).join(", ") + " " + when));
        };
        for (int stopAt : told) {
            const auto failure = Db::RepairFile(file, temp, createSchema, tables, nullptr, writeAccount,
                                                [&](int step, int, const QString&) { return step != stopAt; });
            QVERIFY(failure);
            QCOMPARE(failure->number, Db::ErrRepairStopped);
            untouched(qPrintable(QString("stopped at step %1").arg(stopAt)));
        }
        const auto failure = Db::RepairFile(file, temp, createSchema, tables, nullptr,
                                            [](Db::Session&, const Db::RepairReport&) { return std::optional<Db::Error>(Db::Error{77, "no room"}); });
        QVERIFY(failure && failure->number == 77);
        untouched("the account failed");
    }

    // A repair killed with SIGKILL: the next start (CleanDeadRepair, then the file opened) finds
    // the repaired file with its account, or the file as it was found; a backup under its own
    // name only when whole; and no marker, temporary backup, copy or journal left.
    void killedRepair_data() {
        QTest::addColumn<QString>("stopAt");
        QTest::addColumn<bool>("repaired");
        QTest::addColumn<bool>("backupNamed");
        QTest::addColumn<QStringList>("leftByKill");
        // The first step after the copy's pages are in the file.
        QTest::newRow("just after the write-back")
            << "FILE discard" << true << true << QStringList{"r.db-journal", "r.db.repairing", "tr.db"};
        // The backup's bytes written and synced, its name not yet given.
        QTest::newRow("while the backup is written")
            << "FILE name" << false << false << QStringList{"r.db.repair-backup", "r.db.repairing", "tr.db"};
        QTest::newRow("before the write-back begins")
            << "FILE restore" << false << true << QStringList{"r.db.repairing", "tr.db"};
    }
    void killedRepair() {
        QFETCH(QString, stopAt);
        QFETCH(bool, repaired);
        QFETCH(bool, backupNamed);
        QFETCH(QStringList, leftByKill);
        Fixture fx(false);
        SQLITE_ONLY("the file repair");
        QDir().mkpath(folderOf(fx));
        const QString file = folderOf(fx) + "/r.db", temp = folderOf(fx) + "/tr.db";
        const QByteArray damaged = makeDamagedFile(file);
        QVERIFY(!damaged.isEmpty());
        const QString reached = fx.home + "/reached";
        const auto child = startThisProgram("repairThenWait", {"QV_REPAIR_FILE=" + file, "QV_REPAIR_TEMP=" + temp,
                                                               "QV_STOP_AT=" + stopAt, "QV_REACHED=" + reached});
        QVERIFY(child->waitForStarted());
        // Generous: only a hang runs it out.
        QDeadlineTimer deadline(120000);
        while (!QFile::exists(reached) && child->state() == QProcess::Running && !deadline.hasExpired())
            QThread::msleep(20);
        QVERIFY2(QFile::exists(reached), "the repair never reached its point");
        ::kill(pid_t(child->processId()), SIGKILL);
        QVERIFY(child->waitForFinished(60000));
        QCOMPARE(child->exitStatus(), QProcess::CrashExit);
        // The dead repair's marker is there, held by no one.
        QVERIFY(QFile::exists(file + ".repairing"));
        QVERIFY(!Db::RepairRunning(file));

        // What the kill left, so that the cleanup is seen to clear it: after the write-back the
        // file's journal stays (emptied at the commit, not removed, as SQLite does in exclusive
        // locking mode).
        QStringList left = besideFile(folderOf(fx));
        const QStringList named = backupsIn(folderOf(fx)) << "r.db";
        for (const QString& b : named) left.removeAll(b);
        QCOMPARE(left, leftByKill);
        // The next start.
        const auto cleaned = Db::CleanDeadRepair(file, temp);
        QVERIFY2(!cleaned, qPrintable(cleaned ? cleaned->text : QString()));
        const QStringList backups = backupsIn(folderOf(fx));
        QCOMPARE(backups.size(), backupNamed ? 1 : 0);
        for (const QString& b : backups) QCOMPARE(readFile(folderOf(fx) + "/" + b), damaged);
        QCOMPARE(besideFile(folderOf(fx)), QStringList({"r.db"}) + backups);
        if (repaired) {
            QVERIFY(!Db::CheckIntegrity(file));
            Db::Session s(file);
            const QString account = s.scalar("SELECT what FROM log")->toString();
            QVERIFY2(account.startsWith("backup " + folderOf(fx) + "/" + backups.value(0) + ";"), qPrintable(account));
            QVERIFY(account.contains(QString("b 2000/%1").arg(s.scalar("SELECT COUNT(*) FROM b")->toLongLong())));
        } else {
            // Unrepaired, as found: the next repair runs again and leaves its account.
            QCOMPARE(readFile(file), damaged);
            Db::RepairReport report;
            const auto failure = Db::RepairFile(file, temp, createSchema, tables, &report, writeAccount);
            QVERIFY2(!failure, qPrintable(failure ? failure->text : QString()));
            QVERIFY(report.repaired);
            QCOMPARE(readFile(report.backup), damaged);
            Db::Session s(file);
            QCOMPARE(s.scalar("SELECT what FROM log")->toString(), accountText(report));
        }
        // Nothing was left for a second cleanup either.
        QVERIFY(!Db::CleanDeadRepair(file, temp));
    }
    // The child of killedRepair: repairs, and at the named step says so and waits to be killed.
    void repairThenWait() {
        const QString file = qEnvironmentVariable("QV_REPAIR_FILE");
        if (file.isEmpty()) QSKIP("run by killedRepair");
        const QString reached = qEnvironmentVariable("QV_REACHED");
        Db::Fault stop;
        stop.containing = qEnvironmentVariable("QV_STOP_AT");
        stop.run = [reached] {
            QFile f(reached);
            f.open(QIODevice::WriteOnly);
            f.close();
            // Killed long before this ends; ending on its own is a failure the parent sees.
            std::this_thread::sleep_for(std::chrono::seconds(300));
            ::_exit(3);
        };
        Db::InjectFault(stop);
        Db::RepairFile(file, qEnvironmentVariable("QV_REPAIR_TEMP"), createSchema, tables, nullptr, writeAccount);
        ::_exit(4);
    }

    // A repair that runs is never disturbed by a cleanup: its marker is held, so nothing of it is
    // touched, its copy included.
    void cleanupLeavesALiveRepair() {
        Fixture fx(false);
        SQLITE_ONLY("the file repair");
        QDir().mkpath(folderOf(fx));
        const QString file = folderOf(fx) + "/r.db", temp = folderOf(fx) + "/tr.db";
        QVERIFY(!makeDamagedFile(file).isEmpty());
        std::optional<Db::Error> cleaned = Db::Error{};
        QStringList seen;
        Db::Fault during;
        during.containing = "FILE backup";
        during.run = [&] {
            cleaned = Db::CleanDeadRepair(file, temp);
            seen = besideFile(folderOf(fx));
        };
        Db::InjectFault(during);
        Db::RepairReport report;
        QVERIFY(!Db::RepairFile(file, temp, createSchema, tables, &report, writeAccount));
        QVERIFY(Db::FaultFired());
        QVERIFY(!cleaned);
        QVERIFY2(seen.contains("tr.db") && seen.contains("r.db.repairing"), qPrintable(seen.join(", ")));
        QVERIFY(report.repaired);
    }
};

QTEST_MAIN(DbRepairAccountTest)
#include "DbRepairAccount_test.moc"
