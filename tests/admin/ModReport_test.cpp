/*
 * Tests the four report layouts built by the report module: media summary, document summary,
 * access log and error log. Each slot builds a fresh `Fixture` database and fills `TabMain`,
 * `TabSerialNo`, `TabLog` or `TabErrLog` through the helpers. It then fixes the user level and
 * clock with `ready()`, calls the report entry point, and checks what `TestReport` captured:
 * caption, orientation, page count, and the PDF's text and word positions. `TestDialogs` scripts
 * the message boxes each call must raise, and `cleanup` unloads forms and frees the clock after
 * every slot. The two log layouts are bound by the test itself through `bindLog` before being
 * shown, and two slots look at rendered pixels of the real preview and of first-page pictures.
 */
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QPlainTextEdit>
#include <QTest>

#include "Fixture.h"
#include "Records.h"
#include "TestDialogs.h"
#include "TestReport.h"
#include "admin/ModReport.h"
#include "catalogue/FrmMainData.h"
#include "core/ModHeader.h"
#include "platform/system/Clock.h"
#include "platform/widgets/Forms.h"
#include "platform/report/ReportPreview.h"

namespace {

// Adds one media row under a serial; the index is stored as text. Going by the checks below, type
// "01" prints as IMAGE and "02" as VIDEO.
void media(const QString& serial, int index, const QString& file, const QString& type = "01",
           const QString& title = "TITLE", const QString& desc = "DESC", const QString& note = "NOTE") {
    // Values bind by position, so the list must keep the column order written in the statement.
    sql("INSERT INTO TabSerialNo (SerialNo, tIndex, FileWithExt, MediaiD, Title, tDesc, Note) VALUES (?, ?, ?, ?, ?, ?, ?)",
        {serial, QString::number(index), file, type, title, desc, note});
}

// A document row alone gives no group in the media summary, which only prints documents that have
// media.
void document(const QString& serial) {
    sql("INSERT INTO TabMain (SerialNo, Title) VALUES (?, ?)", {serial, "DOCUMENT " + serial});
}

// The words of a PDF line by line as printed, one string.
QString words(const QString& pdf) { return pdfText(pdf).simplified(); }

// Returns the first match, or null. A page of 0 matches any page. The pointer points into `ws`, so
// the list must outlive it.
const PdfWord* findWord(const QList<PdfWord>& ws, const QString& text, int page = 0) {
    for (const PdfWord& w : ws)
        if (w.text == text && (page == 0 || w.page == page)) return &w;
    return nullptr;
}

// Compares only red, green and blue, each within 3 of the other; alpha is ignored.
bool near(const QColor& a, const QColor& b) {
    return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 && qAbs(a.blue() - b.blue()) <= 3;
}

// A point of a 60-dpi page picture, given in paper twips.
QColor at(const QImage& img, double xTwips, double yTwips) { return img.pixelColor(int(xTwips / 24), int(yTwips / 24)); }

// Does the binding the log view would do: each named box in Section1 gets its column, and the rows
// replace the data source. `Reader` is cleared before the next show, and orientation is set to 1.
void bindLog(Report::DataReport& r, const QList<QPair<QString, QString>>& boxes, Db::Rows rows) {
    for (const auto& [box, field] : boxes) r.Sections("Section1")->Controls(box)->DataField = field;
    r.DataSource = std::move(rows);
    r.Reader.reset();
    r.Orientation = 1;
}

// Box names of the access log layout paired with `TabLog` columns.
const QList<QPair<QString, QString>> AccessBoxes = {
    {"txtUserId", "UserId"},         {"txtName", "Name"},           {"txtUserType", "UserType"},
    {"txtLogInDate", "LogInDate"},   {"txtLogInTime", "LogInTime"}, {"txtLogOutDate", "LogOutDate"},
    {"txtLogOutTime", "LogOutTime"}, {"txtWks", "Wks"}};
// Box names of the error log layout paired with `TabErrLog` columns.
const QList<QPair<QString, QString>> ErrorBoxes = {{"txtDate", "Date"},       {"txtTime", "Time"},
                                                   {"txtErrNo", "ErrNo"},     {"txtErrDesc", "ErrDesc"},
                                                   {"txtSubName", "SubName"}, {"txtTerminal", "Terminal"}};

// After the fixture: an administrator, and a fixed clock.
void ready() {
    // Level "1" passes the rights check, as the rights table below shows.
    ModHeader::UserLevel = "1";
    // A fixed clock makes the printed date and time in the page header predictable.
    Clock::SetFixed(QDateTime(QDate(2007, 9, 5), QTime(14, 3, 9)));
}

}  // namespace

class ModReportTest : public QObject {
    Q_OBJECT
private slots:
    // Runs after every slot, so catalogue window text and the fixed clock never leak into the next
    // test.
    void cleanup() {
        Forms::unloadAll();
        Clock::ClearFixed();
    }

    // One group per document with media, in serial order; media in numeric order.
    void mediaSummary() {
        Fixture f;
        TestDialogs dlg;
        TestReport rep;
        ready();
        document("B/2");
        document("A/1");
        document("C/3");   // no media: no group
        // Indexes are inserted shuffled with names zero-padded to two digits, e.g. 3 gives
        // b03.pdf. The check below needs 1, 2, …, 12 in that order, which proves numeric sorting:
        // text order would put 10, 11 and 12 right after 1.
        for (int i : {12, 3, 10, 1, 2, 11, 4, 5, 6, 7, 8, 9}) media("B/2", i, QStringLiteral("b%1.pdf").arg(i, 2, 10, QLatin1Char('0')));
        // Index 2 goes in before index 1, and A/1 goes in after B/2, so both orders must come from
        // the report's own sorting.
        media("A/1", 2, "a2.jpg", "02");
        media("A/1", 1, "a1.jpg");
        ModReport::ReportDocSummary();
        QCOMPARE(rep.shown.size(), 1);
        QCOMPARE(rep.shown[0].caption, QString("Quorvane - Rep_Doc_Summary (DataReport)"));
        QCOMPARE(rep.shown[0].orientation, 1);
        const QString text = words(rep.shown[0].pdf);
        QVERIFY2(text.contains("Media Summary Report"), qPrintable(text));
        // Two groups only: A/1 and B/2, with C/3 left out.
        QCOMPARE(text.count("REFERENCE ID:"), 2);
        QCOMPARE(text.count("NO FILE NAME MEDIA TYPE TITLE DESCRIPTION NOTE"), 2);
        QVERIFY(text.indexOf("REFERENCE ID: A/1") < text.indexOf("REFERENCE ID: B/2"));
        QVERIFY(text.contains("1 a1.jpg IMAGE TITLE DESC NOTE 2 a2.jpg VIDEO"));
        int last = text.indexOf("REFERENCE ID: B/2");
        for (int i = 1; i <= 12; ++i) {
            // Looks for e.g. " 7 b07.pdf" and requires each position to be past the previous one,
            // starting after B/2's heading.
            const int pos = text.indexOf(QStringLiteral(" %1 b%2.pdf").arg(i).arg(i, 2, 10, QLatin1Char('0')));
            QVERIFY2(pos > last, qPrintable(QString::number(i)));
            last = pos;
        }
        QVERIFY(!text.contains("C/3"));
        QVERIFY(text.contains("Wednesday, 5 September 2007") && text.contains("14:03:09"));
        QVERIFY(text.contains("Page 1 of 1"));
        // Every scripted dialog was used, and none was left over.
        QCOMPARE(dlg.pending(), 0);
    }

    void mediaSummaryNoMedia() {
        Fixture f;
        TestDialogs dlg;
        TestReport rep;
        ready();
        document("A/1");
        // The message is expected before the call; the report must then open nothing.
        dlg.expect("No Record !");
        ModReport::ReportDocSummary();
        QCOMPARE(rep.shown.size(), 0);
    }

    // The rights are tested here, whoever calls.
    void mediaSummaryRights_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("shown");
        QTest::newRow("administrator") << "1" << true;
        // A moderator may print as well; only levels "1" and "2" see the report.
        QTest::newRow("moderator") << "2" << true;
        QTest::newRow("end user") << "3" << false;
        QTest::newRow("unknown level") << "9" << false;
    }
    void mediaSummaryRights() {
        QFETCH(QString, level);
        QFETCH(bool, shown);
        Fixture f;
        TestDialogs dlg;
        TestReport rep;
        ready();
        media("A/1", 1, "a1.jpg");
        // Set after `ready()`, which would otherwise reset it to "1".
        ModHeader::UserLevel = level;
        if (!shown) dlg.expect("No Permission Granted !");
        ModReport::ReportDocSummary();
        QCOMPARE(rep.shown.size(), shown ? 1 : 0);
    }

    // A failure shows its text, is logged under the procedure's tag, and opens nothing.
    void missingQuery_data() {
        QTest::addColumn<bool>("document");
        QTest::addColumn<QString>("tag");
        QTest::newRow("media summary") << false << "ReportDocSummary: ModReport";
        QTest::newRow("document summary") << true << "ReportFileSummary: ModReport";
    }
    void missingQuery() {
        QFETCH(bool, document);
        QFETCH(QString, tag);
        Fixture f;
        TestDialogs dlg;
        TestReport rep;
        ready();
        media("A/1", 1, "a1.jpg");
        // Removing the view both procedures read makes them fail the same way, so one table row
        // covers both entry points.
        sql("DROP VIEW QDocSummary");
        // Answers the error box with OK, which lets the call return.
        dlg.answer(Dlg::vbOK);
        if (document) ModReport::ReportFileSummary("A/1");
        else ModReport::ReportDocSummary();
        QCOMPARE(rep.shown.size(), 0);
        QVERIFY2(dlg.messages().value(0).contains("QDocSummary"), qPrintable(dlg.messages().value(0)));
        // The error row carries the procedure's tag in `SubName` and, in `ErrDesc`, the same text
        // the user saw.
        QCOMPARE(sqlValue("SELECT SubName FROM TabErrLog").toString(), tag);
        QCOMPARE(sqlValue("SELECT ErrDesc FROM TabErrLog").toString(), dlg.messages().value(0));
    }

    void documentSummaryRefusals_data() {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("message");
        // An empty serial stands for no document chosen in the tree view.
        QTest::newRow("no document shown") << "" << "Please Select Document From the Treeview ! !";
        QTest::newRow("document without media") << "A/1" << "No Record !";
    }
    void documentSummaryRefusals() {
        QFETCH(QString, serial);
        QFETCH(QString, message);
        Fixture f;
        TestDialogs dlg;
        TestReport rep;
        ready();
        document("A/1");
        // Media exists only under B/1, so A/1 has none even though its document row exists.
        media("B/1", 1, "b1.jpg");
        dlg.expect(message);
        ModReport::ReportFileSummary(serial);
        QCOMPARE(rep.shown.size(), 0);
        // Refusals are messages, not errors: nothing goes to the error log.
        QCOMPARE(sqlCount("TabErrLog"), 0);
    }

    // The header takes the catalogue window's boxes as they are now, upper-cased, on every page.
    void documentSummaryHeader() {
        Fixture f;
        TestDialogs dlg;
        TestReport rep;
        ready();
        document("A/1");
        // Sixty media lines force at least two pages, so the header check runs on more than one
        // page.
        for (int i = 1; i <= 60; ++i) media("A/1", i, QStringLiteral("file%1.pdf").arg(i));
        media("A/2", 1, "other.pdf");
        // The boxes are typed but never saved. The header must read the window as it is,
        // upper-casing each value, e.g. "ref/9" prints as "REF/9".
        FrmMainData& w = Form<FrmMainData>();
        w.TxtNoRuj->setText("ref/9");
        w.TxtTitle->setText("an unsaved title");
        w.TxtDesc->setPlainText("a description");
        w.TxtUserCatalog->setText("nora");
        w.TxtBil->setText("b12");
        ModReport::ReportFileSummary("A/1");
        QCOMPARE(rep.shown.size(), 1);
        QCOMPARE(rep.shown[0].caption, QString("Quorvane - Rep_File_Summary (DataReport)"));
        QVERIFY(rep.shown[0].pages >= 2);
        // Pages are split at form feeds, and their count must match the page count the report
        // gave.
        const QStringList pages = pdfText(rep.shown[0].pdf).split('\f', Qt::SkipEmptyParts);
        QCOMPARE(pages.size(), rep.shown[0].pages);
        for (const QString& p : pages) {
            const QString t = p.simplified();
            for (const char* s : {"DOCUMENT NO B12", "TITLE / NAME AN UNSAVED TITLE", "DESCRIPTION A DESCRIPTION",
                                  "CATALOG BY NORA", "REFERENCE NO REF/9"})
                QVERIFY2(t.contains(QLatin1String(s)), qPrintable(t));
        }
        const QString text = words(rep.shown[0].pdf);
        QVERIFY(text.contains("Document Summary Report"));
        QVERIFY(text.contains("REFERENCE ID A/1"));
        QVERIFY(text.contains("NO FILE NAME TYPE TITLE DESCRIPTION NOTE"));
        QVERIFY(text.contains("60 file60.pdf"));
        QVERIFY(!text.contains("other.pdf"));
    }

    // The serial is a bound value: a serial with quotes prints its own media and nothing else.
    void documentSummaryQuotedSerial_data() {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("file");
        // Serials with quotes. If the serial were pasted into the query text, the second row's
        // condition would match every media row.
        QTest::newRow("apostrophe") << "O'BRIEN/1" << "obrien.pdf";
        QTest::newRow("injection") << "X' OR 'A'='A" << "inject.pdf";
    }
    void documentSummaryQuotedSerial() {
        QFETCH(QString, serial);
        QFETCH(QString, file);
        Fixture f;
        TestDialogs dlg;
        TestReport rep;
        ready();
        media("A/1", 1, "a1.pdf");
        media("O'BRIEN/1", 1, "obrien.pdf");
        // All three serials exist in every row, so a leak would show as another file name in the
        // text.
        media("X' OR 'A'='A", 1, "inject.pdf");
        ModReport::ReportFileSummary(serial);
        QCOMPARE(rep.shown.size(), 1);
        const QString text = words(rep.shown[0].pdf);
        QVERIFY(text.contains(file));
        for (const char* other : {"a1.pdf", "obrien.pdf", "inject.pdf"})
            if (file != QLatin1String(other)) QVERIFY2(!text.contains(QLatin1String(other)), other);
        QVERIFY(text.contains("REFERENCE ID " + serial));
    }

    // A long description grows its line; the next media starts lower.
    void documentSummaryGrows() {
        Fixture f;
        TestDialogs dlg;
        TestReport rep;
        ready();
        QStringList many;
        // Forty words make a description that wraps over several lines inside its box.
        for (int i = 1; i <= 40; ++i) many << QStringLiteral("word%1").arg(i);
        media("A/1", 1, "first.pdf", "01", "T", many.join(' '));
        media("A/1", 2, "second.pdf");
        ModReport::ReportFileSummary("A/1");
        const QList<PdfWord> ws = pdfWords(rep.shown[0].pdf);
        QVERIFY(findWord(ws, "word40"));
        // Word positions here grow downward, so a larger y is lower on the page.
        QVERIFY(findWord(ws, "second.pdf")->yMin > findWord(ws, "word40")->yMax);
    }

    // The access log as the log view binds it: dates above times under ENTER and EXIT, rows in
    // the order given, the terminal column inside an A4 page.
    void accessLog() {
        Fixture f;
        TestReport rep;
        ready();
        const QString ins = "INSERT INTO TabLog (UserId, Name, UserType, LogInDate, LogInTime, LogOutDate, LogOutTime, Wks) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
        // The older entry is inserted first. The descending query must still put NEWEST above
        // OLDEST, proving the report keeps the given order.
        sql(ins, {"OLD01", "OLDEST", "ADMINISTRATOR", "2007-09-04", "08:00:00", "2007-09-04", "09:00:00", "WKS-A"});
        sql(ins, {"NEW01", "NEWEST", "MODERATOR", "2007-09-05", "14:03:09", "2007-09-06", "01:02:03", "WKS-B"});
        Report::DataReport& r = ModReport::Log_Report();
        bindLog(r, AccessBoxes, sqlRows("SELECT * FROM TabLog ORDER BY LogInDate DESC, LogInTime DESC"));
        Report::Show(r);
        QCOMPARE(rep.shown.size(), 1);
        QCOMPARE(rep.shown[0].caption, QString("Quorvane - Log_Report (DataReport)"));
        const QString pdf = rep.shown[0].pdf;
        const QString text = words(pdf);
        QVERIFY(text.contains("SYSTEMS ACCESS LOG REPORT"));
        QVERIFY2(text.contains("USER ID NAME USER TYPE ENTER EXIT TERMINAL"), qPrintable(text));
        QVERIFY(text.indexOf("NEWEST") < text.indexOf("OLDEST"));
        const QList<PdfWord> ws = pdfWords(pdf);
        // For one heading, the date must sit directly above the time in one column, starting near
        // the heading's left edge.
        auto column = [&](const char* heading, const char* date, const char* time) {
            const PdfWord* h = findWord(ws, heading);
            const PdfWord* d = findWord(ws, date);
            const PdfWord* t = findWord(ws, time);
            QVERIFY(h && d && t);
            // Half a point of slack for rounding in the word boxes.
            QVERIFY2(d->yMax <= t->yMin + 0.5, date);                    // the date above the time
            QVERIFY(qAbs(d->xMin - t->xMin) < 2);                        // in one column
            QVERIFY(d->xMin > h->xMin - 10 && d->xMin < h->xMax);        // under its heading
        };
        // Dates print as day, short month name and four-digit year.
        column("ENTER", "05-Sep-2007", "14:03:09");
        column("EXIT", "06-Sep-2007", "01:02:03");
        // The right edge allowed is the page width less 72 points, with half a point of slack.
        const double right = pdfPageWidth(pdf) - 72 + 0.5;
        QVERIFY(findWord(ws, "TERMINAL")->xMax <= right);
        QVERIFY(findWord(ws, "WKS-B")->xMax <= right);

        // The real preview window over the same binding.
        Report::Preview w(r);
        QCOMPARE(w.windowTitle(), QString("Quorvane - Log_Report (DataReport)"));
        QCOMPARE(w.engine().pageCount(), pdfPages(pdf));
        QVERIFY(w.engine().paperSize().height() > w.engine().paperSize().width());
    }

    // The error log: an error text longer than its box is cut; the tag under "SOURCE".
    void errorLog() {
        Fixture f;
        TestReport rep;
        ready();
        QStringList many;
        // 120 words are far more than the description box holds, so the tail must be cut.
        for (int i = 1; i <= 120; ++i) many << QStringLiteral("w%1").arg(i);
        // The error number is passed as a 64-bit literal because 2147749913 is above the largest
        // 32-bit int, 2147483647.
        sql("INSERT INTO TabErrLog (\"date\", \"time\", ErrNo, ErrDesc, SubName, Terminal) VALUES (?, ?, ?, ?, ?, ?)",
            {"2007-09-05", "14:03:09", 2147749913LL, many.join(' '), "LblSave: FrmNew", "WKS-A"});
        Report::DataReport& r = ModReport::Log_Err_Rep();
        bindLog(r, ErrorBoxes, sqlRows("SELECT * FROM TabErrLog ORDER BY \"date\" DESC, \"time\" DESC"));
        Report::Show(r);
        const QString pdf = rep.shown[0].pdf;
        const QString text = words(pdf);
        QVERIFY(text.contains("ERROR LOG REPORT"));
        QVERIFY2(text.contains("DATE TIME ERROR NO ERROR DESCRIPTION SOURCE TERMINAL"), qPrintable(text));
        QVERIFY(text.contains("05-Sep-2007 14:03:09 2147749913 w1 w2"));
        QVERIFY(!text.contains("w120"));
        const QList<PdfWord> ws = pdfWords(pdf);
        double lowest = 0;
        for (const PdfWord& w : ws)
            if (w.text.startsWith('w') && w.text.mid(1).toInt() > 0) lowest = std::max(lowest, w.yMax);
        const PdfWord* date = findWord(ws, "05-Sep-2007");
        // 885 twips is 44.25 points. The lowest description word may not reach further below the
        // row's top than that, with one point of slack.
        QVERIFY(lowest - date->yMin <= 885 / 20.0 * 0.998 + 1);   // within the box's 885 twips
        const PdfWord* source = findWord(ws, "SOURCE");
        const PdfWord* tag = findWord(ws, "LblSave:");
        // The tag starts on the date's line and overlaps the SOURCE heading horizontally.
        QVERIFY(tag && qAbs(tag->yMin - date->yMin) < 1);
        QVERIFY(tag->xMin < source->xMax && tag->xMax > source->xMin);   // under the heading
        QVERIFY(findWord(ws, "TERMINAL")->xMax <= pdfPageWidth(pdf) - 72 + 0.5);
    }

    // Without a test provider the summary opens the real preview window, modally; the user
    // closes it.
    void mediaSummaryOpensPreview() {
        Fixture f;
        TestDialogs dlg;
        ready();
        media("A/1", 1, "a1.jpg");
        QString title;
        QImage shot;
        // The report call blocks in its modal preview, so this timer fires inside that loop. It
        // reads the title, grabs a picture once exposed, and rejects the window so the call
        // returns.
        QTimer::singleShot(0, [&] {
            auto* w = qobject_cast<Report::Preview*>(QApplication::activeModalWidget());
            if (!w) return;
            title = w->windowTitle();
            if (!QTest::qWaitForWindowExposed(w)) return;
            shot = w->grab().toImage();
            w->reject();
        });
        ModReport::ReportDocSummary();
        QCOMPARE(title, QString("Quorvane - Rep_Doc_Summary (DataReport)"));
        // Saves the grab to the review folder for a person to look at.
        shot.save(QV_REVIEW_DIR "/ModReport_preview.png");
        // The title's light blue band, just inside the page's margins.
        bool blue = false;
        // Scans the top third every second pixel for the title band's light blue.
        for (int x = 0; x < shot.width() && !blue; x += 2)
            for (int y = 0; y < shot.height() / 3 && !blue; y += 2) blue = near(shot.pixelColor(x, y), QColor(189, 221, 242));
        QVERIFY(blue);
    }

    // Each layout rendered, its first page as a picture for a look; no ligature glyphs.
    void reviewPictures() {
        Fixture f;
        TestDialogs dlg;
        ready();
        TestReport rep;
        ready();
        document("A/1");
        media("A/1", 1, "scan of the office file.pdf", "01", "First office file", "Filed from the front office", "fine");
        media("A/1", 2, "meeting.mp4", "02", "Meeting", "A long description of the meeting that fills more than one line",
              "note");
        FrmMainData& w = Form<FrmMainData>();
        w.TxtTitle->setText("office files");
        ModReport::ReportDocSummary();
        ModReport::ReportFileSummary("A/1");
        sql("INSERT INTO TabLog (UserId, Name, UserType, LogInDate, LogInTime, LogOutDate, LogOutTime, Wks) "
            "VALUES ('NO01', 'NORA BINTI ALI', 'ADMINISTRATOR', '2007-09-05', '14:03:09', '2007-09-05', '15:00:00', 'OFFICE-1')");
        bindLog(ModReport::Log_Report(), AccessBoxes, sqlRows("SELECT * FROM TabLog"));
        Report::Show(ModReport::Log_Report());
        sql("INSERT INTO TabErrLog (\"date\", \"time\", ErrNo, ErrDesc, SubName, Terminal) "
            "VALUES ('2007-09-05', '14:03:09', 5, 'database is locked: the office file could not be saved', "
            "'LblSave: FrmNew', 'OFFICE-1')");
        bindLog(ModReport::Log_Err_Rep(), ErrorBoxes, sqlRows("SELECT * FROM TabErrLog"));
        Report::Show(ModReport::Log_Err_Rep());
        QCOMPARE(rep.shown.size(), 4);
        const QColor lightBlue(189, 221, 242), grey(192, 192, 192);
        for (const TestReport::Shown& s : rep.shown) {
            // Renders the first page as a picture and saves it under the report's name for review.
            const QImage img = reviewFirstPage(s.pdf, "ModReport_" + s.name);
            QVERIFY(!img.isNull());
            const QString text = pdfText(s.pdf);
            // U+FB00 to U+FB06 are the Latin ligature forms such as fi and ffl. Words like
            // "office" and "Filed" must come out as plain letters.
            for (QChar c : text) QVERIFY2(c.unicode() < 0xFB00 || c.unicode() > 0xFB06, qPrintable(s.name));
            if (s.name == "Rep_Doc_Summary") {
                // `at()` turns twips into pixels at 24 twips a pixel, e.g. 1440 + 200 = 1640 twips
                // gives pixel 68.
                QVERIFY(near(at(img, 1440 + 200, 1440 + 200), lightBlue));                 // the title's band
                QVERIFY(near(at(img, 1440 + 4800, 1440 + 1785 + 3 + 540), grey));          // the headings' band
                QVERIFY(text.contains("Meeting"));
            } else if (s.name == "Rep_File_Summary") {
                QVERIFY(near(at(img, 1440 + 1728 + 200, 1440 + 200), lightBlue));
                QVERIFY(text.contains("OFFICE FILES"));
            } else if (s.name == "Log_Report") {
                // The headings' band of the access log, sampled just inside where the band is
                // placed.
                QVERIFY(near(at(img, 1440 + 1800 * 0.99, 1440 + 1370 * 0.99), grey));     // the headings' band
            } else {
                QVERIFY(text.contains("database is locked"));
            }
        }
    }
};

// `QTEST_MAIN` creates the application object the widgets and preview windows need, then runs
// every private slot.
QTEST_MAIN(ModReportTest)
#include "ModReport_test.moc"
