// The archive on a database server, as several workstations use it: the first start on an empty
// database, starts that cannot connect, and a user's work seen from another program.
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "EntryKit.h"
#include "app/FirstRun.h"
#include "core/FrmLogin.h"
#include "core/ModSetup.h"
#include "platform/system/Cipher.h"
#include "platform/system/Process.h"
#include "records/Keys.h"
#include "records/PendingFiles.h"

using namespace EntryKit;

namespace {

#define SERVER_ONLY()                                                  \
    do {                                                               \
        if (!Fixture::onServer()) QSKIP("a database server only");     \
    } while (false)

// A new, empty database on the test server (made again when it exists).
QString emptyDatabase(const QString& tag) {
    const QString name = QStringLiteral("qvt_%1_%2").arg(QCoreApplication::applicationPid()).arg(tag);
    Fixture::serverExec("postgres", QString("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    if (!Fixture::serverExec("postgres", QString("CREATE DATABASE %1").arg(name)))
        QTest::qFail("cannot make an empty database", __FILE__, __LINE__);
    return name;
}

// The settings of program folder home for a server database.
QString serverSettings(const QString& home, const QString& host, const QString& database, const QString& user,
                       const QString& password) {
    QString text = FirstRun::SettingsText(home, "TESTWKS");
    text.replace("PWD=KUDO\n", "PWD=" + password + "\n");
    return text + QString("DBDriver=POSTGRES\nDBHost=%1\nDBPort=\nDBName=%2\nDBUser=%3\n").arg(host, database, user);
}

// Both programs wait until both have arrived, then set the database up.
QString prepareAtBarrier(const QString& database, const QString& barrier, const QString& me) {
    writeFile(barrier + "/" + me, "ready");
    QDeadlineTimer deadline(60000);
    while (QDir(barrier).entryList(QDir::Files).size() < 2 && !deadline.hasExpired()) QTest::qWait(5);
    QString password, message;
    switch (FirstRun::PrepareServer(Fixture::serverTarget(database), password, message)) {
    case FirstRun::Result::Created: return "created";
    case FirstRun::Result::AlreadySetUp: return "found";
    case FirstRun::Result::ServerWorkstation: return "workstation";
    case FirstRun::Result::Failed: return "failed: " + message;
    }
    return QString();
}

// A connection of the test's own to the test server as the owner role, for any thread (each
// thread its own name); the statements are the test's, never the program's.
class OwnerLink {
public:
    OwnerLink(const QString& connection, const QString& database, const QString& application = "qv-test")
        : name(connection) {
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", name);
        db.setHostName(qEnvironmentVariable("QV_TEST_PGHOST"));
        db.setUserName(qEnvironmentVariable("QV_TEST_PGUSER", "qvtest"));
        db.setDatabaseName(database);
        db.setConnectOptions("application_name=" + application);
        db.open();
    }
    ~OwnerLink() {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    // The first value of the first row; invalid when there is none or the statement failed.
    QVariant value(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(name, false));
        return q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }
private:
    QString name;
};

// The server holds every commit of a connection with synchronous_commit on until a standby that
// does not exist confirms it: true once a probe commit is seen waiting (it is then let go).
bool commitsHeld(const QString& database) {
    OwnerLink watch("qv-test-probe-watch", "postgres");
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        std::atomic<bool> done{false};
        std::thread probe([&] {
            OwnerLink link("qv-test-probe", database, "qv-probe");
            link.value("SET synchronous_commit = on");
            link.value("CREATE TEMP TABLE qv_probe (n INTEGER)");   // a commit that wrote something
            done = true;
        });
        bool held = false;
        while (!done) {
            const QVariant pid =
                watch.value("SELECT pid FROM pg_stat_activity WHERE application_name = 'qv-probe' AND wait_event = 'SyncRep'");
            if (pid.isValid()) {
                held = true;
                watch.value("SELECT pg_cancel_backend(" + pid.toString() + ")");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        probe.join();
        if (held) return true;
    }
    return false;
}

}  // namespace

class ServerArchiveTest : public QObject {
    Q_OBJECT
private slots:
    // Two workstations starting together on an empty server database: one sets it up, the other
    // finds it set up; one administrator.
    void twoStartsSetUpOnce() {
        Fixture fx;
        SERVER_ONLY();
        const QString fresh = emptyDatabase("twostarts");
        const QString barrier = fx.home + "/barrier";
        const auto other = startThisProgram("otherStart", {"QV_FRESH_DB=" + fresh, "QV_BARRIER=" + barrier,
                                                           "QV_RESULT=" + fx.home + "/other.txt"});
        QVERIFY(other->waitForStarted());
        const QString mine = prepareAtBarrier(fresh, barrier, "A");
        QVERIFY(other->waitForFinished(120000));
        QCOMPARE(other->exitCode(), 0);
        const QString theirs = QString::fromUtf8(readFile(fx.home + "/other.txt"));
        QStringList both{mine, theirs};
        both.sort();
        QCOMPARE(both, (QStringList{"created", "found"}));
        Db::Session s(Fixture::serverTarget(fresh));
        QCOMPARE(s.scalar("SELECT COUNT(*) FROM TabLogin WHERE Level = '1'")->toInt(), 1);
    }
    void otherStart() {
        if (qEnvironmentVariableIsEmpty("QV_FRESH_DB")) QSKIP("run by twoStartsSetUpOnce");
        Fixture fx(false);
        writeFile(qEnvironmentVariable("QV_RESULT"),
                  prepareAtBarrier(qEnvironmentVariable("QV_FRESH_DB"), qEnvironmentVariable("QV_BARRIER"), "B").toUtf8());
    }

    // The program stops with a message naming the server and its reason, and exit code 1, when
    // it cannot connect; the password appears nowhere.
    void refusedStarts_data() {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no server there") << false << "No such file or directory";
        QTest::newRow("wrong password") << true << "password authentication failed";
    }
    void refusedStarts() {
        QFETCH(bool, reachable);
        QFETCH(QString, reason);
        Fixture fx;
        SERVER_ONLY();
        const QString secret = "Wr0ng-S3cret";
        // A role that needs its password (the owner role the tests use needs none).
        Fixture::serverExec("postgres", "DROP ROLE IF EXISTS qv_clerk");
        QVERIFY(Fixture::serverExec("postgres", "CREATE ROLE qv_clerk LOGIN PASSWORD 'R1ght-one'"));
        const QString host = reachable ? qEnvironmentVariable("QV_TEST_PGHOST") : fx.home + "/no-server";
        const QString home = fx.home + "/station";
        writeFile(home + "/QV.ini", serverSettings(home, host, fx.serverDatabase, "qv_clerk", secret).toUtf8());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(QV_PROGRAM, {"--home", home});
        QVERIFY(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(out.contains("Cannot connect to the database server " + host + " port 5432"), qPrintable(out));
        QVERIFY2(out.contains(reason), qPrintable(out));
        QVERIFY2(!out.contains(secret), qPrintable(out));
        QCOMPARE(sqlCount("TabErrLog"), 0);
    }

    // A new program folder holding only the server's lines: the first start completes the
    // workstation, sets the server database up, prints one password and makes no database file.
    void aServerWorkstationFromItsServerLines() {
        Fixture fx;
        SERVER_ONLY();
        const QString fresh = emptyDatabase("station");
        const QString home = fx.home + "/new-station";
        writeFile(home + "/QV.ini", QString("[SYSTEM]\nDBDriver=POSTGRES\nDBHost=%1\nDBName=%2\nDBUser=%3\nPWD=\n")
                                        .arg(qEnvironmentVariable("QV_TEST_PGHOST"), fresh,
                                             qEnvironmentVariable("QV_TEST_PGUSER", "qvtest"))
                                        .toUtf8());
        const QString out = runProgram(home, "shown this once").output;
        QCOMPARE(out.count("Log in as \"admin\""), 1);
        QVERIFY2(out.contains("set up a workstation of the server archive"), qPrintable(out));
        QStringList files;
        for (QDirIterator it(home, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) files << it.next();
        for (const QString& f : files) QVERIFY2(!f.endsWith(".db"), qPrintable(f));
        QVERIFY(!QFileInfo::exists(home + "/db"));
        QVERIFY(QFileInfo::exists(home + "/quorvane.key"));
        QVERIFY(QFileInfo::exists(home + "/pictures"));
        const QString ini = QString::fromUtf8(readFile(home + "/QV.ini"));
        QVERIFY(ini.contains("ServerImagePath=" + home + "/pictures/"));
        QVERIFY(ini.contains("KeyFile=" + home + "/quorvane.key"));
        QVERIFY(!ini.contains("DBInit"));
        Db::Session s(Fixture::serverTarget(fresh));
        QCOMPARE(s.scalar("SELECT COUNT(*) FROM TabLogin WHERE Level = '1'")->toInt(), 1);
    }

    // The server commits a filing but its answer never arrives: the commit waits for a standby
    // that does not exist, and the connection waiting there is ended by the server's
    // administrator. The user is told the truth (filed), every file a row names exists, and the
    // next start finds nothing that no row names.
    void commitWithoutAnswer() {
        Fixture fx;
        SERVER_ONLY();
        if (!sqlValue("SELECT rolsuper FROM pg_roles WHERE rolname = current_user").toBool())
            QSKIP("the test server's role cannot change the server's settings");
        TestDialogs dlg;
        TestModal modal;
        ready();
        Form<FrmMainData>();
        FrmNew& f = openNew();
        pick(f, dlg, modal, sourceFile(fx, "a.png"));
        pick(f, dlg, modal, sourceFile(fx, "b.png"));

        const auto release = qScopeGuard([] {
            Fixture::serverExec("postgres", "ALTER SYSTEM RESET synchronous_standby_names");
            Fixture::serverExec("postgres", "SELECT pg_reload_conf()");
        });
        // Commits of this database's connections wait for the standby; other tests' do not.
        QVERIFY(Fixture::serverExec("postgres", QString("ALTER DATABASE %1 SET synchronous_commit = on").arg(fx.serverDatabase)));
        QVERIFY(Fixture::serverExec("postgres", "ALTER SYSTEM SET synchronous_standby_names = 'qv_absent_standby'"));
        QVERIFY(Fixture::serverExec("postgres", "SELECT pg_reload_conf()"));
        QVERIFY(commitsHeld(fx.serverDatabase));
        Db::CloseIdleConnections();   // the save connects afresh, with the database's setting

        std::atomic<bool> ended{false};
        std::thread administrator([&] {
            OwnerLink link("qv-test-administrator", "postgres");
            QDeadlineTimer deadline(60000);
            while (!ended && !deadline.hasExpired()) {
                const QVariant pid = link.value(QString("SELECT pid FROM pg_stat_activity WHERE datname = '%1' AND "
                                                        "application_name = 'Quorvane' AND wait_event = 'SyncRep'")
                                                    .arg(fx.serverDatabase));
                if (pid.isValid()) ended = link.value("SELECT pg_terminate_backend(" + pid.toString() + ")").toBool();
                else std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // Commits go through again (the error log's too).
            link.value("ALTER SYSTEM RESET synchronous_standby_names");
            link.value("SELECT pg_reload_conf()");
        });
        dlg.expect(Saved);
        f.CmdSave_Click();
        administrator.join();
        QVERIFY(ended);

        QCOMPARE(sqlCount("TabMain"), 1);
        const auto rows = sqlRows("SELECT FileWithExt FROM TabSerialNo WHERE Folder = 1 ORDER BY FileWithExt");
        QCOMPARE(int(rows.size()), 2);
        QStringList named;
        for (const Db::Row& r : rows) named << r.text("FileWithExt");
        QCOMPARE(filesIn(fx.mediaDir), named);
        // The lost connection is in the error log for the administrator.
        QCOMPARE(sqlValue("SELECT SubName FROM TabErrLog").toString(), QString("CmdSave: FrmNew"));
        Forms::unloadAll();
        PendingFiles::Recover();   // the next start
        QCOMPARE(filesIn(fx.mediaDir), named);
        QVERIFY(!QFile::exists(PendingFiles::ListPath()));
    }

    // First start on an empty server database, the administrator logs in with the password it
    // printed, adds a category and files a document with two media in the media folder and one
    // with a media sealed in the database; another program sees all of it.
    void endToEnd() {
        Fixture fx;
        SERVER_ONLY();
        const QString fresh = emptyDatabase("e2e");
        writeFile(fx.home + "/QV.ini", serverSettings(fx.home, qEnvironmentVariable("QV_TEST_PGHOST"), fresh,
                                                      qEnvironmentVariable("QV_TEST_PGUSER", "qvtest"), "KUDO")
                                           .toUtf8());
        ModSetup::LoadSetup();
        QString password, message;
        QCOMPARE(FirstRun::PrepareServer(ModSetup::DatabaseTarget(), password, message), FirstRun::Result::Created);
        QVERIFY(!password.isEmpty());
        // The set-up notes the check value of the key the settings name.
        QCOMPARE(sqlValue("SELECT Value FROM TabSetting WHERE Name = 'KeyCheck'").toString(),
                 QString::fromLatin1(Cipher::KeyCheck(ModHeader::KeyFile).value().toHex()));
        sql("INSERT INTO TabSource (SourceId, Source, tDesc) VALUES ('L_09-00-00', 'LETTER', '')");

        QList<int> ended;
        Process::setHandler([&](int c) { ended << c; });
        TestDialogs dlg;
        TestModal modal;
        FrmLogin& login = Form<FrmLogin>();
        login.Text1->setText("admin");
        login.Text2->setText(password);
        const QString category = Keys::CategoryKey(Keys::RootKey, 1);
        modal.onShow<FrmMainData>([&](FrmMainData& m) {
            fixClock();
            ModHeader::CurNodeKey = Keys::RootKey;
            dlg.answerInput("LETTERS");
            m.MnuAddSubCat_Click();
            QCOMPARE(sqlValue("SELECT tExt FROM TabTV WHERE tvid = ?", {category}).toString(), QString("LETTERS"));

            FrmNew& f = openNew();
            QCOMPARE(ModHeader::CurNodeKey, category);
            f.OptManual->click();
            f.TxtNoSiri->setText("E2E-1");
            f.OptFolder->click();
            pick(f, dlg, modal, sourceFile(fx, "photo.png"));
            pick(f, dlg, modal, sourceFile(fx, "photo2.png"));
            dlg.expect(Saved);
            f.CmdSave_Click();
            Unload<FrmNew>();

            // A document's media share its storage: the sealed media goes into a second document.
            FrmNew& sealed = openNew();
            sealed.OptManual->click();
            sealed.TxtNoSiri->setText("E2E-2");
            sealed.OptEncrypt->click();
            pick(sealed, dlg, modal, sourceFile(fx, "memo.txt", "confidential memo"), 4);
            dlg.expect(Saved);
            sealed.CmdSave_Click();
            m.close();
        });
        login.LblEnter_Click();
        Process::setHandler(nullptr);
        QCOMPARE(ended, QList<int>{0});

        const auto other = startThisProgram("otherProgramSees", {"QV_FRESH_DB=" + fresh, "QV_KEY=" + ModHeader::KeyFile,
                                                                 "QV_MEDIA=" + fx.mediaDir});
        QVERIFY(other->waitForFinished(60000));
        QCOMPARE(other->exitCode(), 0);
    }
    void otherProgramSees() {
        if (qEnvironmentVariableIsEmpty("QV_KEY")) QSKIP("run by endToEnd");
        Fixture fx(false);
        Db::SetTarget(Fixture::serverTarget(qEnvironmentVariable("QV_FRESH_DB")));
        Cipher::SetKeyFile(qEnvironmentVariable("QV_KEY"));
        QCOMPARE(sqlValue("SELECT COUNT(*) FROM TabTV WHERE Rec = 0").toInt(), 1);
        QCOMPARE(sqlValue("SELECT COUNT(*) FROM TabMain").toInt(), 2);
        const Db::Rows media = sqlRows("SELECT SerialNo, FileWithExt, Folder, FileName FROM TabSerialNo "
                                       "ORDER BY SerialNo, CAST(tIndex AS INTEGER)");
        QCOMPARE(int(media.size()), 3);
        for (int i : {0, 1}) {
            QCOMPARE(media[i].text("SerialNo"), QString("E2E-1"));
            QCOMPARE(media[i].value("Folder").toInt(), 1);
            QVERIFY(QFile::exists(qEnvironmentVariable("QV_MEDIA") + media[i].text("FileWithExt")));
        }
        QCOMPARE(media[2].text("SerialNo"), QString("E2E-2"));
        QCOMPARE(media[2].value("Folder").toInt(), 0);
        const QByteArray sealed = media[2].value("FileName").toByteArray();
        QVERIFY(!sealed.contains("confidential memo"));
        QCOMPARE(Cipher::Decrypt(sealed).value_or(QByteArray()), QByteArray("confidential memo"));
    }
};

QTEST_MAIN(ServerArchiveTest)
#include "ServerArchive_test.moc"
