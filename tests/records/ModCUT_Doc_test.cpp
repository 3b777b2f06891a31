#include <QSignalBlocker>
#include <QTest>

#include "Fixture.h"
#include "Records.h"
#include "catalogue/FrmMainData.h"
#include "core/ModHeader.h"
#include "platform/widgets/Colors.h"
#include "records/ModCUT.h"

namespace {

// Three types whose name order differs from the order they were made in.
void addTypes() {
    sql("INSERT INTO TabSource (SourceId, Source, tDesc) VALUES ('M_10-00-00', 'MEMO', ''), "
        "('L_10-00-01', 'LETTER', ''), ('R_10-00-02', 'REPORT', ''), ('A_10-00-03', 'ACT', '')");
}

// A document with every column written, as the entry window files one.
void addDocument(const QString& serial, const QString& owner, bool isPublic, const QString& sourceId = "M_10-00-00") {
    sql("INSERT INTO TabMain (SerialNo, Title, tDesc, NoRuj, Bil, Tindakan, TarikhTerima, Drpd, Kpd, SourceId, "
        "DateInsert, MaterialDate, UserInsert, Allow2Public, CatId, TvIdx) "
        "VALUES (?, 'ANNUAL REPORT', 'FIRST DRAFT', 'ref/7', 'b-2', 'file it', '2007-09-05', 'Ali', 'Siti', ?, "
        "'2008-01-31', '1999-12-01', ?, ?, 'C0102', '00000003')",
        {serial, sourceId, owner, isPublic});
}

QStringList errorTags() {
    QStringList tags;
    for (const Db::Row& r : sqlRows("SELECT SubName FROM TabErrLog ORDER BY rowid")) tags << r.text("SubName");
    return tags;
}

}  // namespace

class ModCUTDocTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Db::ClearFault(); }

    // Every box of the form from the row, the type selected in both paired lists, and the
    // public flag with its colour and rights, for a public and a private document.
    void loadFillsTheForm_data() {
        QTest::addColumn<bool>("isPublic");
        QTest::addColumn<quint32>("colour");
        QTest::newRow("public") << true << 0x000000u;
        QTest::newRow("private") << false << 0x0000FFu;
    }
    void loadFillsTheForm() {
        QFETCH(bool, isPublic);
        QFETCH(quint32, colour);
        Fixture fx;
        addTypes();
        addUser("nora", "pw", "3", "NORA BINTI ALI", "NO05-09-0714-30-15");
        addDocument("R123", "NO05-09-0714-30-15", isPublic);   // MEMO: third in name order
        FrmMainData& f = Form<FrmMainData>();
        ModHeader::DocPublic = !isPublic;
        ModHeader::CurNodeText = "r123";   // serial numbers compare without case

        ModCUT::SetComboSourceCUT();
        QVERIFY(ModCUT::RetDataCut());

        QCOMPARE(f.TxtTitle->text(), QString("ANNUAL REPORT"));
        QCOMPARE(f.TxtDesc->toPlainText(), QString("FIRST DRAFT"));
        QCOMPARE(f.TxtNoRuj->text(), QString("ref/7"));
        QCOMPARE(f.TxtBil->text(), QString("b-2"));
        QCOMPARE(f.TxtTindakan->text(), QString("file it"));
        QCOMPARE(f.TxtTarikhTerima->text(), QString("05-Sep-2007"));
        QCOMPARE(f.TxtDrpd->text(), QString("Ali"));
        QCOMPARE(f.TxtKpd->text(), QString("Siti"));
        QCOMPARE(f.TxtDate->text(), QString("31-Jan-2008"));
        QCOMPARE(f.TxtDateCatalog->text(), QString("01-Dec-1999"));
        QCOMPARE(f.TxtUserCatalog->text(), QString("NORA BINTI ALI"));
        QCOMPARE(f.LstSourceId->ListIndex(), 2);
        QCOMPARE(f.CmbSource->ListIndex(), 2);
        QCOMPARE(f.CmbSource->Text(), QString("MEMO"));
        QCOMPARE(f.ChkPublic->isChecked(), isPublic);
        QCOMPARE(Colors::ForeColor(f.ChkPublic), colour);
        QCOMPARE(ModHeader::DocOwner, QString("NO05-09-0714-30-15"));
        QCOMPARE(ModHeader::DocPublic, isPublic);
        QVERIFY(errorTags().isEmpty());
    }

    // The two type lists: name order, entry k of both the same type, emptied before filling.
    // A document whose type is not listed selects nothing in either; a type equal to the one
    // already selected still shows its name after the form was emptied.
    void typeLists() {
        Fixture fx;
        addTypes();
        addUser("x", "pw", "3", "X", "X");
        addDocument("A1", "X", true, "GONE");
        addDocument("A2", "X", true, "L_10-00-01");
        FrmMainData& f = Form<FrmMainData>();
        f.CmbSource->AddItem("LEFTOVER");
        ModCUT::SetComboSourceCUT();
        ModCUT::SetComboSourceCUT();
        QCOMPARE(f.CmbSource->ListCount(), 4);
        QCOMPARE(f.LstSourceId->ListCount(), 4);
        const QStringList names{"ACT", "LETTER", "MEMO", "REPORT"};
        const QStringList ids{"A_10-00-03", "L_10-00-01", "M_10-00-00", "R_10-00-02"};
        for (int k = 0; k < 4; ++k) {
            QCOMPARE(f.CmbSource->List(k), names[k]);
            QCOMPARE(f.LstSourceId->List(k), ids[k]);
        }

        ModHeader::CurNodeText = "A2";
        QVERIFY(ModCUT::RetDataCut());
        QCOMPARE(f.CmbSource->Text(), QString("LETTER"));
        {
            // The name box emptied while the id list keeps its entry.
            const QSignalBlocker quiet(f.CmbSource);
            f.CmbSource->setListIndex(-1);
        }
        QVERIFY(ModCUT::RetDataCut());
        QCOMPARE(f.CmbSource->Text(), QString("LETTER"));

        ModHeader::CurNodeText = "A1";
        QVERIFY(ModCUT::RetDataCut());
        QCOMPARE(f.LstSourceId->ListIndex(), -1);
        QCOMPARE(f.CmbSource->ListIndex(), -1);

        // Picking a name moves the id list with it, and back.
        f.CmbSource->setListIndex(3);
        QCOMPARE(f.LstSourceId->Text(), QString("R_10-00-02"));
        f.LstSourceId->setListIndex(0);
        QCOMPARE(f.CmbSource->Text(), QString("ACT"));

        Db::InjectFault({.containing = "FROM TabSource"});
        ModCUT::SetComboSourceCUT();
        QCOMPARE(f.CmbSource->ListCount(), 0);
        QCOMPARE(errorTags(), QStringList{"ModCut: SetComboSourceCUT"});
    }

    // A load that fails grants nothing of the document shown before: not its owner, not its
    // public flag. The missing row and the refused statement are logged under the load's tag.
    void failedLoadLeavesNoRights_data() {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<bool>("fault");
        QTest::newRow("no such document") << "NONE" << false;
        QTest::newRow("refused statement") << "A1" << true;
        QTest::newRow("quote in the serial") << "A1' OR '1'='1" << false;
    }
    void failedLoadLeavesNoRights() {
        QFETCH(QString, serial);
        QFETCH(bool, fault);
        Fixture fx;
        addDocument("A1", "OWNER", true);
        ModHeader::DocOwner = "SOMEONE";
        ModHeader::DocPublic = true;
        ModHeader::CurNodeText = serial;
        if (fault) Db::InjectFault({.containing = "FROM TabMain"});
        QVERIFY(!ModCUT::RetDataCut());
        QVERIFY(ModHeader::DocOwner.isEmpty());
        QVERIFY(!ModHeader::DocPublic);
        QVERIFY(Form<FrmMainData>().TxtTitle->text().isEmpty());
        QCOMPARE(errorTags(), QStringList{"ModCut: RetDataCut"});
    }

    // A creator without a user row shows an empty name, whatever the last lookup left; a
    // serial number with a quote loads its own row.
    void missingCreatorAndQuotedSerial() {
        Fixture fx;
        addDocument("O'BRIEN-1", "GONE-USER", false);
        addDocument("O", "X", true);
        ModHeader::RowUserInsert = "NAME OF ANOTHER ROW";
        ModHeader::CurNodeText = "O'BRIEN-1";
        QVERIFY(ModCUT::RetDataCut());
        FrmMainData& f = Form<FrmMainData>();
        QVERIFY(f.TxtUserCatalog->text().isEmpty());
        QCOMPARE(ModHeader::DocOwner, QString("GONE-USER"));
        QVERIFY(!ModHeader::DocPublic);
        QCOMPARE(errorTags(), QStringList{"ModCut: RetDataInputer"});

        // Empty dates show empty boxes.
        sql("UPDATE TabMain SET TarikhTerima = NULL, DateInsert = NULL WHERE SerialNo = 'O'");
        ModHeader::CurNodeText = "O";
        QVERIFY(ModCUT::RetDataCut());
        QVERIFY(f.TxtTarikhTerima->text().isEmpty());
        QVERIFY(f.TxtDate->text().isEmpty());
        QCOMPARE(f.TxtDateCatalog->text(), QString("01-Dec-1999"));
    }

    // The form goes back into the row: title and description upper-cased, the rest as typed,
    // dates from their shown form, an empty date as no date. SerialNo, owner, category and
    // position stay whatever the boxes held, and no other row changes.
    void updateWritesTheForm() {
        Fixture fx;
        addTypes();
        addUser("owner", "pw", "2", "OWNER", "OWNER");
        addDocument("A1", "OWNER", false);
        addDocument("A2", "OWNER", false);
        FrmMainData& f = Form<FrmMainData>();
        ModCUT::SetComboSourceCUT();
        ModHeader::CurNodeText = "A1";
        QVERIFY(ModCUT::RetDataCut());

        f.TxtTitle->setText("new title");
        f.TxtDesc->setPlainText("second draft");
        f.TxtNoRuj->setText("ref/8");
        f.TxtBil->setText("b-3");
        f.TxtTindakan->setText("keep");
        f.TxtTarikhTerima->setText("");
        f.TxtDrpd->setText("ahmad");
        f.TxtKpd->setText("siti");
        f.CmbSource->setListIndex(3);
        f.TxtDate->setText("02-Feb-2009");
        f.ChkPublic->setChecked(true);
        QVERIFY(ModCUT::UpdateDataMainCUT());

        const Db::Row r = sqlRows("SELECT * FROM TabMain WHERE SerialNo = 'A1'").front();
        QCOMPARE(r.text("Title"), QString("NEW TITLE"));
        QCOMPARE(r.text("tDesc"), QString("SECOND DRAFT"));
        QCOMPARE(r.text("NoRuj"), QString("ref/8"));
        QCOMPARE(r.text("Bil"), QString("b-3"));
        QCOMPARE(r.text("Tindakan"), QString("keep"));
        QVERIFY(r.isNull("TarikhTerima"));
        QCOMPARE(r.text("Drpd"), QString("ahmad"));
        QCOMPARE(r.text("Kpd"), QString("siti"));
        QCOMPARE(r.text("SourceId"), QString("R_10-00-02"));
        QCOMPARE(r.text("DateInsert"), QString("2009-02-02"));
        QCOMPARE(r.text("MaterialDate"), QString("1999-12-01"));
        QCOMPARE(r.value("Allow2Public").toInt(), 1);
        QCOMPARE(r.text("SerialNo"), QString("A1"));
        QCOMPARE(r.text("UserInsert"), QString("OWNER"));
        QCOMPARE(r.text("CatId"), QString("C0102"));
        QCOMPARE(r.text("TvIdx"), QString("00000003"));
        QCOMPARE(sqlValue("SELECT Title FROM TabMain WHERE SerialNo = 'A2'").toString(), QString("ANNUAL REPORT"));

        // Loaded again, it reads as it was written.
        QVERIFY(ModCUT::RetDataCut());
        QCOMPARE(f.TxtDate->text(), QString("02-Feb-2009"));
        QVERIFY(f.TxtTarikhTerima->text().isEmpty());
        QCOMPARE(f.CmbSource->Text(), QString("REPORT"));
        QVERIFY(ModHeader::DocPublic);

        // No type selected writes an empty type.
        f.LstSourceId->setListIndex(-1);
        QVERIFY(ModCUT::UpdateDataMainCUT());
        QCOMPARE(sqlValue("SELECT SourceId FROM TabMain WHERE SerialNo = 'A1'").toString(), QString(""));
        QVERIFY(errorTags().isEmpty());
    }

    // A write that does not happen reports failure, leaves the row as it was and is logged.
    void refusedUpdate_data() {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("fault");
        QTest::newRow("refused write") << "A1" << "02-Feb-2009" << true;
        QTest::newRow("no such document") << "A9" << "02-Feb-2009" << false;
        QTest::newRow("not a date") << "A1" << "someday" << false;
    }
    void refusedUpdate() {
        QFETCH(QString, serial);
        QFETCH(QString, date);
        QFETCH(bool, fault);
        Fixture fx;
        addUser("owner", "pw", "2", "OWNER", "OWNER");
        addDocument("A1", "OWNER", false);
        FrmMainData& f = Form<FrmMainData>();
        ModHeader::CurNodeText = "A1";
        QVERIFY(ModCUT::RetDataCut());
        f.TxtTitle->setText("CHANGED");
        f.TxtDate->setText(date);
        ModHeader::CurNodeText = serial;
        if (fault) Db::InjectFault({.containing = "UPDATE TabMain"});
        QVERIFY(!ModCUT::UpdateDataMainCUT());
        QCOMPARE(sqlValue("SELECT Title FROM TabMain WHERE SerialNo = 'A1'").toString(), QString("ANNUAL REPORT"));
        QCOMPARE(sqlValue("SELECT DateInsert FROM TabMain WHERE SerialNo = 'A1'").toString(), QString("2008-01-31"));
        QCOMPARE(errorTags(), QStringList{"ModCut: UpdateDataMainCUT"});
    }
};

QTEST_MAIN(ModCUTDocTest)
#include "ModCUT_Doc_test.moc"
