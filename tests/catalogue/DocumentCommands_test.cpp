#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "../records/DocArchive.h"
#include "Fixture.h"
#include "Records.h"
#include "TestDialogs.h"
#include "TestModal.h"
#include "assets/Pictures.h"
#include "catalogue/FrmDir.h"
#include "catalogue/FrmMainData.h"
#include "core/ModHeader.h"
#include "entry/FrmNew.h"
#include "platform/db/Db.h"

using namespace DocArchive;

namespace {

const QString Owner = "OWNER";
const QString AddDenied = "You are not allowed to add record managed by other user !";
const QString ChangeDenied = "You are not allowed to change record managed by other user !";
const QString DeleteDenied = "You are not allowed to delete record !";
const QString Used = "Media Being Used by Other Documents ! Request Denied !";
const QString Complete = "Procedure Complete !!";
const QString NotDeleted = "Document Not Deleted ! Nothing has been deleted.";
const QString Confidential = "Confidential Document. Operation Not Allowed !";
QString confirmDelete(const QString& serial) {
    return "Document with serial number " + serial + " will be deleted. Are you sure .. !?";
}

// The catalogue window over an archive that the test fills first, the user logged in as given.
struct Window {
    Fixture fx;
    TestDialogs dialogs;
    TestModal modal;
    FrmMainData* f = nullptr;

    Window() {
        Pictures::WriteAll(fx.pictureDir);
        QDir().mkpath(ModHeader::TempDir);
    }
    void login(const QString& level, const QString& sysId) {
        ModHeader::UserLevel = level;
        ModHeader::UserSysId = sysId;
    }
    // Loads the window (its start-up counts the documents and builds the tree) and shows the
    // document at position, as a click on its node does.
    FrmMainData& show(int position) {
        f = &Form<FrmMainData>();
        f->TreeView_NodeClick(f->TreeView->Node(Keys::DocNodeKey(Cat, position)));
        return *f;
    }
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
};

// Each media of a document: "name@position title/desc/note".
QStringList mediaTexts(const QString& serial) {
    QStringList out;
    for (const Db::Row& r : sqlRows("SELECT FileWithExt, tIndex, Title, tDesc, Note FROM TabSerialNo WHERE SerialNo = ? "
                                    "ORDER BY rowid",
                                    {serial}))
        out << QString("%1@%2 %3/%4/%5")
                   .arg(r.text("FileWithExt"), r.text("tIndex"), r.text("Title"), r.text("tDesc"), r.text("Note"));
    return out;
}

void fillDocumentOfTwo() {
    addCategory(2, Owner);
    addMedia("D1", 1, "a.jpg", true, false, "FOLDER-A");
    addMedia("D1", 2, "b.txt", false, false, "STORED-B");
}

}  // namespace

class DocumentCommandsTest : public QObject {
    Q_OBJECT
private slots:
    // Add Media (label and picture), Update Data (label and picture), Delete All and Update
    // Record Information: the administrator and the stored owner, whatever the level, pass; a
    // moderator or end user who does not own the document is refused with the command's own
    // words, also after the form's owner and public box were changed to theirs.
    void rights_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("sysId");
        QTest::addColumn<bool>("tampered");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("administrator") << "1" << "ADMIN" << false << true;
        QTest::newRow("owner at level 3") << "3" << Owner << false << true;
        QTest::newRow("moderator") << "2" << "MODERATOR" << false << false;
        QTest::newRow("end user") << "3" << "ENDUSER" << false << false;
        QTest::newRow("moderator, form changed") << "2" << "MODERATOR" << true << false;
        QTest::newRow("end user, form changed") << "3" << "ENDUSER" << true << false;
    }
    void rights() {
        QFETCH(QString, level);
        QFETCH(QString, sysId);
        QFETCH(bool, tampered);
        QFETCH(bool, allowed);
        Window w;
        fillDocumentOfTwo();
        w.login(level, sysId);
        FrmMainData& f = w.show(1);
        if (tampered) {
            ModHeader::DocOwner = sysId;
            ModHeader::DocPublic = true;
            f.ChkPublic->setChecked(true);
        }
        f.TxtTitle->setText("CHANGED");
        const QStringList before = snapshot() << mediaTexts("D1");

        for (QWidget* add : {static_cast<QWidget*>(f.LblAddRec), static_cast<QWidget*>(f.ImgAdd)}) {
            if (allowed)
                w.modal.onShow<FrmNew>([](FrmNew& n) {
                    QVERIFY(ModHeader::AddMediaMode);
                    QCOMPARE(ModHeader::InsertMode, 0);
                    n.UnloadMe();
                });
            else
                w.dialogs.expect(AddDenied);
            w.click(add);
            QCOMPARE(ModHeader::AddMediaMode, false);
        }
        for (QWidget* update : {static_cast<QWidget*>(f.LblUpdate), static_cast<QWidget*>(f.ImgUpdate)}) {
            w.dialogs.expect(allowed ? "Document Updated !" : ChangeDenied);
            w.click(update);
        }
        QCOMPARE(sqlValue("SELECT Title FROM TabMain WHERE SerialNo = 'D1'").toString(),
                 allowed ? QString("CHANGED") : QString("TITLE"));

        for (QWidget* del : {static_cast<QWidget*>(f.LblHapus), static_cast<QWidget*>(f.ImgDel)}) {
            if (allowed)
                w.dialogs.answer(Dlg::vbNo, confirmDelete("D1"));
            else
                w.dialogs.expect(DeleteDenied);
            w.click(del);
        }
        f.LbltTitleThum[2]->setText("NEW TITLE");
        if (allowed)
            w.dialogs.answer(Dlg::vbNo, "Update Information on Record b.txt");
        else
            w.dialogs.expect(ChangeDenied);
        emit f.ImgtUpdate[2]->Click();

        if (!allowed) {
            QCOMPARE(snapshot() << mediaTexts("D1"), before);
            return;
        }
        // The confirmation: critical icon, Yes and No, No the default.
        const auto& asked = w.dialogs.shown[w.dialogs.shown.size() - 2];
        QCOMPARE(asked.style, Dlg::vbYesNo | Dlg::vbCritical | Dlg::vbDefaultButton2);
        QCOMPARE(asked.title, QString("Quorvane"));
        QCOMPARE(w.dialogs.shown.last().style, int(Dlg::vbYesNo));
        QCOMPARE(w.modal.shownWindows, (QStringList{"FrmNew", "FrmNew"}));
        QCOMPARE(positions(), (QStringList{"D1@00000001", "D2@00000002"}));
        QCOMPARE(mediaTexts("D1"), before.mid(before.size() - 2));
    }

    // Own files named by another document's copy stop Delete All before it asks, also the last
    // of 101 media (more than the strip shows); copies of other documents' files never do, and
    // No then changes nothing.
    void usedElsewhere_data() {
        QTest::addColumn<int>("media");
        QTest::addColumn<bool>("copied");
        QTest::newRow("1 of 1, copied") << 1 << true;
        QTest::newRow("101 of 101, copied") << 101 << true;
        QTest::newRow("only copies of others") << 0 << false;
    }
    void usedElsewhere() {
        QFETCH(int, media);
        QFETCH(bool, copied);
        Window w;
        addCategory(3, Owner);
        addMedia("D1", 1, "d1.jpg", true);
        for (int k = 1; k <= media; ++k) addMedia("D2", k, QString("m%1.txt").arg(k), true);
        if (copied) addMedia("D3", 1, QString("m%1.txt").arg(media), true, true);
        else addMedia("D2", 1, "d1.jpg", true, true);
        w.login("1", "ADMIN");
        FrmMainData& f = w.show(2);
        // the whole list is loaded, also when the strip shows none of it
        QCOMPARE(ModHeader::MediaRecCount, std::max(media, 1));
        const QStringList before = snapshot();

        if (copied)
            w.dialogs.expect(Used);
        else
            w.dialogs.answer(Dlg::vbNo, confirmDelete("D2"));
        f.LblHapus_Click();
        QCOMPARE(snapshot(), before);
        QVERIFY(f.LblHapus->isEnabled());
    }

    // Delete All of position 2 of 4 (a file of its own, a media stored in the database, a copy of
    // another document's file): its rows and only its own file go, the later documents move up
    // in TabMain and in the tree, the count drops and the window is emptied.
    void deleteAll() {
        Window w;
        addCategory(4, Owner);
        addMedia("D1", 1, "d1.jpg", true);
        addMedia("D2", 1, "own.jpg", true);
        addMedia("D2", 2, "stored.txt", false);
        addMedia("D2", 3, "d1.jpg", true, true);
        w.login("3", Owner);
        FrmMainData& f = w.show(2);
        QCOMPARE(f.Label3->text(), QString("3"));

        w.dialogs.answer(Dlg::vbYes, confirmDelete("D2"));
        w.dialogs.expect(Complete);
        w.click(f.ImgDel);

        QCOMPARE(positions(), (QStringList{"D1@00000001", "D3@00000002", "D4@00000003"}));
        QCOMPARE(treeKeys(), (QStringList{"C0100000001=D1", "C0100000002=D3", "C0100000003=D4"}));
        QCOMPARE(mediaOf("D2"), QStringList());
        QCOMPARE(mediaFiles(), QStringList{"d1.jpg"});
        // the tree is built again from the rows
        QCOMPARE(f.TreeView->Node("C0100000002").Text(), QString("D3"));
        QVERIFY(!f.TreeView->Node("C0100000004"));
        QCOMPARE(f.Bar->Panels(2).Text(), QString("Total Documents : 3"));
        QCOMPARE(ModHeader::TotalDocs, 3);
        // nothing of the document is left on the window
        QCOMPARE(f.Label3->text(), QString());
        QCOMPARE(f.LblHeader->text(), QString());
        QCOMPARE(f.TxtTitle->text(), QString());
        QCOMPARE(ModHeader::MediaCount, 0);
        QCOMPARE(f.ThumCells(), 1);
        QVERIFY(f.Media[1]->isHidden());
        for (QWidget* c : std::initializer_list<QWidget*>{f.LblSave, f.LblAddRec, f.LblUpdate, f.LblHapus, f.LblPrint,
                                                          f.ImgSave, f.ImgAdd, f.ImgUpdate, f.ImgDel, f.ImgPrint})
            QVERIFY(!c->isEnabled());
    }

    // A file that cannot be removed: the document is gone, and the user is told which file stayed
    // instead of "Procedure Complete !!".
    void deleteAllNamesAFileThatStayed() {
        Window w;
        addCategory(2, Owner);
        addMedia("D2", 1, "own.jpg", true);
        addMedia("D2", 2, "other.jpg", true);
        // A folder in place of the file cannot be removed as a file.
        QVERIFY(QFile::remove(ModHeader::ServerMediaPath + "own.jpg"));
        QVERIFY(QDir(ModHeader::ServerMediaPath).mkpath("own.jpg/inside"));
        w.login("1", "ADMIN");
        FrmMainData& f = w.show(2);
        w.dialogs.answer(Dlg::vbYes, confirmDelete("D2"));
        w.dialogs.answer(Dlg::vbOK, "Document Deleted, But These Files Could Not Be Removed: " +
                                        ModHeader::ServerMediaPath + "own.jpg");
        w.click(f.ImgDel);
        QVERIFY(!w.dialogs.messages().contains(Complete));
        QCOMPARE(mediaOf("D2"), QStringList());
        QCOMPARE(positions(), QStringList{"D1@00000001"});
        QCOMPARE(mediaFiles(), QStringList());
    }

    // A failure in the renumbering or at the document's last media row: the user is told,
    // nothing is deleted and the window and tree stay as they were.
    void deleteFails_data() {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("tag");
        QTest::newRow("renumbering") << "UPDATE TabMain SET TvIdx" << "ModCut: SusunDataMain";
        QTest::newRow("media row") << "DELETE FROM TabSerialNo" << "ModCut: DeleteDataRecCUT";
    }
    void deleteFails() {
        QFETCH(QString, statement);
        QFETCH(QString, tag);
        Window w;
        addCategory(3, Owner);
        addMedia("D2", 1, "own.jpg", true);
        w.login("1", "ADMIN");
        FrmMainData& f = w.show(2);
        const QStringList before = snapshot();
        const int logged = errorTags().size();

        w.dialogs.answer(Dlg::vbYes, confirmDelete("D2"));
        w.dialogs.answer(Dlg::vbOK, NotDeleted);
        Db::InjectFault({.containing = statement});
        f.LblHapus_Click();
        QVERIFY(Db::FaultFired());
        QCOMPARE(snapshot(), before);
        QVERIFY(!w.dialogs.messages().contains(Complete));
        QCOMPARE(f.Label3->text(), QString("1"));
        QCOMPARE(f.TreeView->Node("C0100000002").Text(), QString("D2"));
        QVERIFY(f.LblHapus->isEnabled());
        QCOMPARE(errorTags().size(), logged + 1);
        QCOMPARE(errorTags().last(), tag);
    }

    // Update Data and Update Record Information store their boxes; a failure shows no success.
    void updates_data() {
        QTest::addColumn<bool>("fails");
        QTest::newRow("saved") << false;
        QTest::newRow("failure") << true;
    }
    void updates() {
        QFETCH(bool, fails);
        Window w;
        fillDocumentOfTwo();
        w.login("3", Owner);
        FrmMainData& f = w.show(1);
        f.TxtTitle->setText("new title");
        f.TxtNoRuj->setText("REF-9");
        f.LbltTitleThum[1]->setText("Photo");
        f.LbltDescThum[1]->setText("of the site");
        f.LbltNoteThum[1]->setText("north");

        if (fails) Db::InjectFault({.containing = "UPDATE TabMain"});
        w.dialogs.expect(fails ? "Document Not Updated ! Nothing has been saved." : "Document Updated !");
        f.LblUpdate_Click();
        if (fails) Db::InjectFault({.containing = "UPDATE TabSerialNo"});
        w.dialogs.answer(Dlg::vbYes, "Update Information on Record a.jpg");
        w.dialogs.expect(fails ? "Information Not Updated ! Nothing has been saved." : "Information Updated !");
        emit f.ImgtUpdate[1]->Click();

        const Db::Row doc = sqlRows("SELECT Title, NoRuj FROM TabMain WHERE SerialNo = 'D1'").front();
        QCOMPARE(doc.text("Title") + " " + doc.text("NoRuj"), fails ? QString("TITLE ") : QString("NEW TITLE REF-9"));
        QCOMPARE(mediaTexts("D1").first(), fails ? QString("a.jpg@1 T/D/N") : QString("a.jpg@1 Photo/of the site/north"));
    }

    // In the search results' view no media text is changed, for anyone.
    void recordInformationInSearchMode() {
        Window w;
        fillDocumentOfTwo();
        w.login("1", "ADMIN");
        FrmMainData& f = w.show(1);
        ModHeader::DocViewFlag = false;
        w.dialogs.expect("Cannot Edit Media Properties Through Search Mode !");
        f.ImgtUpdate_Click(1);
        QCOMPARE(mediaTexts("D1").first(), QString("a.jpg@1 T/D/N"));
    }

    // Save All Media: the administrator, or anyone while the stored flag is set, gets every media
    // at folder/name (a file of the media folder copied from there, a stored one from its copy in
    // the working folder); the box on the form decides nothing, and owning it does not count.
    void saveAll_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("sysId");
        QTest::addColumn<bool>("storedPublic");
        QTest::addColumn<bool>("boxTicked");
        QTest::addColumn<QString>("slash");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("administrator") << "1" << "ADMIN" << false << false << "" << true;
        QTest::newRow("folder picked with its separator") << "1" << "ADMIN" << false << false << "/" << true;
        QTest::newRow("end user, public") << "3" << "ENDUSER" << true << false << "" << true;
        QTest::newRow("owner, not public, box ticked") << "3" << Owner << false << true << "" << false;
        QTest::newRow("moderator, stored public, box cleared") << "2" << "MODERATOR" << true << false << "" << true;
    }
    void saveAll() {
        QFETCH(QString, level);
        QFETCH(QString, sysId);
        QFETCH(bool, storedPublic);
        QFETCH(bool, boxTicked);
        QFETCH(QString, slash);
        QFETCH(bool, allowed);
        Window w;
        fillDocumentOfTwo();
        sql("UPDATE TabMain SET Allow2Public = ?", {storedPublic});
        w.login(level, sysId);
        FrmMainData& f = w.show(1);
        f.ChkPublic->setChecked(boxTicked);
        QTemporaryDir out;
        const QString picked = out.path() + slash;

        if (allowed) {
            w.modal.onShow<FrmDir>([&](FrmDir& d) {
                QCOMPARE(ModHeader::SaveAllDir, QString());
                d.dirList->setPath("/", out.path());
                QCOMPARE(d.txtPath->text(), out.path());
                d.txtPath->setText(picked);
                d.CmdSimpan_Click();
            });
            w.dialogs.expect("Documents Has Been Saved at " + picked);
        } else {
            w.dialogs.expect(Confidential);
        }
        w.click(f.LblSave);
        QCOMPARE(ModHeader::SaveAllDir, QString());
        QCOMPARE(readFile(out.path() + "/a.jpg"), allowed ? QByteArray("FOLDER-A") : QByteArray());
        QCOMPARE(readFile(out.path() + "/b.txt"), allowed ? QByteArray("STORED-B") : QByteArray());
        QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), allowed ? 2 : 0);
    }

    // Closing the chooser copies nothing and says nothing; a target already there is kept, the
    // user is told it was not saved, the other media are still copied and no success is shown.
    void saveAllClosedOrExisting() {
        Window w;
        fillDocumentOfTwo();
        w.login("1", "ADMIN");
        FrmMainData& f = w.show(1);
        QTemporaryDir out;

        w.modal.onShow<FrmDir>([](FrmDir& d) { d.close(); });
        w.click(f.ImgSave);
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList());
        QCOMPARE(w.dialogs.messages(), QStringList());

        writeFile(out.path() + "/a.jpg", "OLD");
        w.modal.onShow<FrmDir>([&](FrmDir& d) {
            d.txtPath->setText(out.path());
            d.CmdSimpan_Click();
        });
        w.dialogs.answer(Dlg::vbOK);
        f.LblSave_Click();
        QCOMPARE(w.dialogs.messages().size(), 1);
        QVERIFY(w.dialogs.messages().first().startsWith("File Not Saved !"));
        QCOMPARE(readFile(out.path() + "/a.jpg"), QByteArray("OLD"));
        QCOMPARE(readFile(out.path() + "/b.txt"), QByteArray("STORED-B"));
    }

    // Printed List hands the serial in the header to the document summary report.
    void printedList() {
        Window w;
        fillDocumentOfTwo();
        w.login("3", "ENDUSER");
        FrmMainData& f = w.show(2);
        static QStringList handed;
        handed.clear();
        FrmMainData::PrintFileSummary = [](const QString& serial) { handed << serial; };
        w.click(f.LblPrint);
        w.click(f.ImgPrint);
        FrmMainData::PrintFileSummary = nullptr;
        QCOMPARE(handed, (QStringList{"D2", "D2"}));
    }
};

QTEST_MAIN(DocumentCommandsTest)
#include "DocumentCommands_test.moc"
