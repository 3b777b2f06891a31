/*
 * Tests ModCUT::ChkDataCUT, which answers whether a document serial is already taken in TabMain.
 * With ModHeader::ChkAnyDoc set, it only asks whether any document exists. Otherwise it compares
 * the serial typed in FrmNew's TxtNoSiri box with stored serials without regard to case, and
 * quotes and wildcards match only themselves. When the query fails, the check answers taken and
 * logs the failure.
 */
#include <QTest>

#include "Fixture.h"
#include "Records.h"
#include "core/ModHeader.h"
#include "entry/FrmNew.h"
#include "records/ModCUT.h"

class ModCUTTest : public QObject {
    Q_OBJECT
private slots:
    void anyDocument() {
        Fixture fx;
        // With ChkAnyDoc set, the typed serial plays no part, so the answer flips from false to
        // true as soon as TabMain holds one row.
        ModHeader::ChkAnyDoc = true;
        QVERIFY(!ModCUT::ChkDataCUT());
        sql("INSERT INTO TabMain (SerialNo) VALUES ('R123')");
        QVERIFY(ModCUT::ChkDataCUT());
    }

    void duplicateSerial_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        QTest::newRow("same") << "R123" << true;
        QTest::newRow("other case") << "r123" << true;
        QTest::newRow("non-ASCII other case") << "dokumen-é" << true;
        QTest::newRow("free") << "R124" << false;
        QTest::newRow("quote") << "R1'23" << false;
        QTest::newRow("wildcard") << "R%" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("quote in a stored serial") << "o'brien-7" << true;
        // "straße/1" upper-cases to the longer "STRASSE/1", so matching needs full Unicode
        // upper-casing, not a per-character mapping.
        QTest::newRow("sharp s upper-cases to SS") << "straße/1" << true;
        QTest::newRow("Greek final sigma") << "ας-2" << true;
        QTest::newRow("dotless i") << "ıi-3" << true;
        QTest::newRow("prefix only") << "R12" << false;
        QTest::newRow("trailing space") << "R123 " << false;
    }
    void duplicateSerial() {
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        Fixture fx;
        // Serials are stored upper-cased; the doubled quote in 'O''BRIEN-7' is SQL escaping and
        // stores a single quote.
        sql("INSERT INTO TabMain (SerialNo) VALUES ('A1'), ('R123'), ('DOKUMEN-É'), ('O''BRIEN-7'), "
            "('STRASSE/1'), ('ΑΣ-2'), ('II-3')");
        Form<FrmNew>().TxtNoSiri->setText(typed);
        QCOMPARE(ModCUT::ChkDataCUT(), taken);
    }

    // The check finds a serial by its stored, upper-cased form. That equals comparing both
    // sides upper-cased only while upper-casing a stored serial changes nothing again.
    void upperCasingIsStable() {
        for (char32_t c = 1; c <= 0x10FFFF; ++c) {
            // Surrogate code points are not characters on their own, so they are skipped.
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            const QString once = QString::fromUcs4(&c, 1).toUpper();
            if (once.toUpper() != once) QFAIL(qPrintable(QString::number(uint(c), 16)));
        }
    }

    void checkThatCannotRunAnswersTaken() {
        Fixture fx;
        Form<FrmNew>().TxtNoSiri->setText("NEW-1");
        // A locked-database failure on the TabMain query makes even a free serial count as taken.
        Db::InjectFault({0, "FROM TabMain", 1, "database is locked"});
        QVERIFY(ModCUT::ChkDataCUT());
        Db::ClearFault();
        QCOMPARE(sqlValue("SELECT SubName FROM TabErrLog").toString(), QString("ModCut: ChkDataCUT"));
    }
};

QTEST_MAIN(ModCUTTest)
#include "ModCUT_test.moc"
