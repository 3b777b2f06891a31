// Stored texts shown as written by the platform's labels, tool tips and boxes: markup shows as
// itself, and the pictures it names are never loaded.
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

#include "ProcessPeak.h"
#include "ShownText.h"
#include "platform/widgets/CardStrip.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/Forms.h"
#include "platform/widgets/LabelButton.h"
#include "platform/widgets/PlainText.h"
#include "platform/widgets/StatusBar.h"

namespace {

// What showing the widgets may cost: their pictures, not the pictures a text names.
constexpr qint64 Budget = 8 * 1024 * 1024;

void hostileRows() {
    QTest::addColumn<QString>("text");
    for (const auto& [name, text] : ShownText::Hostile()) QTest::newRow(qPrintable(name)) << text;
}

}  // namespace

class PlainTextTest : public QObject {
    Q_OBJECT
private slots:
    // What a first window, box and tool tip cost once (fonts, styles) is not counted below.
    void initTestCase() {
        QWidget w;
        auto* l = QvText::Label(QStringLiteral("warm"), &w);
        l->setToolTip(QStringLiteral("warm"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(!w.grab().isNull());
        QToolTip::showText(w.mapToGlobal(QPoint(5, 5)), QvText::Tip(QStringLiteral("<b>warm</b>")), &w);
        QMessageBox box;
        Dlg::PrepareMessageBox(box, QStringLiteral("warm"), Dlg::vbYesNo, Dlg::AppTitle);
        box.show();
        QVERIFY(!box.grab().isNull());
        QToolTip::hideText();
    }

    // Every way the platform makes a label: the text shown is the text given, and showing them
    // all loads nothing the text names.
    void labelsShowTextAsWritten_data() { hostileRows(); }
    void labelsShowTextAsWritten() {
        QFETCH(QString, text);
        QWidget window;
        window.resize(640, 480);
        auto* bar = new QvStatusBar(&window);
        bar->AddPanel(3000);
        QList<QLabel*> labels{Forms::make<QLabel>(&window, "made"), Forms::make<QvLabelButton>(&window, "button"),
                              CardStrip::Element<QLabel>(&window, "element", 2), QvText::Label(QString(), &window),
                              new QLabel(&window), &bar->Panels(1)};
        labels << CardStrip::CopyLabel(labels[2], &window, 3);
        int y = 0;
        for (QLabel* l : labels) l->setGeometry(0, y += 30, 600, 28);
        QVERIFY(ProcessPeak::Reset());
        for (QLabel* l : labels) l == labels[4] ? QvText::Set(l, text) : l->setText(text);
        bar->Panels(1).setText(text);
        // Before anything is painted: a label that reads markup would load the picture the text
        // names there (a device without end hangs the test instead of failing it).
        QVERIFY2(ShownText::LabelsNotPlain().isEmpty(), qPrintable(ShownText::LabelsNotPlain().join(QChar('\n'))));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!window.grab().isNull());
        QCoreApplication::processEvents();
        QVERIFY2(ShownText::LabelsNotPlain().isEmpty(), qPrintable(ShownText::LabelsNotPlain().join(QChar('\n'))));
        for (QLabel* l : labels) QCOMPARE(ShownText::Of(l), text);
        QVERIFY2(ProcessPeak::Growth() < Budget, qPrintable(QString::number(ProcessPeak::Growth())));
    }

    // Qt's tool tip takes markup as markup: the tip made of a stored text shows the text itself.
    // A text Qt reads as plain anyway goes in unchanged.
    void toolTipShowsTextAsWritten_data() {
        hostileRows();
        QTest::newRow("plain name") << QStringLiteral("scan 3.jpg");
        QTest::newRow("lines and spaces") << QStringLiteral("<i>a</i>  two\nlines");
    }
    void toolTipShowsTextAsWritten() {
        QFETCH(QString, text);
        QWidget w;
        w.resize(200, 100);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QvText::SetToolTip(&w, text);
        if (!Qt::mightBeRichText(text)) QCOMPARE(w.toolTip(), text);
        QVERIFY(ProcessPeak::Reset());
        QToolTip::showText(w.mapToGlobal(QPoint(10, 10)), w.toolTip(), &w);
        QLabel* tip = ShownText::ToolTip();
        QVERIFY(tip);
        QVERIFY(!tip->grab().isNull());
        QCOMPARE(ShownText::Of(tip), text);
        QVERIFY2(ProcessPeak::Growth() < Budget, qPrintable(QString::number(ProcessPeak::Growth())));
        QToolTip::hideText();
    }

    // The boxes production shows: the prompt as written, whatever it holds.
    void boxesShowPromptAsWritten_data() { hostileRows(); }
    void boxesShowPromptAsWritten() {
        QFETCH(QString, text);
        const QString prompt = "Document with serial number " + text + " will be deleted. Are you sure .. !?";
        QVERIFY(ProcessPeak::Reset());

        QMessageBox box;
        const int closed = Dlg::PrepareMessageBox(box, prompt, Dlg::vbYesNo | Dlg::vbCritical | Dlg::vbDefaultButton2,
                                                  Dlg::AppTitle);
        QCOMPARE(box.textFormat(), Qt::PlainText);
        QCOMPARE(box.text(), prompt);
        QCOMPARE(closed, int(Dlg::vbNo));
        QCOMPARE(box.defaultButton()->property("result").toInt(), int(Dlg::vbNo));
        QVERIFY2(ShownText::LabelsNotPlain().isEmpty(), qPrintable(ShownText::LabelsNotPlain().join(QChar('\n'))));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QVERIFY(!box.grab().isNull());
        auto* shown = box.findChild<QLabel*>("qt_msgbox_label");
        QVERIFY(shown);
        QCOMPARE(ShownText::Of(shown), prompt);

        QInputDialog input;
        Dlg::PrepareInputBox(input, "New Name to Replace Category " + text, Dlg::AppTitle, text);
        QVERIFY2(ShownText::LabelsNotPlain().isEmpty(), qPrintable(ShownText::LabelsNotPlain().join(QChar('\n'))));
        input.show();
        QVERIFY(QTest::qWaitForWindowExposed(&input));
        QVERIFY(!input.grab().isNull());
        const QList<QLabel*> inputLabels = input.findChildren<QLabel*>();
        QCOMPARE(inputLabels.size(), 1);
        QCOMPARE(ShownText::Of(inputLabels[0]), "New Name to Replace Category " + text);
        QCOMPARE(input.textValue(), text);

        QVERIFY(ShownText::LabelsNotPlain().isEmpty());
        QVERIFY2(ProcessPeak::Growth() < Budget, qPrintable(QString::number(ProcessPeak::Growth())));
    }

    // The check every window test leans on: it finds a label that could read markup.
    void labelsNotPlainFindsAForgottenLabel() {
        QWidget w;
        w.setObjectName("W");
        auto* forgotten = new QLabel(QStringLiteral("<b>bold</b>"), &w);
        forgotten->setObjectName("Forgotten");
        new QLabel(&w);   // a picture's label holds no text
        QCOMPARE(ShownText::LabelsNotPlain(), QStringList("Forgotten (W): <b>bold</b>"));
        QCOMPARE(ShownText::Of(forgotten), QString("bold"));
        QvText::Plain(forgotten);
        QVERIFY(ShownText::LabelsNotPlain().isEmpty());
        QCOMPARE(ShownText::Of(forgotten), QString("<b>bold</b>"));
    }
};

QTEST_MAIN(PlainTextTest)
#include "PlainText_test.moc"
