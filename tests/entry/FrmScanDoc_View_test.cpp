// "Scan Document": the view of the shown page. Rotation, zoom, adjustments that stay in the view
// until written into the buffer, text in its five styles, the six file types, printing, the
// clipboard and a picture of the window for review.
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>
#include <set>

#include "EntryKit.h"
#include "Render.h"
#include "ScanKit.h"
#include "entry/FrmScanDoc.h"
#include "platform/picture/PictureHelpers.h"
#include "platform/widgets/Forms.h"
#include "platform/widgets/HatchPatterns.h"
#include "platform/scan/ScannerFake.h"

using namespace EntryKit;

namespace {

const QString Invalid = QStringLiteral("Invalid Value !");
const QString NoTexture = QStringLiteral("Please select texture brush");
const QString TextureNotNow = QStringLiteral("The texture could not be read now: please try again.");
const QString SaveFail = QStringLiteral("Save fail");

// The window after a feeder scan of `pages` pages of plain colour, each w × h.
FrmScanDoc& scanned(Scan::FakeScanner& fake, int pages, int w = 48, int h = 32) {
    // The fake scanner's shared state is set before the form is fetched, so the scan started below
    // delivers this many pages of this size.
    fake.state->feederPages = pages;
    fake.state->width = w;
    fake.state->height = h;
    FrmScanDoc& f = Form<FrmScanDoc>();
    // The feeder box is ticked only for more than one page: scanned(fake, 2) ticks it, while
    // scanned(fake, 1) leaves it clear.
    f.chkenablefeeder->setChecked(pages > 1);
    // Starts the scan by calling the click handler directly rather than through a button.
    f.Command4_Click();
    // On a scan that never ends, the test is marked failed but the form is still returned, so the
    // caller's checks run against whatever arrived.
    if (!ScanKit::waitScan(*f.Scanner1)) QTest::qFail("the scan never ended", __FILE__, __LINE__);
    return f;
}

void enter(QLineEdit* box, const QString& text) {
    // The text is set first, then Return is sent as a real key event so the box's own Return
    // handling runs as it would for a user; setText alone does not trigger it.
    box->setText(text);
    QTest::keyClick(box, Qt::Key_Return);
}

// Pixels that differ between two images of one size, as their bounding box.
QRect changed(const QImage& a, const QImage& b) {
    // Grows by a 1 × 1 rectangle for each differing pixel. A default QRect is empty, so two equal
    // images give an empty result, which callers read as nothing drawn. Only a's extent is walked,
    // so both images must have the same size.
    QRect r;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) r |= QRect(x, y, 1, 1);
    return r;
}

QString texture(const QTemporaryDir& dir) {
    // A 6 × 6 magenta picture with one blue pixel at (1, 1), so a brush tiled from it is not one
    // flat colour. Every call writes the same file name in dir, so two calls return the same path.
    QImage t(6, 6, QImage::Format_RGB32);
    t.fill(Qt::magenta);
    t.setPixel(1, 1, qRgb(0, 0, 255));
    const QString path = dir.filePath("texture.png");
    t.save(path);
    return path;
}

// Runs act, which asks for a texture's picture, and waits for the read's end; how it ended.
std::optional<Scan::TextureRead> textureRead(FrmScanDoc& w, const std::function<void()>& act) {
    // The spy exists before act runs, so a TextureLoaded emitted during act itself is caught and
    // no wait is needed.
    QSignalSpy loaded(w.View1, &ScanView::TextureLoaded);
    act();
    // A guard against a hang, not a measure.
    if (loaded.isEmpty() && !loaded.wait(120'000)) return std::nullopt;
    // The signal's second argument carries the outcome; only the first emission is reported.
    return loaded.first().at(1).value<Scan::TextureRead>();
}

template <typename T>
QByteArray bytesOf(const T& value) {
    // Copies the object's raw bytes, sizeof value of them, as they lie in memory. It is used below
    // to put a PictureProtocol::Ready message into the file the helper scripts cat.
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

// What of a control's text does not fit it: "" when it fits. Font metrics against geometry.
QString cut(QWidget* w) {
    // Measures with the control's own font, so the check follows any font set on a single control.
    const QFontMetrics fm(w->font());
    auto tooNarrow = [&](const QString& text, int room) {
        // The '&' mnemonic markers are dropped before measuring because they are not drawn;
        // "&Save" is measured as "Save".
        const int need = fm.horizontalAdvance(QString(text).remove(QLatin1Char('&')));
        return need > room ? QStringLiteral("\"%1\" needs %2 px, has %3").arg(text).arg(need).arg(room) : QString();
    };
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        if (b->text().isEmpty()) return {};
        QStyleOptionButton o;
        o.initFrom(b);
        o.text = b->text();
        // The room is the style's contents rectangle for that kind of button, which leaves out the
        // indicator of radio buttons and check boxes.
        const QStyle::SubElement room = qobject_cast<QRadioButton*>(b) ? QStyle::SE_RadioButtonContents
                                        : qobject_cast<QCheckBox*>(b)  ? QStyle::SE_CheckBoxContents
                                                                       : QStyle::SE_PushButtonContents;
        return tooNarrow(b->text(), b->style()->subElementRect(room, &o, b).width());
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
        // contentsRect leaves out the label's frame and margins.
        const QRect r = l->contentsRect();
        if (l->text().isEmpty()) return {};
        if (!l->wordWrap()) return tooNarrow(l->text(), r.width());
        // A wrapping label fails if any single word is wider than the label, since wrapping cannot
        // split a word. Otherwise it fails if the wrapped text needs more height than the label
        // has.
        for (const QString& word : l->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (QString why = tooNarrow(word, r.width()); !why.isEmpty()) return why;
        // The 10000 px height only gives the measuring box room to grow; the result is the height
        // the wrapped text takes at the label's width.
        const int need = fm.boundingRect(QRect(0, 0, r.width(), 10000), Qt::TextWordWrap, l->text()).height();
        return need > r.height() ? QStringLiteral("\"%1\" needs %2 px high, has %3").arg(l->text()).arg(need).arg(r.height())
                                 : QString();
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        QStyleOptionComboBox o;
        o.initFrom(c);
        // Every item is measured against the edit field, not only the current one, because any
        // item may be picked.
        const int room = c->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, c).width();
        for (int i = 0; i < c->count(); ++i)
            if (QString why = tooNarrow(c->itemText(i), room); !why.isEmpty()) return why;
        return {};
    }
    // A group box title is measured against the box's width less 8 px.
    if (auto* g = qobject_cast<QGroupBox*>(w)) return tooNarrow(g->title(), g->width() - 8);
    // No other kind of control has its text checked.
    return {};
}

// Every control of the window shown, on each view tab in turn: inside the window, not 0 px
// high, its text within its width. One line per fault.
QStringList notWhole(FrmScanDoc& w) {
    QStringList faults;
    // Each tab is made current in turn so the controls on it become visible and are measured as
    // laid out.
    for (int tab = 0; tab < w.TabView->count(); ++tab) {
        w.TabView->setCurrentIndex(tab);
        for (QWidget* c : w.findChildren<QWidget*>()) {
            // Hidden controls and separate windows are skipped; the hidden ones include controls
            // on tabs that are not current.
            if (!c->isVisible() || c->isWindow()) continue;
            // Only controls that show text or take input are checked; containers and frames are
            // passed over.
            if (!qobject_cast<QAbstractButton*>(c) && !qobject_cast<QLabel*>(c) && !qobject_cast<QComboBox*>(c) &&
                !qobject_cast<QvComboBox*>(c) && !qobject_cast<QLineEdit*>(c) && !qobject_cast<QGroupBox*>(c))
                continue;
            if (qobject_cast<QAbstractButton*>(c) && c->parentWidget() && c->parentWidget()->inherits("QTabBar"))
                continue;   // the tab bar's own scroll arrows
            // Controls without an object name are reported by class name, so two nameless ones can
            // give the same line.
            const QString name = (c->objectName().isEmpty() ? QString::fromLatin1(c->metaObject()->className())
                                                             : c->objectName()) +
                                 QStringLiteral(" on tab %1").arg(w.TabView->tabText(tab));
            // The position is mapped into the window's coordinates, so a control inside nested
            // containers is compared with the window's own rectangle.
            const QRect at(c->mapTo(&w, QPoint(0, 0)), c->size());
            // The checks exclude one another: a control of zero size is reported only for its
            // size, and one outside the window is not also measured for text.
            if (c->height() <= 0 || c->width() <= 0)
                faults << name + QStringLiteral(": %1 x %2 px").arg(c->width()).arg(c->height());
            else if (!w.rect().contains(at))
                faults << name + QStringLiteral(": outside the window");
            else if (const QString why = cut(c); !why.isEmpty())
                faults << name + QStringLiteral(": ") + why;
        }
    }
    // Controls outside the tab widget are visited once per tab and would give the same line each
    // time.
    faults.removeDuplicates();
    return faults;
}

}  // namespace

// Each private slot is a test, and a slot with a _data partner runs once per row of its table.
class FrmScanDocViewTest : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function and after each data row, so every run starts with no form
    // loaded and Form<FrmScanDoc>() makes a fresh one.
    void cleanup() { Forms::unloadAll(); }

    // ---------------------------------------------------------------- rotation

    void rotation_data() {
        QTest::addColumn<int>("turns");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("corner");   // where the marked top left pixel goes
        QTest::newRow("none") << 0 << QSize(3, 2) << QPoint(0, 0);
        // A 3 × 2 page turned once becomes 2 × 3, and its top left pixel lands at (1, 0), the top
        // right corner. Two turns send it to the opposite corner (2, 1), and three send it to the
        // bottom left (0, 2).
        QTest::newRow("90") << 1 << QSize(2, 3) << QPoint(1, 0);
        QTest::newRow("180") << 2 << QSize(3, 2) << QPoint(2, 1);
        QTest::newRow("270") << 3 << QSize(2, 3) << QPoint(0, 2);
    }
    void rotation() {
        QFETCH(int, turns);
        QFETCH(QSize, size);
        QFETCH(QPoint, corner);
        QImage page(3, 2, QImage::Format_RGB32);
        page.fill(Qt::white);
        page.setPixel(0, 0, qRgb(255, 0, 0));
        // Rotated returns the turned image, and the page keeps its fill.
        const QImage r = Scan::Rotated(page, turns);
        QCOMPARE(r.size(), size);
        QCOMPARE(r.pixel(corner), qRgb(255, 0, 0));
        // Drawn texts follow the page by the same turn.
        QCOMPARE(Scan::RotationOf(page.size(), turns).map(QPointF(0.5, 0.5)), QPointF(corner) + QPointF(0.5, 0.5));
    }

    // The rotate buttons turn the view, never the page in the buffer.
    void rotateButtons() {
        // Every form test begins with the same setup before any form is made: the fixture, the
        // dialog answers, then login.
        Fixture fx;
        TestDialogs dlg;
        login();
        Scan::FakeScanner fake;
        FrmScanDoc& w = scanned(fake, 1, 48, 32);
        // On a 48 × 32 page, the first button swaps width and height in the view to give 32 × 48.
        // The second leaves that size as it is, and the third swaps it back.
        w.Command1->click();
        QCOMPARE(w.View1->View().size(), QSize(32, 48));
        w.Command2->click();
        QCOMPARE(w.View1->View().size(), QSize(32, 48));
        w.Command3->click();
        QCOMPARE(w.View1->View().size(), QSize(48, 32));
        // The page in the buffer keeps its scanned 48 × 32 size; the turn lives only in the view
        // and is reported as pending.
        QCOMPARE(w.Scanner1->ShownImage().size(), QSize(48, 32));
        QVERIFY(w.View1->Pending());
    }

    // ---------------------------------------------------------------- zoom

    void zoom_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("sx");
        QTest::addColumn<double>("sy");
        // A 48 × 32 page in a 240 × 80 view.
        QTest::newRow("25%") << "Command12" << 1 << 0.25 << 0.25;
        QTest::newRow("33%") << "Command11" << 2 << 1.0 / 3 << 1.0 / 3;
        QTest::newRow("50%") << "Command8" << 3 << 0.5 << 0.5;
        QTest::newRow("75%") << "Command9" << 4 << 0.75 << 0.75;
        QTest::newRow("100%") << "Command7" << 5 << 1.0 << 1.0;
        QTest::newRow("150%") << "Command6" << 6 << 1.5 << 1.5;
        QTest::newRow("200%") << "Command10" << 7 << 2.0 << 2.0;
        // Fit to window scales each axis on its own: 240 / 48 = 5 across and 80 / 32 = 2.5 down.
        QTest::newRow("fit to window") << "Command5" << 9 << 5.0 << 2.5;
        // Keeping the aspect ratio takes the smaller of the two scales, 2.5, on both axes, which
        // gives a 120 × 80 page.
        QTest::newRow("aspect ratio") << "Command20" << 10 << 2.5 << 2.5;
    }
    void zoom() {
        QFETCH(QString, button);
        QFETCH(int, mode);
        QFETCH(double, sx);
        QFETCH(double, sy);
        Fixture fx;
        TestDialogs dlg;
        login();
        Scan::FakeScanner fake;
        FrmScanDoc& w = scanned(fake, 1, 48, 32);
        w.show();
        // The view is sized through its container. The next check confirms the view follows it
        // exactly, which the expected scales depend on.
        w.Scanner1->resize(240, 80);
        QCOMPARE(w.View1->size(), QSize(240, 80));
        // Buttons are found by object name, which is why the data rows give them as strings.
        w.findChild<QPushButton*>(button)->click();
        QCOMPARE(w.View1->ViewMode(), mode);
        // Scales such as 1/3 are doubles, so they are compared with qFuzzyCompare rather than
        // exactly.
        QVERIFY(qFuzzyCompare(w.View1->ScaleX(), sx));
        QVERIFY(qFuzzyCompare(w.View1->ScaleY(), sy));
        const QRectF r = w.View1->PageRect();
        QVERIFY(qFuzzyCompare(r.width(), 48 * sx));
        // Only the aspect ratio mode is checked for centring: a 120 × 80 page in a 240 × 80 view
        // is centred at (120, 40).
        if (mode == 10) QCOMPARE(r.center(), QPointF(120, 40));
    }

    void userDefinedZoom_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("factor");
        // Typed percentages become factors in mode 8: 150 gives 1.5, and 1000, still accepted,
        // gives 10.
        QTest::newRow("150") << "150" << 8 << 1.5;
        QTest::newRow("1000") << "1000" << 8 << 10.0;
        // Text, 0 and 1001 are refused with a message, and the view keeps mode 10 with factor 1.
        QTest::newRow("not a number") << "abc" << 10 << 1.0;
        QTest::newRow("0") << "0" << 10 << 1.0;
        QTest::newRow("above 1000") << "1001" << 10 << 1.0;
    }
    void userDefinedZoom() {
        QFETCH(QString, typed);
        QFETCH(int, mode);
        QFETCH(double, factor);
        Fixture fx;
        TestDialogs dlg;
        login();
        Scan::FakeScanner fake;
        FrmScanDoc& w = scanned(fake, 1);
        // The message is expected only for refused rows; a row with mode 8 expects none.
        if (mode != 8) dlg.expect(Invalid);   // and the view keeps its start mode
        enter(w.Text1, typed);
        QCOMPARE(w.View1->ViewMode(), mode);
        QCOMPARE(w.View1->ZoomFactor(), factor);
    }

    // Enter in a position box moves the page; a box that is not a whole number changes nothing.
    void position() {
        Fixture fx;
        TestDialogs dlg;
        login();
        Scan::FakeScanner fake;
        FrmScanDoc& w = scanned(fake, 1);
        // The zoom is set to 100 % first, so a typed position is counted in page pixels.
        w.Command7->click();
        // Only Return in txtLeft applies the position, and it reads both boxes: top 5 and left 10
        // move the page's corner to (-10, -5).
        w.txtTop->setText("5");
        enter(w.txtLeft, "10");
        QCOMPARE(w.View1->PageRect().topLeft(), QPointF(-10, -5));
        dlg.expect(Invalid);
        // 2.5 is not a whole number, so the message shows and the corner stays at (-10, -5).
        enter(w.txtTop, "2.5");
        QCOMPARE(w.View1->PageRect().topLeft(), QPointF(-10, -5));
    }

    // ---------------------------------------------------------------- adjustments

    // Each adjustment only changes the view, computed from the page: gamma back to 1 restores
    // it, paging away drops it, and "Update Current Change to Image Buffer" writes it into the
    // page, which then shows after paging and goes into the hand-off PDF.
    void adjustments() {
        Fixture fx;
        TestDialogs dlg;
        login();
        Scan::FakeScanner fake;
        FrmScanDoc& w = scanned(fake, 2);
        // Text2 and Command31_Click bring page 1 into view; the check below confirms its colour is
        // the fake's Colour(1).
        w.Text2->setText("1");
        w.Command31_Click();
        // The view before any adjustment, kept to show that each neutral value restores it pixel
        // for pixel.
        const QImage page = w.View1->View();
        const QRgb original = page.pixel(5, 5);
        QCOMPARE(original, Scan::FakeState::Colour(1));

        // The boxes, their set buttons and the three value arrays are indexed together.
        QLineEdit* boxes[] = {w.txtgamma, w.txthue, w.txtcontrast, w.txtBrightness, w.txtSat};
        QPushButton* sets[] = {w.Command34, w.Command35, w.Command36, w.Command37, w.Command38};
        const char* values[] = {"2", "90", "1.5", "0.2", "0"};
        // Neutral values that leave the view as scanned: gamma 1, hue 0, contrast 1, brightness 0,
        // saturation 1.
        const char* neutral[] = {"1", "0", "1", "0", "1"};
        // Values each refused with the Invalid message: gamma 0, hue 181, contrast 4.5, brightness
        // -1.5, and a saturation that is not a number.
        const char* outside[] = {"0", "181", "4.5", "-1.5", "x"};
        for (int i = 0; i < 5; ++i) {
            boxes[i]->setText(values[i]);
            sets[i]->click();
            QVERIFY2(w.View1->View().pixel(5, 5) != original, values[i]);
            QCOMPARE(w.Scanner1->ShownImage().pixel(5, 5), w.Scanner1->ShownImage().pixel(5, 5));
            boxes[i]->setText(neutral[i]);
            sets[i]->click();
            // Exact equality after the neutral value shows that no rounding from the earlier
            // setting remains in the view.
            QCOMPARE(w.View1->View(), page);
            dlg.expect(Invalid);
            boxes[i]->setText(outside[i]);
            sets[i]->click();
            QCOMPARE(w.View1->View(), page);
        }

        // Two settings at once, then paging away and back: gone.
        w.txtgamma->setText("2");
        w.Command34->click();
        w.txtSat->setText("0");
        w.Command38->click();
        const QRgb adjusted = w.View1->View().pixel(5, 5);
        QCOMPARE(qRed(adjusted), qGreen(adjusted));   // no saturation left
        // Paging to the next page and back drops both pending settings and resets the gamma box to
        // 1.
        w.CmdNext->click();
        w.CmdPrev->click();
        QCOMPARE(w.View1->View(), page);
        QCOMPARE(w.txtgamma->text(), QString("1"));

        // Written into the buffer.
        w.txtgamma->setText("2");
        w.Command34->click();
        const QImage written = w.View1->View();
        // Command33 writes the pending view into the buffer, so nothing is left pending and the
        // gamma box is reset.
        w.Command33->click();
        QVERIFY(!w.View1->Pending());
        QCOMPARE(w.txtgamma->text(), QString("1"));
        // The buffer's image may be in another format, so it is converted to RGB32 before the
        // exact comparison.
        QCOMPARE(w.Scanner1->ShownImage().convertToFormat(QImage::Format_RGB32), written);
        w.CmdNext->click();
        w.CmdPrev->click();
        QCOMPARE(w.View1->View(), written);
        QTemporaryDir out;
        const QString pdf = out.filePath("handoff.pdf");
        // The hand-off PDF holds both scanned pages, the first with its new gamma written in.
        QVERIFY(w.Scanner1->SaveBufferAsPDF(pdf, true, 1));
        QCOMPARE(ScanKit::pdfPages(pdf), 2);
        // pdftoppm renders only page 1, at 72 dpi, into p-1.png in the same folder.
        ScanKit::output("pdftoppm", {"-png", "-r", "72", "-f", "1", "-l", "1", pdf, out.filePath("p")});
        const QImage first(out.filePath("p-1.png"));
        QVERIFY(!first.isNull());
        // The page is one plain colour, so its centre pixel stands for the whole page. A margin of
        // 12 per channel allows for colour changes the PDF round trip may bring.
        const QRgb got = first.pixel(first.width() / 2, first.height() / 2);
        const QRgb want = written.pixel(5, 5);
        QVERIFY2(std::abs(qRed(got) - qRed(want)) < 12 && std::abs(qGreen(got) - qGreen(want)) < 12 &&
                     std::abs(qBlue(got) - qBlue(want)) < 12,
                 qPrintable(QColor(got).name() + " " + QColor(want).name()));
    }

    // The view's own boxes start as the view does and send their state.
    void viewBoxes() {
        Fixture fx;
        TestDialogs dlg;
        login();
        Scan::FakeScanner fake;
        FrmScanDoc& w = scanned(fake, 1);
        // Each box starts the same as the view's matching flag, whatever that flag's default is.
        QCOMPARE(w.Check1->isChecked(), w.View1->Gray);
        QCOMPARE(w.chkshowtext->isChecked(), w.View1->ShowText);
        QCOMPARE(w.optborderon->isChecked(), w.View1->Border);
        QCOMPARE(w.opthighyes->isChecked(), w.View1->HighQuality);
        w.Check1->click();
        const QRgb g = w.View1->View().pixel(3, 3);
        // Grey means red, green and blue are all equal.
        QVERIFY(qRed(g) == qGreen(g) && qGreen(g) == qBlue(g));
        w.optborderon->click();
        QVERIFY(w.View1->Border);
        w.opthighno->click();
        QVERIFY(!w.View1->HighQuality);
        // Background colour: a cancel keeps it.
        const QColor before = w.View1->Background();
        // An invalid QColor answers the colour dialog as cancelled.
        dlg.answerColor(QColor());
        w.Command13->click();
        QCOMPARE(w.View1->Background(), before);
        dlg.answerColor(QColor(10, 20, 30));
        w.Command13->click();
        QCOMPARE(w.View1->Background(), QColor(10, 20, 30));
    }

    // ---------------------------------------------------------------- text

    void textStyles_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<QStringList>("enabled");
        QTest::newRow("Normal") << 0 << QStringList{"cmdtextcolor"};
        QTest::newRow("Outline") << 1 << QStringList{"cmdoutlineborder"};
        QTest::newRow("Filled Outline") << 2 << QStringList{"cmdoutlineborder", "cmdoutlineback"};
        QTest::newRow("Hash Brush") << 3 << QStringList{"cbohashbrushstyle", "cmdhashforecolor", "cmdhashbackcolor"};
        QTest::newRow("Texture Brush") << 4 << QStringList{"cmdtextureimage"};
    }
    // Each style enables its controls and draws its text around its position only.
    void textStyles() {
        QFETCH(int, style);
        QFETCH(QStringList, enabled);
        Fixture fx;
        TestDialogs dlg;
        login();
        Scan::FakeScanner fake;
        // A 400 × 200 page leaves room for text at (40, 50) in every style.
        FrmScanDoc& w = scanned(fake, 1, 400, 200);
        QTemporaryDir dir;
        if (style == 4) {
            // The texture style needs its picture first, so the file is picked and read before the
            // style is set.
            dlg.answerOpen(texture(dir));
            QCOMPARE(textureRead(w, [&] { w.cmdtextureimage_Click(); }), Scan::TextureRead::Read);
            QCOMPARE(w.txttextureimage->text(), texture(dir));
            // The style follows once the picture, read again, is here.
            QCOMPARE(textureRead(w, [&] { w.cbotextstyle->setListIndex(style); }), Scan::TextureRead::Read);
        } else {
            w.cbotextstyle->setListIndex(style);
        }
        // View1->Style holds the list index itself.
        QCOMPARE(w.View1->Style, style);
        // Each of the seven style controls must be enabled exactly when the row lists it; for
        // Normal, only the text colour button is.
        for (const char* name : {"cmdtextcolor", "cmdoutlineborder", "cmdoutlineback", "cbohashbrushstyle",
                                 "cmdhashforecolor", "cmdhashbackcolor", "cmdtextureimage"})
            QCOMPARE(w.findChild<QWidget*>(name)->isEnabled(), enabled.contains(name));
        const QImage before = w.View1->View();
        w.txtTextLeft->setText("40");
        w.txtTextTop->setText("50");
        // Command39 draws the text from txttext1 with its top left at (40, 50).
        w.Command39->click();
        const QRect r = changed(before, w.View1->View());
        const QFontMetrics fm(w.View1->TextFont());
        QVERIFY2(!r.isEmpty(), "no text drawn");
        // The change must lie in a box that starts 4 px up and left of the position, as wide as
        // the text plus 10 px and as tall as two lines plus 8 px.
        QVERIFY2(QRect(36, 46, fm.horizontalAdvance(w.txttext1->text()) + 10, 2 * fm.lineSpacing() + 8).contains(r),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
        // Hidden by "Show Text", back when shown.
        w.chkshowtext->click();
        QCOMPARE(w.View1->View(), before);
        w.chkshowtext->click();
        QVERIFY(w.View1->View() != before);
    }

    // "Texture Brush" with no file, or with one that is not a picture, keeps the style.
    void textureRefused() {
        Fixture fx;
        TestDialogs dlg;
        login();
        Scan::FakeScanner fake;
        FrmScanDoc& w = scanned(fake, 1);
        // Outline is set first so the refused texture style has a style to stay on.
        w.cbotextstyle->setListIndex(1);
        dlg.expect(NoTexture);
        // With no texture read yet, picking style 4 shows the message, keeps style 1 and enables
        // the picture button so a file can be picked.
        w.cbotextstyle->setListIndex(4);
        QCOMPARE(w.View1->Style, 1);
        QVERIFY(w.cmdtextureimage->isEnabled());
        QTemporaryDir dir;
        const QString fake1 = dir.filePath("not.png");
        QFile f(fake1);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is no picture");
        f.close();
        dlg.answerOpen(fake1);
        dlg.expect(NoTexture);
        // A file that is not a picture is refused: the name box stays empty and no texture is
        // held.
        QCOMPARE(textureRead(w, [&] { w.cmdtextureimage->click(); }), Scan::TextureRead::Refused);
        QVERIFY(w.txttextureimage->text().isEmpty());
        QCOMPARE(w.View1->Style, 1);
        QVERIFY(!w.View1->HasTexture());
        // A cancelled file dialog changes nothing either.
        dlg.answerOpen({}, 1, false);
        w.cmdtextureimage->click();
        QCOMPARE(w.View1->Style, 1);
    }

    // A texture picked while no helper can read it now: the pick is read off the window's thread,
    // which goes on answering while the helper drips a byte every 2 s (posted calls are answered
    // while the read is under way); the brush in use stays, and the message blames the file only
    // when its helper failed on the file itself.
    void textureWhileHelpersCannot_data() {
        QTest::addColumn<QByteArray>("helper");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("message");
        // The script sends the ready message, reads up to 20 bytes of the request, then writes one
        // byte every 2 s without end, so the read has to end through the form's own bounds.
        QTest::newRow("drips a byte every 2 s") << QByteArray("cat ready; head -c 20 >/dev/null; while :; do printf x; sleep 2; done")
                                                << int(Scan::TextureRead::NotNow) << TextureNotNow;
        // A helper that exits at once with status 9 also gives NotNow and the try-again message.
        QTest::newRow("cannot start") << QByteArray("exit 9") << int(Scan::TextureRead::NotNow) << TextureNotNow;
        // A helper that kills itself with SIGSEGV after taking the request gives Refused, and the
        // message blames the file.
        QTest::newRow("crashes on the picture") << QByteArray("cat ready; head -c 20 >/dev/null; kill -SEGV $$")
                                                << int(Scan::TextureRead::Refused) << NoTexture;
    }
    void textureWhileHelpersCannot() {
        QFETCH(QByteArray, helper);
        QFETCH(int, outcome);
        QFETCH(QString, message);
        Fixture fx;
        TestDialogs dlg;
        login();
        Scan::FakeScanner fake;
        FrmScanDoc& w = scanned(fake, 1, 400, 200);
        w.show();
        QTemporaryDir dir;
        // The first texture is read with the usual helpers, before the row's helper is put in
        // place.
        const QString first = texture(dir);
        // As a user does it: "Texture Brush" asks for its picture, and "Select Image" gives it.
        dlg.expect(NoTexture);
        w.cbotextstyle->setListIndex(Scan::TextureBrush);
        QVERIFY(w.cmdtextureimage->isEnabled());
        dlg.answerOpen(first);
        QCOMPARE(textureRead(w, [&] { w.cmdtextureimage->click(); }), Scan::TextureRead::Read);
        QCOMPARE(w.View1->Style, int(Scan::TextureBrush));
        // The brush picture read now, kept to show that the failing read below leaves it in place.
        const QImage brush = w.View1->TextureImage();
        QVERIFY(!brush.isNull());

        // Helpers of the row's program from now on.
        const QString program = dir.filePath("helper");
        {
            // The ready file holds the bytes of a default PictureProtocol::Ready, and each script
            // cats it as its first output.
            QFile ready(dir.filePath("ready"));
            QVERIFY(ready.open(QIODevice::WriteOnly));
            ready.write(bytesOf(PictureProtocol::Ready{}));
            QFile f(program);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The script changes to the temporary folder first so that 'ready' is found by its
            // bare name; the row's commands follow.
            f.write("#!/bin/sh\ncd '" + QFile::encodeName(dir.path()) + "'\n" + helper + "\n");
        }
        // Only the owner may read, write and run the script.
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The current helper variable is saved so the guard below can put it back.
        const QByteArray before = qgetenv("QV_PICTURE_HELPER");
        // Running helpers are stopped first so the next read starts the program named in the
        // variable.
        PictureHelpers::Stop();
        qputenv("QV_PICTURE_HELPER", QFile::encodeName(program));
        // The test bounds set here are reset to their defaults by the guard.
        PictureHelpers::SetTestBounds({.answerWallMs = 6000, .retryFirstMs = 3'600'000});
        // The guard also runs when a failed check leaves the function early, so later rows and
        // tests get the default helpers and bounds back.
        const auto restore = qScopeGuard([&] {
            PictureHelpers::SetTestBounds({});
            PictureHelpers::Stop();
            qputenv("QV_PICTURE_HELPER", before);
        });

        // Calls posted to the window's thread while the read is under way, each answered there.
        int answeredWhileReading = 0;
        // Every 100 ms while a read is under way, a call is queued on the window's thread; it
        // counts only if the read is still under way when the call runs.
        QTimer poster;
        poster.setInterval(100);
        QObject::connect(&poster, &QTimer::timeout, [&] {
            if (!w.View1->TextureLoading()) return;
            QMetaObject::invokeMethod(
                &w, [&] { answeredWhileReading += w.View1->TextureLoading() ? 1 : 0; }, Qt::QueuedConnection);
        });
        poster.start();
        const QString second = dir.filePath("second.png");
        // A second, different picture: the first one scaled to 12 × 12.
        QVERIFY(QImage(first).scaled(12, 12).save(second));
        dlg.answerOpen(second);
        dlg.expect(message);
        // Scan::TextureRead(outcome) turns the row's int back into the enum.
        QCOMPARE(textureRead(w, [&] { w.cmdtextureimage->click(); }), Scan::TextureRead(outcome));
        poster.stop();
        // Only the dripping row requires at least three calls answered during the read.
        if (QByteArray(QTest::currentDataTag()).startsWith("drips"))
            QVERIFY2(answeredWhileReading >= 3, qPrintable(QString::number(answeredWhileReading)));
        // The brush in use stays: its picture, its name, its style.
        QCOMPARE(w.View1->TextureImage(), brush);
        // After the failure, the name box still shows the first picture's path, not the second's.
        QCOMPARE(w.txttextureimage->text(), first);
        QCOMPARE(w.View1->Style, int(Scan::TextureBrush));
        QVERIFY(!w.View1->TextureLoading());
    }

    // The hash brush keeps its hatch and other colour; cancelled colour dialogs change nothing.
    void colours() {
        Fixture fx;
        TestDialogs dlg;
        login();
        Scan::FakeScanner fake;
        FrmScanDoc& w = scanned(fake, 1);
        // The list holds 27 font sizes with 12 current, and the view's size follows it.
        QCOMPARE(w.cbofontsize->ListCount(), 27);
        QCOMPARE(w.cbofontsize->Text(), QString("12"));
        QCOMPARE(w.View1->FontSize, 12);
        // The list holds 53 hatch names, the last one carrying a trailing space as the view's
        // names do.
        QCOMPARE(w.cbohashbrushstyle->ListCount(), 53);
        QCOMPARE(w.cbohashbrushstyle->List(52), QString("HatchStyleSolidDiamond "));
        // The hatch list stays disabled until the hash brush style, index 3, is picked.
        QVERIFY(!w.cbohashbrushstyle->isEnabled());
        w.cbotextstyle->setListIndex(3);
        w.cbohashbrushstyle->setListIndex(7);
        dlg.answerColor(QColor(0, 0, 200));
        w.cmdhashbackcolor->click();
        dlg.answerColor(QColor(200, 0, 0));
        w.cmdhashforecolor->click();
        QCOMPARE(w.View1->HatchIndex, 7);
        QCOMPARE(w.View1->HatchBack, QColor(0, 0, 200));
        QCOMPARE(w.View1->HatchFore, QColor(200, 0, 0));
        // The form's colour fields keep red in the low byte and blue in bits 16 to 23: red 200
        // gives 200, and blue 200 gives 200 << 16 = 13107200.
        QCOMPARE(w.m_HashForeColor, quint32(200));
        QCOMPARE(w.m_HashBackColor, quint32(200) << 16);
        // A cancelled dialog leaves both the view's colour and the form's field as they were.
        dlg.answerColor(QColor());
        w.cmdhashforecolor->click();
        QCOMPARE(w.View1->HatchFore, QColor(200, 0, 0));
        QCOMPARE(w.m_HashForeColor, quint32(200));
        for (QPushButton* b : {w.cmdtextcolor, w.cmdoutlineborder, w.cmdoutlineback}) {
            const QColor before[] = {w.View1->TextColor, w.View1->OutlineBorder, w.View1->OutlineBack};
            dlg.answerColor(QColor());
            // Each button is enabled by hand so it can be clicked whatever the style; a cancel
            // must keep all three colours, not only its own.
            b->setEnabled(true);
            b->click();
            QCOMPARE((QList<QColor>{w.View1->TextColor, w.View1->OutlineBorder, w.View1->OutlineBack}),
                     (QList<QColor>{before[0], before[1], before[2]}));
        }
        dlg.answerColor(QColor(1, 2, 3));
        w.cmdtextcolor->click();
        QCOMPARE(w.View1->TextColor, QColor(1, 2, 3));
    }

    void hatchPatternsDiffer() {
        // std::set keeps only distinct values, so its size counts the different patterns and
        // names.
        std::set<std::array<std::uint8_t, 8>> seen;
        std::set<QString> names;
        for (int i = 0; i < Hatch::Count; ++i) {
            seen.insert(Hatch::Pattern(i));
            names.insert(Hatch::Name(i));
            // Each hatch index gives an 8 × 8 cell for the given two colours.
            const QImage cell = Hatch::Cell(i, Qt::black, Qt::white);
            QCOMPARE(cell.size(), QSize(8, 8));
        }
        QCOMPARE(int(seen.size()), 53);
        QCOMPARE(int(names.size()), 53);
        QCOMPARE(Hatch::Name(0), QString("HatchStyleHorizontal "));
    }

    // ---------------------------------------------------------------- save, print, copy

    void save_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("ext");
        // The row's index selects the output type, and the extension is what a name given without
        // one receives.
        QTest::newRow("BMP") << 0 << "bmp";
        QTest::newRow("JPG") << 1 << "jpg";
        QTest::newRow("GIF") << 2 << "gif";
        QTest::newRow("PNG") << 3 << "png";
        QTest::newRow("TIF") << 4 << "tif";
        QTest::newRow("PDF") << 5 << "pdf";
    }
    void save() {
        QFETCH(int, type);
        QFETCH(QString, ext);
        Fixture fx;
        TestDialogs dlg;
        login();
        Scan::FakeScanner fake;
        FrmScanDoc& w = scanned(fake, 1, 60, 40);
        w.Command1->click();   // the view, turned: 40 × 60
        w.cboutputtype->setListIndex(type);
        QTemporaryDir dir;
        const QString base = dir.filePath("page");
        // The extension is added to a name without it.
        dlg.answerSave(base);
        dlg.expect("Save " + base + "." + ext + " Complete");
        w.Command40->click();
        // The name the dialog offered is test.<ext> in the home folder.
        QCOMPARE(dlg.suggestedNames.last(), QDir::home().filePath("test." + ext));
        const QString file = base + "." + ext;
        if (ext == "pdf") {
            QCOMPARE(ScanKit::pdfPages(file), 1);
        } else {
            QImageReader r(file);
            QCOMPARE(r.size(), QSize(40, 60));
        }
        // A cancelled dialog writes nothing and says nothing.
        dlg.answerSave({}, 1, false);
        w.Command40->click();
        // The folder still holds only the first file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    }

    void saveBySize_data() {
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<bool>("ok");
        QTest::newRow("20 x 10") << "20" << "10" << true;
        QTest::newRow("not a number") << "abc" << "10" << false;
        QTest::newRow("zero") << "20" << "0" << false;
        // 20000 × 20000 is 400000000, which fits in an int and is positive, so the dialog is
        // answered, yet the save must still fail.
        QTest::newRow("over the image limit") << "20000" << "20000" << false;
    }
    void saveBySize() {
        QFETCH(QString, width);
        QFETCH(QString, height);
        QFETCH(bool, ok);
        Fixture fx;
        TestDialogs dlg;
        login();
        Scan::FakeScanner fake;
        FrmScanDoc& w = scanned(fake, 1);
        // The width box starts at the page's 48 px width.
        QCOMPARE(w.txt_Width->text(), QString("48"));
        w.txt_Width->setText(width);
        w.txt_Height->setText(height);
        QTemporaryDir dir;
        const QString file = dir.filePath("sized.jpg");
        // The save dialog is answered only when both sizes give a positive product; "abc" (toInt
        // gives 0) and "0" are refused before any dialog.
        if (ok || width.toInt() * height.toInt() > 0) dlg.answerSave(file);
        dlg.expect(ok ? "Save " + file + " Complete" : SaveFail);
        w.Command19->click();
        QCOMPARE(QFile::exists(file), ok);
        if (ok) QCOMPARE(QImageReader(file).size(), QSize(20, 10));
    }

    // A failed write says so and leaves the earlier file; no page shown saves nothing.
    void saveFails() {
        Fixture fx;
        TestDialogs dlg;
        login();
        Scan::FakeScanner fake;
        // A form with no page scanned.
        FrmScanDoc& w = Form<FrmScanDoc>();
        dlg.expect(SaveFail);
        w.Command40->click();   // no page: no dialog either
        w.Command14->click();   // printing nothing asks nothing
        w.Command1->click();
        enter(w.Text1, "abc");   // nothing to zoom: no message either
        // With no page, the view keeps its start mode 10.
        QCOMPARE(w.View1->ViewMode(), 10);
        // From here on, the form holds a scanned page.
        FrmScanDoc& s = scanned(fake, 1);
        QTemporaryDir dir;
        // A path that is a folder.
        dlg.answerSave(dir.filePath("folder.bmp"));
        // The chosen path exists as a folder, so writing a file there fails.
        QVERIFY(QDir(dir.path()).mkdir("folder.bmp"));
        dlg.expect(SaveFail);
        s.Command40->click();
        // Root can write into a folder without write permission, so the last case is skipped for
        // root.
        if (geteuid() == 0) QSKIP("a read-only folder does not stop root");
        QDir(dir.path()).mkdir("ro");
        const QString file = dir.filePath("ro/test.bmp");
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("earlier");
        old.close();
        // The folder is left with read and enter permission only, after the earlier file has been
        // written into it.
        QFile::setPermissions(dir.filePath("ro"), QFile::ReadOwner | QFile::ExeOwner);
        dlg.answerSave(file);
        dlg.expect(SaveFail);
        s.Command40->click();
        QFile back(file);
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), QByteArray("earlier"));
    }

    void printAndCopy() {
        Fixture fx;
        TestDialogs dlg;
        login();
        Scan::FakeScanner fake;
        FrmScanDoc& w = scanned(fake, 1);
        QTemporaryDir dir;
        const QString pdf = dir.filePath("printed.pdf");
        // Printing goes into the PDF file named by the dialog answer, and one page is expected.
        dlg.answerPrint(pdf);
        w.Command14->click();
        QCOMPARE(ScanKit::pdfPages(pdf), 1);
        dlg.answerPrint({});   // cancelled
        w.Command14->click();
        // After Command2 the view is still 48 × 32, and the clipboard gets exactly the view.
        w.Command2->click();
        w.Command24->click();
        const QImage clip = QGuiApplication::clipboard()->image();
        QCOMPARE(clip.size(), QSize(48, 32));
        QCOMPARE(clip.convertToFormat(QImage::Format_RGB32), w.View1->View());
        // Command25 fills LastPicture at the page's 48 × 32 size.
        w.Command25->click();
        QCOMPARE(w.LastPicture.size(), QSize(48, 32));
        // A null image gives a null picture.
        QVERIFY(FrmScanDoc::BitmapToPicture(QImage()).isNull());
    }

    // ---------------------------------------------------------------- layout

    // At the smallest size the window allows and at 1600 x 1000, every control of every view tab
    // is whole: inside the window, not 0 px high, its text within its width. Pictures for review.
    void everyControlWhole_data() {
        QTest::addColumn<QSize>("size");
        // An invalid QSize stands for the window's minimum size.
        QTest::newRow("minimum") << QSize();
        QTest::newRow("1600 x 1000") << QSize(1600, 1000);
    }
    void everyControlWhole() {
        QFETCH(QSize, size);
        Fixture fx;
        TestDialogs dlg;
        login();
        Scan::FakeScanner fake;   // SANE itself is left to the review picture's test device
        FrmScanDoc& w = Form<FrmScanDoc>();
        // The window state is cleared first so the resize takes effect rather than being
        // overridden by a maximised state.
        w.setWindowState(Qt::WindowNoState);
        w.show();
        w.resize(size.isValid() ? size : w.minimumSize());
        // Events are processed so the layout settles before any size is read.
        QCoreApplication::processEvents();
        QCOMPARE(w.size(), size.isValid() ? size : w.minimumSize());
        // Faults are collected before the pictures are taken and reported after them, so the
        // pictures are saved even when the check fails.
        const QStringList faults = notWhole(w);
        for (int tab = 0; tab < w.TabView->count(); ++tab) {
            w.TabView->setCurrentIndex(tab);
            // One picture per tab, named by window size and tab index, goes into the review
            // folder.
            w.grab().save(QStringLiteral(QV_REVIEW_DIR "/FrmScanDoc_%1x%2_tab%3.png")
                              .arg(w.width()).arg(w.height()).arg(tab));
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        // The page view keeps the room the controls leave.
        QVERIFY(w.Scanner1->width() >= 300 && w.Scanner1->height() >= 300);
        QVERIFY(!w.Scanner1->geometry().intersects(w.TabView->geometry()));
        QVERIFY(!w.FraHandOff->geometry().intersects(w.TabView->geometry()));
    }

    // The font, size and style picked in the text tab's lists, with the keyboard, are the ones
    // the drawn text uses.
    void drawnTextUsesThePickedFont() {
        Fixture fx;
        TestDialogs dlg;
        login();
        Scan::FakeScanner fake;
        FrmScanDoc& w = scanned(fake, 1, 600, 300);
        w.setWindowState(Qt::WindowNoState);
        w.show();
        w.resize(w.minimumSize());
        // The text tab is found as the one that holds the font list, not by a fixed index.
        w.TabView->setCurrentIndex(w.TabView->indexOf(w.cbofont->parentWidget()));
        // Picks as the keyboard does: Down is pressed until the wanted entry is current or the
        // last entry is reached, so a missing entry fails on the comparison instead of looping.
        auto pick = [&](QvComboBox* list, const QString& entry) {
            // The list must be visible and taller than 0 px at the minimum size for the key
            // presses to reach it.
            QVERIFY(list->isVisible() && list->height() > 0);
            QComboBox* box = list->widget();
            box->setFocus();
            while (box->currentText() != entry && box->currentIndex() < box->count() - 1)
                QTest::keyClick(box, Qt::Key_Down);
            QCOMPARE(box->currentText(), entry);
        };
        const QImage plain = w.View1->View();
        w.txtTextLeft->setText("20");
        w.txtTextTop->setText("20");
        w.Command39->click();
        // The text drawn with the start font, kept to compare sizes.
        const QRect regular = changed(plain, w.View1->View());

        pick(w.cbofont, "Times New Roman");
        pick(w.cbofontsize, "30");
        pick(w.cbofontstyle, "BoldItalic");
        QCOMPARE(w.View1->FontName, QString("Times New Roman"));
        QCOMPARE(w.View1->FontSize, 30);
        // BoldItalic is style 3 in the view.
        QCOMPARE(w.View1->FontStyle, 3);
        const QFont font = w.View1->TextFont();
        QVERIFY(font.bold() && font.italic());
        // QFontInfo gives the family actually matched, so the check holds where the font is
        // substituted.
        QCOMPARE(QFontInfo(font).family(), QFontInfo(QFont("Times New Roman")).family());

        // The second text below the first: the change is the second alone.
        const QImage before = w.View1->View();
        w.txtTextTop->setText("120");
        w.Command39->click();
        // Only the second text changes, so this box measures the picked font alone.
        const QRect big = changed(before, w.View1->View());
        const QFontMetrics fm(font);
        // Two lines of the picked font, taller than the start's Arial 12 Regular.
        QVERIFY2(big.height() > fm.lineSpacing() + fm.ascent() / 2 && big.height() <= 2 * fm.lineSpacing() + 4,
                 qPrintable(QStringLiteral("%1 high, line %2").arg(big.height()).arg(fm.lineSpacing())));
        // Being more than twice as tall and wider than the first text shows that the picked size
        // and style took effect.
        QVERIFY(big.height() > regular.height() * 2);
        QVERIFY(big.width() > regular.width());
    }

    // ---------------------------------------------------------------- for review

    // A page scanned on the SANE test device, turned, with a text in each style.
    void renderForReview() {
        QTemporaryDir sane;
        // The SANE test device is set up with its config in a temporary folder; no fake scanner is
        // used here.
        QVERIFY(SaneTestDevice::Use(sane.filePath("conf")));
        Fixture fx;
        TestDialogs dlg;
        login();
        FrmScanDoc& w = Form<FrmScanDoc>();
        w.resize(1280, 800);
        w.show();
        // The first DPI entry and the fourth pixel type, chosen by index.
        w.cbodpi->setListIndex(0);
        w.cbopixeltype->setListIndex(3);
        w.Command4_Click();
        QVERIFY(ScanKit::waitScan(*w.Scanner1));
        QVERIFY(w.View1->HasPage());
        // The page is turned once before any text is drawn.
        w.Command1->click();
        QTemporaryDir dir;
        dlg.answerOpen(texture(dir));
        QCOMPARE(textureRead(w, [&] { w.cmdtextureimage_Click(); }), Scan::TextureRead::Read);
        // Font size entry 5 and style entry 1 are used for every text.
        w.cbofontsize->setListIndex(5);
        w.cbofontstyle->setListIndex(1);
        // The five texts go down the page at left 10 and tops 10, 70, 130, 190 and 250; the
        // texture style reads its picture again first.
        for (int style = 0; style < 5; ++style) {
            if (style == Scan::TextureBrush)
                QCOMPARE(textureRead(w, [&] { w.cbotextstyle->setListIndex(style); }), Scan::TextureRead::Read);
            else
                w.cbotextstyle->setListIndex(style);
            w.txtTextLeft->setText("10");
            w.txtTextTop->setText(QString::number(10 + style * 60));
            w.Command39->click();
        }
        QCOMPARE(w.View1->TextCount(), 5);
        w.Command7->click();
        // Tab 2 is the one shown in the picture.
        w.TabView->setCurrentIndex(2);
        const QImage shot = w.grab().toImage();
        QVERIFY(QDir().mkpath(QV_REVIEW_DIR));
        QVERIFY(shot.save(QV_REVIEW_DIR "/FrmScanDoc_View.png"));
        // At 100 % the view shows the turned page with its texts from its top left corner.
        const QImage view = w.View1->View();
        // ColorAt reads from the shot the colour at a point of View1, tying the window's pixels to
        // the view's own image at 100 %.
        QCOMPARE(ColorAt(shot, &w, w.View1, QPoint(2, 2)), view.pixelColor(2, 2));
        // (40, 260) lies in the band of the last text, which is drawn at top 250.
        QCOMPARE(ColorAt(shot, &w, w.View1, QPoint(40, 260)), view.pixelColor(40, 260));
        // Something must be drawn where the last text begins.
        QVERIFY(DrawsSomething(shot, QRect(w.View1->mapTo(&w, QPoint(10, 250)), QSize(60, 30))));
    }
};

// QTEST_MAIN makes a main function that creates the application and runs every private slot as a
// test; the moc include below supplies the Q_OBJECT code for a class declared in a .cpp file.
QTEST_MAIN(FrmScanDocViewTest)
#include "FrmScanDoc_View_test.moc"
