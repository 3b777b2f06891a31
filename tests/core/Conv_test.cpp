/*
 * Checks Conv's date and time conversions: typed text becomes a stored value (an ISO date or
 * 24-hour time string in a QVariant, or NULL), and a stored value becomes one of several text
 * forms. Texts that name no real date or time are stored as typed and shown as empty. Month names
 * stay English whatever the default locale, which one test changes and cleanup restores.
 */
#include <QTest>

#include "core/Conv.h"

using Conv::DateForm;

class ConvTest : public QObject {
    Q_OBJECT
private slots:
    // storedToTexts sets a German default locale; resetting it after each test keeps the other
    // tests on the C locale.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // Every text form of one day gives the same stored date.
    void datesToStored_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        // "9/5/2007" is read month first, as September 5, while the dash forms put the day first.
        for (const char* t : {"05-Sep-07", "05-SEP-07", "5-sep-07", " 05-Sep-07 ", "05-09-07", "5-9-07", "9/5/2007",
                              "09/05/2007", "05-Sep-2007", "05-SEP-2007", "2007-09-05"})
            QTest::newRow(t) << t << "2007-09-05";
        // Two-digit years: 00-79 are 2000-2079, 80-99 are 1980-1999.
        QTest::newRow("00") << "29-Feb-00" << "2000-02-29";
        // The last year of the 2000s window; "79" in a dd-mm-yy text with a numeric month.
        QTest::newRow("79") << "31-12-79" << "2079-12-31";
        QTest::newRow("80") << "01-Jan-80" << "1980-01-01";
        QTest::newRow("99") << "31-DEC-99" << "1999-12-31";
        QTest::newRow("four digits keep their century") << "01-Jan-1907" << "1907-01-01";
        // Leap day of 2004, valid only because "04" is read as 2004.
        QTest::newRow("two-digit M/d/yy") << "2/29/04" << "2004-02-29";
    }
    void datesToStored() {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        const QVariant v = Conv::DateParam(text);
        QCOMPARE(v.toString(), stored);
        QCOMPARE(Conv::DateFromDb(v), QDate::fromString(stored, Qt::ISODate));
    }

    // Empty is NULL; a text that names no date is handed on as it is, for the column to refuse.
    void notADate_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("null");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("blank") << "   " << true;
        QTest::newRow("null") << QString() << true;
        // These texts are rejected as dates but are not empty, so they are stored trimmed rather
        // than as NULL.
        QTest::newRow("31 Feb") << "31-Feb-07" << false;
        QTest::newRow("month 13") << "01-13-07" << false;
        QTest::newRow("unknown month") << "05-Sept-07" << false;
        QTest::newRow("words") << "yesterday" << false;
        QTest::newRow("quote") << "05-Sep-07' OR '1'='1" << false;
    }
    void notADate() {
        QFETCH(QString, text);
        QFETCH(bool, null);
        QVERIFY(!Conv::ToDate(text).isValid());
        const QVariant v = Conv::DateParam(text);
        QCOMPARE(v.isNull(), null);
        // Even a NULL result stays typed as a string.
        QCOMPARE(v.typeId(), int(QMetaType::QString));
        if (!null)
            QCOMPARE(v.toString(), text.trimmed());
        QCOMPARE(Conv::DateShown(v, DateForm::DdMmmYyyy), QString());
    }

    void storedToTexts_data() {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("text");
        QTest::newRow("dd-mmm-yy") << int(DateForm::DdMmmYy) << "05-Sep-07";
        QTest::newRow("dd-mm-yy") << int(DateForm::DdMmYy) << "05-09-07";
        QTest::newRow("M/d/yyyy") << int(DateForm::MdYyyy) << "9/5/2007";
        QTest::newRow("dd-mmm-yyyy") << int(DateForm::DdMmmYyyy) << "05-Sep-2007";
        QTest::newRow("iso") << int(DateForm::Iso) << "2007-09-05";
    }
    // English month names whatever the machine's language; each text reads back to its date.
    void storedToTexts() {
        QFETCH(int, form);
        QFETCH(QString, text);
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(Conv::DateShown(QVariant("2007-09-05"), DateForm(form)), text);
        QCOMPARE(Conv::ToDate(text), QDate(2007, 9, 5));
        // The German abbreviation for October is not accepted, even with German as the default
        // locale.
        QVERIFY(!Conv::ToDate("05-Okt-07").isValid());
        QCOMPARE(Conv::DateShown(Conv::NullText(), DateForm(form)), QString());
    }

    void times_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        QTest::newRow("24h") << "14:03:09" << "14:03:09";
        QTest::newRow("no seconds") << "14:03" << "14:03:00";
        QTest::newRow("pm") << "2:03:09 PM" << "14:03:09";
        QTest::newRow("am") << "9:03:09 am" << "09:03:09";
        // 12 AM becomes hour 0 and 12 PM stays at 12.
        QTest::newRow("midnight") << "12:00:00 AM" << "00:00:00";
        QTest::newRow("noon") << "12:30 PM" << "12:30:00";
        QTest::newRow("empty") << "" << "";
        // This row and the two below are not valid times; each is stored exactly as typed, and
        // TimeShown gives an empty text for it.
        QTest::newRow("hour 24") << "24:00:00" << "24:00:00";
        QTest::newRow("13 pm") << "13:00 PM" << "13:00 PM";
        QTest::newRow("minute 60") << "10:60:00" << "10:60:00";
    }
    void times() {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        const QVariant v = Conv::TimeParam(text);
        QCOMPARE(v.isNull(), stored.isEmpty());
        QCOMPARE(v.toString(), stored);
        const bool valid = Conv::ToTime(text).isValid();
        QCOMPARE(Conv::TimeShown(v), valid ? stored : QString());
    }

    void valuesFromTheClock() {
        QCOMPARE(Conv::DateParam(QDate(2008, 1, 1)).toString(), QString("2008-01-01"));
        QVERIFY(Conv::DateParam(QDate()).isNull());
        // Milliseconds are dropped from the stored time.
        QCOMPARE(Conv::TimeParam(QTime(7, 8, 9, 999)).toString(), QString("07:08:09"));
        QCOMPARE(Conv::TimeText(QTime(23, 59, 59)), QString("23:59:59"));
        // Compared in upper case, so the test does not fix the case of the month name.
        QCOMPARE(Conv::DateText(QDate(2007, 9, 5), DateForm::DdMmmYy).toUpper(), QString("05-SEP-07"));
    }
};

QTEST_MAIN(ConvTest)
#include "Conv_test.moc"
