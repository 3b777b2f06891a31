// "Scan Document": settings passed to the scanner, paging, a scan followed step by step, the
// hand-off into the entry window's pending media, failures, and the whole path on the SANE
// test device from "Insert Media" to the stored media.
#include <QTest>

#include "EntryKit.h"
#include "ScanKit.h"
#include "entry/FrmScanDoc.h"
#include "platform/widgets/Forms.h"
#include "platform/scan/ScannerFake.h"

using namespace EntryKit;
using ScanKit::pdfPages;

namespace {

// Each message below is matched by the dialog fake as text, so a space before "!" or its absence
// matters; "Maximum Record!" and "Minimum Record !" in the paging rows differ the same way.
const QString NoScanner = QStringLiteral("No Scanner Found !");
const QString BadArea = QStringLiteral("Invalid Capture Area !");
const QString NoMedia = QStringLiteral("Please Insert Media !");
const QString BuffersSaved = QStringLiteral("Buffers Saved !");
const QString More = QStringLiteral("Add More Records ?");

// True once the window's Scanner1 has finished its scan. scanned() treats false as "the scan never
// ended", and the other tests check the result with QVERIFY.
bool waitScan(FrmScanDoc& w) { return ScanKit::waitScan(*w.Scanner1); }

// The window as the entry window opens it, then a scan of `pages` pages through the feeder.
FrmScanDoc& scanned(int pages) {
    // With pages <= 0 no scan runs and the window stays as opened, with labels "0/0".
    FrmScanDoc& w = Form<FrmScanDoc>();
    if (pages > 0) {
        // The feeder is used only for more than one page. The feeder then yields its own page
        // count (3 in these tests), so only 1 and 3 come out as `pages` pages.
        w.chkenablefeeder->setChecked(pages > 1);
        w.Command4_Click();
        if (!waitScan(w)) QTest::qFail("the scan never ended", __FILE__, __LINE__);
    }
    return w;
}

// A feeder scan started on a device that hands over lines only when the test gives them.
FrmScanDoc& steppedFeederScan(Scan::FakeScanner& fake) {
    // Must be set before the scan starts, so the worker waits for Give() from its very first line.
    fake.state->stepped = true;
    FrmScanDoc& w = Form<FrmScanDoc>();
    w.chkenablefeeder->setChecked(true);
    // Returns while the scan is still running, with no page delivered yet; callers drive it with
    // Give().
    w.Command4_Click();
    return w;
}

// Reads "current/total" from the two page labels, e.g. "2/3" on page 2 of three, or "0/0" with an
// empty buffer.
QString labels(FrmScanDoc& w) { return w.lblcurrentpage->text() + "/" + w.lbltotalpage->text(); }

// 14:03:09 on 5 September 2007.
void handOffClock() { Clock::SetFixed(QDateTime(QDate(2007, 9, 5), QTime(14, 3, 9))); }

}  // namespace

// Qt Test class that drives FrmScanDoc against Scan::FakeScanner for settings, paging, cancels,
// failures and the hand-off into FrmNew. It also drives the SANE test device end to end, whose
// configuration lives in `sane` for the whole run.
class FrmScanDocTest : public QObject {
    Q_OBJECT
    QTemporaryDir sane;
private slots:
    void initTestCase() {
        // Fails the whole run at once when the SANE test backend cannot be set up. Only
        // endToEndOnTheSaneTestDevice needs it, but it is checked here.
        QVERIFY2(SaneTestDevice::Use(sane.filePath("conf")), "the SANE test backend (libsane1) is not installed");
    }
    // Runs after every test function, so a window left loaded by one test does not carry over into
    // the next.
    void cleanup() { Forms::unloadAll(); }

    // ---------------------------------------------------------------- settings

    void settingsReachTheScanner_data() {
        // The first three columns are combo indexes and a tick. The last three are what the fake
        // must have been opened with; they are read only when `message` is empty.
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("pixel");
        QTest::addColumn<bool>("useDefault");
        QTest::addColumn<QStringList>("area");     // Left, Top, Width, Height
        QTest::addColumn<int>("sources");
        QTest::addColumn<QString>("message");      // "" : scanned
        QTest::addColumn<int>("resolution");
        QTest::addColumn<int>("pixelType");
        QTest::addColumn<QList<double>>("inches");
        const QStringList design{"0", "0", "8.23", "11.5"};
        const QList<double> zeros{0, 0, 0, 0};
        // Index i of cbodpi gives 96, 200, 300 or 600 dpi. Index i of cbopixeltype gives pixel
        // type -1, 0, 1 or 2. With the default area ticked, the scanner is given an area of zeros
        // whatever the boxes hold.
        QTest::newRow("design values") << 0 << 0 << true << design << 1 << "" << 96 << -1 << zeros;
        QTest::newRow("fax, gray") << 1 << 1 << true << design << 1 << "" << 200 << 0 << zeros;
        QTest::newRow("OCR, black and white") << 2 << 2 << true << design << 1 << "" << 300 << 1 << zeros;
        QTest::newRow("laser, colour") << 3 << 3 << true << design << 1 << "" << 600 << 2 << zeros;
        // " 6.25 " with spaces is still read as 6.25, so the boxes are parsed after trimming.
        QTest::newRow("own area") << 0 << 0 << false << QStringList{"0.5", "1", "4", " 6.25 "} << 1 << "" << 96 << -1
                                  << QList<double>{0.5, 1, 4, 6.25};
        // A decimal comma is refused, not read as 8.23.
        QTest::newRow("area not a number") << 0 << 0 << false << QStringList{"0", "0", "8,23", "11.5"} << 1 << BadArea
                                           << 0 << 0 << zeros;
        // A zero width is refused like text, and so is a negative height in the next row.
        QTest::newRow("area of no width") << 0 << 0 << false << QStringList{"0", "0", "0", "11.5"} << 1 << BadArea << 0
                                          << 0 << zeros;
        QTest::newRow("negative height") << 0 << 0 << false << QStringList{"0", "0", "2", "-1"} << 1 << BadArea << 0
                                         << 0 << zeros;
        // Unticked, the design values themselves pass through unchanged as inches.
        QTest::newRow("unticked default ignores nothing else") << 0 << 0 << false << design << 1 << "" << 96 << -1
                                                               << QList<double>{0, 0, 8.23, 11.5};
        // With no source the refusal comes first, ahead of any area check.
        QTest::newRow("no source") << 0 << 0 << true << design << 0 << NoScanner << 0 << 0 << zeros;
    }
    void settingsReachTheScanner() {
        QFETCH(int, dpi);
        QFETCH(int, pixel);
        QFETCH(bool, useDefault);
        QFETCH(QStringList, area);
        QFETCH(int, sources);
        QFETCH(QString, message);
        QFETCH(int, resolution);
        QFETCH(int, pixelType);
        QFETCH(QList<double>, inches);
        Fixture fx;
        TestDialogs dlg;
        login();
        Scan::FakeScanner fake;
        // Cleared before the window loads, so its source list is built empty.
        if (sources == 0) fake.state->sources.clear();
        FrmScanDoc& w = Form<FrmScanDoc>();
        QCOMPARE(w.cboimagesource->ListCount(), sources);
        // An empty list has no selection (-1); otherwise the first source is selected.
        QCOMPARE(w.cboimagesource->ListIndex(), sources > 0 ? 0 : -1);
        w.cbodpi->setListIndex(dpi);
        w.cbopixeltype->setListIndex(pixel);
        // Clicked only to untick. The test then checks that unticking is what enables the area
        // boxes.
        if (!useDefault) w.chkdefaultcap->click();
        QCOMPARE(w.txtcapwidth->isEnabled(), !useDefault);
        QLineEdit* boxes[] = {w.txtcapleft, w.txtcaptop, w.txtcapwidth, w.txtcapheight};
        // The boxes are filled even when disabled. The "design values" rows show that their text
        // is then not sent.
        for (int i = 0; i < 4; ++i) boxes[i]->setText(area[i]);
        // Expected before the click, since the message is raised during Command4_Click.
        if (!message.isEmpty()) dlg.expect(message);
        w.Command4_Click();
        // waitScan succeeds for a refused start too, because no scan is left running.
        QVERIFY(waitScan(w));
        if (!message.isEmpty()) {
            // A refused start never opens the device, buffers nothing and leaves the scan command
            // usable.
            QCOMPARE(fake.state->opens, 0);
            QCOMPARE(w.Scanner1->PageCount(), 0);
            QVERIFY(w.Command4->isEnabled());
            return;
        }
        const Scan::Settings& s = fake.state->opened;
        QCOMPARE(fake.state->openedIndex, 0);
        QCOMPARE(s.resolution, resolution);
        QCOMPARE(s.pixelType, pixelType);
        // Compared as one list so that a row's four inches are checked in Left, Top, Width, Height
        // order.
        QCOMPARE((QList<double>{s.left, s.top, s.width, s.height}), inches);
        // A single flatbed page gives "1/1".
        QCOMPARE(labels(w), QString("1/1"));
    }

    // "Show All TWAIN Source": the devices read afresh and offered; a cancel scans nothing.
    void chooseSource() {
        Fixture fx;
        TestDialogs dlg;
        login();
        Scan::FakeScanner fake;
        FrmScanDoc& w = Form<FrmScanDoc>();
        // The window's list was filled at load from the fake's default sources, which is why its
        // count stays 1 below.
        fake.state->sources = QStringList{"first", "second"};   // plugged in after the load
        w.Option2->click();
        // -1 answers the choice dialog as a cancel, so this start opens nothing.
        dlg.answerChoice(-1);
        w.Command4_Click();
        QCOMPARE(fake.state->opens, 0);
        // Picks the second entry, index 1, which must reach the device as openedIndex 1.
        dlg.answerChoice(1);
        w.Command4_Click();
        QVERIFY(waitScan(w));
        // The choice offered the devices read at click time, not the list built at load.
        QCOMPARE(dlg.choices.last(), (QStringList{"first", "second"}));
        QCOMPARE(fake.state->openedIndex, 1);
        QCOMPARE(w.cboimagesource->ListCount(), 1);   // the list keeps its load
        fake.state->sources.clear();
        // With "show all" on and no devices left, the start still ends in the no-scanner message.
        dlg.expect(NoScanner);
        w.Command4_Click();
    }

    // ---------------------------------------------------------------- paging

    void paging_data() {
        QTest::addColumn<int>("pages");
        // Each letter is one click. A "g" takes all the rest of the string as the Go box text, so
        // it must come last.
        QTest::addColumn<QString>("steps");     // n ">>", p "<<", g<text> "Go", d delete
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("after");     // current/total
        QTest::newRow("one page, >>") << 1 << "n" << "Maximum Record!" << "1/1";
        QTest::newRow("one page, <<") << 1 << "p" << "Minimum Record !" << "1/1";
        QTest::newRow("last of three, <<") << 3 << "p" << "" << "2/3";
        QTest::newRow("<< then >>") << 3 << "pn" << "" << "3/3";
        QTest::newRow("before a scan, >>") << 0 << "n" << "" << "0/0";
        QTest::newRow("before a scan, <<") << 0 << "p" << "" << "0/0";
        QTest::newRow("go to 2") << 3 << "g2" << "" << "2/3";
        // A Go target outside 1..total, or text that is not a number, leaves the current page
        // where it was (3 of 3).
        QTest::newRow("go beyond the count") << 3 << "g4" << "" << "3/3";
        QTest::newRow("go to 0") << 3 << "g0" << "" << "3/3";
        QTest::newRow("go with text") << 3 << "gx" << "" << "3/3";
        // Deleting page 3 of three leaves two pages and shows page 1, not page 2.
        QTest::newRow("delete shows page 1") << 3 << "d" << "" << "1/2";
        QTest::newRow("delete the only page") << 1 << "d" << "" << "0/0";
    }
    void paging() {
        QFETCH(int, pages);
        QFETCH(QString, steps);
        QFETCH(QString, message);
        QFETCH(QString, after);
        Fixture fx;
        TestDialogs dlg;
        login();
        Scan::FakeScanner fake;
        FrmScanDoc& w = scanned(pages);
        // After a scan the last page is shown, e.g. "3/3"; with no scan, "0/0".
        QCOMPARE(labels(w), QString("%1/%1").arg(pages));
        if (!message.isEmpty()) dlg.expect(message);
        const QString before = w.Text2->text();
        for (int i = 0; i < steps.size(); ++i) {
            const QChar c = steps[i];
            if (c == 'n') w.CmdNext->click();
            if (c == 'p') w.CmdPrev->click();
            if (c == 'd') w.Command17->click();
            if (c == 'g') {
                w.Text2->setText(steps.mid(i + 1));
                w.Command31->click();
                QCOMPARE(w.Text2->text(), steps.mid(i + 1));   // kept as typed
                // The rest of `steps` has been used as the Go text, so the loop ends here.
                break;
            }
        }
        QCOMPARE(labels(w), after);
        // The page the scanner control shows must agree with the label's current page.
        QCOMPARE(w.Scanner1->CurrentPage(), after.section('/', 0, 0).toInt());
        // Neither a delete nor a refused move writes into the Go box.
        if (steps == "d" || !message.isEmpty()) QCOMPARE(w.Text2->text(), before);
        // No image is shown with an empty buffer, so the colour check is skipped then.
        if (pages > 0 && after != "0/0") {
            const int shown = w.Scanner1->CurrentPage();
            // Page k of the feeder has colour k; after the deletion of page 3 page 1 is shown.
            QCOMPARE(w.Scanner1->ShownImage().pixel(0, 0), Scan::FakeState::Colour(shown));
        }
        // One file per buffered page: the folder's count follows the label's total, e.g. 2 after a
        // delete from three.
        QCOMPARE(filesIn(w.Scanner1->BufferFolder()).size(), after.section('/', 1).toInt());
    }

    // ---------------------------------------------------------------- a scan step by step

    void stepByStep() {
        Fixture fx;
        TestDialogs dlg;
        login();
        Scan::FakeScanner fake;
        FrmScanDoc& w = steppedFeederScan(fake);
        // Back at once, with nothing read yet; the buffer's commands wait.
        QVERIFY(w.Scanner1->Busy());
        // Nothing has been read yet, so no page is counted.
        QCOMPARE(labels(w), QString("0/0"));
        // The start, delete and hand-off commands stay disabled while the worker runs.
        QVERIFY(!w.Command4->isEnabled() && !w.Command17->isEnabled() && !w.Command16->isEnabled());
        QVERIFY(w.PrgScan->isVisibleTo(&w) && w.CmdCancelScan->isVisibleTo(&w));
        // A page is 32 lines: 8 lines is 8/32 = 25%. QTRY waits because the lines arrive on the
        // worker.
        fake.state->Give(8);
        QTRY_COMPARE(w.PrgScan->value(), 25);
        // 16 more lines make 24/32 = 75%, still on page 1.
        fake.state->Give(16);
        QTRY_COMPARE(w.PrgScan->value(), 75);
        QCOMPARE(w.PrgScan->text(), QString("Page 1: 75%"));
        fake.state->Give(8 + 32 + 16);   // pages 1 and 2, half of page 3
        QTRY_COMPARE(labels(w), QString("2/2"));
        QTRY_COMPARE(w.PrgScan->text(), QString("Page 3: 50%"));
        // The cancel keeps pages 1 and 2 and drops the half-read page 3, as the two files show.
        w.CmdCancelScan->click();
        QVERIFY(waitScan(w));
        QCOMPARE(labels(w), QString("2/2"));
        QCOMPARE(filesIn(w.Scanner1->BufferFolder()).size(), 2);
        QVERIFY(w.Command4->isEnabled() && w.Command17->isEnabled() && w.Command16->isEnabled());
        QVERIFY(!w.PrgScan->isVisibleTo(&w));
    }

    void closedMidScan() {
        Fixture fx;
        TestDialogs dlg;
        login();
        Scan::FakeScanner fake;
        FrmScanDoc& w = steppedFeederScan(fake);
        // All 32 lines of page 1 plus 5 of page 2, so the window closes with a page half read.
        fake.state->Give(32 + 5);
        QTRY_COMPARE(labels(w), QString("1/1"));
        w.close();
        QVERIFY(!IsLoaded<FrmScanDoc>());
        // Flushes the deferred deletes so the window's teardown has run before the working folder
        // is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The buffer folder must not outlive the window, even while the worker is still running.
        QCOMPARE(QDir(ModHeader::TempDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QTRY_COMPARE(fake.state->devices.load(), 0);   // the worker ends on its own
    }

    // A backend that does not return from starting a scan: Cancel ends the scan through the
    // backend's own cancel; a backend deaf to that too does not hold the window when it closes.
    void heldInsideTheBackend_data() {
        QTest::addColumn<bool>("deaf");
        QTest::newRow("ends on Cancel") << false;
        QTest::newRow("deaf to cancel: the window closes") << true;
    }
    void heldInsideTheBackend() {
        QFETCH(bool, deaf);
        Fixture fx;
        TestDialogs dlg;
        login();
        Scan::FakeScanner fake;
        // UntilCancel frees start on the backend's cancel; UntilReleased keeps it until the test
        // calls Release().
        fake.state->startHold = deaf ? Scan::FakeState::UntilReleased : Scan::FakeState::UntilCancel;
        FrmScanDoc& w = Form<FrmScanDoc>();
        w.Command4_Click();
        // Waits until the worker is actually inside the backend's start before cancelling.
        QTRY_VERIFY(fake.state->Held());
        w.CmdCancelScan->click();
        if (!deaf) {
            QVERIFY(waitScan(w));
            // A cancel before any page leaves an empty buffer and the window ready for a new scan.
            QCOMPARE(labels(w), QString("0/0"));
            QVERIFY(w.Command4->isEnabled() && !w.CmdCancelScan->isVisibleTo(&w));
            return;
        }
        // The deaf backend is still holding the worker, so the scan is still busy when the window
        // closes.
        QVERIFY(fake.state->Held() && w.Scanner1->Busy());
        w.close();
        QVERIFY(!IsLoaded<FrmScanDoc>());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Checked both before and after the release, so the worker must not write into the working
        // folder once freed.
        QCOMPARE(QDir(ModHeader::TempDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        fake.state->Release();
        // Once released, the worker closes the device by itself.
        QTRY_COMPARE(fake.state->devices.load(), 0);
        QCOMPARE(QDir(ModHeader::TempDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // Separate red, green and blue frames wider than any page (a fuzz run's figure, whose row
    // length overflowed): refused before anything is sized from them, with the reason.
    void frameOverThePageBudget() {
        Fixture fx;
        TestDialogs dlg;
        login();
        Scan::FakeScanner fake;
        fake.state->separateFrames = true;
        // Width in pixels; each frame is 32 pixels high, as the expected message shows.
        fake.state->width = 1793780458;
        FrmScanDoc& w = Form<FrmScanDoc>();
        dlg.expect("Scan Failed ! The page is too large (1793780458 x 32 pixels; a page may have at most 32767 "
                   "pixels a side and 100 million pixels).");
        w.Command4_Click();
        QVERIFY(waitScan(w));
        // The failure message can come after the scan has ended, so the test waits until it has
        // been shown.
        QTRY_COMPARE(dlg.pending(), 0);
        QCOMPARE(labels(w), QString("0/0"));
        QCOMPARE(filesIn(w.Scanner1->BufferFolder()), QStringList());
    }

    // ---------------------------------------------------------------- the hand-off

    void handOff_data() {
        QTest::addColumn<bool>("pdf");
        QTest::addColumn<int>("compression");
        // An empty string picks no option, so the form's default media type is used.
        QTest::addColumn<QString>("type");          // the media type option picked
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<int>>("tiff");       // compressions of the pages (colour, b&w)
        // The name is the fixed clock written as day, month, two-digit year, hour, minute and
        // second: 05 09 07 14 03 09.
        QTest::newRow("default boxes") << true << 0 << "" << "050907140309.pdf" << QList<int>{};
        QTest::newRow("image") << true << 0 << "OptImage" << "050907140309.pdf" << QList<int>{};
        QTest::newRow("TIFF, LZW") << false << 0 << "OptOthers" << "050907140309.tif"
                                   << QList<int>{COMPRESSION_LZW, COMPRESSION_LZW};
        // The compression index affects only black-and-white pages; the colour page stays LZW,
        // except with PackBits (index 3), which covers both.
        QTest::newRow("TIFF, CITT3") << false << 1 << "" << "050907140309.tif"
                                     << QList<int>{COMPRESSION_LZW, COMPRESSION_CCITTFAX3};
        QTest::newRow("TIFF, CITT4") << false << 2 << "" << "050907140309.tif"
                                     << QList<int>{COMPRESSION_LZW, COMPRESSION_CCITTFAX4};
        QTest::newRow("TIFF, RLE") << false << 3 << "" << "050907140309.tif"
                                   << QList<int>{COMPRESSION_PACKBITS, COMPRESSION_PACKBITS};
    }
    void handOff() {
        QFETCH(bool, pdf);
        QFETCH(int, compression);
        QFETCH(QString, type);
        QFETCH(QString, name);
        QFETCH(QList<int>, tiff);
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        ready();
        Scan::FakeScanner fake;
        FrmNew& f = openNew();
        // One media is pending before the scan window opens, so the window reports 1 record and
        // the scan becomes the second.
        pick(f, dlg, modal, sourceFile(fx, "a.png"));
        handOffClock();
        FrmScanDoc& w = Form<FrmScanDoc>();
        QCOMPARE(w.LblTotalRec->text(), QString("1"));
        // Index 3 is a colour page and index 2 a black-and-white one. The second scan is added to
        // the buffer, giving "2/2" and the page order in `tiff`.
        w.cbopixeltype->setListIndex(3);
        w.Command4_Click();
        QVERIFY(waitScan(w));
        w.cbopixeltype->setListIndex(2);
        w.Command4_Click();
        QVERIFY(waitScan(w));
        QCOMPARE(labels(w), QString("2/2"));
        w.TxtTitle->setText("minutes");
        w.TxtNote->setText("signed");
        w.ChkTIFF->setChecked(true);   // read by nothing
        // Clicking unticks the PDF box, so the pages are written as TIFF.
        if (!pdf) w.ChkPDF->click();
        w.cbotifcompression->setListIndex(compression);
        // The option is found by its object name.
        if (!type.isEmpty()) w.findChild<QRadioButton*>(type)->click();
        // Both answers are queued before the click because Command16 shows both dialogs in turn.
        dlg.answer(Dlg::vbOK, BuffersSaved);
        dlg.answer(Dlg::vbNo, More);
        w.Command16->click();
        // The second-to-last dialog is "Buffers Saved !"; it must be a plain OK box, while the
        // question comes last.
        QCOMPARE(dlg.shown[dlg.shown.size() - 2].style, int(Dlg::vbOKOnly));
        QVERIFY(!IsLoaded<FrmScanDoc>());

        const QString path = ModHeader::TempDir + name;
        // Index 1 follows a.png at index 0 and becomes the selected entry.
        QCOMPARE(f.LstImej->List(1), name);
        QCOMPARE(f.LstImejDir->List(1), path);
        QCOMPARE(f.LstImej->ListIndex(), 1);
        QCOMPARE(ModHeader::NewMediaCount, 2);
        QCOMPARE(f.LblTotImg->text(), QString("2"));
        QCOMPARE(ModHeader::MediaNewName, name);
        QCOMPARE(ModHeader::MediaPath, path);
        // NewMediaList is read at the pending count, 2, for the second media.
        const NewMediaRec& r = ModHeader::NewMediaList[2];
        QCOMPARE(r.FileWithExt + "|" + r.TempFile, name + "|" + path);
        // With the description box left empty, the record's description is "N/A".
        QCOMPARE(r.Title + "|" + r.tDesc + "|" + r.Note, QString("minutes|N/A|signed"));
        // Image gives "01", Others "06", and no option picked gives "04".
        QCOMPARE(r.MediaiD, type == "OptImage" ? QString("01") : type == "OptOthers" ? QString("06") : QString("04"));
        QVERIFY(f.Media[2]->isVisibleTo(f.Picture2));   // its card
        QCOMPARE(f.LbltTitleThum[2]->text(), QString("minutes"));
        QVERIFY(f.CmdSave->isEnabled());
        QVERIFY(filesIn(ModHeader::TempDir).contains(name));
        // No leftover ".part" file remains beside the finished file.
        QVERIFY(!QFile::exists(path + ".part"));
        if (pdf) {
            QCOMPARE(pdfPages(path), 2);
        } else {
            QCOMPARE(ScanKit::tiffCompressions(path), tiff);
        }
    }

    // A name already in the working folder, or already pending, takes "_2" as a picked file does.
    void takenName() {
        Fixture fx;
        TestDialogs dlg;
        ready();
        Scan::FakeScanner fake;
        FrmNew& f = openNew();
        handOffClock();
        // Occupies the clock's name before any hand-off, with content that must survive.
        writeFile(ModHeader::TempDir + "050907140309.pdf", "someone else's");
        FrmScanDoc& w = scanned(1);
        dlg.expect(BuffersSaved);
        // "Yes" keeps the window open for a second scan and hand-off under the same clock time.
        dlg.answer(Dlg::vbYes, More);
        w.Command16_Click();
        w.Command4_Click();
        QVERIFY(waitScan(w));
        dlg.expect(BuffersSaved);
        dlg.answer(Dlg::vbNo, More);
        w.Command16_Click();
        // The first hand-off takes "_2" because the file exists, and the second "_3" because "_2"
        // is pending.
        QCOMPARE(f.LstImej->List(0) + " " + f.LstImej->List(1), QString("050907140309_2.pdf 050907140309_3.pdf"));
        QCOMPARE(readFile(ModHeader::TempDir + "050907140309.pdf"), QByteArray("someone else's"));
    }

    // "Yes": ready for the next document; a second hand-off waits for a new scan, which
    // replaces the buffer and adds a second media.
    void yesKeepsTheWindow() {
        Fixture fx;
        TestDialogs dlg;
        ready();
        Scan::FakeScanner fake;
        FrmNew& f = openNew();
        // Disabled on purpose, to check that the hand-off enables it again.
        f.CmdSave->setEnabled(false);
        FrmScanDoc& w = scanned(3);
        handOffClock();
        dlg.expect(BuffersSaved);
        dlg.answer(Dlg::vbYes, More);
        w.Command16_Click();
        QVERIFY(IsLoaded<FrmScanDoc>());
        QCOMPARE(w.TxtTitle->text() + w.TxtDesc->text() + w.TxtNote->text(), QString());
        QCOMPARE(labels(w), QString("0/0"));
        // After "Yes" the next scan replaces the buffer instead of adding to it, although Check4
        // shows unticked.
        QVERIFY(w.Scanner1->ClearBuffer);
        QVERIFY(!w.Check4->isChecked());
        QVERIFY(f.CmdSave->isEnabled());   // never a pending media behind a disabled "Save"
        QCOMPARE(w.LblTotalRec->text(), QString("1"));
        // The buffer was just handed off, so a second hand-off without a new scan adds nothing.
        dlg.expect(NoMedia);
        w.Command16_Click();
        QCOMPARE(ModHeader::NewMediaCount, 1);

        // The feeder is off, so one flatbed page replaces the three handed off.
        w.chkenablefeeder->setChecked(false);
        w.Command4_Click();
        QVERIFY(waitScan(w));
        QCOMPARE(labels(w), QString("1/1"));
        QCOMPARE(filesIn(w.Scanner1->BufferFolder()).size(), 1);
        // A new clock time gives a new file name, 050907140500.pdf, so the first PDF is not
        // touched.
        Clock::SetFixed(QDateTime(QDate(2007, 9, 5), QTime(14, 5, 0)));
        w.TxtTitle->setText("second");
        dlg.expect(BuffersSaved);
        dlg.answer(Dlg::vbNo, More);
        w.Command16_Click();
        QCOMPARE(ModHeader::NewMediaCount, 2);
        // The description is empty here, not "N/A" as in handOff, after "Yes" has cleared the
        // boxes.
        QCOMPARE(ModHeader::NewMediaList[2].Title + "|" + ModHeader::NewMediaList[2].tDesc, QString("second|"));
        QCOMPARE(pdfPages(ModHeader::TempDir + "050907140500.pdf"), 1);
        QCOMPARE(pdfPages(ModHeader::TempDir + "050907140309.pdf"), 3);
    }

    // "Check4" empties the buffer at the next scan.
    void clearBufferBox() {
        Fixture fx;
        TestDialogs dlg;
        login();
        Scan::FakeScanner fake;
        FrmScanDoc& w = scanned(3);
        // Ticked, the next scan starts from an empty buffer: three pages become one.
        w.Check4->click();
        w.chkenablefeeder->setChecked(false);
        w.Command4_Click();
        QVERIFY(waitScan(w));
        QCOMPARE(labels(w), QString("1/1"));
        // Unticked again, the next page is added: "2/2".
        w.Check4->click();
        w.Command4_Click();
        QVERIFY(waitScan(w));
        QCOMPARE(labels(w), QString("2/2"));
    }

    // ---------------------------------------------------------------- failures

    void scanFailsAfterThreePages() {
        Fixture fx;
        TestDialogs dlg;
        login();
        Scan::FakeScanner fake;
        // The feeder would give 9 pages, but the device fails once 3 have been read.
        fake.state->feederPages = 9;
        fake.state->failAfterPages = 3;
        fake.state->failStatus = Scan::Jammed;
        FrmScanDoc& w = Form<FrmScanDoc>();
        w.chkenablefeeder->setChecked(true);
        dlg.expect("Scan Failed ! Document feeder jammed");
        w.Command4_Click();
        QVERIFY(waitScan(w));
        QTRY_COMPARE(dlg.pending(), 0);
        // Pages read before the jam stay in the buffer.
        QCOMPARE(labels(w), QString("3/3"));
        // The failure is shown as an exclamation box.
        QCOMPARE(dlg.shown.last().style, int(Dlg::vbExclamation));
    }

    void unwritableWorkingFolderAddsNothing() {
        Fixture fx;
        TestDialogs dlg;
        ready();
        Scan::FakeScanner fake;
        FrmNew& f = openNew();
        FrmScanDoc& w = scanned(3);
        // A working folder nothing can be written into, whoever runs the test: a file's name.
        const QString real = ModHeader::TempDir;
        const QStringList home = filesIn(fx.home);
        // A path under a file, so no folder can be created there and every write fails.
        ModHeader::TempDir = fx.home + "/QV.ini/";
        dlg.expect("Buffers Not Saved ! Nothing Has Been Added.");
        w.Command16_Click();
        // Restored before the checks so that they read the real working folder.
        ModHeader::TempDir = real;
        QCOMPARE(f.LstImej->ListCount(), 0);
        QCOMPARE(ModHeader::NewMediaCount, 0);
        QVERIFY(IsLoaded<FrmScanDoc>());
        // The buffer is kept for another try.
        QCOMPARE(labels(w), QString("3/3"));
        QCOMPARE(filesIn(ModHeader::TempDir), QStringList());
        // Nothing, partial files included, may be left under the file used as the folder.
        QCOMPARE(filesIn(fx.home), home);
        // The failed hand-off is written once to the error log.
        QCOMPARE(sqlCount("TabErrLog"), 1);
    }

    // ---------------------------------------------------------------- as a user does it

    void endToEndOnTheSaneTestDevice() {
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        ready();
        Form<FrmMainData>();
        FrmNew& f = openNew();
        // Takes the folder route, whose FrmSelDir offers CmdScan; the handlers below run when each
        // modal window is shown.
        f.OptFolder->click();
        handOffClock();
        modal.onShow<FrmSelDir>([](FrmSelDir& d) { d.CmdScan->click(); });
        modal.onShow<FrmScanDoc>([&](FrmScanDoc& w) {
            QVERIFY(w.isMaximized() || w.windowState().testFlag(Qt::WindowMaximized));
            QVERIFY2(w.cboimagesource->ListCount() >= 1 && w.cboimagesource->List(0).contains("test:0"),
                     "the SANE test device is not listed");
            w.cbopixeltype->setListIndex(3);
            // A click ticks the feeder, so the SANE test device delivers 10 pages.
            w.chkenablefeeder->click();
            w.Command4->click();
            QVERIFY(waitScan(w));
            QCOMPARE(labels(w), QString("10/10"));
            w.CmdPrev->click();
            w.CmdPrev->click();
            QCOMPARE(labels(w), QString("8/10"));
            w.Text2->setText("1");
            w.Command31->click();
            // A fixed size makes the screenshot and the pixel sampling below repeatable.
            w.resize(1280, 800);
            const QImage shot = w.grab().toImage();
            shot.save(QStringLiteral(QV_REVIEW_DIR "/FrmScanDoc.png"));
            // The page view shows the colour pattern: saturated colour in its middle.
            const QRect view = w.Scanner1->geometry();
            int coloured = 0;
            // Samples every 5 px down the page view, 20 px inside its edges, and every 7 px across
            // 100 px around its centre.
            for (int y = view.top() + 20; y < view.bottom() - 20; y += 5)
                for (int x = view.center().x() - 50; x < view.center().x() + 50; x += 7) {
                    const QColor c = shot.pixelColor(x, y);
                    // Counted only when strongly saturated (> 150) and not dark (> 100); grey or
                    // black pages stay under the threshold of 10.
                    if (c.saturation() > 150 && c.value() > 100) ++coloured;
                }
            QVERIFY2(coloured > 10, qPrintable(QString::number(coloured)));
            w.TxtTitle->setText("ten pages");
            dlg.expect(BuffersSaved);
            dlg.answer(Dlg::vbNo, More);
            w.Command16->click();
        });
        f.CmdAddNew->click();
        QVERIFY(!IsLoaded<FrmScanDoc>());
        QVERIFY(f.CmdSave->isEnabled());
        dlg.expect(Saved);
        // Saving moves the pending media into the media folder and writes one TabSerialNo row.
        f.CmdSave_Click();
        const Db::Rows rows = sqlRows("SELECT FileWithExt, MediaiD, Title FROM TabSerialNo");
        QCOMPARE(int(rows.size()), 1);
        QCOMPARE(rows[0].text("FileWithExt") + "|" + rows[0].text("MediaiD") + "|" + rows[0].text("Title"),
                 QString("050907140309.pdf|04|ten pages"));
        const QString stored = fx.mediaDir + "050907140309.pdf";
        QCOMPARE(pdfPages(stored), 10);
        QTemporaryDir out;
        // Renders only page 1 at 30 dpi into PNG files whose names start with "p" in a temporary
        // folder.
        QProcess::execute("pdftoppm", {"-png", "-r", "30", "-f", "1", "-l", "1", stored, out.filePath("p")});
        const QStringList made = QDir(out.path()).entryList({"p*.png"});
        QCOMPARE(made.size(), 1);
        const QImage page(out.filePath(made.first()));
        int coloured = 0;
        // Samples every third pixel; more than 20 coloured samples show the stored PDF kept the
        // colour scan.
        for (int y = 0; y < page.height(); y += 3)
            for (int x = 0; x < page.width(); x += 3)
                if (page.pixelColor(x, y).saturation() > 150 && page.pixelColor(x, y).value() > 100) ++coloured;
        QVERIFY2(coloured > 20, qPrintable(QString::number(coloured)));
    }
};

// Builds the runner that executes the test functions above in declaration order.
QTEST_MAIN(FrmScanDocTest)
#include "FrmScanDoc_test.moc"
