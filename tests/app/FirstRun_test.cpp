#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "Fixture.h"
#include "Records.h"
#include "TestDialogs.h"
#include "TestModal.h"
#include "app/FirstRun.h"
#include "catalogue/FrmMainData.h"
#include "core/FrmLogin.h"
#include "core/ModHeader.h"
#include "core/Schema.h"
#include "platform/system/Cipher.h"
#include "platform/db/Db.h"
#include "platform/system/Password.h"
#include "platform/system/Process.h"

namespace {

// The login window, reading the settings of program folder home, lets "admin" in with password
// as an administrator.
void logsInAsAdministrator(const QString& home, const QString& password) {
    ModHeader::AppPath = home;
    QList<int> ended;
    Process::setHandler([&](int c) { ended << c; });
    TestDialogs dlg;
    TestModal modal;
    FrmLogin& f = Form<FrmLogin>();
    f.Text1->setText("admin");
    f.Text2->setText(password);
    modal.onShow<FrmMainData>([](FrmMainData& m) {
        QCOMPARE(ModHeader::UserLevel, QString("1"));
        QCOMPARE(ModHeader::UserLevelName, QString("ADMINISTRATOR"));
        m.close();
    });
    f.LblEnter_Click();
    Process::setHandler(nullptr);
    QCOMPARE(ended, QList<int>{0});
}

}  // namespace

class FirstRunTest : public QObject {
    Q_OBJECT
private slots:
    void emptyFolderBecomesAWorkingInstallation() {
        Fixture fx(false);   // only for the shared-variable reset; the installation goes elsewhere
        QTemporaryDir tmp;
        const QString home = tmp.path() + "/fresh";
        qputenv("QUORVANE_ADMIN_PASSWORD", "Tr0ub4dor&3");
        QString password, message;
        QCOMPARE(FirstRun::Prepare(home, password, message), FirstRun::Result::Created);
        qunsetenv("QUORVANE_ADMIN_PASSWORD");
        QCOMPARE(password, QString("Tr0ub4dor&3"));
        for (const char* f : {"/QV.ini", "/db/quorvane.db", "/pictures/Many.gif", "/pictures/normal.jpg"})
            QVERIFY2(QFileInfo::exists(home + f), qPrintable(f));
        QVERIFY(QFileInfo(home + "/media").isDir());
        QCOMPARE(QFileInfo(home + "/db/quorvane.db").permissions() & 0x0077, QFile::Permissions());
        QCOMPARE(QFileInfo(home + "/QV.ini").permissions() & 0x0077, QFile::Permissions());
        QCOMPARE(QFileInfo(home + "/quorvane.key").size(), 32);
        QCOMPARE(QFileInfo(home + "/quorvane.key").permissions() & 0x0077, QFile::Permissions());

        // The settings file the run wrote leads the login to the new database.
        logsInAsAdministrator(home, "Tr0ub4dor&3");
        QCOMPARE(sqlCount("TabLog"), 1);
        // The archive knows its key by its check value, so a workstation with another is told.
        QCOMPARE(sqlValue("SELECT Value FROM TabSetting WHERE Name = 'KeyCheck'").toString(),
                 QString::fromLatin1(Cipher::KeyCheck(home + "/quorvane.key").value().toHex()));

        // A second start changes nothing.
        const QByteArray ini = readFile(home + "/QV.ini");
        const QByteArray key = readFile(home + "/quorvane.key");
        const QByteArray hash = sqlValue("SELECT Password FROM TabLogin").toByteArray();
        QString again;
        QCOMPARE(FirstRun::Prepare(home, again, message), FirstRun::Result::AlreadySetUp);
        QVERIFY(again.isEmpty());
        QCOMPARE(readFile(home + "/QV.ini"), ini);
        QCOMPARE(readFile(home + "/quorvane.key"), key);
        QCOMPARE(sqlCount("TabLogin"), 1);
        QCOMPARE(sqlValue("SELECT Password FROM TabLogin").toByteArray(), hash);
    }

    // A set-up that fails part way, then one that succeeds: the password the second prints is
    // the administrator's, whatever the first had written before it failed.
    void failedRunThenGoodRunPrintsAWorkingPassword_data() {
        QTest::addColumn<QString>("blocked");   // what is in the way during the first run
        QTest::newRow("key file") << "/quorvane.key";
        QTest::newRow("database") << "/db/quorvane.db";
    }
    void failedRunThenGoodRunPrintsAWorkingPassword() {
        QFETCH(QString, blocked);
        Fixture fx(false);
        QTemporaryDir tmp;
        const QString home = tmp.path() + "/fresh";
        qunsetenv("QUORVANE_ADMIN_PASSWORD");
        QVERIFY(QDir().mkpath(home));
        if (blocked.endsWith(".key"))
            QVERIFY(QFile::link(home + "/nowhere", home + blocked));   // a dangling link: no key file can go there
        else
            QVERIFY(QDir().mkpath(home + blocked + "/x"));   // a folder: no database can be read there

        QString first, message;
        QCOMPARE(FirstRun::Prepare(home, first, message), FirstRun::Result::Failed);
        QVERIFY(!message.isEmpty());
        QVERIFY(first.isEmpty());
        QVERIFY(!QFileInfo(home + "/db/quorvane.db").isFile());
        QVERIFY(!QFileInfo::exists(home + "/QV.ini"));
        QVERIFY(!QFileInfo(home + "/quorvane.key").isFile());   // made by the failed run: gone again

        QFile::remove(home + blocked);
        QDir(home + blocked).removeRecursively();
        QString second;
        QCOMPARE(FirstRun::Prepare(home, second, message), FirstRun::Result::Created);
        QVERIFY(!second.isEmpty());

        logsInAsAdministrator(home, second);
        QCOMPARE(sqlCount("TabLogin"), 1);
    }

    // A database an interrupted set-up left without an administrator gets one.
    void leftDatabaseWithoutAdministratorGetsOne() {
        Fixture fx(false);
        QTemporaryDir tmp;
        const QString home = tmp.path() + "/fresh";
        QVERIFY(QDir().mkpath(home + "/db"));
        QVERIFY(Schema::Create(home + "/db/quorvane.db"));
        qunsetenv("QUORVANE_ADMIN_PASSWORD");
        QString password, message;
        QCOMPARE(FirstRun::Prepare(home, password, message), FirstRun::Result::Created);
        QVERIFY(!password.isEmpty());
        Db::Session s(home + "/db/quorvane.db");
        QVERIFY(Password::Verify(s.scalar("SELECT Password FROM TabLogin WHERE login = 'admin'")->toString(), password));
    }

    void randomPasswordWhenNoneGiven() {
        Fixture fx(false);
        QTemporaryDir tmp;
        qunsetenv("QUORVANE_ADMIN_PASSWORD");
        QString p1, p2, message;
        QCOMPARE(FirstRun::Prepare(tmp.path() + "/a", p1, message), FirstRun::Result::Created);
        QCOMPARE(FirstRun::Prepare(tmp.path() + "/b", p2, message), FirstRun::Result::Created);
        QCOMPARE(p1.size(), 16);
        QVERIFY(p1 != p2);
    }

    void unwritableFolderFailsWithAMessage() {
        Fixture fx(false);
        QTemporaryDir tmp;
        writeFile(tmp.path() + "/file", "x");
        QString password, message;
        QCOMPARE(FirstRun::Prepare(tmp.path() + "/file/home", password, message), FirstRun::Result::Failed);
        QVERIFY(!message.isEmpty());
    }
};

QTEST_MAIN(FirstRunTest)
#include "FirstRun_test.moc"
