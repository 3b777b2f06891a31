#include <QTest>

#include "Fixture.h"
#include "Records.h"
#include "catalogue/FrmMainData.h"
#include "core/ModHeader.h"
#include "platform/db/Db.h"
#include "records/ModCUT.h"

namespace {

const QString Doc = "DOC-7";
const QString Other = "DOC-8";

QString file(int k) { return QString("m%1.txt").arg(k); }

void addMedia(const QString& serial, int position, const QString& name, bool copy = false) {
    sql("INSERT INTO TabSerialNo (SerialNo, tIndex, FileWithExt, Folder, MediaiD, Title, tDesc, Note, COPY, UserInsert) "
        "VALUES (?, ?, ?, 1, '04', 'TITLE', 'DESC', 'NOTE', ?, 'NO01')",
        {serial, QString::number(position), name, copy});
}

// Doc with media m1..mn at positions 1..n, and another document whose positions nothing here
// may touch.
void addDocument(int n) {
    sql("INSERT INTO TabMain (SerialNo, UserInsert, Allow2Public, CatId, TvIdx) VALUES (?, 'NO01', 0, 'C01', '00000001')",
        {Doc});
    sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES ('C01', 'LETTERS', 0, 'NO01')");
    addUser("nora", "pw", "1", "NORA", "NO01");
    for (int k = 1; k <= n; ++k) addMedia(Doc, k, file(k));
    for (int k = 1; k <= 3; ++k) addMedia(Other, k, QString("o%1.txt").arg(k));
}

// The document shown in the catalogue window, loaded as a selection in its hidden list loads it.
FrmMainData& show() {
    FrmMainData& f = Form<FrmMainData>();
    f.List1->AddItem(Doc);
    f.List2->AddItem("C01");
    f.List1->setListIndex(0);
    return f;
}

// A document's media in position order, as "file@position"; positions must be stored as texts.
QStringList positions(const QString& serial) {
    QStringList out;
    for (const Db::Row& r : sqlRows("SELECT FileWithExt, tIndex, " + typeOfSql("tIndex") + " AS kind FROM TabSerialNo "
                                    "WHERE SerialNo = ? ORDER BY CAST(tIndex AS INTEGER), rowid",
                                    {serial}))
        out << r.text("FileWithExt") + "@" + r.text("tIndex") + (r.text("kind") == "text" ? "" : "(not text)");
    return out;
}
// Files m<k> for the numbers listed, at positions 1, 2, ... in that order.
QStringList order(const QList<int>& files) {
    QStringList out;
    for (int i = 0; i < files.size(); ++i) out << file(files[i]) + "@" + QString::number(i + 1);
    return out;
}
QStringList otherUntouched() { return {"o1.txt@1", "o2.txt@2", "o3.txt@3"}; }

QStringList errorTags() {
    QStringList tags;
    for (const Db::Row& r : sqlRows("SELECT SubName FROM TabErrLog ORDER BY rowid")) tags << r.text("SubName");
    return tags;
}

}  // namespace

class ModCUTRowsTest : public QObject {
    Q_OBJECT
private slots:
    // The Delete command's two calls: the row of the selected cell, then the gap. The gap closes
    // with the delete, in one transaction, and only when a row was deleted.
    void deleteThenCloseGap_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("cell");
        QTest::addColumn<QString>("caption");   // the cell's file name when it is not the row's
        QTest::addColumn<bool>("gapFails");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("2 of 4") << 4 << 2 << "" << false << true << order({1, 3, 4});
        QTest::newRow("the last") << 4 << 4 << "" << false << true << order({1, 2, 3});
        QTest::newRow("9 of 12, numbers not texts")
            << 12 << 9 << "" << false << true << order({1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12});
        QTest::newRow("no row found") << 4 << 2 << "gone.txt" << false << false << order({1, 2, 3, 4});
        QTest::newRow("the gap cannot close") << 4 << 2 << "" << true << false << order({1, 2, 3, 4});
    }
    void deleteThenCloseGap() {
        QFETCH(int, n);
        QFETCH(int, cell);
        QFETCH(QString, caption);
        QFETCH(bool, gapFails);
        QFETCH(bool, deleted);
        QFETCH(QStringList, after);
        Fixture fx;
        addDocument(n);
        FrmMainData& f = show();
        // Cells beyond those in view are made a few at a time from the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(f.ThumCells(), n, 60000);
        ModHeader::CurThumIdx = cell;
        if (!caption.isEmpty()) f.lblName[cell]->setText(caption);
        if (gapFails) Db::InjectFault({.containing = "AS INTEGER) - 1"});

        QCOMPARE(ModCUT::DelMediaCUT(cell), deleted);
        QVERIFY(ModCUT::SusunSTBIndexCUT(cell));
        Db::ClearFault();

        QCOMPARE(positions(Doc), after);
        QCOMPARE(positions(Other), otherUntouched());
        QCOMPARE(errorTags(), deleted ? QStringList() : QStringList{"ModCut: DelMediaCUT"});
    }

    // Room for two new media of a document with five, as the entry window makes it: each row
    // found by its position, from the highest downward.
    void insertShifting_data() {
        QTest::addColumn<bool>("before");
        QTest::addColumn<int>("cell");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("two after cell 3")
            << false << 3 << QStringList{"m1.txt@1", "m2.txt@2", "m3.txt@3", "m4.txt@6", "m5.txt@7"};
        QTest::newRow("two before cell 3")
            << true << 3 << QStringList{"m1.txt@1", "m2.txt@2", "m3.txt@5", "m4.txt@6", "m5.txt@7"};
        QTest::newRow("after the last cell moves nothing") << false << 5 << order({1, 2, 3, 4, 5});
    }
    void insertShifting() {
        QFETCH(bool, before);
        QFETCH(int, cell);
        QFETCH(QStringList, after);
        Fixture fx;
        addDocument(5);
        const int added = 2;
        for (int i = 5; i >= (before ? cell : cell + 1); --i)
            QVERIFY(before ? ModCUT::AlterIndex_InsertBefore(Doc, i, i + added)
                           : ModCUT::AlterIndex_InsertAfter(Doc, i, i + added));
        QCOMPARE(positions(Doc), after);
        QCOMPARE(positions(Other), otherUntouched());
        QVERIFY(errorTags().isEmpty());
    }

    // A position the document lacks moves nothing and is logged; inside a caller's transaction
    // the failure is handed back and the moves made before it are undone.
    void insertFailures() {
        Fixture fx;
        addDocument(5);
        QVERIFY(!ModCUT::AlterIndex_InsertAfter(Doc, 9, 11));
        QVERIFY(!ModCUT::AlterIndex_InsertBefore(Other, 4, 6));
        QCOMPARE(errorTags(), (QStringList{"ModCut: AlterIndex_InsertAfter", "ModCut: AlterIndex_InsertBefore"}));

        std::optional<Db::Error> failure;
        {
            Db::Session s;
            QVERIFY(!s.transaction([&] {
                for (int i : {5, 4, 9})
                    if ((failure = ModCUT::AlterIndex_InsertAfter(s, Doc, i, i + 2))) return false;
                return true;
            }));
        }
        QVERIFY(failure);
        QCOMPARE(failure->number, qint64(3021));
        QCOMPARE(positions(Doc), order({1, 2, 3, 4, 5}));
        QCOMPARE(errorTags().size(), 2);
    }

    void mediaUsedByOthers_data() {
        QTest::addColumn<QString>("serial");   // the document of the extra row naming m1.txt ("" none)
        QTest::addColumn<bool>("copy");
        QTest::addColumn<bool>("fault");
        QTest::addColumn<bool>("used");
        QTest::newRow("a sent copy in another document") << Other << true << false << true;
        QTest::newRow("another document's own row") << Other << false << false << false;
        QTest::newRow("a sent copy in the document given") << Doc << true << false << false;
        QTest::newRow("no other row") << "" << false << false << false;
        QTest::newRow("the check cannot run") << "" << false << true << true;
    }
    void mediaUsedByOthers() {
        QFETCH(QString, serial);
        QFETCH(bool, copy);
        QFETCH(bool, fault);
        QFETCH(bool, used);
        Fixture fx;
        addDocument(2);
        if (!serial.isEmpty()) addMedia(serial, 9, file(1), copy);
        if (fault) Db::InjectFault({.containing = "FROM TabSerialNo"});
        QCOMPARE(ModCUT::ChkMediaUsedByOthers(file(1), Doc), used);
        Db::ClearFault();
        QCOMPARE(errorTags(), fault ? QStringList{"ModCut: ChkMediaUsedByOthers"} : QStringList());
    }

    // A stored name holding "_" names that file only: with "ab1.txt" stored before "a_1.txt",
    // moving "a_1.txt" moves that row and no other.
    void underscoreInNameIsNoWildcard() {
        Fixture fx;
        sql("INSERT INTO TabMain (SerialNo, UserInsert, Allow2Public, CatId, TvIdx) VALUES (?, 'NO01', 0, 'C01', '00000001')",
            {Doc});
        addMedia(Doc, 1, "ab1.txt");
        addMedia(Doc, 2, "a_1.txt");
        addMedia(Doc, 3, "m3.txt");
        QVERIFY(ModCUT::AlterIndex(Doc, "a_1.txt", 3));
        QVERIFY(ModCUT::AlterIndex(Doc, "m3.txt", 2));
        QCOMPARE(positions(Doc), (QStringList{"ab1.txt@1", "m3.txt@2", "a_1.txt@3"}));
    }

    // A cell's boxes are stored as typed; a position that names no cell writes nothing.
    void cellTexts() {
        Fixture fx;
        addDocument(3);
        FrmMainData& f = show();
        f.LbltTitleThum[2]->setText("lower Case title");
        f.LbltDescThum[2]->setText("");
        f.LbltNoteThum[2]->setText("it's noted");
        QVERIFY(ModCUT::UpdateDataThum(Doc, file(2), 2));
        const Db::Rows rows =
            sqlRows("SELECT Title, tDesc, Note FROM TabSerialNo WHERE SerialNo = ? ORDER BY rowid", {Doc});
        QCOMPARE(rows[1].text("Title"), QString("lower Case title"));
        QVERIFY(!rows[1].isNull("tDesc") && rows[1].text("tDesc").isEmpty());
        QCOMPARE(rows[1].text("Note"), QString("it's noted"));
        QCOMPARE(rows[0].text("Title"), QString("TITLE"));

        QVERIFY(!ModCUT::UpdateDataThum(Doc, file(3), 7));
        QVERIFY(!ModCUT::UpdateDataThum(Doc, file(3), 2));   // m3 is not at 2
        QCOMPARE(sqlValue("SELECT Title FROM TabSerialNo WHERE FileWithExt = 'm3.txt'").toString(), QString("TITLE"));
        QCOMPARE(errorTags(), (QStringList{"ModCut: UpdateDataThum", "ModCut: UpdateDataThum"}));
    }
};

QTEST_MAIN(ModCUTRowsTest)
#include "ModCUT_Rows_test.moc"
