/*
 * Tests the document search window FrmSearch: how it opens, its category tree and its two type
 * lists, the date kinds and their picker buttons, the table that maps inputs to a search case, the
 * inputs it refuses, and how its button resets the catalogue window. Each test builds its own
 * Fixture and, except the one run without a database, fills it with archive(). Tests that depend
 * on today first call fixToday(), so derived end dates are stable. Dialogs and the modal calendar
 * are caught by TestDialogs and TestModal, which must be told in advance, through expect() or
 * onShow(), what will appear. Results are read from the ModHeader globals and the widgets of both
 * windows.
 */
#include <QDir>
#include <QTest>
#include <QTreeWidget>

#include "SearchKit.h"
#include "TestDialogs.h"
#include "TestModal.h"
#include "catalogue/ModTV.h"
#include "core/FrmCalendar.h"
#include "platform/system/Clock.h"
#include "platform/widgets/Colors.h"
#include "records/ModCUT.h"

using namespace SearchKit;

namespace {

// These message texts are compared word for word with what the window shows, so changing any
// wording in the window makes refused() fail.
const QString Incomplete = "Data Incomplete !";
const QString NoStart = "Search Engine Cannot be Operated Without Start Date !";
const QString StartAfterEnd = "Start Date Cannot Exceed End Date !";
const QString NotADate = "Invalid Date !";
const QString UnknownType = "Unknown Type of File ! Please Select One From The List !";

// Today for every test: 15 March 2008.
void fixToday() { Clock::SetFixed(QDateTime(QDate(2008, 3, 15), QTime(10, 0))); }

// Gives "-" for a key with no node, otherwise the parent's key, ">" and the node's text. A
// top-level node has an empty parent key, so the root comes out as ">" followed by its text.
QString node(QvTreeView* tree, const QString& key) {
    QvNode n = tree->Node(key);
    if (!n) return "-";
    return n.Parent().Key() + ">" + n.Text();
}

// The search window's inputs as one text, in the order the checks read them.
QString inputs(FrmSearch& w) {
    // A fresh window gives "|[SEMUA KATEGORI]|||||": only the category box holds text, and that
    // text differs from the "[ALL CATEGORY]" written by a click on the root.
    return QStringList{w.TxtKey->text(), w.CmbType->text(), w.CmbSource->Text(), w.TxtCatStart->text(),
                       w.TxtCatEnd->text(), w.TxtDateStart->text(), w.TxtDateEnd->text()}
        .join('|');
}

}  // namespace

// Each slot gets its own Fixture, so no test relies on ModHeader state left behind by another.
class FrmSearchTest : public QObject {
    Q_OBJECT
private slots:
    // The window as the user first sees it, its tree and type lists, and what its clicks write.
    void opening() {
        // The three tv() rows form a chain in which each level adds two digits to the key (C03,
        // C0301, C030101). The fourth row, flagged true, is a document under C030101, and it must
        // not show up as a node.
        Fixture fx;
        archive(fx);
        tv("C03", "A");
        tv("C0301", "B");
        tv("C030101", "C");
        tv("C030100000001", "DOC9", true);
        FrmMainData& main = Form<FrmMainData>();
        // Counted before the window opens, so that the four pictures it adds can be checked
        // exactly.
        const int icons = main.ilSmallIcons->Count();
        // Media mode and the catalogue's current node are set to non-default values: opening must
        // switch media mode off but leave CurNodeKey and CurNodeText unchanged.
        ModHeader::MediaSearchMode = true;
        ModHeader::CurNodeKey = "C02";
        ModHeader::CurNodeText = "REPORTS";

        FrmSearch& w = Form<FrmSearch>();

        QCOMPARE(w.windowTitle(), QString("Search Document"));
        const QString fresh = QStringList{w.OptOwn->isChecked() ? "own" : "all",
                                          w.OptCatalog->isChecked() ? "catalog" : "",
                                          w.OptKeratan->isChecked() ? "document" : "",
                                          w.FrameDate->isVisibleTo(&w) ? "catalog frame" : "",
                                          w.FrameDateInsert->isVisibleTo(&w) ? "document frame" : "",
                                          inputs(w),
                                          QString::number(w.LstSourceId->ListIndex()),
                                          ModHeader::MediaSearchMode ? "media mode" : ""}
                                  .join(';');
        // Fields in order: "own" ownership, catalogue kind checked, document kind unchecked,
        // catalogue date frame shown, document frame hidden, the inputs, no id selected (-1),
        // media mode off.
        QCOMPARE(fresh, QString("own;catalog;;catalog frame;;|[SEMUA KATEGORI]|||||;-1;"));
        QVERIFY(!w.LstSourceId->isVisibleTo(&w));
        QVERIFY(w.CmbType->isReadOnly() && w.TxtCatStart->isReadOnly() && w.TxtCatEnd->isReadOnly());
        QVERIFY(!w.TxtDateStart->isReadOnly() && !w.TxtDateEnd->isReadOnly());

        // Types in name order, in both lists.
        QCOMPARE(w.CmbSource->ListCount(), 3);
        // CmbSource shows type names and LstSourceId shows their ids. Both are sorted by name, and
        // setting the index in either list moves the other to the same index.
        QCOMPARE(w.CmbSource->List(0), QString("ACT"));
        QCOMPARE(w.LstSourceId->List(2), QString("M_10-00-00"));
        w.CmbSource->setListIndex(2);
        QCOMPARE(w.LstSourceId->ListIndex(), 2);
        QCOMPARE(w.LstSourceId->Text(), QString("M_10-00-00"));
        w.LstSourceId->setListIndex(1);
        QCOMPARE(w.CmbSource->Text(), QString("LETTER"));

        // Categories only, as stored, under their parents; documents are no nodes.
        QvTreeView* tree = w.TreeView;
        QCOMPARE(node(tree, "R"), QString(">  DOCUMENT CATEGORY"));
        QVERIFY(tree->Node("R").Expanded());
        QCOMPARE(node(tree, "C03"), QString("R>A"));
        QCOMPARE(node(tree, "C0301"), QString("C03>B"));
        QCOMPARE(node(tree, "C030101"), QString("C0301>C"));
        QCOMPARE(node(tree, "C010203"), QString("C0102>Urgent"));
        QCOMPARE(node(tree, "C030100000001"), QString("-"));
        // Nine nodes: the root, the categories stored by archive(), and the three added above. The
        // document row adds none.
        QCOMPARE(tree->Nodes.Count(), 9);
        QCOMPARE(tree->Node("C030101").Image(), int(ModTV::ImgCategory));
        // The window's four pictures join the catalogue's list, which its tree shows.
        QCOMPARE(main.ilSmallIcons->Count(), icons + 4);
        // The tree draws from the catalogue window's image list instead of keeping a list of its
        // own.
        QCOMPARE(tree->ImageList(), main.ilSmallIcons);
        QCOMPARE(tree->StateImageList(), main.ilSmallIcons);

        // Clicks write the path; the catalogue's own selection stays.
        w.TreeView_NodeClick(tree->Node("C030101"));
        // The path is each category's text from the top level down, each followed by a backslash.
        // The root itself adds nothing.
        QCOMPARE(w.CmbType->text(), QString("A\\B\\C\\"));
        QCOMPARE(w.SearchNodeKey, QString("C030101"));
        w.TreeView_NodeClick(tree->Node("R"));
        QCOMPARE(w.CmbType->text(), QString("[ALL CATEGORY]"));
        QCOMPARE(w.SearchNodeKey, QString("R"));
        // A click in this window only sets CmbType and SearchNodeKey; the catalogue's current node
        // stays as set before opening.
        QCOMPARE(ModHeader::CurNodeKey, QString("C02"));
        QCOMPARE(ModHeader::CurNodeText, QString("REPORTS"));

        // A user's click reaches the handler too.
        QTreeWidget* view = tree->widget();
        // The view is shown so that visualItemRect returns a real rectangle for the click
        // position.
        view->show();
        // The root's first child, C01, whose text is "Letters".
        QTreeWidgetItem* item = view->topLevelItem(0)->child(0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(item).center());
        QCOMPARE(w.CmbType->text(), QString("Letters\\"));
        QCOMPARE(w.SearchNodeKey, QString("C01"));
    }

    // Each date kind shows its frame and empties the other kind's boxes; the variables stay.
    void dateKinds() {
        Fixture fx;
        archive(fx);
        FrmSearch& w = open();
        // Both catalogue boxes and the MaterialDateStart variable are filled, so the test can show
        // that switching kind empties the boxes but leaves the variable as it was.
        w.TxtCatStart->setText("3/1/2008");
        w.TxtCatEnd->setText("3/9/2008");
        ModHeader::MaterialDateStart = "3/1/2008";
        w.OptKeratan->click();
        QVERIFY(w.FrameDateInsert->isVisibleTo(&w) && !w.FrameDate->isVisibleTo(&w));
        QCOMPARE(inputs(w), QString("|[SEMUA KATEGORI]|||||"));
        w.TxtDateStart->setText("1/1/2008");
        w.OptCatalog->click();
        QVERIFY(w.FrameDate->isVisibleTo(&w) && !w.FrameDateInsert->isVisibleTo(&w));
        QCOMPARE(inputs(w), QString("|[SEMUA KATEGORI]|||||"));
        QCOMPARE(ModHeader::MaterialDateStart, QString("3/1/2008"));
    }

    // Each date button shows the picker for its own box, leaving CalForRecord alone.
    void dateButtons_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("box");
        QTest::newRow("catalog start") << "CmdCatStart" << "TxtCatStart";
        QTest::newRow("catalog end") << "CmdCatEnd" << "TxtCatEnd";
        QTest::newRow("document start") << "CmdDateStart" << "TxtDateStart";
        QTest::newRow("document end") << "CmdDateEnd" << "TxtDateEnd";
    }
    void dateButtons() {
        QFETCH(QString, button);
        QFETCH(QString, box);
        Fixture fx;
        archive(fx);
        fixToday();
        TestModal modal;
        FrmSearch& w = open();
        // Document date boxes sit in a frame that is hidden while the catalogue kind is selected,
        // so that kind is chosen first.
        if (box.startsWith("TxtDate")) w.OptKeratan->click();
        modal.onShow<FrmCalendar>([](FrmCalendar& c) {
            QVERIFY(!ModHeader::CalForRecord);
            // Picking 7 March 2008 must write "3/7/2008": month, day and year with no leading
            // zeros.
            c.Cal->setSelectedDate(QDate(2008, 3, 7));
            c.CmdProceed_Click();
        });
        w.findChild<QPushButton*>(button)->click();
        QCOMPARE(modal.pending(), 0);
        QCOMPARE(w.findChild<QLineEdit*>(box)->text(), QString("3/7/2008"));
        // The picker fills only its own box; every other date box stays empty.
        for (const QString other : {"TxtCatStart", "TxtCatEnd", "TxtDateStart", "TxtDateEnd"})
            if (other != box) QVERIFY2(w.findChild<QLineEdit*>(other)->text().isEmpty(), qPrintable(other));
    }

    // The chain of conditions as the sixteen combinations of the four inputs, and inputs no row
    // provides for.
    void searchCase_data() {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("dates");
        QTest::addColumn<int>("searchCase");
        // The open window's "[SEMUA KATEGORI]" behaves like the root when no dates are given:
        // both, like a category path, give case 2 when alone.
        const QString all = "[ALL CATEGORY]", path = "Letters\\";
        QTest::newRow("root alone") << "" << all << "" << false << 2;
        QTest::newRow("category alone") << "" << path << "" << false << 2;
        QTest::newRow("as opened alone") << "" << "[SEMUA KATEGORI]" << "" << false << 2;
        QTest::newRow("keyword, root") << "ab" << all << "" << false << 1;
        QTest::newRow("keyword, category") << "ab" << path << "" << false << 6;
        QTest::newRow("type, root") << "" << all << "MEMO" << false << 3;
        QTest::newRow("type, category") << "" << path << "MEMO" << false << 14;
        QTest::newRow("keyword, type, root") << "ab" << all << "MEMO" << false << 13;
        QTest::newRow("keyword, type, category") << "ab" << path << "MEMO" << false << 18;
        QTest::newRow("dates, root") << "" << all << "" << true << 5;
        QTest::newRow("dates, category") << "" << path << "" << true << 11;
        QTest::newRow("keyword, dates, root") << "ab" << all << "" << true << 9;
        QTest::newRow("keyword, dates, category") << "ab" << path << "" << true << 12;
        QTest::newRow("type, dates, root") << "" << all << "MEMO" << true << 16;
        QTest::newRow("type, dates, category") << "" << path << "MEMO" << true << 23;
        QTest::newRow("keyword, type, dates, root") << "ab" << all << "MEMO" << true << 21;
        QTest::newRow("all four") << "ab" << path << "MEMO" << true << 24;
        // A keyword of one blank still counts as a keyword, giving case 6 like "ab".
        QTest::newRow("blank keyword counts") << " " << path << "" << false << 6;
        // With an empty category the result is 0, even when a keyword or dates are given.
        QTest::newRow("no category, keyword") << "ab" << "" << "" << false << 0;
        QTest::newRow("no category, dates") << "" << "" << "" << true << 0;
    }
    void searchCase() {
        QFETCH(QString, keyword);
        QFETCH(QString, category);
        QFETCH(QString, type);
        QFETCH(bool, dates);
        QFETCH(int, searchCase);
        const QString start = dates ? "1/1/2008" : "", end = dates ? "1/31/2008" : "";
        // SearchCaseOf is static and takes only text, so the table runs with no window and no
        // database. Dates are given as both or neither.
        QCOMPARE(FrmSearch::SearchCaseOf(keyword, category, type, start, end), searchCase);
    }

    // Inputs the checks refuse: their message, no query, nothing of the last search changed.
    void refused_data() {
        QTest::addColumn<bool>("catalog");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("endAfter");
        const QString opened = "[SEMUA KATEGORI]";
        QTest::newRow("all empty") << true << "" << "" << "" << "" << "" << Incomplete << "";
        QTest::newRow("end without start") << true << "ab" << opened << "" << "" << "3/1/2008" << NoStart
                                           << "3/1/2008";
        QTest::newRow("document end without start") << false << "" << opened << "" << "" << "3/1/2008" << NoStart
                                                    << "3/1/2008";
        // The end box is filled with today, 3/15/2008, before the check compares it. A start of
        // 4/1/2008 then lies after that end and is refused.
        QTest::newRow("start after today") << true << "" << opened << "" << "4/1/2008" << "" << StartAfterEnd
                                           << "3/15/2008";
        QTest::newRow("start after end") << false << "" << opened << "" << "3/2/2008" << "3/1/2008"
                                         << StartAfterEnd << "3/1/2008";
        // "32/1/2008" reads as month 32, which is no date.
        QTest::newRow("typed start no date") << false << "" << opened << "" << "32/1/2008" << "3/1/2008" << NotADate
                                             << "3/1/2008";
        QTest::newRow("typed end no date") << false << "" << opened << "" << "3/1/2008" << "soon" << NotADate
                                           << "soon";
        // A blank end is not treated as empty: it reaches the date check and fails there.
        QTest::newRow("blank end") << false << "" << opened << "" << "3/1/2008" << " " << NotADate << " ";
        QTest::newRow("empty category, keyword") << true << "ab" << "" << "" << "" << "" << Incomplete << "";
        QTest::newRow("unknown type") << true << "" << opened << "NOTE" << "" << "" << UnknownType << "";
        // A type that is not in the list is refused by the list check. errorTags() staying empty
        // shows that no query ran.
        QTest::newRow("hostile type") << true << "" << opened << "' OR '1'='1" << "" << "" << UnknownType << "";
    }
    void refused() {
        QFETCH(bool, catalog);
        QFETCH(QString, keyword);
        QFETCH(QString, category);
        QFETCH(QString, type);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, message);
        QFETCH(QString, endAfter);
        Fixture fx;
        archive(fx);
        fixToday();
        TestDialogs dlg;
        FrmSearch& w = open();
        (catalog ? w.OptCatalog : w.OptKeratan)->click();
        w.TxtKey->setText(keyword);
        w.CmbType->setText(category);
        w.CmbSource->setText(type);
        (catalog ? w.TxtCatStart : w.TxtDateStart)->setText(start);
        (catalog ? w.TxtCatEnd : w.TxtDateEnd)->setText(end);
        // Values standing for an earlier search; a refused search must leave every one of them
        // unchanged.
        ModHeader::SearchCase = 77;
        ModHeader::SearchCount = 9;
        ModHeader::SearchOwned = false;
        ModHeader::DateInsertStart = ModHeader::MaterialDateStart = "1/1/2001";

        dlg.expect(message);
        w.CmdSearch->click();

        QCOMPARE(dlg.pending(), 0);
        QCOMPARE(dlg.shown.size(), 1);
        QCOMPARE(dlg.shown[0].style, Dlg::vbInformation);
        QCOMPARE(ModHeader::SearchCase, 77);
        QCOMPARE(ModHeader::SearchCount, 9);
        QVERIFY(!ModHeader::SearchOwned);
        QVERIFY(!Form<FrmMainData>().TreeView->Node("S"));
        // The end box keeps what the user typed, except in the start-after-today row, where it
        // keeps the filled-in today.
        QCOMPARE((catalog ? w.TxtCatEnd : w.TxtDateEnd)->text(), endAfter);
        QCOMPARE(catalog ? ModHeader::MaterialDateStart : ModHeader::DateInsertStart, QString("1/1/2001"));
        QCOMPARE(errorTags(), QStringList());
    }

    // A start date alone is searched up to today: box and variable hold today as the picker
    // writes it, and the case is the one with dates.
    void startAloneEndsToday_data() {
        QTest::addColumn<bool>("catalog");
        QTest::addColumn<bool>("all");
        QTest::newRow("catalog date, own") << true << false;
        QTest::newRow("document date, all") << false << true;
    }
    void startAloneEndsToday() {
        QFETCH(bool, catalog);
        QFETCH(bool, all);
        Fixture fx;
        archive(fx);
        fixToday();
        TestDialogs dlg;
        FrmSearch& w = open();
        (catalog ? w.OptCatalog : w.OptKeratan)->click();
        (all ? w.OptAll : w.OptOwn)->click();
        const QString start = catalog ? "6/30/2007" : "2/1/2008";
        (catalog ? w.TxtCatStart : w.TxtDateStart)->setText(start);
        w.CmdSearch->click();
        // The empty end box is filled with today as the picker writes it, and the matching end
        // variable gets the same text.
        QCOMPARE((catalog ? w.TxtCatEnd : w.TxtDateEnd)->text(), QString("3/15/2008"));
        QCOMPARE(catalog ? ModHeader::MaterialDateEnd : ModHeader::DateInsertEnd, QString("3/15/2008"));
        QCOMPARE(catalog ? ModHeader::MaterialDateStart : ModHeader::DateInsertStart, start);
        // Case 11 matches the "dates, category" row of the table, not "dates, root" (5). With
        // dates given, the window's opening label therefore counts as a category.
        QCOMPARE(ModHeader::SearchCase, 11);
        QCOMPARE(ModHeader::SearchOwned, !all);
        // R2 (mine) and B5 (another's) lie in both intervals.
        QCOMPARE(hitSerials(), all ? QStringList({"B5", "R2"}) : QStringList({"R2"}));
    }

    // The button resets the catalogue window before any check, also when the checks refuse.
    void buttonResetsCatalogue_data() {
        QTest::addColumn<bool>("refused");
        QTest::newRow("refused") << true;
        QTest::newRow("searched") << false;
    }
    void buttonResetsCatalogue() {
        QFETCH(bool, refused);
        Fixture fx;
        archive(fx);
        fixToday();
        TestDialogs dlg;
        FrmMainData& main = Form<FrmMainData>();
        // The two literals join into C010100000001, the document node for R10.
        main.TreeView_NodeClick(main.TreeView->Node("C0101" "00000001"));   // R10 shown
        QCOMPARE(main.TxtTitle->text(), QString("Tender"));
        QVERIFY(main.LblSave->isEnabled());
        // Adds an extra child under R, which the button must remove, bringing the node count back
        // down by one.
        QVERIFY(main.TreeView->Nodes.Add("R", "ZZ", "LEFT OVER", 1));
        main.Label3->setText("3");
        ModHeader::MediaCount = 2;
        const int nodes = main.TreeView->Nodes.Count();

        FrmSearch& w = Form<FrmSearch>();
        if (refused) {
            w.TxtCatEnd->setText("3/1/2008");
            dlg.expect(NoStart);
        } else {
            w.TxtKey->setText("zzz");
            // The keyword "zzz" matches nothing, so the search runs and reports no data.
            dlg.expect("Data Does Not Exist!");
        }
        w.CmdSearch->click();

        QCOMPARE(dlg.pending(), 0);
        // Each of these holds whether the checks refused or the search ran, because the reset
        // happens before any check.
        QVERIFY(!main.TreeView->Node("ZZ"));
        QCOMPARE(main.TreeView->Nodes.Count(), nodes - 1);
        QVERIFY(main.TreeView->Node("C010100000001"));
        QCOMPARE(main.TxtTitle->text(), QString());
        QVERIFY(!main.LblSave->isEnabled() && !main.ImgPrint->isEnabled());
        QCOMPARE(main.Label3->text(), QString());
        QCOMPARE(ModHeader::MediaCount, 0);
    }

    // The window as it opens, for review; its background and the white band behind the button
    // must show.
    void renderAsOpened() {
        Fixture fx;
        archive(fx);
        FrmSearch& w = open();
        w.TreeView_NodeClick(w.TreeView->Node("C0101"));
        w.TreeView->Node("C01").setExpanded(true);
        w.TreeView->Node("C0102").setExpanded(true);
        const QImage img = w.grab().toImage();
        QDir().mkpath(QV_REVIEW_DIR);
        QVERIFY(img.save(QString(QV_REVIEW_DIR) + "/FrmSearch.png"));
        // The size is in logical pixels. The pixel reads below scale by devicePixelRatio so they
        // hit the same spot on high-DPI screens.
        QCOMPARE(img.size(), QSize(696, 336));
        const qreal dpr = img.devicePixelRatio();
        const auto at = [&](int x, int y) { return img.pixelColor(int(x * dpr), int(y * dpr)); };
        QCOMPARE(at(276, 150), QColor(189, 221, 242));   // between the tree and the input area
        QCOMPARE(at(30, 320), QColor(Qt::white));         // the band behind the button
    }

    // Without a database the window opens all the same, with the failures logged where they
    // can be (nowhere here) and nothing shown.
    void opensWithoutDatabase() {
        // Fixture(false) provides no database. The window still opens, with only its root node and
        // an empty type list, and shows no dialog.
        Fixture fx(false);
        TestDialogs dlg;
        FrmSearch& w = Form<FrmSearch>();
        QCOMPARE(w.TreeView->Nodes.Count(), 1);
        QCOMPARE(w.CmbSource->ListCount(), 0);
        QVERIFY(w.OptCatalog->isChecked());
        QCOMPARE(dlg.shown.size(), 0);
    }

    // A category row whose parent has no node stops the tree, as the catalogue's does, and
    // the failure is logged.
    void orphanStopsTree() {
        Fixture fx;
        archive(fx);
        // Its parent C0203 has no row, so no node can hold it. The tree-building routine logs one
        // error tagged for this window, while the categories read before it, such as C010203, are
        // still in the tree.
        tv("C020305", "ORPHAN");   // C0203 does not exist
        FrmSearch& w = open();
        QVERIFY(w.TreeView->Node("C010203"));
        QVERIFY(!w.TreeView->Node("C020305"));
        QCOMPARE(errorTags().filter("FrmSearch"), QStringList({"FormTreeSearch: FrmSearch"}));
    }
};

// QTEST_MAIN creates the application object that the windows need and runs every private slot as a
// test.
QTEST_MAIN(FrmSearchTest)
#include "FrmSearch_test.moc"
