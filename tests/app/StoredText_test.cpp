// Texts stored in the archive, shown in every window that shows them: markup characters show as
// themselves, and the pictures a text names are never loaded. Each stored text of the table goes
// into every field (serial number, reference, title, description, a media's name and title, a
// category's name, a user's name); the windows are opened as their openers open them, and then
// every label alive is checked to be plain, so a window that forgets it is caught here too.
// Reports draw their texts as they are: the media summary's PDF holds them.
#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QToolTip>
#include <functional>

#include "Fixture.h"
#include "HostileFiles.h"
#include "PeakHeap.h"
#include "ProcessPeak.h"
#include "Records.h"
#include "ShownText.h"
#include "TestDialogs.h"
#include "TestModal.h"
#include "TestPopup.h"
#include "TestReport.h"
#include "admin/ModReport.h"
#include "admin/FrmLoginSetup.h"
#include "assets/Pictures.h"
#include "catalogue/FrmMainData.h"
#include "catalogue/ImageInfoFrm.h"
#include "core/ModCopyFolder.h"
#include "core/ModHeader.h"
#include "entry/FrmNew.h"
#include "search/FrmSearch.h"

namespace {

const QString Me = QStringLiteral("AD01-01-2614");
const QString Other = QStringLiteral("OT02-02-2614");

QString docKey(int n) { return QStringLiteral("C01%1").arg(n, 8, 10, QLatin1Char('0')); }

// A media's name as stored: a bare name, which cannot hold "/" (a name that does is refused
// before anything is shown of it), so the text's "/" become division slashes.
QString mediaName(const QString& text) { return QString(text).replace(QLatin1Char('/'), QChar(0x2215)); }

// Category C01 named text holding two documents: the first (the user's) with text in every
// field and one media named after text, the second (another user's) as a destination for the
// media. Both users are named after text too.
void seed(const QString& text) {
    addUser("me", "pw", "1", text, Me);
    addUser("other", "pw", "2", text + " 2", Other);
    sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES ('C01', ?, 0, ?)", {text, Me});
    const QStringList serials{text, text + " 2"};
    for (int n = 1; n <= 2; ++n) {
        const QString owner = n == 1 ? Me : Other;
        sql("INSERT INTO TabMain (SerialNo, NoRuj, Title, tDesc, UserInsert, CatId, TvIdx) VALUES (?, ?, ?, ?, ?, 'C01', ?)",
            {serials[n - 1], text, text, text, owner, docKey(n).right(8)});
        sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, 1, ?)", {docKey(n), serials[n - 1], owner});
    }
    // A text media: its cell shows the type's picture, so no file of that name is needed.
    sql("INSERT INTO TabSerialNo (SerialNo, tIndex, FileWithExt, Folder, MediaiD, Title, tDesc, Note, UserInsert) "
        "VALUES (?, '1', ?, 1, '04', ?, ?, ?, ?)",
        {text, mediaName(text), text, text, text, Me});
}

void login(const QString& name) {
    ModHeader::UserLevel = QStringLiteral("1");
    ModHeader::UserLevelName = QStringLiteral("ADMINISTRATOR");
    ModHeader::UserName = name;
    ModHeader::UserSysId = Me;
    if (!ModCopyFolder::MakeTempFolder()) QTest::qFail("cannot make the working folder", __FILE__, __LINE__);
}

// A place a stored text shows: what the user reads there, and what that must be.
struct Place {
    QString where;
    std::function<QString()> shown;
    QString expected;
};

QString comboHolding(const QvComboBox* c, const QString& text) {
    for (int i = 0; i < c->ListCount(); ++i)
        if (c->List(i) == text) return c->List(i);
    return QStringLiteral("(no entry)");
}

// What painting the windows may cost at most: their backing stores and pictures (some 11 MB held
// at once), never a picture a text names (one costs hundreds of megabytes, a device without end).
// The process's peak also counts what the sanitizer keeps of freed memory.
constexpr qint64 HeapBudget = 16 * 1024 * 1024;
constexpr qint64 ProcessBudget = HostileFiles::BudgetBytes;

}  // namespace

class StoredTextTest : public QObject {
    Q_OBJECT
private slots:
    void init() { ModHeader::reset(); }
    void cleanup() {
        QToolTip::hideText();
        Forms::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void everyWindowShowsItAsWritten_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain words") << QStringLiteral("Plain Words");
        for (const auto& [name, text] : ShownText::Hostile()) QTest::newRow(qPrintable(name)) << text;
    }
    void everyWindowShowsItAsWritten() {
        QFETCH(QString, text);
        Fixture fx;
        Pictures::WriteAll(fx.pictureDir);
        TestDialogs dialogs;
        TestModal modal;
        TestPopup popup;
        seed(text);
        login(text);
        const QString serial = text, serial2 = text + " 2", name = mediaName(text);

        // The catalogue window on the document; the media cell's tool tip as the mouse moves on it.
        FrmMainData& m = Form<FrmMainData>();
        m.TreeView_NodeClick(m.TreeView->Node(docKey(1)));
        m.ImageThum_MouseMove(1);
        QList<Place> places{
            {"catalogue: category node", [&] { return m.TreeView->Node("C01").Text(); }, text},
            // The tree shows the levels below the first upper-cased.
            {"catalogue: document node", [&] { return m.TreeView->Node(docKey(1)).Text(); }, serial.toUpper()},
            {"catalogue: header", [&] { return ShownText::Of(m.LblHeader); }, serial},
            {"catalogue: reference", [&] { return m.TxtNoRuj->text(); }, text},
            {"catalogue: title", [&] { return m.TxtTitle->text(); }, text},
            {"catalogue: description", [&] { return m.TxtDesc->toPlainText(); }, text},
            {"catalogue: catalogued by", [&] { return m.TxtUserCatalog->text(); }, text},
            {"catalogue: media name", [&] { return ShownText::Of(m.lblName[1]); }, name},
            {"catalogue: media title", [&] { return m.LbltTitleThum[1]->text(); }, text},
            {"catalogue: media tool tip", [&] { return ShownText::OfTip(m.ImageThum[1]->toolTip()); }, name},
            {"catalogue: user in the status bar", [&] { return ShownText::Of(&m.Bar->Panels(1)); },
             ("ADMINISTRATOR: " + text).toUpper()},
        };

        // Boxes that name the stored texts: the seam gets them as they are (TestDialogs checks
        // the exact text), and the production boxes show them as written (below).
        const QString deleteDoc = "Document with serial number " + serial + " will be deleted. Are you sure .. !?";
        dialogs.answer(Dlg::vbNo, deleteDoc);
        m.LblHapus_Click();
        dialogs.answer(Dlg::vbNo, "Update Information on Record " + name);
        m.ImgtUpdate_Click(1);
        m.TreeView_NodeClick(m.TreeView->Node("C01"));
        dialogs.answer(Dlg::vbNo, "All files and sub categories under " + text.toUpper() + " will be deleted. Proceed.. ?");
        m.MnuDelCat_Click();
        dialogs.answerInput(QString(), false);
        m.MnuRename_Click();
        QCOMPARE(dialogs.pending(), 0);
        QCOMPARE(dialogs.shown.last().prompt, "New Name to Replace Category " + text.toUpper());

        // "Copy To.." on the media: the Media Info window, then the other document picked.
        m.TreeView_NodeClick(m.TreeView->Node(docKey(1)));
        m.ImageThum_MouseDown(1, 2);
        ImageInfoFrm& info = Form<ImageInfoFrm>();
        info.TreeView_NodeClick(info.TreeView->Node(docKey(2)));
        places += QList<Place>{
            {"media info: media name", [&] { return ShownText::Of(info.lblName); }, name},
            {"media info: media title", [&] { return info.LbltTitleThum->text(); }, text},
            {"media info: document", [&] { return ShownText::Of(info.LblDoc); }, serial},
            {"media info: reference", [&] { return ShownText::Of(info.LblRef); }, text},
            {"media info: title", [&] { return ShownText::Of(info.LblTit); }, text},
            {"media info: description", [&] { return ShownText::Of(info.LblDes); }, text},
            {"media info: category node", [&] { return info.TreeView->Node("C01").Text(); }, text},
            {"media info: destination", [&] { return ShownText::Of(info.LblCategory); }, text + "\\" + serial2},
            {"media info: destination reference", [&] { return ShownText::Of(info.LblNoRuj); }, text},
            {"media info: destination title", [&] { return ShownText::Of(info.LblTitle); }, text},
            {"media info: destination description", [&] { return ShownText::Of(info.LblDesc); }, text},
            {"media info: destination owner", [&] { return ShownText::Of(info.LblOwner); }, text + " 2"},
        };

        // The entry window adding media to the document shown.
        ModHeader::AddMediaMode = true;
        FrmNew& entry = Form<FrmNew>();
        // The document search window, on the category picked in its own tree.
        FrmSearch& search = Form<FrmSearch>();
        search.TreeView_NodeClick(search.TreeView->Node("C01"));
        // The user window's list of users.
        FrmLoginSetup& users = Form<FrmLoginSetup>();
        places += QList<Place>{
            {"entry: serial", [&] { return entry.TxtNoSiri->text(); }, serial},
            {"entry: reference", [&] { return entry.TxtNoRuj->text(); }, text},
            {"entry: title", [&] { return entry.TxtTitle->text(); }, text},
            {"entry: description", [&] { return entry.TxtDesc->toPlainText(); }, text},
            {"search: category node", [&] { return search.TreeView->Node("C01").Text(); }, text},
            {"search: category", [&] { return search.CmbType->text(); }, text + "\\"},
            {"users: name", [&] { return comboHolding(users.CmbLogin, text); }, text},
            {"users: other name", [&] { return comboHolding(users.CmbLogin, text + " 2"); }, text + " 2"},
        };

        // Painting every window, their tool tip and the boxes is where rich text would load
        // the pictures a text names: a label left to read markup fails here, before a picture of
        // a device without end hangs the test.
        const QStringList before = ShownText::LabelsNotPlain();
        QVERIFY2(before.isEmpty(), qPrintable(before.join('\n')));
        QVERIFY(ProcessPeak::Reset());
        PeakHeap::Start();
        const QList<QWidget*> windows{&m, &info, &entry, &search, &users};
        for (QWidget* w : windows) {
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
        }
        QMessageBox box;
        Dlg::PrepareMessageBox(box, deleteDoc, Dlg::vbYesNo | Dlg::vbCritical | Dlg::vbDefaultButton2, Dlg::AppTitle);
        QInputDialog input;
        Dlg::PrepareInputBox(input, dialogs.shown.last().prompt, Dlg::AppTitle, QString());
        for (QWidget* w : {static_cast<QWidget*>(&box), static_cast<QWidget*>(&input)}) w->show();
        QCoreApplication::processEvents();
        for (QWidget* w : windows + QList<QWidget*>{&box, &input}) QVERIFY(!w->grab().isNull());
        // Last: a window shown after it would close the tip.
        QToolTip::showText(m.ImageThum[1]->mapToGlobal(QPoint(4, 4)), m.ImageThum[1]->toolTip(), m.ImageThum[1]);
        QLabel* tip = ShownText::ToolTip();
        QVERIFY(tip && !tip->grab().isNull());
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        m.grab().save(QStringLiteral(QV_REVIEW_DIR "/stored-text-%1.png").arg(tag));
        info.grab().save(QStringLiteral(QV_REVIEW_DIR "/stored-text-media-info-%1.png").arg(tag));
        const qint64 growth = ProcessPeak::Growth();
        const qint64 heap = PeakHeap::Peak();

        places += QList<Place>{
            {"tool tip shown", [&] { return ShownText::Of(tip); }, name},
            {"message box", [&] { return ShownText::Of(box.findChild<QLabel*>("qt_msgbox_label")); }, deleteDoc},
            {"input box", [&] { return ShownText::Of(input.findChild<QLabel*>()); }, dialogs.shown.last().prompt},
        };
        for (const Place& p : places) {
            const QString shown = p.shown();
            QVERIFY2(shown == p.expected, qPrintable(p.where + ": shows \"" + shown + "\""));
        }
        // No label of any window could read a text as markup, whichever field it shows.
        const QStringList notPlain = ShownText::LabelsNotPlain();
        QVERIFY2(notPlain.isEmpty(), qPrintable(notPlain.join('\n')));
        QVERIFY2(heap < HeapBudget, qPrintable(QString("painting held %1 bytes at once").arg(heap)));
        QVERIFY2(growth < ProcessBudget, qPrintable(QString("painting grew the program by %1 bytes").arg(growth)));

        // The media summary prints the serial, the media's name and title as they are stored
        // (each at the start of its box, which a long text overflows).
        TestReport report;
        ModReport::ReportDocSummary();
        QCOMPARE(report.shown.size(), 1);
        // (The PDF's text is read without its spaces, which its reader places as it guesses.)
        const QRegularExpression space(QStringLiteral("\\s"));
        const QString printed = pdfText(report.shown[0].pdf, false).remove(space);
        for (const QString& part : {serial, name, text})
            QVERIFY2(printed.contains(part.left(12).remove(space)), qPrintable(printed));
    }
};

QTEST_MAIN(StoredTextTest)
#include "StoredText_test.moc"
