// Every workstation of an archive seals with the archive's key: one whose key file holds
// another key refuses to seal or open confidential media and names the key file.
#include <QFile>
#include <QTest>

#include "../entry/EntryKit.h"
#include "CountedReads.h"
#include "app/Startup.h"
#include "core/ArchiveKey.h"
#include "core/ModSetup.h"
#include "core/Schema.h"
#include "records/ModCUT.h"
#include "records/PendingFiles.h"

using namespace EntryKit;

namespace {

const QString NotSaved = QStringLiteral("Data Not Saved ! Nothing has been filed. Please try again.");

// This workstation's settings name key file `key` from now on.
void useKey(const QString& key) {
    ModHeader::KeyFile = key;
    ModSetup::HandSettings();
}

// A second key file in the program folder: a valid key, not the archive's.
QString otherKey(const Fixture& fx, const QString& name = "other.key") {
    const QString path = fx.home + "/" + name;
    if (!Cipher::CreateKeyFile(path)) QTest::qFail("cannot make the other key", __FILE__, __LINE__);
    return path;
}

QString checkOf(const QString& key) { return QString::fromLatin1(Cipher::KeyCheck(key).value().toHex()); }
QVariant noted() { return sqlValue("SELECT Value FROM TabSetting WHERE Name = 'KeyCheck'"); }

// A new document `serial` in C01 with one confidential media (a text), saved; the message the
// user saw is expected.
void saveConfidential(const Fixture& fx, TestDialogs& dlg, TestModal& modal, const QString& serial,
                      const QByteArray& bytes, const QString& message) {
    FrmNew& f = openNew();
    f.OptManual->click();
    f.TxtNoSiri->setText(serial);
    f.OptEncrypt->click();
    pick(f, dlg, modal, sourceFile(fx, serial + ".txt", bytes), 4);
    dlg.expect(message);
    f.CmdSave_Click();
    Unload<FrmNew>();
}

}  // namespace

class ArchiveKeyTest : public QObject {
    Q_OBJECT
private slots:
    // The archive notes the first key's check value (never the key). A workstation with another
    // key then files no confidential media and opens none, and is told which key file is wrong;
    // the archive's media stay readable with the archive's key.
    void anotherKeyRefusesToSealAndToOpen() {
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        ready();
        Form<FrmMainData>();
        const QString archiveKey = ModHeader::KeyFile;
        saveConfidential(fx, dlg, modal, "KEPT-1", "the archive's memo", Saved);
        QCOMPARE(noted().toString(), checkOf(archiveKey));
        QVERIFY(!noted().toByteArray().contains(readFile(archiveKey).toHex()));

        const QString wrong = otherKey(fx);
        useKey(wrong);
        const QString told = ArchiveKey::WrongKeyText(wrong);
        QVERIFY(told.contains(wrong) && told.contains("is not this archive's key"));
        saveConfidential(fx, dlg, modal, "LOST-1", "sealed under the wrong key", NotSaved + "\n" + told);
        QCOMPARE(sqlValue("SELECT COUNT(*) FROM TabMain WHERE SerialNo = 'LOST-1'").toInt(), 0);
        QCOMPARE(sqlValue("SELECT COUNT(*) FROM TabSerialNo WHERE SerialNo = 'LOST-1'").toInt(), 0);

        login();   // a fresh working folder: nothing opened lands in it
        ModHeader::CurNodeText = "KEPT-1";
        dlg.expect(told);
        ModCUT::SetPreThumCUT();
        QCOMPARE(ModHeader::MediaRecCount, 0);
        dlg.expect(told);
        QVERIFY(!ModCUT::DisplayBlob("KEPT-1", 1));
        QCOMPARE(filesIn(ModHeader::TempDir), QStringList());
        QCOMPARE(sqlValue("SELECT COUNT(*) FROM TabErrLog WHERE ErrNo = ?", {ArchiveKey::ErrWrongKey}).toInt(), 3);
        QCOMPARE(noted().toString(), checkOf(archiveKey));   // the wrong key changed nothing

        useKey(archiveKey);
        ModCUT::SetPreThumCUT();
        QCOMPARE(ModHeader::MediaRecCount, 1);
        QCOMPARE(readFile(ModHeader::TempDir + ModHeader::ThumArr[1].DispName), QByteArray("the archive's memo"));
    }

    // A key file that is missing or is no key: sealing and opening are refused, naming the file
    // and the reason; opening a document says it once, not once per media.
    void anUnusableKeyIsNamed() {
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        ready();
        Form<FrmMainData>();
        const QString archiveKey = ModHeader::KeyFile;
        saveConfidential(fx, dlg, modal, "KEPT-1", "first memo", Saved);
        saveConfidential(fx, dlg, modal, "KEPT-2", "second memo", Saved);
        sql("UPDATE TabSerialNo SET SerialNo = 'KEPT-1', tIndex = '2', FileWithExt = 'second.txt' "
            "WHERE SerialNo = 'KEPT-2'");

        for (const QString& broken : {fx.home + "/missing.key", fx.home + "/short.key"}) {
            if (broken.endsWith("short.key")) writeFile(broken, "short");
            useKey(broken);
            const QString told = ArchiveKey::UnreadableKeyText(broken, Cipher::KeyFileProblem(broken));
            QVERIFY2(told.contains(broken) && !Cipher::KeyFileProblem(broken).isEmpty(), qPrintable(told));
            saveConfidential(fx, dlg, modal, "LOST-1", "not sealed", NotSaved + "\n" + told);
            QCOMPARE(sqlValue("SELECT COUNT(*) FROM TabMain WHERE SerialNo = 'LOST-1'").toInt(), 0);
            login();
            ModHeader::CurNodeText = "KEPT-1";
            dlg.expect(told);   // once for the document's two media
            ModCUT::SetPreThumCUT();
            QCOMPARE(ModHeader::MediaRecCount, 0);
        }
        useKey(archiveKey);
        ModCUT::SetPreThumCUT();
        QCOMPARE(ModHeader::MediaRecCount, 2);
    }

    // An archive without a check value (made by an earlier version) notes a key only when every
    // sealed media tried opens with it. When they disagree nothing is noted, the start says how
    // many open and how many do not, and each key still seals and opens its own media: no
    // workstation is locked out of media that open with its key. The workstation with the other
    // key starts first. Rows stored in the clear by an older program say nothing about any key,
    // wherever they lie: the sealed media tried are drawn among the sealed ones only.
    void archiveWithoutCheck_data() {
        // The media rows in rowid order, as runs: "c" in the clear, "r" sealed under the archive's
        // key, "o" under the other key, each with its count; each run's rows larger than the
        // run's before.
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("takes");    // the key noted: "other", "right" or "" (none)
        QTest::addColumn<QString>("otherTold");
        QTest::addColumn<QString>("rightTold");
        QTest::addColumn<int>("size");   // the bytes of the first run's rows, before each row's own
        // Tried: the 8 first and the 8 newest sealed media by rowid and the first sealed one
        // at or after each of the 15 points that part the rowids between into 16 stretches,
        // each once.
        QTest::newRow("no sealed media: the first key") << "c1" << "other" << "" << "wrong" << 10;
        QTest::newRow("all one key") << "c1 r20" << "right" << "wrong" << "" << 10;
        QTest::newRow("minority other key") << "c1 o2 r20" << "" << "2 of 20" << "18 of 20" << 10;
        QTest::newRow("majority other key") << "c1 r2 o20" << "" << "18 of 20" << "2 of 20" << 10;
        QTest::newRow("clear rows first and newest") << "c8 r30 o2 c8" << "" << "2 of 24" << "22 of 24" << 10;
        QTest::newRow("another key between the first and newest") << "r10 o3 r10" << "" << "2 of 21" << "19 of 21" << 10;
        // Media of several chunks, stored across pages: only each one's start tells its key.
        QTest::newRow("media larger than a chunk") << "c3 r6 o2 r6" << "" << "2 of 14" << "12 of 14" << 150000;
        // The limit of a sample: a short run of another key wholly between two of its points is
        // not tried, and the key of the rest is noted.
        QTest::newRow("a run between two points") << "r42 o2 r40" << "right" << "wrong" << "" << 10;
        // Between the last two points a sealed media, and after the last one, not among the
        // newest, one of the other key: only the last point's own stretch finds it.
        QTest::newRow("the last point's stretch") << "r8 c136 r1 c6 o1 c1 r8" << "" << "1 of 18" << "17 of 18" << 10;
    }
    void archiveWithoutCheck() {
        QFETCH(QString, layout);
        QFETCH(QString, takes);
        QFETCH(QString, otherTold);
        QFETCH(QString, rightTold);
        QFETCH(int, size);
        Fixture fx;
        TestDialogs dlg;
        login("1");
        const QString archiveKey = ModHeader::KeyFile;
        const QString wrong = otherKey(fx);
        int position = 0, right = 0, other = 0;
        for (const QString& run : layout.split(' ')) {
            const QChar kind = run.front();
            const int count = run.mid(1).toInt();
            Cipher::Key k;
            QVERIFY(k.read(kind == 'o' ? wrong : archiveKey));
            for (int i = 1; i <= count; ++i, ++position) {
                const QByteArray plain(size + i, 'x');
                const QString name = QString("%1-%2.txt").arg(kind == 'o' ? "other" : kind == 'r' ? "right" : "clear")
                                         .arg(kind == 'o' ? ++other : kind == 'r' ? ++right : position);
                sql("INSERT INTO TabSerialNo (SerialNo, tIndex, FileName, FileWithExt, Folder) VALUES ('OLD', ?, ?, ?, 0)",
                    {QString::number(position + 1), kind == 'c' ? plain : Cipher::Encrypt(plain, k).value(), name});
            }
            size += 1000;
        }

        // Each workstation's start, the other one first: what it is told, and what it notes.
        const auto start = [&](const QString& key, const QString& expected) {
            useKey(key);
            Db::Session s;
            QString told;
            QVERIFY2(ArchiveKey::Note(s, key, &told), qPrintable(s.errorText()));
            if (expected.isEmpty()) {
                QVERIFY2(told.isEmpty(), qPrintable(told));
            } else if (expected == "wrong") {
                QCOMPARE(told, ArchiveKey::WrongKeyText(key));
            } else {
                const int opens = expected.section(' ', 0, 0).toInt(), tried = expected.section(' ', 2).toInt();
                QCOMPARE(told, ArchiveKey::MixedKeysText(key, opens, tried));
                QVERIFY(told.contains(key) && told.contains(QString("%1 do not").arg(tried - opens)));
            }
        };
        start(wrong, otherTold);
        start(archiveKey, rightTold);
        QCOMPARE(sqlCount("TabSetting"), takes.isEmpty() ? 0 : 1);
        if (!takes.isEmpty()) QCOMPARE(noted().toString(), checkOf(takes == "other" ? wrong : archiveKey));

        // Every media opens for the workstation whose key it opens with, and each key that
        // opens some of them may seal. The sample is drawn once: the checks after the first
        // draw none (a sample statement would fail).
        for (const QString& key : {wrong, archiveKey}) {
            useKey(key);
            const int own = key == wrong ? other : right;
            const bool refused = takes.isEmpty() ? own == 0 : (takes == "other") != (key == wrong);
            QCOMPARE(ArchiveKey::Check().has_value(), refused);
            Db::InjectFault({0, "length(FileName)", 1, "the sample is drawn again", 1000});
            QCOMPARE(ArchiveKey::Check().has_value(), refused);
            const bool drawnAgain = Db::FaultFired();
            if (!refused)
                for (const Db::Row& r : sqlRows("SELECT tIndex, FileWithExt FROM TabSerialNo WHERE FileWithExt LIKE ?",
                                                {QString(key == wrong ? "other-%" : "right-%")}))
                    QVERIFY2(ModCUT::DisplayBlob("OLD", r.text("tIndex")), qPrintable(r.text("FileWithExt")));
            Db::ClearFault();
            QVERIFY(!drawnAgain);
        }
        QCOMPARE(sqlValue("SELECT COUNT(*) FROM TabErrLog WHERE ErrNo = ?", {ArchiveKey::ErrWrongKey}).toInt(), 0);
    }

    // Sealed media at both ends of a long run of rows in the clear: the sample's walks share
    // what each has walked (the newest are walked down to where the first ones' walk ended, and
    // each point's walk ends at the next point), so the whole sample reads the media table's
    // pages once at most, counted below SQLite.
    void theSampleWalksEachRowOnce() {
        Fixture fx;
        SQLITE_ONLY("the bytes SQLite reads from the file");
        Cipher::Key key;
        QVERIFY(key.read(ModHeader::KeyFile));
        const auto sealedRun = [&](int first) {
            for (int i = 0; i < 8; ++i)
                sql("INSERT INTO TabSerialNo (SerialNo, tIndex, FileName, FileWithExt, Folder) VALUES ('OLD', ?, ?, 'm.txt', 0)",
                    {QString::number(first + i), Cipher::Encrypt(QByteArray(20 + i, 's'), key).value()});
        };
        sealedRun(1);
        sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
            "INSERT INTO TabSerialNo (SerialNo, tIndex, FileName, FileWithExt, Folder) "
            "SELECT 'OLD', 'c' || i, zeroblob(300), 'c.bin', 0 FROM n");
        sealedRun(100009);
        const qint64 table = sqlValue("SELECT sum(pgsize) FROM dbstat WHERE name = 'TabSerialNo'").toLongLong();
        QVERIFY(table > 30 << 20);
        qint64 read = 0;
        {
            CountedReads reads;
            QVERIFY(!ArchiveKey::Check());
            read = reads.bytes();
        }
        QCOMPARE(noted().toString(), checkOf(ModHeader::KeyFile));
        // The table's pages once, and what a few seeks and the schema read besides.
        QVERIFY2(read < table + (1 << 20), qPrintable(QString("%1 bytes read, the table holds %2").arg(read).arg(table)));
    }

    // An archive whose check value's row holds NULL (an older program's): the row takes the
    // value, no second row is added beside it, and the start writes nothing to the error log.
    void aNullCheckValueIsReplaced() {
        Fixture fx;
        sql("INSERT INTO TabSetting (Name, Value) VALUES ('KeyCheck', NULL)");
        const int logged = sqlCount("TabErrLog");
        QVERIFY2(Startup::BringUpToDate().isEmpty(), "the start said something");
        QCOMPARE(sqlCount("TabErrLog"), logged);
        QCOMPARE(sqlValue("SELECT COUNT(*) FROM TabSetting WHERE Name = 'KeyCheck'").toInt(), 1);
        QCOMPARE(noted().toString(), checkOf(ModHeader::KeyFile));
        ArchiveKey::Forget();
        QVERIFY(!ArchiveKey::Check());
        QCOMPARE(sqlCount("TabErrLog"), logged);
    }

    // Two workstations noting different keys at the same moment: one value is noted, and the
    // one that comes second reads it and is refused.
    void twoWorkstationsNoteAtOnce() {
        Fixture fx;
        const QString wrong = otherKey(fx);
        ArchiveKey::SetBeforeNote([&] {
            ArchiveKey::SetBeforeNote({});
            // The other workstation, on its own connection, notes its key first.
            Db::Session other;
            QVERIFY(ArchiveKey::Note(other, wrong));
        });
        const auto refused = ArchiveKey::Check();
        ArchiveKey::SetBeforeNote({});
        QVERIFY(refused.has_value());
        QCOMPARE(refused->number, ArchiveKey::ErrWrongKey);
        QCOMPARE(sqlCount("TabSetting"), 1);
        QCOMPARE(noted().toString(), checkOf(wrong));
    }

    // An archive made before the check gets its table at start-up, once; until then a check
    // cannot run and refuses.
    void olderArchiveGetsTheTable() {
        Fixture fx;
        sql("DROP TABLE TabSetting");
        const auto refused = ArchiveKey::Check();
        QVERIFY(refused.has_value());
        QVERIFY(refused->number != 0 && refused->number != ArchiveKey::ErrWrongKey);
        for (int start = 1; start <= 2; ++start) {
            Db::Session s;
            QVERIFY2(Schema::EnsureTables(s), qPrintable(s.errorText()));
        }
        QVERIFY(!ArchiveKey::Check());
        QCOMPARE(noted().toString(), checkOf(ModHeader::KeyFile));
        // The name is unique: a second value for it is refused.
        Db::Session s;
        QVERIFY(!s.exec("INSERT INTO TabSetting (Name, Value) VALUES ('KeyCheck', 'x')"));
    }
};

QTEST_MAIN(ArchiveKeyTest)
#include "ArchiveKey_test.moc"
