// The file dialog's filters: each shown once, the picked one told by its position, and the
// filter a file belongs to by its patterns.
#include <QComboBox>
#include <QFileDialog>
#include <QTest>

#include "app/FirstRun.h"
#include "platform/widgets/Dialogs.h"

namespace {

// The six filters of every installation.
QString settingsFilter() {
    QString all;
    for (const QString& line : FirstRun::SettingsText("/h", "W").split('\n'))
        if (line.startsWith("Format")) all += line.section('=', 1);
    return all;
}

QComboBox* filterList(QFileDialog& d) { return d.findChild<QComboBox*>("fileTypeCombo"); }

}  // namespace

class DialogsTest : public QObject {
    Q_OBJECT
private slots:
    void eachFilterShownOnceAndPickedByPosition() {
        QFileDialog d;
        Dlg::PrepareFileDialog(d, settingsFilter(), 4);
        QVERIFY(d.testOption(QFileDialog::HideNameFilterDetails));
        QComboBox* list = filterList(d);
        QVERIFY(list);
        QCOMPARE(list->count(), 6);
        QCOMPARE(Dlg::PickedFilter(d), 4);
        for (int i = 0; i < list->count(); ++i) {
            // The description lists the patterns once; the dialog adds no second list.
            const QString shown = list->itemText(i);
            QVERIFY2(!shown.contains(" *."), qPrintable(shown));
        }
        QVERIFY(list->itemText(0).startsWith("Image Files (*.jpg;"));
    }

    // Two entries with the same text: the position decides, never a comparison of texts.
    void equalTextsToldApartByPosition() {
        const QString twins = "Pictures (*.png)|*.png|Pictures (*.png)|*.png|Other|*.*|";
        QFileDialog d;
        Dlg::PrepareFileDialog(d, twins, 2);
        QCOMPARE(Dlg::PickedFilter(d), 2);
        filterList(d)->setCurrentIndex(0);
        QCOMPARE(Dlg::PickedFilter(d), 1);
        filterList(d)->setCurrentIndex(2);
        QCOMPARE(Dlg::PickedFilter(d), 3);
        // The picked entry gives the type by its position too.
        QCOMPARE(Dlg::FilterOf(twins, "a.PNG", 2), 2);
        QCOMPARE(Dlg::FilterOf(twins, "a.png", 1), 1);
    }

    void filterOfAFile_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("picked");
        QTest::addColumn<int>("filter");
        QTest::newRow("matches the picked") << "a.tiff" << 1 << 1;
        QTest::newRow("letter case") << "A.JPG" << 1 << 1;
        QTest::newRow("picked does not match: first that does") << "notes.txt" << 1 << 4;
        QTest::newRow("All Files picked keeps All Files") << "a.jpg" << 6 << 6;
        QTest::newRow("only All Files matches") << "sheet.xlsx" << 2 << 6;
        QTest::newRow("no filter picked") << "page.htm" << 0 << 5;
        QTest::newRow("matches none") << "README" << 1 << 0;
    }
    void filterOfAFile() {
        QFETCH(QString, file);
        QFETCH(int, picked);
        QFETCH(int, filter);
        QCOMPARE(Dlg::FilterOf(settingsFilter(), file, picked), filter);
    }
};

QTEST_MAIN(DialogsTest)
#include "Dialogs_test.moc"
