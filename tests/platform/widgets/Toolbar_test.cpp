/*
 * Tests QvToolbar on the catalogue toolbar. Buttons and separators share one numbering from 1, and
 * a click raises ButtonClick with the button's index. A drop-down's menu entries are numbered from
 * 1 and raise ButtonMenuClick with the button and entry indexes instead. Disabled buttons and
 * entries raise nothing. Value 1 holds a button drawn pressed. Images come by index from the
 * toolbar's image list, with 0 meaning none. Bad indexes log a warning and reach a button that is
 * not shown.
 */
#include <QAction>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "platform/widgets/Toolbar.h"

// The catalogue window's toolbar: separators take indexes like buttons do.
static void buildCatalogueToolbar(QvToolbar& t) {
    // The third argument is an index into the image list, from 1: outOfRangeAndImages shows button
    // 2 with the second image and a button without one with no icon.
    t.AddButton("Insert Doc.", QvToolButton::Default, 1, "Insert a document");
    t.AddButton("Folder Mgmt.", QvToolButton::Dropdown, 2);
    // These become entries 1 to 3 of button 2's drop-down.
    for (const char* s : {"Add New Folder", "Delete Folder", "Rename Folder"}) t.AddButtonMenu(2, s);
    t.AddButton({}, QvToolButton::Separator);
    t.AddButton("System User", QvToolButton::Default, 3);
    t.AddButton("Media Source");
    t.AddButton("Search Doc.");
    t.AddButton("Search Media");
    t.AddButton({}, QvToolButton::Separator);
    t.AddButton("Doc. Details");
    t.AddButton({}, QvToolButton::Separator);
    t.AddButton("Resize Thumb");
}

class ToolbarTest : public QObject {
    Q_OBJECT
private slots:
    void buttonsByIndex_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("style");
        QTest::newRow("first") << 1 << "Insert Doc." << int(QvToolButton::Default);
        QTest::newRow("drop-down") << 2 << "Folder Mgmt." << int(QvToolButton::Dropdown);
        QTest::newRow("separator") << 3 << "" << int(QvToolButton::Separator);
        QTest::newRow("after a separator") << 4 << "System User" << int(QvToolButton::Default);
        // Counting gives 1 Insert Doc., 2 Folder Mgmt., 3 separator, 4 to 7 the four default
        // buttons, 8 separator, 9 Doc. Details, 10 separator and 11 Resize Thumb.
        QTest::newRow("after two separators") << 9 << "Doc. Details" << int(QvToolButton::Default);
        QTest::newRow("last") << 11 << "Resize Thumb" << int(QvToolButton::Default);
    }
    void buttonsByIndex() {
        QFETCH(int, index);
        QFETCH(QString, caption);
        QFETCH(int, style);
        QvToolbar t;
        buildCatalogueToolbar(t);
        t.show();
        QCOMPARE(t.ButtonCount(), 11);
        QvToolButton& b = t.Buttons(index);
        QCOMPARE(b.Caption(), caption);
        QCOMPARE(int(b.ButtonStyle()), style);
        QSignalSpy clicks(&t, &QvToolbar::ButtonClick);
        if (style == QvToolButton::Separator) {
            // A separator has no widget, so the test stops before clicking.
            QVERIFY(!b.widget());
            return;
        }
        QCOMPARE(b.widget()->text(), caption);
        // The click lands at (4, 4), inside the button, and the signal's one argument is the
        // button's toolbar index.
        QTest::mouseClick(b.widget(), Qt::LeftButton, {}, QPoint(4, 4));
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(clicks.at(0).at(0).toInt(), index);
        b.setEnabled(false);
        // Disabling the button disables its widget too, so the next click raises nothing.
        QVERIFY(!b.Enabled() && !b.widget()->isEnabled());
        QTest::mouseClick(b.widget(), Qt::LeftButton, {}, QPoint(4, 4));
        QCOMPARE(clicks.count(), 1);
    }

    void buttonMenus() {
        QvToolbar t;
        buildCatalogueToolbar(t);
        QvToolButton& folder = t.Buttons(2);
        QCOMPARE(folder.ButtonMenuCount(), 3);
        QCOMPARE(folder.ButtonMenus(3).Text(), QString("Rename Folder"));
        // Only a drop-down takes menu entries: a default button or a separator returns 0 and adds
        // nothing.
        QCOMPARE(t.AddButtonMenu(1, "no menu here"), 0);
        QCOMPARE(t.AddButtonMenu(3, "nor here"), 0);

        QSignalSpy picks(&t, &QvToolbar::ButtonMenuClick);
        QSignalSpy clicks(&t, &QvToolbar::ButtonClick);
        // Triggering entry 2 of button 2 raises ButtonMenuClick(2, 2) and no ButtonClick.
        folder.ButtonMenus(2).action()->trigger();
        QCOMPARE(picks.count(), 1);
        QCOMPARE(picks.at(0).at(0).toInt(), 2);
        QCOMPARE(picks.at(0).at(1).toInt(), 2);
        QCOMPARE(clicks.count(), 0);
        // The window disables the entries by the node selected; a disabled entry raises nothing.
        for (int j = 1; j <= 3; ++j) folder.ButtonMenus(j).setEnabled(false);
        folder.ButtonMenus(1).action()->trigger();
        QCOMPARE(picks.count(), 1);
        // Disabling an entry disables its QAction in the button's menu, so triggering it raises
        // nothing.
        QVERIFY(!folder.widget()->menu()->actions().at(0)->isEnabled());
    }

    // Value 1 draws the button pressed until the window sets it back; a separator keeps it too.
    void valueShowsThePressedState() {
        QvToolbar t;
        buildCatalogueToolbar(t);
        t.resize(700, 40);
        t.show();
        QvToolButton& b = t.Buttons(4);
        QCOMPARE(b.Value(), 0);
        const QImage released = b.widget()->grab().toImage();
        int during = -1;
        // The handler sets Value inside the click, and the widget already reads as down there.
        connect(&t, &QvToolbar::ButtonClick, &t, [&](int i) {
            t.Buttons(i).setValue(1);
            during = int(t.Buttons(i).widget()->isDown());
        });
        QTest::mouseClick(b.widget(), Qt::LeftButton, {}, QPoint(4, 4));
        QCOMPARE(during, 1);
        QCOMPARE(b.Value(), 1);
        QVERIFY(b.widget()->isDown());
        // The pressed button's picture differs from the released one, and matches it again after
        // setValue(0).
        QVERIFY(b.widget()->grab().toImage() != released);
        b.setValue(0);
        QVERIFY(!b.widget()->isDown());
        QCOMPARE(b.widget()->grab().toImage(), released);
        t.Buttons(3).setValue(5);
        // A separator keeps a value too, and 5 reads back as 1.
        QCOMPARE(t.Buttons(3).Value(), 1);
    }

    void outOfRangeAndImages() {
        QvToolbar t;
        QvImageList icons;
        QImage img(16, 16, QImage::Format_RGB32);
        img.fill(Qt::red);
        icons.Add(img);
        img.fill(Qt::green);
        icons.Add(img);
        // The image list is set before the buttons are added, so their image indexes resolve as
        // they are made.
        t.setImageList(&icons);
        buildCatalogueToolbar(t);
        const QImage shown = t.Buttons(2).widget()->icon().pixmap(16, 16).toImage();
        QCOMPARE(shown.pixelColor(8, 8), QColor(Qt::green));
        // Button 6, "Search Doc.", was added with no image index, so it has no icon until
        // setImage(1) gives it the first, red image.
        QVERIFY(t.Buttons(6).widget()->icon().isNull());   // image 0: none
        t.Buttons(6).setImage(1);
        QCOMPARE(t.Buttons(6).widget()->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));

        // A wrong index reaches a button that is not shown; the real ones are untouched.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no button 12"));
        // There are 11 buttons, so 12 logs a warning and the caption goes to a button that is not
        // shown.
        t.Buttons(12).setCaption("stray");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no menu entry 4"));
        // Button 2 has three menu entries, so entry 4 logs a warning and the real entry 3 stays
        // enabled.
        t.Buttons(2).ButtonMenus(4).setEnabled(false);
        QCOMPARE(t.Buttons(11).Caption(), QString("Resize Thumb"));
        QVERIFY(t.Buttons(2).ButtonMenus(3).Enabled());
        QCOMPARE(t.ButtonCount(), 11);
    }
};

QTEST_MAIN(ToolbarTest)
#include "Toolbar_test.moc"
