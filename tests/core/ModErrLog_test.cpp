#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include "Fixture.h"
#include "TestDialogs.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "platform/Clock.h"
#include "platform/Db.h"

namespace {

const QDateTime kNow(QDate(2007, 9, 5), QTime(14, 30, 15));

QString tempFile() { return ModHeader::ServerDBPath + "t" + ModHeader::DBInit; }

QStringList backups(const Fixture& fx) {
    QStringList out;
    const QDir dir(QFileInfo(fx.dbFile).absolutePath());
    for (const QString& n : dir.entryList({"quorvane.db.bak-*"}, QDir::Files, QDir::Name))
        out << dir.filePath(n);
    return out;
}

int count(const QString& file, const QString& table) {
    Db::Session s(file);
    auto n = s.scalar(QString("SELECT COUNT(*) FROM %1").arg(table));  // table names of the test only
    return n ? n->toInt() : -1;
}

// Fills the database with documents, users and log rows, then writes garbage over one page
// that holds TabMain rows. Returns the damaged file's bytes.
QByteArray damage(const Fixture& fx, int docs, int titleSize) {
    int page = 0, pageSize = 0;
    {
        Db::Session s;
        const bool filled = s.transaction([&] {
            for (int i = 1; i <= docs; ++i)
                if (!s.exec("INSERT INTO TabMain (SerialNo, Title, CatId, TvIdx) VALUES (?, ?, 'C01', ?)",
                            {QString("R%1").arg(i), QString(titleSize, QChar('A' + i % 26)), QString::number(i)}))
                    return false;
            for (int i = 1; i <= 3; ++i)
                if (!s.exec("INSERT INTO TabErrLog (ErrNo, ErrDesc, SubName, Terminal) VALUES (?, 'old', 'X', 'W')", {i}) ||
                    !s.exec("INSERT INTO TabLogin (SysId, Name, login) VALUES (?, 'N', ?)", {i, QString("u%1").arg(i)}))
                    return false;
            return true;
        });
        if (!filled)
            qFatal("cannot fill the database: %s", qPrintable(s.errorText()));
        auto leaves = s.query("SELECT pageno FROM dbstat WHERE name = 'TabMain' AND pagetype = 'leaf' ORDER BY pageno");
        if (!leaves || leaves->size() < 3)
            qFatal("TabMain has too few pages");
        page = (*leaves)[leaves->size() / 2].value(0).toInt();
        pageSize = s.scalar("PRAGMA page_size")->toInt();
    }
    QFile f(fx.dbFile);
    if (!f.open(QIODevice::ReadWrite) || !f.seek(qint64(page - 1) * pageSize) ||
        f.write(QByteArray(pageSize, char(0xA5))) != pageSize)
        qFatal("cannot damage the database");
    f.close();
    return readFile(fx.dbFile);
}

}  // namespace

class ModErrLogTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        Db::ClearFault();
        Db::SetBusyTimeout(5000);
    }
    void cleanup() {
        Db::ClearFault();
        Db::SetBusyTimeout(5000);
    }

    void writesOneRow_data() {
        QTest::addColumn<qint64>("number");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tag");
        QTest::newRow("provider number") << qint64(-2147467259) << "Unspecified error" << "ModCut: RetDataCut";
        QTest::newRow("beyond 32 bits") << qint64(-5000000000LL) << "x" << "LblEnter: FrmLogin";
        QTest::newRow("hostile") << qint64(3343) << "it's 100% ' OR '1'='1" << "Cmd_Click: Frm'X";
        QTest::newRow("empty texts") << qint64(0) << "" << "";
    }
    void writesOneRow() {
        QFETCH(qint64, number);
        QFETCH(QString, text);
        QFETCH(QString, tag);
        Fixture fx;
        Clock::SetFixed(kNow);
        QVERIFY(ModErrLog::CheckDatabase(number, text, tag));
        Db::Session s;
        auto rows = s.query("SELECT * FROM TabErrLog");
        QCOMPARE(rows->size(), size_t(1));
        const Db::Row& r = rows->front();
        QCOMPARE(r.columns().join(',').toLower(), QString("rowid,date,time,errno,errdesc,subname,terminal"));
        QCOMPARE(r.text("Date"), QString("2007-09-05"));
        QCOMPARE(r.text("Time"), QString("14:30:15"));
        QCOMPARE(r.value("ErrNo").toLongLong(), number);
        QVERIFY(!r.isNull("ErrDesc"));
        QCOMPARE(r.text("ErrDesc"), text);
        QCOMPARE(r.text("SubName"), tag);
        QCOMPARE(r.text("Terminal"), QString("TESTWKS"));
        // A second failure in the same second is a second, identical row.
        QVERIFY(ModErrLog::CheckDatabase(number, text, tag));
        QCOMPARE(s.scalar("SELECT COUNT(DISTINCT \"date\" || \"time\" || ErrDesc) || '/' || COUNT(*) FROM TabErrLog")->toString(),
                 QString("1/2"));
        QVERIFY(backups(fx).isEmpty());  // no repair for numbers that are not damage
    }

    // A busy archive is not waited for a second time to log that it was busy: the row is held
    // while another connection still holds the log's table, nothing is logged under
    // "CheckDatabase", and the held rows go in, under their own tags and times and in order,
    // ahead of the next row logged.
    void busyArchiveHoldsTheRow() {
        Fixture fx;
        const bool server = Fixture::onServer();
        const qint64 busy = server ? Db::ServerErrorNumber("55P03") : 5;
        Db::SetBusyTimeout(200);   // for the rows' own write below, which does wait
        {
            Db::Session other;
            QVERIFY(other.exec(server ? "BEGIN" : "BEGIN IMMEDIATE"));
            if (server) QVERIFY(other.exec("LOCK TABLE taberrlog IN EXCLUSIVE MODE"));
            Clock::SetFixed(kNow);
            QVERIFY(!ModErrLog::CheckDatabase(busy, "held first", "A: One"));
            Clock::SetFixed(kNow.addSecs(1));
            QVERIFY(!ModErrLog::CheckDatabase(busy, "held second", "B: Two"));
            ModErrLog::WriteHeldRows();   // still busy: they stay held
            QVERIFY(other.exec("ROLLBACK"));
        }
        Clock::SetFixed(kNow.addSecs(2));
        QVERIFY(ModErrLog::CheckDatabase(3021, "next", "C: Three"));
        Db::Session s;
        QStringList rows;
        for (const Db::Row& r : *s.query("SELECT \"time\", SubName, ErrDesc FROM TabErrLog ORDER BY rowid"))
            rows << r.text("time") + " " + r.text("SubName") + " " + r.text("ErrDesc");
        QCOMPARE(rows, QStringList({"14:30:15 A: One held first", "14:30:16 B: Two held second", "14:30:17 C: Three next"}));
    }

    // A server's database is repaired by the server's own tools: the program only says so.
    void serverRepairIsTheServersOwn() {
        Fixture fx;
        if (!Fixture::onServer()) QSKIP("a server only");
        Clock::SetFixed(kNow);
        QVERIFY(!ModErrLog::RepairDatabase());
        auto rows = Db::Session().query("SELECT ErrNo, ErrDesc, SubName FROM TabErrLog");
        QCOMPARE(rows->size(), size_t(1));
        QCOMPARE(rows->front().text("SubName"), QString("RepairDatabase"));
        QCOMPARE(rows->front().value("ErrNo").toLongLong(), Db::ServerErrorNumber("XX000"));
        QVERIFY(rows->front().text("ErrDesc").contains("the server's own tools"));
        QVERIFY(!Db::IsDamage(Db::ServerErrorNumber("XX001")));   // data_corrupted: still no file repair
    }

    void unopenableDatabase() {
        Fixture fx(false);
        Db::ClearFault();  // counts the steps from here
        QVERIFY(!ModErrLog::CheckDatabase(-1, "gone", "ModLog: TagLog"));
        QCOMPARE(Db::StepsSinceInject(), 2);  // its own try, then once under "CheckDatabase"
        QVERIFY(!QFile::exists(fx.dbFile));
        QVERIFY(!ModErrLog::CheckDatabase(11, "gone", "ModLog: TagLog"));  // damage number: no file, no repair
        QVERIFY(!QFile::exists(fx.dbFile));
        QVERIFY(!QFile::exists(tempFile()));
    }

    void rowThatCannotBeWritten() {
        Fixture fx;
        Db::InjectFault({0, "INSERT INTO TabErrLog", 19, "constraint"});
        QVERIFY(!ModErrLog::CheckDatabase(7, "first", "ModCut: ChkDataCUT"));
        auto rows = Db::Session().query("SELECT ErrNo, ErrDesc, SubName FROM TabErrLog");
        QCOMPARE(rows->size(), size_t(1));
        QCOMPARE(rows->front().text("SubName"), QString("CheckDatabase"));
        QCOMPARE(rows->front().value("ErrNo").toLongLong(), 19LL);
        QCOMPARE(rows->front().text("ErrDesc"), QString("constraint"));

        QVERIFY(Db::Session().exec("DROP TABLE TabErrLog"));
        QVERIFY(!ModErrLog::CheckDatabase(7, "second", "ModCut: ChkDataCUT"));
    }

    // A damaged page of TabMain: the row goes into the damaged file first, then the repair
    // copies what can be read into a fresh file and keeps the damaged one as the backup. The
    // user is told where the damaged file is and how many documents were lost.
    void damagedDatabaseIsRepaired() {
        SQLITE_ONLY("the file repair");
        Fixture fx;
        TestDialogs dlg;
        Clock::SetFixed(kNow);
        damage(fx, 300, 200);
        dlg.answer(Dlg::vbOK);
        {
            Db::Session s;
            QVERIFY(!s.query("SELECT * FROM TabMain ORDER BY rowid"));
            QVERIFY(Db::IsDamage(s.errorNumber()));
            QVERIFY(ModErrLog::CheckDatabase(s, "ModCut: RetDataCut"));
        }
        const QStringList kept = backups(fx);
        QCOMPARE(kept, QStringList{fx.dbFile + ".bak-20070905-143015"});
        QCOMPARE(count(kept.front(), "TabErrLog"), 4);  // the row was written before the repair
        QVERIFY(!QFile::exists(tempFile()));

        QVERIFY(!Db::CheckIntegrity(fx.dbFile));
        Db::Session s;
        auto log = s.query("SELECT SubName, ErrNo FROM TabErrLog ORDER BY rowid");
        QCOMPARE(log->size(), size_t(4));
        QCOMPARE(log->back().text("SubName"), QString("ModCut: RetDataCut"));
        QVERIFY(Db::IsDamage(log->back().value("ErrNo").toLongLong()));
        const int docs = count(fx.dbFile, "TabMain");
        QVERIFY2(docs >= 280 && docs < 300, qPrintable(QString::number(docs)));
        QCOMPARE(dlg.messages(), QStringList{QString("The database %1 was damaged and has been repaired. The damaged file "
                                                     "is kept as %2. Could not be recovered: %3 of 300 rows of TabMain.")
                                                 .arg(fx.dbFile, kept.front())
                                                 .arg(300 - docs)});
        QCOMPARE(dlg.shown.front().style, int(Dlg::vbExclamation));
        QCOMPARE(count(fx.dbFile, "TabLogin"), 3);
        // The rebuilt file has the real schema with its unique keys and order of rows.
        QVERIFY(!s.exec("INSERT INTO TabMain (SerialNo) VALUES ('r1')"));
        QCOMPARE(s.scalar("SELECT SerialNo FROM TabMain ORDER BY rowid")->toString(), QString("R1"));
    }

    // The repaired file is no more readable than the file it was: its mode and group stay,
    // whether the copy was made whole (VACUUM INTO) or row by row from a damaged file.
    void repairKeepsModeAndGroup_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("damaged");
        QTest::newRow("0600, whole copy") << 0600 << false;
        QTest::newRow("0660, whole copy") << 0660 << false;
        QTest::newRow("0600, salvaged rows") << 0600 << true;
        QTest::newRow("0660, salvaged rows") << 0660 << true;
    }
    void repairKeepsModeAndGroup() {
        SQLITE_ONLY("the file repair");
        QFETCH(int, mode);
        QFETCH(bool, damaged);
        Fixture fx;
        Clock::SetFixed(kNow);
        if (damaged) damage(fx, 300, 200);
        const QByteArray file = QFile::encodeName(fx.dbFile);
        // A group of the archive's users: one the test user may give (any, for root).
        gid_t group = ::getegid();
        gid_t groups[64];
        const int n = ::getgroups(64, groups);
        if (::geteuid() == 0) group = 4242;
        else if (n > 0) group = groups[n - 1];
        QCOMPARE(::chown(file.constData(), uid_t(-1), group), 0);
        QCOMPARE(::chmod(file.constData(), mode_t(mode)), 0);
        const mode_t oldMask = ::umask(022);
        const bool repaired = ModErrLog::RepairDatabase();
        ::umask(oldMask);
        QVERIFY(repaired);
        QCOMPARE(backups(fx).size(), 1);
        struct stat st {};
        QCOMPARE(::stat(file.constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), mode);
        QCOMPARE(st.st_gid, group);
        QVERIFY(!Db::CheckIntegrity(fx.dbFile));
        // The backup holds the same rows: no more readable than the file either.
        QCOMPARE(::stat(QFile::encodeName(backups(fx).front()).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), mode);
        QCOMPARE(st.st_gid, group);
    }

    // A failure of a healthy file's operation may still report damage: the repair then keeps
    // every row.
    void healthyFileKeepsEverything() {
        SQLITE_ONLY("the file repair");
        Fixture fx;
        {
            Db::Session s;
            for (int i = 1; i <= 5; ++i)
                QVERIFY(s.exec("INSERT INTO TabTV (tvid, tExt, Rec) VALUES (?, 'x', 0)", {QString("C0%1").arg(i)}));
        }
        writeFile(tempFile(), "left over from an earlier repair");
        TestDialogs dlg;
        dlg.answer(Dlg::vbOK);
        QVERIFY(ModErrLog::CheckDatabase(11, "database disk image is malformed", "ModTree: FormTree"));
        QVERIFY2(dlg.messages().value(0).endsWith("Every row was recovered."), qPrintable(dlg.messages().join('|')));
        QVERIFY(!QFile::exists(tempFile()));
        QCOMPARE(count(fx.dbFile, "TabTV"), 5);
        QCOMPARE(count(fx.dbFile, "TabErrLog"), 1);
        QCOMPARE(backups(fx).size(), 1);
        QVERIFY(ModErrLog::RepairDatabase());  // a second repair keeps the first backup
        QCOMPARE(backups(fx).size(), 2);
        QCOMPARE(count(fx.dbFile, "TabTV"), 5);
    }

    // Nothing is ever deleted when the repair cannot work.
    void repairThatCannotRunTouchesNothing() {
        SQLITE_ONLY("the file repair");
        Fixture fx;
        const QByteArray healthy = readFile(fx.dbFile);

        // Somebody else is writing: no exclusive access.
        Db::SetBusyTimeout(0);
        Db::Session other;
        bool repaired = true;
        QVERIFY(!other.transaction([&] {
            other.exec("INSERT INTO TabTV (tvid, tExt, Rec) VALUES ('C01', 'x', 0)");
            repaired = ModErrLog::RepairDatabase();
            return false;
        }));
        QVERIFY(!repaired);
        QCOMPARE(readFile(fx.dbFile), healthy);
        QVERIFY(backups(fx).isEmpty());

        // The first page is garbage: nothing can be read, so nothing is replaced.
        QByteArray garbage = healthy;
        garbage.replace(0, 4096, QByteArray(4096, 'G'));
        writeFile(fx.dbFile, garbage);
        QVERIFY(!ModErrLog::CheckDatabase(26, "file is not a database", "LblEnter: FrmLogin"));
        QCOMPARE(readFile(fx.dbFile), garbage);
        QVERIFY(backups(fx).isEmpty());

        // The file is gone and a copy lies beside it: that copy may be all there is.
        QVERIFY(QFile::remove(fx.dbFile));
        writeFile(tempFile(), healthy);
        QVERIFY(!ModErrLog::RepairDatabase());
        QCOMPARE(readFile(tempFile()), healthy);
        QVERIFY(!QFile::exists(fx.dbFile));
    }

    // A failure at any step of the repair leaves the damaged file or a checked repaired one in
    // place, the backup intact, and the next repair succeeds whatever was left over.
    void failureAtEachStep() {
        SQLITE_ONLY("the file repair");
        Fixture fx;
        Clock::SetFixed(kNow);
        const QByteArray damaged = damage(fx, 24, 1000);
        QDir dir(QFileInfo(fx.dbFile).absolutePath());
        int steps = 0;
        for (int n = 1;; ++n) {
            for (const QString& f : dir.entryList(QDir::Files))
                QVERIFY(dir.remove(f));
            writeFile(fx.dbFile, damaged);
            Db::InjectFault({n, {}, 5, "injected"});
            const bool ok = ModErrLog::RepairDatabase();
            const bool fired = Db::FaultFired();
            Db::ClearFault();
            if (!fired) {
                QVERIFY(ok);
                steps = n - 1;
                break;
            }
            QVERIFY2(QFile::exists(fx.dbFile), qPrintable(QString("step %1").arg(n)));
            const bool untouched = readFile(fx.dbFile) == damaged;
            QVERIFY2(untouched != ok, qPrintable(QString("step %1").arg(n)));
            QVERIFY2(untouched || !Db::CheckIntegrity(fx.dbFile), qPrintable(QString("step %1").arg(n)));
            for (const QString& b : backups(fx))
                QCOMPARE(readFile(b), damaged);
            QVERIFY2(ModErrLog::RepairDatabase(), qPrintable(QString("step %1 then again").arg(n)));
            QVERIFY(!Db::CheckIntegrity(fx.dbFile));
            QCOMPARE(count(fx.dbFile, "TabErrLog"), 3);
            QVERIFY(!QFile::exists(tempFile()));
        }
        QVERIFY2(steps > 20, qPrintable(QString::number(steps)));  // every step was reached
    }
};

QTEST_MAIN(ModErrLogTest)
#include "ModErrLog_test.moc"
