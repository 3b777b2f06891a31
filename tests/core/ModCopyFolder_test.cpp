#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "Fixture.h"
#include "core/FrmLoad.h"
#include "core/ModCopyFolder.h"
#include "core/ModHeader.h"

class ModCopyFolderTest : public QObject {
    Q_OBJECT
private slots:
    void makeEmptiesWhatAnEarlierRunLeft() {
        Fixture fx(false);
        writeFile(ModHeader::TempDir + "old.jpg", "left over");
        writeFile(ModHeader::TempDir + "sub/deeper.txt", "left over");
        QVERIFY(ModCopyFolder::MakeTempFolder());
        QVERIFY(QDir(ModHeader::TempFolder).exists());
        QCOMPARE(QDir(ModHeader::TempFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(QFileInfo(ModHeader::TempFolder).permissions() & 0x0077, QFile::Permissions());
    }

    void deleteRemovesFolderAndToleratesMissing() {
        Fixture fx(false);
        QVERIFY(ModCopyFolder::MakeTempFolder());
        writeFile(ModHeader::TempDir + "x.bin", "x");
        ModCopyFolder::DelTempFolder();
        QVERIFY(!QFileInfo::exists(ModHeader::TempFolder));
        ModCopyFolder::DelTempFolder();   // nothing there: still nothing, no error
        QVERIFY(!QFileInfo::exists(ModHeader::TempFolder));
    }

    void plainFileNamedTempStopsWithoutLooping() {
        Fixture fx(false);
        writeFile(ModHeader::TempFolder, "not a folder");
        QVERIFY(!ModCopyFolder::MakeTempFolder());
        ModCopyFolder::DelTempFolder();
        QCOMPARE(readFile(ModHeader::TempFolder), QByteArray("not a folder"));
    }

    void pleaseWaitTextDoesNotCarryOver() {
        Fixture fx(false);
        FrmLoad::shownTexts.clear();
        Form<FrmLoad>().Label1->setText("Deleting Category. Please Wait...");
        FrmLoad::Display();
        FrmLoad::Display();
        QCOMPARE(FrmLoad::shownTexts,
                 (QStringList{"Deleting Category. Please Wait...", "Data Retrieval. Please Wait...."}));
        QVERIFY(!IsLoaded<FrmLoad>());
        QCOMPARE(Form<FrmLoad>().Timer2->interval(), 500);
        QCOMPARE(Form<FrmLoad>().Timer1->interval(), 100);
    }
};

QTEST_MAIN(ModCopyFolderTest)
#include "ModCopyFolder_test.moc"
