/*
 * Tests the form registry and the dialog helpers. Form<T>() makes a window on first use, runs its
 * Form_Load once, and returns that same instance until Unload<T>() or a close ends it. The next
 * use then builds it fresh from its design values. A Form_Unload that cancels keeps the instance.
 * Modal::Show and the message and input boxes are driven by TestModal and TestDialogs, so no real
 * user is needed.
 */
#include <QLineEdit>
#include <QTest>

#include "Fixture.h"
#include "TestDialogs.h"
#include "TestModal.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/Forms.h"

// A small window with one design value, to watch the registry's lifetime rules.
class FrmProbe : public QvForm {
    Q_OBJECT
public:
    QLineEdit* Text1 = nullptr;
    int loads = 0;
    // Form_Unload copies this flag into its cancel argument, so setting it true makes Unload and
    // the title-bar close keep the window.
    bool refuseUnload = false;
    FrmProbe() {
        Text1 = new QLineEdit(this);
        Text1->setObjectName("Text1");
        Text1->setText("design");
    }
    void Form_Load() override { ++loads; }
    void Form_Unload(bool& cancel) override { cancel = refuseUnload; }
};

class FormsTest : public QObject {
    Q_OBJECT
private slots:
    void writeCreatesAndUnloadRestoresDesignValues() {
        Fixture fx(false);
        QVERIFY(!IsLoaded<FrmProbe>());
        // Writing through Form<FrmProbe>() is what loads the window: IsLoaded is false before this
        // line and true after it, with Form_Load run exactly once.
        Form<FrmProbe>().Text1->setText("changed by a caller");
        QVERIFY(IsLoaded<FrmProbe>());
        QCOMPARE(Form<FrmProbe>().loads, 1);
        QCOMPARE(&Form<FrmProbe>(), &Form<FrmProbe>());
        QVERIFY(Unload<FrmProbe>());
        QVERIFY(!IsLoaded<FrmProbe>());
        // This read comes after the unload, so it builds a new instance whose Text1 holds the
        // constructor's "design" again, not the caller's earlier write.
        QCOMPARE(Form<FrmProbe>().Text1->text(), QString("design"));
    }
    void refusedUnloadKeepsInstance() {
        Fixture fx(false);
        Form<FrmProbe>().Text1->setText("kept");
        Form<FrmProbe>().refuseUnload = true;
        // Unload reports false when Form_Unload cancels, and the instance stays with its edited
        // text.
        QVERIFY(!Unload<FrmProbe>());
        QCOMPARE(Form<FrmProbe>().Text1->text(), QString("kept"));
        Form<FrmProbe>().refuseUnload = false;
        Form<FrmProbe>().close();   // the title-bar close unloads too
        QVERIFY(!IsLoaded<FrmProbe>());
    }
    void modalShowRunsQueuedUser() {
        Fixture fx(false);
        TestModal modal;
        // The queued handler plays the user: it runs when Show opens the window, types and unloads
        // it, so Show returns with the window gone.
        modal.onShow<FrmProbe>([](FrmProbe& f) { f.Text1->setText("typed"); f.UnloadMe(); });
        Modal::Show<FrmProbe>();
        QCOMPARE(modal.shownWindows, QStringList{"FrmProbe"});
        QVERIFY(!IsLoaded<FrmProbe>());
    }
    void dialogAnswersAndFilters() {
        TestDialogs dlg;
        dlg.answer(Dlg::vbYes, "Delete ?");
        // The answer is queued against the prompt text; the box shown is recorded with the
        // application's title.
        QCOMPARE(Dlg::MsgBox("Delete ?", Dlg::vbYesNo | Dlg::vbCritical | Dlg::vbDefaultButton2), int(Dlg::vbYes));
        QCOMPARE(dlg.shown.last().title, QString("Quorvane"));
        dlg.answerInput("", false);
        QCOMPARE(Dlg::InputBox("Name ?"), QString());
        // Each description and pattern pair becomes one Qt filter string, with the semicolons
        // between patterns turned into spaces; an empty string gives no filters at all.
        QCOMPARE(Dlg::QtFilters("Image Files|*.jpg;*.png|Video|*.avi|All Files|*.*"),
                 (QStringList{"Image Files (*.jpg *.png)", "Video (*.avi)", "All Files (*.*)"}));
        QCOMPARE(Dlg::QtFilters(""), QStringList());
    }
};

QTEST_MAIN(FormsTest)
#include "Forms_test.moc"
