#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "Fixture.h"
#include "TestDialogs.h"
#include "catalogue/FrmDir.h"
#include "core/ModHeader.h"
#include "platform/system/Twips.h"

namespace {

const QString Existed = "Folder Existed ! Set a new name.";

// The chooser as Save All Media opens it, moved to folder (a folder of the start volume "/").
FrmDir& opened(const QString& folder = QString()) {
    FrmDir& d = Form<FrmDir>();
    if (!folder.isEmpty()) d.dirList->setPath("/", folder);
    return d;
}

}  // namespace

class FrmDirTest : public QObject {
    Q_OBJECT
private slots:
    // It opens on "/" with the path box showing it, the box ticked, and no answer yet; closed
    // with its close box it answers "".
    void loadAndClose() {
        Fixture fx;
        ModHeader::SaveAllDir = "left over";
        FrmDir& d = Form<FrmDir>();
        QCOMPARE(d.windowTitle(), QString("Save All Media"));
        QCOMPARE(d.Label1->text(), QString("Please Choose Location to Store All Media"));
        QCOMPARE(ModHeader::SaveAllDir, QString());
        QCOMPARE(d.drvList->Text(), QString("/"));
        QCOMPARE(d.dirList->Path(), QString("/"));
        QCOMPARE(d.txtPath->text(), QString("/"));
        QVERIFY(d.txtPath->isReadOnly());
        QVERIFY(d.chkSubDirInc->isChecked());
        QCOMPARE(d.LastDrive, QString("/"));
        d.close();
        QVERIFY(!IsLoaded<FrmDir>());
        QCOMPARE(ModHeader::SaveAllDir, QString());
    }

    // Save hands the path back and closes; with an empty path it says so and stays open.
    void save() {
        Fixture fx;
        TestDialogs dialogs;
        QTemporaryDir dir;
        FrmDir& d = opened(dir.path());
        QCOMPARE(d.txtPath->text(), dir.path());
        d.txtPath->clear();
        dialogs.expect("Please Select Location for Saved Documents !");
        d.CmdSimpan->click();
        QCOMPARE(dialogs.shown.last().style, Dlg::vbOKOnly | Dlg::vbCritical);
        QVERIFY(IsLoaded<FrmDir>());
        QCOMPARE(ModHeader::SaveAllDir, QString());

        d.dirList->setPath("/", "/");
        d.dirList->setPath("/", dir.path());
        d.CmdSimpan->click();
        QVERIFY(!IsLoaded<FrmDir>());
        QCOMPARE(ModHeader::SaveAllDir, dir.path());
    }

    // New Folder makes the folder under the path shown (one separator, also after "/") and shows
    // its path; an existing name, or one that cannot be made, says so and leaves the path exactly
    // as it was; a blank or cancelled name does nothing.
    void newFolder_data() {
        QTest::addColumn<bool>("atRoot");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");   // "" when made
        QTest::newRow("made") << false << "Scans" << "";
        QTest::newRow("made, blanks kept") << false << " Old Scans " << "";
        QTest::newRow("exists") << false << "There" << Existed;
        QTest::newRow("exists at /") << true << "tmp" << Existed;
        QTest::newRow("parent missing") << false << "a/b" << "Folder Not Created !";
        QTest::newRow("parent missing at /") << true << "no-such-folder-qv/b" << "Folder Not Created !";
        QTest::newRow("blank") << false << "   " << "-";
        QTest::newRow("cancelled") << false << "" << "-";
    }
    void newFolder() {
        QFETCH(bool, atRoot);
        QFETCH(QString, name);
        QFETCH(QString, message);
        Fixture fx;
        TestDialogs dialogs;
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("There"));
        FrmDir& d = opened(atRoot ? QString() : dir.path());
        const QString before = d.txtPath->text();
        const QString parent = atRoot ? QString() : dir.path();
        const QString target = parent + "/" + name;

        dialogs.answerInput(name, !name.isEmpty());
        if (message.size() > 1) dialogs.answer(Dlg::vbOK);
        d.CmdNew->click();
        QCOMPARE(dialogs.shown.first().prompt, QString("New Folder Name"));
        QCOMPARE(dialogs.shown.first().title, QString("Quorvane"));

        if (message == "-") {
            QCOMPARE(dialogs.shown.size(), 1);
            QCOMPARE(d.txtPath->text(), before);
        } else if (message.isEmpty()) {
            QCOMPARE(dialogs.shown.size(), 1);
            QCOMPARE(d.txtPath->text(), target);
            QVERIFY(QFileInfo(target).isDir());
            // the folder list still shows the folder it showed
            QCOMPARE(d.dirList->Path(), before);
        } else {
            QVERIFY2(dialogs.messages().first().startsWith(message), qPrintable(dialogs.messages().first()));
            QCOMPARE(d.txtPath->text(), before);
            if (message == Existed) QCOMPARE(dialogs.shown.last().style, int(Dlg::vbOKOnly));
            else QVERIFY(dialogs.messages().first().contains("No such file or directory"));
        }
        QCOMPARE(ModHeader::NewFolderName, name);
    }

    // A volume that cannot be read: "Drive is unavailable" titled "Error", and the list, the
    // folders and the path go back to the last volume that could be.
    void unreadableVolume() {
        Fixture fx;
        TestDialogs dialogs;
        QTemporaryDir volume;
        FrmDir& d = opened();
        d.drvList->AddItem(volume.path());
        d.drvList->AddItem("/no/such/volume");
        d.drvList->setText(volume.path());
        QCOMPARE(d.txtPath->text(), volume.path());
        QCOMPARE(d.LastDrive, volume.path());

        dialogs.expect("Drive is unavailable");
        d.drvList->setText("/no/such/volume");
        QCOMPARE(dialogs.shown.last().title, QString("Error"));
        QCOMPARE(dialogs.shown.last().style, int(Dlg::vbOKOnly));
        QCOMPARE(d.drvList->Text(), volume.path());
        QCOMPARE(d.dirList->Path(), volume.path());
        QCOMPARE(d.txtPath->text(), volume.path());
        QCOMPARE(d.LastDrive, volume.path());
    }

    // The window for review; its path box shows the path in the box's white.
    void render() {
        Fixture fx;
        QTemporaryDir dir;
        FrmDir& d = opened(dir.path());
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        const QImage shot = d.grab().toImage();
        QVERIFY(shot.save(QString(QV_REVIEW_DIR) + "/FrmDir.png"));
        QCOMPARE(shot.size(), QSize(Twips::toPixels(4815), Twips::toPixels(5415)));
        const QRect box = d.txtPath->geometry();
        QCOMPARE(shot.pixelColor(box.right() - 4, box.center().y()), d.txtPath->palette().color(QPalette::Base));
        QVERIFY(shot.pixelColor(box.right() - 4, box.center().y()) != d.palette().color(QPalette::Window));
        QVERIFY(d.Volumes().contains("/"));
    }
};

QTEST_MAIN(FrmDirTest)
#include "FrmDir_test.moc"
