#include <QScopeGuard>
#include <QTest>
#include <QTreeWidget>

#include "Fixture.h"
#include "Records.h"
#include "assets/Pictures.h"
#include "catalogue/FrmMainData.h"
#include "catalogue/ModHeaderImgTV.h"
#include "catalogue/ModTV.h"
#include "core/ModHeader.h"
#include "entry/FrmNew.h"
#include "records/ModCat.h"

namespace {

const QString Me = "ME01-01-2614";
const QString Other = "OT02-02-2614";

void tv(const QString& key, const QString& text, bool document = false, const QString& owner = Me) {
    sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, ?, ?)", {key, text, document, owner});
}

QStringList errorTags() {
    QStringList tags;
    for (const Db::Row& r : sqlRows("SELECT SubName FROM TabErrLog ORDER BY rowid")) tags << r.text("SubName");
    return tags;
}

QvTreeView* tree() { return Form<FrmMainData>().TreeView; }

// Every node as "key<parent|text|image", in the order added.
QStringList shape() {
    QStringList out;
    QvTreeView* t = tree();
    for (int i = 1; i <= t->Nodes.Count(); ++i) {
        const QvNode n = t->Nodes(i);
        out << QString("%1<%2|%3|%4").arg(n.Key(), n.Parent().Key(), n.Text()).arg(n.Image());
    }
    return out;
}

// The tree as drawn: depth first through the view, "key<parent|text|image", with "+" after
// an expanded node.
QStringList drawn() {
    QStringList out;
    for (QTreeWidgetItemIterator it(tree()->widget()); *it; ++it) {
        const QvNode n = tree()->Nodes((*it)->data(0, Qt::UserRole).toString());
        out << QString("%1<%2|%3|%4").arg(n.Key(), n.Parent().Key(), n.Text()).arg(n.Image()) +
                   ((*it)->isExpanded() ? "+" : "");
    }
    return out;
}

void rebuild() {
    tree()->Nodes.Clear();
    ModTV::FormTree();
}

}  // namespace

class ModTVTest : public QObject {
    Q_OBJECT
private slots:
    void buildsThreeLevelsWithDocuments() {
        Fixture fx;
        ModHeader::UserSysId = Me;
        tv("C01", "Letters");
        tv("C0101", "Incoming");
        tv("C010101", "urgent ones");
        tv("C0100000001", "sn-a1", true, Me);
        tv("C010100000001", "sn-b1", true, Other);
        tv("C010100000002", "sn-b2", true, Me.toLower());   // the owner test is exact
        tv("C01010100000001", "Sn-C1", true, Me);
        tv("C02", "reports");
        tv("C0201", "annual");
        rebuild();
        QCOMPARE(shape(), QStringList({
                              "R<|  DOCUMENT CATEGORY|1",
                              "C01<R|Letters|1",                    // level 1: as stored
                              "C0100000001<C01|SN-A1|2",            // a document of C01
                              "C0101<C01|INCOMING|1",               // deeper: upper case
                              "C010100000001<C0101|SN-B1|4",
                              "C010100000002<C0101|SN-B2|4",
                              "C010101<C0101|URGENT ONES|1",
                              "C01010100000001<C010101|SN-C1|2",
                              "C02<R|reports|1",
                              "C0201<C02|ANNUAL|1",
                          }));
        for (int i = 1; i <= tree()->Nodes.Count(); ++i) {
            const QvNode n = tree()->Nodes(i);
            QCOMPARE(n.Expanded(), n.Key() == "R");
        }
        QVERIFY(!tree()->SelectedItem());
        QVERIFY(errorTags().isEmpty());
    }

    void emptyTableGivesTheRootAlone() {
        Fixture fx;
        Form<FrmMainData>();   // its start-up builds the tree
        QCOMPARE(shape(), QStringList{"R<|  DOCUMENT CATEGORY|1"});
        QVERIFY(tree()->Nodes("R").Expanded());
        QVERIFY(errorTags().isEmpty());
    }

    // Rows whose parent is not where the tree expects it.
    void rowsWithoutTheirParent_data() {
        QTest::addColumn<QStringList>("rows");   // key:text:D for documents
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("logged");
        QTest::newRow("short key under the level one before it")
            << QStringList{"C02:B", "C0301:ORPHAN", "C04:D"}
            << QStringList{"R<|  DOCUMENT CATEGORY|1", "C02<R|B|1", "C0301<C02|ORPHAN|1", "C04<R|D|1"} << false;
        QTest::newRow("longer category key stops the build")
            << QStringList{"C01:A", "C0101:X", "C010201:LOST", "C02:B"}
            << QStringList{"R<|  DOCUMENT CATEGORY|1", "C01<R|A|1", "C0101<C01|X|1"} << true;
        QTest::newRow("document of a missing category stops the build")
            << QStringList{"C01:A", "C0200000001:DOC:D", "C03:B"}
            << QStringList{"R<|  DOCUMENT CATEGORY|1", "C01<R|A|1"} << true;
        QTest::newRow("short key before any level one")
            << QStringList{"C0101:X", "C02:B"} << QStringList{"R<|  DOCUMENT CATEGORY|1"} << true;
        QTest::newRow("document key too short for a position")
            << QStringList{"C01:A", "C010001:DOC:D"} << QStringList{"R<|  DOCUMENT CATEGORY|1", "C01<R|A|1"} << true;
    }
    void rowsWithoutTheirParent() {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, expected);
        QFETCH(bool, logged);
        Fixture fx;
        for (const QString& r : rows) {
            const QStringList p = r.split(':');
            tv(p[0], p[1], p.size() > 2);
        }
        Form<FrmMainData>();   // its start-up builds the tree
        QCOMPARE(shape(), expected);
        QCOMPARE(errorTags(), logged ? QStringList{"ModTV: FormTree"} : QStringList());
    }

    // Names and owners beyond ASCII: deeper names upper-cased as QString::toUpper does (a
    // letter may become two), level-1 names and every name of a tree that keeps them as stored
    // left alone, and a document the user's own only when its owner is the user's exactly. The
    // last row's owner is left in RowUserInsert.
    void namesAndOwnersBeyondAscii_data() {
        QTest::addColumn<bool>("namesAsStored");
        QTest::newRow("catalogue tree") << false;
        QTest::newRow("names as stored") << true;
    }
    void namesAndOwnersBeyondAscii() {
        QFETCH(bool, namesAsStored);
        Fixture fx;
        const QString me = QString::fromUtf8("ÖZ01-01-2614");
        ModHeader::UserSysId = me;
        const QStringList rows{"C01:çà et là", "C0101:straße", "C010100000001:ключ-1:D:ÖZ01-01-2614",
                               "C010100000002:doc é:D:öz01-01-2614", "C010101:😀 smile",
                               "C01010100000001:sn-ß:D:ÖZ01-01-2614", "C02:plain ascii", "C0201:mixed Ünïcode",
                               "C020100000001:a-1:D:" + Other};
        QStringList expected{"R<|  DOCUMENT CATEGORY|1"};
        for (const QString& r : rows) {
            const QStringList p = r.split(':');
            const bool document = p.size() > 2;
            tv(p[0], p[1], document, document ? p[3] : me);
            const QString parent = p[0].size() == 3 ? "R" : p[0].left(p[0].size() - (document ? 8 : 2));
            const QString text = p[0].size() == 3 || namesAsStored ? p[1] : p[1].toUpper();
            const int image = !document ? 1 : p[3] == me ? 2 : 4;
            expected << QString("%1<%2|%3|%4").arg(p[0], parent, text).arg(image);
        }
        ModHeader::RowUserInsert = "unchanged";
        tree()->Nodes.Clear();
        ModTV::FormTree(tree(), namesAsStored, "test");
        QCOMPARE(shape(), expected);
        QCOMPARE(tree()->Nodes("C0101").Text(), namesAsStored ? QString::fromUtf8("straße") : QString("STRASSE"));
        QCOMPARE(ModHeader::RowUserInsert, Other);
        QVERIFY(errorTags().isEmpty());
    }

    void databaseFailureLeavesTheRoot() {
        Fixture fx;
        tv("C01", "A");
        Form<FrmMainData>();
        Db::InjectFault({.containing = "FROM TabTV"});
        rebuild();
        QCOMPARE(shape(), QStringList{"R<|  DOCUMENT CATEGORY|1"});
        QCOMPARE(errorTags(), QStringList{"ModTV: FormTree"});
    }

    void chkRecTv_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("document");
        QTest::addColumn<bool>("logged");
        QTest::newRow("document") << "C0100000001" << true << false;
        QTest::newRow("category") << "C01" << false << false;
        QTest::newRow("root has no row") << "R" << false << true;
        QTest::newRow("hostile key") << "' OR Rec = 1 OR '" << false << true;
    }
    void chkRecTv() {
        QFETCH(QString, key);
        QFETCH(bool, document);
        QFETCH(bool, logged);
        Fixture fx;
        tv("C01", "A");
        tv("C0100000001", "DOC", true);
        QCOMPARE(ModTV::ChkRecTv(key), document);
        QCOMPARE(errorTags(), logged ? QStringList{"ModTV: ChkRecTv"} : QStringList());
    }

    void strManipulateWritesThePathIntoTheRightBox() {
        Fixture fx;
        tv("C01", "Letters");
        tv("C0101", "Incoming");
        FrmMainData& m = Form<FrmMainData>();
        ModTV::StrManipulate("C01");
        ModTV::StrManipulate("C0101");
        QCOMPARE(m.LstType->text(), QString("Letters\\Incoming\\"));   // names as stored
        QVERIFY(!IsLoaded<FrmNew>());

        // While a document is being added, the entry window's box takes it; the first write
        // loads that window with its box empty.
        ModHeader::AddDocMode = true;
        ModTV::StrManipulate("C01");
        ModTV::StrManipulate("C0101");
        QCOMPARE(Form<FrmNew>().CmbType->text(), QString("Letters\\Incoming\\"));
        QCOMPARE(m.LstType->text(), QString("Letters\\Incoming\\"));

        // A key without a row changes nothing.
        ModTV::StrManipulate("C09");
        QCOMPARE(Form<FrmNew>().CmbType->text(), QString("Letters\\Incoming\\"));
        QCOMPARE(errorTags(), QStringList{"ModTV: StrManipulate"});
    }

    void kiraKeratanCountsDocuments() {
        Fixture fx;
        FrmMainData& m = Form<FrmMainData>();
        QCOMPARE(m.Bar->Panels(2).Text(), QString("Total Document : 0"));
        for (const char* serial : {"A1", "A2", "A3"}) sql("INSERT INTO TabMain (SerialNo) VALUES (?)", {serial});
        ModTV::KiraKeratan();
        QCOMPARE(ModHeader::TotalDocs, 3);
        QCOMPARE(m.Bar->Panels(2).Text(), QString("Total Document : 3"));

        sql("INSERT INTO TabMain (SerialNo) VALUES ('A4')");
        Db::InjectFault({.containing = "FROM TabMain"});
        ModTV::KiraKeratan();
        QCOMPARE(ModHeader::TotalDocs, 3);
        QCOMPARE(m.Bar->Panels(2).Text(), QString("Total Document : 3"));
        QCOMPARE(errorTags(), QStringList{"ModTV: KiraKeratan"});
    }

    void searchHitsGoUnderTheSearchRoot() {
        Fixture fx;
        ModHeader::UserSysId = Me;
        QvTreeView* t = tree();
        // No search root yet: the caller hears of it, the error log does not.
        QCOMPARE(ModTV::AddChildTVSearch("A1", "SA1").number, QvErrNodeNotFound);

        t->Nodes.Add(QString(), "S", "  SEARCHED DOCUMENT", ModTV::ImgSearchRoot);
        ModHeader::SearchRowUserInsert = Me;
        QCOMPARE(ModTV::AddChildTVSearch("A1", "SA1").number, 0);
        ModHeader::SearchRowUserInsert = Other;
        QCOMPARE(ModTV::AddChildTVSearch("B1", "SB1").number, 0);
        ModHeader::SearchRowUserInsert = Me;
        const QvTreeError dup = ModTV::AddChildTVSearch("A1 again", "SA1");
        QCOMPARE(dup.number, QvErrKeyNotUnique);
        QVERIFY(!dup.description.isEmpty());
        QCOMPARE(ModTV::AddChildTVSearchMedia("IMAGE: CAT", "SIMAGE: CAT").number, 0);

        const QvNode s = t->Nodes("S");
        QCOMPARE(s.Children(), 3);
        QVERIFY(s.Expanded());   // the hits are brought into view
        QCOMPARE(t->Nodes("SA1").Text(), QString("A1"));
        QCOMPARE(t->Nodes("SA1").Image(), 2);
        QCOMPARE(t->Nodes("SB1").Image(), 4);
        QCOMPARE(t->Nodes("SIMAGE: CAT").Image(), 5);
        QCOMPARE(t->Nodes("SIMAGE: CAT").Parent().Key(), QString("S"));
        QVERIFY(errorTags().isEmpty());
    }

    // The build at login, on rows filed out of key order and on rows whose parent is missing:
    // node for node (key, parent, text, image, order added and order drawn) the tree expected.
    void loginBuildNodeForNode_data() {
        QTest::addColumn<QStringList>("rows");   // key:text[:D[:owner]] in the order inserted
        QTest::addColumn<QStringList>("expected");
        const QString root = "R<|  DOCUMENT CATEGORY|1";
        QTest::newRow("filed out of key order")
            << QStringList{"c03:lower key", "C0101:in", "C010100000001:b1:D:other", "C02:Two",
                           "C0100000002:a2:D", "C01:One", "C0100000001:a1:D"}
            << QStringList{root, "C01<R|One|1", "C0100000001<C01|A1|2", "C0100000002<C01|A2|2",
                           "C0101<C01|IN|1", "C010100000001<C0101|B1|4", "C02<R|Two|1", "c03<R|lower key|1"};
        QTest::newRow("short key under the level one before it")
            << QStringList{"C04:D", "C0301:orphan", "C02:B"}
            << QStringList{root, "C02<R|B|1", "C0301<C02|ORPHAN|1", "C04<R|D|1"};
        QTest::newRow("missing parent stops the build")
            << QStringList{"C02:B", "C01:A", "C0200000001:doc:D", "C0101:X", "C010201:lost"}
            << QStringList{root, "C01<R|A|1", "C0101<C01|X|1"};
    }
    void loginBuildNodeForNode() {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, expected);
        Fixture fx;
        ModHeader::UserSysId = Me;
        for (const QString& r : rows) {
            const QStringList p = r.split(':');
            tv(p[0], p[1], p.size() > 2, p.size() > 3 ? Other : Me);
        }
        Form<FrmMainData>();   // its start-up builds the tree
        QCOMPARE(shape(), expected);
        expected[0] += "+";    // only the root is expanded
        QCOMPARE(drawn(), expected);
    }

    // An archive larger than the blocks the build reads and makes its nodes in: node for node
    // (key, parent, text, image, order added and drawn) the tree of the rule, at the first build
    // and at a rebuild; a row without its parent far into the table stops the build there,
    // keeping every node before it.
    void largeBuildNodeForNode_data() {
        QTest::addColumn<bool>("lostRow");
        QTest::newRow("whole") << false;
        QTest::newRow("row without its parent after thousands") << true;
    }
    void largeBuildNodeForNode() {
        QFETCH(bool, lostRow);
        Fixture fx;
        ModHeader::UserSysId = Me;
        constexpr int perCategory = 5000;   // the tree is read in blocks of 4,096 rows
        QStringList expected{"R<|  DOCUMENT CATEGORY|1"};
        {
            Db::Session s;
            QVERIFY(s.transaction([&] {
                for (int c = 1; c <= 3; ++c) {
                    const QString cat = QString("C0%1").arg(c);
                    if (!s.exec("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, 0, ?)",
                                {cat, QString("Category %1").arg(c), Me}))
                        return false;
                    if (!lostRow || c == 1) expected << cat + "<R|Category " + QString::number(c) + "|1";
                    for (int d = 1; d <= perCategory; ++d) {
                        const QString key = cat + QString("%1").arg(d, 8, 10, QChar('0'));
                        const bool mine = d % 3 != 0;
                        if (!s.exec("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, 1, ?)",
                                    {key, QString("sn-%1/%2").arg(c).arg(d), mine ? Me : Other}))
                            return false;
                        if (!lostRow || c == 1)
                            expected << QString("%1<%2|SN-%3/%4|%5").arg(key, cat).arg(c).arg(d).arg(mine ? 2 : 4);
                    }
                }
                // Sorted after C01's documents, before C02: its parent C0109 is missing.
                return !lostRow || s.exec("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, 0, ?)",
                                          {"C010901", "lost", Me}).has_value();
            }));
        }
        Form<FrmMainData>();   // its start-up builds the tree
        QCOMPARE(shape(), expected);
        QStringList drawnExpected = expected;
        drawnExpected[0] += "+";
        QCOMPARE(drawn(), drawnExpected);
        QCOMPARE(errorTags(), lostRow ? QStringList{"ModTV: FormTree"} : QStringList());
        rebuild();
        QCOMPARE(shape(), expected);
    }

    // Another workstation commits between two of the blocks the tree's first build reads: a
    // filing (a row before the last key read and one after it), a category deletion (its later
    // sibling is renumbered into its place), or a filing after every block. No statement of the
    // build makes the writer wait (busy timeout 0), and the tree is one state of the archive,
    // node for node what a build of that state alone makes, every document under its own
    // category's name: on a server the state the build began with; on SQLite, which notices the
    // commit and reads again, the state after it. Writes that never stop are read again once
    // only: that try holds the file, so the writer meeting it is refused as busy.
    void writerCommitsBetweenBlocks_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("everyBlock");
        QTest::newRow("filing") << "file" << false;
        QTest::newRow("category deletion") << "delete" << false;
        QTest::newRow("filings that never stop") << "file" << true;
    }
    void writerCommitsBetweenBlocks() {
        QFETCH(QString, change);
        QFETCH(bool, everyBlock);
        Fixture fx;
        ModHeader::UserSysId = Me;
        constexpr int perCategory = 3000;   // three blocks of 4,096 rows
        {
            Db::Session s;
            QVERIFY(s.transaction([&] {
                for (int c = 1; c <= 3; ++c) {
                    const QString cat = QString("C0%1").arg(c);
                    if (!s.exec("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, 0, ?)",
                                {cat, QString("Category %1").arg(c), Me}))
                        return false;
                    for (int d = 1; d <= perCategory; ++d)
                        if (!s.exec("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, 1, ?)",
                                    {cat + QString("%1").arg(d, 8, 10, QChar('0')), QString("sn-%1/%2").arg(c).arg(d), Me}))
                            return false;
                }
                return true;
            }));
        }
        Form<FrmMainData>();
        const QStringList before = shape();
        QVERIFY(Unload<FrmMainData>());

        const auto restore = qScopeGuard([] {
            ModTV::SetBetweenBlocks({});
            Db::SetBusyTimeout(5000);
        });
        Db::SetBusyTimeout(0);
        int filed = 0;
        QStringList refused;
        ModTV::SetBetweenBlocks([&] {
            if (!everyBlock && filed + refused.size() > 0) return;
            Db::Session other;   // another workstation's connection
            const bool committed = other.transaction([&] {
                if (change == "delete") {
                    ModCat::Deleted done;
                    return !ModCat::SelCatRoot(other, "C02", done) && !ModCat::SusunIdTabTV(other, "C03", true);
                }
                const int n = 9001 + filed;
                return other.exec("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, 1, ?)",
                                  {QString("C03%1").arg(n, 8, 10, QChar('0')), QString("sn-3/%1").arg(n), Other})
                           .has_value() &&
                       other.exec("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, 1, ?)",
                                  {QString("C01%1").arg(n, 8, 10, QChar('0')), QString("sn-1/%1").arg(n), Other})
                           .has_value();
            });
            if (committed)
                ++filed;
            else
                refused << other.errorText();
        });
        Form<FrmMainData>();   // its start-up builds the tree
        const QStringList during = shape();
        // Every document under its own category's name ("SN-3/…" under "Category 3").
        for (int i = 1; i <= tree()->Nodes.Count(); ++i) {
            const QvNode n = tree()->Nodes(i);
            if (n.Image() != ModTV::ImgCategory) QCOMPARE(n.Parent().Text().mid(9), n.Text().mid(3, 1));
        }
        ModTV::SetBetweenBlocks({});
        rebuild();
        const QStringList after = shape();

        // One commit after each block read: a server takes the three of the one build; on
        // SQLite the first is seen and the second try holds the file, refusing the others.
        const bool held = everyBlock && !Fixture::onServer();
        QCOMPARE(filed, everyBlock && Fixture::onServer() ? 3 : 1);
        QCOMPARE(refused.size(), held ? 3 : 0);
        for (const QString& text : refused) QVERIFY2(text.startsWith(Db::BusyText()), qPrintable(text));
        QVERIFY(before != after);
        QCOMPARE(during, Fixture::onServer() ? before : after);
        QVERIFY(errorTags().isEmpty());
    }

    // A writer that commits as every build of the tree begins (a save, an access-log row): the
    // commit costs one more build at most. On a server the build's one snapshot is taken after
    // it; on SQLite the first build sees it and the second holds the file from its beginning,
    // so the writer's next commit lands before that build reads, and it is the last. Either way
    // the tree is the archive as the writer left it.
    void writerCommitsAsEveryBuildBegins() {
        Fixture fx;
        ModHeader::UserSysId = Me;
        tv("C01", "Letters");
        tv("C0100000001", "sn-1", true);
        tv("C02", "Reports");
        Form<FrmMainData>();
        const auto restore = qScopeGuard([] { Db::ClearFault(); });
        int builds = 0;
        bool wrote = true;
        // The first block of a build is its one statement without a key to start after.
        Db::InjectFault({.containing = "FROM TabTV ORDER BY tvid", .times = 10, .run = [&] {
                             ++builds;
                             Db::Session other;   // another workstation's connection
                             const QString key = QString("C02%1").arg(builds, 8, 10, QChar('0'));
                             wrote = wrote && other.transaction([&] {
                                 return other.exec("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, 1, ?)",
                                                   {key, QString("sn-2/%1").arg(builds), Other})
                                     .has_value();
                             });
                         }});
        rebuild();
        Db::ClearFault();
        QVERIFY(wrote);
        QCOMPARE(builds, Fixture::onServer() ? 1 : 2);
        QCOMPARE(sqlValue("SELECT COUNT(*) FROM TabTV WHERE Rec = 1 AND UserInsert = ?", {Other}).toInt(), builds);
        const QStringList during = shape();
        rebuild();
        QCOMPARE(during, shape());
        QCOMPARE(during.size(), 4 + builds);
        QVERIFY(errorTags().isEmpty());
    }

    void imageListAndDisplaySettings() {
        Fixture fx;
        QVERIFY(Pictures::WriteAll(fx.pictureDir));
        QVERIFY(QFile::remove(fx.pictureDir + "REFBAR.ico"));   // one icon missing
        FrmMainData& m = Form<FrmMainData>();
        QCOMPARE(m.ilSmallIcons->Count(), 5);
        QTRY_VERIFY_WITH_TIMEOUT(!m.ilSmallIcons->Loading(), 60000);
        for (int i = 1; i <= 5; ++i) QCOMPARE(m.ilSmallIcons->Icon(i).isNull(), i == 3);
        QCOMPARE(m.ilSmallIcons->Icon(1).actualSize(QSize(64, 64)), QSize(16, 16));
        QCOMPARE(m.TreeView->ImageList(), m.ilSmallIcons);
        QCOMPARE(m.TreeView->StateImageList(), m.ilSmallIcons);
        QCOMPARE(m.TreeView->widget()->indentation(), 19);
        QCOMPARE(ModHeader::TVhWnd, reinterpret_cast<qintptr>(m.TreeView));
        // Installing the list again reports the one it replaces.
        QvImageList other;
        QCOMPARE(ModHeaderImgTV::SetTVImageList(m.TreeView, &other, ModHeaderImgTV::TVSIL_STATE), m.ilSmallIcons);
        QCOMPARE(m.TreeView->StateImageList(), &other);
        QCOMPARE(m.TreeView->ImageList(), m.ilSmallIcons);
    }
};

QTEST_MAIN(ModTVTest)
#include "ModTV_test.moc"
