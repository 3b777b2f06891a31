/*
 * Tests QvLabelButton, a label that acts as a button. A left click raises Click, and the press,
 * release, double-click sequence raises one Click and one DblClick. Enter, move and leave events
 * raise MouseEnter, MouseMove and MouseLeave, with positions given in twips. Hover underlines the
 * font, and a disabled label raises no Click.
 */
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include "platform/widgets/LabelButton.h"

// A double-click as the platform delivers it: press, release, double-click, release.
static void doubleClick(QWidget* w) {
    QTest::mousePress(w, Qt::LeftButton);
    QTest::mouseRelease(w, Qt::LeftButton);
    QTest::mouseDClick(w, Qt::LeftButton);
    QTest::mouseRelease(w, Qt::LeftButton);
}

class LabelButtonTest : public QObject {
    Q_OBJECT
private slots:
    void clicksAndHover() {
        QvLabelButton lbl("Save All Media  ");
        lbl.resize(138, 20);
        lbl.show();
        QSignalSpy clicks(&lbl, &QvLabelButton::Click), doubles(&lbl, &QvLabelButton::DblClick),
            enters(&lbl, &QvLabelButton::MouseEnter), leaves(&lbl, &QvLabelButton::MouseLeave),
            moves(&lbl, &QvLabelButton::MouseMove);

        QTest::mouseClick(&lbl, Qt::LeftButton);
        // A right click adds nothing, so the count of 1 comes from the left click alone.
        QTest::mouseClick(&lbl, Qt::RightButton);
        QCOMPARE(clicks.count(), 1);
        doubleClick(&lbl);
        // The first press and release of the sequence gives the second Click, and the double-click
        // gives the one DblClick.
        QCOMPARE(clicks.count(), 2);
        QCOMPARE(doubles.count(), 1);
        // A press that is let go outside the label is no click.
        QTest::mousePress(&lbl, Qt::LeftButton);
        // x = 500 lies outside the label, which is 138 pixels wide.
        QTest::mouseRelease(&lbl, Qt::LeftButton, {}, QPoint(500, 5));
        QCOMPARE(clicks.count(), 2);

        // Events sent straight to the label, so no synthesised enter or leave joins them.
        enters.clear();
        leaves.clear();
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&lbl, &enter);
        QMouseEvent move(QEvent::MouseMove, QPointF(6, 6), QPointF(6, 6), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&lbl, &move);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&lbl, &leave);
        QCOMPARE(enters.count(), 1);
        QCOMPARE(leaves.count(), 1);
        QVERIFY(moves.count() >= 1);
        // With no button held the first argument is 0; the third is 90 because the 6-pixel
        // position is reported at 15 twips a pixel (6 × 15 = 90).
        QCOMPARE(moves.last().at(0).toInt(), 0);
        QCOMPARE(moves.last().at(2).toFloat(), 90.0f);   // twips

        QVERIFY(!lbl.Hover());
        lbl.setHover(true);
        // Hover is a settable state of its own, and turning it on underlines the label's font.
        QVERIFY(lbl.Hover() && lbl.font().underline());
        lbl.setHover(false);
        QVERIFY(!lbl.Hover());

        lbl.setEnabled(false);
        QVERIFY(!lbl.Enabled());
        // Once Enabled() is false, a left click leaves the Click count at 2.
        QTest::mouseClick(&lbl, Qt::LeftButton);
        QCOMPARE(clicks.count(), 2);
    }
};

QTEST_MAIN(LabelButtonTest)
#include "LabelButton_test.moc"
