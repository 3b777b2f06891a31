/*
 * Tests for the login window and the session it starts. The window checks the name and password
 * against TabLogin, sets the ModHeader user fields, and opens the catalogue window modally. When
 * that window closes, it writes one TabLog row and ends the process with code 0 through Process's
 * handler. Refusals, exit, start-up cleanup of the working folder, database faults, hover state
 * and the administrator-only log deletions in ModLog are each checked on a fresh Fixture.
 */
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QApplication>
#include <QTest>

#include "Fixture.h"
#include "Records.h"
#include "TestDialogs.h"
#include "TestModal.h"
#include "catalogue/FrmMainData.h"
#include "core/FrmLogin.h"
#include "core/ModHeader.h"
#include "core/ModLog.h"
#include "platform/system/Clock.h"
#include "platform/system/Process.h"

// Exit codes handed to Process are collected here instead of ending the test run.
class FrmLoginTest : public QObject {
    Q_OBJECT
    QList<int> ended;

private slots:
    // The handler must be installed before any form is made, because both exit and a finished
    // session call it.
    void init() {
        ended.clear();
        Process::setHandler([this](int code) { ended << code; });
    }
    // The handler is removed after each test so a stray call later can't write into a test object
    // that is gone.
    void cleanup() { Process::setHandler(nullptr); }

    void refusedLogins_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        // Names match without regard to case, but passwords must match case exactly. Names
        // containing quotes or a percent sign must match as literal text.
        QTest::newRow("unknown name") << "nobody" << "Secret1" << "Login Does Not Exist !";
        QTest::newRow("password in other case") << "nora" << "secret1" << "Incorrect Password !";
        QTest::newRow("lower-case password typed upper-case") << "lower" << "SECRET1" << "Incorrect Password !";
        QTest::newRow("empty password") << "nora" << "" << "Incorrect Password !";
        QTest::newRow("hostile name") << "' OR '1'='1" << "Secret1" << "Login Does Not Exist !";
        QTest::newRow("wildcard name") << "%" << "Secret1" << "Login Does Not Exist !";
        QTest::newRow("plain-text stored password") << "plain" << "Secret1" << "Incorrect Password !";
        // A stored level the code doesn't know is refused with its own message, even with the
        // right password.
        QTest::newRow("unknown level") << "odd" << "Secret1" << "No Permission Granted !";
    }
    // After any refusal both boxes are emptied, focus goes back to the name box, no user fields
    // are set, and the process keeps running.
    void refusedLogins() {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, message);
        Fixture fx;
        addUser("Nora", "Secret1", "1", "NORA");
        addUser("plain", "", "1", "PLAIN", "SYS-PLAIN", "Secret1");
        addUser("lower", "secret1", "1", "LOWER", "SYS-LOWER");
        addUser("odd", "Secret1", "4", "ODD");
        TestDialogs dlg;
        TestModal modal;
        FrmLogin& f = Form<FrmLogin>();
        // Ready reports that start-up, including making the working folder, succeeded.
        QVERIFY(f.Ready);
        f.Text1->setText(name);
        f.Text2->setText(password);
        f.Text2->setFocus();
        dlg.expect(message);
        f.LblEnter_Click();
        QVERIFY(!dlg.shown.isEmpty());
        QCOMPARE(dlg.shown.last().style & 0x70, int(Dlg::vbCritical));
        QCOMPARE(dlg.shown.last().title, QString("Quorvane"));
        QCOMPARE(f.focusWidget(), static_cast<QWidget*>(f.Text1));
        QCOMPARE(f.Text1->text(), QString());
        QCOMPARE(f.Text2->text(), QString());
        QVERIFY(IsLoaded<FrmLogin>());
        QVERIFY(ModHeader::UserLevel.isEmpty());
        QVERIFY(ModHeader::LoginDate.isEmpty());
        QVERIFY(ended.isEmpty());
    }

    // The catalogue window's controls are made while the password is checked: a refused
    // password leaves no window behind, and nothing of the archive was read for it.
    void refusedPasswordLeavesNoCatalogueWindow() {
        // The archive gets a document and a catalogue entry so that any early read of them would
        // show in TotalDocs.
        Fixture fx;
        addUser("Nora", "Secret1", "1", "NORA");
        sql("INSERT INTO TabMain (SerialNo) VALUES (?)", {"QV/1"});
        sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, 0, ?)", {"C01", "Letters", "SYS-Nora"});
        TestDialogs dlg;
        TestModal modal;
        FrmLogin& f = Form<FrmLogin>();
        f.Text1->setText("Nora");
        f.Text2->setText("wrong");
        dlg.expect("Incorrect Password !");
        f.LblEnter_Click();
        // Deferred deletes are flushed first, so a catalogue window made and then deleteLater'd is
        // really gone before it is looked for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!IsLoaded<FrmMainData>());
        // This scans every top-level widget, which also catches a window the form registry no
        // longer lists.
        for (QWidget* w : QApplication::topLevelWidgets()) QVERIFY(!qobject_cast<FrmMainData*>(w));
        QCOMPARE(ModHeader::TotalDocs, 0);   // the documents were never counted
        QVERIFY(modal.shownWindows.isEmpty());
        QVERIFY(ended.isEmpty());
    }

    void goodLoginRunsTheSessionAndLogsItAtTheEnd_data() {
        QTest::addColumn<bool>("byEnterInName");
        QTest::newRow("click") << false;
        QTest::newRow("enter in name box") << true;
    }
    // Return in the name box and Enter in the password box both submit. The catalogue window is
    // the only modal shown, and the session's end writes exactly one log row.
    void goodLoginRunsTheSessionAndLogsItAtTheEnd() {
        QFETCH(bool, byEnterInName);
        Fixture fx;
        addUser("Nora", "Secret1", "2", "NORA BINTI ALI", "NO01-01-2614-00-00");
        // The clock starts just before midnight and is moved past it inside the handler. This
        // proves the logout date and time are read when the session ends, not at login.
        Clock::SetFixed(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 30)));
        TestDialogs dlg;
        TestModal modal;
        FrmLogin& f = Form<FrmLogin>();
        writeFile(ModHeader::TempDir + "during.tmp", "x");
        f.Text1->setText("NORA");   // the name in another case is found
        f.Text2->setText("Secret1");
        // The login window is already unloaded and the user fields are filled before the catalogue
        // window shows. The level "2" shows as MODERATOR.
        modal.onShow<FrmMainData>([&](FrmMainData& m) {
            QVERIFY(!IsLoaded<FrmLogin>());
            QCOMPARE(ModHeader::UserLevel, QString("2"));
            QCOMPARE(ModHeader::UserLevelName, QString("MODERATOR"));
            QCOMPARE(ModHeader::UserName, QString("NORA BINTI ALI"));
            QCOMPARE(ModHeader::UserSysId, QString("NO01-01-2614-00-00"));
            QCOMPARE(ModHeader::LoginDate, QString("31-Dec-26"));
            QCOMPARE(ModHeader::LoginTime, QString("23:59:30"));
            QVERIFY(!ModHeader::ChkAnyDoc);
            Clock::SetFixed(QDateTime(QDate(2027, 1, 1), QTime(0, 0, 15)));   // leaves after midnight
            m.close();
        });
        if (byEnterInName)
            QTest::keyClick(f.Text1, Qt::Key_Return);
        else
            QTest::keyClick(f.Text2, Qt::Key_Enter);
        // The process is ended with code 0 and the working folder removed, even with a file left
        // in it during the session.
        QCOMPARE(modal.shownWindows, QStringList{"FrmMainData"});
        QCOMPARE(ended, QList<int>{0});
        QVERIFY(!QFileInfo::exists(ModHeader::TempFolder));
        const Db::Rows rows = sqlRows("SELECT UserId, Name, UserType, LogInDate, LogInTime, LogOutDate, LogOutTime, Wks "
                                      "FROM TabLog");
        QCOMPARE(int(rows.size()), 1);
        const Db::Row& r = rows.front();
        QCOMPARE(r.text("UserId"), QString("NO01-01-2614-00-00"));
        QCOMPARE(r.text("Name"), QString("NORA BINTI ALI"));
        QCOMPARE(r.text("UserType"), QString("MODERATOR"));
        // The log row stores dates as year-month-day, while ModHeader keeps the login date in the
        // day-month-year form.
        QCOMPARE(r.text("LogInDate"), QString("2026-12-31"));
        QCOMPARE(r.text("LogInTime"), QString("23:59:30"));
        QCOMPARE(r.text("LogOutDate"), QString("2027-01-01"));
        QCOMPARE(r.text("LogOutTime"), QString("00:00:15"));
        QCOMPARE(r.text("Wks"), QString("TESTWKS"));
        QCOMPARE(dlg.pending(), 0);
    }

    // Exit removes the working folder and ends the process without writing any TabLog row.
    void exitDeletesWorkingFolderAndWritesNoRow() {
        Fixture fx;
        Form<FrmLogin>().LblExit_Click();
        QVERIFY(!QFileInfo::exists(ModHeader::TempFolder));
        QCOMPARE(ended, QList<int>{0});
        QCOMPARE(sqlCount("TabLog"), 0);
    }

    // Both a nested folder and a loose file left from earlier are removed when the login window is
    // made.
    void startUpEmptiesTheWorkingFolder() {
        Fixture fx;
        writeFile(ModHeader::TempDir + "old/left.jpg", "x");
        writeFile(ModHeader::TempDir + "left.jpg", "x");
        Form<FrmLogin>();
        QCOMPARE(QDir(ModHeader::TempFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void unmakeableWorkingFolderStopsStartUp() {
        Fixture fx;
        // A plain file at the working folder's place makes creating the folder fail.
        writeFile(fx.home + "/Temp", "a file where the folder belongs");
        TestDialogs dlg;
        dlg.answer(Dlg::vbOK);
        // The form is still returned but not Ready, after a message saying the folder cannot be
        // made.
        QVERIFY(!Form<FrmLogin>().Ready);
        QVERIFY(!dlg.shown.isEmpty());
        QVERIFY(dlg.shown.last().prompt.contains("cannot be made"));
    }

    void databaseFailureIsLoggedUnderTheLoginTag() {
        Fixture fx;
        addUser("Nora", "Secret1", "1");
        FrmLogin& f = Form<FrmLogin>();
        f.Text1->setText("Nora");
        f.Text2->setText("Secret1");
        // The fault is injected for queries containing "FROM TabLogin". It is cleared right after
        // the click so later queries in this test run normally.
        Db::InjectFault({0, "FROM TabLogin", 1, "disk I/O error"});
        f.LblEnter_Click();
        Db::ClearFault();
        const Db::Rows rows = sqlRows("SELECT SubName, ErrDesc FROM TabErrLog");
        QCOMPARE(int(rows.size()), 1);
        // Exactly one error row is written, tagged with the handler name and the form.
        QCOMPARE(rows.front().text("SubName"), QString("LblEnter: FrmLogin"));
        QVERIFY(IsLoaded<FrmLogin>());
        // Unlike a refusal, a database failure keeps what was typed.
        QCOMPARE(f.Text1->text(), QString("Nora"));
    }

    // At most one label is hovered at a time, and moving over the frame clears both.
    void hoverRule() {
        Fixture fx;
        FrmLogin& f = Form<FrmLogin>();
        f.LblEnter_MouseMove();
        QVERIFY(f.LblEnter->Hover() && !f.LblExit->Hover());
        f.LblExit_MouseMove();
        QVERIFY(!f.LblEnter->Hover() && f.LblExit->Hover());
        f.Frame1_MouseMove();
        QVERIFY(!f.LblEnter->Hover() && !f.LblExit->Hover());
    }

    void logDeletionNeedsAnAdministrator() {
        Fixture fx;
        sql("INSERT INTO TabLog (UserId) VALUES ('X')");
        sql("INSERT INTO TabErrLog (SubName) VALUES ('Y')");
        // Only level "1" may delete. Each other level, including an empty one, leaves both tables
        // as they were.
        for (const QString level : {"2", "3", "", "9"}) {
            ModHeader::UserLevel = level;
            ModLog::DeleteLog();
            ModLog::DeleteLogErr();
        }
        QCOMPARE(sqlCount("TabLog"), 1);
        QCOMPARE(sqlCount("TabErrLog"), 1);
        ModHeader::UserLevel = "1";
        ModLog::DeleteLog();
        ModLog::DeleteLogErr();
        QCOMPARE(sqlCount("TabLog"), 0);
        QCOMPARE(sqlCount("TabErrLog"), 0);
    }
};

QTEST_MAIN(FrmLoginTest)
#include "FrmLogin_test.moc"
