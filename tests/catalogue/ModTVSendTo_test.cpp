#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include "SendKit.h"
#include "core/ArchiveKey.h"
#include "catalogue/ImageInfoFrm.h"
#include "catalogue/ModTV.h"
#include "catalogue/ModTVSendTo.h"

using namespace SendKit;

namespace {

int filesIn(const QString& folder) { return int(QDir(folder).entryList(QDir::Files).size()); }

// The media ThumArr(k) of the shown document n, sent to document to.
ModTVSendTo::SendResult send(Archive& a, int n, int k, const QString& to) {
    a.show(n);
    ModHeader::CurThumIdx = k;
    ModTVSendTo::HowManyRec(to);
    const auto copy = ModTVSendTo::PrepareCopy_SendTo();
    return copy ? ModTVSendTo::Send_SendTo(to, *copy) : ModTVSendTo::SendResult::Failed;
}

QByteArray storedBytes(const QString& serial, const QString& name) {
    return sqlValue("SELECT FileName FROM TabSerialNo WHERE SerialNo = ? AND FileWithExt = ?", {serial, name})
        .toByteArray();
}

}  // namespace

class ModTVSendToTest : public QObject {
    Q_OBJECT
private slots:
    // The dialog's tree: the catalogue tree's nodes with every name as stored, own documents
    // with image 2 and others' with image 4; a missing icon leaves its place empty.
    void treeAsStored() {
        Archive a;
        sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, 'r900 lower', 1, ?)", {docKey(9), May});
        QVERIFY(QFile::remove(ModHeader::TVImagePath + "4.gif"));
        ImageInfoFrm& d = Form<ImageInfoFrm>();
        QvTreeView* t = d.TreeView;
        QCOMPARE(t->Nodes.Count(), 1 + 2 + 8);
        QCOMPARE(t->Node("R").Text(), QString("  DOCUMENT CATEGORY"));
        QVERIFY(t->Node("R").Expanded());
        QCOMPARE(t->Node("C01").Text(), QString("Letters"));
        QCOMPARE(t->Node("C0101").Text(), QString("Incoming"));
        QCOMPARE(t->Node("C0101").Parent().Key(), QString("C01"));
        QCOMPARE(t->Node(docKey(9)).Text(), QString("r900 lower"));
        QCOMPARE(t->Node(docKey(9)).Parent().Key(), QString("C0101"));
        QCOMPARE(t->Node(docKey(1)).Image(), int(ModTV::ImgOwnDocument));
        QCOMPARE(t->Node(docKey(2)).Image(), int(ModTV::ImgOtherDocument));
        QCOMPARE(t->Node("C01").Image(), int(ModTV::ImgCategory));
        QVERIFY(!t->SelectedItem());
        // The catalogue window's own tree keeps its capitals.
        QCOMPARE(a.f->TreeView->Node("C0101").Text(), QString("INCOMING"));

        QCOMPARE(d.ilSmallIcons->Count(), 4);
        QTRY_VERIFY_WITH_TIMEOUT(!d.ilSmallIcons->Loading(), 60000);
        QVERIFY(!d.ilSmallIcons->Icon(1).isNull());
        QVERIFY(d.ilSmallIcons->Icon(4).isNull());
        QCOMPARE(t->ImageList(), d.ilSmallIcons);
        QVERIFY(errorTags().isEmpty());
    }

    // A tree row without its parent ends the tree there, logged under the dialog's tag.
    void treeStopsAtAnOrphan() {
        Archive a;
        sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES ('C020101', 'Lost', 0, ?)", {Ada});
        ImageInfoFrm& d = Form<ImageInfoFrm>();
        QVERIFY(!d.TreeView->Node("C020101"));
        QVERIFY(d.TreeView->Node(docKey(7)));
        QCOMPARE(errorTags(), QStringList({"ModTVSendTo: FormTree_SendTo"}));
    }

    // The destination's count is its highest position (the number of media without gaps), and
    // its storage that of the media there; a document without media takes file references.
    void howManyRec_data() {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("folder");
        QTest::newRow("three pictures") << "R100" << 3 << true;
        QTest::newRow("sealed media") << "R400" << 2 << false;
        QTest::newRow("no media") << "R300" << 0 << true;
        QTest::newRow("a gap") << "R700" << 5 << true;
    }
    void howManyRec() {
        QFETCH(QString, serial);
        QFETCH(int, count);
        QFETCH(bool, folder);
        Archive a;
        sql("UPDATE TabSerialNo SET tIndex = '5' WHERE SerialNo = 'R700' AND tIndex = '2'");
        ModHeader::DestFolder = !folder;
        QCOMPARE(ModTVSendTo::HowManyRec(serial), count);
        QCOMPARE(ModHeader::DestFolder, folder);
        QVERIFY(errorTags().isEmpty());
    }

    // The duplicate check compares stored names exactly.
    void sameNameExactly() {
        Archive a;
        Db::Session s;
        QCOMPARE(ModTVSendTo::ChkDataSerial_SendTo(s, "a2.png", "R100"), std::optional<bool>(true));
        QCOMPARE(ModTVSendTo::ChkDataSerial_SendTo(s, "A2.PNG", "R100"), std::optional<bool>(false));
        QCOMPARE(ModTVSendTo::ChkDataSerial_SendTo(s, "a2.png", "R300"), std::optional<bool>(false));
    }

    // How the copy is stored, by where the media and the destination's media are: a file is
    // named (no new file) or sealed into the row; a sealed media is copied sealed. Each copy
    // opens to the media's bytes through the strip's load, and nothing lands in the clear.
    void storage_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("cell");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("toNode");
        QTest::addColumn<QString>("row");
        QTest::newRow("file to file") << 1 << 2 << "R200" << 2 << "4:a2.png*";
        QTest::newRow("file to an empty document") << 1 << 2 << "R300" << 3 << "1:a2.png*";
        QTest::newRow("file to database") << 1 << 2 << "R400" << 4 << "3:a2.png*#";
        QTest::newRow("database to an empty document") << 4 << 1 << "R300" << 3 << "1:s1.txt*#";
        QTest::newRow("database to database") << 4 << 2 << "R300" << 3 << "2:s2.txt*#";
    }
    void storage() {
        QFETCH(int, from);
        QFETCH(int, cell);
        QFETCH(QString, to);
        QFETCH(int, toNode);
        QFETCH(QString, row);
        Archive a("1", Ada);
        if (QByteArray(QTest::currentDataTag()) == "database to database") addSealedMedia("R300", 1, "z1.txt");
        const int files = filesIn(ModHeader::ServerMediaPath);
        const QString name = row.section(':', 1).remove('*').remove('#');
        a.show(from);
        const QByteArray bytes = from == 1 ? readFile(ModHeader::ServerMediaPath + name) : plainOf(name);
        const ThumRec source = ModHeader::ThumArr[size_t(cell)];

        QCOMPARE(send(a, from, cell, to), ModTVSendTo::SendResult::Sent);
        QCOMPARE(storedMedia(to).last(), row);
        QCOMPARE(filesIn(ModHeader::ServerMediaPath), files);
        const Db::Row copy = sqlRows("SELECT MediaiD, Title, tDesc, Note, COPY, UserInsert FROM TabSerialNo "
                                     "WHERE SerialNo = ? AND FileWithExt = ?",
                                     {to, name})
                                 .front();
        QCOMPARE(copy.text("MediaiD"), source.MediaiD);
        QCOMPARE(copy.text("Title"), source.Title);
        QCOMPARE(copy.text("tDesc"), source.tDesc);
        QCOMPARE(copy.text("Note"), source.Note);
        QVERIFY(copy.isNull("UserInsert"));
        if (row.endsWith('#')) {
            const QByteArray stored = storedBytes(to, name);
            QVERIFY(Cipher::IsSealed(stored));
            QVERIFY(!stored.contains(bytes.left(12)));
        }

        // The destination as the catalogue window loads it.
        QDir(ModHeader::TempDir).removeRecursively();
        QDir().mkpath(ModHeader::TempDir);
        a.f->TreeView_NodeClick(a.f->TreeView->Node(docKey(toNode)));
        const int k = storedMedia(to).size();
        QCOMPARE(a.f->lblName[k]->text(), name);
        QVERIFY(ModHeader::ThumArr[size_t(k)].COPY);
        if (row.endsWith('#')) {
            QCOMPARE(readFile(ModHeader::TempDir + name), bytes);
        } else {
            a.f->ImageThum_MouseDown(k, 2);
            a.f->MnuPreview_Click();
            QCOMPARE(readFile(a.opened.last()), bytes);
        }
        QVERIFY(errorTags().isEmpty());
    }

    // Another workstation changes the destination's media between the dialog's decision and
    // the send's transaction: the copy is stored as the destination's rows say inside the
    // transaction, not as they said before it.
    void storageDecidedInsideTheTransaction_data() {
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("nowFolder");
        QTest::addColumn<QString>("row");
        QTest::newRow("files, then a sealed media on top") << "R200" << false << "5:a2.png*#";
        QTest::newRow("sealed, then a file on top") << "R400" << true << "4:a2.png*";
    }
    void storageDecidedInsideTheTransaction() {
        QFETCH(QString, to);
        QFETCH(bool, nowFolder);
        QFETCH(QString, row);
        Archive a("1", Ada);
        a.show(1);
        ModHeader::CurThumIdx = 2;
        const QByteArray bytes = readFile(ModHeader::ServerMediaPath + "a2.png");
        const int files = filesIn(ModHeader::ServerMediaPath);
        ModTVSendTo::HowManyRec(to);
        QCOMPARE(ModHeader::DestFolder, !nowFolder);
        const auto copy = ModTVSendTo::PrepareCopy_SendTo();
        QVERIFY(copy);
        QCOMPARE(copy->Folder, !nowFolder);
        // The other workstation's media, on its own connection.
        if (nowFolder) addRow(to, 3, "other.png", true, "01");
        else addSealedMedia(to, 4, "other.txt");

        QCOMPARE(ModTVSendTo::Send_SendTo(to, *copy), ModTVSendTo::SendResult::Sent);
        QCOMPARE(storedMedia(to).last(), row);
        const QByteArray stored = storedBytes(to, "a2.png");
        if (nowFolder) {
            QVERIFY(stored.isEmpty());
        } else {
            QVERIFY(Cipher::IsSealed(stored));
            QCOMPARE(Cipher::Decrypt(stored).value_or(""), bytes);
        }
        QCOMPARE(filesIn(ModHeader::ServerMediaPath), files);
        QVERIFY(errorTags().isEmpty());
    }

    // A media sealed in the database is not copied into a document whose media are files, where
    // it would lie unsealed: nothing is written or logged. Also when the destination had no media
    // as the dialog looked and another workstation has added a file since.
    void sealedMediaStaysOutOfFiles() {
        Archive a("1", Ada);
        const QStringList before = storedMedia("R200");
        QCOMPARE(send(a, 4, 1, "R200"), ModTVSendTo::SendResult::Refused);
        QCOMPARE(storedMedia("R200"), before);

        a.show(4);
        ModHeader::CurThumIdx = 1;
        ModTVSendTo::HowManyRec("R300");
        const auto copy = ModTVSendTo::PrepareCopy_SendTo();
        QVERIFY(copy && !copy->Folder);
        addRow("R300", 1, "other.png", true, "01");
        QCOMPARE(ModTVSendTo::Send_SendTo("R300", *copy), ModTVSendTo::SendResult::Refused);
        QCOMPARE(storedMedia("R300"), QStringList{"1:other.png"});
        QVERIFY(errorTags().isEmpty());
        QVERIFY(ModTVSendTo::SealedToFilesText("R300").contains("R300"));
    }

    // A key file replaced once the send has checked it: the copy is sealed with the key checked.
    void sealsWithTheKeyChecked() {
        Archive a("1", Ada);
        const QString checkedKey = a.fx.home + "/checked.key";
        QVERIFY(QFile::copy(ModHeader::KeyFile, checkedKey));
        ArchiveKey::SetAfterCheck([] {
            ArchiveKey::SetAfterCheck({});
            QVERIFY(QFile::remove(ModHeader::KeyFile));
            QVERIFY(Cipher::CreateKeyFile(ModHeader::KeyFile));
        });
        const auto unhook = qScopeGuard([] { ArchiveKey::SetAfterCheck({}); });
        QCOMPARE(send(a, 1, 2, "R400"), ModTVSendTo::SendResult::Sent);
        QVERIFY(readFile(checkedKey) != readFile(ModHeader::KeyFile));
        Cipher::SetKeyFile(checkedKey);
        QCOMPARE(Cipher::Decrypt(storedBytes("R400", "a2.png")).value_or("not opened"),
                 readFile(ModHeader::ServerMediaPath + "a2.png"));
    }

    // A send that finds the name there already writes nothing; one whose write fails leaves no
    // row, logged under the send's tag.
    void duplicateAndFailure() {
        Archive a("1", Ada);
        QCOMPARE(send(a, 1, 1, "R200"), ModTVSendTo::SendResult::Sent);
        QCOMPARE(send(a, 1, 1, "R200"), ModTVSendTo::SendResult::Duplicate);
        QCOMPARE(storedMedia("R200").size(), 4);
        Db::InjectFault({0, "INSERT INTO TabSerialNo"});
        QCOMPARE(send(a, 1, 2, "R200"), ModTVSendTo::SendResult::Failed);
        Db::ClearFault();
        QCOMPARE(storedMedia("R200").size(), 4);
        QCOMPARE(errorTags(), QStringList({"SendNewCut_Idx_SendTo: ModTVSendTo"}));
    }
};

QTEST_MAIN(ModTVSendToTest)
#include "ModTVSendTo_test.moc"
