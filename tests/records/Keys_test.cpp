/*
 * Checks the key and file-name builders in Keys against fixed inputs. Clock::SetFixed pins the
 * time the clock-based keys read, and cleanup releases it after every test function, so each clock
 * case runs as set, build, then clear. Each data-driven function lists one case per row. The
 * position, category and temporary-name checks need no fixed clock.
 */
#include <QRegularExpression>
#include <QTest>

#include "platform/system/Clock.h"
#include "records/Keys.h"

class KeysTest : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test function, so a time pinned by one function does not carry into the
    // next.
    void cleanup() { Clock::ClearFixed(); }

    // Keys from the clock: an afternoon (24-hour hours), a morning with one-digit parts, and
    // the last second of a year.
    void clockKeys_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("autoSerial");
        QTest::addColumn<QString>("sysId");
        QTest::addColumn<QString>("sourceId");
        QTest::addColumn<QString>("storeName");
        // Traced through the afternoon row: day, month, two-digit year, hour, minute and second
        // give 050907143015. The serial puts R in front and repeats the seconds. SysId puts two
        // capitals from the name in front and dashes the date and time triples. SourceId keeps the
        // first letter of the source and the time only.
        QTest::newRow("afternoon") << QDateTime(QDate(2007, 9, 5), QTime(14, 30, 15)) << "R05090714301515"
                                   << "AD05-09-0714-30-15" << "L_14-30-15" << "050907143015.jpg";
        QTest::newRow("morning") << QDateTime(QDate(2008, 1, 2), QTime(9, 5, 3)) << "R02010809050303"
                                 << "AD02-01-0809-05-03" << "L_09-05-03" << "020108090503.jpg";
        QTest::newRow("year end") << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)) << "R31129923595959"
                                  << "AD31-12-9923-59-59" << "L_23-59-59" << "311299235959.jpg";
    }
    void clockKeys() {
        QFETCH(QDateTime, now);
        QFETCH(QString, autoSerial);
        QFETCH(QString, sysId);
        QFETCH(QString, sourceId);
        QFETCH(QString, storeName);
        Clock::SetFixed(now);
        QCOMPARE(Keys::AutoSerialNo(), autoSerial);
        QCOMPARE(Keys::AutoSerialNo().size(), 15);
        QCOMPARE(Keys::SysId("Adam"), sysId);
        QCOMPARE(Keys::SysId("adam smith").size(), 18);
        QCOMPARE(Keys::SourceId("LETTER"), sourceId);
        QCOMPARE(Keys::SourceId("letter").left(2), QString("l_"));  // as typed
        QCOMPARE(Keys::MediaStoreName("/home/u/pics/photo.jpg"), storeName);
    }

    // The extension comes from the file name's last dot only, never from a folder.
    void storedNameExtension_data() {
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("stored");
        QTest::newRow("plain") << "/a/b/scan.PDF" << "050907143015.PDF";
        QTest::newRow("two dots") << "/a/b/report.final.docx" << "050907143015.docx";
        QTest::newRow("none") << "/a/b/README" << "050907143015";
        QTest::newRow("dotted folder") << "/a/b.d/README" << "050907143015";
        QTest::newRow("quote") << "/a/it's.txt" << "050907143015.txt";
    }
    void storedNameExtension() {
        QFETCH(QString, picked);
        QFETCH(QString, stored);
        Clock::SetFixed(QDateTime(QDate(2007, 9, 5), QTime(14, 30, 15)));
        QCOMPARE(Keys::MediaStoreName(picked), stored);
        // Only the file's own name counts: the stored name never carries any part of the folder it
        // was picked from.
        QVERIFY(!Keys::MediaStoreName(picked).contains('/'));
    }

    void positions_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("tvIdx");
        QTest::addColumn<QString>("tIndex");
        QTest::newRow("1") << 1 << "00000001" << "1";
        QTest::newRow("9") << 9 << "00000009" << "9";
        QTest::newRow("10") << 10 << "00000010" << "10";
        QTest::newRow("100") << 100 << "00000100" << "100";
        // TvIdx pads to eight digits, so sorting the text follows position order. tIndex stays
        // unpadded. The largest eight-digit position still fits.
        QTest::newRow("max") << 99999999 << "99999999" << "99999999";
    }
    void positions() {
        QFETCH(int, position);
        QFETCH(QString, tvIdx);
        QFETCH(QString, tIndex);
        QCOMPARE(Keys::TvIdx(position), tvIdx);
        QCOMPARE(Keys::tIndex(position), tIndex);
        QCOMPARE(Keys::DocNodeKey("C0102", position), "C0102" + tvIdx);
    }

    void categoryKeys_data() {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("key");
        QTest::newRow("first under root") << "R" << 1 << "C01";
        QTest::newRow("last under root") << "R" << 99 << "C99";
        QTest::newRow("child") << "C01" << 12 << "C0112";
        // Numbers outside 1..99 give an empty key instead of a wider suffix.
        QTest::newRow("zero") << "C01" << 0 << "";
        QTest::newRow("100th") << "C01" << 100 << "";
        // Length limit: a 241-character parent plus two digits makes 243 and passes. A
        // 243-character parent plus two makes 245 and is refused with an empty key.
        QTest::newRow("243 long") << "C" + QString(240, '1') << 5 << "C" + QString(240, '1') + "05";
        QTest::newRow("245 long") << "C" + QString(242, '1') << 5 << "";
    }
    void categoryKeys() {
        QFETCH(QString, parent);
        QFETCH(int, number);
        QFETCH(QString, key);
        QCOMPARE(Keys::CategoryKey(parent, number), key);
    }

    void extractedName() {
        const QString a = Keys::ExtractedTempName();
        // Thirty-two capital hex digits then .tmp. A second call must give a different name.
        QVERIFY2(QRegularExpression("^[0-9A-F]{32}\\.tmp$").match(a).hasMatch(), qPrintable(a));
        QVERIFY(Keys::ExtractedTempName() != a);
    }
};

QTEST_MAIN(KeysTest)
#include "Keys_test.moc"
