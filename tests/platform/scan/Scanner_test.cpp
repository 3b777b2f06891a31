// The scanner control: pages from the device as each kind of frame arrives, the worker's
// failures and cancelling, the page buffer's files, the PDF and TIFF writers, and the real
// SANE test device with its options read back.
#include <QTemporaryDir>
#include <QTest>

#include "ScanKit.h"
#include "platform/scan/Scanner.h"
#include "platform/scan/ScannerFake.h"
#include "platform/scan/ScannerSane.h"

using namespace Scan;
using namespace ScanKit;

namespace {

QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

// A control with the working folder and the first source selected.
void ready(Scanner& s, const QString& folder) {
    s.setWorkFolder(folder);
    s.SourceCount();
    s.SelectSource(0);
}

}  // namespace

class ScannerTest : public QObject {
    Q_OBJECT
    QTemporaryDir work;
private slots:
    void initTestCase() {
        QVERIFY2(SaneTestDevice::Use(work.filePath("sane")), "the SANE test backend (libsane1) is not installed");
    }

    // Each kind of frame becomes a page of the right kind, size and colour.
    void framesBecomePages_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("separate");
        QTest::addColumn<bool>("unknownLength");
        QTest::addColumn<int>("pageKind");
        QTest::newRow("colour 8 bit") << int(Frame::Rgb) << 8 << false << false << int(Page::Rgb);
        QTest::newRow("colour 16 bit") << int(Frame::Rgb) << 16 << false << false << int(Page::Rgb);
        QTest::newRow("three-pass colour") << int(Frame::Rgb) << 8 << true << false << int(Page::Rgb);
        QTest::newRow("gray 16 bit") << int(Frame::Gray) << 16 << false << false << int(Page::Gray);
        QTest::newRow("black and white") << int(Frame::Gray) << 1 << false << false << int(Page::Mono);
        QTest::newRow("hand scanner, length unknown") << int(Frame::Rgb) << 8 << false << true << int(Page::Rgb);
    }
    void framesBecomePages() {
        QFETCH(int, kind);
        QFETCH(int, depth);
        QFETCH(bool, separate);
        QFETCH(bool, unknownLength);
        QFETCH(int, pageKind);
        FakeScanner fake;
        fake.state->kind = Frame::Kind(kind);
        fake.state->depth = depth;
        fake.state->separateFrames = separate;
        fake.state->unknownLength = unknownLength;
        fake.state->width = 37;   // rows of odd length
        Scanner s;
        s.setWorkFolder(work.path());
        QCOMPARE(s.SourceCount(), 1);
        s.SelectSource(0);
        QSignalSpy failed(&s, &Scanner::Failed);
        QVERIFY(s.Acquire());
        QVERIFY(waitScan(s));
        QCOMPARE(failed.count(), 0);
        QCOMPARE(s.PageCount(), 1);
        QCOMPARE(s.Buffer()->At(1).kind, Page::Kind(pageKind));
        QCOMPARE(s.Width(), 37);
        QCOMPARE(s.Height(), 32);
        const QImage img = s.ShownImage();
        if (pageKind == Page::Rgb) {
            QCOMPARE(img.pixel(36, 31), FakeState::Colour(1));
        } else if (pageKind == Page::Gray) {
            QCOMPARE(qGray(img.pixel(5, 5)), qGray(FakeState::Colour(1)));
        } else {
            // Bands of four rows, white then black, to the last pixel of a row whose last byte is
            // partly used: one band of each colour, so a byte lost on the way shows wrong in one
            // of them whatever the memory behind it held.
            QString shown, want;
            for (int y = 0; y < 32; ++y) {
                shown += img.pixel(36, y) == qRgb(0, 0, 0) ? '1' : img.pixel(36, y) == qRgb(255, 255, 255) ? '0' : '?';
                want += (y / 4) % 2 ? '1' : '0';
            }
            QCOMPARE(shown, want);
            QCOMPARE(img.pixel(0, 0), qRgb(255, 255, 255));
            QTemporaryDir out;
            QVERIFY(s.SaveBufferAsTIFF(out.filePath("p.tif"), true, 1));
            QCOMPARE(tiffMonoColumn(out.filePath("p.tif"), 36), want);
        }
    }

    // A feeder gives pages until it is empty; a failure keeps the pages read before it; an
    // empty feeder before any page and a device that does not open are failures.
    void feederEndsAndFailures_data() {
        QTest::addColumn<bool>("feeder");
        QTest::addColumn<int>("feederPages");
        QTest::addColumn<int>("failAfter");
        QTest::addColumn<int>("openStatus");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("failure");
        QTest::newRow("flatbed: one page") << false << 5 << -1 << int(Good) << 1 << "";
        QTest::newRow("feeder runs empty") << true << 4 << -1 << int(Good) << 4 << "";
        QTest::newRow("feeder empty at once") << true << 0 << -1 << int(Good) << 0 << "Document feeder out of documents";
        QTest::newRow("fails after three pages") << true << 9 << 3 << int(Good) << 3 << "Error during device I/O";
        QTest::newRow("busy device") << true << 9 << -1 << int(DeviceBusy) << 0 << "Device busy";
    }
    void feederEndsAndFailures() {
        QFETCH(bool, feeder);
        QFETCH(int, feederPages);
        QFETCH(int, failAfter);
        QFETCH(int, openStatus);
        QFETCH(int, pages);
        QFETCH(QString, failure);
        FakeScanner fake;
        fake.state->feederPages = feederPages;
        fake.state->failAfterPages = failAfter;
        fake.state->openStatus = Status(openStatus);
        Scanner s;
        ready(s, work.path());
        s.Feeder = feeder;
        QSignalSpy failed(&s, &Scanner::Failed);
        QSignalSpy acquired(&s, &Scanner::PageAcquired);
        QVERIFY(s.Acquire());
        QVERIFY(waitScan(s));
        QCOMPARE(s.PageCount(), pages);
        QCOMPARE(acquired.count(), pages);
        QCOMPARE(s.CurrentPage(), pages);
        QCOMPARE(failed.count(), failure.isEmpty() ? 0 : 1);
        if (!failure.isEmpty()) QCOMPARE(failed.first().first().toString(), failure);
        QCOMPARE(filesIn(s.BufferFolder()).size(), pages);
        if (pages > 0) QCOMPARE(s.ShownImage().pixel(0, 0), FakeState::Colour(pages));
    }

    // Stepped lines: the scan runs while the test looks; a cancel mid-page keeps the pages
    // before it and no file of the half-read one. The buffer's folder is private and goes with
    // the control.
    void cancelMidPageAndFolder() {
        FakeScanner fake;
        fake.state->stepped = true;
        QString folder;
        {
            Scanner s;
            ready(s, work.path());
            s.Feeder = true;
            QSignalSpy progress(&s, &Scanner::Progress);
            QSignalSpy acquired(&s, &Scanner::PageAcquired);
            QVERIFY(s.Acquire());
            QVERIFY(s.Busy());
            fake.state->Give(32 + 10);   // page 1 and a third of page 2
            QTRY_COMPARE(acquired.count(), 1);
            QTRY_VERIFY(!progress.isEmpty() && progress.last().at(0).toInt() == 2 && progress.last().at(1).toInt() >= 28);
            s.CancelScan();
            QVERIFY(waitScan(s));
            QCOMPARE(s.PageCount(), 1);
            folder = s.BufferFolder();
            QCOMPARE(filesIn(folder), QStringList{"s1-p1.raw"});
            QCOMPARE(int(QFileInfo(folder).permissions() & 0x0777), int(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser));
            QCOMPARE(QFileInfo(folder).absolutePath(), work.path());
            // Deleting the shown page shows the one that takes its place, and its file goes.
            s.DeletePage(1);
            QCOMPARE(s.PageCount(), 0);
            QCOMPARE(filesIn(folder), QStringList());
        }
        QVERIFY(!QFileInfo::exists(folder));
    }

    // Deleting a page before the shown one keeps that page shown, one place earlier; deleting
    // one after it changes nothing shown; deleting the shown one shows none.
    void deletingPagesAroundTheShownOne() {
        FakeScanner fake;
        Scanner s;
        ready(s, work.path());
        s.Feeder = true;
        fake.state->feederPages = 4;
        QVERIFY(s.Acquire() && waitScan(s));
        s.ShowPage(3);
        QSignalSpy shown(&s, &Scanner::PageShown);
        s.DeletePage(1);
        QCOMPARE(s.PageCount(), 3);
        QCOMPARE(s.CurrentPage(), 2);
        QCOMPARE(s.ShownImage().pixel(0, 0), FakeState::Colour(3));
        s.DeletePage(3);   // page 4 of the scan, after the shown one
        QCOMPARE(s.CurrentPage(), 2);
        QCOMPARE(s.ShownDpi(), s.Buffer()->At(2).dpi);
        s.ShowPage(1);
        QCOMPARE(s.ShownImage().pixel(0, 0), FakeState::Colour(2));
        s.ShowPage(2);
        QCOMPARE(s.ShownImage().pixel(0, 0), FakeState::Colour(3));
        s.DeletePage(2);
        QCOMPARE(s.CurrentPage(), 0);
        QVERIFY(s.ShownImage().isNull());
        QCOMPARE(s.PageCount(), 1);
    }

    // Frame sizes a device reports are checked in 64 bits against the page budget before
    // anything is sized from them.
    void framesOverThePageBudget_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("bytesPerLine");   // 0: as the width needs at 8 bits
        QTest::addColumn<bool>("refused");
        QTest::newRow("red frame of the fuzz run") << int(Frame::Red) << 1793780458 << 1793780458 << 1793780458 << true;
        QTest::newRow("colour, widest page") << int(Frame::Rgb) << 32767 << 3000 << 0 << false;
        QTest::newRow("colour, one pixel wider") << int(Frame::Rgb) << 32768 << 10 << 0 << true;
        QTest::newRow("gray, too many lines") << int(Frame::Gray) << 100 << 32768 << 0 << true;
        QTest::newRow("gray, over 100 million pixels") << int(Frame::Gray) << 20000 << 5001 << 0 << true;
        QTest::newRow("gray, line padded beyond reason") << int(Frame::Gray) << 100 << 10 << 300000 << true;
    }
    void framesOverThePageBudget() {
        QFETCH(int, kind);
        QFETCH(int, width);
        QFETCH(int, lines);
        QFETCH(int, bytesPerLine);
        QFETCH(bool, refused);
        const QString file = work.filePath("budget.raw");
        PageSink sink(file, 300);
        Frame f;
        f.kind = Frame::Kind(kind);
        f.pixelsPerLine = width;
        f.lines = lines;
        f.depth = 8;
        f.last = kind != Frame::Red;
        f.bytesPerLine = bytesPerLine ? bytesPerLine : (kind == Frame::Rgb ? 3 * width : width);
        QCOMPARE(sink.Begin(f), !refused);
        QCOMPARE(sink.Refusal().isEmpty(), !refused);
        if (refused) QVERIFY(sink.Refusal().contains(QString::number(width)));
    }

    // A hand scanner's frame (length unknown) is held to the budget as its lines arrive.
    void unknownLengthOverThePageBudget() {
        PageSink sink(work.filePath("hand.raw"), 300);
        Frame f;
        f.kind = Frame::Gray;
        f.depth = 1;
        f.pixelsPerLine = 32767;
        f.bytesPerLine = 4096;
        f.lines = -1;
        QVERIFY(sink.Begin(f));
        const QByteArray row(4096, '\0');
        int rows = 0;
        while (rows < 10000 && sink.Write(reinterpret_cast<const unsigned char*>(row.constData()), int(row.size()))) ++rows;
        QCOMPARE(rows, int(MaxPagePixels / 32767));
        QVERIFY(sink.Refusal().contains("too large"));
    }

    // A device that does not return from starting a scan: CancelScan reaches it at once; one deaf
    // to that too does not hold the control's destruction, and its worker ends when it returns.
    void heldInsideTheDevice() {
        FakeScanner fake;
        fake.state->startHold = FakeState::UntilCancel;
        {
            Scanner s;
            ready(s, work.path());
            QSignalSpy failed(&s, &Scanner::Failed);
            QVERIFY(s.Acquire());
            QTRY_VERIFY(fake.state->Held());
            s.CancelScan();
            QVERIFY(waitScan(s));
            QCOMPARE(failed.count(), 0);
            QCOMPARE(s.PageCount(), 0);
        }
        fake.state->startHold = FakeState::UntilReleased;
        QString folder;
        {
            Scanner s;
            ready(s, work.path());
            QVERIFY(s.Acquire());
            QTRY_VERIFY(fake.state->Held());
            folder = s.BufferFolder();
        }
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(fake.state->Held());
        fake.state->Release();
        QTRY_COMPARE(fake.state->devices.load(), 0);
        QVERIFY(!QFileInfo::exists(folder));
    }

    // Destroying the control mid-page stops the worker and leaves nothing behind.
    void destroyedMidScan() {
        FakeScanner fake;
        fake.state->stepped = true;
        QString folder;
        {
            Scanner s;
            ready(s, work.path());
            QVERIFY(s.Acquire());
            fake.state->Give(5);
            folder = s.BufferFolder();
        }
        QVERIFY(!QFileInfo::exists(folder));
        QTRY_COMPARE(fake.state->devices.load(), 0);
        QVERIFY(!QFileInfo::exists(folder));
    }

    // PDF: every page at its paper size; TIFF: a directory a page, with CCITT only on black and
    // white pages; a target already there or an unwritable folder leaves no file.
    void writers_data() {
        QTest::addColumn<int>("compression");
        QTest::addColumn<QList<int>>("expected");   // colour page, black-and-white page
        QTest::newRow("LZW") << int(TiffLzw) << QList<int>{COMPRESSION_LZW, COMPRESSION_LZW};
        QTest::newRow("CITT3") << int(TiffCcitt3) << QList<int>{COMPRESSION_LZW, COMPRESSION_CCITTFAX3};
        QTest::newRow("CITT4") << int(TiffCcitt4) << QList<int>{COMPRESSION_LZW, COMPRESSION_CCITTFAX4};
        QTest::newRow("RLE") << int(TiffPackBits) << QList<int>{COMPRESSION_PACKBITS, COMPRESSION_PACKBITS};
        QTest::newRow("None") << int(TiffNone) << QList<int>{COMPRESSION_NONE, COMPRESSION_NONE};
    }
    void writers() {
        QFETCH(int, compression);
        QFETCH(QList<int>, expected);
        FakeScanner fake;
        Scanner s;
        ready(s, work.path());
        s.Resolution = 96;
        s.PixelType = 2;
        QVERIFY(s.Acquire() && waitScan(s));
        s.PixelType = 1;
        QVERIFY(s.Acquire() && waitScan(s));
        QCOMPARE(s.PageCount(), 2);

        QTemporaryDir out;
        const QString tif = out.filePath("b.tif");
        s.TiffCompression = compression;
        QList<int> progress;
        QVERIFY(s.SaveBufferAsTIFF(tif, true, 1, [&](int n, int) { progress << n; }));
        QCOMPARE(progress, (QList<int>{1, 2}));
        QCOMPARE(tiffCompressions(tif), expected);
        QVERIFY(!s.SaveBufferAsTIFF(tif, true, 1));   // never over an existing file

        const QString pdf = out.filePath("b.pdf");
        QVERIFY(s.SaveBufferAsPDF(pdf, false, 1));
        QCOMPARE(pdfPages(pdf), 2);
        // 48 x 32 pixels at 96 dpi: half an inch by a third, 36 x 24 points.
        QVERIFY2(output("pdfinfo", {pdf}).contains("Page size:       36 x 24 pts"), qPrintable(output("pdfinfo", {pdf})));
        QCOMPARE(filesIn(out.path()), (QStringList{"b.pdf", "b.tif"}));

        QVERIFY(!s.SaveBufferAsPDF(out.filePath("missing/c.pdf"), true, 1));
        QCOMPARE(filesIn(out.path()), (QStringList{"b.pdf", "b.tif"}));
    }

    // The real SANE test device: listed, the settings read back as set, a feeder scan in colour.
    void saneTestDevice() {
        SaneDevice d;
        const QStringList sources = d.Sources();
        QVERIFY2(!sources.isEmpty() && sources.first().contains("test:0"), qPrintable(sources.join(", ")));
        Settings s;
        s.feeder = true;
        s.resolution = 299;   // no such step: the nearest allowed value
        s.pixelType = 2;
        s.left = 0.5;
        s.top = 1;
        s.width = 2;
        s.height = 100;       // beyond the device: clamped
        QCOMPARE(d.Open(0, s), Good);
        QCOMPARE(d.OptionText("mode"), QString("Color"));
        QCOMPARE(d.OptionText("resolution"), QString("299"));
        QCOMPARE(d.OptionText("source"), QString("Automatic Document Feeder"));
        // Millimetres, in the device's steps of 1 mm.
        QCOMPARE(d.OptionText("tl-x"), QString("13"));
        QCOMPARE(d.OptionText("tl-y"), QString("25"));
        QCOMPARE(d.OptionText("br-x"), QString("64"));
        QCOMPARE(d.OptionText("br-y"), QString("200"));
        d.Close();

        Settings bw;
        bw.pixelType = 1;
        QCOMPARE(d.Open(0, bw), Good);
        QCOMPARE(d.OptionText("mode") + "/" + d.OptionText("depth"), QString("Gray/1"));
        QCOMPARE(d.OptionText("source"), QString("Flatbed"));
        d.Close();
    }

    void saneFeederScan() {
        Scanner s;
        s.setWorkFolder(work.path());
        QVERIFY(s.SourceCount() >= 1);
        s.SelectSource(0);
        s.Feeder = true;
        s.PixelType = 2;
        s.Resolution = 96;
        QSignalSpy failed(&s, &Scanner::Failed);
        QVERIFY(s.Acquire());
        QVERIFY(waitScan(s));
        QCOMPARE(failed.count(), 0);
        QCOMPARE(s.PageCount(), 10);
        QCOMPARE(s.Buffer()->At(1).kind, Page::Rgb);
        QCOMPARE(s.Buffer()->At(1).dpi, 96);
        // 80 x 100 mm at 96 dpi.
        QCOMPARE(s.Width(), 302);
        QCOMPARE(s.Height(), 377);
        const QImage img = s.ShownImage();
        // Bands of red, green and blue.
        int coloured = 0, samples = 0;
        for (int y = 0; y < img.height(); y += 7)
            for (int x = 0; x < img.width(); x += 7, ++samples)
                if (img.pixelColor(x, y).saturation() > 100 && img.pixelColor(x, y).value() > 100) ++coloured;
        QVERIFY2(coloured * 4 > samples, qPrintable(QString("%1 of %2").arg(coloured).arg(samples)));
    }
};

QTEST_MAIN(ScannerTest)
#include "Scanner_test.moc"
