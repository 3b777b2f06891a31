/*
 * Tests QvStatusBar panels, numbered from 1 in the order AddPanel returns them. Widths are given
 * in twips and shown at 15 twips a pixel. A time panel shows the fixed Clock's time as hours and
 * minutes, and UpdateTime refreshes it. An index with no panel logs a warning and gives a panel
 * that is not shown.
 */
#include <QTest>

#include "platform/system/Clock.h"
#include "platform/widgets/StatusBar.h"

class StatusBarTest : public QObject {
    Q_OBJECT
private slots:
    void panelsByIndex() {
        QvStatusBar bar;
        QCOMPARE(bar.AddPanel(8040), 1);
        QCOMPARE(bar.AddPanel(4100), 2);
        QCOMPARE(bar.AddPanel(1640), 3);
        Clock::SetFixed(QDateTime(QDate(2007, 9, 5), QTime(14, 3, 9)));
        // The clock is fixed before the time panel is added, so the panel's first text is known:
        // 14:03.
        QCOMPARE(bar.AddPanel(1440, QvPanel::TimePanel), 4);
        bar.Panels(1).setText("ADMINISTRATOR: NORA");
        bar.Panels(2).setText("Total Document : 12");
        QCOMPARE(bar.Panels(1).Text(), QString("ADMINISTRATOR: NORA"));
        QCOMPARE(bar.Panels(2).Text(), QString("Total Document : 12"));
        QCOMPARE(bar.Panels(3).Text(), QString());
        QCOMPARE(bar.Panels(2).Width(), 4100);
        // 4100 twips over 15 is 273 pixels after integer division.
        QCOMPARE(bar.Panels(2).width(), 4100 / 15);
        // The time panel keeps the clock's time by itself.
        QCOMPARE(bar.Panels(4).Text(), QString("14:03"));
        Clock::SetFixed(QDateTime(QDate(2007, 9, 5), QTime(9, 41, 0)));
        // UpdateTime rewrites only the time panel; panel 1 keeps its text.
        bar.UpdateTime();
        QCOMPARE(bar.Panels(4).Text(), QString("09:41"));
        QCOMPARE(bar.Panels(1).Text(), QString("ADMINISTRATOR: NORA"));
        Clock::ClearFixed();

        // A wrong index changes no real panel and cannot crash the window.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no panel 5"));
        bar.Panels(5).setText("lost");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no panel 0"));
        // Panel 0 is not visible, and the bad indexes add no panels: the count stays 4.
        QCOMPARE(bar.Panels(0).isVisible(), false);
        QCOMPARE(bar.PanelCount(), 4);
        for (int i = 1; i <= 4; ++i) QVERIFY(bar.Panels(i).Text() != "lost");
    }
};

QTEST_MAIN(StatusBarTest)
#include "StatusBar_test.moc"
