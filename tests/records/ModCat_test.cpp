#include <QDir>
#include <QFile>
#include <QTest>

#include "Fixture.h"
#include "Records.h"
#include "catalogue/FrmMainData.h"
#include "core/ModHeader.h"
#include "platform/db/Db.h"
#include "records/Keys.h"
#include "records/ModCat.h"

namespace {

// Sub-categories each workstation adds under C01 in workstationsAddAtOnce (99 fit under one).
constexpr int Additions = 45;

// Adds Additions sub-categories under C01, named prefix1, prefix2, ..., once both workstations
// have arrived at the barrier (a folder where each leaves its mark).
void addSubCategories(const QString& prefix, const QString& barrier) {
    writeFile(barrier + "/" + prefix, "ready");
    QTRY_COMPARE_WITH_TIMEOUT(QDir(barrier).entryList(QDir::Files).size(), 2, 60000);
    for (int k = 1; k <= Additions; ++k)
        QCOMPARE(ModCat::AddCatNext("C01", prefix + QString::number(k)).result, ModCat::AddResult::Added);
}

const QString Owner = "AD01-01-0709-00-00";

void tv(const QString& key, const QString& text, bool document = false) {
    sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, ?, ?)", {key, text, document, Owner});
}

// A document filed at position tvIdx of catId, with its tree row.
void document(const QString& serial, const QString& catId, const QString& tvIdx) {
    sql("INSERT INTO TabMain (SerialNo, Title, UserInsert, Allow2Public, CatId, TvIdx) VALUES (?, 'T', ?, 0, ?, ?)",
        {serial, Owner, catId, tvIdx});
    tv(catId + tvIdx, serial, true);
}

// A media row; a file-stored one (inFolder) also gets its file in the media folder unless it
// is a copy (copies name another document's file).
void media(const QString& serial, int position, const QString& name, bool inFolder = true, bool copy = false) {
    sql("INSERT INTO TabSerialNo (SerialNo, tIndex, FileWithExt, Folder, MediaiD, COPY, UserInsert) "
        "VALUES (?, ?, ?, ?, '01', ?, ?)",
        {serial, QString::number(position), name, inFolder, copy, Owner});
    if (inFolder && !copy) writeFile(ModHeader::ServerMediaPath + name, "bytes of " + name.toUtf8());
}

QStringList column(const QString& statement) {
    QStringList out;
    for (const Db::Row& r : sqlRows(statement)) {
        QStringList cells;
        for (int i = 0; i < r.count(); ++i) cells << r.value(i).toString();
        out << cells.join('|');
    }
    return out;
}
QStringList treeKeys() { return column("SELECT tvid FROM TabTV ORDER BY tvid"); }
QStringList documents() { return column("SELECT SerialNo, CatId, TvIdx FROM TabMain ORDER BY SerialNo"); }
QStringList mediaRows() { return column("SELECT SerialNo, FileWithExt FROM TabSerialNo ORDER BY SerialNo, FileWithExt"); }
QStringList mediaFiles() { return QDir(ModHeader::ServerMediaPath).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }
QStringList errorTags() { return column("SELECT SubName FROM TabErrLog ORDER BY rowid"); }

// Level-1 categories C01 to C04. C02 holds two documents (one with a file of its own, a media
// stored in the database, a copy row naming C01's file, and a file that C03's copy row names)
// and a sub-category with a document of its own; C03 and C04 have sub-categories and documents
// two levels down.
void levelOneArchive() {
    for (const char* k : {"C01", "C02", "C0201", "C03", "C0301", "C030101", "C04", "C0401"}) tv(k, QString("CAT ") + k);
    document("A1", "C01", "00000001");
    media("A1", 1, "a1.jpg");
    document("B1", "C02", "00000001");
    media("B1", 1, "b1.jpg");                 // its own: goes
    media("B1", 2, "b1-db.jpg", false);       // in the database: no file
    media("B1", 3, "a1.jpg", true, true);     // a copy of A1's file: the file stays
    media("B1", 4, "b1-shared.jpg");          // C03's copy names it: stays
    document("B2", "C0201", "00000004");
    media("B2", 1, "b2.avi");
    document("C1", "C03", "00000001");
    media("C1", 1, "b1-shared.jpg", true, true);
    document("C2", "C030101", "00000002");
    document("D1", "C0401", "00000007");
    ModHeader::TotalDocs = 6;
}

// Every row of the tables a deletion changes, and the media folder.
QStringList snapshot() { return treeKeys() + documents() + mediaRows() + mediaFiles(); }

}  // namespace

class ModCatTest : public QObject {
    Q_OBJECT
private slots:
    // Two workstations adding under one category at once each get numbers of their own.
    void workstationsAddAtOnce() {
        Fixture fx;
        tv("C01", "Letters");
        const auto other = startThisProgram("otherWorkstation",
                                            {"QV_SHARED_DB=" + fx.shared(), "QV_BARRIER=" + fx.home + "/barrier"});
        QVERIFY(other->waitForStarted());
        addSubCategories("A", fx.home + "/barrier");
        QVERIFY(other->waitForFinished(120000));
        QCOMPARE(other->exitCode(), 0);
        QCOMPARE(sqlValue("SELECT COUNT(*) FROM TabTV WHERE tvid LIKE 'C01_%' AND Rec = 0").toInt(), 2 * Additions);
        QCOMPARE(sqlValue("SELECT COUNT(DISTINCT tvid) FROM TabTV WHERE tvid LIKE 'C01_%'").toInt(), 2 * Additions);
        QCOMPARE(sqlValue("SELECT MAX(tvid) FROM TabTV").toString(), Keys::CategoryKey("C01", 2 * Additions));
        QCOMPARE(sqlCount("TabErrLog"), 0);
    }
    // The other workstation of workstationsAddAtOnce.
    void otherWorkstation() {
        if (qEnvironmentVariableIsEmpty("QV_SHARED_DB")) QSKIP("run by workstationsAddAtOnce");
        Fixture fx(false);
        Fixture::connectTo(qEnvironmentVariable("QV_SHARED_DB"));
        addSubCategories("B", qEnvironmentVariable("QV_BARRIER"));
    }

    void init() { Forms::unloadAll(); }

    void keys_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("category");
        QTest::newRow("level 1") << "C01" << true;
        QTest::newRow("level 3") << "C019901" << true;
        QTest::newRow("root") << "R" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("bare C") << "C" << false;
        QTest::newRow("odd digits") << "C012" << false;
        QTest::newRow("pair 00") << "C0100" << false;
        QTest::newRow("document node") << "C0100000001" << false;
        QTest::newRow("letter") << "C0A" << false;
        QTest::newRow("wildcard") << "C0%" << false;
        QTest::newRow("search") << "S01" << false;
        QTest::newRow("243 characters") << "C" + QString("01").repeated(121) << true;
        QTest::newRow("245 characters") << "C" + QString("01").repeated(122) << false;
    }
    void keys() {
        QFETCH(QString, key);
        QFETCH(bool, category);
        QCOMPARE(ModCat::IsCategoryKey(key), category);
    }

    // Level-1 deletion: the subtree, its documents and media rows go; only files that no
    // remaining row names are removed; the later siblings close the numbering up with every
    // key below them, and the documents' CatId and TvIdx follow.
    void deletesALevelOneCategory() {
        Fixture fx;
        levelOneArchive();
        ModHeader::DelLevelOneFlag = true;
        QVERIFY(ModCat::ChkLastRec("C02"));

        QCOMPARE(treeKeys(), QStringList({"C01", "C0100000001", "C02", "C0200000001", "C0201", "C020101",
                                          "C02010100000002", "C03", "C0301", "C030100000007"}));
        QCOMPARE(column("SELECT tExt FROM TabTV WHERE tvid = 'C02'"), QStringList{"CAT C03"});
        QCOMPARE(documents(), QStringList({"A1|C01|00000001", "C1|C02|00000001", "C2|C020101|00000002",
                                           "D1|C0301|00000007"}));
        QCOMPARE(mediaRows(), QStringList({"A1|a1.jpg", "C1|b1-shared.jpg"}));
        QCOMPARE(mediaFiles(), QStringList({"a1.jpg", "b1-shared.jpg"}));
        QCOMPARE(ModHeader::TotalDocs, 4);
        QCOMPARE(Form<FrmMainData>().Bar->Panels(2).text(), QString("Total Document : 4"));
        QCOMPARE(errorTags(), QStringList());
    }

    void deletingTheLastRenumbersNothing() {
        Fixture fx;
        levelOneArchive();
        ModHeader::DelLevelOneFlag = true;
        QCOMPARE(ModCat::LaterSiblings("C04"), 0);
        QVERIFY(ModCat::ChkLastRec("C04"));
        QCOMPARE(treeKeys(), QStringList({"C01", "C0100000001", "C02", "C0200000001", "C0201", "C020100000004",
                                          "C03", "C0300000001", "C0301", "C030101", "C03010100000002"}));
        QCOMPARE(ModHeader::TotalDocs, 5);
    }

    // C0501 to C0503, C0503 four levels deep; C05 has documents at positions whose keys begin
    // with its children's keys. Deleting C0501 moves exactly C0502 and C0503, deep keys keep
    // their lower pairs, and C05's documents are left alone.
    void deletesADeeperCategory() {
        Fixture fx;
        for (const char* k : {"C05", "C0501", "C0502", "C0503", "C050301", "C05030101", "C0503010101", "C050301010101"})
            tv(k, QString("CAT ") + k);
        document("P1", "C05", "01000000");
        document("P2", "C05", "02000000");
        document("X1", "C0501", "00000001");
        document("Y1", "C0502", "00000003");
        document("Z1", "C050301010101", "00000009");
        ModHeader::TotalDocs = 5;
        ModHeader::DelLevelOneFlag = false;

        QCOMPARE(ModCat::LaterSiblings("C0501"), 2);
        QVERIFY(ModCat::ChkLastRecMid("C0501"));
        QCOMPARE(treeKeys(), QStringList({"C05", "C0501", "C0501000000", "C050100000003", "C0502", "C0502000000",
                                          "C050201", "C05020101", "C0502010101", "C050201010101",
                                          "C05020101010100000009"}));
        QCOMPARE(documents(), QStringList({"P1|C05|01000000", "P2|C05|02000000", "Y1|C0501|00000003",
                                           "Z1|C050201010101|00000009"}));
        QCOMPARE(column("SELECT tExt FROM TabTV WHERE tvid = 'C0502'"), QStringList{"CAT C0503"});
        QCOMPARE(ModHeader::TotalDocs, 4);
    }

    // The key rewrite of one sibling, in both forms.
    void renumbersOneSibling_data() {
        QTest::addColumn<bool>("levelOne");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("level-1 form") << true << "C03" << QStringList{"C03", "C0300000001", "C0301", "C030100000004"}
                                      << QStringList{"C02", "C0200000001", "C0201", "C020100000004"};
        QTest::newRow("deeper form") << false << "C0504" << QStringList{"C0504", "C050401", "C050400000002"}
                                     << QStringList{"C0503", "C050300000002", "C050301"};
        QTest::newRow("carry at level 1") << true << "C10" << QStringList{"C10"} << QStringList{"C09"};
        QTest::newRow("carry deeper") << false << "C0511" << QStringList{"C0511"} << QStringList{"C0510"};
        QTest::newRow("deep descendants") << true << "C03" << QStringList{"C03", "C0302", "C030201", "C03020104", "C0302010405"}
                                          << QStringList{"C02", "C0202", "C020201", "C02020104", "C0202010405"};
        QTest::newRow("level-1 form on a deep key is refused") << true << "C0504" << QStringList{"C0504"} << QStringList{};
    }
    void renumbersOneSibling() {
        QFETCH(bool, levelOne);
        QFETCH(QString, key);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        Fixture fx;
        for (const QString& k : before) {
            if (k.size() >= 11 && k.right(8).startsWith("0000"))
                document("S" + k, k.left(k.size() - 8), k.right(8));
            else
                tv(k, "N");
        }
        ModHeader::DelLevelOneFlag = levelOne;
        Db::Session s;
        const ModCat::Failure f = ModCat::SusunIdTabTV(s, key, levelOne);
        QCOMPARE(bool(f), after.isEmpty());
        QCOMPARE(treeKeys(), after.isEmpty() ? before : after);
        // Each document's CatId and TvIdx follow its tree row.
        for (const Db::Row& r : sqlRows("SELECT tvid, tExt FROM TabTV WHERE Rec = 1")) {
            const QString k = r.text("tvid");
            QCOMPARE(sqlValue("SELECT CatId FROM TabMain WHERE SerialNo = ?", {r.text("tExt")}).toString(), k.left(k.size() - 8));
            QCOMPARE(sqlValue("SELECT TvIdx FROM TabMain WHERE SerialNo = ?", {r.text("tExt")}).toString(), k.right(8));
        }
    }

    // A failure in the last sibling's renumbering leaves every row and file as it was.
    void aFailureChangesNothing() {
        Fixture fx;
        levelOneArchive();
        failUpdatesOf("TabMain", "NEW.CatId LIKE 'C03%'");
        const QStringList before = snapshot();
        ModHeader::DelLevelOneFlag = true;
        QVERIFY(!ModCat::ChkLastRec("C02"));
        QCOMPARE(snapshot(), before);
        QCOMPARE(ModHeader::TotalDocs, 6);
        QCOMPARE(errorTags(), QStringList{"ModCat: SusunIdTabMain"});
    }

    // Each step of a deletion that fails logs under its own name, and nothing changes.
    void eachFailingStepLogsItsOwnTag_data() {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("tag");
        QTest::newRow("stored row") << "SELECT Rec FROM TabTV" << "ModCat: ChkLastRec";
        QTest::newRow("last sibling") << "SELECT MAX(tvid)" << "ModCat: ChkLastRec";
        QTest::newRow("subtree documents") << "SELECT SerialNo, CatId, TvIdx FROM TabMain" << "ModCat: SelCatRoot";
        QTest::newRow("subtree tree rows") << "SELECT tvid FROM TabTV WHERE Rec <> 0" << "ModCat: SelCatRoot";
        QTest::newRow("media rows") << "DELETE FROM TabSerialNo" << "ModCat: DeleteDataRecTabMain";
        QTest::newRow("documents") << "DELETE FROM TabMain" << "ModCat: DeleteDataTabMain";
        QTest::newRow("tree rows") << "DELETE FROM TabTV" << "ModCat: DeleteCatRoot";
        QTest::newRow("sibling's tree rows") << "UPDATE TabTV" << "ModCat: SusunIdTabTV";
        QTest::newRow("sibling's documents") << "UPDATE TabMain" << "ModCat: SusunIdTabMain";
        QTest::newRow("files still named") << "SELECT 1 FROM TabSerialNo WHERE FileWithExt" << "ModCat: ChkRelWithOtherDoc";
        QTest::newRow("commit") << "COMMIT" << "ModCat: ChkLastRec";
    }
    void eachFailingStepLogsItsOwnTag() {
        QFETCH(QString, statement);
        QFETCH(QString, tag);
        Fixture fx;
        levelOneArchive();
        const QStringList before = snapshot();
        Db::InjectFault({.containing = statement});
        QVERIFY(!ModCat::ChkLastRec("C02"));
        QVERIFY(Db::FaultFired());
        QCOMPARE(snapshot(), before);
        QCOMPARE(ModHeader::TotalDocs, 6);
        QCOMPARE(errorTags(), QStringList{tag});
    }

    // A document's tree row whose document is gone goes with its category, and the log says so.
    void aTreeRowWithoutItsDocumentIsLogged() {
        Fixture fx;
        levelOneArchive();
        tv("C0200000009", "GONE", true);
        QVERIFY(ModCat::ChkLastRec("C02"));
        QVERIFY(!treeKeys().contains("C0200000009"));
        QCOMPARE(errorTags(), QStringList{"ModCat: DeleteDataTabMain"});
        QCOMPARE(ModHeader::TotalDocs, 4);
    }

    // Whatever step of a category deletion fails (reading, any delete or renumbering, the
    // judging of the files, the commit after the files were judged), no row changes and no
    // file is removed.
    void everyFailureRemovesNoFile_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("levelOne");
        QTest::newRow("level 1") << "C02" << true;
        QTest::newRow("deeper") << "C0301" << false;
    }
    void everyFailureRemovesNoFile() {
        QFETCH(QString, key);
        QFETCH(bool, levelOne);
        auto remove = [&] { return levelOne ? ModCat::ChkLastRec(key) : ModCat::ChkLastRecMid(key); };
        int steps = 0;
        {
            Fixture fx;
            levelOneArchive();
            ModHeader::DelLevelOneFlag = levelOne;
            Form<FrmMainData>();
            const QStringList before = snapshot();
            Db::InjectFault({.containing = "no statement has this text"});
            QVERIFY(remove());
            steps = Db::StepsSinceInject();
            QVERIFY(snapshot() != before);
        }
        Fixture fx;
        levelOneArchive();
        ModHeader::DelLevelOneFlag = levelOne;
        Form<FrmMainData>();
        const QStringList before = snapshot();
        QVERIFY(steps > 5);
        for (int step = 1; step <= steps; ++step) {
            Db::InjectFault({.atStep = step, .containing = {}});
            QVERIFY2(!remove(), qPrintable(QString("step %1").arg(step)));
            QVERIFY(Db::FaultFired());
            Db::ClearFault();
            QCOMPARE(snapshot(), before);
            QCOMPARE(ModHeader::TotalDocs, 6);
            // One row, under the failing step's own tag (eachFailingStepLogsItsOwnTag says which).
            const QStringList tags = errorTags();
            QCOMPARE(tags.size(), 1);
            QVERIFY2(tags.front().startsWith("ModCat: "), qPrintable(tags.front()));
            sql("DELETE FROM TabErrLog");
        }
        // Among them the commit, after the files were judged.
        Db::InjectFault({.containing = "COMMIT"});
        QVERIFY(!remove());
        QVERIFY(Db::FaultFired());
        Db::ClearFault();
        QCOMPARE(snapshot(), before);
    }

    // A file already missing counts as deleted; one that cannot be deleted is logged and its
    // row stays deleted.
    void missingAndStuckFiles() {
        Fixture fx;
        levelOneArchive();
        QVERIFY(QFile::remove(ModHeader::ServerMediaPath + "b1.jpg"));
        // A folder in place of a file cannot be removed as one.
        QVERIFY(QFile::remove(ModHeader::ServerMediaPath + "b2.avi"));
        QVERIFY(QDir(ModHeader::ServerMediaPath).mkpath("b2.avi/inside"));
        ModHeader::DelLevelOneFlag = true;
        QVERIFY(ModCat::ChkLastRec("C02"));
        QCOMPARE(mediaRows(), QStringList({"A1|a1.jpg", "C1|b1-shared.jpg"}));
        QCOMPARE(errorTags(), QStringList{"ModCat: ChkLastRec"});
        QCOMPARE(ModHeader::TotalDocs, 4);
    }

    // Keys that are not stored categories delete nothing.
    void refusesWhatIsNoCategory_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("levelOne");
        QTest::newRow("root") << "R" << false;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("level-1 key as deeper") << "C02" << false;
        QTest::newRow("deeper key as level 1") << "C0201" << true;
        QTest::newRow("not stored") << "C07" << true;
        QTest::newRow("document row") << "C0200000001" << false;
    }
    void refusesWhatIsNoCategory() {
        QFETCH(QString, key);
        QFETCH(bool, levelOne);
        Fixture fx;
        levelOneArchive();
        const QStringList before = snapshot();
        QVERIFY(!(levelOne ? ModCat::ChkLastRec(key) : ModCat::ChkLastRecMid(key)));
        QCOMPARE(snapshot(), before);
        QCOMPARE(errorTags(), QStringList{levelOne ? "ModCat: ChkLastRec" : "ModCat: ChkLastRecMid"});
    }

    void addCatRefusesAKeyInUse() {
        Fixture fx;
        tv("C01", "FIRST");
        QVERIFY(!ModCat::AddCat("C01", "SECOND", false));
        QCOMPARE(column("SELECT tExt FROM TabTV"), QStringList{"FIRST"});
        QCOMPARE(errorTags(), QStringList{"ModCat: AddCat"});
        ModHeader::UserSysId = "NO01";
        QVERIFY(ModCat::AddCat("C02", "SECOND", false));
        QCOMPARE(column("SELECT tvid, tExt, Rec, UserInsert FROM TabTV WHERE tvid = 'C02'"),
                 QStringList{"C02|SECOND|0|NO01"});
    }

    void renameCat() {
        Fixture fx;
        tv("C01", "LETTERS");
        document("A1", "C01", "00000001");
        ModHeader::CurNodeText = "letters";
        // The old name matches without case; a quote is stored as typed.
        QVERIFY(ModCat::RenameCat("letters", "O'BRIEN'S", "C01"));
        QCOMPARE(ModHeader::CurNodeText, QString("O'BRIEN'S"));
        QCOMPARE(column("SELECT tExt FROM TabTV WHERE tvid = 'C01'"), QStringList{"O'BRIEN'S"});
        // A name that does not match, or a document row, changes nothing.
        QVERIFY(!ModCat::RenameCat("LETTERS", "OTHER", "C01"));
        QVERIFY(!ModCat::RenameCat("A1", "OTHER", "C0100000001"));
        QCOMPARE(ModHeader::CurNodeText, QString("O'BRIEN'S"));
        QCOMPARE(column("SELECT tExt FROM TabTV ORDER BY tvid"), QStringList({"O'BRIEN'S", "A1"}));
        QCOMPARE(errorTags(), QStringList({"ModCat: RenameCat", "ModCat: RenameCat"}));
    }

    // Names beyond ASCII: the tree shows them upper-cased with full Unicode rules, and that shown
    // name is what the rename is handed.
    void renameCatByItsShownName_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("accents") << QString::fromUtf8("été");
        QTest::newRow("ligature") << QString::fromUtf8("Æsir");
        QTest::newRow("sharp s") << QString::fromUtf8("straße");
        QTest::newRow("greek") << QString::fromUtf8("λόγος");
    }
    void renameCatByItsShownName() {
        QFETCH(QString, stored);
        Fixture fx;
        tv("C01", "TOP");
        tv("C0101", stored);
        tv("C0102", "OTHER");
        QVERIFY(ModCat::RenameCat(stored.toUpper(), "NEW", "C0101"));
        QCOMPARE(column("SELECT tExt FROM TabTV ORDER BY tvid"), QStringList({"TOP", "NEW", "OTHER"}));
        QVERIFY(errorTags().isEmpty());
    }

    void chkRelWithOtherDoc() {
        Fixture fx;
        media("A1", 1, "a.jpg");
        QVERIFY(ModCat::ChkRelWithOtherDoc("a.jpg"));
        QVERIFY(!ModCat::ChkRelWithOtherDoc("b.jpg"));
        // A check that cannot run answers "in use".
        Db::InjectFault({.containing = "FileWithExt"});
        QVERIFY(ModCat::ChkRelWithOtherDoc("b.jpg"));
        Db::ClearFault();
        QCOMPARE(errorTags(), QStringList{"ModCat: ChkRelWithOtherDoc"});
    }
};

QTEST_MAIN(ModCatTest)
#include "ModCat_test.moc"
