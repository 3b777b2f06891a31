#include <QApplication>
#include <QPointer>
#include <QTest>

#include "Fixture.h"
#include "core/FrmLoad.h"
#include "platform/system/Wait.h"

// The please-wait window as the program shows it: every other test turns waits off, so its work
// runs there without any window at all.
class FrmLoadTest : public QObject {
    Q_OBJECT

    // What the work saw of the window when it ran.
    struct Seen {
        int runs = 0;
        bool visible = false;
        bool modal = false;
        bool inPaint = true;
        QString text;
    };

private slots:
    // The work runs once, while the window is on the screen as the modal window, outside any
    // paint of it; the window is gone once Display returns, and the text it showed is recorded.
    void workRunsWhileTheWindowShows() {
        Fixture fx(false);
        Wait::setEnabled(true);
        const QPointer<FrmLoad> window(&Form<FrmLoad>());
        Seen seen;
        FrmLoad::shownTexts.clear();
        FrmLoad::Display([&] {
            ++seen.runs;
            if (!window) return;
            seen.visible = window->isVisible();
            seen.modal = QApplication::activeModalWidget() == window;
            seen.inPaint = window->testAttribute(Qt::WA_WState_InPaintEvent);
            seen.text = window->Label1->text();
        });
        QCOMPARE(seen.runs, 1);
        QVERIFY2(seen.visible, "the work ran with no window on the screen");
        QVERIFY(seen.modal);
        QVERIFY2(!seen.inPaint, "the work ran inside the window's paint");
        QCOMPARE(seen.text, QString("Data Retrieval. Please Wait...."));
        QCOMPARE(FrmLoad::shownTexts, QStringList{"Data Retrieval. Please Wait...."});
        QVERIFY(!IsLoaded<FrmLoad>());
        QVERIFY(!window || !window->isVisible());
        QTRY_VERIFY(!window);
    }

    // A second please-wait window after the first, with work that lets events through (the
    // window's own timers among them): each Display shows a fresh window, runs its work once
    // and leaves no window behind.
    void oneAfterAnother() {
        Fixture fx(false);
        Wait::setEnabled(true);
        QList<bool> visible;
        for (int i = 0; i < 2; ++i)
            FrmLoad::Display([&] {
                visible << (IsLoaded<FrmLoad>() && Form<FrmLoad>().isVisible());
                QApplication::processEvents();
            });
        QCOMPARE(visible, (QList<bool>{true, true}));
        QVERIFY(!IsLoaded<FrmLoad>());
        // Without work the window still comes and goes by itself.
        FrmLoad::Display();
        QVERIFY(!IsLoaded<FrmLoad>());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }
};

QTEST_MAIN(FrmLoadTest)
#include "FrmLoad_test.moc"
