// Pending media of the entry window: picking a file, its stored name and type, the working
// copy, deleting a pending media.
#include <QTest>

#include "Render.h"
#include "EntryKit.h"
#include "entry/FrmScanDoc.h"
#include "platform/scan/ScannerFake.h"

using namespace EntryKit;

namespace {

// Compared word for word with the message the entry window shows when the extension is refused, so
// any change to that wording in the form makes the BadExtension rows fail.
const QString BadExtension =
    QStringLiteral("Invalid File Extension ! The File Name Must End With A Plain Extension Such As .jpg !");
// Shown when the file matches no filter; the rows using it then check that the list, the pending
// count, the working folder and MediaPath are all empty.
const QString NoFileType =
    QStringLiteral("Unknown Media Type ! The File Matches None Of The File Types ! Nothing Has Been Added.");

}  // namespace

// Each test builds its own Fixture, TestDialogs and TestModal, then scripts the chooser and dialog
// answers before the click that raises them, because the answers are taken in the order the
// dialogs appear.
class PendingMediaTest : public QObject {
    Q_OBJECT
private slots:
    // The stored name, and the type: the picked filter's while the file matches its patterns,
    // else the first filter it matches. A file that matches none, or whose extension is no
    // plain word, is refused and nothing is pending.
    void storedNameAndType_data() {
        QTest::addColumn<QString>("file");     // under the folder the user picks from
        QTest::addColumn<int>("filter");       // filter part picked in the dialog
        QTest::addColumn<QString>("stored");   // "" : refused
        QTest::addColumn<QString>("type");     // when refused: the message
        // Only the part after the last dot becomes the extension and keeps its letter case, so
        // "scan.final.JPG" is stored as the base name plus ".JPG", typed 01 as an image.
        QTest::newRow("several dots, upper-case extension") << "scan.final.JPG" << 1 << "131223140509.JPG" << "01";
        // The dot in the folder "v1.2" is not taken as the start of the extension; only the file
        // name's own last dot counts.
        QTest::newRow("folder name with a dot") << "v1.2/notes.txt" << 4 << "131223140509.txt" << "04";
        QTest::newRow("text filter") << "report.final.pdf" << 4 << "131223140509.pdf" << "04";
        QTest::newRow("html filter") << "page.htm" << 5 << "131223140509.htm" << "05";
        QTest::newRow("image under Image Files") << "harbour.JPEG" << 1 << "131223140509.JPEG" << "01";
        QTest::newRow("video under Video Files") << "clip.mov" << 2 << "131223140509.mov" << "02";
        QTest::newRow("audio under Audio Files") << "talk.ogg" << 3 << "131223140509.ogg" << "03";
        QTest::newRow("text under Text Files") << "notes.odt" << 4 << "131223140509.odt" << "04";
        QTest::newRow("page under HTML Files") << "index.html" << 5 << "131223140509.html" << "05";
        QTest::newRow("anything under All Files") << "budget.xlsx" << 6 << "131223140509.xlsx" << "06";
        // The picked filter wins while it matches, so All Files (06) is kept even though Image
        // Files, listed earlier, also matches.
        QTest::newRow("image under All Files keeps All Files") << "photo.png" << 6 << "131223140509.png" << "06";
        // "notes.txt" fails the picked Image Files patterns, so the first filter it does match,
        // Text Files, gives type 04.
        QTest::newRow("text file under Image Files") << "notes.txt" << 1 << "131223140509.txt" << "04";
        QTest::newRow("image under Text Files") << "photo.png" << 4 << "131223140509.png" << "01";
        // Filter 0 means no filter part was picked, so the type falls to the first matching
        // filter, Video Files (02).
        QTest::newRow("no filter part picked") << "clip.mp4" << 0 << "131223140509.mp4" << "02";
        // Ten characters is the longest extension accepted; the eleven-character row below is
        // refused.
        QTest::newRow("ten characters") << "x.abcdefghij" << 6 << "131223140509.abcdefghij" << "06";
        // "README" has no extension at all and matches no pattern, so it gets the no-type message
        // rather than the bad-extension one.
        QTest::newRow("matches no filter") << "README" << 1 << "" << NoFileType;
        QTest::newRow("eleven characters") << "x.abcdefghijk" << 1 << "" << BadExtension;
        QTest::newRow("blank in the extension") << "odd.j pg" << 1 << "" << BadExtension;
        QTest::newRow("name ends in a dot") << "trailing." << 1 << "" << BadExtension;
        QTest::newRow("punctuation") << "x.tar;rm" << 1 << "" << BadExtension;
        QTest::newRow("letters outside ASCII") << QString::fromUtf8("x.jp\u00E9g") << 1 << "" << BadExtension;
    }
    // The chooser handler presses Directory, the open dialog returns the source file and filter,
    // and then either the refusal message is expected or Yes is given to the copy question.
    void storedNameAndType() {
        QFETCH(QString, file);
        QFETCH(int, filter);
        QFETCH(QString, stored);
        QFETCH(QString, type);
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        ready();
        FrmNew& f = openNew();
        const QString source = sourceFile(fx, file, "bytes of " + file.toUtf8());

        modal.onShow<FrmSelDir>([](FrmSelDir& d) { d.CmdDir_Click(); });
        dlg.answerOpen(source, filter);
        if (stored.isEmpty()) dlg.expect(type);
        else dlg.answer(Dlg::vbYes, AskCopy);
        f.CmdAddNew_Click();
        // The open dialog always comes first with FormatFilter, so a refusal happens only after a
        // file has been picked.
        QCOMPARE(dlg.shown.front().kind, QString("open"));
        QCOMPARE(dlg.shown.front().filter, ModHeader::FormatFilter);

        // A refused file must leave no trace: no list entry, no count, no working copy, and no
        // media path.
        if (stored.isEmpty()) {
            QCOMPARE(f.LstImej->ListCount(), 0);
            QCOMPARE(ModHeader::NewMediaCount, 0);
            QCOMPARE(filesIn(ModHeader::TempDir), QStringList());
            QCOMPARE(ModHeader::MediaPath, QString());
            return;
        }
        QCOMPARE(ModHeader::MediaNewName, stored);
        QCOMPARE(ModHeader::MediaTypeIdx, type.toInt());
        QCOMPARE(f.LstImej->List(0), stored);
        QCOMPARE(f.LstImejDir->List(0), ModHeader::TempDir + stored);
        QCOMPARE(f.LstImej->ListIndex(), 0);
        QCOMPARE(f.LstImejDir->ListIndex(), 0);
        QCOMPARE(ModHeader::NewMediaCount, 1);
        // One pending media gives a list of two, because element 0 is left unused and records run
        // from index 1 up to NewMediaCount.
        QCOMPARE(int(ModHeader::NewMediaList.size()), 2);
        const NewMediaRec& r = ModHeader::NewMediaList[1];
        QCOMPARE(r.FileWithExt, stored);
        QCOMPARE(r.TempFile, ModHeader::TempDir + stored);
        QCOMPARE(r.MediaiD, type);
        // A new record starts with Title, tDesc and Note each set to "N/A".
        QCOMPARE(r.Title + r.tDesc + r.Note, QString("N/AN/AN/A"));
        QCOMPARE(f.LblTotImg->text(), QString("1"));
        // The working copy under TempDir holds exactly the picked file's bytes.
        QCOMPARE(readFile(ModHeader::TempDir + stored), "bytes of " + file.toUtf8());
    }

    // Names made in the same second, or taken in a folder, never name one file twice.
    void namesStayUnique() {
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        ready();
        FrmNew& f = openNew();
        // A file already in the media folder under the plain base name with ".png" forces the
        // third pick to take a suffix.
        writeFile(fx.mediaDir + "131223140509.png", "another media's file");
        // "b.jpg" meets the pending "a.jpg" name and takes _2, which is the first suffix used;
        // "c.png" meets the media folder file and also takes _2; "d.JPG" meets both ".jpg" names
        // and takes _3.
        const struct { const char* file; const char* stored; } picks[] = {
            {"a.jpg", "131223140509.jpg"},
            {"b.jpg", "131223140509_2.jpg"},
            {"c.png", "131223140509_2.png"},   // the plain name lies in the media folder
            {"d.JPG", "131223140509_3.JPG"},   // pending names count in any letter case
        };
        for (const auto& p : picks) pick(f, dlg, modal, sourceFile(fx, p.file, p.file), 1);
        QCOMPARE(f.LstImej->ListCount(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(f.LstImej->List(i), QString(picks[i].stored));
            QCOMPARE(readFile(ModHeader::TempDir + picks[i].stored), QByteArray(picks[i].file));
        }
        // Choosing a new name never overwrites the file that was already in the media folder.
        QCOMPARE(readFile(fx.mediaDir + "131223140509.png"), QByteArray("another media's file"));
    }

    void addThreeDeleteTheFirst() {
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        ready();
        FrmNew& f = openNew();
        const QStringList sources{sourceFile(fx, "a.txt", "A"), sourceFile(fx, "b.txt", "B"), sourceFile(fx, "c.txt", "C")};
        for (const QString& s : sources) pick(f, dlg, modal, s, 4);
        const QStringList names{f.LstImej->List(0), f.LstImej->List(1), f.LstImej->List(2)};
        QCOMPARE(ModHeader::NewMediaCount, 3);

        // Thumbnails are numbered from 1 while the lists count from 0, so clicking thumbnail 1
        // selects list index 0.
        f.ImageThum_Click(1);
        QCOMPARE(f.LstImejDir->ListIndex(), 0);
        // Going through the button's click signal checks that CmdDel is wired to its handler.
        f.CmdDel->click();
        // Only the three copy questions were asked; deleting a media asks for no confirmation.
        QCOMPARE(dlg.messages(), QStringList({AskCopy, AskCopy, AskCopy}));
        QCOMPARE(ModHeader::NewMediaCount, 2);
        // Three elements means the unused slot 0 plus the two remaining records.
        QCOMPARE(int(ModHeader::NewMediaList.size()), 3);
        QCOMPARE(f.LblTotImg->text(), QString("2"));
        QCOMPARE(f.LstImej->ListIndex(), -1);
        // The remaining media move down by one: list row i, record i+1, and name and index labels
        // i+1 all now hold what was one place higher.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(f.LstImej->List(i), names[i + 1]);
            QCOMPARE(f.LstImejDir->List(i), ModHeader::TempDir + names[i + 1]);
            QCOMPARE(ModHeader::NewMediaList[size_t(i + 1)].FileWithExt, names[i + 1]);
            QCOMPARE(f.lblName[i + 1]->text(), names[i + 1]);
            QCOMPARE(f.LblIndex[i + 1]->text(), QString("Record No %1").arg(i + 1));
        }
        // Only the deleted media's working copy leaves TempDir.
        QCOMPARE(filesIn(ModHeader::TempDir), QStringList({names[1], names[2]}));
        for (const QString& s : sources) QVERIFY(QFileInfo::exists(s));   // the picked files stay
        // Save stays enabled while any media is still pending.
        QVERIFY(f.CmdSave->isEnabled());

        // Right after an addition the new media is the selected one.
        pick(f, dlg, modal, sourceFile(fx, "d.txt", "D"), 4);
        // After an addition the new media is selected, so CmdDel_Click removes it (index 2)
        // without a thumbnail click.
        const QString added = f.LstImej->List(2);
        f.CmdDel_Click();
        QCOMPARE(f.LstImej->ListCount(), 2);
        QVERIFY(!QFileInfo::exists(ModHeader::TempDir + added));
        QCOMPARE(f.LstImej->List(1), names[2]);
    }

    // Four ways the add can end with nothing pending: cancelling the open dialog, answering No to
    // the copy, closing the chooser, or leaving the scanner window without a scan.
    void nothingIsAdded_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("dialog cancelled") << "cancel";
        QTest::newRow("No to the copy") << "no";
        QTest::newRow("chooser closed by its close box") << "close";
        QTest::newRow("scanner") << "scan";
    }
    void nothingIsAdded() {
        QFETCH(QString, how);
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        seed();
        login();
        FrmNew& f = openNew();
        const QString source = sourceFile(fx, "a.jpg");
        modal.onShow<FrmSelDir>([&](FrmSelDir& d) {
            QCOMPARE(d.windowTitle(), QString("Input Mechanism"));
            QCOMPARE(d.CmdDir->text() + "|" + d.Label1->text(), QString("Directory|Grab Media From Computer Directories"));
            QCOMPARE(d.CmdScan->text() + "|" + d.Label2->text(), QString("Scan|Insert Media Direct From Scanner"));
            if (how == "close") d.close();
            else if (how == "scan") d.CmdScan_Click();
            else d.CmdDir_Click();
        });
        if (how == "cancel") dlg.answerOpen(QString(), 1, false);
        if (how == "no") {
            dlg.answerOpen(source, 1);
            dlg.answer(Dlg::vbNo, AskCopy);
        }
        Scan::FakeScanner scanner;
        if (how == "scan") modal.onShow<FrmScanDoc>();   // closed by its close box: nothing handed over
        f.CmdAddNew_Click();
        // InputMechanism records how the chooser was left: 0 when it was closed, 2 for Scan, 1 for
        // Directory.
        QCOMPARE(ModHeader::InputMechanism, how == "close" ? 0 : how == "scan" ? 2 : 1);
        // The chooser is unloaded whichever way it ended.
        QVERIFY(!IsLoaded<FrmSelDir>());
        QCOMPARE(f.LstImej->ListCount(), 0);
        QCOMPARE(ModHeader::NewMediaCount, 0);
        QCOMPARE(f.LblTotImg->text(), QString("0"));
        QCOMPARE(filesIn(ModHeader::TempDir), QStringList());
        // With nothing pending, the first media slot stays hidden.
        QVERIFY(f.Media[1]->isHidden());
    }

    void deleteNeedsASelectionAndEmptyingDisablesSave() {
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        ready();
        FrmNew& f = openNew();
        // Deleting with no media selected only shows this message.
        dlg.expect("Please Select Media !");
        f.CmdDel_Click();

        pick(f, dlg, modal, sourceFile(fx, "a.jpg"));
        // A working copy that has gone already: the media still leaves the list.
        QVERIFY(QFile::remove(f.LstImejDir->List(0)));
        f.CmdDel_Click();
        QCOMPARE(f.LstImej->ListCount(), 0);
        QCOMPARE(f.LblTotImg->text(), QString("0"));
        // Emptying the list disables Save, and the pick below enables it again.
        QVERIFY(!f.CmdSave->isEnabled());
        QVERIFY(f.Media[1]->isHidden());

        dlg.expect("Please Select Media !");
        f.CmdDel_Click();
        pick(f, dlg, modal, sourceFile(fx, "b.jpg"));
        QVERIFY(f.CmdSave->isEnabled());
    }

    // Saves a picture of the chooser to QV_REVIEW_DIR and checks that every visible direct child
    // draws something there.
    void renderChooserForReview() {
        Fixture fx;
        FrmSelDir& d = Form<FrmSelDir>();
        d.show();
        QVERIFY(QDir().mkpath(QV_REVIEW_DIR));
        const QImage shot = d.grab().toImage();
        QVERIFY(shot.save(QV_REVIEW_DIR "/FrmSelDir.png"));
        // Every control is drawn: none is a blank patch of the window's background.
        for (QWidget* w : d.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w->isVisible()) QVERIFY2(DrawsSomething(shot, w->geometry()), qPrintable(w->objectName()));
        // Each direct child, visible or hidden, must lie wholly inside the window.
        for (QWidget* w : d.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            QVERIFY2(d.rect().contains(w->geometry()), qPrintable(w->objectName()));
    }

    // A copy that cannot be made adds nothing: the list never names a missing file.
    void failedCopyAddsNothing() {
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        seed();
        login();
        FrmNew& f = openNew();
        modal.onShow<FrmSelDir>([](FrmSelDir& d) { d.CmdDir_Click(); });
        // No sourceFile call creates this path, so the copy after Yes fails and the failure
        // message is expected.
        dlg.answerOpen(fx.home + "/outside/gone.jpg", 1);
        dlg.answer(Dlg::vbYes, AskCopy);
        dlg.expect("Media Not Copied ! Nothing Has Been Added.");
        f.CmdAddNew_Click();
        QCOMPARE(f.LstImej->ListCount(), 0);
        QCOMPARE(ModHeader::NewMediaCount, 0);
    }

    // Leaving the window discards the pending records; the next opening starts empty.
    void reopeningStartsEmpty() {
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        seed();
        login();
        FrmNew& f = openNew();
        pick(f, dlg, modal, sourceFile(fx, "a.jpg"));
        // Unload returning true means the window could be left while a media was pending.
        QVERIFY(Unload<FrmNew>());
        QCOMPARE(int(ModHeader::NewMediaList.size()) - 1, 1);   // the empty element 1 the window leaves
        FrmNew& g = openNew();
        // Opening again resets the count and shrinks the list back to just slot 0.
        QCOMPARE(ModHeader::NewMediaCount, 0);
        QCOMPARE(int(ModHeader::NewMediaList.size()), 1);
        QCOMPARE(g.LstImej->ListCount(), 0);
    }
};

QTEST_MAIN(PendingMediaTest)
#include "PendingMedia_test.moc"
