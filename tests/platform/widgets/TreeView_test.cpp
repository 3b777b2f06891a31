#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <thread>
#include <vector>

#include "platform/picture/ImageList.h"
#include "platform/widgets/TreeView.h"

// Clicks the row of a node as the user would.
static void clickNode(QvTreeView& tree, const QString& key, Qt::MouseButton button = Qt::LeftButton) {
    QTreeWidget* view = tree.widget();
    QTreeWidgetItem* target = nullptr;
    for (QTreeWidgetItemIterator it(view); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == key) target = *it;
    QVERIFY(target);
    view->scrollToItem(target);
    const QPoint at = view->visualItemRect(target).center();
    QTest::mouseClick(view->viewport(), button, {}, at);
}

// Every node of the view, depth first as drawn, as "key<parent|text|image|icon?", then every
// node in the order added, and the last error of each Add: what a caller can see of a tree.
static QStringList treeAsSeen(QvTreeView& tree, const QStringList& errors) {
    QStringList out;
    for (QTreeWidgetItemIterator it(tree.widget()); *it; ++it) {
        const QvNode n = tree.Node((*it)->data(0, Qt::UserRole).toString());
        out << QString("%1<%2|%3|%4|%5").arg(n.Key(), n.Parent().Key(), n.Text()).arg(n.Image())
                   .arg((*it)->icon(0).isNull() ? "-" : "icon");
    }
    out << "--";
    for (int i = 1; i <= tree.Nodes.Count(); ++i) out << tree.Nodes(i).Key();
    return out << "--" << errors;
}

class TreeViewTest : public QObject {
    Q_OBJECT
private slots:
    void addPlacesNodesUnderTheirParents() {
        QvTreeView tree;
        QVERIFY(tree.Nodes.Add("", "R", "  DOCUMENT CATEGORY", 1));
        tree.Nodes("R").setExpanded(true);
        QVERIFY(tree.Nodes.Add("R", "C01", "Letters", 1));
        QVERIFY(tree.Nodes.Add("C01", "C0101", "INCOMING", 1));
        QVERIFY(tree.Nodes.Add("C01", "C0100000001", "DOC-1", 2));
        QVERIFY(tree.Nodes.Add("R", "C02", "Forms", 1));
        QCOMPARE(tree.Nodes.LastError().number, 0);

        QCOMPARE(tree.Nodes.Count(), 5);
        QCOMPARE(tree.Node("C0101").Parent().Key(), QString("C01"));
        QCOMPARE(tree.Node("C0100000001").Parent().Key(), QString("C01"));
        QVERIFY(!tree.Node("R").Parent());
        QCOMPARE(tree.Node("R").Children(), 2);
        QCOMPARE(tree.Node("C01").Children(), 2);
        QCOMPARE(tree.Node("C01").Child(2).Key(), QString("C0100000001"));
        QCOMPARE(tree.Node("C0100000001").Text(), QString("DOC-1"));
        QCOMPARE(tree.Node("C0100000001").Image(), 2);
        QVERIFY(tree.Node("R").Expanded());
        QVERIFY(!tree.Node("C01").Expanded());
        // The collection keeps the order of adding, whatever the tree shape.
        QStringList order;
        for (int i = 1; i <= tree.Nodes.Count(); ++i) order << tree.Nodes(i).Key();
        QCOMPARE(order, (QStringList{"R", "C01", "C0101", "C0100000001", "C02"}));
        QVERIFY(!tree.Nodes(0) && !tree.Nodes(6));
    }

    void refusedAdds_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("error");
        QTest::newRow("duplicate key at top level") << "" << "R" << QvErrKeyNotUnique;
        QTest::newRow("duplicate key under another parent") << "R" << "C0101" << QvErrKeyNotUnique;
        QTest::newRow("missing parent") << "C09" << "C0901" << QvErrNodeNotFound;
        QTest::newRow("parent differs only in case") << "c01" << "C0102" << QvErrNodeNotFound;
        QTest::newRow("empty key") << "R" << "" << QvErrInvalidKey;
    }
    void refusedAdds() {
        QFETCH(QString, relative);
        QFETCH(QString, key);
        QFETCH(qint64, error);
        QvTreeView tree;
        tree.Nodes.Add("", "R", "root", 1);
        tree.Nodes.Add("R", "C01", "Letters", 1);
        tree.Nodes.Add("C01", "C0101", "INCOMING", 1);
        QVERIFY(!tree.Nodes.Add(relative, key, "new", 1));
        QCOMPARE(tree.Nodes.LastError().number, error);
        QVERIFY(!tree.Nodes.LastError().description.isEmpty());
        // Nothing changed: the first node with the key keeps its text and place.
        QCOMPARE(tree.Nodes.Count(), 3);
        QCOMPARE(tree.widget()->topLevelItemCount(), 1);
        QCOMPARE(tree.Node("C0101").Text(), QString("INCOMING"));
        QCOMPARE(tree.Node("C0101").Parent().Key(), QString("C01"));
        // A good add afterwards clears the error.
        QVERIFY(tree.Nodes.Add("R", "C02", "ok", 1));
        QCOMPARE(tree.Nodes.LastError().number, 0);
    }

    void removeAndClearForgetKeys() {
        QvTreeView tree;
        tree.Nodes.Add("", "R", "root", 1);
        tree.Nodes.Add("R", "C01", "a", 1);
        tree.Nodes.Add("C01", "C0101", "b", 1);
        tree.Nodes.Add("C0101", "C010100000001", "doc", 2);
        tree.Nodes.Add("R", "C02", "c", 1);
        QvNode stale = tree.Node("C0101");
        stale.setSelected(true);

        QVERIFY(tree.Nodes.Remove("C01"));   // takes its whole subtree
        QCOMPARE(tree.Nodes.Count(), 2);
        QVERIFY(!tree.Node("C0101") && !tree.Node("C010100000001"));
        QVERIFY(!stale);   // a handle to a removed node reads empty and ignores writes
        QCOMPARE(stale.Text(), QString());
        stale.setText("x");
        QVERIFY(!tree.SelectedItem());
        QCOMPARE(tree.Nodes(2).Key(), QString("C02"));
        QVERIFY(!tree.Nodes.Remove("C01"));
        QCOMPARE(tree.Nodes.LastError().number, QvErrNodeNotFound);
        // A removed key can be added again, under a new parent.
        QVERIFY(tree.Nodes.Add("C02", "C0101", "again", 1));

        tree.Nodes.Clear();
        QCOMPARE(tree.Nodes.Count(), 0);
        QCOMPARE(tree.widget()->topLevelItemCount(), 0);
        QVERIFY(tree.Nodes.Add("", "R", "root", 1));   // keys from before are free again
        QVERIFY(tree.Nodes.Add("R", "C02", "c", 1));
    }

    void selectionByCodeAndByUser() {
        QvTreeView tree;
        tree.resize(300, 400);
        tree.show();
        tree.Nodes.Add("", "R", "root", 1).setExpanded(true);
        tree.Nodes.Add("R", "C01", "Letters", 1);
        tree.Nodes.Add("C01", "C0101", "INCOMING", 1);
        tree.Nodes.Add("R", "C02", "Forms", 1);
        QSignalSpy clicks(&tree, &QvTreeView::NodeClick);
        QVERIFY(!tree.SelectedItem());

        // Selecting by code raises nothing; EnsureVisible opens the way to a hidden node.
        QvNode deep = tree.Node("C0101");
        deep.EnsureVisible();
        QVERIFY(tree.Node("C01").Expanded());
        deep.setSelected(true);
        QVERIFY(deep.Selected());
        QCOMPARE(tree.SelectedItem().Key(), QString("C0101"));
        QCOMPARE(clicks.count(), 0);

        // Every user click raises NodeClick once, also on the node already selected.
        clickNode(tree, "C02");
        clickNode(tree, "C02");
        QCOMPARE(clicks.count(), 2);
        QCOMPARE(clicks.at(0).at(0).toString(), QString("C02"));
        QCOMPARE(tree.SelectedItem().Key(), QString("C02"));

        // The keyboard moves the selection and reports it as well.
        QTest::keyClick(tree.widget(), Qt::Key_Up);
        QCOMPARE(clicks.count(), 3);
        QCOMPARE(clicks.last().at(0).toString(), QString("C0101"));

        // The right button reports its release but leaves the selection where it was.
        QSignalSpy ups(&tree, &QvTreeView::MouseUp);
        clickNode(tree, "R", Qt::RightButton);
        QCOMPARE(ups.count(), 1);
        QCOMPARE(ups.at(0).at(0).toInt(), 2);
        QCOMPARE(tree.SelectedItem().Key(), QString("C0101"));
        QCOMPARE(clicks.count(), 3);
    }

    void imagesComeFromTheImageList() {
        QTemporaryDir dir;
        const QString red = dir.filePath("red.png"), blue = dir.filePath("blue.png");
        QImage img(16, 16, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(red));
        img.fill(Qt::blue);
        QVERIFY(img.save(blue));
        QvImageList icons;
        QSignalSpy changed(&icons, &QvImageList::Changed);
        QCOMPARE(icons.Add(red), 1);
        QCOMPARE(icons.Add(dir.filePath("missing.gif")), 2);   // keeps its place, empty
        QCOMPARE(icons.Add(blue), 3);

        // The tree is dressed before the pictures come: its nodes get them once they do.
        QvTreeView tree;
        tree.setImageList(&icons);
        tree.Nodes.Add("", "R", "root", 1);
        tree.Nodes.Add("R", "A", "a", 2);
        tree.Nodes.Add("R", "B", "b", 3);
        auto iconColour = [&](const QString& key) {
            QTreeWidgetItem* it = tree.widget()->topLevelItem(0);
            if (key != "R") it = it->child(key == "A" ? 0 : 1);
            const QIcon icon = it->icon(0);
            return icon.isNull() ? QColor() : icon.pixmap(16, 16).toImage().pixelColor(8, 8);
        };
        // Until they come, each place holds a clear picture of the list's size.
        if (icons.Loading()) QCOMPARE(icons.Icon(1).actualSize(QSize(64, 64)), QSize(16, 16));
        QTRY_VERIFY_WITH_TIMEOUT(!icons.Loading(), 60000);
        QCOMPARE(changed.count(), 3 + 3);   // each place as it is made, and each answer
        QCOMPARE(iconColour("R"), QColor(Qt::red));
        QCOMPARE(iconColour("A"), QColor());
        QCOMPARE(iconColour("B"), QColor(Qt::blue));
        tree.Node("B").setImage(1);
        QCOMPARE(iconColour("B"), QColor(Qt::red));

        // A picture asked before the list was cleared never lands in the list that follows (the
        // small pictures' thread answers in order, so the last one's arrival tells).
        icons.Clear();
        icons.Add(blue);
        icons.Clear();
        img.fill(Qt::green);
        icons.Add(img);
        icons.Add(red);
        QTRY_VERIFY_WITH_TIMEOUT(!icons.Loading(), 60000);
        QCOMPARE(icons.Count(), 2);
        QCOMPARE(icons.Icon(1).pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::green));
        QCOMPARE(icons.Icon(2).pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
    }

    // A batch gives the tree single Adds give, refusals included, with some nodes already
    // in the view before it (a rebuild under a search root, a batch into a non-empty tree).
    void batchBuildsTheSameTree_data() {
        QTest::addColumn<QStringList>("before");   // parent:key:text:image, added singly
        QTest::addColumn<QStringList>("adds");     // the same, added in a batch
        QTest::newRow("empty tree") << QStringList{}
            << QStringList{":R:ROOT:1", "R:C01:Letters:1", "C01:C0100000001:DOC:2", "C01:C0101:IN:1",
                           "C0101:C010100000001:D2:4", "R:C02:b:1", ":S:SEARCH:3", "S:X1:hit:2"};
        QTest::newRow("refusals in the batch") << QStringList{}
            << QStringList{":R:ROOT:1", "R:C01:A:1", "R:C01:again:1", "C09:C0901:lost:1", "R::empty:1",
                           "C01:C0101:X:9", "R:C02:B:0"};
        QTest::newRow("batch into a tree in view") << QStringList{":R:ROOT:1", "R:C01:A:1", ":S:SEARCH:3"}
            << QStringList{"C01:C0101:X:1", "S:H1:hit:2", ":T:TOP:1", "T:T1:under:1", "R:C01:dup:1", "C0101:C010101:Y:1"};
    }
    void batchBuildsTheSameTree() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, adds);
        QTemporaryDir dir;
        QImage red(16, 16, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(dir.filePath("a.png")));
        QvImageList icons;
        icons.Add(dir.filePath("a.png"));
        QTRY_VERIFY_WITH_TIMEOUT(!icons.Loading(), 60000);
        auto build = [&](QvTreeView& tree, bool batch) {
            tree.setImageList(&icons);
            QStringList errors;
            auto add = [&](const QString& entry) {
                const QStringList p = entry.split(':');
                tree.Nodes.Add(p[0], p[1], p[2], p[3].toInt());
                errors << QString::number(tree.Nodes.LastError().number);
            };
            for (const QString& entry : before) add(entry);
            if (batch) tree.Nodes.BeginBatch(adds.size());
            for (const QString& entry : adds) add(entry);
            if (batch) tree.Nodes.EndBatch();
            return treeAsSeen(tree, errors);
        };
        QvTreeView single, batched;
        QCOMPARE(build(batched, true), build(single, false));
    }

    void batchCanBeClearedOrRemovedFromBeforeItEnds() {
        QvTreeView tree;
        tree.Nodes.BeginBatch();
        QVERIFY(tree.Nodes.Add("", "R", "ROOT", 1));
        QVERIFY(tree.Nodes.Add("R", "C01", "A", 1));
        QVERIFY(tree.Nodes.Add("", "S", "SEARCH", 3));
        QVERIFY(tree.Nodes.Remove("R"));
        tree.Nodes.EndBatch();
        QCOMPARE(treeAsSeen(tree, {}), QStringList({"S<|SEARCH|3|-", "--", "S", "--"}));
        tree.Nodes.BeginBatch();
        QVERIFY(tree.Nodes.Add("S", "H1", "hit", 2));
        QVERIFY(tree.Nodes.Add("", "T", "TOP", 1));
        tree.Nodes.Clear();
        tree.Nodes.EndBatch();
        QCOMPARE(tree.Nodes.Count(), 0);
        QCOMPARE(tree.widget()->topLevelItemCount(), 0);
        tree.Nodes.BeginBatch();
        QVERIFY(tree.Nodes.Add("", "U", "left open", 1));   // the tree deletes it when it goes
    }

    // Nodes made on another thread and put in a batch give the tree Adds give, refusals
    // included; a refused node stays with its holder. A parent removed during the batch takes
    // no more children, although the last node put went under it.
    void looseNodesPutAsAddsWould() {
        const QStringList adds{":R:ROOT:1",        "R:C01:Letters:1", "C01:C0100000001:DOC:2", "C01:C0100000002:D2:4",
                               "C01:C0100000001:dup:2", "C09:C0901:lost:1", "R::empty:1", "C01:C0101:IN:1",
                               "C0101:C010100000001:D3:4", "R:C02:b:1"};
        std::vector<QvLooseNode> made(size_t(adds.size()));
        std::thread maker([&] {
            for (int i = 0; i < adds.size(); ++i) {
                const QStringList p = adds[i].split(':');
                made[size_t(i)] = QvLooseNode(p[1], p[2], p[3].toInt());
            }
        });
        maker.join();
        QvTreeView single, put;
        QStringList singleErrors, putErrors;
        put.Nodes.BeginBatch(adds.size());
        for (int i = 0; i < adds.size(); ++i) {
            const QStringList p = adds[i].split(':');
            single.Nodes.Add(p[0], p[1], p[2], p[3].toInt());
            singleErrors << QString::number(single.Nodes.LastError().number);
            QCOMPARE(put.Nodes.Put(p[0], std::move(made[size_t(i)])), single.Nodes.LastError().number == 0);
            putErrors << QString::number(put.Nodes.LastError().number);
        }
        put.Nodes.EndBatch();
        QCOMPARE(treeAsSeen(put, putErrors), treeAsSeen(single, singleErrors));

        put.Nodes.BeginBatch();
        QVERIFY(put.Nodes.Put("C02", QvLooseNode("C0201", "x", 1)));
        QVERIFY(put.Nodes.Remove("C02"));
        QVERIFY(!put.Nodes.Put("C02", QvLooseNode("C0202", "y", 1)));
        QCOMPARE(put.Nodes.LastError().number, QvErrNodeNotFound);
        QVERIFY(!put.Node("C0202"));
        put.Nodes.EndBatch();
        QVERIFY(!put.Nodes.Put("R", QvLooseNode()));
        QCOMPARE(put.Nodes.LastError().number, QvErrInvalidKey);
    }

    // Keys and texts of one byte a character and of two (a node keeps them one way or the
    // other): each node is found by its own key only, shows its own text, takes a new text of
    // either kind and is removed by its key.
    void keysAndTextsOfEveryKind() {
        const QStringList keys{"C01", QString::fromUtf8("Cé1"), QString::fromUtf8("C€1"), QString::fromUtf8("C😀1"),
                               "c01", QString::fromUtf8("CÉ1"), QString::fromUtf8("C€1x")};
        const QStringList texts{"plain", QString::fromUtf8("ÿes"), QString::fromUtf8("ключ"), QString::fromUtf8("😀"),
                                "", QString::fromUtf8("Ünï"), QString::fromUtf8("€ and ascii")};
        for (const bool batch : {false, true}) {
            QvTreeView tree;
            if (batch) tree.Nodes.BeginBatch(keys.size());
            QVERIFY(tree.Nodes.Add("", "R", "root", 1));
            for (int i = 0; i < keys.size(); ++i) QVERIFY(tree.Nodes.Add("R", keys[i], texts[i], i));
            for (const QString& key : keys) {
                QVERIFY(!tree.Nodes.Add("R", key, "dup", 1));
                QCOMPARE(tree.Nodes.LastError().number, QvErrKeyNotUnique);
            }
            if (batch) tree.Nodes.EndBatch();
            for (int i = 0; i < keys.size(); ++i) {
                const QvNode n = tree.Node(keys[i]);
                QCOMPARE(n.Key(), keys[i]);
                QCOMPARE(n.Text(), texts[i]);
                QCOMPARE(n.Image(), i);
                QCOMPARE(tree.Nodes(i + 2).Key(), keys[i]);
            }
            QVERIFY(!tree.Node(QString::fromUtf8("C😀")) && !tree.Node("C0") && !tree.Node(QString::fromUtf8("Cé")));
            // New texts of the other kind, shown by the view too.
            tree.Node("C01").setText(QString::fromUtf8("новый"));
            tree.Node(QString::fromUtf8("C€1")).setText("latin");
            QCOMPARE(tree.Node("C01").Text(), QString::fromUtf8("новый"));
            QCOMPARE(tree.Node(QString::fromUtf8("C€1")).Text(), QString("latin"));
            QCOMPARE(tree.widget()->findItems("latin", Qt::MatchExactly | Qt::MatchRecursive).size(), 1);
            tree.Node("C01").setText("plain");
            QCOMPARE(tree.Node("C01").Text(), QString("plain"));
            for (const QString& key : keys) QVERIFY(tree.Nodes.Remove(key));
            QCOMPARE(tree.Nodes.Count(), 1);
        }
    }

    // Removing many keys from a full key table leaves every other key found: entries moved up
    // behind a removed one stay reachable.
    void removesKeepTheOtherKeysFound() {
        QvTreeView tree;
        QVERIFY(tree.Nodes.Add("", "R", "root", 1));
        QStringList keys;
        for (int i = 0; i < 3000; ++i) {
            keys << QString("K%1").arg(i);
            QVERIFY(tree.Nodes.Add("R", keys.last(), keys.last(), 1));
        }
        for (int i = 0; i < keys.size(); i += 3) QVERIFY(tree.Nodes.Remove(keys[i]));
        for (int i = 0; i < keys.size(); ++i) QCOMPARE(bool(tree.Node(keys[i])), i % 3 != 0);
        for (int i = 0; i < keys.size(); i += 3) QVERIFY(tree.Nodes.Add("R", keys[i], "again", 2));
        for (const QString& key : keys) QVERIFY(tree.Node(key));
        QCOMPARE(tree.Nodes.Count(), 3001);
    }

    void hundredThousandNodes() {
        // The shape of a large archive: an expanded root, categories, documents below them,
        // and a search root holding many hits directly.
        QvTreeView tree;
        tree.resize(300, 600);
        tree.show();
        QElapsedTimer timer;
        timer.start();
        tree.Nodes.Add("", "R", "  DOCUMENT CATEGORY", 1).setExpanded(true);
        int added = 1;
        for (int c = 1; c <= 100; ++c) {
            const QString cat = QString("C%1").arg(c, 2, 10, QChar('0'));
            QVERIFY(tree.Nodes.Add("R", cat, cat, 1));
            ++added;
            for (int d = 1; d <= 700; ++d) {
                const QString key = cat + QString("%1").arg(d, 8, 10, QChar('0'));
                if (!tree.Nodes.Add(cat, key, key, 2)) QFAIL(qPrintable(key));
                ++added;
            }
        }
        tree.Nodes.Add("", "S", "SEARCH", 3).setExpanded(true);
        ++added;
        while (added < 100000) {
            const QString key = QString("SX%1").arg(added);
            if (!tree.Nodes.Add("S", key, key, 2)) QFAIL(qPrintable(key));
            ++added;
        }
        qInfo("100000 nodes added in %lld ms", timer.elapsed());
        QCOMPARE(tree.Nodes.Count(), 100000);
        QCOMPARE(tree.Node("C5000000700").Parent().Key(), QString("C50"));
        tree.Node("C5000000700").EnsureVisible();
        QVERIFY(tree.Nodes.Remove("C50"));
        QCOMPARE(tree.Nodes.Count(), 100000 - 701);
        tree.Nodes.Clear();
        QCOMPARE(tree.Nodes.Count(), 0);
    }
};

QTEST_MAIN(TreeViewTest)
#include "TreeView_test.moc"
