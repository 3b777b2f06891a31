#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "SendKit.h"
#include "catalogue/FrmDir.h"
#include "catalogue/ImageInfoFrm.h"
#include "catalogue/ModTV.h"
#include "entry/FrmNew.h"
#include "platform/widgets/Colors.h"

using namespace SendKit;

namespace {

const QString Denied = "Operation Denied !";
const QString NotOwner = "You are not allowed to add record managed by other user !";
const QString Used = "Cannot Delete Media. Relationship Exist With Other Documents !";
const QString Complete = "Procedure Complete !!";
const QString NotDeleted = "Media Not Deleted ! Nothing has been changed.";
const QString Saved = "File Saved !";
const int ConfirmStyle = Dlg::vbYesNo | Dlg::vbCritical | Dlg::vbDefaultButton2;

QString confirmText(const QString& prefix, int k) {
    return QString("%1Media No %2 will be deleted. Proceed.. ?").arg(prefix).arg(k);
}

// The seven items as the last pop-up showed them: 1 enabled, 0 greyed, in menu order.
QString items(const TestPopup& popup) {
    if (popup.shown.isEmpty()) return "none";
    const TestPopup::Shown& s = popup.shown.last();
    QString out;
    for (const QString& name : s.visible) out += s.enabled.value(name) ? '1' : '0';
    return out;
}

// What a media-search run leaves: the hits (document, file) in the strip, and the flags.
void showMediaHits(FrmMainData& f, const QList<std::pair<QString, QString>>& hits) {
    ModHeader::ThumArr.assign(1, ThumRec());
    for (const auto& [serial, name] : hits) {
        ThumRec r;
        r.tIndex = "1";
        r.FileWithExt = r.DispName = name;
        r.SerialNo = serial;
        r.Folder = true;
        r.MediaiD = "01";
        ModHeader::ThumArr.push_back(r);
    }
    f.ClearThumCUT();
    f.DisplayThumCUT();
    f.Label3->setText(QString::number(hits.size()));
    ModHeader::DocViewFlag = false;
    ModHeader::MediaSearchMode = true;
}

// Drives the next production save dialog once it runs: keeps the file name it offers, points
// it at folder `dir` and presses Save there with the name as offered.
void saveWithQt(const QString& dir, QString& offered, int tries = 200) {
    QTimer::singleShot(10, [dir, &offered, tries] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d) {
            if (tries > 0) saveWithQt(dir, offered, tries - 1);   // not up yet
            return;
        }
        auto* name = d->findChild<QLineEdit*>("fileNameEdit");
        offered = name ? name->text() : QStringLiteral("(no name box)");
        d->setDirectory(dir);
        static_cast<QDialog*>(d)->accept();   // QFileDialog::accept, as its Save button
    });
}

}  // namespace

class MediaPopupTest : public QObject {
    Q_OBJECT
private slots:
    // A media row whose stored name no file can have (only a peer or an edited database stores
    // one) among good media, in the media folder and sealed in the database: the document shows
    // every media; the bad one shows its name as stored and its type's picture, and refuses to
    // be opened, saved ("Save", "Save All Media") or sent ("Copy To..") with a message naming it
    // and why, writing nothing anywhere; the error log has its row with that reason. The good
    // media open and save as always.
    void badStoredNameAmongGoodMedia_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("reason");
        const QString longName = QString(300, 'x') + ".png";
        const QString longLetters = QString(130, QChar(0xE9)) + ".png";   // 130 letters, 264 bytes
        const struct {
            const char* what;
            QString name, reason;
            bool serverToo;   // a server's text holds no NUL
        } names[] = {
            {"parent", "../x.png", "Folder Path In The Name", true},
            {"absolute", "/x.png", "Folder Path In The Name", true},
            {"backslash", "a\\b.png", "Folder Path In The Name", true},
            {"dot dot", "..", "The Name Of A Folder", true},
            {"empty", "", "No Name Stored", true},
            {"NUL", QString("a") + QChar(0) + "b.png", "NUL Character In The Name", false},
            {"300 bytes", longName, "Name Longer Than 255 Bytes", true},
            {"130 letters of 2 bytes", longLetters, "Name Longer Than 255 Bytes", true},
        };
        for (const auto& n : names)
            for (bool folder : {true, false}) {
                if (!n.serverToo && Fixture::onServer()) continue;
                QTest::addRow("%s, %s", n.what, folder ? "media folder" : "sealed in the database")
                    << n.name << folder << n.reason;
            }
    }
    void badStoredNameAmongGoodMedia() {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        QFETCH(QString, reason);
        Archive a("1", Ada);   // an administrator: "Save All Media" too
        FrmMainData& f = *a.f;
        addDocument("R800", 8, May);
        const QString ext = folder ? ".png" : ".txt";
        const QString good1 = "g1" + ext, good3 = "g3" + ext;
        if (folder) {
            addFileMedia("R800", 1, good1);
            addRow("R800", 2, name, true, "01");
            addFileMedia("R800", 3, good3);
        } else {
            addSealedMedia("R800", 1, good1);
            addRow("R800", 2, name, false, "04", *Cipher::Encrypt("bytes of the bad row"));
            addSealedMedia("R800", 3, good3);
        }
        const QStringList before = QDir(a.fx.home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QStringList media = QDir(ModHeader::ServerMediaPath).entryList(QDir::Files);
        f.TreeView->Nodes.Clear();
        ModTV::FormTree();   // the new document in the tree
        a.show(8);

        QCOMPARE(ModHeader::MediaRecCount, 3);
        QCOMPARE(f.ThumCells(), 3);
        QCOMPARE(f.lblName[1]->text(), good1);
        QCOMPARE(f.lblName[2]->text(), name);
        QCOMPARE(f.lblName[3]->text(), good3);
        const QString typePicture = a.fx.pictureDir + (folder ? "image.jpg" : "binary text.jpg");
        QCOMPARE(f.ImageThum[2]->FileName(), typePicture);
        QCOMPARE(f.ImageThum[1]->FileName(), folder ? ModHeader::ServerMediaPath + good1 : typePicture);
        const QString shown = QString(name).replace(QChar(0), "\\0");
        const QString fault = "Bad File Name (" + reason + "): " + shown;
        QCOMPARE(ModHeader::ThumArr[2].NameFault, fault);
        // The error log's row says why; nothing else failed (the pictures' helper, a process of
        // its own, is not this test's).
        const QString records = "SELECT ErrNo, ErrDesc, SubName FROM TabErrLog WHERE SubName NOT LIKE 'QvPicture%'";
        const Db::Rows logged = sqlRows(records);
        QCOMPARE(int(logged.size()), 1);
        QCOMPARE(logged[0].value("ErrNo").toInt(), 52);
        QCOMPARE(logged[0].text("ErrDesc"), fault);
        QCOMPARE(logged[0].text("SubName"), QString("ModCut: SetPreThumCUT"));
        // Only the good media were written out.
        QCOMPARE(QDir(ModHeader::TempDir).entryList(QDir::Files), folder ? QStringList() : QStringList({good1, good3}));

        // Opened: the good ones go to their program, the bad one is refused by name.
        QVERIFY(f.OpenThumMedia(1));
        QVERIFY(f.OpenThumMedia(3));
        QCOMPARE(a.opened, QStringList({ModHeader::TempDir + good1, ModHeader::TempDir + good3}));
        a.dialogs.expect("Media No 2 Cannot Be Opened !\n" + fault);
        QVERIFY(!f.OpenThumMedia(2));
        ModHeader::CurThumIdx = 2;
        a.dialogs.expect("Media No 2 Cannot Be Opened !\n" + fault);
        f.MnuPreview_Click();
        QCOMPARE(a.opened.size(), 2);
        // Saved and sent: refused before any dialog.
        a.dialogs.expect("Media No 2 Cannot Be Saved !\n" + fault);
        f.MnuSave_Click();
        a.dialogs.expect("Media No 2 Cannot Be Sent !\n" + fault);
        f.MnuInfo_Click();
        QCOMPARE(a.modal.shownWindows, QStringList());
        // Save All Media saves the good ones and tells of the bad one, with no success message.
        QTemporaryDir out;
        a.modal.onShow<FrmDir>([&](FrmDir& d) {
            d.txtPath->setText(out.path());
            d.CmdSimpan_Click();
        });
        a.dialogs.expect("Media No 2 Cannot Be Saved !\n" + fault);
        f.LblSave_Click();
        QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({good1, good3}));
        // The good one saves on its own as always.
        ModHeader::CurThumIdx = 3;
        a.dialogs.answerSave(out.path() + "/copy" + ext);
        a.dialogs.expect("File Saved !");
        f.MnuSave_Click();
        QVERIFY(QFile::exists(out.path() + "/copy" + ext));

        QCOMPARE(a.dialogs.pending(), 0);
        QCOMPARE(int(sqlRows(records).size()), 1);
        QCOMPARE(QDir(a.fx.home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QCOMPARE(QDir(ModHeader::ServerMediaPath).entryList(QDir::Files), media);
        QCOMPARE(QDir(ModHeader::TempDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList({good1, good3}));
        QCOMPARE(storedMedia("R800").size(), 3);
    }

    // Which items a right-button press enables, by the rights on the media's document and what
    // the window shows. Items: Preview, Save, Delete, Copy To.., Arrange, Insert Before, After.
    void enableTable_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("doc");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("expected");
        QTest::newRow("other's public document") << "2" << May << 6 << "category" << "1100000";
        QTest::newRow("other's private document") << "2" << May << 2 << "category" << "0000000";
        QTest::newRow("own document") << "2" << May << 1 << "category" << "1111111";
        QTest::newRow("own, stored in the database") << "2" << May << 4 << "category" << "1110111";
        QTest::newRow("administrator, single media") << "1" << Ada << 6 << "category" << "1101111";
        QTest::newRow("single media, document search") << "1" << Ada << 6 << "document search" << "1111111";
        QTest::newRow("database media, document search") << "2" << May << 4 << "document search" << "1111111";
        QTest::newRow("end user owner") << "3" << Eve << 7 << "category" << "1111111";
        QTest::newRow("own document, media search") << "2" << May << 1 << "media search" << "1100000";
        QTest::newRow("administrator, media search") << "1" << Ada << 2 << "media search" << "1100000";
    }
    void enableTable() {
        QFETCH(QString, level);
        QFETCH(QString, user);
        QFETCH(int, doc);
        QFETCH(QString, view);
        QFETCH(QString, expected);
        Archive a(level, user);
        a.show(doc);
        if (view != "category") ModHeader::DocViewFlag = false;
        if (view == "media search") ModHeader::MediaSearchMode = true;

        a.f->ImageThum_MouseDown(1, 2);
        QCOMPARE(a.popup.shown.size(), 1);
        QCOMPARE(a.popup.shown[0].menu, QString("Mnuedit"));
        QCOMPARE(a.popup.shown[0].visible,
                 QStringList({"MnuPreview", "MnuSave", "MnuDel", "MnuInfo", "MnuDrag", "MnuInstB", "MnuInstA"}));
        QCOMPARE(items(a.popup), expected);
        QCOMPARE(ModHeader::CurThumIdx, 1);
        QCOMPARE(ModHeader::MediaFileName, ModHeader::ThumArr[1].FileWithExt);
        QVERIFY(a.dialogs.shown.isEmpty());
    }

    // The real right button on a cell: the cell is selected alone and the menu pops up at the
    // pointer; the left button opens no menu.
    void rightButtonOnACell() {
        Archive a;
        FrmMainData& f = *a.f;
        f.show();
        a.show(1);
        QTest::mouseClick(f.ImageThum[1], Qt::LeftButton);
        QVERIFY(a.popup.shown.isEmpty());
        QTest::mousePress(f.ImageThum[3], Qt::RightButton, {}, QPoint(5, 7));
        QCOMPARE(a.popup.shown.size(), 1);
        QCOMPARE(a.popup.shown[0].pos, f.ImageThum[3]->mapToGlobal(QPoint(5, 7)));
        QCOMPARE(ModHeader::CurThumIdx, 3);
        QCOMPARE(ModHeader::MediaFileName, QString("a3.png"));
        QCOMPARE(Colors::BackColor(f.Media[3]), quint32(0x8FDAE4));
        QCOMPARE(Colors::BackColor(f.Media[1]), quint32(0xE0E0E0));
        QCOMPARE(f.ImageThum[3]->BorderStyle(), 1);
        QCOMPARE(Colors::ForeColor(f.lblName[3]), quint32(0xFFFFFF));
    }

    // In media-search results the press judges each hit by its own document, never by the one
    // loaded before; the commands that change a document refuse there, whoever owns it.
    void mediaSearchHits() {
        Archive a;
        FrmMainData& f = *a.f;
        a.show(1);   // May's own document first: its rights are the form's
        QCOMPARE(ModHeader::DocOwner, May);
        showMediaHits(f, {{"R200", "b1.png"}, {"R100", "a2.png"}});

        f.ImageThum_MouseDown(1, 2);
        QCOMPARE(items(a.popup), QString("0000000"));
        for (auto handler : {&FrmMainData::MnuPreview_Click, &FrmMainData::MnuSave_Click}) {
            a.dialogs.expect(Denied);
            (f.*handler)();
        }
        QVERIFY(a.opened.isEmpty());

        f.ImageThum_MouseDown(2, 2);
        QCOMPARE(items(a.popup), QString("1100000"));
        for (auto handler : {&FrmMainData::MnuDel_Click, &FrmMainData::MnuInfo_Click, &FrmMainData::MnuDrag_Click,
                             &FrmMainData::MnuInstB_Click, &FrmMainData::MnuInstA_Click}) {
            a.dialogs.expect(Denied);
            (f.*handler)();
        }
        QVERIFY(!f.ArrangeMode);
        QVERIFY(a.modal.shownWindows.isEmpty());
        QCOMPARE(storedMedia("R100").size(), 3);
    }

    // Each command called directly tests the rights again on the stored document. "" allows;
    // otherwise the message the refusal shows. Nothing changes either way (a delete allowed is
    // answered No, a save allowed is cancelled).
    void rightsTable_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("doc");
        QTest::addColumn<QString>("del");
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("save");
        QTest::addColumn<QString>("copy");
        QTest::newRow("administrator") << "1" << Ada << 2 << "" << "" << "" << "";
        QTest::newRow("owning moderator") << "2" << May << 1 << "" << "" << "" << "";
        QTest::newRow("owning end user") << "3" << Eve << 7 << Denied << "" << "" << "";
        QTest::newRow("other moderator, private") << "2" << May << 2 << Denied << NotOwner << Denied << Denied;
        QTest::newRow("other moderator, public") << "2" << May << 6 << Denied << NotOwner << "" << Denied;
    }
    void rightsTable() {
        QFETCH(QString, level);
        QFETCH(QString, user);
        QFETCH(int, doc);
        QFETCH(QString, del);
        QFETCH(QString, insert);
        QFETCH(QString, save);
        QFETCH(QString, copy);
        Archive a(level, user);
        FrmMainData& f = *a.f;
        a.show(doc);
        const QString serial = f.LblHeader->text();
        const QStringList before = storedMedia(serial);
        ModHeader::CurThumIdx = 1;

        if (del.isEmpty())
            a.dialogs.answer(Dlg::vbNo, confirmText(level == "1" ? "Document, " : "Media, ", 1));
        else
            a.dialogs.expect(del);
        f.MnuDel_Click();
        QCOMPARE(a.dialogs.shown.last().style, del.isEmpty() ? ConfirmStyle : int(Dlg::vbCritical));

        if (insert.isEmpty()) {
            a.modal.onShow<FrmNew>([](FrmNew&) {
                QCOMPARE(ModHeader::InsertMode, 1);
                QVERIFY(ModHeader::AddMediaMode);
            });
        } else {
            a.dialogs.expect(insert);
        }
        f.MnuInstA_Click();
        QCOMPARE(a.modal.pending(), 0);
        QCOMPARE(ModHeader::InsertMode, 0);
        QVERIFY(!ModHeader::AddMediaMode);
        if (insert.isEmpty()) {
            a.modal.onShow<FrmNew>([](FrmNew&) { QCOMPARE(ModHeader::InsertMode, 2); });
            f.MnuInstB_Click();
            QCOMPARE(ModHeader::InsertMode, 0);
        }

        if (save.isEmpty())
            a.dialogs.answerSave(QString(), 1, false);
        else
            a.dialogs.expect(save);
        f.MnuSave_Click();

        if (copy.isEmpty())
            a.modal.onShow<ImageInfoFrm>();
        else
            a.dialogs.expect(copy);
        f.MnuInfo_Click();
        QVERIFY(!IsLoaded<ImageInfoFrm>());

        QCOMPARE(a.dialogs.pending(), 0);
        QCOMPARE(a.modal.pending(), 0);
        QCOMPARE(storedMedia(serial), before);
        QVERIFY(QFile::exists(ModHeader::ServerMediaPath + f.lblName[1]->text()));
    }

    // A file-stored media loses its row and its file; the later ones move up and the strip is
    // one cell shorter.
    void deleteFileMedia() {
        Archive a;
        FrmMainData& f = *a.f;
        a.show(1);
        f.VScr->setValue(f.VScr->Max());
        f.ImageThum_MouseDown(2, 2);
        a.dialogs.answer(Dlg::vbYes, confirmText("Media, ", 2));
        a.dialogs.expect(Complete);
        f.MnuDel_Click();
        QCOMPARE(storedMedia("R100"), QStringList({"1:a1.png", "2:a3.png"}));
        QVERIFY(!QFile::exists(ModHeader::ServerMediaPath + "a2.png"));
        QVERIFY(QFile::exists(ModHeader::ServerMediaPath + "a3.png"));
        QCOMPARE(ModHeader::MediaCount, 2);
        QCOMPARE(f.Label3->text(), QString("2"));
        QCOMPARE(f.lblName[2]->text(), QString("a3.png"));
        QCOMPARE(f.LblIndex[2]->text(), QString("Media No 2"));
        QCOMPARE(f.VScr->Value(), 0);
        QCOMPARE(a.dialogs.shown[1].style, int(Dlg::vbInformation));
        QVERIFY(errorTags().isEmpty());
    }

    // The row goes even when the file does not: a file already gone counts as removed; one that
    // cannot be removed is logged and the user told, and the strip still loses the cell.
    void deleteWhenTheFileCannotGo_data() {
        QTest::addColumn<bool>("removable");
        QTest::newRow("already gone") << true;
        QTest::newRow("cannot be removed") << false;
    }
    void deleteWhenTheFileCannotGo() {
        QFETCH(bool, removable);
        Archive a;
        FrmMainData& f = *a.f;
        a.show(1);
        const QString file = ModHeader::ServerMediaPath + "a2.png";
        QVERIFY(QFile::remove(file));
        if (!removable) writeFile(file + "/inside", "x");   // a folder in its place
        f.ImageThum_MouseDown(2, 2);
        a.dialogs.answer(Dlg::vbYes, confirmText("Media, ", 2));
        a.dialogs.expect(removable ? Complete : "Media Deleted, But Its File Could Not Be Removed: a2.png");
        f.MnuDel_Click();
        QCOMPARE(storedMedia("R100"), QStringList({"1:a1.png", "2:a3.png"}));
        QCOMPARE(ModHeader::MediaCount, 2);
        QCOMPARE(errorTags(), removable ? QStringList() : QStringList({"MnuDel_Click: FrmMainData"}));
    }

    // A sent copy loses only its row: the file is its source document's.
    void deleteSentCopy() {
        Archive a("1", Ada);
        addRow("R100", 4, "b1.png", true, "01", {}, true);
        a.show(1);
        a.f->ImageThum_MouseDown(4, 2);
        a.dialogs.answer(Dlg::vbYes, confirmText("Document, ", 4));
        a.dialogs.expect(Complete);
        a.f->MnuDel_Click();
        QCOMPARE(storedMedia("R100"), QStringList({"1:a1.png", "2:a2.png", "3:a3.png"}));
        QVERIFY(QFile::exists(ModHeader::ServerMediaPath + "b1.png"));
        QCOMPARE(storedMedia("R200").size(), 3);
    }

    // A file another document's copy names stays, with its row; answering No changes nothing; a
    // failure at the row delete renumbers nothing, keeps the file and claims no success.
    void deleteRefusals() {
        Archive a;
        FrmMainData& f = *a.f;
        addRow("R300", 1, "a1.png", true, "01", {}, true);
        a.show(1);
        const QStringList before = storedMedia("R100");

        f.ImageThum_MouseDown(1, 2);
        a.dialogs.expect(Used);
        f.MnuDel_Click();

        f.ImageThum_MouseDown(2, 2);
        a.dialogs.answer(Dlg::vbNo, confirmText("Media, ", 2));
        f.MnuDel_Click();

        a.dialogs.answer(Dlg::vbYes, confirmText("Media, ", 2));
        a.dialogs.expect(NotDeleted);
        Db::InjectFault({0, "DELETE FROM TabSerialNo"});
        f.MnuDel_Click();
        QVERIFY(Db::FaultFired());
        Db::ClearFault();

        QCOMPARE(storedMedia("R100"), before);
        QVERIFY(QFile::exists(ModHeader::ServerMediaPath + "a1.png"));
        QVERIFY(QFile::exists(ModHeader::ServerMediaPath + "a2.png"));
        QVERIFY(!a.dialogs.messages().contains(Complete));
        QCOMPARE(errorTags(), QStringList({"ModCut: DelMediaCUT"}));
        QCOMPARE(ModHeader::MediaCount, 3);
    }

    // Save offers the cell's name with the media filter; modes 4 (media folder) and 5 (the
    // working copy of a sealed media) write the media's bytes; an existing file keeps its own.
    void saveMedia_data() {
        QTest::addColumn<int>("doc");
        QTest::addColumn<QString>("name");
        QTest::newRow("file in the media folder") << 1 << "a2.png";
        QTest::newRow("sealed in the database") << 4 << "s2.txt";
    }
    void saveMedia() {
        QFETCH(int, doc);
        QFETCH(QString, name);
        Archive a;
        FrmMainData& f = *a.f;
        a.show(doc);
        f.ImageThum_MouseDown(2, 2);
        const QByteArray bytes =
            doc == 1 ? readFile(ModHeader::ServerMediaPath + name) : plainOf(name);
        const QString target = a.fx.home + "/out/" + name;
        QDir().mkpath(a.fx.home + "/out");

        a.dialogs.answerSave(target, 1, false);
        f.MnuSave_Click();
        QCOMPARE(a.dialogs.shown.size(), 1);
        QCOMPARE(a.dialogs.shown[0].kind, QString("save"));
        QCOMPARE(a.dialogs.suggestedNames, QStringList({name}));
        QCOMPARE(a.dialogs.shown[0].filter, ModHeader::FormatFilter);
        QVERIFY(!QFile::exists(target));

        a.dialogs.answerSave(target);
        a.dialogs.expect(Saved);
        f.MnuSave_Click();
        QCOMPARE(readFile(target), bytes);
        QCOMPARE(ModHeader::CopyMode, doc == 1 ? 4 : 5);

        writeFile(target, "mine");
        a.dialogs.answerSave(target);
        a.dialogs.answer(Dlg::vbOK);   // the copy window's "File Not Saved !"
        f.MnuSave_Click();
        QVERIFY(a.dialogs.messages().last().startsWith("File Not Saved !"));
        QCOMPARE(a.dialogs.messages().count(Saved), 1);
        QCOMPARE(readFile(target), QByteArray("mine"));
    }

    // Qt's own save dialog offers the cell's name as it is, whatever filter entry the name
    // belongs to or none (the dialog would otherwise swap its suffix for the picked filter's),
    // and the file saved keeps that name.
    void saveDialogKeepsTheName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::newRow("picture") << "photo.png" << "01";
        QTest::newRow("text") << "same.txt" << "04";
        QTest::newRow("video") << "clip.mp4" << "02";
        QTest::newRow("only All Files") << "sheet.xlsx" << "06";
        QTest::newRow("no filter") << "README" << "06";
    }
    void saveDialogKeepsTheName() {
        QFETCH(QString, name);
        QFETCH(QString, type);
        Archive a;
        FrmMainData& f = *a.f;
        const QByteArray bytes = "the bytes of " + name.toUtf8();
        writeFile(ModHeader::ServerMediaPath + name, bytes);
        addRow("R300", 1, name, true, type);
        a.show(3);
        QCOMPARE(f.lblName[1]->text(), name);
        f.ImageThum_MouseDown(1, 2);
        const QString out = a.fx.home + "/out";
        QVERIFY(QDir().mkpath(out));
        QString offered;
        a.dialogs.answerSaveWithQt();
        a.dialogs.expect(Saved);
        saveWithQt(out, offered);
        f.MnuSave_Click();
        QCOMPARE(offered, name);
        QCOMPARE(QDir(out).entryList(QDir::Files), QStringList{name});
        QCOMPARE(readFile(out + "/" + name), bytes);
    }

    // Preview opens the media's working copy; Arrange lets the shown cells be dragged.
    void previewAndArrange() {
        Archive a;
        FrmMainData& f = *a.f;
        a.show(1);
        f.ImageThum_MouseDown(3, 2);
        f.MnuPreview_Click();
        QCOMPARE(a.opened, QStringList({ModHeader::TempDir + "a3.png"}));
        QCOMPARE(readFile(ModHeader::TempDir + "a3.png"), readFile(ModHeader::ServerMediaPath + "a3.png"));
        f.MnuDrag_Click();
        QVERIFY(f.ArrangeMode);
        for (int k = 1; k <= 3; ++k) QVERIFY(f.ImageThum[k]->acceptDrops());
    }
};

QTEST_MAIN(MediaPopupTest)
#include "MediaPopup_test.moc"
