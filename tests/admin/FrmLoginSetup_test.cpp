/*
 * Drives the user setup window through its menus, boxes and buttons against a seeded TabLogin.
 * Each test checks the stored rows, the boxes after each command, the message shown and the error
 * log. Every test builds its own Fixture, seeds three users, sets the user level and gets the
 * window through open; pick chooses a name as a user's click would. Checks compare whole
 * snapshots: boxes for the eight text boxes, levelShown for the three level options, allUsers for
 * every stored column and errorTags for the log. The last group signs saved, updated and deleted
 * users in through the login window, so hashes, levels and deletions are checked where they take
 * effect.
 */
#include <QComboBox>
#include <QDir>
#include <QTest>

#include "Fixture.h"
#include "Records.h"
#include "TestDialogs.h"
#include "TestModal.h"
#include "admin/FrmLoginSetup.h"
#include "catalogue/FrmMainData.h"
#include "core/FrmLogin.h"
#include "core/ModHeader.h"
#include "platform/system/Clock.h"
#include "platform/system/Password.h"
#include "platform/system/Process.h"

namespace {

// The exact texts the window shows; dlg.expect compares each shown message with one of them.
const QString Saved = "New Data Saved !";
const QString Updated = "Data Updated !";
const QString Deleted = "Data Deleted !";
const QString NotSaved = "Data Not Saved ! Please Try Again !";
const QString NotUpdated = "Data Not Updated ! Please Try Again !";
const QString NotDeleted = "Data Not Deleted ! Please Try Again !";
const QString Incomplete = "Data Incomplete. Please Add Data !";
const QString NoLevel = "Please Select Access Level !";
// The example date in this message is the same format the date box accepts; "05-Sep-07" is also
// the date the fixed clock puts in the box.
const QString BadDate = "Invalid Registration Date ! Please Enter A Date Such As 05-Sep-07 !";
const QString LoginTaken = "Duplication on Login ! Please Change !";
const QString NoUser = "Please Select A User From The List !";
const QString NoPermission = "No Permission Granted !";

// 5 September 2007, 14:03:09.
const QDateTime SaveTime(QDate(2007, 9, 5), QTime(14, 3, 9));

// The SubName of each error log row in the order it was written; an empty list means nothing was
// logged.
QStringList errorTags() {
    QStringList tags;
    for (const Db::Row& r : sqlRows("SELECT SubName FROM TabErrLog ORDER BY rowid")) tags << r.text("SubName");
    return tags;
}

// Every stored column of every user, in key order: what "nothing changed" compares.
QStringList allUsers() {
    // A NULL column shows as "<null>", so a column that goes from NULL to an empty text counts as
    // a change.
    QStringList out;
    for (const Db::Row& r : sqlRows("SELECT SysId, Name, ic, EmpNo, Dept, Position, DateReg, login, Password, Level "
                                    "FROM TabLogin ORDER BY SysId")) {
        QStringList cols;
        for (int i = 0; i < r.count(); ++i) cols << (r.value(i).isNull() ? "<null>" : r.value(i).toString());
        out << cols.join('|');
    }
    return out;
}

// Two users beside the administrator who works the window: ZARA (level 3, every column filled)
// and BOB (level 2, only what a login needs).
void seed() {
    // The level-3 user is inserted directly so that every column is filled and the password column
    // holds a hash from Password::Hash; the other two users get only what addUser writes.
    sql("INSERT INTO TabLogin (SysId, Name, ic, EmpNo, Dept, Position, DateReg, login, Password, Level) "
        "VALUES ('ZA01-01-2409-00-00', 'ZARA', '770101-01-5555', 'E-17', 'FINANCE', 'CLERK', '2024-01-01', "
        "'zara', ?, '3')",
        {Password::Hash("Zara1")});
    // The name list sorts the three seeded users as ADMIN, BOB, ZARA, and the hidden key list
    // keeps their keys at the same indexes.
    addUser("bob", "Bob1", "2", "BOB", "BO01-01-2409-00-00");
    addUser("admin", "Admin1", "1", "ADMIN", "AD01-01-2409-00-00");
}

// Sets ModHeader::UserLevel before getting the window. Only rightsOfTheLevels passes a level other
// than "1".
FrmLoginSetup& open(const QString& level = "1") {
    ModHeader::UserLevel = level;
    return Form<FrmLoginSetup>();
}

// The boxes of a new user, all seven required ones filled, level End User.
void fillNew(FrmLoginSetup& f, const QString& name = "clerk", const QString& login = "Clerk.One") {
    // The lower-case texts show how the save changes case: name, employee number, department and
    // position are stored in capitals, while the login and the IC stay as typed.
    f.TxtNama->setText(name);
    f.TxtIC->setText("800905-14-5151");
    f.TxtEmpNo->setText("e-0042");
    f.TxtDept->setText("registry");
    f.TxtPos->setText("records clerk");
    // fillNew fills the date box too, but the date is not one of the seven boxes whose emptiness
    // is refused.
    f.TxtDate->setText("05-Sep-07");
    f.TxtLogin->setText(login);
    f.TxtPassword->setText("Pass.Word7");
    f.OptEndUser->setChecked(true);
}

// The order is fixed: index 5 is the date box and index 6 the login box, which later tests address
// by index.
QStringList boxes(const FrmLoginSetup& f) {
    return {f.TxtNama->text(), f.TxtIC->text(),    f.TxtEmpNo->text(), f.TxtDept->text(),
            f.TxtPos->text(),  f.TxtDate->text(), f.TxtLogin->text(), f.TxtPassword->text()};
}

QString levelShown(const FrmLoginSetup& f) {
    QString s;
    // One digit per option, in the order administrator, moderator, end user. For example, "001" is
    // End User checked and "000" is no option checked.
    for (const QRadioButton* o : {f.OptAdmin, f.OptMod, f.OptEndUser}) s += o->isChecked() ? '1' : '0';
    return s;
}

void pick(FrmLoginSetup& f, const QString& name) {
    const int i = f.CmbLogin->FindEntry(name);
    // A name not in the list fails here. The test goes on and fails at a later check.
    QVERIFY2(i >= 0, qPrintable(name));
    f.CmbLogin->widget()->setCurrentIndex(i);   // as a user's pick arrives
}

}  // namespace

// Each test runs against its own Fixture. ended collects the codes the process handler receives
// while a test runs.
class FrmLoginSetupTest : public QObject {
    Q_OBJECT
    QList<int> ended;

    // Logs in through the login window: refused with that message, or ("" for refusal) let in
    // at that level.
    void logIn(TestDialogs& dlg, const QString& login, const QString& password, const QString& refusal,
               const QString& level = QString()) {
        // TestModal stands in for the main window's opening. On acceptance it records the level
        // that became current and closes the window at once.
        TestModal modal;
        QString took;
        if (refusal.isEmpty())
            modal.onShow<FrmMainData>([&](FrmMainData& m) {
                // This level is read while the main window is showing, which is after the login
                // window has set it.
                took = ModHeader::UserLevel;
                m.close();
            });
        else
            dlg.expect(refusal);
        FrmLogin& f = Form<FrmLogin>();
        f.Text1->setText(login);
        f.Text2->setText(password);
        f.LblEnter_Click();
        // A refusal opens no window at all, and an acceptance opens only the main data window.
        QCOMPARE(modal.shownWindows, refusal.isEmpty() ? QStringList{"FrmMainData"} : QStringList());
        QCOMPARE(took, level);
        // Unloading the login window means each call starts from a fresh one with empty boxes.
        Unload<FrmLogin>();
    }

private slots:
    void init() {
        ended.clear();
        // From init until cleanup, each code passed to Process's handler is appended to ended.
        Process::setHandler([this](int code) { ended << code; });
    }
    void cleanup() { Process::setHandler(nullptr); }

    // ---------------------------------------------------------------- opening and modes

    void openingListsUsersWithNothingPicked() {
        Fixture fx;
        seed();
        FrmLoginSetup& f = open();
        QCOMPARE(f.windowTitle(), QString("Systems User"));
        // Names come sorted, whatever order the rows were inserted in.
        QCOMPARE(f.CmbLogin->ListCount(), 3);
        QCOMPARE(f.CmbLogin->List(0), QString("ADMIN"));
        QCOMPARE(f.CmbLogin->List(1), QString("BOB"));
        QCOMPARE(f.CmbLogin->List(2), QString("ZARA"));
        // The hidden key list runs parallel to the names: index 2 holds the key of the user named
        // at index 2.
        QCOMPARE(f.LstId->List(2), QString("ZA01-01-2409-00-00"));
        QCOMPARE(f.CmbLogin->ListIndex(), -1);
        QCOMPARE(f.LstId->ListIndex(), -1);
        QCOMPARE(f.CmbLogin->Text(), QString());
        QCOMPARE(boxes(f), QStringList(8, QString()));
        QCOMPARE(levelShown(f), QString("000"));
        // With nothing picked and no mode chosen, all three commands start disabled.
        QVERIFY(!f.CmdSave->isEnabled() && !f.CmdUpdate->isEnabled() && !f.CmdDel->isEnabled());
        QVERIFY(!f.CmbLogin->isHidden());
        QVERIFY(f.TxtNama->isHidden());
        QVERIFY(f.LstId->isHidden());
        // The password box masks its text in every mode.
        QCOMPARE(f.TxtPassword->echoMode(), QLineEdit::Password);
        QVERIFY(errorTags().isEmpty());
    }

    void menusSwitchMode_data() {
        QTest::addColumn<bool>("newData");
        QTest::newRow("New Data") << true;
        QTest::newRow("Manipulate Data") << false;
    }
    void menusSwitchMode() {
        QFETCH(bool, newData);
        Fixture fx;
        seed();
        Clock::SetFixed(SaveTime);
        FrmLoginSetup& f = open();
        // The pick fills the boxes first, so the check after the menu shows that the menu itself
        // cleared them.
        pick(f, "ZARA");
        QCOMPARE(f.TxtLogin->text(), QString("zara"));
        (newData ? f.MnuNew : f.MnuMani)->trigger();
        QCOMPARE(f.CmdSave->isEnabled(), newData);
        QCOMPARE(f.CmdUpdate->isEnabled(), !newData);
        QCOMPARE(f.CmdDel->isEnabled(), !newData);
        QCOMPARE(f.TxtNama->isHidden(), !newData);
        QCOMPARE(f.CmbLogin->isHidden(), newData);
        QStringList empty(8, QString());
        // New Data puts today's date in the date box; with the fixed clock this is "05-Sep-07".
        if (newData) empty[5] = "05-Sep-07";
        QCOMPARE(boxes(f), empty);
        QCOMPARE(levelShown(f), QString("000"));
        QCOMPARE(f.CmbLogin->Text(), QString());
        QCOMPARE(f.LstId->ListIndex(), -1);   // the pick went with the boxes
        // New Data puts focus on the name box. Manipulate Data puts it on the name list, or on a
        // child of it such as the list's edit field.
        QWidget* focus = f.focusWidget();
        if (newData)
            QCOMPARE(focus, static_cast<QWidget*>(f.TxtNama));
        else
            QVERIFY(focus == f.CmbLogin || f.CmbLogin->isAncestorOf(focus));
    }

    void clickingTheBarSwitchesMode() {
        Fixture fx;
        seed();
        FrmLoginSetup& f = open();
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // A real click at the centre of each menu item, so the menu bar's own signal path is
        // exercised, not only the action's trigger.
        QTest::mouseClick(f.MenuBar, Qt::LeftButton, {}, f.MenuBar->actionGeometry(f.MnuNew).center());
        // QTRY_VERIFY waits because the click goes through the event loop.
        QTRY_VERIFY(f.CmdSave->isEnabled());
        QVERIFY(!f.TxtNama->isHidden());
        QTest::mouseClick(f.MenuBar, Qt::LeftButton, {}, f.MenuBar->actionGeometry(f.MnuMani).center());
        QTRY_VERIFY(f.CmdUpdate->isEnabled());
        QVERIFY(!f.CmdSave->isEnabled() && f.TxtNama->isHidden());
    }

    // Typing into the name box before closing shows that nothing typed survives into the next
    // opening of the window.
    void everyOpeningStartsAfresh() {
        Fixture fx;
        seed();
        FrmLoginSetup& first = open();
        first.MnuNew->trigger();
        first.TxtNama->setText("left over");
        first.close();
        // Closing the window unloads it, so the next open builds a new window.
        QVERIFY(!IsLoaded<FrmLoginSetup>());
        FrmLoginSetup& f = open();
        QVERIFY(!f.CmdSave->isEnabled());
        QVERIFY(f.TxtNama->isHidden());
        QCOMPARE(f.TxtNama->text(), QString());
    }

    // ---------------------------------------------------------------- saving

    void saveRefusals_data() {
        QTest::addColumn<QString>("emptyBox");
        QTest::addColumn<bool>("withLevel");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("message");
        // The seven boxes a save requires. Emptying any one of them alone gives the same refusal.
        for (const char* b : {"TxtNama", "TxtLogin", "TxtIC", "TxtEmpNo", "TxtPos", "TxtDept", "TxtPassword"})
            QTest::newRow(b) << QString(b) << true << "05-Sep-07" << Incomplete;
        QTest::newRow("no level") << QString() << false << "05-Sep-07" << NoLevel;
        // A date with a real month but no real day is refused just like text that is no date at
        // all.
        QTest::newRow("date that is no date") << QString() << true << "31-Feb-07" << BadDate;
        QTest::newRow("date as words") << QString() << true << "yesterday" << BadDate;
    }
    void saveRefusals() {
        QFETCH(QString, emptyBox);
        QFETCH(bool, withLevel);
        QFETCH(QString, date);
        QFETCH(QString, message);
        Fixture fx;
        seed();
        TestDialogs dlg;
        FrmLoginSetup& f = open();
        f.MnuNew->trigger();
        fillNew(f);
        f.TxtDate->setText(date);
        // Boxes are found by object name, so each row's name must match the one the window gives
        // the widget.
        if (!emptyBox.isEmpty()) f.findChild<QLineEdit*>(emptyBox)->clear();
        if (!withLevel) {
            // A checked auto-exclusive radio button cannot be unchecked by setChecked(false)
            // alone; turning exclusivity off first lets the test leave no level chosen.
            f.OptEndUser->setAutoExclusive(false);
            f.OptEndUser->setChecked(false);
        }
        const QStringList before = boxes(f);
        dlg.expect(message);
        f.CmdSave->click();
        // Still only the three seeded users: a refused save writes nothing.
        QCOMPARE(sqlCount("TabLogin"), 3);
        // Refusals leave the boxes, the level option and New Data mode as they were, so the user
        // can correct and save again.
        QCOMPARE(boxes(f), before);
        QCOMPARE(levelShown(f), QString(withLevel ? "001" : "000"));
        QVERIFY(f.CmdSave->isEnabled() && !f.TxtNama->isHidden());
        QCOMPARE(dlg.shown.last().style & 0x70, int(Dlg::vbInformation));
        QCOMPARE(dlg.shown.last().title, QString("Quorvane"));
    }

    void saveStoresTheUser_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("sysId");
        QTest::addColumn<QVariant>("dateReg");
        // Expected key: the name's first two letters in capitals, then day, month and year, then
        // hour, minute and second of the clock. For example, "clerk" at 05-09-07 14:03:09 gives
        // "CL05-09-0714-03-09".
        QTest::newRow("clerk") << "clerk" << "05-Sep-07" << "CL05-09-0714-03-09" << QVariant("2007-09-05");
        // A one-letter name gives a one-letter prefix, so the key is 17 characters instead of 18.
        // The month's case in the date text does not matter.
        QTest::newRow("one letter") << "q" << "05-sep-07" << "Q05-09-0714-03-09" << QVariant("2007-09-05");
        // An empty date box is accepted and stores NULL, not a date.
        QTest::newRow("empty date") << "clerk" << "" << "CL05-09-0714-03-09" << QVariant();
    }
    void saveStoresTheUser() {
        QFETCH(QString, name);
        QFETCH(QString, date);
        QFETCH(QString, sysId);
        QFETCH(QVariant, dateReg);
        Fixture fx;
        seed();
        Clock::SetFixed(SaveTime);
        TestDialogs dlg;
        FrmLoginSetup& f = open();
        f.MnuNew->trigger();
        fillNew(f, name);
        f.TxtDate->setText(date);
        dlg.expect(Saved);
        f.CmdSave->click();
        const Db::Rows rows = sqlRows("SELECT SysId, Name, ic, EmpNo, Dept, Position, DateReg, login, Password, Level "
                                      "FROM TabLogin WHERE login = 'Clerk.One'");
        QCOMPARE(int(rows.size()), 1);
        const Db::Row& r = rows.front();
        QCOMPARE(r.text("SysId"), sysId);
        QCOMPARE(r.text("SysId").size(), name.size() == 1 ? 17 : 18);
        QCOMPARE(r.text("Name"), name.toUpper());
        QCOMPARE(r.text("ic"), QString("800905-14-5151"));
        QCOMPARE(r.text("EmpNo"), QString("E-0042"));
        QCOMPARE(r.text("Dept"), QString("REGISTRY"));
        QCOMPARE(r.text("Position"), QString("RECORDS CLERK"));
        QCOMPARE(r.value("DateReg").isNull(), dateReg.isNull());
        if (!dateReg.isNull()) QCOMPARE(r.text("DateReg"), dateReg.toString());
        QCOMPARE(r.text("login"), QString("Clerk.One"));
        // The password is stored as an Argon2id hash, never as the typed text, and it verifies
        // against what was typed.
        QVERIFY(r.text("Password").startsWith("$argon2id$"));
        QVERIFY(Password::Verify(r.text("Password"), "Pass.Word7"));
        // End User stores level "3".
        QCOMPARE(r.text("Level"), QString("3"));
        // Ready for the next user: boxes empty but today's date, the list refilled, same mode.
        QStringList expected(8, QString());
        expected[5] = "05-Sep-07";
        QCOMPARE(boxes(f), expected);
        QCOMPARE(levelShown(f), QString("000"));
        // The saved user is added to the name list under the capitalised name.
        QVERIFY(f.CmbLogin->FindEntry(name.toUpper()) >= 0);
        QCOMPARE(f.CmbLogin->ListCount(), 4);
        QCOMPARE(f.LstId->ListIndex(), -1);
        QVERIFY(f.CmdSave->isEnabled() && !f.TxtNama->isHidden());
        QVERIFY(errorTags().isEmpty());
    }

    void aClashingKeyIsAFailure() {
        Fixture fx;
        seed();
        Clock::SetFixed(SaveTime);
        TestDialogs dlg;
        FrmLoginSetup& f = open();
        f.MnuNew->trigger();
        fillNew(f, "clerk", "first");
        dlg.expect(Saved);
        f.CmdSave->click();
        // Another name with the same first two letters in the same second: the same key.
        fillNew(f, "Clever", "second");
        const QStringList before = boxes(f);
        const QStringList stored = allUsers();
        dlg.expect(NotSaved);
        f.CmdSave->click();
        QCOMPARE(allUsers(), stored);
        QCOMPARE(boxes(f), before);
        // "001" shows the level option kept from fillNew after the failed save.
        QCOMPARE(levelShown(f), QString("001"));
        QCOMPARE(errorTags(), QStringList{"SaveData: FrmLoginSetup"});
    }

    void loginsAreUniqueWhateverTheirCase_data() {
        QTest::addColumn<bool>("update");
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("refused");
        // Logins are compared without case, so "ZARA" and "zara" both clash with the seeded
        // "zara".
        QTest::newRow("save another's in capitals") << false << "ZARA" << true;
        QTest::newRow("save another's as stored") << false << "zara" << true;
        QTest::newRow("update to another's in mixed case") << true << "Zara" << true;
        // An update does not clash with the user's own login, in any case. The login is then
        // stored as typed: "BOB" replaces "bob".
        QTest::newRow("update keeping one's own") << true << "bob" << false;
        QTest::newRow("update one's own in capitals") << true << "BOB" << false;
    }
    void loginsAreUniqueWhateverTheirCase() {
        QFETCH(bool, update);
        QFETCH(QString, login);
        QFETCH(bool, refused);
        Fixture fx;
        seed();
        TestDialogs dlg;
        FrmLoginSetup& f = open();
        if (update) {
            f.MnuMani->trigger();
            pick(f, "BOB");
            f.TxtPos->setText("driver");
            f.TxtLogin->setText(login);
        } else {
            f.MnuNew->trigger();
            fillNew(f, "zed", login);
        }
        const QStringList stored = allUsers();
        const QStringList before = boxes(f);
        // A successful update shows Updated; the save rows here are all refused, so Saved is never
        // expected.
        dlg.expect(refused ? LoginTaken : Updated);
        (update ? f.CmdUpdate : f.CmdSave)->click();
        if (refused) {
            QCOMPARE(allUsers(), stored);
            QCOMPARE(boxes(f), before);
        } else {
            QCOMPARE(sqlValue("SELECT login FROM TabLogin WHERE SysId = 'BO01-01-2409-00-00'").toString(), login);
            QCOMPARE(sqlValue("SELECT Position FROM TabLogin WHERE SysId = 'BO01-01-2409-00-00'").toString(),
                     QString("DRIVER"));
        }
        QVERIFY(errorTags().isEmpty());
    }

    // ---------------------------------------------------------------- picking

    void pickingFillsEveryBoxButThePassword() {
        Fixture fx;
        seed();
        // A user with level "9", which no option stands for, and with NULL identity columns.
        sql("INSERT INTO TabLogin (SysId, Name, login, Password, Level) VALUES ('OD01', 'ODD', 'odd', 'x', '9')");
        FrmLoginSetup& f = open();
        pick(f, "ZARA");
        QCOMPARE(f.LstId->Text(), QString("ZA01-01-2409-00-00"));
        // The name goes to the name list, not the name box, and the password box stays empty. The
        // stored date "2024-01-01" is shown as "01-Jan-24".
        QCOMPARE(boxes(f), (QStringList{"", "770101-01-5555", "E-17", "FINANCE", "CLERK", "01-Jan-24", "zara", ""}));
        QCOMPARE(f.CmbLogin->Text(), QString("ZARA"));
        QCOMPARE(levelShown(f), QString("001"));
        // A user whose other columns are NULL leaves nothing of ZARA behind.
        pick(f, "BOB");
        // Every column that is NULL clears its box, so no value from the previous pick is left.
        QCOMPARE(boxes(f), (QStringList{"", "", "", "", "", "", "bob", ""}));
        QCOMPARE(levelShown(f), QString("010"));
        // A level no option stands for shows none.
        pick(f, "ODD");
        QCOMPARE(levelShown(f), QString("000"));
        // The hidden key list picks the name too, without loading anything.
        f.LstId->setListIndex(2);
        QCOMPARE(f.CmbLogin->ListIndex(), 2);
        QVERIFY(errorTags().isEmpty());
    }

    // ---------------------------------------------------------------- updating and deleting

    void updateRewritesThePickedUser() {
        Fixture fx;
        seed();
        TestDialogs dlg;
        FrmLoginSetup& f = open();
        f.MnuMani->trigger();
        pick(f, "ZARA");
        // The edited text of the name list is the new name, and it is stored in capitals.
        f.CmbLogin->widget()->setEditText("Zara Binti Ali");
        f.TxtDept->setText("audit");
        f.TxtDate->setText("");
        f.TxtLogin->setText("Zara.A");
        // No option set: the level stays.
        for (QRadioButton* o : {f.OptAdmin, f.OptMod, f.OptEndUser}) {
            o->setAutoExclusive(false);
            o->setChecked(false);
        }
        dlg.expect(Updated);
        f.CmdUpdate->click();
        const Db::Rows rows = sqlRows("SELECT SysId, Name, Dept, DateReg, login, Level FROM TabLogin WHERE login = 'Zara.A'");
        QCOMPARE(int(rows.size()), 1);
        QCOMPARE(rows.front().text("SysId"), QString("ZA01-01-2409-00-00"));
        QCOMPARE(rows.front().text("Name"), QString("ZARA BINTI ALI"));
        QCOMPARE(rows.front().text("Dept"), QString("AUDIT"));
        QVERIFY(rows.front().isNull("DateReg"));
        QCOMPARE(rows.front().text("Level"), QString("3"));
        // After the update the pick is cleared, and the list shows the renamed user at the same
        // sorted place.
        QCOMPARE(f.CmbLogin->Text(), QString());
        QCOMPARE(f.CmbLogin->List(2), QString("ZARA BINTI ALI"));
        QCOMPARE(f.LstId->ListIndex(), -1);
        QVERIFY(f.CmdUpdate->isEnabled());
    }

    void deleteRemovesOnlyThePickedUser() {
        Fixture fx;
        seed();
        // A document owned by the user about to be deleted.
        sql("INSERT INTO TabMain (SerialNo, UserInsert) VALUES ('D1', 'BO01-01-2409-00-00')");
        TestDialogs dlg;
        FrmLoginSetup& f = open();
        f.MnuMani->trigger();
        pick(f, "BOB");
        dlg.expect(Deleted);
        f.CmdDel->click();
        QCOMPARE(sqlCount("TabLogin"), 2);
        QCOMPARE(sqlValue("SELECT COUNT(*) FROM TabLogin WHERE login = 'bob'").toInt(), 0);
        // Deleting a user leaves that user's documents and their UserInsert key as they were.
        QCOMPARE(sqlValue("SELECT UserInsert FROM TabMain").toString(), QString("BO01-01-2409-00-00"));
        QCOMPARE(f.CmbLogin->ListCount(), 2);
        QCOMPARE(boxes(f), QStringList(8, QString()));
    }

    void updateAndDeleteNeedAUserShown_data() {
        QTest::addColumn<QString>("before");
        QTest::newRow("after opening") << "open";
        QTest::newRow("after a save") << "save";
        QTest::newRow("after a menu that followed a pick") << "menu";
        QTest::newRow("after an update") << "update";
    }
    void updateAndDeleteNeedAUserShown() {
        QFETCH(QString, before);
        Fixture fx;
        seed();
        TestDialogs dlg;
        FrmLoginSetup& f = open();
        if (before == "save") {
            f.MnuNew->trigger();
            fillNew(f);
            dlg.expect(Saved);
            f.CmdSave->click();
        } else if (before == "menu") {
            pick(f, "BOB");
            f.MnuMani->trigger();
        } else if (before == "update") {
            f.MnuMani->trigger();
            pick(f, "BOB");
            dlg.expect(Updated);
            f.CmdUpdate->click();
        }
        // In every case this menu clears any pick, so update and delete both refuse with NoUser.
        // They change no row and keep what was typed.
        f.MnuMani->trigger();
        f.TxtIC->setText("999");
        f.TxtPassword->setText("new");
        f.OptAdmin->setChecked(true);
        const QStringList stored = allUsers();
        dlg.expect(NoUser);
        f.CmdUpdate->click();
        dlg.expect(NoUser);
        f.CmdDel->click();
        QCOMPARE(allUsers(), stored);
        QCOMPARE(f.TxtIC->text(), QString("999"));
        QVERIFY(errorTags().isEmpty());
    }

    void aFailedWriteKeepsEverything_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("tag");
        QTest::newRow("save") << "save" << "INSERT INTO TabLogin" << NotSaved << "SaveData: FrmLoginSetup";
        QTest::newRow("save's login test") << "save" << "WHERE login" << NotSaved << "SaveData: FrmLoginSetup";
        QTest::newRow("update") << "update" << "UPDATE TabLogin" << NotUpdated << "UpdateData: FrmLoginSetup";
        QTest::newRow("delete") << "delete" << "DELETE FROM TabLogin" << NotDeleted << "DeleteData: FrmLoginSetup";
        // An empty statement text means no fault is injected. Instead the picked user's row is
        // deleted first, so the update or delete finds no row, and that counts as a failure too.
        QTest::newRow("update of a user deleted meanwhile") << "update" << "" << NotUpdated << "UpdateData: FrmLoginSetup";
        QTest::newRow("delete of a user deleted meanwhile") << "delete" << "" << NotDeleted << "DeleteData: FrmLoginSetup";
    }
    void aFailedWriteKeepsEverything() {
        QFETCH(QString, command);
        QFETCH(QString, statement);
        QFETCH(QString, message);
        QFETCH(QString, tag);
        Fixture fx;
        seed();
        TestDialogs dlg;
        FrmLoginSetup& f = open();
        QPushButton* button = f.CmdSave;
        if (command == "save") {
            f.MnuNew->trigger();
            fillNew(f);
        } else {
            f.MnuMani->trigger();
            pick(f, "ZARA");
            f.TxtPos->setText("manager");
            button = command == "update" ? f.CmdUpdate : f.CmdDel;
        }
        const QStringList before = boxes(f);
        const QString levels = levelShown(f);
        // The pick itself must survive the failure, not only the boxes.
        const int picked = f.LstId->ListIndex();
        if (statement.isEmpty())
            sql("DELETE FROM TabLogin WHERE login = 'zara'");
        else
            Db::InjectFault({0, statement, 10, "disk I/O error"});
        // The snapshot is taken after the row is deleted, so the deletion made by the setup is not
        // counted as the command's change.
        const QStringList stored = allUsers();
        dlg.expect(message);
        button->click();
        // The fault is cleared before the checks, so their own queries run normally.
        Db::ClearFault();
        QCOMPARE(allUsers(), stored);
        QCOMPARE(boxes(f), before);
        QCOMPARE(levelShown(f), levels);
        QCOMPARE(f.LstId->ListIndex(), picked);
        // Each failure is logged once, under the command's tag.
        QCOMPARE(errorTags(), QStringList{tag});
    }

    void rightsOfTheLevels_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("administrator") << "1" << true;
        QTest::newRow("moderator") << "2" << false;
        QTest::newRow("end user") << "3" << false;
        // Only level "1" may save, update or delete. A level no option stands for is refused like
        // the others.
        QTest::newRow("unknown") << "9" << false;
    }
    void rightsOfTheLevels() {
        QFETCH(QString, level);
        QFETCH(bool, allowed);
        Fixture fx;
        seed();
        TestDialogs dlg;
        FrmLoginSetup& f = open(level);
        f.MnuNew->trigger();
        fillNew(f);
        dlg.expect(allowed ? Saved : NoPermission);
        f.CmdSave->click();
        f.MnuMani->trigger();
        pick(f, "ZARA");
        f.TxtPos->setText("manager");
        dlg.expect(allowed ? Updated : NoPermission);
        f.CmdUpdate->click();
        // A refused update leaves the typed position in its box.
        if (!allowed) QCOMPARE(f.TxtPos->text(), QString("manager"));
        pick(f, "BOB");
        dlg.expect(allowed ? Deleted : NoPermission);
        f.CmdDel->click();
        QCOMPARE(sqlValue("SELECT COUNT(*) FROM TabLogin WHERE login = 'Clerk.One'").toInt(), allowed ? 1 : 0);
        QCOMPARE(sqlValue("SELECT Position FROM TabLogin WHERE login = 'zara'").toString(),
                 QString(allowed ? "MANAGER" : "CLERK"));
        QCOMPARE(sqlValue("SELECT COUNT(*) FROM TabLogin WHERE login = 'bob'").toInt(), allowed ? 0 : 1);
    }

    // ---------------------------------------------------------------- with the login window

    void aSavedUserLogsIn() {
        Fixture fx;
        seed();
        TestDialogs dlg;
        FrmLoginSetup& f = open();
        f.MnuNew->trigger();
        fillNew(f, "nora", "Nora");
        f.TxtPassword->setText("Secret1");
        // The moderator option overrides the End User option set by fillNew, so this user is
        // stored at level "2".
        f.OptMod->setChecked(true);
        dlg.expect(Saved);
        f.CmdSave->click();
        f.MnuNew->trigger();
        fillNew(f, "omar", "omar");
        f.TxtPassword->setText("Secret1");
        dlg.expect(Saved);
        f.CmdSave->click();
        Unload<FrmLoginSetup>();

        const QString noraHash = sqlValue("SELECT Password FROM TabLogin WHERE login = 'Nora'").toString();
        // Two users with the same password get different hashes.
        QVERIFY(noraHash != sqlValue("SELECT Password FROM TabLogin WHERE login = 'omar'").toString());
        logIn(dlg, "Nora", "Secret1", "", "2");
        logIn(dlg, "omar", "Secret1", "", "3");
        // Passwords are compared with case, so a different case is refused.
        logIn(dlg, "Nora", "secret1", "Incorrect Password !");
        logIn(dlg, "Nora", "SECRET1", "Incorrect Password !");
        // Typing the stored hash as the password does not log in.
        logIn(dlg, "Nora", noraHash, "Incorrect Password !");
    }

    void passwordsAfterAnUpdateAndADelete() {
        Fixture fx;
        seed();
        TestDialogs dlg;
        FrmLoginSetup& f = open();
        f.MnuMani->trigger();
        pick(f, "ZARA");
        QCOMPARE(f.TxtPassword->text(), QString());
        f.OptAdmin->setChecked(true);
        dlg.expect(Updated);
        f.CmdUpdate->click();
        Unload<FrmLoginSetup>();
        // The level option chosen at the first update applies at the next login.
        logIn(dlg, "zara", "Zara1", "", "1");   // the empty box kept the password

        FrmLoginSetup& g = open();
        g.MnuMani->trigger();
        pick(g, "ZARA");
        // A typed password replaces the old one, and the old one is refused afterwards.
        g.TxtPassword->setText("Zara2");
        dlg.expect(Updated);
        g.CmdUpdate->click();
        Unload<FrmLoginSetup>();
        logIn(dlg, "zara", "Zara2", "", "1");
        logIn(dlg, "zara", "Zara1", "Incorrect Password !");

        FrmLoginSetup& h = open();
        h.MnuMani->trigger();
        pick(h, "ZARA");
        dlg.expect(Deleted);
        h.CmdDel->click();
        Unload<FrmLoginSetup>();
        // After deletion the login is reported as missing, not as a wrong password.
        logIn(dlg, "zara", "Zara2", "Login Does Not Exist !");
    }

    // ---------------------------------------------------------------- looks

    void renderForReview() {
        Fixture fx;
        seed();
        Clock::SetFixed(SaveTime);
        FrmLoginSetup& f = open();
        f.MnuMani->trigger();
        pick(f, "ZARA");
        f.show();
        // The picture is written to the review folder so the look can be inspected outside the
        // test run.
        QVERIFY(QDir().mkpath(QV_REVIEW_DIR));
        const QImage shot = f.grab().toImage();
        QVERIFY(shot.save(QV_REVIEW_DIR "/FrmLoginSetup.png"));
        // The light-blue face just below the menu bar, beside the first label.
        const QPoint face = f.Client->mapTo(&f, QPoint(4, 4));
        QCOMPARE(shot.pixelColor(face), QColor(189, 221, 242));
        // Every control lies inside the window's face.
        for (QWidget* w : f.Client->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w->isVisible()) QVERIFY2(f.Client->rect().contains(w->geometry()), qPrintable(w->objectName()));
    }
};

// A GUI main, because these tests show windows, grab them and click on them.
QTEST_MAIN(FrmLoginSetupTest)
#include "FrmLoginSetup_test.moc"
