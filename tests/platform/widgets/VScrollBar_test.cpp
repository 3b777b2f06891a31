#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>

#include "platform/widgets/VScrollBar.h"

// Counts the bar's events and the value each handler read.
struct Events {
    QList<int> change, scroll;
    explicit Events(QvVScrollBar& bar) {
        QObject::connect(&bar, &QvVScrollBar::Change, [this, &bar] { change << bar.Value(); });
        QObject::connect(&bar, &QvVScrollBar::Scroll, [this, &bar] { scroll << bar.Value(); });
    }
};

class VScrollBarTest : public QObject {
    Q_OBJECT
private slots:
    void codeWritesRunChangeOnlyOnChange() {
        QvVScrollBar bar;
        bar.setMin(0);
        bar.setMax(1650);
        Events ev(bar);
        bar.setValue(0);   // already 0
        QVERIFY(ev.change.isEmpty());
        bar.setValue(300);
        bar.setValue(300);
        QCOMPARE(ev.change, QList<int>{300});   // inside the write, with the new value
        bar.setValue(5000);                     // beyond Max: the nearer end
        QCOMPARE(bar.Value(), 1650);
        bar.setValue(-7);
        QCOMPARE(ev.change, (QList<int>{300, 1650, 0}));
        QVERIFY(ev.scroll.isEmpty());
        QCOMPARE(bar.widget()->value(), 0);
    }

    void rangeBelowMinKeepsMinAndMovesValueIn() {
        // The strip sets Max to the row's height less the viewport's, which may be negative.
        QvVScrollBar bar;
        bar.setMin(0);
        bar.setMax(1650);
        bar.setValue(1000);
        Events ev(bar);
        bar.setMax(-500);
        QCOMPARE(bar.Min(), 0);   // a Qt scroll bar would have moved its minimum
        QCOMPARE(bar.Max(), -500);
        QCOMPARE(bar.Value(), 0);
        QCOMPARE(ev.change, QList<int>{0});
        bar.setValue(-200);   // the bar counts downwards now
        QCOMPARE(bar.Value(), -200);
        bar.setEnabled(false);
        QVERIFY(!bar.Enabled());
        bar.setMax(0);
        QCOMPARE(bar.Value(), 0);
        QCOMPARE(ev.change, (QList<int>{0, -200, 0}));
    }

    void userDragScrollsThenChangesOnce() {
        QvVScrollBar bar;
        bar.resize(17, 300);
        bar.setMin(0);
        bar.setMax(100);
        bar.setLargeChange(10);
        bar.show();
        Events ev(bar);
        QScrollBar* sb = bar.widget();
        QStyleOptionSlider opt;
        opt.initFrom(sb);
        opt.orientation = Qt::Vertical;
        opt.minimum = sb->minimum();
        opt.maximum = sb->maximum();
        opt.sliderPosition = sb->sliderPosition();
        opt.sliderValue = sb->value();
        opt.pageStep = sb->pageStep();
        opt.singleStep = sb->singleStep();
        const QRect thumb = sb->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, sb);
        QVERIFY(thumb.isValid());

        QTest::mousePress(sb, Qt::LeftButton, {}, thumb.center());
        QTest::mouseMove(sb, thumb.center() + QPoint(0, 60));
        QTest::mouseMove(sb, thumb.center() + QPoint(0, 120));
        QCOMPARE(ev.scroll.size(), 2);
        QVERIFY(ev.scroll[0] > 0 && ev.scroll[1] > ev.scroll[0]);   // Value follows the thumb
        QVERIFY(ev.change.isEmpty());
        QTest::mouseRelease(sb, Qt::LeftButton, {}, thumb.center() + QPoint(0, 120));
        QCOMPARE(ev.change, QList<int>{ev.scroll[1]});
        QCOMPARE(bar.Value(), ev.scroll[1]);

        // A step by keyboard is a change too.
        const int before = bar.Value();
        QTest::keyClick(sb, Qt::Key_Down);
        QCOMPARE(ev.change.size(), 2);
        QCOMPARE(bar.Value(), before + 1);
    }
};

QTEST_MAIN(VScrollBarTest)
#include "VScrollBar_test.moc"
