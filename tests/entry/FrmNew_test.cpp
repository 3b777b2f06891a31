/*
 * Drives the entry window FrmNew through Qt Test slots against a fresh fixture database, checking
 * what it loads, which saves it refuses and with what message, what rows it files in TabMain and
 * TabTV, and how it reports a held, unreachable or failing database. Each test builds its own
 * Fixture and TestDialogs (and TestModal where a child window opens), seeds categories and types,
 * sets the user through ModHeader, then opens the window with openNew or filledIn. The catalogue
 * window FrmMainData is loaded first wherever a save is expected to update it. Failures are
 * produced through Db::InjectFault or a second connection held by HeldArchive, and are read back
 * from the dialogs shown and the error log rows.
 */
#include <QComboBox>
#include <QDir>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QTest>
#include <optional>

#include "Render.h"
#include "Fixture.h"
#include "Records.h"
#include "TestDialogs.h"
#include "TestModal.h"
#include "admin/FrmSource.h"
#include "catalogue/FrmMainData.h"
#include "catalogue/ModTV.h"
#include "core/FrmCalendar.h"
#include "core/ModHeader.h"
#include "entry/FrmNew.h"
#include "core/ModErrLog.h"
#include "platform/system/Clock.h"

namespace {

const QString Me = "MO01-02-2409";
const QString Other = "OT01-02-2409";
const QString Incomplete = "Data Incomplete !";
const QString Saved = "Data Saved !";
const QString NotFiled = "Data Not Saved ! Nothing has been filed.";
// Messages for failures that may pass add "Please try again."; lastingRefusalsSayWhy expects
// NotFiled alone, with the reason on a new line.
const QString NotSaved = NotFiled + " Please try again.";
const QString UnknownType = "Unknown Type of File ! Please Select One From The List !";

// Only sets the user's level and id; unlike EntryKit::login it makes no working folder, so tests
// that need one create it themselves.
void login(const QString& level, const QString& sysId = Me) {
    ModHeader::UserLevel = level;
    ModHeader::UserSysId = sysId;
}

// Two categories, one below the other, and two document types (listed LETTER, MEMO).
void seed() {
    // C0102 sits under C01 by key prefix, so tests can check that a sub-category's documents are
    // not counted as C01's.
    sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES ('C01', 'LETTERS', 0, 'X'), "
        "('C0102', 'INCOMING', 0, 'X'), ('C02', 'MEMOS', 0, 'X')");
    // Inserted MEMO first, but the window lists types by name, so LETTER comes out at index 0 and
    // MEMO at index 1.
    sql("INSERT INTO TabSource (SourceId, Source, tDesc) VALUES ('M_09-00-00', 'MEMO', ''), "
        "('L_09-00-00', 'LETTER', '')");
}

// Rows are numbered from `from` upward: addDocuments("C01", 1, 4) adds one row with SerialNo
// "OLD-C01-4" and TvIdx "00000004", the position zero-padded to eight digits. Only TabMain is
// written; tests add TabTV rows themselves where they need them.
void addDocuments(const QString& category, int count, int from = 1) {
    for (int i = from; i < from + count; ++i)
        sql("INSERT INTO TabMain (SerialNo, CatId, TvIdx) VALUES (?, ?, ?)",
            {QString("OLD-%1-%2").arg(category).arg(i), category, QString("%1").arg(i, 8, 10, QChar('0'))});
}

// The entry window as "Add Document" opens it on category C01, with the fields a user must
// fill filled in.
FrmNew& openNew(const QString& category = "C01") {
    // The window reads the category from CurNodeKey as it opens, so this must be set before
    // Form<FrmNew>() is called.
    ModHeader::CurNodeKey = category;
    // Cleared so that a test which ran in add-media mode earlier does not make this opening load a
    // shown document.
    ModHeader::AddMediaMode = false;
    FrmNew& f = Form<FrmNew>();
    f.CmbType->setText("LETTERS\\");
    f.TxtNoRuj->setText("ref/1");
    f.TxtBil->setText("7");
    // Picks the first listed type, LETTER, because CmbSource is one of the fields a save requires.
    f.CmbSource->setListIndex(0);
    return f;
}

// The same with the rest filled in by a moderator, on the seeded categories, ready to be saved.
FrmNew& filledIn(const QString& serial) {
    seed();
    login("2");
    FrmNew& f = openNew();
    f.TxtTitle->setText("report");
    // Manual serial first: clicking it empties the box, so setting the text before the click would
    // be lost.
    f.OptManual->click();
    f.TxtNoSiri->setText(serial);
    return f;
}

// Document R0001 of category C01, owned by owner, shown in the catalogue window (with no media)
// as the entry window's add-media mode expects it; the entry window is not opened yet.
FrmMainData& showDocument(const QString& owner) {
    // UserInsert is the owner that add-media mode's permission check compares with the logged-in
    // user.
    sql("INSERT INTO TabMain (SerialNo, NoRuj, Bil, Title, CatId, TvIdx, SourceId, MaterialDate, UserInsert) "
        "VALUES ('R0001', 'ref', '1', 'T', 'C01', '00000001', 'L_09-00-00', '2007-09-05', ?)",
        {owner});
    FrmMainData& m = Form<FrmMainData>();
    {
        // Signals blocked so that choosing the row does not run the catalogue's own loading of the
        // document, whose fields are set by hand below.
        const QSignalBlocker quiet(m.List1);
        m.List1->AddItem("R0001");
        m.List1->setListIndex(0);
    }
    for (QLineEdit* b : {m.TxtNoRuj, m.TxtBil, m.TxtTitle, m.LstType, m.TxtDate}) b->setText("x");
    m.CmbSource->AddItem("LETTER");
    m.CmbSource->setText("LETTER");
    // A media count of "0" tells the entry window the document has no media yet, so no ThumArr
    // entry is read.
    m.Label3->setText("0");
    ModHeader::CurNodeText = "R0001";
    ModHeader::AddMediaMode = true;
    return m;
}

// Returns SubName of every error log row in insertion order, so a test can check both which step
// failed and that it was logged just once.
QStringList errorTags() {
    QStringList tags;
    for (const Db::Row& r : sqlRows("SELECT SubName FROM TabErrLog ORDER BY rowid")) tags << r.text("SubName");
    return tags;
}

// Another connection holding the archive with `hold` (after BEGIN) until the end of the scope;
// the waits of this one shortened meanwhile, so a test waits a fraction of a second.
struct HeldArchive {
    Db::Session other;
    // Runs begin and then hold (when not empty) on the second session; either failing fails the
    // test at once, since every later check assumes the archive is held.
    HeldArchive(const QString& begin, const QString& hold, int busyMs, int heldLockMs) {
        if (!other.exec(begin) || (!hold.isEmpty() && !other.exec(hold)))
            QTest::qFail(qPrintable("cannot hold the archive: " + other.errorText()), __FILE__, __LINE__);
        // Shortened only after the hold succeeds, so the save under test waits busyMs (or
        // heldLockMs behind the write lock) rather than the usual limits.
        Db::SetBusyTimeout(busyMs);
        Db::SetHeldLockTimeout(heldLockMs);
    }
    ~HeldArchive() {
        // Rolling back releases the hold; the destructor then restores 5000 and 60000
        // milliseconds, the values the following tests run with.
        other.exec("ROLLBACK");
        Db::SetBusyTimeout(5000);
        Db::SetHeldLockTimeout(60000);
    }
};

bool locked(QWidget* w) {
    // A combo box counts as locked only if it is still enabled (so it is not greyed) while
    // refusing typing, focus and mouse input.
    if (auto* c = qobject_cast<QvComboBox*>(w)) {
        // Locked, not greyed: the text reads as usual, no typing, no focus, no mouse.
        const QComboBox* box = c->widget();
        return c->isEnabled() && box->isEnabled() && (!box->lineEdit() || box->lineEdit()->isReadOnly()) &&
               box->focusPolicy() == Qt::NoFocus && box->testAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Line and plain-text editors pass when read-only or disabled, either way the user cannot
    // change the text.
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->isReadOnly() || !e->isEnabled();
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return e->isReadOnly() || !e->isEnabled();
    return !w->isEnabled();
}

}  // namespace

class FrmNewTest : public QObject {
    Q_OBJECT
private slots:
    // ---------------------------------------------------------------- loading

    void newDocumentLoadsSerialDatesAndOptions() {
        Fixture fx;
        TestDialogs dlg;
        seed();
        login("2");
        // The serial is made from the clock: at 1 Feb 2024 09:07:05 the expected serial
        // R01022409070505 is R, then 01 02 24 09 07 05, then the seconds 05 once more.
        Clock::SetFixed(QDateTime(QDate(2024, 2, 1), QTime(9, 7, 5)));
        FrmNew& f = openNew();
        QCOMPARE(f.windowTitle(), QString("Adding Document Interface"));
        QCOMPARE(f.TxtNoSiri->text(), QString("R01022409070505"));
        QCOMPARE(f.TxtDate->text(), QString("01-Feb-2024"));
        QCOMPARE(f.TxtTarikhTerima->text(), QString("01-Feb-2024"));
        QVERIFY(f.OptAuto->isChecked() && f.OptFolder->isChecked());
        QVERIFY(f.ChkPublic->isChecked() && f.ChkPublic->isEnabled());
        QVERIFY(f.CmbType->isReadOnly());
        // The count of media added in this session starts at zero on each opening.
        QCOMPARE(ModHeader::NewMediaCount, 0);
        // The types in name order, each list on the same index.
        QCOMPARE(f.CmbSource->List(0), QString("LETTER"));
        // The id list runs parallel to the name list: index 1 holds MEMO's id, and selecting it
        // moves the name box to index 1 as well.
        QCOMPARE(f.LstSourceId->List(1), QString("M_09-00-00"));
        f.LstSourceId->setListIndex(1);
        QCOMPARE(f.CmbSource->ListIndex(), 1);

        // "Manual" empties the serial; "Automatic" again makes one with the time of the choice.
        f.OptManual->click();
        QCOMPARE(f.TxtNoSiri->text(), QString());
        // A later time on the clock gives R01022414050909 after clicking Automatic again, which
        // shows the serial is made at the click, not kept from the opening.
        Clock::SetFixed(QDateTime(QDate(2024, 2, 1), QTime(14, 5, 9)));
        f.OptAuto->click();
        QCOMPARE(f.TxtNoSiri->text(), QString("R01022414050909"));

        // Media kept confidential make the document not public; back to folder storage the
        // box is usable again and stays unticked.
        f.OptEncrypt->click();
        QVERIFY(!f.ChkPublic->isChecked() && !f.ChkPublic->isEnabled());
        f.OptFolder->click();
        QVERIFY(!f.ChkPublic->isChecked() && f.ChkPublic->isEnabled());
    }

    // Three cases: with media count "0" the user may still choose storage; otherwise the first
    // media's Folder flag (ThumArr[1]) fixes the storage option, and the public box follows it.
    void addMediaModeLocksTheDocument_data() {
        QTest::addColumn<QString>("mediaShown");   // the catalogue's count label
        QTest::addColumn<bool>("firstInFolder");
        QTest::addColumn<bool>("folder");          // OptFolder selected (else OptEncrypt)
        QTest::addColumn<bool>("optionsEnabled");
        QTest::addColumn<bool>("publicTicked");
        QTest::addColumn<bool>("publicEnabled");
        QTest::newRow("no media yet: storage to choose") << "0" << false << true << true << true << true;
        QTest::newRow("first media in the folder") << "3" << true << true << false << true << false;
        QTest::newRow("first media in the database") << "3" << false << false << false << false << false;
    }
    void addMediaModeLocksTheDocument() {
        QFETCH(QString, mediaShown);
        QFETCH(bool, firstInFolder);
        QFETCH(bool, folder);
        QFETCH(bool, optionsEnabled);
        QFETCH(bool, publicTicked);
        QFETCH(bool, publicEnabled);
        Fixture fx;
        TestDialogs dlg;
        // Any modal window that opened would find no queued handler; shownWindows is checked below
        // to be empty.
        TestModal modal;   // nothing queued: a date click must open no picker
        seed();
        login("2");
        FrmMainData& m = Form<FrmMainData>();
        {
            // Blocked so the catalogue's own loading of the selected row does not overwrite the
            // fields set by hand.
            const QSignalBlocker quiet(m.List1);   // the shown document is set up by hand
            m.List1->AddItem("R0001");
            m.List1->setListIndex(0);
        }
        m.TxtNoRuj->setText("ref/9");
        m.TxtTitle->setText("BUDGET");
        m.TxtDesc->setPlainText("FOR 2024");
        m.LstType->setText("LETTERS\\");
        m.TxtDate->setText("05-Sep-2007");
        m.ChkPublic->setChecked(true);
        m.CmbSource->AddItem("LETTER");
        m.CmbSource->setText("LETTER");
        m.Label3->setText(mediaShown);
        // Two entries because positions are 1-based: index 1 is the document's first media, index
        // 0 is unused.
        ModHeader::ThumArr.assign(2, ThumRec{});
        ModHeader::ThumArr[1].Folder = firstInFolder;
        ModHeader::CurNodeText = "R0001";
        ModHeader::AddMediaMode = true;
        ModHeader::InsertMode = 1;

        FrmNew& f = Form<FrmNew>();
        // In add-media mode the fields are copied from the catalogue window's boxes, not read from
        // the database.
        QCOMPARE(f.TxtNoSiri->text(), QString("R0001"));
        QCOMPARE(f.TxtNoRuj->text(), QString("ref/9"));
        QCOMPARE(f.TxtDesc->toPlainText(), QString("FOR 2024"));
        QCOMPARE(f.CmbType->text(), QString("LETTERS\\"));
        QCOMPARE(f.TxtDate->text(), QString("05-Sep-2007"));
        QCOMPARE(f.CmbSource->Text(), QString("LETTER"));
        // Every document field is expected to be locked, including the type picker and its button;
        // only the serial options stay usable.
        for (QWidget* w : std::initializer_list<QWidget*>{f.TxtNoSiri, f.TxtNoRuj, f.TxtBil, f.TxtTitle, f.TxtDesc,
                                                          f.CmbSource, f.TxtTindakan, f.CmbType, f.TxtDrpd, f.TxtKpd,
                                                          f.TxtTarikhTerima, f.TxtDate, f.CmdSource})
            QVERIFY2(locked(w), qPrintable(w->objectName()));
        QVERIFY(f.OptAuto->isEnabled() && f.OptManual->isEnabled());
        QCOMPARE(f.OptFolder->isChecked(), folder);
        QCOMPARE(f.OptEncrypt->isChecked(), !folder);
        QCOMPARE(f.OptFolder->isEnabled(), optionsEnabled);
        QCOMPARE(f.OptEncrypt->isEnabled(), optionsEnabled);
        QCOMPARE(f.ChkPublic->isChecked(), publicTicked);
        QCOMPARE(f.ChkPublic->isEnabled(), publicEnabled);

        // Clicking either date box in add-media mode must leave the date unchanged and open no
        // calendar.
        f.TxtDate_Click();
        f.TxtTarikhTerima_Click();
        QCOMPARE(modal.shownWindows, QStringList());
        QCOMPARE(f.TxtDate->text(), QString("05-Sep-2007"));
    }

    // ---------------------------------------------------------------- the date picker

    void datePickerFillsTheClickedBox_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("proceed");
        QTest::addColumn<bool>("mouse");   // a real click on the box, else the handler
        // Rows mix a real mouse click with a direct call of the handler, to show both routes open
        // the same picker.
        QTest::newRow("document date, picked") << "TxtDate" << true << true;
        QTest::newRow("received date, picked") << "TxtTarikhTerima" << true << false;
        QTest::newRow("document date, closed") << "TxtDate" << false << false;
        QTest::newRow("received date, closed") << "TxtTarikhTerima" << false << true;
    }
    void datePickerFillsTheClickedBox() {
        QFETCH(QString, box);
        QFETCH(bool, proceed);
        QFETCH(bool, mouse);
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        seed();
        login("2");
        Clock::SetFixed(QDateTime(QDate(2024, 2, 1), QTime(9, 0)));
        FrmNew& f = openNew();
        QLineEdit* clicked = f.findChild<QLineEdit*>(box);
        QLineEdit* other = clicked == f.TxtDate ? f.TxtTarikhTerima : f.TxtDate;
        // A date left over from an earlier opening must not reach the box.
        ModHeader::CalDateText = "05-Sep-07";
        modal.onShow<FrmCalendar>([&](FrmCalendar& c) {
            // The picker is expected to be told it is filling a record's date while it is open.
            QVERIFY(ModHeader::CalForRecord);
            if (proceed) {
                c.Cal->setSelectedDate(QDate(2023, 12, 13));
                c.CmdProceed_Click();
            } else {
                c.close();
            }
        });
        if (mouse) {
            // Shown so the mouse click reaches a visible box and goes through the window's event
            // handling.
            f.show();
            QTest::mouseClick(clicked, Qt::LeftButton);
        } else {
            clicked == f.TxtDate ? f.TxtDate_Click() : f.TxtTarikhTerima_Click();
        }
        // Zero pending handlers means the calendar actually opened and consumed the queued one.
        QCOMPARE(modal.pending(), 0);
        // A picked date comes back with a two-digit year ("13-Dec-23"); a closed picker leaves the
        // opening date "01-Feb-2024".
        QCOMPARE(clicked->text(), proceed ? QString("13-Dec-23") : QString("01-Feb-2024"));
        QCOMPARE(other->text(), QString("01-Feb-2024"));
        // After either outcome the shared date text is empty and the record flag off, so the next
        // picker starts clean.
        QCOMPARE(ModHeader::CalDateText, QString());
        QVERIFY(!ModHeader::CalForRecord);
        QVERIFY(!IsLoaded<FrmCalendar>());
    }

    // ---------------------------------------------------------------- the save's checks

    void requiredFields_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("required");
        // The seven fields a save requires; each row empties one and expects "Data Incomplete !".
        for (const char* f : {"TxtNoSiri", "TxtNoRuj", "TxtTitle", "TxtBil", "CmbType", "CmbSource", "TxtDate"})
            QTest::newRow(f) << f << true;
        // The four optional fields: emptying one still files the document.
        for (const char* f : {"TxtTindakan", "TxtDrpd", "TxtKpd", "TxtTarikhTerima"})
            QTest::newRow(f) << f << false;
    }
    void requiredFields() {
        QFETCH(QString, field);
        QFETCH(bool, required);
        Fixture fx;
        TestDialogs dlg;
        seed();
        login("2");
        // Catalogue window loaded because a successful save updates it.
        Form<FrmMainData>();
        FrmNew& f = openNew();
        if (field == "CmbSource") {
            // The type box is cleared both by index and by text, since the save reads the type
            // from the shown text.
            f.CmbSource->setListIndex(-1);
            f.CmbSource->setText("");
        } else {
            f.findChild<QLineEdit*>(field)->clear();
        }
        dlg.expect(required ? Incomplete : Saved);
        f.CmdSave->click();
        QCOMPARE(dlg.shown.last().style, int(Dlg::vbInformation));
        QCOMPARE(sqlCount("TabMain"), required ? 0 : 1);
        // The seed holds three TabTV rows; a save adds the document's node, making four.
        QCOMPARE(sqlCount("TabTV"), required ? 3 : 4);
        // The window stays open after a refusal and closes after a save.
        QCOMPARE(IsLoaded<FrmNew>(), required);
        // An empty received date is filed as NULL, not as an empty string.
        if (field == "TxtTarikhTerima") QVERIFY(sqlValue("SELECT TarikhTerima FROM TabMain").isNull());
    }

    void refusals_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("type");      // typed into the type box; empty: LETTER picked
        QTest::addColumn<QString>("docDate");
        QTest::addColumn<QString>("recvDate");
        QTest::addColumn<QString>("message");
        // Each row changes one input from a saveable state, so the message shown is the one for
        // that input alone.
        const QString ok = "01-Feb-2024";
        // Typed in small letters, the serial still collides with R0001-A in C02, because serials
        // are compared in capitals across every category.
        QTest::newRow("serial taken in other letters")
            << "2" << "r0001-a" << "" << ok << ok << "Duplication on Document Reference Number ! Please Change !";
        QTest::newRow("type not in the list") << "2" << "N1" << "Circular" << ok << ok << UnknownType;
        // 31 February does not exist, so a date that has the right form is still refused.
        QTest::newRow("no such document date") << "2" << "N1" << "" << "31-Feb-2024" << ok
                                               << "Invalid Document Date ! Please Enter A Date Such As 05-Sep-2007 !";
        QTest::newRow("document date not a date") << "2" << "N1" << "" << "soon" << ok
                                                   << "Invalid Document Date ! Please Enter A Date Such As 05-Sep-2007 !";
        QTest::newRow("received date not a date") << "2" << "N1" << "" << ok << "32-Jan-24"
                                                   << "Invalid Received Date ! Please Enter A Date Such As 05-Sep-2007 !";
        // Level 3 and level 12 are refused; levels 1 and 2 file documents in other tests.
        QTest::newRow("end user") << "3" << "N1" << "" << ok << ok << "Request Denied !";
        QTest::newRow("unknown level") << "12" << "N1" << "" << ok << ok << "Request Denied !";
    }
    void refusals() {
        QFETCH(QString, level);
        QFETCH(QString, serial);
        QFETCH(QString, type);
        QFETCH(QString, docDate);
        QFETCH(QString, recvDate);
        QFETCH(QString, message);
        Fixture fx;
        TestDialogs dlg;
        seed();
        // This row is why the TabMain count below is 1: after a refusal only the pre-existing
        // document is there.
        sql("INSERT INTO TabMain (SerialNo, CatId, TvIdx) VALUES ('R0001-A', 'C02', '00000001')");
        login(level);
        FrmNew& f = openNew();
        f.OptManual->click();
        f.TxtNoSiri->setText(serial);
        if (!type.isEmpty()) f.CmbSource->setText(type);
        f.TxtDate->setText(docDate);
        f.TxtTarikhTerima->setText(recvDate);
        dlg.expect(message);
        f.CmdSave_Click();
        QCOMPARE(dlg.shown.last().style, int(Dlg::vbInformation));
        QCOMPARE(sqlCount("TabMain"), 1);
        QCOMPARE(sqlCount("TabTV"), 3);
        QVERIFY(IsLoaded<FrmNew>());
        // The user's typed serial stays in the box after the refusal, as they left it.
        QCOMPARE(f.TxtNoSiri->text(), serial);
    }

    // The type filed is the one whose name the box shows, whatever was picked before.
    void documentTypeFollowsTheBox_data() {
        QTest::addColumn<int>("picked");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sourceId");
        // Picked index 1 gives MEMO; picking LETTER then typing MEMO gives MEMO's id; typing
        // "letter" with nothing picked matches LETTER in any letter case.
        QTest::newRow("picked") << 1 << "" << "M_09-00-00";
        QTest::newRow("picked, then another typed") << 0 << "MEMO" << "M_09-00-00";
        QTest::newRow("typed in small letters") << -1 << "letter" << "L_09-00-00";
    }
    void documentTypeFollowsTheBox() {
        QFETCH(int, picked);
        QFETCH(QString, typed);
        QFETCH(QString, sourceId);
        Fixture fx;
        TestDialogs dlg;
        seed();
        login("2");
        Form<FrmMainData>();
        FrmNew& f = openNew();
        f.CmbSource->setListIndex(picked);
        // The text is written into the combo box's editor directly, as typing does, after the
        // index is set.
        if (!typed.isEmpty()) f.CmbSource->widget()->setEditText(typed);
        dlg.expect(Saved);
        f.CmdSave_Click();
        QCOMPARE(sqlValue("SELECT SourceId FROM TabMain").toString(), sourceId);
    }

    // ---------------------------------------------------------------- what is filed

    void storedColumnsFollowTheLetterCaseRules() {
        Fixture fx;
        TestDialogs dlg;
        seed();
        login("2");
        Clock::SetFixed(QDateTime(QDate(2024, 2, 1), QTime(9, 7, 5)));
        Form<FrmMainData>();
        FrmNew& f = openNew();
        f.TxtNoRuj->setText("ab/12");
        f.TxtBil->setText("x7");
        f.TxtTitle->setText("report");
        f.TxtTindakan->setText("file it");
        f.TxtDrpd->setText("From me");
        f.TxtKpd->setText("to You");
        // The received date comes in as "13-dec-23" and must be filed as 2023-12-13.
        f.TxtTarikhTerima->setText("13-dec-23");   // as the picker writes it, in other letters
        f.ChkPublic->setChecked(false);
        dlg.expect(Saved);
        f.CmdSave_Click();

        const Db::Rows doc = sqlRows("SELECT * FROM TabMain");
        QCOMPARE(int(doc.size()), 1);
        const Db::Row& r = doc.front();
        QCOMPARE(r.text("SerialNo"), QString("R01022409070505"));
        QCOMPARE(r.text("TvIdx"), QString("00000001"));
        QCOMPARE(r.text("NoRuj"), QString("ab/12"));
        QCOMPARE(r.text("Bil"), QString("x7"));
        QCOMPARE(r.text("Tindakan"), QString("file it"));
        QCOMPARE(r.text("Drpd"), QString("From me"));
        QCOMPARE(r.text("Kpd"), QString("to You"));
        // Only Title is upper-cased here; the reference, number, action and from/to fields are
        // stored as typed.
        QCOMPARE(r.text("Title"), QString("REPORT"));
        // With nothing typed the description keeps the window's default text, which ends in a CR
        // LF pair.
        QCOMPARE(r.text("tDesc"), QString("N/A\r\n"));   // the design text
        QCOMPARE(r.text("CatId"), QString("C01"));
        QCOMPARE(r.text("SourceId"), QString("L_09-00-00"));
        QCOMPARE(r.text("TarikhTerima"), QString("2023-12-13"));
        QCOMPARE(r.text("MaterialDate"), QString("2024-02-01"));
        QCOMPARE(r.text("DateInsert"), QString("2024-02-01"));
        QCOMPARE(r.text("UserInsert"), Me);
        QCOMPARE(r.value("Allow2Public").toInt(), 0);

        const Db::Rows node = sqlRows("SELECT * FROM TabTV WHERE Rec = 1");
        QCOMPARE(int(node.size()), 1);
        // The node key is the category key followed by the eight-digit position: "C01" plus
        // "00000001".
        QCOMPARE(node.front().text("tvid"), QString("C0100000001"));
        QCOMPARE(node.front().text("tExt"), QString("R01022409070505"));
        QCOMPARE(node.front().text("UserInsert"), Me);
        QVERIFY(!IsLoaded<FrmNew>());
    }

    void typedSerialAndDescriptionAreStoredInCapitals() {
        Fixture fx;
        TestDialogs dlg;
        seed();
        // Level 1 may file too, and a typed serial is upper-cased including letters outside ASCII.
        login("1");
        Form<FrmMainData>();
        FrmNew& f = openNew();
        f.OptManual->click();
        f.TxtNoSiri->setText("sn-ä/7");
        f.TxtDesc->setPlainText("two\nlines");
        f.ChkPublic->setChecked(true);
        dlg.expect(Saved);
        f.CmdSave_Click();
        QCOMPARE(sqlValue("SELECT SerialNo FROM TabMain").toString(), QString("SN-Ä/7"));
        // A line break typed as LF is stored as CR LF, upper-cased with the rest of the text.
        QCOMPARE(sqlValue("SELECT tDesc FROM TabMain").toString(), QString("TWO\r\nLINES"));
        QCOMPARE(sqlValue("SELECT Allow2Public FROM TabMain").toInt(), 1);
        QCOMPARE(sqlValue("SELECT tExt FROM TabTV WHERE Rec = 1").toString(), QString("SN-Ä/7"));
    }

    void positionCountsTheCategory_data() {
        QTest::addColumn<int>("already");
        QTest::addColumn<QString>("position");
        // With no gaps the position is the count plus one, zero-padded to eight digits: 9
        // documents give "00000010", 99 give "00000100".
        QTest::newRow("empty category") << 0 << "00000001";
        QTest::newRow("nine documents") << 9 << "00000010";
        QTest::newRow("ninety-nine documents") << 99 << "00000100";
    }
    void positionCountsTheCategory() {
        QFETCH(int, already);
        QFETCH(QString, position);
        Fixture fx;
        TestDialogs dlg;
        seed();
        login("2");
        // Only these rows have CatId C01; the sub-category's and C02's rows below must not change
        // the position.
        addDocuments("C01", already);
        // Documents of the sub-category and of another category do not count.
        addDocuments("C0102", 3);
        addDocuments("C02", 5);
        Form<FrmMainData>();
        FrmNew& f = openNew();
        const QString serial = f.TxtNoSiri->text();
        dlg.expect(Saved);
        f.CmdSave_Click();
        QCOMPARE(ModHeader::NewTvIdx, position);
        QCOMPARE(sqlValue("SELECT TvIdx FROM TabMain WHERE SerialNo = ?", {serial}).toString(), position);
        QCOMPARE(sqlValue("SELECT tExt FROM TabTV WHERE tvid = ?", {"C01" + position}).toString(), serial);
        // The new node is also added to the catalogue tree under the key of category plus
        // position.
        QVERIFY(Form<FrmMainData>().TreeView->Nodes("C01" + position));
    }

    // A gap in the positions (a row removed by hand, an old delete that failed half-way) does
    // not make every later save collide with the position above it.
    void positionFollowsTheHighestHeld_data() {
        QTest::addColumn<QList<int>>("documents");   // positions of TabMain and TabTV rows
        QTest::addColumn<QList<int>>("treeOnly");    // positions with a tree row only
        QTest::addColumn<QString>("position");
        // Positions 1, 2 and 4 give 5, the highest plus one, not the count plus one (4), which
        // would collide with the document already at 4.
        QTest::newRow("1, 2, 4") << QList<int>{1, 2, 4} << QList<int>{} << "00000005";
        // A tree row at 3 with no document still holds the position, so the next is 4, not 2.
        QTest::newRow("tree row left without its document") << QList<int>{1} << QList<int>{3} << "00000004";
        QTest::newRow("no gaps: the count + 1") << QList<int>{1, 2, 3} << QList<int>{} << "00000004";
    }
    void positionFollowsTheHighestHeld() {
        QFETCH(QList<int>, documents);
        QFETCH(QList<int>, treeOnly);
        QFETCH(QString, position);
        Fixture fx;
        TestDialogs dlg;
        seed();
        login("2");
        for (int p : documents) {
            addDocuments("C01", 1, p);
            sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, 1, 'X')",
                {QString("C01%1").arg(p, 8, 10, QChar('0')), QString("OLD-C01-%1").arg(p)});
        }
        // Tree rows alone, with tExt 'GONE' and no TabMain row, to show that TabTV keys are
        // counted too.
        for (int p : treeOnly)
            sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, 'GONE', 1, 'X')",
                {QString("C01%1").arg(p, 8, 10, QChar('0'))});
        // A deeper category's documents hold longer keys: they are not positions of C01.
        sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES ('C010299999999', 'DEEP', 1, 'X')");
        Form<FrmMainData>();
        FrmNew& f = openNew();
        const QString serial = f.TxtNoSiri->text();
        dlg.expect(Saved);
        f.CmdSave_Click();
        QCOMPARE(sqlValue("SELECT TvIdx FROM TabMain WHERE SerialNo = ?", {serial}).toString(), position);
        QCOMPARE(sqlValue("SELECT tExt FROM TabTV WHERE tvid = ?", {"C01" + position}).toString(), serial);
    }

    // The category picked when the window opened is deleted or renumbered by another
    // workstation before the save: nothing is filed under a key that is no category, and the
    // tree still builds whole for everyone.
    void categoryGoneFilesNothing_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("deleted") << "DELETE FROM TabTV WHERE tvid LIKE 'C01%'";
        QTest::newRow("renumbered") << "UPDATE TabTV SET tvid = 'C03' || SUBSTR(tvid, 4) WHERE tvid LIKE 'C01%'";
    }
    void categoryGoneFilesNothing() {
        QFETCH(QString, change);
        Fixture fx;
        TestDialogs dlg;
        seed();
        login("2");
        FrmMainData& m = Form<FrmMainData>();
        FrmNew& f = openNew();
        // The change is made after the window opened, so CurNodeKey still names C01 when the save
        // runs.
        sql(change);   // on a connection of its own, as another workstation
        // Counted after the change: the deleted case has fewer rows and the save must add none.
        const int treeRows = sqlCount("TabTV");
        dlg.answer(Dlg::vbOK,
                   "The Category No Longer Exists ! Nothing has been filed. Another user may have deleted or "
                   "renumbered it; please select the category again.");
        f.CmdSave_Click();
        // Only the category message is shown; no second error follows it.
        QCOMPARE(dlg.messages().size(), 1);
        QCOMPARE(sqlCount("TabMain"), 0);
        QCOMPARE(sqlCount("TabTV"), treeRows);
        QVERIFY(IsLoaded<FrmNew>());

        // Every row still has its parent: the whole tree builds.
        m.TreeView->Nodes.Clear();
        // Rebuilding the tree from the table must log no errors and give one node beyond the
        // table's rows, so no row was left without its parent.
        ModTV::FormTree();
        QCOMPARE(errorTags(), QStringList());
        QCOMPARE(m.TreeView->Nodes.Count(), 1 + treeRows);
        QVERIFY(m.TreeView->Nodes("C02"));
    }

    // The server out of reach while the window works (a restart): each step says so, and the
    // document-type list is read again when next needed.
    void serverOutOfReach() {
        Fixture fx;
        TestDialogs dlg;
        seed();
        login("2");
        const QString lost = "server closed the connection unexpectedly";
        const QString told = "The database server could not be reached: " + lost + " Please try again when it is back.";
        // The fault fires on the first statement whose text contains "FROM TabSource", the read of
        // the type list.
        const Db::Fault down{.containing = "FROM TabSource", .number = Db::ServerErrorNumber("08006"), .text = lost};
        Db::InjectFault(down);
        dlg.answer(Dlg::vbOK, told);
        // The opening reports the lost server and leaves the type list empty, with the window
        // still loaded.
        Form<FrmNew>();
        QVERIFY(Db::FaultFired());
        QCOMPARE(Form<FrmNew>().LstSourceId->ListCount(), 0);
        Unload<FrmNew>();

        // The list read again at the save; the duplicate check that cannot run says why.
        Db::InjectFault(down);
        dlg.answer(Dlg::vbOK, told);
        FrmNew& f = Form<FrmNew>();
        QCOMPARE(f.LstSourceId->ListCount(), 0);
        // Cleared before the fields are filled; openNew is not used because its setListIndex(0)
        // needs a non-empty list.
        Db::ClearFault();
        ModHeader::CurNodeKey = QStringLiteral("C01");
        f.CmbType->setText(QStringLiteral("LETTERS\\"));
        f.TxtNoRuj->setText(QStringLiteral("ref/1"));
        f.TxtBil->setText(QStringLiteral("7"));
        f.TxtTitle->setText("report");
        f.OptManual->click();
        f.TxtNoSiri->setText("S-1");
        // This fault is aimed at the duplicate-serial check, to fire only once the save reaches
        // it.
        Db::InjectFault({.containing = "FROM TabMain WHERE SerialNo", .number = Db::ServerErrorNumber("57P01"),
                         .text = lost});
        dlg.answer(Dlg::vbOK, "Data Incomplete !");
        // The save rereads the empty type list, which now succeeds, but no type is picked yet, so
        // the save stops as incomplete before the duplicate check.
        f.CmdSave_Click();
        QVERIFY(f.LstSourceId->ListCount() > 0);   // read again
        QVERIFY(!Db::FaultFired());
        f.CmbSource->setListIndex(0);
        dlg.answer(Dlg::vbOK, told);
        // Now with a type picked the save reaches the duplicate check, fails there and shows the
        // server message instead of a duplication warning.
        f.CmdSave_Click();
        QVERIFY(Db::FaultFired());
        QVERIFY(!dlg.messages().contains("Duplication on Document Reference Number ! Please Change !"));
        QCOMPARE(sqlCount("TabMain"), 0);
    }

    // A database that may not be written, or whose disk is full, refuses the save and says so,
    // naming it, without "try again": trying again cannot help. The write's failure comes
    // through the fault seam here; MediaRows_test fills a real disk.
    void lastingRefusalsSayWhy_data() {
        QTest::addColumn<bool>("full");
        QTest::newRow("read-only") << false;
        QTest::newRow("full disk") << true;
    }
    void lastingRefusalsSayWhy() {
        QFETCH(bool, full);
        Fixture fx;
        TestDialogs dlg;
        FrmNew& f = filledIn("RO-1");
        // The message and fault code depend on whether the fixture runs on a server or on an
        // SQLite file.
        const bool server = Fixture::onServer();
        const QString db = Db::CurrentTarget().describe();
        QString told = "The archive's database " + db + " is read-only: nothing can be saved.";
        Db::Fault fault{.containing = "INSERT INTO TabMain", .number = 8, .text = "attempt to write a readonly database"};
        if (full) {
            // The full disk message names the server for a server database, and for SQLite the
            // folder that holds the database file.
            fault.number = server ? Db::ServerErrorNumber("53100") : 13;
            fault.text = server ? "could not extend file: No space left on device" : "database or disk is full";
            told = (server ? "The disk of the database server " + db
                           : "The disk holding the database folder " + QFileInfo(fx.dbFile).absolutePath()) +
                   " is full: nothing can be saved until space is made there.";
        }
        Db::InjectFault(fault);
        // The dialog shows NotFiled and the reason on a second line, without "Please try again.".
        dlg.answer(Dlg::vbOK, NotFiled + "\n" + told);
        f.CmdSave_Click();
        QVERIFY(Db::FaultFired());
        QCOMPARE(sqlCount("TabMain"), 0);
        // The write of the document row fails, so the error log names that step.
        QCOMPARE(errorTags(), QStringList{"SendNewCut: FrmNew"});
    }

    // Another connection holds the archive past the busy timeout: the save is refused after that
    // one wait, says why (a busy archive, or one being repaired) and how long it waited, and the
    // error log names the step that failed, once the archive is free, not its own failure.
    void saveWhileTheArchiveIsHeld_data() {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("hold");
        QTest::addColumn<QString>("marker");   // a repair's marker beside the file: "held", "stale", ""
        QTest::addColumn<QString>("told");     // the message, up to the engine's own words
        QTest::addColumn<QString>("tag");
        const QString notChecked = "The Document Reference Number could not be checked: ";
        // An immediate transaction from another workstation blocks the write, so the save itself
        // fails and CmdSave is logged.
        QTest::newRow("another workstation filing")
            << false << "BEGIN IMMEDIATE" << "" << "" << NotSaved + "\n" + Db::BusyText(300) << "CmdSave: FrmNew";
        // With a live repair marker beside the file, an exclusive hold makes the duplicate check
        // fail first, and the message names a repair.
        QTest::newRow("a repair") << false << "BEGIN EXCLUSIVE" << "" << "held" << notChecked + Db::BusyText(300, true)
                                  << "ModCut: ChkDataCUT";
        // A marker file written by hand, with no repair holding it, gives the plain busy message,
        // though the duplicate check still fails first.
        QTest::newRow("a crashed repair's marker") << false << "BEGIN EXCLUSIVE" << "" << "stale"
                                                   << notChecked + Db::BusyText(300) << "ModCut: ChkDataCUT";
        QTest::newRow("the write lock on the server")
            << true << "BEGIN" << "SELECT pg_advisory_xact_lock(1364607314)" << "" << NotSaved + "\n" + Db::BusyText(300)
            << "CmdSave: FrmNew";
        // Behind the write lock the wait is the longer limit, and it ends.
        QTest::newRow("a lock taken outside the program")
            << true << "BEGIN" << "LOCK TABLE tabmain IN EXCLUSIVE MODE" << "" << NotSaved + "\n" + Db::BusyText(400)
            << "SendNewCut: FrmNew";
    }
    void saveWhileTheArchiveIsHeld() {
        QFETCH(bool, server);
        QFETCH(QString, begin);
        QFETCH(QString, hold);
        QFETCH(QString, marker);
        QFETCH(QString, told);
        QFETCH(QString, tag);
        Fixture fx;
        // Each row runs only on the backend it was written for; the other rows are skipped.
        if (server != Fixture::onServer()) QSKIP(server ? "a database server only" : "SQLite only: its file's locks");
        TestDialogs dlg;
        FrmNew& f = filledIn("HELD-1");
        {
            std::optional<Db::RepairMarker> repair;
            if (marker == "held") repair.emplace(fx.dbFile);
            if (marker == "stale") writeFile(fx.dbFile + ".repairing", "");
            // Declared after the marker, so the hold is released before the marker is removed at
            // the end of the scope.
            HeldArchive held(begin, hold, 300, 400);
            dlg.answer(Dlg::vbOK);
            f.CmdSave_Click();
            QCOMPARE(dlg.messages().size(), 1);
            // Only the start of the message is compared, because what follows it is the engine's
            // own wording.
            QVERIFY2(dlg.messages().front().startsWith(told), qPrintable(dlg.messages().front()));
        }
        // Error log rows are held while the archive is busy and written here once the hold is
        // gone; exactly one row is expected.
        ModErrLog::WriteHeldRows();
        QCOMPARE(errorTags(), QStringList{tag});
        QCOMPARE(sqlCount("TabMain"), 0);
        // The same window saves normally after the hold, so the refusal left nothing half-done.
        dlg.expect(Saved);   // once the archive is free
        f.CmdSave_Click();
        QCOMPARE(sqlCount("TabMain"), 1);
    }

    // The entry window opened while a repair holds the archive says so, and its save says so
    // again rather than take the unread type list for a type not picked.
    void openedDuringARepair() {
        SQLITE_ONLY("the file repair");
        Fixture fx;
        TestDialogs dlg;
        seed();
        login("2");
        const QString told = "The Types of File could not be read: " + Db::BusyText(300, true) +
                             " (database is locked) Please try again.";
        FrmNew* f = nullptr;
        {
            const Db::RepairMarker repair(fx.dbFile);
            // Both the marker and the exclusive hold live until the closing brace, over the
            // opening and the first save.
            HeldArchive held("BEGIN EXCLUSIVE", "", 300, 400);
            dlg.expect(told);
            f = &openNew();
            // The type list could not be read at the opening, so it is empty.
            QCOMPARE(f->LstSourceId->ListCount(), 0);
            f->TxtTitle->setText("report");
            f->OptManual->click();
            f->TxtNoSiri->setText("HELD-1");
            // A type name is typed, but the save must reread the unread list and report the same
            // failure instead of calling the type unknown.
            f->CmbSource->setText("LETTER");
            dlg.expect(told);
            f->CmdSave_Click();
        }
        QCOMPARE(dlg.messages(), QStringList({told, told}));
        // The marker is removed when the repair object goes out of scope.
        QVERIFY(!QFile::exists(fx.dbFile + ".repairing"));
        ModErrLog::WriteHeldRows();
        // Two log rows, one from the opening and one from the save, both from reading the type
        // list.
        QCOMPARE(errorTags(), QStringList({"SetComboSource: FrmNew", "SetComboSource: FrmNew"}));
        // Once the repair is over the list reads and the save files.
        QVERIFY(f->SetComboSource());
        f->CmbSource->setText("LETTER");
        dlg.expect(Saved);
        f->CmdSave_Click();
        QCOMPARE(sqlCount("TabMain"), 1);
    }

    // After a save the catalogue window shows the new node and the raised count.
    void catalogueShowsTheNewDocument() {
        Fixture fx;
        TestDialogs dlg;
        seed();
        login("2");
        addDocuments("C0102", 2);
        // The tree rows make the two existing documents positions 1 and 2, so the new one takes 3.
        sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES ('C010200000001', 'OLD-C0102-1', 1, 'X'), "
            "('C010200000002', 'OLD-C0102-2', 1, 'X')");
        FrmMainData& m = Form<FrmMainData>();
        // The status bar counts the two seeded documents of C0102 when the catalogue loads.
        QCOMPARE(m.Bar->Panels(2).text(), QString("Total Document : 2"));
        FrmNew& f = openNew("C0102");
        f.OptManual->click();
        f.TxtNoSiri->setText("new-1");
        dlg.expect(Saved);
        f.CmdSave_Click();
        QCOMPARE(ModHeader::TotalDocs, 3);
        QCOMPARE(m.Bar->Panels(2).text(), QString("Total Document : 3"));
        const QvNode node = m.TreeView->Nodes("C010200000003");
        QVERIFY(node);
        QCOMPARE(node.Parent().Key(), QString("C0102"));
        QCOMPARE(node.Text(), QString("NEW-1"));
        // The new node shows image 2, is the last child of its category and leaves the category
        // expanded.
        QCOMPARE(node.Image(), 2);
        QCOMPARE(node.Parent().Child(node.Parent().Children()).Key(), node.Key());   // the last child
        QVERIFY(node.Parent().Expanded());
    }

    // A failure at any step of the filing leaves the database as it was, says so, and keeps
    // the window as the user left it.
    void failingStepFilesNothing_data() {
        QTest::addColumn<QString>("at");
        QTest::addColumn<QString>("tag");
        QTest::newRow("tree row") << "INSERT INTO TabTV" << "AddChildTV: FrmNew";
        QTest::newRow("document row") << "INSERT INTO TabMain" << "SendNewCut: FrmNew";
        // Reading the highest position is part of adding the tree row, so its failure is logged
        // under AddChildTV.
        QTest::newRow("position count") << "SELECT MAX(TvIdx) FROM TabMain" << "AddChildTV: FrmNew";
        QTest::newRow("category check") << "FROM TabTV WHERE tvid = ? AND Rec = 0" << "CategoryExists: FrmNew";
        QTest::newRow("commit") << "COMMIT" << "CmdSave: FrmNew";
    }
    void failingStepFilesNothing() {
        QFETCH(QString, at);
        QFETCH(QString, tag);
        Fixture fx;
        TestDialogs dlg;
        seed();
        login("2");
        addDocuments("C01", 1);
        FrmMainData& m = Form<FrmMainData>();
        const int nodes = m.TreeView->Nodes.Count();
        FrmNew& f = openNew();
        f.OptManual->click();
        f.TxtNoSiri->setText("new-1");
        f.TxtTitle->setText("kept as typed");
        // A marker value, to show a failed save leaves the new position as it was.
        ModHeader::NewTvIdx = "before";
        // Fault number 0 with the step's text: the first statement containing `at` fails.
        Db::InjectFault({0, at});
        dlg.answer(Dlg::vbOK, NotSaved);
        f.CmdSave_Click();
        QVERIFY(Db::FaultFired());
        Db::ClearFault();
        QCOMPARE(dlg.messages(), QStringList{NotSaved});
        QCOMPARE(dlg.shown.front().style, int(Dlg::vbCritical));
        // One TabMain row and three TabTV rows remain: the document added above and the seed's
        // categories.
        QCOMPARE(sqlCount("TabMain"), 1);
        QCOMPARE(sqlCount("TabTV"), 3);
        QCOMPARE(errorTags(), QStringList{tag});
        QCOMPARE(ModHeader::NewTvIdx, QString("before"));
        QCOMPARE(ModHeader::TotalDocs, 1);
        QCOMPARE(m.Bar->Panels(2).text(), QString("Total Document : 1"));
        QCOMPARE(m.TreeView->Nodes.Count(), nodes);
        QVERIFY(IsLoaded<FrmNew>());
        QCOMPARE(f.TxtNoSiri->text(), QString("new-1"));
        QCOMPARE(f.TxtTitle->text(), QString("kept as typed"));

        // Nothing is left half-done: saving again files the document.
        dlg.expect(Saved);
        f.CmdSave_Click();
        // The retry files the document at position 2, after the one document already in C01, with
        // its serial in capitals.
        QCOMPARE(sqlValue("SELECT TvIdx FROM TabMain WHERE SerialNo = 'NEW-1'").toString(), QString("00000002"));
        QVERIFY(m.TreeView->Nodes("C0100000002"));
    }

    // ---------------------------------------------------------------- add-media mode

    void addMediaSaveReloadsTheShownDocument_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("allowed");
        // The owner of the document may add media even at level 3; level 1 may add to another's
        // document; level 2 may not.
        QTest::newRow("owner") << "3" << Me << true;
        QTest::newRow("administrator") << "1" << Other << true;
        QTest::newRow("moderator, another's document") << "2" << Other << false;
    }
    void addMediaSaveReloadsTheShownDocument() {
        QFETCH(QString, level);
        QFETCH(QString, owner);
        QFETCH(bool, allowed);
        Fixture fx;
        TestDialogs dlg;
        seed();
        login(level);
        FrmMainData& m = showDocument(owner);
        // Set by hand to show an add-media save leaves the document total unchanged.
        ModHeader::TotalDocs = 41;
        FrmNew& f = Form<FrmNew>();
        // The catalogue list's Click signal is how the shown document is reloaded after the save.
        QSignalSpy reloads(m.List1, &QvListBox::Click);
        dlg.expect(allowed ? Saved : "You are not allowed to add record managed by other user !");
        f.CmdSave_Click();
        // No media were picked, so even an allowed save writes no media row.
        QCOMPARE(sqlCount("TabSerialNo"), 0);
        QCOMPARE(IsLoaded<FrmNew>(), !allowed);
        if (allowed) {
            QCOMPARE(m.Bar->Panels(2).text(), QString("Total Document : 41"));
            QCOMPARE(ModHeader::MediaCount, 0);
            QCOMPARE(m.List1->ListIndex(), 0);
            QVERIFY(!reloads.isEmpty());
        } else {
            QVERIFY(reloads.isEmpty());
        }
    }

    // The document is deleted by another workstation while media are being added to it: no
    // media row is written for a document that is gone.
    void addMediaToADocumentThatIsGone() {
        Fixture fx;
        TestDialogs dlg;
        seed();
        login("1");
        showDocument(Me);
        // The working folder is made here because this file's login does not make it.
        QVERIFY(QDir().mkpath(ModHeader::TempDir));
        FrmNew& f = Form<FrmNew>();
        writeFile(ModHeader::TempDir + "new.txt", "text");
        // One pending media file, queued as picking it would, so the save has a file to copy.
        f.AppendPending(NewMediaRec{"new.txt", ModHeader::TempDir + "new.txt", "N/A", "N/A", "N/A", "04"});
        // The document is deleted on the test's own connection, after the window opened on it.
        sql("DELETE FROM TabMain WHERE SerialNo = 'R0001'");
        dlg.answer(Dlg::vbOK, "The Document No Longer Exists ! No media has been added. Another user may have deleted it.");
        f.CmdSave_Click();
        QCOMPARE(dlg.messages().size(), 1);
        QCOMPARE(sqlCount("TabSerialNo"), 0);
        // Checked first so that the empty listing below really concerns the folder the save copies
        // into.
        QCOMPARE(fx.mediaDir, ModHeader::ServerMediaPath);
        // The file is copied before the document check fails and is removed again, so the media
        // folder ends empty.
        QCOMPARE(QDir(fx.mediaDir).entryList(QDir::Files), QStringList());   // the copy went again
        QVERIFY(IsLoaded<FrmNew>());
    }

    // ---------------------------------------------------------------- document types

    void addDocumentTypeRefillsTheList() {
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        seed();
        login("2");
        FrmNew& f = openNew();
        // The types window adds CIRCULAR and closes; on return the entry window reads the list
        // again.
        modal.onShow<FrmSource>([](FrmSource& s) {
            QCOMPARE(s.windowTitle(), QString("Documents Source"));
            sql("INSERT INTO TabSource (SourceId, Source, tDesc) VALUES ('C_10-00-00', 'CIRCULAR', '')");
            s.UnloadMe();
        });
        f.CmdSource->click();
        // Three types, sorted by name so CIRCULAR comes first, and both lists are left with no
        // selection.
        QCOMPARE(f.CmbSource->ListCount(), 3);
        QCOMPARE(f.CmbSource->List(0), QString("CIRCULAR"));
        QCOMPARE(f.LstSourceId->List(0), QString("C_10-00-00"));
        QCOMPARE(f.CmbSource->ListIndex(), -1);
        QCOMPARE(f.LstSourceId->ListIndex(), -1);
    }

    // ---------------------------------------------------------------- looks

    void renderForReview() {
        Fixture fx;
        TestDialogs dlg;
        seed();
        login("2");
        Clock::SetFixed(QDateTime(QDate(2024, 2, 1), QTime(9, 7, 5)));
        FrmNew& f = openNew();
        f.TxtTitle->setText("ANNUAL BUDGET 2024");
        f.CmbType->setText("LETTERS\\INCOMING\\");
        f.show();
        // QV_REVIEW_DIR is a string literal joined with the file name at compile time; the image
        // is written for a person to look over.
        QVERIFY(QDir().mkpath(QV_REVIEW_DIR));
        const QImage shot = f.grab().toImage();
        QVERIFY(shot.save(QV_REVIEW_DIR "/FrmNew.png"));
        // The empty strip is white, and the save button shows its picture.
        QCOMPARE(ColorAt(shot, &f, f.ThumArea, QPoint(f.ThumArea->width() / 2, f.ThumArea->height() / 2)),
                 QColor(Qt::white));
        QVERIFY(DrawsSomething(shot, QRect(f.CmdSave->mapTo(&f, QPoint(0, 0)), f.CmdSave->size())));
        // Every control lies inside the window.
        for (QWidget* w : f.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w->isVisible()) QVERIFY2(f.rect().contains(w->geometry()), qPrintable(w->objectName()));
    }
};

QTEST_MAIN(FrmNewTest)
#include "FrmNew_test.moc"
