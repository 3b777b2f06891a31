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
    }
    void duplicateSerial() {
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        Fixture fx;
        sql("INSERT INTO TabMain (SerialNo) VALUES ('A1'), ('R123'), ('DOKUMEN-É')");
        Form<FrmNew>().TxtNoSiri->setText(typed);
        QCOMPARE(ModCUT::ChkDataCUT(), taken);
    }

    void checkThatCannotRunAnswersTaken() {
        Fixture fx;
        Form<FrmNew>().TxtNoSiri->setText("NEW-1");
        Db::InjectFault({0, "FROM TabMain", 1, "database is locked"});
        QVERIFY(ModCUT::ChkDataCUT());
        Db::ClearFault();
        QCOMPARE(sqlValue("SELECT SubName FROM TabErrLog").toString(), QString("ModCut: ChkDataCUT"));
    }
};

QTEST_MAIN(ModCUTTest)
#include "ModCUT_test.moc"
