#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QTreeWidget>

#include "Fixture.h"
#include "MediaArchive.h"
#include "Records.h"
#include "TestDialogs.h"
#include "TestModal.h"
#include "TestPopup.h"
#include "catalogue/FrmMainData.h"
#include "catalogue/ModTV.h"
#include "core/ModHeader.h"
#include "platform/widgets/Colors.h"
#include "platform/system/Shell.h"
#include "search/FrmSearchMedia.h"

using namespace MediaArchive;

namespace {

const QString NoMatch = "No Matching Queries!";
constexpr quint32 SearchLook = 0xE0E0E0;   // the catalogue header's back colour in the search look

QRadioButton* typeOption(FrmSearchMedia& w, const QString& code) {
    const QList<QRadioButton*> options = {w.OptAll, w.OptImage, w.OptVideo, w.OptAudio,
                                          w.OptText, w.OptHTML, w.OptOthers};
    return options.value(code.toInt());
}

// Top-level nodes of the catalogue tree, by key, in the order shown.
QStringList topLevel() {
    QStringList keys;
    QvTreeView* tv = Form<FrmMainData>().TreeView;
    for (int i = 1; i <= tv->Nodes.Count(); ++i)
        if (!tv->Nodes(i).Parent()) keys << tv->Nodes(i).Key();
    return keys;
}

}  // namespace

class FrmSearchMediaTest : public QObject {
    Q_OBJECT
private slots:
    // Every type option with no keyword, a keyword and a keyword of blanks: the case, the code
    // and the result node's text exactly.
    void caseAndLabel_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("searchCase");
        QTest::addColumn<QString>("label");
        const QList<std::pair<QString, QString>> names = {{"00", "[All Media]"}, {"01", "[Image]"}, {"02", "[Video]"},
                                                          {"03", "[Audio]"},     {"04", "[Text]"},  {"05", "[html]"},
                                                          {"06", "[Others]"}};
        for (const auto& [code, name] : names) {
            const int odd = 2 * code.toInt() + 1;
            const QString gap = code == "00" || code == "05" ? " " : "  ";
            QTest::addRow("%s, empty", qPrintable(code)) << code << "" << odd << name;
            QTest::addRow("%s, abc", qPrintable(code)) << code << "abc" << odd + 1 << "SRC QUERY: 'abc'" + gap + name;
            QTest::addRow("%s, blanks", qPrintable(code)) << code << "   " << odd + 1 << "SRC QUERY: '   '" + gap + name;
        }
        QTest::newRow("a quote stands in the label") << "01" << "it's" << 4 << "SRC QUERY: 'it's'  [Image]";
    }
    void caseAndLabel() {
        QFETCH(QString, code);
        QFETCH(QString, keyword);
        QFETCH(int, searchCase);
        QFETCH(QString, label);
        Fixture fx;
        fill(fx);
        ModHeader::UserSysId = Third;   // owns nothing: every search finds nothing
        TestDialogs dialogs;
        FrmSearchMedia& w = Form<FrmSearchMedia>();
        typeOption(w, code)->setChecked(true);
        w.TxtKey->setText(keyword);
        dialogs.expect(NoMatch);
        QTest::mouseClick(w.CmdSearch, Qt::LeftButton);
        QCOMPARE(ModHeader::SearchCase, searchCase);
        QCOMPARE(ModHeader::MediaTypeCode, code);
        QCOMPARE(ModHeader::MediaKeyword, keyword);
        QCOMPARE(ModHeader::MediaNodeLabel, label);
        QVERIFY(ModHeader::SearchOwned);
        QCOMPARE(dialogs.pending(), 0);
    }

    // Pressing the button on a fresh window searches the user's own media of every type; closing
    // and reopening resets the options and the keyword. The keyword box has the focus.
    void freshWindowAndReopen() {
        Fixture fx;
        fill(fx);
        TestDialogs dialogs;
        ModHeader::MediaSearchMode = false;
        FrmSearchMedia& w = Form<FrmSearchMedia>();
        QVERIFY(ModHeader::MediaSearchMode);
        QCOMPARE(w.windowTitle(), QString("Search Media"));
        QCOMPARE(w.focusWidget(), w.TxtKey);
        QCOMPARE(w.TxtKey->toolTip(), QString("No Rujukan, Tajuk atau Deskripsi Rekod"));
        w.CmdSearch_Click();
        QCOMPARE(ModHeader::SearchCase, 1);
        QCOMPARE(ModHeader::MediaNodeLabel, QString("[All Media]"));
        QVERIFY(ModHeader::SearchOwned);
        QCOMPARE(hits(), QString("A-PRIV/9,A-PRIV/10"));

        w.OptAllUser->setChecked(true);
        w.OptVideo->setChecked(true);
        w.TxtKey->setText("clip");
        w.CmdSearch_Click();
        QVERIFY(!ModHeader::SearchOwned);
        QCOMPARE(hits(), QString("A-PRIV/10,B-PUB/3"));
        QVERIFY(w.OptVideo->isChecked() && w.OptAllUser->isChecked());   // the window stays as it was

        QVERIFY(Unload<FrmSearchMedia>());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FrmSearchMedia& again = Form<FrmSearchMedia>();
        QVERIFY(again.OptOwn->isChecked() && !again.OptAllUser->isChecked());
        QVERIFY(again.OptAll->isChecked());
        for (QRadioButton* o : {again.OptImage, again.OptVideo, again.OptAudio, again.OptText, again.OptHTML, again.OptOthers})
            QVERIFY(!o->isChecked());
        QCOMPARE(again.TxtKey->text(), QString());
    }

    // Hits in the catalogue: the category tree, then "SEARCHED MEDIA" with the one labelled
    // child, a cell per hit, the count, panel 2, the search look, the bar hidden. A second
    // search leaves one result node.
    void hitsInTheCatalogue() {
        Fixture fx;
        fill(fx);
        TestDialogs dialogs;
        FrmMainData& f = Form<FrmMainData>();
        f.LblHeader->setText("OLD");
        f.TxtTitle->setText("OLD");
        FrmSearchMedia& w = Form<FrmSearchMedia>();
        w.OptAllUser->setChecked(true);
        for (int run = 1; run <= 2; ++run) {
            w.CmdSearch_Click();
            QCOMPARE(topLevel(), (QStringList{"R", "S"}));
            QCOMPARE(f.TreeView->Node("S").Text(), QString("SEARCHED MEDIA"));
            QCOMPARE(f.TreeView->Node("S").Image(), 3);
            QCOMPARE(f.TreeView->Node("S").Children(), 1);
            QvNode hit = f.TreeView->Node("S").Child(1);
            QCOMPARE(hit.Key(), QString("S[All Media]"));
            QCOMPARE(hit.Text(), QString("[All Media]"));
            QCOMPARE(hit.Image(), 5);
            QVERIFY(f.TreeView->Node("C0101").Exists());
        }
        QCOMPARE(hits(), QString("A-PRIV/9,A-PRIV/10,B-PUB/1,B-PUB/2,B-PUB/3"));
        QCOMPARE(ModHeader::MediaCount, 5);
        QCOMPARE(f.ThumCells(), 5);
        QCOMPARE(f.lblName[4]->text(), QString("b2.txt"));
        QCOMPARE(f.Label3->text(), QString("5"));
        QCOMPARE(f.Bar->Panels(2).Text(), QString("Total Searched Media : 5"));
        QCOMPARE(Colors::BackColor(f.LblHeader), SearchLook);
        QCOMPARE(f.LblHeader->text(), QString());
        QCOMPARE(f.TxtTitle->text(), QString());
        QVERIFY(!f.LblSave->isEnabled());
        QVERIFY(f.ProgBar->isHidden());
        QVERIFY(!ModHeader::DocViewFlag);
        QVERIFY(ModHeader::MediaSearchMode);
        QCOMPARE(dialogs.pending(), 0);
    }

    // More than 100 hits all get a cell.
    void manyHits() {
        Fixture fx;
        fill(fx);
        TestDialogs dialogs;
        {
            Db::Session s;
            QVERIFY(s.transaction([&] {
                for (int i = 1; i <= 120; ++i)
                    if (!s.exec("INSERT INTO TabSerialNo (SerialNo, tIndex, FileWithExt, Folder, MediaiD, UserInsert) "
                                "VALUES ('D-MANY', ?, ?, 1, '03', ?)",
                                {QString::number(i), QString("m%1.mp3").arg(i), Me}))
                        return false;
                return true;
            }));
        }
        addDocument("D-MANY", "00000004", Me, false);
        FrmMainData& f = Form<FrmMainData>();
        FrmSearchMedia& w = Form<FrmSearchMedia>();
        w.OptAudio->setChecked(true);
        w.CmdSearch_Click();
        QCOMPARE(ModHeader::SearchCount, 120);
        QCOMPARE(ModHeader::MediaCount, 120);
        // Cells beyond those in view are made a few at a time from the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(f.ThumCells(), 120, 60000);
        QCOMPARE(f.Label3->text(), QString("120"));
        QCOMPARE(f.lblName[120]->text(), QString("m120.mp3"));
        QVERIFY(f.FrameList->isHidden());
    }

    // Nothing found: the message once, panel 2, no result node, an empty strip and the category
    // view again, also after a search with hits.
    void nothingFound() {
        Fixture fx;
        fill(fx);
        TestDialogs dialogs;
        FrmMainData& f = Form<FrmMainData>();
        FrmSearchMedia& w = Form<FrmSearchMedia>();
        w.CmdSearch_Click();
        QCOMPARE(f.ThumCells(), 2);
        w.TxtKey->setText("nothing holds this");
        dialogs.expect(NoMatch);
        w.CmdSearch_Click();
        QCOMPARE(dialogs.messages(), QStringList{NoMatch});
        QCOMPARE(f.Bar->Panels(2).Text(), QString("No Matching Queries"));
        QCOMPARE(topLevel(), QStringList{"R"});
        QVERIFY(!ModHeader::MediaSearchMode);
        QVERIFY(ModHeader::DocViewFlag);
        QCOMPARE(ModHeader::SearchCount, 0);
        QCOMPARE(ModHeader::MediaCount, 0);
        QCOMPARE(f.ThumCells(), 1);
        QVERIFY(f.Media[1]->isHidden());
        QCOMPARE(f.Label3->text(), QString());
        QVERIFY(MediaArchive::workingFiles().isEmpty());
    }

    // A search with hits after one without, in the same window: the hits are search results
    // again. The pop-up offers only Preview and Save on the user's own hit, and a click on a hit
    // shows its document.
    void hitsAfterNoHits() {
        Fixture fx;
        fill(fx);
        TestDialogs dialogs;
        TestPopup popup;
        FrmMainData& f = Form<FrmMainData>();
        FrmSearchMedia& w = Form<FrmSearchMedia>();
        w.Form_Load();
        w.OptAllUser->setChecked(true);
        w.TxtKey->setText("nothing holds this");
        dialogs.expect(NoMatch);
        w.CmdSearch_Click();
        w.TxtKey->setText("clip");
        w.CmdSearch_Click();
        QCOMPARE(hits(), QString("A-PRIV/10,B-PUB/3"));
        QVERIFY(ModHeader::MediaSearchMode);
        QVERIFY(!ModHeader::DocViewFlag);

        f.ImageThum_MouseDown(1, 2);   // the user's own document: the search-result row
        QCOMPARE(popup.shown.size(), 1);
        QString items;
        for (const QString& name : popup.shown[0].visible) items += popup.shown[0].enabled.value(name) ? '1' : '0';
        QCOMPARE(items, QString("1100000"));
        dialogs.expect("Operation Denied !");
        f.MnuDel_Click();

        f.ImageThum_Click(2);
        QCOMPARE(f.LblHeader->text(), QString("B-PUB"));
        QCOMPARE(f.TxtTitle->text(), QString("TENDER"));
        QCOMPARE(dialogs.pending(), 0);
    }

    // Two hits stored in the database under one name are extracted under distinct names: Save
    // writes each hit's own bytes, as Preview opens each one's own copy.
    void saveOfATwinNamedHit() {
        Fixture fx;
        fill(fx);
        TestDialogs dialogs;
        TestPopup popup;
        QStringList opened;
        Shell::setHandler([&](const QString& path) {
            opened << QFileInfo(path).fileName();
            return true;
        });
        FrmMainData& f = Form<FrmMainData>();
        FrmSearchMedia& w = Form<FrmSearchMedia>();
        w.OptAllUser->setChecked(true);
        w.TxtKey->setText("clip");
        w.CmdSearch_Click();
        QCOMPARE(hits(), QString("A-PRIV/10,B-PUB/3"));
        QCOMPARE(f.lblName[2]->text(), QString("a10.avi"));
        const QString out = fx.home + "/out";
        QVERIFY(QDir().mkpath(out));
        const QByteArray bytes[] = {{}, A10Bytes, CopyBytes};
        for (int k : {2, 1}) {
            f.ImageThum_MouseDown(k, 2);
            const QString target = out + QString("/hit%1.avi").arg(k);
            dialogs.answerSave(target);
            dialogs.expect("File Saved !");
            f.MnuSave_Click();
            QCOMPARE(readFile(target), bytes[k]);
            f.MnuPreview_Click();
            QCOMPARE(readFile(ModHeader::TempDir + opened.last()), bytes[k]);
        }
        QCOMPARE(dialogs.suggestedNames, (QStringList{"a10.avi", "a10.avi"}));
        Shell::setHandler(nullptr);
    }

    // A click on a hit shows its document with its category path; a click on the result node
    // runs the search again and lists a media added since.
    void clickAndRerun() {
        Fixture fx;
        fill(fx);
        TestDialogs dialogs;
        FrmMainData& f = Form<FrmMainData>();
        FrmSearchMedia& w = Form<FrmSearchMedia>();
        w.OptAllUser->setChecked(true);
        w.TxtKey->setText("clip");
        w.CmdSearch_Click();
        QCOMPARE(hits(), QString("A-PRIV/10,B-PUB/3"));
        f.ImageThum_Click(2);
        QCOMPARE(ModHeader::CurNodeText, QString("B-PUB"));
        QCOMPARE(f.LblHeader->text(), QString("B-PUB"));
        QCOMPARE(f.TxtTitle->text(), QString("TENDER"));
        QCOMPARE(f.LstType->text(), QString("LETTERS\\INCOMING\\"));

        addMedia({"B-PUB", "4", "new.avi", true, "02", "another CLIP", "", "", {}, Other});
        f.TreeView_NodeClick(f.TreeView->Node("SSRC QUERY: 'clip' [All Media]"));
        QCOMPARE(hits(), QString("A-PRIV/10,B-PUB/3,B-PUB/4"));
        QCOMPARE(ModHeader::MediaCount, 3);
        QCOMPARE(f.Label3->text(), QString("3"));
        QCOMPARE(f.Bar->Panels(2).Text(), QString("Total Searched Media : 3"));
        QCOMPARE(MediaArchive::workingFiles(), (QStringList{"a10 (2).avi", "a10.avi"}));
    }

    // Shown modally by its menu item: the user searches in it and closes it; the catalogue keeps
    // the result.
    void shownModally() {
        Fixture fx;
        fill(fx);
        TestDialogs dialogs;
        TestModal modal;
        modal.onShow<FrmSearchMedia>([](FrmSearchMedia& w) {
            w.OptImage->setChecked(true);
            QTest::mouseClick(w.CmdSearch, Qt::LeftButton);
            w.close();
        });
        Modal::Show<FrmSearchMedia>();
        QCOMPARE(modal.shownWindows, QStringList{"FrmSearchMedia"});
        QCOMPARE(hits(), QString("A-PRIV/9"));
        QCOMPARE(Form<FrmMainData>().Label3->text(), QString("1"));
    }

    // The window as it opens, for review, and the catalogue after a search.
    void render() {
        Fixture fx;
        fill(fx);
        TestDialogs dialogs;
        FrmMainData& f = Form<FrmMainData>();
        f.show();
        FrmSearchMedia& w = Form<FrmSearchMedia>();
        w.show();
        QVERIFY(QDir().mkpath(QV_REVIEW_DIR));
        const QImage shot = w.grab().toImage();
        QVERIFY(shot.save(QV_REVIEW_DIR "/FrmSearchMedia.png"));
        // The light-blue face inside the frame line, at the top left.
        QCOMPARE(shot.pixelColor(w.Client->mapTo(&w, QPoint(4, 4))), Colors::FromBGR(0xF2DDBD));
        for (QWidget* c : w.Client->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (c->isVisible()) QVERIFY2(w.Client->rect().contains(c->geometry()), qPrintable(c->objectName()));

        w.OptAllUser->setChecked(true);
        w.CmdSearch_Click();
        const QImage result = f.grab().toImage();
        QVERIFY(result.save(QV_REVIEW_DIR "/FrmSearchMedia_hits.png"));
        QCOMPARE(ModHeader::MediaCount, 5);
        QVERIFY(f.Media[5]->isVisible());
    }
};

QTEST_MAIN(FrmSearchMediaTest)
#include "FrmSearchMedia_test.moc"
