#include <QFile>
#include <QSet>
#include <QTest>

#include "DocArchive.h"
#include "Fixture.h"
#include "Records.h"
#include "platform/db/Db.h"
#include "records/ModCUT.h"

using namespace DocArchive;

namespace {

QStringList docs(const QList<int>& serials) {
    QStringList out;
    for (int i = 0; i < serials.size(); ++i) out << QString("D%1@%2").arg(serials[i]).arg(Keys::TvIdx(i + 1));
    return out;
}
QStringList keys(const QList<int>& serials) {
    QStringList out;
    for (int i = 0; i < serials.size(); ++i) out << Keys::DocNodeKey(Cat, i + 1) + QString("=D%1").arg(serials[i]);
    return out;
}

// D2 of four: a file of its own, a media stored in the database and a sent copy of D1's file.
void mixedMedia() {
    addCategory(4);
    addMedia("D1", 1, "d1.jpg", true);
    addMedia("D2", 1, "own.jpg", true);
    addMedia("D2", 2, "stored.txt", false);
    addMedia("D2", 3, "d1.jpg", true, true);
    addMedia("D3", 1, "d3.jpg", true);
}

}  // namespace

class ModCUTDeleteTest : public QObject {
    Q_OBJECT
private slots:
    // The later documents move down one position each, in TabMain and in their tree keys, with
    // eight digits; the earlier ones and the other categories stay.
    void renumbers_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<QList<int>>("left");
        QTest::newRow("2 of 4") << 4 << 2 << QList<int>{1, 3, 4};
        QTest::newRow("the last") << 4 << 4 << QList<int>{1, 2, 3};
        QTest::newRow("1 of 10") << 10 << 1 << QList<int>{2, 3, 4, 5, 6, 7, 8, 9, 10};
        QTest::newRow("the only one") << 1 << 1 << QList<int>{};
    }
    void renumbers() {
        QFETCH(int, count);
        QFETCH(int, deleted);
        QFETCH(QList<int>, left);
        Fixture fx;
        addCategory(count);
        sql("INSERT INTO TabMain (SerialNo, CatId, TvIdx) VALUES ('ELSEWHERE', 'C02', '00000005')");
        sql("INSERT INTO TabTV (tvid, tExt, Rec) VALUES ('C0200000005', 'ELSEWHERE', 1)");

        QVERIFY(ModCUT::DeleteDocCUT(QString("D%1").arg(deleted)));

        QCOMPARE(positions(), docs(left));
        QCOMPARE(treeKeys(), keys(left) << "C0200000005=ELSEWHERE");
        QCOMPARE(sqlValue("SELECT TvIdx FROM TabMain WHERE SerialNo = 'ELSEWHERE'").toString(), QString("00000005"));
        QCOMPARE(errorTags(), QStringList());
    }

    // All its media rows go; of the files only its own, which nothing else names, is deleted.
    // A media stored in the database names no file, whatever its stored name.
    void mediaRowsAndFiles() {
        Fixture fx;
        mixedMedia();
        // D4 names D3's file as its own too (a row of an older program): the file stays for it.
        addMedia("D4", 1, "d3.jpg", true);
        // A confidential media filed in the same second as D2's file took the same stored name.
        addMedia("D1", 2, "own.jpg", false);
        addMedia("D3", 2, "shared.jpg", true);
        addMedia("D2", 4, "shared.jpg", true);

        QVERIFY(ModCUT::DeleteDocCUT("D3"));
        QCOMPARE(mediaOf("D3"), QStringList());
        QCOMPARE(mediaFiles(), (QStringList{"d1.jpg", "d3.jpg", "own.jpg", "shared.jpg"}));

        QVERIFY(ModCUT::DeleteDocCUT("D2"));
        QCOMPARE(mediaOf("D2"), QStringList());
        QCOMPARE(mediaOf("D1"), (QStringList{"d1.jpg", "own.jpg"}));
        QCOMPARE(mediaFiles(), (QStringList{"d1.jpg", "d3.jpg"}));
        QCOMPARE(positions(), docs({1, 4}));
        QCOMPARE(errorTags(), QStringList());
    }

    // A file already gone counts as deleted; a document without media deletes no file.
    void missingFileAndNoMedia() {
        Fixture fx;
        mixedMedia();
        QVERIFY(QFile::remove(ModHeader::ServerMediaPath + "own.jpg"));
        QVERIFY(ModCUT::DeleteDocCUT("D2"));
        QCOMPARE(mediaOf("D2"), QStringList());
        QVERIFY(ModCUT::DeleteDocCUT("D4"));
        QCOMPARE(mediaFiles(), (QStringList{"d1.jpg", "d3.jpg"}));
        QCOMPARE(positions(), docs({1, 3}));
        QCOMPARE(errorTags(), QStringList());
    }

    // A serial is a bound value: one holding a quote deletes its own rows and nothing else.
    void quotedSerial() {
        Fixture fx;
        addCategory(2);
        addDoc("X' OR '1'='1", 3);
        addMedia("X' OR '1'='1", 1, "x.jpg", true);
        addMedia("D1", 1, "d1.jpg", true);
        QVERIFY(ModCUT::DeleteDocCUT("X' OR '1'='1"));
        QCOMPARE(positions(), docs({1, 2}));
        QCOMPARE(mediaFiles(), QStringList{"d1.jpg"});
    }

    // Whatever step fails (opening, reading, any delete or move, the last media row, the
    // commit), nothing is deleted, no file is touched and the failure is logged under the tag
    // of the operation it happened in.
    void everyFailureDeletesNothing() {
        Fixture fx;
        mixedMedia();
        const QStringList before = snapshot();
        Db::InjectFault({.containing = "no statement has this text"});
        QVERIFY(ModCUT::DeleteDocCUT("D2"));
        const int steps = Db::StepsSinceInject();
        QVERIFY(steps > 10);

        Fixture again;
        mixedMedia();
        const QStringList tags{"ModCut: DeleteDataMainCUT", "ModCut: DeleteDataTV", "ModCut: SusunDataMain",
                               "ModCut: EditDataTv", "ModCut: DeleteDataRecCUT"};
        QSet<QString> seen;
        // Logging and the rollback are not steps of the deletion: each run fails one step of it.
        for (int step = 1; step <= steps; ++step) {
            Db::InjectFault({.atStep = step, .containing = {}});
            QVERIFY2(!ModCUT::DeleteDocCUT("D2"), qPrintable(QString("step %1").arg(step)));
            QVERIFY(Db::FaultFired());
            Db::ClearFault();
            QCOMPARE(snapshot(), before);
            const QString tag = errorTags().last();
            QVERIFY2(tags.contains(tag), qPrintable(tag));
            seen.insert(tag);
            sql("DELETE FROM TabErrLog");
        }
        QCOMPARE(seen.size(), tags.size());
    }

    // A document row already gone deletes nothing else, not even its media.
    void documentRowGone() {
        Fixture fx;
        mixedMedia();
        sql("DELETE FROM TabMain WHERE SerialNo = 'D2'");
        const QStringList before = snapshot();
        QVERIFY(!ModCUT::DeleteDocCUT("D2"));
        QCOMPARE(snapshot(), before);
        QCOMPARE(errorTags(), QStringList{"ModCut: DeleteDataMainCUT"});
    }

    // A tree row that is not there is logged; the deletion and the renumbering go on, and the
    // keys stay unique.
    void missingTreeRows() {
        Fixture fx;
        addCategory(4);
        sql("DELETE FROM TabTV WHERE tExt IN ('D1', 'D3')");
        QVERIFY(ModCUT::DeleteDocCUT("D1"));
        QCOMPARE(positions(), docs({2, 3, 4}));
        QCOMPARE(treeKeys(), (QStringList{Keys::DocNodeKey(Cat, 1) + "=D2", Keys::DocNodeKey(Cat, 3) + "=D4"}));
        QCOMPARE(errorTags(), (QStringList{"ModCut: DeleteDataTV", "ModCut: EditDataTv"}));
    }
};

QTEST_MAIN(ModCUTDeleteTest)
#include "ModCUT_Delete_test.moc"
