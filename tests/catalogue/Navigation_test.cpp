#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QTreeWidget>

#include "Fixture.h"
#include "Records.h"
#include "TestDialogs.h"
#include "assets/Pictures.h"
#include "catalogue/FrmMainData.h"
#include "catalogue/ModTV.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "platform/widgets/Colors.h"

namespace {

const QString Me = "NO05-09-0714-30-15";
const QString Other = "AD01-01-0709-00-00";
constexpr quint32 HeaderBlue = 0xD98E4A;
constexpr quint32 LightGrey = 0xE0E0E0;

void tv(const QString& key, const QString& text, bool document = false) {
    sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, ?, ?)", {key, text, document, Me});
}

void document(const QString& serial, const QString& catId, const QString& tvIdx, const QString& owner, bool isPublic) {
    sql("INSERT INTO TabMain (SerialNo, Title, tDesc, NoRuj, Bil, Tindakan, TarikhTerima, Drpd, Kpd, SourceId, "
        "DateInsert, MaterialDate, UserInsert, Allow2Public, CatId, TvIdx) "
        "VALUES (?, 'TENDER', 'ROOF REPAIRS', 'ref/9', '12', 'reply', '2007-09-05', 'Ali', 'Siti', 'M_10-00-00', "
        "'2008-01-31', '2007-08-30', ?, ?, ?, ?)",
        {serial, owner, isPublic, catId, tvIdx});
    tv(catId + tvIdx, serial, true);
}

// n media stored in the media folder, shown by their type picture.
void media(const QString& serial, int n) {
    Db::Session s;
    QVERIFY(s.transaction([&] {
        for (int i = 1; i <= n; ++i)
            if (!s.exec("INSERT INTO TabSerialNo (SerialNo, tIndex, FileWithExt, Folder, MediaiD, Title, tDesc, Note, "
                        "UserInsert) VALUES (?, ?, ?, 1, '02', 'clip', 'desc', 'note', ?)",
                        {serial, QString::number(i), QString("0509071430%1.avi").arg(i, 2, 10, QChar('0')), Me}))
                return false;
        return true;
    }));
}

// A tree of two categories deep, with the level-1 category stored in mixed case (as the tree
// shows it), a second category of the same text added later, a document with three media
// (R123, another user's, public), one without media and one whose TabMain row is missing.
void archive(const Fixture& fx) {
    Pictures::WriteAll(fx.pictureDir);
    sql("INSERT INTO TabSource (SourceId, Source, tDesc) VALUES ('M_10-00-00', 'MEMO', ''), "
        "('L_10-00-01', 'LETTER', ''), ('A_10-00-03', 'ACT', '')");
    addUser("nora", "pw", "3", "NORA BINTI ALI", Me);
    addUser("adam", "pw", "1", "ADAM", Other);
    tv("C01", "Letters");
    tv("C0101", "Incoming");
    tv("C02", "Reports");
    tv("C0201", "Incoming");
    document("R123", "C0101", "00000001", Other, true);
    media("R123", 3);
    document("R124", "C0101", "00000002", Me, false);
    tv("C020100000001", "GHOST", true);
    ModHeader::UserLevel = "3";
    ModHeader::UserSysId = Me;
}

QStringList errorTags() {
    QStringList tags;
    for (const Db::Row& r : sqlRows("SELECT SubName FROM TabErrLog ORDER BY rowid")) tags << r.text("SubName");
    return tags;
}

void click(const QString& key) {
    FrmMainData& f = Form<FrmMainData>();
    f.TreeView_NodeClick(f.TreeView->Node(key));
}

QList<QWidget*> commands(FrmMainData& f) {
    return {f.LblSave, f.ImgSave, f.LblAddRec, f.ImgAdd, f.LblUpdate, f.ImgUpdate, f.LblHapus, f.ImgDel, f.LblPrint, f.ImgPrint};
}
bool commandsOn(FrmMainData& f) {
    bool all = true, none = true;
    for (QWidget* w : commands(f)) (w->isEnabled() ? none : all) = false;
    if (!all && !none) QTest::qFail("the document commands disagree", __FILE__, __LINE__);
    return all;
}

// The pop-up's category items as "1010" (Delete, Add Sub, Add Document, Rename).
QString categoryItems(FrmMainData& f) {
    QString out;
    for (QAction* a : {f.MnuDelCat, f.MnuAddSubCat, f.MnuAddFail, f.MnuRename}) out += a->isEnabled() ? '1' : '0';
    return out;
}
QString toolbar(FrmMainData& f) {
    QString out = f.Tool->Buttons(1).Enabled() ? "1" : "0";
    for (int j = 1; j <= 3; ++j) out += f.Tool->Buttons(2).ButtonMenus(j).Enabled() ? '1' : '0';
    return out;
}
bool searchLook(FrmMainData& f) {
    const quint32 back = Colors::BackColor(f.LblHeader);
    if (back != HeaderBlue && back != LightGrey) QTest::qFail("the header has neither look", __FILE__, __LINE__);
    return back == LightGrey;
}

// The document search's result, as the search window leaves it.
void documentSearchResult() {
    FrmMainData& f = Form<FrmMainData>();
    QVERIFY(f.TreeView->Nodes.Add(QString(), "S", "  SEARCHED DOCUMENT", ModTV::ImgSearchRoot));
    ModHeader::SearchRowUserInsert = Other;
    QCOMPARE(ModTV::AddChildTVSearch("R123", "SR123").number, 0);
    QCOMPARE(ModTV::AddChildTVSearch("GHOST", "SGHOST").number, 0);
    ModHeader::MediaSearchMode = false;
    ModHeader::SearchCount = 2;
}

// The media search's result node.
void mediaSearchResult() {
    FrmMainData& f = Form<FrmMainData>();
    QVERIFY(f.TreeView->Nodes.Add(QString(), "S", "SEARCHED MEDIA", ModTV::ImgSearchRoot));
    ModHeader::MediaNodeLabel = "CLIP (VIDEO)";
    QCOMPARE(ModTV::AddChildTVSearchMedia("CLIP (VIDEO)", "SCLIP (VIDEO)").number, 0);
    ModHeader::MediaSearchMode = true;
    ModHeader::MediaTypeCode = "02";
    ModHeader::SearchCount = 7;
}

void emptyFolderWithLeftover() {
    QDir().mkpath(ModHeader::TempDir);
    writeFile(ModHeader::TempDir + "LEFTOVER.tmp", "x");
}

}  // namespace

class NavigationTest : public QObject {
    Q_OBJECT
private slots:
    // What each kind of node does to the pop-up's category items, the toolbar, the document
    // commands, the look, DocViewFlag and panel 2. "-" marks items a kind leaves as they were.
    void nodeKinds_data() {
        QTest::addColumn<QString>("result");   // "", "document" or "media" search result in the tree
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("items");
        QTest::addColumn<QString>("tools");
        QTest::addColumn<bool>("cmds");
        QTest::addColumn<bool>("search");
        QTest::addColumn<QString>("panel2");
        QTest::addColumn<QString>("header");
        QTest::newRow("root") << "" << "R" << "0100" << "0111" << false << false << "Total Document : 2" << "";
        QTest::newRow("category") << "" << "C0101" << "1111" << "1111" << false << false << "Total Document : 2" << "";
        QTest::newRow("document") << "" << "C010100000001" << "-" << "0000" << true << false << "Total Document : 2"
                                  << "R123";
        QTest::newRow("document search root") << "document" << "S" << "-" << "0000" << false << true
                                              << "Total Searched Document : 2" << "";
        QTest::newRow("document search hit") << "document" << "SR123" << "-" << "0000" << true << true
                                             << "Total Searched Document : 2" << "R123";
        QTest::newRow("media search root") << "media" << "S" << "-" << "0000" << false << true << "(as before)" << "";
        QTest::newRow("media hit") << "media" << "SCLIP (VIDEO)" << "-" << "0000" << false << true
                                   << "Total Searched Media : 0" << "";
    }
    void nodeKinds() {
        QFETCH(QString, result);
        QFETCH(QString, key);
        QFETCH(QString, items);
        QFETCH(QString, tools);
        QFETCH(bool, cmds);
        QFETCH(bool, search);
        QFETCH(QString, panel2);
        QFETCH(QString, header);
        Fixture fx;
        archive(fx);
        FrmMainData& f = Form<FrmMainData>();
        if (result == "document") documentSearchResult();
        if (result == "media") mediaSearchResult();
        // A state no kind sets, so "left as it was" shows.
        f.MnuDelCat->setEnabled(true);
        f.MnuAddSubCat->setEnabled(false);
        f.MnuAddFail->setEnabled(true);
        f.MnuRename->setEnabled(false);
        f.Bar->Panels(2).setText("(as before)");
        if (search) f.NormalMode();
        else f.SrcMode();
        ModHeader::DocViewFlag = search;
        f.LblHeader->setText("OLD");
        f.Label3->setText("9");

        click(key);

        QCOMPARE(ModHeader::CurNodeKey, key);
        QCOMPARE(ModHeader::CurNodeText, f.TreeView->Node(key).Text());
        QCOMPARE(categoryItems(f), items == "-" ? QString("1010") : items);
        QCOMPARE(toolbar(f), tools);
        QCOMPARE(commandsOn(f), cmds);
        QCOMPARE(searchLook(f), search);
        QCOMPARE(f.MnuDel->isEnabled(), !search);
        QCOMPARE(ModHeader::DocViewFlag, !search);
        QCOMPARE(f.Bar->Panels(2).Text(), panel2);
        QCOMPARE(f.LblHeader->text(), header);
        QCOMPARE(f.TxtTitle->text(), QString(cmds ? "TENDER" : ""));
        QCOMPARE(f.Label3->text(), QString(cmds ? "3" : "0"));
        QCOMPARE(ModHeader::MediaCount, cmds ? 3 : 0);
        QVERIFY(f.ProgBar->isHidden());
        if (result == "media") QVERIFY(ModHeader::MediaSearchMode);
    }

    // A node whose row cannot be read is neither a document nor a category: nothing of either is
    // offered, and the log keeps the failure.
    void aNodeThatCannotBeToldOffersNoCommand() {
        Fixture fx;
        archive(fx);
        FrmMainData& f = Form<FrmMainData>();
        click("C0101");
        QCOMPARE(categoryItems(f), QString("1111"));
        Db::InjectFault({.containing = "SELECT Rec FROM TabTV"});
        click("C010100000001");
        QVERIFY(Db::FaultFired());
        QCOMPARE(categoryItems(f), QString("0000"));
        QCOMPARE(toolbar(f), QString("0000"));
        QVERIFY(!commandsOn(f));
        QCOMPARE(errorTags(), QStringList{"ModTV: ChkRecTv"});
    }

    // A document load, started by a click on its node in the tree: every box, the type in both
    // lists, the public flag's colour, the creator, the category path (stored names), the
    // strip, the count and the working folder.
    void documentLoad() {
        Fixture fx;
        archive(fx);
        FrmMainData& f = Form<FrmMainData>();
        f.show();
        emptyFolderWithLeftover();
        QvNode node = f.TreeView->Node("C010100000001");
        node.EnsureVisible();
        QTreeWidget* view = f.TreeView->widget();
        QTreeWidgetItem* item = view->findItems("R123", Qt::MatchExactly | Qt::MatchRecursive).value(0);
        QVERIFY(item);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(item).center());

        QCOMPARE(ModHeader::CurNodeKey, QString("C010100000001"));
        QCOMPARE(ModHeader::CurNodeText, QString("R123"));
        QCOMPARE(f.LblHeader->text(), QString("R123"));
        QCOMPARE(f.List1->Text(), QString("R123"));
        QCOMPARE(f.List2->Text(), QString("C0101"));
        QCOMPARE(f.TxtTitle->text(), QString("TENDER"));
        QCOMPARE(f.TxtDesc->toPlainText(), QString("ROOF REPAIRS"));
        QCOMPARE(f.TxtNoRuj->text(), QString("ref/9"));
        QCOMPARE(f.TxtBil->text(), QString("12"));
        QCOMPARE(f.TxtTindakan->text(), QString("reply"));
        QCOMPARE(f.TxtDrpd->text(), QString("Ali"));
        QCOMPARE(f.TxtKpd->text(), QString("Siti"));
        QCOMPARE(f.TxtTarikhTerima->text(), QString("05-Sep-2007"));
        QCOMPARE(f.TxtDate->text(), QString("31-Jan-2008"));
        QCOMPARE(f.TxtDateCatalog->text(), QString("30-Aug-2007"));
        QCOMPARE(f.LstSourceId->ListIndex(), 2);
        QCOMPARE(f.CmbSource->Text(), QString("MEMO"));
        QVERIFY(f.ChkPublic->isChecked());
        QCOMPARE(Colors::ForeColor(f.ChkPublic), 0x000000u);
        QCOMPARE(f.TxtUserCatalog->text(), QString("ADAM"));
        QCOMPARE(ModHeader::DocOwner, Other);
        QVERIFY(ModHeader::DocPublic);
        QCOMPARE(f.LstType->text(), QString("Letters\\Incoming\\"));
        QCOMPARE(f.Label3->text(), QString("3"));
        QCOMPARE(ModHeader::MediaCount, 3);
        QCOMPARE(f.lblName[3]->text(), QString("050907143003.avi"));
        QVERIFY(f.FrameList->isHidden());
        QVERIFY(!QFileInfo::exists(ModHeader::TempDir + "LEFTOVER.tmp"));
        QVERIFY(commandsOn(f));

        // The same node again reloads (the list is refilled, so its index changes again).
        sql("UPDATE TabMain SET Title = 'TENDER 2' WHERE SerialNo = 'R123'");
        click("C010100000001");
        QCOMPARE(f.TxtTitle->text(), QString("TENDER 2"));
        QCOMPARE(f.LstType->text(), QString("Letters\\Incoming\\"));

        // Another window reloads the shown document through List1: -1 loads nothing, 0 loads.
        sql("UPDATE TabMain SET Title = 'TENDER 3', Allow2Public = 0 WHERE SerialNo = 'R123'");
        f.List1->setListIndex(-1);
        QCOMPARE(f.TxtTitle->text(), QString("TENDER 2"));
        f.List1->setListIndex(0);
        QCOMPARE(f.TxtTitle->text(), QString("TENDER 3"));
        QVERIFY(!f.ChkPublic->isChecked());
        QCOMPARE(Colors::ForeColor(f.ChkPublic), 0x0000FFu);
        QVERIFY(!ModHeader::DocPublic);
        QCOMPARE(f.Label3->text(), QString("3"));

        // A document without media: an empty strip, and 0.
        click("C010100000002");
        QCOMPARE(f.LblHeader->text(), QString("R124"));
        QCOMPARE(f.Label3->text(), QString("0"));
        QCOMPARE(ModHeader::MediaCount, 0);
        QCOMPARE(f.TxtUserCatalog->text(), QString("NORA BINTI ALI"));
        QVERIFY(errorTags().isEmpty());
    }

    // More than 100 media build no strip: the count shows after a reload through List1, while a
    // selection in the tree ends by showing the cells built (0). Exactly 100 are all built.
    void manyMedia_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("afterClick");
        QTest::addColumn<QString>("afterReload");
        QTest::addColumn<int>("cells");
        QTest::newRow("100") << 100 << "100" << "100" << 100;
        QTest::newRow("101") << 101 << "0" << "101" << 0;
    }
    void manyMedia() {
        QFETCH(int, n);
        QFETCH(QString, afterClick);
        QFETCH(QString, afterReload);
        QFETCH(int, cells);
        Fixture fx;
        archive(fx);
        media("R124", n);
        FrmMainData& f = Form<FrmMainData>();
        click("C010100000002");
        QCOMPARE(f.Label3->text(), afterClick);
        QCOMPARE(ModHeader::MediaCount, cells);
        QCOMPARE(ModHeader::MediaRecCount, n);
        QCOMPARE(f.FrameList->isHidden(), n <= 100);
        QCOMPARE(f.LblHeader->text(), QString("R124"));
        QCOMPARE(f.TxtTitle->text(), QString("TENDER"));
        // The cells out of view are built from the event loop, a few at a time.
        QTRY_COMPARE(f.ThumCells(), qMax(cells, 1));
        QCOMPARE(f.Media[1]->isHidden(), cells == 0);

        f.List1->setListIndex(-1);
        f.List1->setListIndex(0);
        QCOMPARE(f.Label3->text(), afterReload);
        QCOMPARE(ModHeader::MediaCount, cells);

        // Away and back: the strip empties and fills again without a fault.
        click("C0101");
        QCOMPARE(f.Label3->text(), QString("0"));
        click("C010100000002");
        QCOMPARE(f.Label3->text(), afterClick);
    }

    // A document node or a search hit without its TabMain row: the window is emptied, the
    // commands are off and no rights of the document shown before remain.
    void documentWithoutRow_data() {
        QTest::addColumn<bool>("searchHit");
        QTest::newRow("tree node") << false;
        QTest::newRow("search hit") << true;
    }
    void documentWithoutRow() {
        QFETCH(bool, searchHit);
        Fixture fx;
        archive(fx);
        FrmMainData& f = Form<FrmMainData>();
        if (searchHit) documentSearchResult();
        click(searchHit ? "SR123" : "C010100000001");
        QVERIFY(commandsOn(f) && ModHeader::DocPublic);
        QCOMPARE(ModHeader::MediaCount, 3);

        // Only a repair parts a document's tree row from its record: the node says so. A search
        // hit's record may have been deleted since the search: it shows nothing.
        TestDialogs dlg;
        if (!searchHit) dlg.expect("The record of the document GHOST was lost in a repair of the database. Its media are kept.");
        click(searchHit ? "SGHOST" : "C020100000001");
        QCOMPARE(ModHeader::CurNodeText, QString("GHOST"));
        QVERIFY(!commandsOn(f));
        QVERIFY(ModHeader::DocOwner.isEmpty());
        QVERIFY(!ModHeader::DocPublic);
        QVERIFY(f.LblHeader->text().isEmpty());
        QVERIFY(f.TxtTitle->text().isEmpty());
        QVERIFY(f.LstType->text().isEmpty());
        QCOMPARE(f.List1->ListCount(), 0);
        QCOMPARE(f.Label3->text(), QString("0"));
        QCOMPARE(ModHeader::MediaCount, 0);
        QCOMPARE(toolbar(f), QString("0000"));
        QCOMPARE(errorTags(), QStringList{"ModTV: AddChild2List"});
    }

    // A repair that lost document records names them, and the tree rows that survived it say so
    // when selected, instead of showing an empty form; their media rows and files are kept, the
    // kept documents open as before.
    void documentLostInARepair() {
        SQLITE_ONLY("the file repair");
        Fixture fx;
        TestDialogs dlg;
        addUser("nora", "pw", "3", "NORA BINTI ALI", Me);
        ModHeader::UserLevel = "3";
        ModHeader::UserSysId = Me;
        tv("C01", "Letters");
        {
        Db::Session fill;
        QVERIFY(fill.transaction([&] {
            for (int i = 1; i <= 60; ++i) {
                const QString serial = QString("D%1").arg(i), position = QString("%1").arg(i, 8, 10, QChar('0'));
                writeFile(fx.mediaDir + serial + ".txt", serial.toUtf8());
                if (!fill.exec("INSERT INTO TabMain (SerialNo, Title, CatId, TvIdx, UserInsert, Allow2Public) "
                               "VALUES (?, ?, 'C01', ?, ?, 1)", {serial, QString(300, 'T'), position, Me}) ||
                    !fill.exec("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, 1, ?)", {"C01" + position, serial, Me}) ||
                    !fill.exec("INSERT INTO TabSerialNo (SerialNo, tIndex, FileWithExt, Folder, MediaiD, UserInsert) "
                               "VALUES (?, '1', ?, 1, '04', ?)", {serial, serial + ".txt", Me}))
                    return false;
            }
            return true;
        }));
        }
        damageLeafPage(fx.dbFile, "TabMain");
        {
            // The catalogue's count meets the damage.
            Db::Session s;
            QVERIFY(!s.scalar("SELECT SUM(LENGTH(Title)) FROM TabMain"));
            dlg.answer(Dlg::vbOK);
            QVERIFY(ModErrLog::CheckDatabase(s, "ModTV: KiraKeratan"));
        }
        QStringList lost, kept;
        for (int i = 1; i <= 60; ++i)
            (sqlValue("SELECT COUNT(*) FROM TabMain WHERE SerialNo = ?", {QString("D%1").arg(i)}).toInt() ? kept : lost)
                << QString("%1").arg(i, 8, 10, QChar('0'));
        QVERIFY(!lost.isEmpty() && lost.size() <= 20);
        QStringList serials;
        for (const QString& position : lost) serials << QString("D%1").arg(position.toInt());
        QVERIFY2(dlg.messages().value(0).endsWith("The record of these documents was lost; their media are kept: " +
                                                  serials.join(", ") + "."),
                 qPrintable(dlg.messages().value(0)));

        FrmMainData& f = Form<FrmMainData>();
        QCOMPARE(f.Bar->Panels(2).Text(), QString("Total Document : %1").arg(kept.size()));
        dlg.expect("The record of the document " + serials.front() + " was lost in a repair of the database. Its media are kept.");
        click("C01" + lost.front());
        QVERIFY(!commandsOn(f));
        QVERIFY(f.TxtTitle->text().isEmpty());
        click("C01" + kept.front());
        QVERIFY(commandsOn(f));
        QCOMPARE(f.TxtTitle->text(), QString(300, 'T'));
        for (const QString& serial : serials) {
            QCOMPARE(readFile(fx.mediaDir + serial + ".txt"), serial.toUtf8());
            QCOMPARE(sqlValue("SELECT FileWithExt FROM TabSerialNo WHERE SerialNo = ?", {serial}).toString(), serial + ".txt");
        }
    }

    // The quick search: the box's text upper-cased, matched exactly against node texts in the
    // order the nodes were added; the first match is selected and handled as a click.
    void quickSearch_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("found");     // key of the node found; "" when none
        QTest::addColumn<QString>("message");
        QTest::newRow("lower case finds upper case; the earlier of two") << "incoming" << "C0101" << "";
        QTest::newRow("a document by its serial") << "r124" << "C010100000002" << "";
        QTest::newRow("level 1 kept its letter case") << "letters" << "" << "LETTERS Was Not Found.";
        QTest::newRow("part of a text") << "incom" << "" << "INCOM Was Not Found.";
    }
    void quickSearch() {
        QFETCH(QString, typed);
        QFETCH(QString, found);
        QFETCH(QString, message);
        Fixture fx;
        archive(fx);
        TestDialogs dialogs;
        FrmMainData& f = Form<FrmMainData>();
        f.show();
        ModHeader::CurNodeKey = "before";
        if (!message.isEmpty()) dialogs.expect(message);
        f.TxtSearch->setText(typed);
        QTest::keyClick(f.TxtSearch, Qt::Key_Return);
        if (found.isEmpty()) {
            QCOMPARE(dialogs.shown.size(), 1);
            QCOMPARE(dialogs.shown[0].style, int(Dlg::vbInformation | Dlg::vbOKOnly));
            QCOMPARE(dialogs.shown[0].title, QString("Quorvane"));
            QCOMPARE(ModHeader::CurNodeKey, QString("before"));
            QVERIFY(!f.TreeView->SelectedItem());
        } else {
            QCOMPARE(f.TreeView->SelectedItem().Key(), found);
            QCOMPARE(ModHeader::CurNodeKey, found);
            QVERIFY(dialogs.shown.isEmpty());
        }
    }

    // An empty box, or any key but Enter, does nothing.
    void quickSearchIgnores() {
        Fixture fx;
        archive(fx);
        TestDialogs dialogs;
        FrmMainData& f = Form<FrmMainData>();
        ModHeader::CurNodeKey = "before";
        f.TxtSearch_KeyPress(13);
        f.TxtSearch->setText("incoming");
        f.TxtSearch_KeyPress(65);
        QCOMPARE(ModHeader::CurNodeKey, QString("before"));
        QVERIFY(dialogs.shown.isEmpty());
        f.TxtSearch_KeyPress(13);
        QCOMPARE(ModHeader::CurNodeKey, QString("C0101"));
    }

    // The paired hidden lists keep each other on one entry and stop after one exchange.
    void pairedLists() {
        Fixture fx;
        archive(fx);
        FrmMainData& f = Form<FrmMainData>();
        click("C010100000001");
        f.List2->setListIndex(-1);
        QCOMPARE(f.List1->ListIndex(), -1);
        QCOMPARE(f.TxtTitle->text(), QString("TENDER"));   // -1 loads nothing
        f.List2->setListIndex(0);
        QCOMPARE(f.List1->ListIndex(), 0);
        f.CmbSource->setListIndex(0);
        QCOMPARE(f.LstSourceId->Text(), QString("A_10-00-03"));
    }
};

QTEST_MAIN(NavigationTest)
#include "Navigation_test.moc"
