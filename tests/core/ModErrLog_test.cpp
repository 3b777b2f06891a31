#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <memory>
#include <thread>
#include <vector>

#include "Fixture.h"
#include "Records.h"
#include "TestDialogs.h"
#include "core/ArchiveCare.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "core/Schema.h"
#include "platform/system/Clock.h"
#include "platform/db/Db.h"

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

// Fills the database with documents (each with its tree row and, when mediaDir is given, one
// media file in it), users and log rows, then writes garbage over one page of `object` (a
// TabMain page by default). Returns the damaged file's bytes.
QByteArray damage(const Fixture& fx, int docs, int titleSize, const QString& object = "TabMain",
                  const QString& mediaDir = QString()) {
    {
        Db::Session s;
        const bool filled = s.transaction([&] {
            for (int i = 1; i <= docs; ++i) {
                const QString serial = QString("R%1").arg(i), position = QString("%1").arg(i, 8, 10, QChar('0'));
                if (!s.exec("INSERT INTO TabMain (SerialNo, Title, CatId, TvIdx) VALUES (?, ?, 'C01', ?)",
                            {serial, QString(titleSize, QChar('A' + i % 26)), position}) ||
                    !s.exec("INSERT INTO TabTV (tvid, tExt, Rec) VALUES (?, ?, 1)", {"C01" + position, serial}))
                    return false;
                if (mediaDir.isEmpty()) continue;
                writeFile(mediaDir + serial + ".txt", serial.toUtf8());
                if (!s.exec("INSERT INTO TabSerialNo (SerialNo, tIndex, FileWithExt, Folder, MediaiD) VALUES (?, '1', ?, 1, '04')",
                            {serial, serial + ".txt"}))
                    return false;
            }
            for (int i = 1; i <= 3; ++i)
                if (!s.exec("INSERT INTO TabErrLog (ErrNo, ErrDesc, SubName, Terminal) VALUES (?, 'old', 'X', 'W')", {i}) ||
                    !s.exec("INSERT INTO TabLogin (SysId, Name, login) VALUES (?, 'N', ?)", {i, QString("u%1").arg(i)}))
                    return false;
            return true;
        });
        if (!filled)
            qFatal("cannot fill the database: %s", qPrintable(s.errorText()));
    }
    return damageLeafPage(fx.dbFile, object);
}

// Gives file a group of the archive's users (one the test user may give; any, for root) and
// mode; false when it cannot.
bool shareWithGroup(const QString& file, int mode, gid_t& group) {
    group = ::getegid();
    gid_t groups[64];
    const int n = ::getgroups(64, groups);
    if (::geteuid() == 0) group = 4242;
    else if (n > 0) group = groups[n - 1];
    const QByteArray name = QFile::encodeName(file);
    return ::chown(name.constData(), uid_t(-1), group) == 0 && ::chmod(name.constData(), mode_t(mode)) == 0;
}

QStringList logTags() {
    QStringList tags;
    for (const Db::Row& r : *Db::Session().query("SELECT SubName FROM TabErrLog ORDER BY rowid")) tags << r.text("SubName");
    return tags;
}

// Message boxes a workstation of oneRepairForManyWorkstations shows, each answered OK.
class Recorder final : public Dlg::Provider {
public:
    Recorder() { Dlg::setProvider(this); }
    ~Recorder() override { Dlg::setProvider(nullptr); }
    QStringList texts;
    int msgBox(const QString& prompt, int, const QString&) override {
        texts << prompt;
        return Dlg::vbOK;
    }
    bool inputBox(const QString&, const QString&, const QString&, QString&) override { return false; }
    Dlg::FileAnswer openFile(const QString&, const QString&, int, const QString&) override { return {}; }
    Dlg::FileAnswer saveFile(const QString&, const QString&, int, const QString&) override { return {}; }
    QString pickFolder(const QString&, const QString&) override { return {}; }
};

constexpr int Workstations = 3;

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

    // A damaged page of TabMain: the repair copies what can be read into a fresh file and keeps
    // the damaged one, exactly as it was found, as the backup; its own row and then the
    // failure's go into the repaired file. The user is told where the damaged file is, how many
    // rows were lost and which documents lost their record; their media rows and files stay.
    void damagedDatabaseIsRepaired() {
        SQLITE_ONLY("the file repair");
        Fixture fx;
        TestDialogs dlg;
        Clock::SetFixed(kNow);
        const QByteArray damaged = damage(fx, 300, 200, "TabMain", fx.mediaDir);
        dlg.answer(Dlg::vbOK);
        qint64 met = 0;
        {
            Db::Session s;
            QVERIFY(!s.query("SELECT * FROM TabMain ORDER BY rowid"));
            QVERIFY(Db::IsDamage(s.errorNumber()));
            met = s.errorNumber();
            QVERIFY(ModErrLog::CheckDatabase(s, "ModCut: RetDataCut"));
        }
        const QStringList kept = backups(fx);
        QCOMPARE(kept, QStringList{fx.dbFile + ".bak-20070905-143015"});
        QVERIFY(readFile(kept.front()) == damaged);
        QVERIFY(!QFile::exists(tempFile()));

        QVERIFY(!Db::CheckIntegrity(fx.dbFile));
        const int docs = count(fx.dbFile, "TabMain");
        QVERIFY2(docs >= 270 && docs < 300, qPrintable(QString::number(docs)));
        QStringList lost;
        for (int i = 1; i <= 300; ++i)
            if (!sqlValue("SELECT COUNT(*) FROM TabMain WHERE SerialNo = ?", {QString("R%1").arg(i)}).toInt())
                lost << QString("R%1").arg(i);
        QCOMPARE(lost.size(), 300 - docs);
        const QString told = QString("The database %1 was damaged and has been repaired. The damaged file is kept as %2. "
                                     "Could not be recovered: %3 of 300 rows of TabMain. The record of these documents "
                                     "was lost; their media are kept: ")
                                 .arg(fx.dbFile, kept.front())
                                 .arg(300 - docs);
        const QString named = lost.size() <= 20 ? lost.join(", ")
                                                : QStringList(lost.mid(0, 20)).join(", ") +
                                                      QString(" and %1 more (the error log names them all)").arg(lost.size() - 20);
        QCOMPARE(dlg.messages(), QStringList{told + named + "."});
        QCOMPARE(dlg.shown.front().style, int(Dlg::vbExclamation));
        auto log = Db::Session().query("SELECT SubName, ErrNo, ErrDesc FROM TabErrLog ORDER BY rowid");
        QCOMPARE(logTags(), (QStringList{"X", "X", "X", "RepairDatabase", "ModCut: RetDataCut"}));
        QCOMPARE((*log)[3].text("ErrDesc"), told + lost.join(", ") + ".");
        for (size_t i = 3; i < 5; ++i) QCOMPARE((*log)[i].value("ErrNo").toLongLong(), met);
        for (const QString& serial : lost) {
            QCOMPARE(sqlValue("SELECT FileWithExt FROM TabSerialNo WHERE SerialNo = ?", {serial}).toString(), serial + ".txt");
            QCOMPARE(readFile(fx.mediaDir + serial + ".txt"), serial.toUtf8());
        }
        QCOMPARE(count(fx.dbFile, "TabLogin"), 3);
        // The rebuilt file has the real schema with its unique keys and order of rows.
        Db::Session s;
        QVERIFY(!s.exec("INSERT INTO TabMain (SerialNo) VALUES ('r1')"));
        QCOMPARE(s.scalar("SELECT SerialNo FROM TabMain ORDER BY rowid")->toString(), QString("R1"));
    }

    // Workstations, each a process of its own, meet one damaged page together: one repairs it
    // and tells its user; the others find the file rebuilt once they hold its lock, check and
    // repair nothing, keep no backup, and tell their users that it was repaired and to try
    // again. The one backup is the file as found.
    void oneRepairForManyWorkstations() {
        SQLITE_ONLY("the file repair");
        Fixture fx;
        const QByteArray damaged = damage(fx, 300, 200);
        std::vector<std::unique_ptr<QProcess>> workstations;
        for (int w = 1; w <= Workstations; ++w) {
            workstations.push_back(startThisProgram("damagedPageMet", {"QV_SHARED_DB=" + fx.dbFile,
                                                                       QString("QV_MET=%1/met/%2").arg(fx.home).arg(w),
                                                                       QString("QV_TOLD=%1/told-%2").arg(fx.home).arg(w)}));
            QVERIFY(workstations.back()->waitForStarted());
        }
        for (auto& p : workstations) {
            QVERIFY(p->waitForFinished(240000));
            QCOMPARE(p->exitCode(), 0);
        }
        QCOMPARE(backups(fx).size(), 1);
        QVERIFY(readFile(backups(fx).front()) == damaged);
        QStringList told;
        for (int w = 1; w <= Workstations; ++w) told << QString::fromUtf8(readFile(QString("%1/told-%2").arg(fx.home).arg(w)));
        QCOMPARE(told.filter("logged\n").size(), Workstations);
        QCOMPARE(told.filter("was damaged and has been repaired. The damaged file is kept as").size(), 1);
        QCOMPARE(told.filter(QRegularExpression("^logged\nThe database .* was damaged and has been repaired by another "
                                                "workstation\\. Please try again\\.$")).size(),
                 Workstations - 1);
        QVERIFY(!Db::CheckIntegrity(fx.dbFile));
        QCOMPARE(logTags().count("RepairDatabase"), 1);
        QCOMPARE(logTags().count("ModCut: RetDataCut"), Workstations);
    }
    // One workstation of oneRepairForManyWorkstations: it meets the damage, waits until every
    // other has met it too, then logs it; it writes what it was told.
    void damagedPageMet() {
        if (qEnvironmentVariableIsEmpty("QV_MET")) QSKIP("run by oneRepairForManyWorkstations");
        Fixture fx(false);
        const QFileInfo shared(qEnvironmentVariable("QV_SHARED_DB"));
        Fixture::connectTo(shared.absoluteFilePath());
        ModHeader::ServerDBPath = shared.absolutePath() + "/";
        ModHeader::DBInit = shared.fileName();
        // Another's repair is waited for, however long a loaded machine takes over it.
        Db::SetBusyTimeout(200000);
        Recorder shown;
        Db::Error met;
        {
            Db::Session s;
            QVERIFY(!s.query("SELECT * FROM TabMain ORDER BY rowid"));
            met = s.error();
        }
        QVERIFY(Db::IsDamage(met.number));
        const QString metFile = qEnvironmentVariable("QV_MET");
        writeFile(metFile, "met");
        QDeadlineTimer deadline(200000);
        while (QDir(QFileInfo(metFile).absolutePath()).entryList(QDir::Files).size() < Workstations && !deadline.hasExpired())
            QTest::qSleep(10);
        const bool logged = ModErrLog::CheckDatabase(met.number, met.text, "ModCut: RetDataCut");
        writeFile(qEnvironmentVariable("QV_TOLD"), ((logged ? "logged\n" : "failed\n") + shown.texts.join("\n")).toUtf8());
    }

    // A workstation that met the damage and comes to repair it after another has: it checks
    // nothing, keeps no backup, logs its failure into the repaired file and tells its user the
    // file was repaired and to try again. The other is a connection of its own on another thread
    // that met the same damage and repaired it, or a sound file renamed over the damaged one.
    void damageRepairedMeanwhile_data() {
        QTest::addColumn<bool>("renamedOver");
        QTest::newRow("repaired by another") << false;
        QTest::newRow("replaced by a sound file") << true;
    }
    void damageRepairedMeanwhile() {
        SQLITE_ONLY("the file repair");
        QFETCH(bool, renamedOver);
        Fixture fx;
        TestDialogs dlg;
        Clock::SetFixed(kNow);
        damage(fx, 300, 200);
        const auto meet = [] {
            Db::Session s;
            if (s.query("SELECT * FROM TabMain ORDER BY rowid")) return Db::Error{};
            return s.error();
        };
        const Db::Error met = meet();
        QVERIFY(Db::IsDamage(met.number));
        if (renamedOver) {
            const QString sound = fx.home + "/sound.db";
            QVERIFY(Schema::Create(sound));
            QVERIFY(::rename(QFile::encodeName(sound).constData(), QFile::encodeName(fx.dbFile).constData()) == 0);
        } else {
            std::thread other([&] {
                const Db::Error otherMet = meet();
                QString told;
                if (Db::IsDamage(otherMet.number) && ModErrLog::RepairDatabase(&told, otherMet.number)) writeFile(fx.home + "/told", told.toUtf8());
            });
            other.join();
            QVERIFY(readFile(fx.home + "/told").contains("was damaged and has been repaired"));
        }
        const QStringList kept = backups(fx);
        int checks = 0;
        Db::Fault counted;
        counted.containing = "integrity_check";
        counted.times = 100;
        counted.run = [&] { ++checks; };
        Db::InjectFault(counted);
        dlg.answer(Dlg::vbOK);
        QVERIFY(ModErrLog::CheckDatabase(met.number, met.text, "ModCut: RetDataCut"));
        Db::ClearFault();
        QCOMPARE(checks, 0);
        QCOMPARE(dlg.messages(), QStringList{"The database " + fx.dbFile +
                                             " was damaged and has been repaired by another workstation. Please try again."});
        QCOMPARE(dlg.shown.front().style, int(Dlg::vbExclamation));
        QCOMPARE(backups(fx), kept);
        QVERIFY(!QFile::exists(tempFile()));
        QCOMPARE(logTags().count("ModCut: RetDataCut"), 1);
        QCOMPARE(logTags().count("RepairDatabase"), renamedOver ? 0 : 1);
        QVERIFY(!Db::CheckIntegrity(fx.dbFile));
    }

    // Rows another workstation commits into the damaged file after the damage was met (its
    // other tables still take writes) do not pass for a repair: the file is still repaired, and
    // the other's row is kept.
    void commitsSinceTheDamageAreNoRepair() {
        SQLITE_ONLY("the file repair");
        Fixture fx;
        TestDialogs dlg;
        Clock::SetFixed(kNow);
        damage(fx, 300, 200);
        Db::Error met;
        {
            Db::Session s;
            QVERIFY(!s.query("SELECT * FROM TabMain ORDER BY rowid"));
            met = s.error();
        }
        QVERIFY(Db::IsDamage(met.number));
        std::thread([&] {
            Db::Session other;
            other.exec("INSERT INTO TabLogin (SysId, Name, login) VALUES ('9', 'N', 'u9')");
        }).join();
        QCOMPARE(count(fx.dbFile, "TabLogin"), 4);
        dlg.answer(Dlg::vbOK);
        QVERIFY(ModErrLog::CheckDatabase(met.number, met.text, "ModCut: RetDataCut"));
        QVERIFY2(dlg.messages().value(0).contains("was damaged and has been repaired. The damaged file is kept as"),
                 qPrintable(dlg.messages().join('|')));
        QCOMPARE(backups(fx).size(), 1);
        QCOMPARE(count(fx.dbFile, "TabLogin"), 4);
        QVERIFY(!Db::CheckIntegrity(fx.dbFile));
    }

    // A repair checks the file once: the damage met is not checked again under the lock, only
    // the rebuilt copy is. Asked to repair without a damage met, the file is checked first. The
    // marker stands before any check, with the database file's group and mode whatever the
    // umask, so the other users of a group-shared archive are told of the repair.
    void oneCheckWithTheMarkerStanding_data() {
        QTest::addColumn<bool>("met");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("checks");
        QTest::newRow("damage met, 0660") << true << 0660 << 1;
        QTest::newRow("damage met, 0600") << true << 0600 << 1;
        QTest::newRow("asked without a damage met, 0640") << false << 0640 << 2;
    }
    void oneCheckWithTheMarkerStanding() {
        SQLITE_ONLY("the file repair");
        QFETCH(bool, met);
        QFETCH(int, mode);
        QFETCH(int, checks);
        Fixture fx;
        TestDialogs dlg;
        Clock::SetFixed(kNow);
        damage(fx, 3000, 20, "TabMain_SerialNo");   // an index: the whole copy is made
        const QByteArray marker = QFile::encodeName(fx.dbFile + ".repairing");
        gid_t group = 0;
        QVERIFY(shareWithGroup(fx.dbFile, mode, group));
        Db::Error found{11, "database disk image is malformed"};
        if (met) {
            Db::Session s;
            QVERIFY(!s.query("SELECT SerialNo FROM TabMain WHERE SerialNo > 'R' ORDER BY SerialNo"));
            found = s.error();
            QVERIFY(Db::IsDamage(found.number));
        }
        struct Seen {
            bool running = false;
            int mode = -1;
            gid_t group = 0;
        };
        std::vector<Seen> seen;
        Db::Fault atCheck;
        atCheck.containing = "integrity_check";
        atCheck.times = 100;
        atCheck.run = [&] {
            Seen now;
            struct stat st {};
            now.running = Db::RepairRunning(fx.dbFile);
            if (::stat(marker.constData(), &st) == 0) {
                now.mode = int(st.st_mode & 07777);
                now.group = st.st_gid;
            }
            seen.push_back(now);
        };
        Db::InjectFault(atCheck);
        dlg.answer(Dlg::vbOK);
        const mode_t oldMask = ::umask(077);
        const bool logged = ModErrLog::CheckDatabase(found.number, found.text, "ModCut: RetDataCut");
        ::umask(oldMask);
        Db::ClearFault();
        QVERIFY(logged);
        QVERIFY2(dlg.messages().value(0).endsWith("Every row was recovered."), qPrintable(dlg.messages().join('|')));
        QCOMPARE(int(seen.size()), checks);
        for (const Seen& at : seen) {
            QVERIFY(at.running);
            QCOMPARE(at.mode, mode & 0666);
            QCOMPARE(at.group, group);
        }
        QVERIFY(!QFile::exists(QFile::decodeName(marker)));
        QVERIFY(!Db::RepairRunning(fx.dbFile));
        QCOMPARE(backups(fx).size(), 1);
        QVERIFY(!Db::CheckIntegrity(fx.dbFile));
    }

    // The repaired file is no more readable than the file it was: its mode and group stay,
    // whether the copy was made whole (VACUUM INTO: a file the check took for damaged) or row by
    // row from a damaged table.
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
        else Db::InjectFault({0, "PRAGMA main.integrity_check", 11, "found damaged"});
        const QByteArray file = QFile::encodeName(fx.dbFile);
        gid_t group = 0;
        QVERIFY(shareWithGroup(fx.dbFile, mode, group));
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

    // A file that checks sound once the repair holds its lock (another workstation repaired it
    // meanwhile) is left as it is: nothing rebuilt, no backup, nothing told, the failure logged.
    // Rebuilt anyway (the check made to find damage), it keeps every row, and each rebuild keeps
    // a backup of its own.
    void soundFileIsLeftAlone() {
        SQLITE_ONLY("the file repair");
        Fixture fx;
        Clock::SetFixed(kNow);
        {
            Db::Session s;
            for (int i = 1; i <= 5; ++i)
                QVERIFY(s.exec("INSERT INTO TabTV (tvid, tExt, Rec) VALUES (?, 'x', 0)", {QString("C0%1").arg(i)}));
        }
        TestDialogs dlg;
        QVERIFY(ModErrLog::CheckDatabase(11, "database disk image is malformed", "ModTree: FormTree"));
        QVERIFY(backups(fx).isEmpty());
        QCOMPARE(logTags(), QStringList{"ModTree: FormTree"});
        QCOMPARE(count(fx.dbFile, "TabTV"), 5);

        writeFile(tempFile(), "left over from an earlier repair");
        Db::InjectFault({0, "PRAGMA main.integrity_check", 11, "found damaged", 2});
        dlg.answer(Dlg::vbOK);
        QVERIFY(ModErrLog::CheckDatabase(11, "database disk image is malformed", "ModTree: FormTree"));
        QVERIFY2(dlg.messages().value(0).endsWith("Every row was recovered."), qPrintable(dlg.messages().join('|')));
        QVERIFY(!QFile::exists(tempFile()));
        QCOMPARE(count(fx.dbFile, "TabTV"), 5);
        QCOMPARE(backups(fx).size(), 1);
        QVERIFY(ModErrLog::RepairDatabase());
        QCOMPARE(backups(fx), (QStringList{fx.dbFile + ".bak-20070905-143015", fx.dbFile + ".bak-20070905-143015-2"}));
        QCOMPARE(count(fx.dbFile, "TabTV"), 5);
        QCOMPARE(logTags(), (QStringList{"ModTree: FormTree", "RepairDatabase", "ModTree: FormTree", "RepairDatabase"}));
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

    // The repair's account is in the file the moment the repaired copy is written back: a
    // process killed right after the write-back (before anything else runs) leaves a file that
    // says what the repair did. The file is copied as it stands at that moment.
    void theAccountLandsWithTheWriteBack() {
        SQLITE_ONLY("the file repair");
        Fixture fx;
        Clock::SetFixed(kNow);
        damage(fx, 24, 1000);
        const QString atWriteBack = fx.home + "/at-write-back.db";
        Db::Fault snapshot;
        snapshot.containing = "FILE discard";
        snapshot.run = [&] { QFile::copy(fx.dbFile, atWriteBack); };
        Db::InjectFault(snapshot);
        QString told;
        QVERIFY(ModErrLog::RepairDatabase(&told, 11));
        QVERIFY(Db::FaultFired());
        Db::ClearFault();
        QVERIFY(!Db::CheckIntegrity(atWriteBack));
        Db::Session s(atWriteBack);
        const auto rows = s.query("SELECT ErrNo, ErrDesc FROM TabErrLog WHERE SubName = 'RepairDatabase'");
        QVERIFY(rows);
        QCOMPARE(rows->size(), size_t(1));
        QCOMPARE(rows->front().value("ErrNo").toLongLong(), 11);
        // The row names the backup by the name it has once the repair is done.
        QCOMPARE(rows->front().text("ErrDesc"), told);
        QVERIFY2(told.contains("The damaged file is kept as " + backups(fx).value(0) + "."), qPrintable(told));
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
            // The old rows, and the account of the one repair that ran (unless its own write failed).
            const QStringList tags = logTags();
            QVERIFY2(tags.count("X") == 3 && tags.size() - 3 == tags.count("RepairDatabase") && tags.size() <= 4,
                     qPrintable(tags.join('|')));
            // A copy whose discard failed after the write-back is cleared by the next start.
            ArchiveCare::CleanDeadRepair();
            QVERIFY(!QFile::exists(tempFile()));
        }
        QVERIFY2(steps > 20, qPrintable(QString::number(steps)));  // every step was reached
    }
};

QTEST_MAIN(ModErrLogTest)
#include "ModErrLog_test.moc"
