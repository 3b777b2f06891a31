#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "Fixture.h"
#include "Records.h"
#include "TestDialogs.h"
#include "TestModal.h"
#include "TestPopup.h"
#include "assets/Pictures.h"
#include "catalogue/FrmMainData.h"
#include "catalogue/ModTV.h"
#include "core/FrmLoad.h"
#include "core/ModHeader.h"
#include "entry/FrmNew.h"
#include "platform/db/Db.h"

namespace {

const QString Admin = "AD01-01-0709-00-00";
const QString Me = "NO05-09-0714-30-15";
const QString Someone = "OT02-02-0809-00-00";

const QString NoPermission = "No Permission Granted !";
const QString NoEdit = "You Have No Permission to Edit Selected Category !";
const QString Full = "Maximum Vertical Categories !";
const QString TooDeep = "Total Maximum Number of Sub Categories are 121. Request Denied !";
const QString Done = "Procedure Complete !!";

void tv(const QString& key, const QString& text, bool document = false, const QString& owner = Someone) {
    sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, ?, ?)", {key, text, document, owner});
}

void document(const QString& serial, const QString& catId, const QString& tvIdx) {
    sql("INSERT INTO TabMain (SerialNo, Title, UserInsert, Allow2Public, CatId, TvIdx) VALUES (?, 'T', ?, 0, ?, ?)",
        {serial, Someone, catId, tvIdx});
    tv(catId + tvIdx, serial, true);
}

QString child(const QString& parent, int n) {
    return (parent == "R" ? QString("C") : parent) + QString("%1").arg(n, 2, 10, QChar('0'));
}

QStringList treeKeys() {
    QStringList out;
    for (const Db::Row& r : sqlRows("SELECT tvid FROM TabTV ORDER BY tvid")) out << r.text("tvid");
    return out;
}

// The keys of the window's tree, in the order it shows them.
QStringList shownKeys(FrmMainData& f) {
    QStringList out;
    for (int i = 1; i <= f.TreeView->Nodes.Count(); ++i) out << f.TreeView->Nodes(i).Key();
    return out;
}

FrmMainData& window(const QString& level, const QString& sysId = Admin) {
    ModHeader::UserLevel = level;
    ModHeader::UserSysId = sysId;
    return Form<FrmMainData>();
}

void click(FrmMainData& f, const QString& key) {
    QVERIFY2(f.TreeView->Node(key), qPrintable(key));
    f.TreeView_NodeClick(f.TreeView->Node(key));
}

QStringList errorTags() {
    QStringList tags;
    for (const Db::Row& r : sqlRows("SELECT SubName FROM TabErrLog ORDER BY rowid")) tags << r.text("SubName");
    return tags;
}

}  // namespace

class CategoryCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Forms::unloadAll(); }

    // The next number is the highest child number in use + 1; 99 children and keys past 243
    // characters are refused, and a refusal writes nothing.
    void numbering_data() {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<int>("children");    // child categories 01..n of parent
        QTest::addColumn<int>("documents");   // documents filed in parent
        QTest::addColumn<bool>("deep");       // the last child has descendants four levels down
        QTest::addColumn<QString>("key");     // the new key, or "" when refused
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("icon");
        QTest::newRow("root, none yet") << "R" << 0 << 0 << false << "C01" << "" << 0;
        QTest::newRow("root, nine") << "R" << 9 << 0 << false << "C10" << "" << 0;
        QTest::newRow("eight sub-categories") << "C05" << 8 << 0 << false << "C0509" << "" << 0;
        QTest::newRow("nine sub-categories") << "C05" << 9 << 0 << false << "C0510" << "" << 0;
        QTest::newRow("documents only") << "C05" << 0 << 3 << false << "C0501" << "" << 0;
        QTest::newRow("3 sub-categories, 5 documents, deep") << "C05" << 3 << 5 << true << "C0504" << "" << 0;
        QTest::newRow("root, 99") << "R" << 99 << 0 << false << "" << Full << int(Dlg::vbInformation);
        QTest::newRow("category, 99") << "C05" << 99 << 0 << false << "" << Full << int(Dlg::vbOKOnly);
        const QString level120 = "C" + QString("01").repeated(120);   // 241 characters
        const QString level121 = level120 + "01";
        QTest::newRow("243 characters") << level120 << 0 << 0 << false << level121 << "" << 0;
        QTest::newRow("245 characters") << level121 << 0 << 0 << false << "" << TooDeep << int(Dlg::vbInformation);
    }
    void numbering() {
        QFETCH(QString, parent);
        QFETCH(int, children);
        QFETCH(int, documents);
        QFETCH(bool, deep);
        QFETCH(QString, key);
        QFETCH(QString, message);
        QFETCH(int, icon);
        Fixture fx;
        TestDialogs dlg;
        for (int i = 3; i <= parent.size(); i += 2) tv(parent.left(i), "LEVEL " + QString::number(i / 2));
        for (int n = 1; n <= children; ++n) tv(child(parent, n), "CHILD");
        // Documents at positions whose keys begin with a child's key are still the parent's.
        for (int n = 1; n <= documents; ++n) document(QString("D%1").arg(n), parent, QString("%1000000").arg(n, 2, 10, QChar('0')));
        if (deep)
            for (QString k = child(parent, children); k.size() < child(parent, children).size() + 8; k += "01") tv(k + "01", "DEEP");
        FrmMainData& f = window("1");
        if (parent != "R") click(f, parent);
        else click(f, "R");
        const QStringList before = treeKeys();

        dlg.answerInput("new folder");
        if (!message.isEmpty()) dlg.expect(message);
        f.MnuAddSubCat_Click();

        QCOMPARE(dlg.shown.first().prompt, QString("Category Name : "));
        if (key.isEmpty()) {
            QCOMPARE(dlg.shown.last().style, icon);
            QCOMPARE(treeKeys(), before);
            return;
        }
        QCOMPARE(int(dlg.shown.size()), 1);   // the input box only
        QCOMPARE(sqlRows("SELECT tExt, Rec, UserInsert FROM TabTV WHERE tvid = ?", {key}).size(), size_t(1));
        QCOMPARE(sqlValue("SELECT tExt FROM TabTV WHERE tvid = ?", {key}).toString(), QString("NEW FOLDER"));
        QCOMPARE(sqlValue("SELECT UserInsert FROM TabTV WHERE tvid = ?", {key}).toString(), Admin);
        QvNode node = f.TreeView->Node(key);
        QVERIFY(node);
        QCOMPARE(node.Text(), QString("NEW FOLDER"));
        QCOMPARE(node.Parent().Key(), parent);
        QCOMPARE(node.Image(), int(ModTV::ImgCategory));
        QCOMPARE(ModHeader::CurNodeKey, parent);   // the selection stays
    }

    // A second addition without a new click gets the next key, not the one just written.
    void twoAdditionsInARow() {
        Fixture fx;
        TestDialogs dlg;
        tv("C01", "LETTERS");
        tv("C0101", "IN");
        FrmMainData& f = window("1");
        click(f, "C01");
        dlg.answerInput("first");
        f.MnuAddSubCat_Click();
        dlg.answerInput("second");
        f.MnuAddSubCat_Click();
        QCOMPARE(treeKeys(), QStringList({"C01", "C0101", "C0102", "C0103"}));
        QCOMPARE(f.TreeView->Node("C0102").Text(), QString("FIRST"));
        QCOMPARE(f.TreeView->Node("C0103").Text(), QString("SECOND"));
        // The same under the root.
        click(f, "R");
        dlg.answerInput("a");
        f.MnuAddSubCat_Click();
        dlg.answerInput("b");
        f.Tool->Buttons(2).ButtonMenus(1).action()->trigger();
        QVERIFY(f.TreeView->Node("C02") && f.TreeView->Node("C03"));
        QCOMPARE(errorTags(), QStringList());
    }

    // Who may run each command, on the root and on a category created by someone else or by the
    // user. An allowed command goes on to its box, answered here with No or Cancel. (The tree
    // pop-up offers only "Add Sub Category" at the root.)
    void rights_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("creator");
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("refusal");   // "" when allowed
        const QList<std::pair<const char*, const char*>> levels{{"administrator", "1"}, {"moderator", "2"},
                                                                {"end user", "3"}, {"unknown level", "1 "}};
        for (const auto& [name, level] : levels) {
            const bool admin = QString(level) == "1";
            for (bool creator : {false, true}) {
                const QString who = QString(name) + (creator ? ", creator" : ", not creator");
                QTest::newRow(qPrintable("add under root, " + who)) << "add" << level << creator << "R" << "";
                QTest::newRow(qPrintable("add under category, " + who))
                    << "add" << level << creator << "C01" << (admin || creator ? "" : NoPermission);
                QTest::newRow(qPrintable("delete category, " + who))
                    << "delete" << level << creator << "C01" << (admin ? "" : NoPermission);
                QTest::newRow(qPrintable("rename category, " + who))
                    << "rename" << level << creator << "C01" << (admin ? "" : NoEdit);
                QTest::newRow(qPrintable("delete root, " + who)) << "delete" << level << creator << "R" << NoPermission;
                QTest::newRow(qPrintable("rename root, " + who)) << "rename" << level << creator << "R" << NoEdit;
            }
        }
    }
    void rights() {
        QFETCH(QString, command);
        QFETCH(QString, level);
        QFETCH(bool, creator);
        QFETCH(QString, node);
        QFETCH(QString, refusal);
        Fixture fx;
        TestDialogs dlg;
        tv("C01", "Letters", false, creator ? Me : Someone);
        FrmMainData& f = window(level, Me);
        click(f, node);
        if (!refusal.isEmpty())
            dlg.expect(refusal);
        else if (command == "delete")
            dlg.answer(Dlg::vbNo, "All files and sub categories under LETTERS will be deleted. Proceed.. ?");
        else
            dlg.answerInput("", false);
        // Through "Folder Mgmt.", whose entries stay enabled for the root.
        f.Tool->Buttons(2).ButtonMenus(command == "add" ? 1 : command == "delete" ? 2 : 3).action()->trigger();
        QCOMPARE(int(dlg.shown.size()), 1);
        if (!refusal.isEmpty()) QCOMPARE(dlg.shown[0].style, int(Dlg::vbInformation));
        if (refusal.isEmpty() && command == "delete")
            QCOMPARE(dlg.shown[0].style, int(Dlg::vbYesNo | Dlg::vbCritical | Dlg::vbDefaultButton2));
        if (refusal.isEmpty() && command == "rename") QCOMPARE(dlg.shown[0].prompt, QString("New Name to Replace Category LETTERS"));
        QCOMPARE(treeKeys(), QStringList{"C01"});
        QCOMPARE(sqlValue("SELECT tExt FROM TabTV").toString(), QString("Letters"));
    }

    // A cancelled or empty input box changes and shows nothing.
    void emptyAnswersChangeNothing_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("ok");
        QTest::newRow("add, cancelled") << "add" << false;
        QTest::newRow("add, empty") << "add" << true;
        QTest::newRow("rename, cancelled") << "rename" << false;
        QTest::newRow("rename, empty") << "rename" << true;
    }
    void emptyAnswersChangeNothing() {
        QFETCH(QString, command);
        QFETCH(bool, ok);
        Fixture fx;
        TestDialogs dlg;
        tv("C01", "LETTERS");
        FrmMainData& f = window("1");
        click(f, "C01");
        dlg.answerInput("", ok);
        command == "add" ? f.MnuAddSubCat_Click() : f.MnuRename_Click();
        QCOMPARE(int(dlg.shown.size()), 1);
        QCOMPARE(treeKeys(), QStringList{"C01"});
        QCOMPARE(f.TreeView->Node("C01").Text(), QString("LETTERS"));
        QCOMPARE(ModHeader::CurNodeText, QString("LETTERS"));
    }

    // Deleting a level-1 category: confirmation, one wait per later sibling before the
    // deletion, the tree built again with the keys closed up, the count lowered, the message.
    void deletesAndRebuildsTheTree() {
        Fixture fx;
        TestDialogs dlg;
        for (const char* k : {"C01", "C02", "C0201", "C03", "C0301", "C04"}) tv(k, QString("cat ") + k);
        document("B1", "C02", "00000001");
        document("B2", "C0201", "00000001");
        document("C1", "C0301", "00000002");
        FrmMainData& f = window("1");
        QCOMPARE(f.Bar->Panels(2).text(), QString("Total Document : 3"));
        click(f, "C02");
        FrmLoad::shownTexts.clear();
        dlg.answer(Dlg::vbYes, "All files and sub categories under CAT C02 will be deleted. Proceed.. ?");
        dlg.expect(Done);
        f.MnuDelCat_Click();

        QCOMPARE(FrmLoad::shownTexts, QStringList({"Arrange Category Id and Documents...", "Arrange Category Id and Documents...",
                                                   "Data Retrieval. Directories Formation..."}));
        QCOMPARE(dlg.shown.last().style, int(Dlg::vbInformation));
        QCOMPARE(shownKeys(f), QStringList({"R", "C01", "C02", "C0201", "C020100000002", "C03"}));
        QCOMPARE(f.TreeView->Node("C02").Text(), QString("cat C03"));   // level 1 keeps its stored case
        QCOMPARE(f.Bar->Panels(2).text(), QString("Total Document : 1"));
        QCOMPARE(ModHeader::TotalDocs, 1);
        // The old key names another category now: it is no longer the selection.
        QCOMPARE(ModHeader::CurNodeKey, QString());
        TestPopup popup;
        f.TreeView_MouseUp(2, 0, 0, 0);
        QVERIFY(popup.shown.isEmpty());
        QVERIFY(!f.Tool->Buttons(2).ButtonMenus(2).Enabled());
    }

    // A media file that cannot be removed: the category is gone, and the user is told which file
    // stayed instead of "Procedure Complete !!".
    void aDeletionNamesTheFileThatStayed() {
        Fixture fx;
        TestDialogs dlg;
        tv("C01", "cat C01");
        document("B1", "C01", "00000001");
        sql("INSERT INTO TabSerialNo (SerialNo, tIndex, FileWithExt, Folder, MediaiD, COPY, UserInsert) "
            "VALUES ('B1', '1', 'stuck.jpg', 1, '01', 0, ?)",
            {Someone});
        // A folder in place of the file cannot be removed as a file.
        QVERIFY(QDir(ModHeader::ServerMediaPath).mkpath("stuck.jpg/inside"));
        FrmMainData& f = window("1");
        click(f, "C01");
        dlg.answer(Dlg::vbYes, "All files and sub categories under CAT C01 will be deleted. Proceed.. ?");
        dlg.answer(Dlg::vbOK, "Category Deleted, But These Files Could Not Be Removed: " + ModHeader::ServerMediaPath +
                                  "stuck.jpg");
        f.MnuDelCat_Click();
        QVERIFY(!dlg.messages().contains(Done));
        QCOMPARE(dlg.shown.last().style, int(Dlg::vbExclamation));
        QCOMPARE(treeKeys(), QStringList());
        QCOMPARE(sqlValue("SELECT COUNT(*) FROM TabSerialNo").toInt(), 0);
    }

    // A deletion that fails says so, and leaves rows, tree and count as they were.
    void aFailedDeletionSaysSo() {
        Fixture fx;
        TestDialogs dlg;
        for (const char* k : {"C01", "C02", "C03"}) tv(k, QString("cat ") + k);
        document("C1", "C03", "00000001");
        failUpdatesOf("TabMain");
        FrmMainData& f = window("1");
        click(f, "C01");
        const QStringList shown = shownKeys(f);
        dlg.answer(Dlg::vbYes);
        dlg.expect("Category Not Deleted ! Nothing has been changed. Please try again.");
        f.MnuDelCat_Click();
        QVERIFY(!dlg.messages().contains(Done));
        QCOMPARE(treeKeys(), QStringList({"C01", "C02", "C03", "C0300000001"}));
        QCOMPARE(shownKeys(f), shown);
        QCOMPARE(f.Bar->Panels(2).text(), QString("Total Document : 1"));
        QCOMPARE(errorTags(), QStringList{"ModCat: SusunIdTabMain"});
        QCOMPARE(ModHeader::CurNodeKey, QString("C01"));
    }

    // Rename: matched without case, a quote kept, node and CurNodeText changed only on success.
    void renames() {
        Fixture fx;
        TestDialogs dlg;
        tv("C01", "Letters");
        tv("C0101", "In");
        FrmMainData& f = window("1");
        click(f, "C0101");
        dlg.answerInput("o'brien's files");
        f.Tool_ButtonMenuClick(3);
        QCOMPARE(sqlValue("SELECT tExt FROM TabTV WHERE tvid = 'C0101'").toString(), QString("O'BRIEN'S FILES"));
        QCOMPARE(f.TreeView->Node("C0101").Text(), QString("O'BRIEN'S FILES"));
        QCOMPARE(ModHeader::CurNodeText, QString("O'BRIEN'S FILES"));

        // Another workstation renamed it meanwhile: nothing matches, nothing changes here.
        sql("UPDATE TabTV SET tExt = 'ELSEWHERE' WHERE tvid = 'C0101'");
        dlg.answerInput("mine");
        dlg.expect("Category Not Renamed ! Nothing has been changed. Please try again.");
        f.MnuRename_Click();
        QCOMPARE(dlg.shown[dlg.shown.size() - 2].prompt, QString("New Name to Replace Category O'BRIEN'S FILES"));
        QCOMPARE(f.TreeView->Node("C0101").Text(), QString("O'BRIEN'S FILES"));
        QCOMPARE(ModHeader::CurNodeText, QString("O'BRIEN'S FILES"));
        QCOMPARE(errorTags(), QStringList{"ModCat: RenameCat"});
    }

    // The pop-up opens for the node last selected: the root (only "Add Sub Category") or a
    // category; never for a document, a search node or no selection, nor for the left button.
    void popUp_data() {
        QTest::addColumn<QString>("select");   // "" selects nothing
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("pops");
        QTest::addColumn<bool>("categoryItems");
        QTest::newRow("nothing selected") << "" << 2 << false << false;
        QTest::newRow("root") << "R" << 2 << true << false;
        QTest::newRow("category") << "C01" << 2 << true << true;
        QTest::newRow("document") << "C0100000001" << 2 << false << false;
        QTest::newRow("search root") << "S" << 2 << false << false;
        QTest::newRow("left button") << "C01" << 1 << false << false;
    }
    void popUp() {
        QFETCH(QString, select);
        QFETCH(int, button);
        QFETCH(bool, pops);
        QFETCH(bool, categoryItems);
        Fixture fx;
        TestDialogs dlg;
        TestPopup popup;
        tv("C01", "LETTERS");
        document("A1", "C01", "00000001");
        sql("INSERT INTO TabSource (SourceId, Source, tDesc) VALUES ('L_09-00-00', 'LETTER', '')");
        FrmMainData& f = window("1");
        if (select == "S") QVERIFY(f.TreeView->Nodes.Add(QString(), "S", "SEARCH", ModTV::ImgSearchRoot));
        if (!select.isEmpty()) click(f, select);
        f.TreeView_MouseUp(button, 0, 150, 300);
        QCOMPARE(int(popup.shown.size()), pops ? 1 : 0);
        if (!pops) return;
        const TestPopup::Shown& s = popup.shown.first();
        QCOMPARE(s.menu, QString("MnuTV"));
        QCOMPARE(s.visible, QStringList({"MnuDelCat", "MnuAddSubCat", "MnuRename", "MnuAddFail"}));
        QCOMPARE(s.enabled["MnuAddSubCat"], true);
        for (const char* item : {"MnuDelCat", "MnuRename", "MnuAddFail"}) QCOMPARE(s.enabled[item], categoryItems);
        QCOMPARE(s.pos, f.TreeView->widget()->viewport()->mapToGlobal(QPoint(10, 20)));
    }

    // The menu belongs to the node last selected, with that node's items; a level-3
    // category's "Add Document" fills the entry window's path.
    void popUpFollowsTheLastSelection() {
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        TestPopup popup;
        tv("C01", "Letters");
        tv("C0102", "Incoming");
        tv("C010201", "Urgent");
        FrmMainData& f = window("1");
        click(f, "R");
        click(f, "C010201");
        f.TreeView_MouseUp(2, 0, 0, 0);
        QCOMPARE(int(popup.shown.size()), 1);
        QVERIFY(popup.shown[0].enabled["MnuAddFail"]);
        QString path;
        modal.onShow<FrmNew>([&](FrmNew& n) {
            path = n.CmbType->text();
            n.UnloadMe();
        });
        f.MnuAddFail->trigger();
        QCOMPARE(path, QString("Letters\\Incoming\\Urgent\\"));
    }

    // "Folder Mgmt." entries 1 to 3 run the three commands; any other does nothing.
    void folderMgmtEntries() {
        Fixture fx;
        TestDialogs dlg;
        tv("C01", "LETTERS");
        FrmMainData& f = window("1");
        click(f, "C01");
        dlg.answerInput("");
        f.Tool_ButtonMenuClick(1);
        dlg.answer(Dlg::vbNo);
        f.Tool_ButtonMenuClick(2);
        dlg.answerInput("");
        f.Tool_ButtonMenuClick(3);
        f.Tool_ButtonMenuClick(0);
        f.Tool_ButtonMenuClick(4);
        QCOMPARE(int(dlg.shown.size()), 3);
        QCOMPARE(dlg.shown[0].prompt, QString("Category Name : "));
        QVERIFY(dlg.shown[1].prompt.startsWith("All files and sub categories under LETTERS"));
        QCOMPARE(dlg.shown[2].prompt, QString("New Name to Replace Category LETTERS"));
        // The toolbar's own menu reaches them too.
        dlg.answerInput("");
        emit f.Tool->ButtonMenuClick(2, 3);
        QCOMPARE(int(dlg.shown.size()), 4);
    }

    // As a user: a right click on a category of the shown window pops the real menu up at the
    // pointer, and its "Add Sub Category" adds the node. Saved for review with the menu open.
    void rightClickAsAUser() {
        Fixture fx;
        Pictures::WriteAll(fx.pictureDir);
        TestDialogs dlg;
        for (const char* k : {"C01", "C0101", "C02", "C03"}) tv(k, QString("Category ") + QString(k).mid(1));
        document("QV/2007/001", "C01", "00000001");
        FrmMainData& f = window("1");
        f.setWindowState(Qt::WindowNoState);
        f.resize(1280, 800);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QTreeWidget* view = f.TreeView->widget();
        f.TreeView->Node("C01").setExpanded(true);
        QApplication::processEvents();

        auto rectOf = [&](const QString& key) {
            for (QTreeWidgetItemIterator it(view); *it; ++it)
                if ((*it)->text(0) == f.TreeView->Node(key).Text()) return view->visualItemRect(*it);
            return QRect();
        };
        const QPoint at = rectOf("C02").center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(ModHeader::CurNodeKey, QString("C02"));
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, at);
        QMenu* menu = f.MnuTV->menu();
        QTRY_VERIFY(menu->isVisible());

        // The window with the menu where it popped up.
        QImage shot = f.grab().toImage();
        {
            QPainter p(&shot);
            p.drawPixmap(f.mapFromGlobal(menu->pos()), menu->grab());
        }
        QVERIFY(QDir().mkpath(QV_REVIEW_DIR));
        QVERIFY(shot.save(QV_REVIEW_DIR "/CategoryPopup.png"));
        // The menu lies at the pointer, and its first item's text is drawn in the picture.
        QVERIFY((menu->pos() - view->viewport()->mapToGlobal(at)).manhattanLength() < 5);
        const QRect first = menu->actionGeometry(f.MnuDelCat).translated(f.mapFromGlobal(menu->pos()));
        bool dark = false;
        for (int x = first.left(); x < first.right() && !dark; ++x)
            for (int y = first.top(); y < first.bottom() && !dark; ++y) dark = qGray(shot.pixel(x, y)) < 100;
        QVERIFY(dark);

        dlg.answerInput("minutes");
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(f.MnuAddSubCat).center());
        QTRY_VERIFY(f.TreeView->Node("C0201"));
        QCOMPARE(f.TreeView->Node("C0201").Text(), QString("MINUTES"));
        f.TreeView->Node("C02").setExpanded(true);
        QApplication::processEvents();
        QVERIFY(f.grab().save(QV_REVIEW_DIR "/CategoryAdded.png"));

        // Rename it, then delete C01 the same way: the tree is built again with C02 and C03
        // moved to C01 and C02.
        auto pick = [&](const QString& key, QAction* item) {
            const QPoint p = rectOf(key).center();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, p);
            QCOMPARE(ModHeader::CurNodeKey, key);
            QTest::mouseClick(view->viewport(), Qt::RightButton, {}, p);
            QTRY_VERIFY(menu->isVisible());
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        };
        dlg.answerInput("minutes 2007");
        pick("C0201", f.MnuRename);
        QTRY_COMPARE(f.TreeView->Node("C0201").Text(), QString("MINUTES 2007"));
        dlg.answer(Dlg::vbYes, "All files and sub categories under CATEGORY 01 will be deleted. Proceed.. ?");
        dlg.expect(Done);
        pick("C01", f.MnuDelCat);
        QTRY_VERIFY(dlg.messages().contains(Done));
        QCOMPARE(shownKeys(f), QStringList({"R", "C01", "C0101", "C02"}));
        QCOMPARE(f.TreeView->Node("C0101").Text(), QString("MINUTES 2007"));
        QCOMPARE(f.Bar->Panels(2).text(), QString("Total Document : 0"));
        f.TreeView->Node("C01").setExpanded(true);
        QApplication::processEvents();
        QVERIFY(f.grab().save(QV_REVIEW_DIR "/CategoryDeleted.png"));
        f.close();
    }
};

QTEST_MAIN(CategoryCommandsTest)
#include "CategoryCommands_test.moc"
