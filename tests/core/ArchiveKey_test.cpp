// Every workstation of an archive seals with the archive's key: one whose key file holds
// another key refuses to seal or open confidential media and names the key file.
#include <QFile>
#include <QTest>

#include "../entry/EntryKit.h"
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

    // An archive without a check value (made by an earlier version) takes the first key used
    // on it, unless media already sealed there do not open with that key.
    void archiveWithoutCheckTakesTheFirstKey_data() {
        QTest::addColumn<bool>("sealedBefore");   // media sealed under the archive's key before
        QTest::newRow("no sealed media: the first key is the archive's") << false;
        QTest::newRow("sealed media: only their key is noted") << true;
    }
    void archiveWithoutCheckTakesTheFirstKey() {
        QFETCH(bool, sealedBefore);
        Fixture fx;
        const QString archiveKey = ModHeader::KeyFile;
        if (sealedBefore)
            for (int k = 1; k <= 2; ++k)
                sql("INSERT INTO TabSerialNo (SerialNo, tIndex, FileName, FileWithExt, Folder) VALUES ('OLD', ?, ?, ?, 0)",
                    {QString::number(k), Cipher::Encrypt(QByteArray(k * 100, 'x')).value(), QString("m%1.txt").arg(k)});
        // A row stored in the clear by an older program says nothing about any key.
        sql("INSERT INTO TabSerialNo (SerialNo, tIndex, FileName, FileWithExt, Folder) VALUES ('OLD', '9', 'clear', 'c.txt', 0)");
        const QString wrong = otherKey(fx);

        useKey(wrong);
        const auto first = ArchiveKey::Check();
        QCOMPARE(first.has_value(), sealedBefore);
        if (sealedBefore) {
            QCOMPARE(first->number, ArchiveKey::ErrWrongKey);
            QVERIFY(!noted().isValid());
        } else {
            QCOMPARE(noted().toString(), checkOf(wrong));
        }
        useKey(archiveKey);
        const auto second = ArchiveKey::Check();
        QCOMPARE(second.has_value(), !sealedBefore);
        QCOMPARE(noted().toString(), checkOf(sealedBefore ? archiveKey : wrong));
        QCOMPARE(sqlCount("TabSetting"), 1);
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
