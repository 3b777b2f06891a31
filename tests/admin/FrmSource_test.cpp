/*
 * Tests the document-type window (FrmSource) against a seeded database, driving it through its
 * menus the way a user would. Each test builds a fresh Fixture, seeds two types, opens the form
 * under a chosen user level and checks the stored TabSource rows, the form's boxes and lists, the
 * expected dialog and the error-log tags. Clock::SetFixed pins the time so a new type's key can be
 * predicted. The final tests open the window from the entry window and save a screenshot for
 * review.
 */
#include <QComboBox>
#include <QDir>
#include <QTest>

#include "Fixture.h"
#include "Records.h"
#include "TestDialogs.h"
#include "TestModal.h"
#include "admin/FrmSource.h"
#include "core/ModHeader.h"
#include "entry/FrmNew.h"
#include "platform/system/Clock.h"

namespace {

// Expected dialog texts, matched by TestDialogs::expect before each triggered action.
const QString Saved = "Data Saved !";
const QString Updated = "Data Updated !";
const QString Deleted = "Data Deleted !";
const QString NotSaved = "Data Not Saved ! Please Try Again !";
const QString NotUpdated = "Data Not Updated ! Please Try Again !";
const QString NotDeleted = "Data Not Deleted ! Please Try Again !";
const QString InsertData = "Please Insert Data !";
const QString InUse = "Data Being Used by Other Modules. Operation Denied !";
const QString NoType = "Please Select A Document Type From The List !";
const QString NoPermission = "No Permission Granted !";

// Only the time of day reaches a new key: "letter" saved at 14:03:09 becomes 'l_14-03-09'.
// aClashingKeyIsAFailure shows the date adds nothing to the key.
const QDateTime SaveTime(QDate(2007, 9, 5), QTime(14, 3, 9));

// Reads logged error tags in insertion order, so a test can compare the exact sequence of
// failures.
QStringList errorTags() {
    QStringList tags;
    for (const Db::Row& r : sqlRows("SELECT SubName FROM TabErrLog ORDER BY rowid")) tags << r.text("SubName");
    return tags;
}

// Snapshots every type as "id|name|desc", ordered by key. The NULL description of NOTICE comes out
// empty, as in "N_09-00-01|NOTICE|".
QStringList allTypes() {
    QStringList out;
    for (const Db::Row& r : sqlRows("SELECT SourceId, Source, tDesc FROM TabSource ORDER BY SourceId"))
        out << r.text("SourceId") + "|" + r.text("Source") + "|" + r.text("tDesc");
    return out;
}

// MEMO is in use by one document; NOTICE by none.
void seed() {
    // NOTICE's NULL description lets tests check that an empty description clears the box.
    sql("INSERT INTO TabSource (SourceId, Source, tDesc) VALUES ('M_09-00-00', 'MEMO', 'INTERNAL MEMOS'), "
        "('N_09-00-01', 'NOTICE', NULL)");
    sql("INSERT INTO TabMain (SerialNo, SourceId) VALUES ('D1', 'M_09-00-00')");
}

// Sets the level before the form is built. The default "2" may save, update and delete, as
// rightsOfTheLevels shows.
FrmSource& open(const QString& level = "2") {
    ModHeader::UserLevel = level;
    return Form<FrmSource>();
}

void pick(FrmSource& f, const QString& name) {
    // A name missing from the list gives -1, which fails the check with that name as the message.
    const int i = f.CmbType->FindEntry(name);
    QVERIFY2(i >= 0, qPrintable(name));
    f.CmbType->widget()->setCurrentIndex(i);   // as a user's pick arrives
}

// Opening a bar menu is the event the window acts on.
void openMenu(QMenu* m) { emit m->aboutToShow(); }

}  // namespace

class FrmSourceTest : public QObject {
    Q_OBJECT
private slots:
    // On opening, the name combo and the hidden key list are filled in parallel, with nothing
    // selected and both boxes empty.
    void openingListsTypesWithNothingPicked() {
        Fixture fx;
        seed();
        FrmSource& f = open();
        QCOMPARE(f.windowTitle(), QString("Documents Source"));
        QCOMPARE(f.CmbType->ListCount(), 2);
        QCOMPARE(f.CmbType->List(0), QString("MEMO"));
        QCOMPARE(f.LstId->List(1), QString("N_09-00-01"));
        QCOMPARE(f.CmbType->ListIndex(), -1);
        QCOMPARE(f.LstId->ListIndex(), -1);
        QCOMPARE(f.CmbType->Text(), QString());
        QCOMPARE(f.TxtDesc->text(), QString());
        // Only the combo shows at first; the free-text name box and the key list stay hidden.
        QVERIFY(!f.CmbType->isHidden() && f.TxtType->isHidden() && f.LstId->isHidden());
        QVERIFY(f.MnuSave->isEnabled() && f.MnuUpdate->isEnabled() && f.MnuHapus->isEnabled());
    }

    // mnuData swaps in the free-text name box and focuses it; MnuMani swaps back to the combo and
    // keeps the picked name.
    void menusShowTheirField() {
        Fixture fx;
        seed();
        FrmSource& f = open();
        pick(f, "MEMO");
        QCOMPARE(f.TxtDesc->text(), QString("INTERNAL MEMOS"));
        openMenu(f.mnuData);
        QVERIFY(!f.TxtType->isHidden() && f.CmbType->isHidden());
        QCOMPARE(f.focusWidget(), static_cast<QWidget*>(f.TxtType));
        QCOMPARE(f.TxtDesc->text(), QString("INTERNAL MEMOS"));   // nothing is emptied
        openMenu(f.MnuMani);
        QVERIFY(f.TxtType->isHidden() && !f.CmbType->isHidden());
        QVERIFY(f.CmbType->isAncestorOf(f.focusWidget()));
        QCOMPARE(f.CmbType->Text(), QString("MEMO"));
        // A type with no description shows an empty box, not the last one's.
        pick(f, "NOTICE");
        QCOMPARE(f.TxtDesc->text(), QString());
        QVERIFY(errorTags().isEmpty());
    }

    // Uses real mouse clicks on the bar items to show that a click opens the menu and the form
    // reacts to it.
    void clickingTheBarOpensAMenuAndActs() {
        Fixture fx;
        seed();
        FrmSource& f = open();
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QTest::mouseClick(f.MenuBar, Qt::LeftButton, {}, f.MenuBar->actionGeometry(f.mnuData->menuAction()).center());
        // The popup opens through the event loop, so the check is retried until it shows.
        QTRY_VERIFY(f.mnuData->isVisible());
        QVERIFY(!f.TxtType->isHidden() && f.CmbType->isHidden());
        // Closes the open popup so the next click reaches the bar.
        f.mnuData->hide();
        QTest::mouseClick(f.MenuBar, Qt::LeftButton, {}, f.MenuBar->actionGeometry(f.MnuMani->menuAction()).center());
        QTRY_VERIFY(f.MnuMani->isVisible());
        QVERIFY(f.TxtType->isHidden() && !f.CmbType->isHidden());
        f.MnuMani->hide();
    }

    void saveStoresTheType() {
        Fixture fx;
        seed();
        // Fixing the clock makes the new key predictable.
        Clock::SetFixed(SaveTime);
        TestDialogs dlg;
        FrmSource& f = open();
        openMenu(f.mnuData);
        f.TxtType->setText("letter");
        f.TxtDesc->setText("official letters");
        dlg.expect(Saved);
        f.MnuSave->trigger();
        // "letter" at 14:03:09 gives key 'l_14-03-09'. The key's first letter stays lower case,
        // while the name and description are stored upper case.
        const Db::Rows rows = sqlRows("SELECT SourceId, Source, tDesc FROM TabSource WHERE SourceId = 'l_14-03-09'");
        QCOMPARE(int(rows.size()), 1);
        QCOMPARE(rows.front().text("SourceId"), QString("l_14-03-09"));
        QCOMPARE(rows.front().text("Source"), QString("LETTER"));
        QCOMPARE(rows.front().text("tDesc"), QString("OFFICIAL LETTERS"));
        // "LETTER" sorts before "MEMO", so it takes index 0 in both lists, which stay
        // index-aligned.
        QCOMPARE(f.CmbType->List(0), QString("LETTER"));
        QCOMPARE(f.LstId->List(0), QString("l_14-03-09"));
        QCOMPARE(f.TxtType->text(), QString());
        QCOMPARE(f.TxtDesc->text(), QString());
        QVERIFY(!f.TxtType->isHidden());   // the name box stays for the next type
        // Masks the style down to the bits compared with Dlg::vbInformation.
        QCOMPARE(dlg.shown.last().style & 0x70, int(Dlg::vbInformation));
    }

    // An empty name, an empty description or both must all give InsertData.
    void saveNeedsBothTexts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("desc");
        QTest::newRow("no name") << "" << "official letters";
        QTest::newRow("no description") << "letter" << "";
        QTest::newRow("neither") << "" << "";
    }
    void saveNeedsBothTexts() {
        QFETCH(QString, name);
        QFETCH(QString, desc);
        Fixture fx;
        seed();
        TestDialogs dlg;
        FrmSource& f = open();
        openMenu(f.mnuData);
        f.TxtType->setText(name);
        f.TxtDesc->setText(desc);
        // Snapshot taken before the save, so any stored change would show up in the comparison.
        const QStringList stored = allTypes();
        dlg.expect(InsertData);
        f.MnuSave->trigger();
        QCOMPARE(allTypes(), stored);
        QCOMPARE(f.TxtType->text(), name);
        QCOMPARE(f.TxtDesc->text(), desc);
    }

    void aClashingKeyIsAFailure_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("same letter, same second, another day") << "lemon";
        QTest::newRow("same letter in another case") << "Lemon";
    }
    void aClashingKeyIsAFailure() {
        QFETCH(QString, name);
        Fixture fx;
        seed();
        sql("INSERT INTO TabSource (SourceId, Source, tDesc) VALUES ('l_14-03-09', 'LETTER', 'OLD')");
        // Forty days later at the same time of day, the new key would again be 'l_14-03-09'.
        Clock::SetFixed(SaveTime.addDays(40));
        TestDialogs dlg;
        FrmSource& f = open();
        openMenu(f.mnuData);
        f.TxtType->setText(name);
        f.TxtDesc->setText("citrus");
        const QStringList stored = allTypes();
        dlg.expect(NotSaved);
        f.MnuSave->trigger();
        QCOMPARE(allTypes(), stored);
        QCOMPARE(f.TxtType->text(), name);
        QCOMPARE(f.TxtDesc->text(), QString("citrus"));
        // The clash is logged exactly once, under the save routine's tag.
        QCOMPARE(errorTags(), QStringList{"Save: FrmSource"});
    }

    // The description shown for the picked MEMO survives the switch to mnuData and is saved with
    // the new name.
    void newDataKeepsTheDescriptionShown() {
        Fixture fx;
        seed();
        Clock::SetFixed(SaveTime);
        TestDialogs dlg;
        FrmSource& f = open();
        pick(f, "MEMO");
        openMenu(f.mnuData);
        f.TxtType->setText("circular");
        dlg.expect(Saved);
        f.MnuSave->trigger();
        QCOMPARE(sqlValue("SELECT tDesc FROM TabSource WHERE Source = 'CIRCULAR'").toString(), QString("INTERNAL MEMOS"));
        QCOMPARE(f.LstId->ListIndex(), -1);
    }

    // Unlike a save, an update stores the name and description as typed, without upper-casing
    // them.
    void updateStoresTextsAsTyped() {
        Fixture fx;
        seed();
        TestDialogs dlg;
        FrmSource& f = open();
        openMenu(f.MnuMani);
        pick(f, "MEMO");
        f.CmbType->widget()->setEditText("Memo");
        f.TxtDesc->setText("Internal Memos, All Branches");
        dlg.expect(Updated);
        f.MnuUpdate->trigger();
        // Only the edited row changes; NOTICE keeps its empty description.
        QCOMPARE(allTypes(), (QStringList{"M_09-00-00|Memo|Internal Memos, All Branches", "N_09-00-01|NOTICE|"}));
        // After a successful update both boxes are emptied, the selection is dropped and the list
        // reloads with the new name.
        QCOMPARE(f.CmbType->Text(), QString());
        QCOMPARE(f.TxtDesc->text(), QString());
        QCOMPARE(f.LstId->ListIndex(), -1);
        QCOMPARE(f.CmbType->List(0), QString("Memo"));
    }

    // Checks the type guard from three starting states: after opening, after a save and after an
    // update, each of which ends with no key selected.
    void updateAndDeleteNeedATypeShown_data() {
        QTest::addColumn<QString>("before");
        QTest::newRow("after opening") << "open";
        QTest::newRow("after a save") << "save";
        QTest::newRow("after an update") << "update";
    }
    // Typing "MEMO" without picking it selects no key, so both update and delete must stop with
    // NoType.
    void updateAndDeleteNeedATypeShown() {
        QFETCH(QString, before);
        Fixture fx;
        seed();
        // A document with no type: an empty key must not find it.
        sql("INSERT INTO TabMain (SerialNo, SourceId) VALUES ('D2', '')");
        TestDialogs dlg;
        FrmSource& f = open();
        // Each of these paths also leaves the key list unselected, as saveStoresTheType and
        // updateStoresTextsAsTyped show.
        if (before == "save") {
            openMenu(f.mnuData);
            f.TxtType->setText("letter");
            f.TxtDesc->setText("letters");
            dlg.expect(Saved);
            f.MnuSave->trigger();
        } else if (before == "update") {
            pick(f, "NOTICE");
            dlg.expect(Updated);
            f.MnuUpdate->trigger();
        }
        openMenu(f.MnuMani);
        f.CmbType->widget()->setEditText("MEMO");
        f.TxtDesc->setText("changed");
        const QStringList stored = allTypes();
        dlg.expect(NoType);
        f.MnuUpdate->trigger();
        dlg.expect(NoType);
        f.MnuHapus->trigger();
        QCOMPARE(allTypes(), stored);
        QCOMPARE(f.TxtDesc->text(), QString("changed"));
        QVERIFY(errorTags().isEmpty());
    }

    // Each row names the type to delete, optional SQL text to fail on, the dialog, whether the row
    // goes, and the tags to log.
    void deleting_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("gone");
        QTest::addColumn<QStringList>("tags");
        QTest::newRow("in use") << "MEMO" << "" << InUse << false << QStringList();
        QTest::newRow("unused") << "NOTICE" << "" << Deleted << true << QStringList();
        // A failing dependency check is logged under ChkDependency and stops the delete.
        QTest::newRow("check fails") << "NOTICE" << "FROM TabMain" << NotDeleted << false
                                     << QStringList{"ChkDependency: FrmSource"};
        QTest::newRow("delete fails") << "NOTICE" << "DELETE FROM TabSource" << NotDeleted << false
                                      << QStringList{"DeleteData: FrmSource"};
        // A failing COMMIT leaves the NOTICE row in place, so the delete is not kept.
        QTest::newRow("commit fails") << "NOTICE" << "COMMIT" << NotDeleted << false
                                      << QStringList{"DeleteData: FrmSource"};
    }
    void deleting() {
        QFETCH(QString, type);
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(bool, gone);
        QFETCH(QStringList, tags);
        Fixture fx;
        seed();
        TestDialogs dlg;
        FrmSource& f = open();
        openMenu(f.MnuMani);
        pick(f, type);
        const QString desc = f.TxtDesc->text();
        const int picked = f.LstId->ListIndex();
        // Arms the injected fault only for the failure rows; the "in use" and "unused" rows run
        // clean.
        if (!fault.isEmpty()) Db::InjectFault({0, fault, 10, "disk I/O error"});
        dlg.expect(message);
        f.MnuHapus->trigger();
        // Cleared before the checks so the test's own queries are not hit by the fault.
        Db::ClearFault();
        QCOMPARE(sqlValue("SELECT COUNT(*) FROM TabSource WHERE Source = ?", {type}).toInt(), gone ? 0 : 1);
        // Deleting a type never touches documents; D1 remains.
        QCOMPARE(sqlCount("TabMain"), 1);
        QCOMPARE(errorTags(), tags);
        // On success the list shrinks to one entry and the selection clears. On any refusal or
        // failure the shown name, description and picked index are kept.
        if (gone) {
            QCOMPARE(f.CmbType->ListCount(), 1);
            QCOMPARE(f.LstId->ListIndex(), -1);
        } else {
            QCOMPARE(f.CmbType->Text(), type);
            QCOMPARE(f.TxtDesc->text(), desc);
            QCOMPARE(f.LstId->ListIndex(), picked);
        }
    }

    // An update fails both on a write error and when the picked row has vanished, though no
    // statement errors in the second case.
    void aFailedUpdateKeepsEverything_data() {
        QTest::addColumn<bool>("deletedMeanwhile");
        QTest::newRow("write fails") << false;
        QTest::newRow("type deleted meanwhile") << true;
    }
    void aFailedUpdateKeepsEverything() {
        QFETCH(bool, deletedMeanwhile);
        Fixture fx;
        seed();
        TestDialogs dlg;
        FrmSource& f = open();
        pick(f, "NOTICE");
        f.CmbType->widget()->setEditText("Notices");
        f.TxtDesc->setText("Public notices");
        // The row is removed after picking, so the form still holds its key.
        if (deletedMeanwhile)
            sql("DELETE FROM TabSource WHERE Source = 'NOTICE'");
        else
            Db::InjectFault({0, "UPDATE TabSource", 10, "disk I/O error"});
        // The snapshot is taken after the deletion, so it reflects the table as it stands before
        // the update.
        const QStringList stored = allTypes();
        dlg.expect(NotUpdated);
        f.MnuUpdate->trigger();
        Db::ClearFault();
        QCOMPARE(allTypes(), stored);
        QCOMPARE(f.CmbType->Text(), QString("Notices"));
        QCOMPARE(f.TxtDesc->text(), QString("Public notices"));
        // NOTICE was picked at index 1, and that pick survives the failure.
        QCOMPARE(f.LstId->ListIndex(), 1);
        QCOMPARE(errorTags(), QStringList{"UpdateData: FrmSource"});
    }

    // Levels "1" and "2" may act; "3" and an unrecognized "9" are refused.
    void rightsOfTheLevels_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("administrator") << "1" << true;
        QTest::newRow("moderator") << "2" << true;
        QTest::newRow("end user") << "3" << false;
        QTest::newRow("unknown") << "9" << false;
    }
    void rightsOfTheLevels() {
        QFETCH(QString, level);
        QFETCH(bool, allowed);
        Fixture fx;
        seed();
        Clock::SetFixed(SaveTime);
        TestDialogs dlg;
        FrmSource& f = open(level);
        openMenu(f.mnuData);
        f.TxtType->setText("letter");
        f.TxtDesc->setText("letters");
        dlg.expect(allowed ? Saved : NoPermission);
        f.MnuSave->trigger();
        openMenu(f.MnuMani);
        pick(f, "MEMO");
        f.TxtDesc->setText("changed");
        dlg.expect(allowed ? Updated : NoPermission);
        f.MnuUpdate->trigger();
        // The update cleared the selection, so NOTICE must be picked again before deleting.
        pick(f, "NOTICE");
        dlg.expect(allowed ? Deleted : NoPermission);
        f.MnuHapus->trigger();
        // When allowed, LETTER is added upper case, MEMO keeps "changed" as typed and NOTICE is
        // gone. When refused, the seed is untouched.
        const QStringList after = allowed ? QStringList{"l_14-03-09|LETTER|LETTERS", "M_09-00-00|MEMO|changed"}
                                          : QStringList{"M_09-00-00|MEMO|INTERNAL MEMOS", "N_09-00-01|NOTICE|"};
        QCOMPARE(allTypes(), after);
    }

    // ---------------------------------------------------------------- from the entry window

    void entryWindowListsATypeAddedHere() {
        // Opens the entry window, whose source button shows FrmSource modally. The callback runs
        // while the modal form is shown.
        Fixture fx;
        seed();
        // Row for node C01, which ModHeader::CurNodeKey points at below.
        sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES ('C01', 'LETTERS', 0, 'X')");
        Clock::SetFixed(SaveTime);
        TestDialogs dlg;
        TestModal modal;
        ModHeader::UserLevel = "2";
        ModHeader::CurNodeKey = "C01";
        ModHeader::AddMediaMode = false;
        FrmNew& entry = Form<FrmNew>();
        QCOMPARE(entry.CmbSource->ListCount(), 2);
        modal.onShow<FrmSource>([&](FrmSource& f) {
            QCOMPARE(f.CmbType->ListCount(), 2);
            openMenu(f.mnuData);
            f.TxtType->setText("letter");
            f.TxtDesc->setText("official letters");
            dlg.expect(Saved);
            f.MnuSave->trigger();
            f.close();
        });
        entry.CmdSource->click();
        QCOMPARE(modal.shownWindows, QStringList{"FrmSource"});
        // Closing the modal form unloads it, and the entry window then reloads its source list.
        QVERIFY(!IsLoaded<FrmSource>());
        QCOMPARE(entry.CmbSource->ListCount(), 3);
        // The new type sorts first, and its key is at the same index in the entry window's hidden
        // key list.
        QCOMPARE(entry.CmbSource->List(0), QString("LETTER"));
        QCOMPARE(entry.LstSourceId->List(0), QString("l_14-03-09"));
    }

    // ---------------------------------------------------------------- looks

    void renderForReview() {
        Fixture fx;
        seed();
        FrmSource& f = open();
        pick(f, "MEMO");
        f.show();
        // Makes sure the review folder exists before the screenshot is written to it.
        QVERIFY(QDir().mkpath(QV_REVIEW_DIR));
        const QImage shot = f.grab().toImage();
        QVERIFY(shot.save(QV_REVIEW_DIR "/FrmSource.png"));
        // The light-blue face inside the drawn rectangle, left of the labels.
        const QPoint face = f.Client->mapTo(&f, QPoint(12, 12));
        // Samples a point inside Client near its top-left corner.
        QCOMPARE(shot.pixelColor(face), QColor(189, 221, 242));
        // Each visible direct child of Client must lie wholly inside it; a failure names the
        // child.
        for (QWidget* w : f.Client->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w->isVisible()) QVERIFY2(f.Client->rect().contains(w->geometry()), qPrintable(w->objectName()));
    }
};

// Builds the test application and runs each private slot, feeding each _data slot's rows to its
// test.
QTEST_MAIN(FrmSourceTest)
#include "FrmSource_test.moc"
