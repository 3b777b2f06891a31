#include <QFile>
#include <QTest>

#include "SendKit.h"
#include "catalogue/ImageInfoFrm.h"
#include "catalogue/ModTV.h"
#include "catalogue/ModTVSendTo.h"
#include "search/FrmSearch.h"

using namespace SendKit;

namespace {

const QString Same = "Cannot Send Media Into Same Document !";
const QString NotOwned = "Operation Denied! Moderator Can Only Manages Owned Documents!";
const QString Exists = "Media Already Exist in Selected Destination Document !";
const QString Sent = "Data Has Been Send !";
const QString NotSent = "Data Not Send ! Nothing has been written.";

// The catalogue window showing document n with cell k selected by the right button, and the
// dialog loaded as "Copy To.." loads it.
ImageInfoFrm& openDialog(Archive& a, int n, int k) {
    a.show(n);
    a.f->ImageThum_MouseDown(k, 2);
    return Form<ImageInfoFrm>();
}

void click(ImageInfoFrm& d, const QString& key) { d.TreeView_NodeClick(d.TreeView->Node(key)); }

}  // namespace

class ImageInfoFrmTest : public QObject {
    Q_OBJECT
private slots:
    // The dialog shows the selected media as the strip shows it, and its source document.
    void showsTheMedia() {
        Archive a;
        a.show(1);
        a.f->LbltTitleThum[2]->setText("TYPED, NOT SAVED");
        a.f->ImageThum_MouseDown(2, 2);
        ImageInfoFrm& d = Form<ImageInfoFrm>();
        QCOMPARE(d.windowTitle(), QString("Send Media To Selected Document"));
        QCOMPARE(d.LblIndex->text(), QString("Media No 2"));
        QCOMPARE(d.lblName->text(), QString("a2.png"));
        QCOMPARE(d.LbltTitleThum->text(), QString("TYPED, NOT SAVED"));
        QCOMPARE(d.LbltDescThum->text(), QString("D a2.png"));
        QCOMPARE(d.LbltNoteThum->text(), QString("N a2.png"));
        QCOMPARE(d.ImageThum->FileName(), a.f->ImageThum[2]->FileName());
        QCOMPARE(d.LblDoc->text(), QString("R100"));
        QCOMPARE(d.LblRef->text(), QString("REF/R100"));
        QCOMPARE(d.LblTit->text(), QString("TITLE R100"));
        QCOMPARE(d.LblDes->text(), QString("DESC R100"));
        QVERIFY(d.OKBtn->isEnabled());
        for (QLabel* l : {d.LblCategory, d.LblNoRuj, d.LblTitle, d.LblDesc, d.LblOwner}) QVERIFY(l->text().isEmpty());

        // A sealed media shows its type picture, as its cell does.
        Unload<ImageInfoFrm>();
        ImageInfoFrm& e = openDialog(a, 4, 1);
        QCOMPARE(e.ImageThum->FileName(), ModHeader::ServerImagePath + "binary text.jpg");

        // Opening it from the dialog opens the strip's working copy.
        e.ImgPreview_Click();
        QCOMPARE(a.opened, QStringList({ModHeader::TempDir + "s1.txt"}));
    }

    // A click on a node picks the destination; OK checks in order and sends.
    void sendChecks_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("prep");
        QTest::addColumn<QString>("node");      // "" for no click
        QTest::addColumn<bool>("okEnabled");
        QTest::addColumn<QString>("category");  // LblCategory after the click
        QTest::addColumn<QString>("message");   // "" for none
        QTest::addColumn<QString>("target");    // the document that gains the copy
        QTest::newRow("OK before any click") << "2" << May << "" << "" << true << "" << Same << "";
        QTest::newRow("own document's node") << "2" << May << "" << docKey(1) << true << "Letters\\Incoming\\R100" << Same << "";
        QTest::newRow("root") << "2" << May << "" << "R" << false << "" << "" << "";
        QTest::newRow("category") << "2" << May << "" << "C0101" << false << "Letters\\Incoming\\" << "" << "";
        QTest::newRow("document without its row") << "2" << May << "no row" << docKey(3) << false << "Letters\\Incoming\\" << ""
                                                  << "";
        QTest::newRow("path level without its row") << "2" << May << "no level" << docKey(3) << false << "Letters\\" << ""
                                                    << "";
        QTest::newRow("moderator to another's document") << "2" << May << "" << docKey(2) << true
                                                         << "Letters\\Incoming\\R200" << NotOwned << "";
        QTest::newRow("owner of the same name") << "2" << May << "" << docKey(5) << true << "Letters\\Incoming\\R500"
                                                << NotOwned << "";
        QTest::newRow("administrator to another's document") << "1" << Ada << "" << docKey(2) << true
                                                             << "Letters\\Incoming\\R200" << Sent << "R200";
        QTest::newRow("moderator to own document") << "2" << May << "" << docKey(3) << true << "Letters\\Incoming\\R300"
                                                   << Sent << "R300";
        QTest::newRow("same name there") << "2" << May << "same name" << docKey(3) << true << "Letters\\Incoming\\R300"
                                         << Exists << "";
        QTest::newRow("name differing in case") << "2" << May << "other case" << docKey(3) << true
                                                << "Letters\\Incoming\\R300" << Sent << "R300";
    }
    void sendChecks() {
        QFETCH(QString, level);
        QFETCH(QString, user);
        QFETCH(QString, prep);
        QFETCH(QString, node);
        QFETCH(bool, okEnabled);
        QFETCH(QString, category);
        QFETCH(QString, message);
        QFETCH(QString, target);
        Archive a(level, user);
        if (prep == "no row") sql("DELETE FROM TabMain WHERE SerialNo = 'R300'");
        if (prep == "no level") sql("UPDATE TabMain SET CatId = 'C0109' WHERE SerialNo = 'R300'");
        if (prep == "same name") addRow("R300", 1, "a2.png", true, "01");
        if (prep == "other case") addRow("R300", 1, "A2.PNG", true, "01");
        const QStringList before = storedMedia("R300") + storedMedia("R200");
        ImageInfoFrm& d = openDialog(a, 1, 2);
        if (!node.isEmpty()) click(d, node);
        QCOMPARE(d.OKBtn->isEnabled(), okEnabled);
        QCOMPARE(d.LblCategory->text(), category);

        if (!message.isEmpty()) a.dialogs.expect(message);
        d.OKBtn_Click();
        QCOMPARE(a.dialogs.pending(), 0);
        if (!message.isEmpty()) QCOMPARE(a.dialogs.shown.last().style, int(Dlg::vbInformation));
        const QStringList after = storedMedia("R300") + storedMedia("R200");
        if (target.isEmpty()) {
            QCOMPARE(after, before);
        } else {
            QCOMPARE(after.size(), before.size() + 1);
            QVERIFY(storedMedia(target).last().endsWith(":a2.png*"));
        }
    }

    // Copy To.. from document-search results, where a media sealed in the database may be sent
    // too: the copy is stored as the destination's media are, and a sealed media is never copied
    // into a document whose media are files (it would lie there unsealed): the user is told and
    // nothing is written.
    void copyFromSearchResults_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("row");   // the copy as stored; "" when refused
        QTest::newRow("database to files") << "R400" << 2 << "R200" << "";
        QTest::newRow("files to database") << "R100" << 4 << "R400" << "3:a1.png*#";
        QTest::newRow("database to an empty document") << "R400" << 3 << "R300" << "1:s1.txt*#";
    }
    void copyFromSearchResults() {
        QFETCH(QString, source);
        QFETCH(int, to);
        QFETCH(QString, target);
        QFETCH(QString, row);
        Archive a("1", Ada);
        FrmSearch& w = Form<FrmSearch>();
        w.OptAll->click();   // every document, not only the administrator's own
        w.TxtKey->setText("TITLE " + source);
        w.CmdSearch->click();
        QvNode results = a.f->TreeView->Node(ModTV::SearchKey);
        QVERIFY(results);
        QCOMPARE(results.Children(), 1);
        a.f->TreeView_NodeClick(results.Child(1));
        QVERIFY(!ModHeader::DocViewFlag && !ModHeader::MediaSearchMode);
        a.f->ImageThum_MouseDown(1, 2);
        QVERIFY(a.f->MnuInfo->isEnabled());
        ImageInfoFrm& d = Form<ImageInfoFrm>();
        click(d, docKey(to));
        const QStringList before = storedMedia(target);
        const int files = int(QDir(ModHeader::ServerMediaPath).entryList(QDir::Files).size());

        a.dialogs.expect(row.isEmpty() ? ModTVSendTo::SealedToFilesText(target) : Sent);
        d.OKBtn_Click();
        QCOMPARE(a.dialogs.pending(), 0);
        QCOMPARE(storedMedia(target), row.isEmpty() ? before : before + QStringList{row});
        QCOMPARE(int(QDir(ModHeader::ServerMediaPath).entryList(QDir::Files).size()), files);
        if (row.isEmpty()) QCOMPARE(a.dialogs.shown.last().style, int(Dlg::vbExclamation));
        QVERIFY(errorTags().isEmpty());
    }

    // A clicked document fills "Send File To" from its stored row and its owner's name.
    void destinationLabels() {
        Archive a("1", Ada);
        ImageInfoFrm& d = openDialog(a, 1, 1);
        click(d, docKey(2));
        QCOMPARE(d.LblCategory->text(), QString("Letters\\Incoming\\R200"));
        QCOMPARE(d.LblNoRuj->text(), QString("REF/R200"));
        QCOMPARE(d.LblTitle->text(), QString("TITLE R200"));
        QCOMPARE(d.LblDesc->text(), QString("DESC R200"));
        QCOMPARE(d.LblOwner->text(), QString("OTTO"));
        QCOMPARE(d.List1->Text(), QString("R200"));
        QCOMPARE(d.List2->Text(), QString("C0101"));
        QCOMPARE(ModHeader::CurNodeKey, QString("C0101"));
        QCOMPARE(ModHeader::CurNodeText, QString("R200"));
        // The next click empties what the document filled.
        click(d, "C01");
        QCOMPARE(d.LblCategory->text(), QString("Letters\\"));
        QVERIFY(d.LblOwner->text().isEmpty());
        QCOMPARE(d.List1->ListCount(), 0);
        QCOMPARE(ModHeader::ChildCount, 1);
    }

    // Nothing is written when the send fails, and no success is claimed: a failure injected at
    // the insert, and a media whose file has left the media folder.
    void sendFailures() {
        Archive a;
        ImageInfoFrm& d = openDialog(a, 1, 2);
        click(d, docKey(3));
        a.dialogs.expect(NotSent);
        Db::InjectFault({0, "INSERT INTO TabSerialNo"});
        d.OKBtn_Click();
        QVERIFY(Db::FaultFired());
        Db::ClearFault();
        QVERIFY(storedMedia("R300").isEmpty());
        QCOMPARE(errorTags(), QStringList({"SendNewCut_Idx_SendTo: ModTVSendTo"}));

        QVERIFY(QFile::remove(ModHeader::ServerMediaPath + "a2.png"));
        a.dialogs.expect(NotSent);
        d.OKBtn_Click();
        QVERIFY(storedMedia("R300").isEmpty());
        QVERIFY(!a.dialogs.messages().contains(Sent));
        QCOMPARE(a.dialogs.shown.last().style, int(Dlg::vbCritical));
    }

    // However the dialog closes, sent or not, the selection is the shown document's again, and
    // a Delete then acts on it.
    void selectionBackAfterClosing() {
        Archive a;
        FrmMainData& f = *a.f;
        a.show(1);
        const QString key = ModHeader::CurNodeKey;
        const int children = ModHeader::ChildCount;
        QCOMPARE(ModHeader::CurNodeText, QString("R100"));
        f.ImageThum_MouseDown(3, 2);
        a.modal.onShow<ImageInfoFrm>([](ImageInfoFrm& d) {
            d.TreeView_NodeClick(d.TreeView->Node(docKey(3)));
            d.OKBtn_Click();
            d.close();
        });
        a.dialogs.expect(Sent);
        f.MnuInfo_Click();
        QCOMPARE(storedMedia("R300"), QStringList({"1:a3.png*"}));
        QVERIFY(!IsLoaded<ImageInfoFrm>());
        QCOMPARE(ModHeader::CurNodeKey, key);
        QCOMPARE(ModHeader::CurNodeText, QString("R100"));
        QCOMPARE(ModHeader::ChildCount, children);

        a.modal.onShow<ImageInfoFrm>([](ImageInfoFrm& d) { d.TreeView_NodeClick(d.TreeView->Node("C01")); });
        f.MnuInfo_Click();
        QCOMPARE(ModHeader::CurNodeKey, key);
        QCOMPARE(ModHeader::CurNodeText, QString("R100"));

        f.ImageThum_MouseDown(1, 2);
        a.dialogs.answer(Dlg::vbYes);
        a.dialogs.expect("Procedure Complete !!");
        f.MnuDel_Click();
        QCOMPARE(storedMedia("R100"), QStringList({"1:a2.png", "2:a3.png"}));
        QCOMPARE(f.LblHeader->text(), QString("R100"));
        QCOMPARE(ModHeader::MediaCount, 2);
    }

    // The dialog with a destination picked, for review; the picked document's labels must show
    // their colour.
    void renderWithDestination() {
        Archive a("1", Ada);
        ImageInfoFrm& d = openDialog(a, 1, 2);
        // As the user's click leaves it: the node in view and selected.
        QvNode picked = d.TreeView->Node(docKey(2));
        picked.EnsureVisible();
        picked.setSelected(true);
        d.TreeView_NodeClick(picked);
        d.show();
        QTest::qWait(20);
        const QImage img = d.grab().toImage();
        QVERIFY(img.save(QString(QV_REVIEW_DIR) + "/ImageInfoFrm.png"));
        const QPoint blank = d.LblOwner->mapTo(&d, QPoint(d.LblOwner->width() - 4, d.LblOwner->height() / 2));
        QCOMPARE(img.pixelColor(blank * img.devicePixelRatio()), QColor(0x4A, 0x8E, 0xD9));
        const QPoint index = d.LblIndex->mapTo(&d, QPoint(3, 3));
        QCOMPARE(img.pixelColor(index * img.devicePixelRatio()), QColor(0x3D, 0x76, 0xA5));
    }
};

QTEST_MAIN(ImageInfoFrmTest)
#include "ImageInfoFrm_test.moc"
