/*
 * Tests the list box and both combo kinds through their shared QvListRule face, so each case runs
 * on all three. AnyList builds one kind, counts its Click signals and records ListIndex as each
 * handler sees it. shown() reads the Qt widget itself, to check that it agrees with the rule. The
 * cases check that index writes raise Click only on a real change, that inserts and removals keep
 * the selection silently, and that setText picks an exact match before a case-insensitive one.
 * They also check that two handlers writing each other stop after one exchange, and what user
 * picks and an editable combo's text do.
 */
#include <QComboBox>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "platform/widgets/ListControls.h"

// The three kinds of list the windows use, behind one face so each case runs on all of them.
struct AnyList {
    // Owns the control; rule points at the same object, so it lives only as long as this.
    std::unique_ptr<QWidget> widget;
    QvListRule* rule = nullptr;
    int clicks = 0;
    QList<int> indexSeenInClick;   // ListIndex as the handler saw it

    explicit AnyList(const QString& kind) {
        if (kind == "list") {
            auto* w = new QvListBox;
            QObject::connect(w, &QvListBox::Click, [this] { clicked(); });
            widget.reset(w);
            rule = w;
        } else {
            auto* w = new QvComboBox;
            // Only the "editable combo" kind is editable; "combo" gives a drop-down.
            w->setEditable(kind == "editable combo");
            QObject::connect(w, &QvComboBox::Click, [this] { clicked(); });
            widget.reset(w);
            rule = w;
        }
    }
    void clicked() {
        ++clicks;
        // Recording the index inside the handler proves the new index is already set when Click
        // runs.
        indexSeenInClick << rule->ListIndex();
    }
    // The index the Qt widget shows.
    int shown() const {
        // A list box is read by its selected items, -1 when none is selected; every other AnyList
        // holds a combo, read by its currentIndex.
        if (auto* l = qobject_cast<QvListBox*>(widget.get())) {
            const auto sel = l->widget()->selectedItems();
            return sel.isEmpty() ? -1 : l->widget()->row(sel.first());
        }
        return static_cast<QvComboBox*>(widget.get())->widget()->currentIndex();
    }
};

static void addKinds() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("list box") << "list";
    QTest::newRow("drop-down combo") << "combo";
    QTest::newRow("editable combo") << "editable combo";
}

class ListControlsTest : public QObject {
    Q_OBJECT
private slots:
    void indexWritesRunClickOnlyOnChange_data() { addKinds(); }
    void indexWritesRunClickOnlyOnChange() {
        QFETCH(QString, kind);
        AnyList l(kind);
        QvListRule& r = *l.rule;

        // Filling selects nothing and runs nothing (a Qt combo would select its first entry).
        for (const char* s : {"a", "b", "c"}) QVERIFY(r.AddItem(s));
        QCOMPARE(l.clicks, 0);
        QCOMPARE(r.ListIndex(), -1);
        QCOMPARE(l.shown(), -1);
        QCOMPARE(r.ListCount(), 3);

        // A write runs the handler inside the write, with the new index already in place.
        QVERIFY(r.setListIndex(1));
        QCOMPARE(l.clicks, 1);
        QCOMPARE(l.indexSeenInClick, QList<int>{1});
        QCOMPARE(r.Text(), QString("b"));
        QCOMPARE(l.shown(), 1);
        // Writing the index already held returns true but runs no Click.
        QVERIFY(r.setListIndex(1));   // same index: nothing
        QCOMPARE(l.clicks, 1);
        // With three entries the valid indexes are -1 to 2, so 3 and -2 are refused and the index
        // stays at 1.
        QVERIFY(!r.setListIndex(3));
        QVERIFY(!r.setListIndex(-2));
        QCOMPARE(l.clicks, 1);
        QCOMPARE(r.ListIndex(), 1);

        // Entries added or removed around the selection leave it on the same entry, silently.
        QVERIFY(r.AddItem("z", 0));
        QCOMPARE(r.ListIndex(), 2);
        QCOMPARE(r.Text(), QString("b"));
        QCOMPARE(l.shown(), 2);
        // Position 9 lies past the end of a four-entry list and is refused.
        QVERIFY(!r.AddItem("far", 9));
        QVERIFY(r.RemoveItem(0));
        QCOMPARE(r.ListIndex(), 1);
        // setList replaces the text at 1 and leaves the selection where it is.
        QVERIFY(r.setList(1, "B"));
        QCOMPARE(r.List(1), QString("B"));
        // Removing the selected entry itself leaves no selection, -1, still without a Click.
        QVERIFY(r.RemoveItem(1));   // the selected entry itself
        QCOMPARE(r.ListIndex(), -1);
        QCOMPARE(l.shown(), -1);
        QCOMPARE(l.clicks, 1);
        QVERIFY(r.setListIndex(-1));
        QCOMPARE(l.clicks, 1);

        // Clearing runs nothing; selecting the first entry of a refilled list runs Click again.
        QVERIFY(r.setListIndex(0));
        QCOMPARE(l.clicks, 2);
        r.Clear();
        QCOMPARE(r.ListIndex(), -1);
        QCOMPARE(r.ListCount(), 0);
        // An empty list has no entry 0, so the write is refused.
        QVERIFY(!r.setListIndex(0));
        r.AddItem("SN-1");
        QCOMPARE(l.clicks, 2);
        QVERIFY(r.setListIndex(0));
        QCOMPARE(l.clicks, 3);
        QVERIFY(r.setListIndex(-1));   // deselecting is a change too
        QCOMPARE(l.clicks, 4);
        // The handler saw 1, then 0 twice (before and after the Clear), then -1.
        QCOMPARE(l.indexSeenInClick, (QList<int>{1, 0, 0, -1}));
    }

    void textSelectsTheEqualEntry_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");
        const QStringList kinds{"list", "combo", "editable combo"};
        for (const QString& k : kinds) {
            // The entries are Letter, MEMO, memo and Fax: "memo" picks the exact match at 2 over
            // the case-insensitive one at 1, and "fax" falls back to Fax at 3.
            QTest::addRow("%s: exact", qPrintable(k)) << k << "memo" << 2;
            QTest::addRow("%s: exact before other case", qPrintable(k)) << k << "MEMO" << 1;
            QTest::addRow("%s: other case", qPrintable(k)) << k << "fax" << 3;
            QTest::addRow("%s: no such entry", qPrintable(k)) << k << "Telex" << -1;
            QTest::addRow("%s: empty", qPrintable(k)) << k << "" << -1;
        }
    }
    void textSelectsTheEqualEntry() {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(int, index);
        AnyList l(kind);
        for (const char* s : {"Letter", "MEMO", "memo", "Fax"}) l.rule->AddItem(s);
        // The index starts at 0 and the count is reset, so only setText's Click is counted; every
        // row moves the index off 0 and so expects one.
        l.rule->setListIndex(0);
        l.clicks = 0;
        l.rule->setText(text);
        QCOMPARE(l.rule->ListIndex(), index);
        QCOMPARE(l.clicks, index == 0 ? 0 : 1);
        // An editable combo keeps the written text even when no entry matches; the other kinds
        // show the selected entry, or nothing at -1.
        if (kind == "editable combo")
            QCOMPARE(l.rule->Text(), text);   // the box holds what was written
        else
            QCOMPARE(l.rule->Text(), index < 0 ? QString() : l.rule->List(index));
    }

    // Trace: setText("S02") sets the list to 1, whose Click sets the combo to 1, whose Click
    // writes 1 back to the list; that index is unchanged, so no third Click runs. Clearing goes
    // the same way with -1, two Clicks each in all.
    void handlersThatWriteEachOtherEndAfterOneExchange() {
        // A visible list and its hidden twin keep one index: each one's handler writes the other.
        QvComboBox CmbSource;
        QvListBox LstSourceId;
        int cmbClicks = 0, lstClicks = 0;
        QObject::connect(&CmbSource, &QvComboBox::Click, [&] {
            ++cmbClicks;
            LstSourceId.setListIndex(CmbSource.ListIndex());
        });
        QObject::connect(&LstSourceId, &QvListBox::Click, [&] {
            ++lstClicks;
            CmbSource.setListIndex(LstSourceId.ListIndex());
        });
        for (const char* s : {"Letter", "Memo"}) CmbSource.AddItem(s);
        for (const char* s : {"S01", "S02"}) LstSourceId.AddItem(s);
        LstSourceId.setText("S02");
        QCOMPARE(CmbSource.Text(), QString("Memo"));
        QCOMPARE(lstClicks, 1);
        QCOMPARE(cmbClicks, 1);
        CmbSource.setText("");
        QCOMPARE(LstSourceId.ListIndex(), -1);
        QCOMPARE(lstClicks, 2);
        QCOMPARE(cmbClicks, 2);
    }

    void userPicksRunClickOnce() {
        QvListBox list;
        list.resize(200, 200);
        list.show();
        for (const char* s : {"a", "b", "c"}) list.AddItem(s);
        QSignalSpy clicks(&list, &QvListBox::Click);
        QListWidget* v = list.widget();
        // Focus alone moves Qt's current row to the first entry; that is no pick.
        QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(v, &focus);
        QCOMPARE(list.ListIndex(), -1);
        QCOMPARE(clicks.count(), 0);
        // Clicks the center of the third entry's rectangle in the viewport.
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualItemRect(v->item(2)).center());
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(list.ListIndex(), 2);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualItemRect(v->item(2)).center());
        QCOMPARE(clicks.count(), 1);   // the entry already selected
        // Key Up moves from entry 2 to entry 1, "b", and counts as a pick.
        QTest::keyClick(v, Qt::Key_Up);
        QCOMPARE(clicks.count(), 2);
        QCOMPARE(list.Text(), QString("b"));
        // y = 190 lies below the three entries in the 200-pixel list, so no entry is hit and the
        // selection stays at 1.
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(100, 190));   // below the entries
        QCOMPARE(list.ListIndex(), 1);
        QCOMPARE(clicks.count(), 2);

        QvComboBox combo;
        combo.show();
        for (const char* s : {"a", "b"}) combo.AddItem(s);
        QSignalSpy comboClicks(&combo, &QvComboBox::Click);
        // Key Down on a combo with nothing selected picks the first entry and raises one Click.
        QTest::keyClick(combo.widget(), Qt::Key_Down);
        QCOMPARE(comboClicks.count(), 1);
        QCOMPARE(combo.ListIndex(), 0);
    }

    void editableComboKeepsItsTextWhileFilled() {
        QvComboBox combo;
        combo.setEditable(true);
        combo.setText("typed");
        QSignalSpy clicks(&combo, &QvComboBox::Click);
        // Adding entries leaves the typed text and the -1 index alone.
        combo.AddItem("first");
        combo.AddItem("second");
        QCOMPARE(combo.Text(), QString("typed"));
        QCOMPARE(combo.ListIndex(), -1);
        combo.setListIndex(1);
        QCOMPARE(combo.Text(), QString("second"));
        // Deselecting empties the text; the two Clicks come from the two index writes.
        combo.setListIndex(-1);
        QCOMPARE(combo.Text(), QString());
        QCOMPARE(clicks.count(), 2);
    }
};

QTEST_MAIN(ListControlsTest)
#include "ListControls_test.moc"
