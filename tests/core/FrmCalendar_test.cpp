/*
 * Tests for the date picker, covering both places its chosen day can go. When the record flag is
 * set, Proceed writes a day-month-year text into CalDateText. Otherwise the search flags choose
 * one of four search boxes, and Proceed fills that box and its range variable with a
 * month/day/year text. Every test sets the flags through ModHeader statics before the picker is
 * fetched with Form or Modal::Show, then reads the results back from the same statics and the
 * search window's boxes.
 */
#include <QTest>
#include <QToolButton>

#include "Fixture.h"
#include "TestDialogs.h"
#include "TestModal.h"
#include "core/FrmCalendar.h"
#include "core/ModHeader.h"
#include "platform/system/Clock.h"
#include "search/FrmSearch.h"

namespace {

// The search window's boxes and range variables, in the order the tests name them.
const QStringList kBoxes{"TxtDateStart", "TxtDateEnd", "TxtCatStart", "TxtCatEnd"};
// Returns a reference to the ModHeader variable behind a box, so callers can compare it or check
// it is empty. Any name other than the first three, including an unknown one, maps to
// MaterialDateEnd.
QString& rangeFor(const QString& box) {
    if (box == "TxtDateStart") return ModHeader::DateInsertStart;
    if (box == "TxtDateEnd") return ModHeader::DateInsertEnd;
    if (box == "TxtCatStart") return ModHeader::MaterialDateStart;
    return ModHeader::MaterialDateEnd;
}
// Looks the box up by object name, so the check goes through the widget tree rather than a member
// pointer.
QString boxText(const QString& box) { return Form<FrmSearch>().findChild<QLineEdit*>(box)->text(); }

// What the search window's date buttons set before showing the picker.
void setSearchFlags(bool forCatalog, bool start) {
    // Only the chosen range's start flag is written. For example, (true, false) sets CalCatStart
    // to false and leaves CalDateStart as it was.
    ModHeader::CalForCatalog = forCatalog;
    (forCatalog ? ModHeader::CalCatStart : ModHeader::CalDateStart) = start;
}

}  // namespace

// Every test builds its own Fixture and dialog catcher, so no ModHeader flag or loaded form
// carries over between rows.
class FrmCalendarTest : public QObject {
    Q_OBJECT

private slots:
    // One test sets a German default locale; this puts the C locale back so later tests don't see
    // it.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // A null date means the picker's initial selection is taken as it is. That selection follows
    // the fixed clock, which is why the first row expects the clock's day.
    void recordSideGetsDdMmmYy_data() {
        QTest::addColumn<QDate>("pick");   // null: confirm today's date at once
        QTest::addColumn<QString>("text");
        QTest::newRow("today at once") << QDate() << "01-Jan-08";
        QTest::newRow("March") << QDate(2007, 3, 7) << "07-Mar-07";
        QTest::newRow("2031") << QDate(2031, 12, 25) << "25-Dec-31";
        QTest::newRow("1999") << QDate(1999, 9, 5) << "05-Sep-99";
    }
    // The record text has a two-digit day, an English three-letter month and a two-digit year,
    // even under a German default locale.
    void recordSideGetsDdMmmYy() {
        QFETCH(QDate, pick);
        QFETCH(QString, text);
        Fixture fx(false);
        TestDialogs dlg;
        // Month names stay English on a machine set to another language.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        Clock::SetFixed(QDateTime(QDate(2008, 1, 1), QTime(9, 0)));
        ModHeader::CalForRecord = true;
        FrmCalendar& f = Form<FrmCalendar>();
        QCOMPARE(f.windowTitle(), QString("Calendar"));
        // The picker opens on Clock's day, not the machine's, because Clock::SetFixed was called
        // before the form was made.
        QCOMPARE(f.Cal->selectedDate(), QDate(2008, 1, 1));
        // The month button is an internal child of QCalendarWidget. Its English text shows the
        // widget itself ignores the German default locale.
        QCOMPARE(f.Cal->findChild<QToolButton*>("qt_calendar_monthbutton")->text(), QString("January"));
        if (pick.isValid()) f.Cal->setSelectedDate(pick);
        f.CmdProceed->click();
        QCOMPARE(ModHeader::CalDateText, text);
        // Proceed clears the record flag, so a later search-side opening isn't sent to
        // CalDateText.
        QVERIFY(!ModHeader::CalForRecord);
        QVERIFY(!IsLoaded<FrmCalendar>());
        QVERIFY(!IsLoaded<FrmSearch>());
        // On the record side nothing on the search side is filled in, and the search window is not
        // opened.
        for (const QString& b : kBoxes) QVERIFY2(rangeFor(b).isEmpty(), qPrintable(b));
    }

    // Search dates use month/day/year with no leading zeros and a four-digit year. The two flags
    // pick one of four boxes.
    void searchSideGetsMdYyyyInTheRightPlace_data() {
        QTest::addColumn<bool>("forCatalog");
        QTest::addColumn<bool>("start");
        QTest::addColumn<QDate>("pick");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::newRow("document date start") << false << true << QDate(2007, 3, 7) << "TxtDateStart" << "3/7/2007";
        QTest::newRow("document date end") << false << false << QDate(2008, 1, 1) << "TxtDateEnd" << "1/1/2008";
        QTest::newRow("catalog date start") << true << true << QDate(2009, 12, 31) << "TxtCatStart" << "12/31/2009";
        QTest::newRow("catalog date end") << true << false << QDate(2010, 10, 5) << "TxtCatEnd" << "10/5/2010";
    }
    // The picker runs as a modal here. The onShow handler selects the day and clicks Proceed while
    // the picker is on screen.
    void searchSideGetsMdYyyyInTheRightPlace() {
        QFETCH(bool, forCatalog);
        QFETCH(bool, start);
        QFETCH(QDate, pick);
        QFETCH(QString, box);
        QFETCH(QString, text);
        Fixture fx(false);
        TestDialogs dlg;
        TestModal modal;
        Form<FrmSearch>();   // the opener
        // The other range's flag points the other way, so a mix-up of the flags shows.
        ModHeader::CalDateStart = !start;
        ModHeader::CalCatStart = !start;
        setSearchFlags(forCatalog, start);
        modal.onShow<FrmCalendar>([&](FrmCalendar& f) {
            f.Cal->setSelectedDate(pick);
            f.CmdProceed_Click();
        });
        Modal::Show<FrmCalendar>();
        // Zero pending handlers shows the onShow callback actually ran, and so Proceed was
        // clicked.
        QCOMPARE(modal.pending(), 0);
        // Each box and its range variable must match: the chosen one holds the text, and the other
        // three stay empty.
        for (const QString& b : kBoxes) {
            const QString want = b == box ? text : QString();
            QCOMPARE(boxText(b), want);
            QCOMPARE(rangeFor(b), want);
        }
        QCOMPARE(ModHeader::CalDateText, QString());
        QVERIFY(!IsLoaded<FrmCalendar>());
        // The search side's flags are the opener's; the picker leaves them.
        QCOMPARE(ModHeader::CalForCatalog, forCatalog);
        QCOMPARE(forCatalog ? ModHeader::CalCatStart : ModHeader::CalDateStart, start);
        QVERIFY(!ModHeader::CalForRecord);
    }

    // Closing the picker any way but "Proceed" writes nothing and leaves no record request
    // behind: the next search opening, which sets only its own flags, reaches its box.
    void closingWithoutProceedWritesNothingAndClearsTheRecordFlag_data() {
        QTest::addColumn<bool>("escape");
        QTest::addColumn<bool>("recordSide");
        QTest::newRow("close box, record side") << false << true;
        QTest::newRow("escape, record side") << true << true;
        QTest::newRow("close box, search side") << false << false;
        QTest::newRow("escape, search side") << true << false;
    }
    // First half: closing writes nothing and clears the record flag. Second half: a search-only
    // opening then lands in the start box. It could not land there if the record flag had
    // survived.
    void closingWithoutProceedWritesNothingAndClearsTheRecordFlag() {
        QFETCH(bool, escape);
        QFETCH(bool, recordSide);
        Fixture fx(false);
        TestDialogs dlg;
        // A value is set up front in the box and the variable, so the test can show a close leaves
        // existing values untouched.
        Form<FrmSearch>().TxtDateEnd->setText("2/3/2004");
        ModHeader::DateInsertEnd = "2/3/2004";
        if (recordSide) ModHeader::CalForRecord = true;
        else setSearchFlags(false, false);

        FrmCalendar& f = Form<FrmCalendar>();
        f.show();
        f.Cal->setSelectedDate(QDate(2007, 3, 7));
        // Escape is sent to the calendar widget and must still close the whole picker.
        if (escape) QTest::keyClick(f.Cal, Qt::Key_Escape);
        else f.close();
        QVERIFY(!IsLoaded<FrmCalendar>());
        QVERIFY(!ModHeader::CalForRecord);
        QCOMPARE(ModHeader::CalDateText, QString());
        QCOMPARE(ModHeader::DateInsertEnd, QString("2/3/2004"));
        QCOMPARE(Form<FrmSearch>().TxtDateEnd->text(), QString("2/3/2004"));

        // Only the search flags are set here. CalForRecord is deliberately not reset, so a
        // leftover true value would be caught.
        setSearchFlags(false, true);
        FrmCalendar& again = Form<FrmCalendar>();
        again.Cal->setSelectedDate(QDate(2008, 1, 1));
        again.CmdProceed_Click();
        QCOMPARE(ModHeader::CalDateText, QString());
        QCOMPARE(ModHeader::DateInsertStart, QString("1/1/2008"));
        QCOMPARE(Form<FrmSearch>().TxtDateStart->text(), QString("1/1/2008"));
    }

    // Turning to another month without choosing a day there leaves no date picked.
    void noDayPickedAsksForOne_data() {
        QTest::addColumn<bool>("recordSide");
        QTest::newRow("record side") << true;
        QTest::newRow("search side") << false;
    }
    // After the clock's day, showNextMonth turns the page without selecting a day. Proceed must
    // then refuse with an OK-only message and keep the picker open, with flags unchanged and
    // nothing written.
    void noDayPickedAsksForOne() {
        QFETCH(bool, recordSide);
        Fixture fx(false);
        TestDialogs dlg;
        Clock::SetFixed(QDateTime(QDate(2007, 3, 7), QTime(9, 0)));
        if (recordSide) ModHeader::CalForRecord = true;
        else setSearchFlags(true, true);
        FrmCalendar& f = Form<FrmCalendar>();
        f.Cal->showNextMonth();
        dlg.expect("Please Select Date !");
        f.CmdProceed_Click();
        QCOMPARE(dlg.shown.last().style, int(Dlg::vbOKOnly));
        QCOMPARE(dlg.shown.last().title, QString("Quorvane"));
        // The picker stays loaded after the refusal, so the same instance can be used again below.
        QVERIFY(IsLoaded<FrmCalendar>());
        QCOMPARE(ModHeader::CalForRecord, recordSide);
        QCOMPARE(ModHeader::CalDateText, QString());
        QCOMPARE(ModHeader::MaterialDateStart, QString());

        // A day chosen on the month now shown is taken.
        f.Cal->setSelectedDate(QDate(2007, 4, 30));
        f.CmdProceed_Click();
        QVERIFY(!IsLoaded<FrmCalendar>());
        // The search-side row set the catalog start flags, so its result goes to TxtCatStart.
        if (recordSide) QCOMPARE(ModHeader::CalDateText, QString("30-Apr-07"));
        else QCOMPARE(Form<FrmSearch>().TxtCatStart->text(), QString("4/30/2007"));
    }
};

QTEST_MAIN(FrmCalendarTest)
#include "FrmCalendar_test.moc"
