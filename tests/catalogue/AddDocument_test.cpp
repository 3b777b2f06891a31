/*
 * Tests the catalogue window's Add Document command. The command opens the entry window in
 * new-document mode only for levels "1" and "2", and fills the window's path from the selected
 * category. A save there adds the document row and tree node and raises the total. With the root
 * selected the path stays empty and the save is refused. A database locked by another session is
 * reported once, after one short wait, and logged.
 */
#include <QTest>

#include "Fixture.h"
#include "Records.h"
#include "TestDialogs.h"
#include "TestModal.h"
#include "catalogue/FrmMainData.h"
#include "core/ModHeader.h"
#include "core/ModErrLog.h"
#include "entry/FrmNew.h"
#include "platform/db/Db.h"

namespace {

void seed() {
    sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES ('C01', 'Letters', 0, 'X'), "
        "('C0102', 'INCOMING', 0, 'X'), ('C010201', 'urgent', 0, 'X')");
    sql("INSERT INTO TabSource (SourceId, Source, tDesc) VALUES ('L_09-00-00', 'LETTER', '')");
}

}  // namespace

class AddDocumentTest : public QObject {
    Q_OBJECT
private slots:
    void opensTheEntryWindowForModerators_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("administrator") << "1" << true;
        QTest::newRow("moderator") << "2" << true;
        QTest::newRow("end user") << "3" << false;
        // "2 " with a trailing space is refused, so levels are matched exactly, not trimmed.
        QTest::newRow("unknown level") << "2 " << false;
    }
    void opensTheEntryWindowForModerators() {
        QFETCH(QString, level);
        QFETCH(bool, allowed);
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        seed();
        ModHeader::UserLevel = level;
        ModHeader::UserSysId = "MO01-02-2409";
        FrmMainData& m = Form<FrmMainData>();
        // The command uses ModHeader::CurNodeKey rather than a tree click, so setting it directly
        // chooses the category.
        ModHeader::CurNodeKey = "C010201";
        // A mode left over from an add-media opening must not reach this one.
        ModHeader::AddMediaMode = true;

        bool sawWindow = false;
        if (allowed) {
            // Runs while the entry window is shown modally. It fills the reference, the number and
            // the source before saving, so the save has what it needs.
            modal.onShow<FrmNew>([&](FrmNew& f) {
                sawWindow = true;
                QVERIFY(ModHeader::AddDocMode);
                QVERIFY(!ModHeader::AddMediaMode);
                QCOMPARE(f.CmbType->text(), QString("Letters\\INCOMING\\urgent\\"));
                QVERIFY(f.OptAuto->isChecked());   // loaded in new-document mode
                f.TxtNoRuj->setText("ref");
                f.TxtBil->setText("1");
                f.CmbSource->setListIndex(0);
                f.CmdSave_Click();
            });
            dlg.expect("Data Saved !");
        } else {
            dlg.expect("Request Denied !");
        }
        m.MnuAddFail->trigger();

        QCOMPARE(sawWindow, allowed);
        QVERIFY(!ModHeader::AddDocMode);
        QVERIFY(!IsLoaded<FrmNew>());
        QCOMPARE(sqlCount("TabMain"), allowed ? 1 : 0);
        // The new node's key is the category key followed by the 8-digit index, "C010201" +
        // "00000001".
        QCOMPARE(bool(m.TreeView->Nodes("C01020100000001")), allowed);
        QCOMPARE(m.Bar->Panels(2).text(), QString("Total Document : %1").arg(allowed ? 1 : 0));
    }

    // With the root selected the path stays empty, so the save asks for the category.
    void rootGivesAnEmptyCategory() {
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        seed();
        ModHeader::UserLevel = "1";
        FrmMainData& m = Form<FrmMainData>();
        ModHeader::CurNodeKey = "R";
        modal.onShow<FrmNew>([&](FrmNew& f) {
            QCOMPARE(f.CmbType->text(), QString());
            f.TxtNoRuj->setText("ref");
            f.TxtBil->setText("1");
            f.CmbSource->setListIndex(0);
            f.CmdSave_Click();
            // The refused save leaves the window open, so it is unloaded here to let the modal
            // call return.
            f.UnloadMe();
        });
        dlg.expect("Data Incomplete !");
        m.MnuAddFail_Click();
        QCOMPARE(sqlCount("TabMain"), 0);
    }

    // Another workstation holding the archive: the path's first read waits once and says why; the
    // window is not opened to wait as long again for its type list.
    void aHeldArchiveIsSaidAfterOneWait() {
        SQLITE_ONLY("a reader waits for a writer's lock on the file only");
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        seed();
        ModHeader::UserLevel = "1";
        FrmMainData& m = Form<FrmMainData>();
        ModHeader::CurNodeKey = "C010201";
        // No window is expected: showing one would fail the test.
        {
            Db::Session other;
            // Another session holds an exclusive lock, so the window's first read of the path has
            // to wait on it.
            QVERIFY(other.exec("BEGIN EXCLUSIVE"));
            // A 300 ms busy timeout keeps the wait short and is named in the expected text. The
            // timeout is restored to 5000 before the lock is released.
            Db::SetBusyTimeout(300);
            dlg.expect("The category's path could not be read: " + Db::BusyText(300) +
                       " (database is locked) Please try again.");
            m.MnuAddFail_Click();
            Db::SetBusyTimeout(5000);
            other.exec("ROLLBACK");
        }
        // A single message shows there was one wait and no second one for the type list.
        QCOMPARE(dlg.messages().size(), 1);
        QVERIFY(!IsLoaded<FrmNew>());
        QVERIFY(!ModHeader::AddDocMode);
        // Once the lock is gone, WriteHeldRows stores the held error rows, and exactly one row
        // records the failed read.
        ModErrLog::WriteHeldRows();
        QCOMPARE(sqlRows("SELECT SubName FROM TabErrLog").size(), 1);
    }
};

QTEST_MAIN(AddDocumentTest)
#include "AddDocument_test.moc"
