#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <QLabel>
#include <QTest>
#include <QTextLayout>
#include <cmath>

#include "TestDialogs.h"
#include "TestReport.h"
#include "platform/system/Clock.h"
#include "platform/system/Twips.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportPreview.h"

using Report::ControlType;
using Report::SectionKind;

namespace {

// A4 between 1440-twip margins is 13958 twips high. With these heights page 1 holds 9 rows of
// 1200 twips below the report and page headers, every later page exactly 10.
constexpr int RH = 600, PH = 1600, PF = 357, RowH = 1200;

Db::Rows makeRows(const QList<QPair<QString, QString>>& values) {
    auto cols = std::make_shared<const QStringList>(QStringList{"grp", "val", "txt"});
    Db::Rows out;
    for (const auto& [g, v] : values) out.emplace_back(cols, QVariantList{g, v, QString()});
    return out;
}

Db::Rows numbered(int n, int groups = 1) {
    QList<QPair<QString, QString>> v;
    for (int i = 1; i <= n; ++i) v << qMakePair(QStringLiteral("G%1").arg((i - 1) * groups / n + 1), QStringLiteral("R%1").arg(i, 3, 10, QLatin1Char('0')));
    return makeRows(v);
}

Report::Control& label(Report::Section& s, const QString& caption, int left, int top, int width, int height = 240) {
    Report::Control& c = s.add(caption.left(6), ControlType::Label, left, top, width, height);
    c.Caption = caption;
    return c;
}

// Every kind of section, one marker word in each; with groups, a group level on "grp".
std::unique_ptr<Report::DataReport> layout(bool groups) {
    auto r = std::make_unique<Report::DataReport>(QStringLiteral("Rep_Test"));
    r->ReportWidth = 9000;
    label(r->addSection("Section4", SectionKind::ReportHeader, RH), "RHEAD", 0, 0, 3000);
    label(r->addSection("Section2", SectionKind::PageHeader, PH), "PHEAD", 0, 0, 3000);
    if (groups) {
        Report::Section& gh = r->addSection("Section6", SectionKind::GroupHeader, 300);
        label(gh, "GHEAD", 0, 0, 1500);
        gh.add("TxtGrp", ControlType::TextBox, 1500, 0, 1500, 240).DataField = "grp";
        r->GroupBy = "grp";
    }
    Report::Section& det = r->addSection("Section1", SectionKind::Detail, RowH);
    det.add("TxtVal", ControlType::TextBox, 0, 0, 1500, 240).DataField = "val";
    if (groups) label(r->addSection("Section7", SectionKind::GroupFooter, 300), "GFOOT", 0, 0, 1500);
    Report::Section& pf = r->addSection("Section3", SectionKind::PageFooter, PF);
    label(pf, "Page %p of %P", 0, 0, 9000).Alignment = Qt::AlignRight;
    label(r->addSection("Section5", SectionKind::ReportFooter, 300), "RFOOT", 0, 0, 1500);
    return r;
}

// The pages (1-based) each word is printed on.
QMultiMap<QString, int> pagesOfWords(const QString& pdf) {
    QMultiMap<QString, int> out;
    for (const PdfWord& w : pdfWords(pdf)) out.insert(w.text, w.page);
    return out;
}

QString renderPdf(Report::DataReport& r, const QTemporaryDir& dir, const QString& name = "out.pdf") {
    const QString file = dir.filePath(name);
    const auto err = Report::WritePdf(r, file);
    if (err) qWarning() << *err;
    return file;
}

// A reader over rows in memory that remembers what it was asked for.
class CountingReader final : public Report::RowReader {
public:
    explicit CountingReader(Db::Rows r) : all(std::move(r)) {}
    Db::Rows all;
    QList<QPair<int, int>> asked;
    int count() override { return int(all.size()); }
    Db::Rows rows(int first, int n) override {
        asked << qMakePair(first, n);
        Db::Rows out;
        for (int i = first; i < first + n && i < int(all.size()); ++i) out.push_back(all[size_t(i)]);
        return out;
    }
};

// A reader that counts its rows in the background: counted() says no until count() is called
// (as if the count then arrived) or the test says it has.
class LateCountReader final : public Report::RowReader {
public:
    explicit LateCountReader(Db::Rows r) : all(std::move(r)) {}
    Db::Rows all;
    bool done = false;
    int counts = 0;   // calls of count(): each would have waited
    QList<QPair<int, int>> asked;
    int count() override {
        ++counts;
        done = true;
        return int(all.size());
    }
    bool counted() override { return done; }
    Db::Rows rows(int first, int n) override {
        asked << qMakePair(first, n);
        Db::Rows out;
        for (int i = first; i < first + n && i < int(all.size()); ++i) out.push_back(all[size_t(i)]);
        return out;
    }
};

QImage paintedPage(Report::Engine& e, int page) {
    QImage img(400, 560, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.scale(img.width() / e.paperSize().width(), img.height() / e.paperSize().height());
    e.paintPage(p, page);
    return img;
}

}  // namespace

class ReportTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
private slots:
    void cleanup() { Clock::ClearFixed(); }

    // Headers and footers where they belong, and every row exactly once on its page.
    void pagination_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("groups");
        QTest::addColumn<bool>("reader");
        QTest::addColumn<QList<int>>("rowsPerPage");   // rows printed on each page
        QTest::addColumn<int>("footerPage");           // the page of the report footer
        QTest::newRow("one page") << 5 << 0 << false << QList<int>{5} << 1;
        QTest::newRow("no rows") << 0 << 0 << false << QList<int>{0} << 1;
        QTest::newRow("page 2 exactly full") << 19 << 0 << false << QList<int>{9, 10, 0} << 3;
        QTest::newRow("one row over") << 20 << 0 << false << QList<int>{9, 10, 1} << 3;
        QTest::newRow("one row over, by reader") << 20 << 0 << true << QList<int>{9, 10, 1} << 3;
        // Group header (300) leaves 9 rows on page 1; the footer follows row 25 on page 3.
        QTest::newRow("group spanning pages") << 25 << 1 << false << QList<int>{9, 10, 6} << 3;
        QTest::newRow("group spanning pages, by reader") << 25 << 1 << true << QList<int>{9, 10, 6} << 3;
        QTest::newRow("three groups") << 12 << 3 << false << QList<int>{8, 4} << 2;
    }
    void pagination() {
        QFETCH(int, rows);
        QFETCH(int, groups);
        QFETCH(bool, reader);
        QFETCH(QList<int>, rowsPerPage);
        QFETCH(int, footerPage);
        auto r = layout(groups > 0);
        Db::Rows data = numbered(rows, std::max(1, groups));
        if (reader) r->Reader = std::make_shared<CountingReader>(data);
        else r->DataSource = data;
        const QString pdf = renderPdf(*r, dir);
        const int pages = int(rowsPerPage.size());
        QCOMPARE(pdfPages(pdf), pages);
        QCOMPARE(Report::Engine(*r).pageCount(), pages);

        const auto at = pagesOfWords(pdf);
        QCOMPARE(at.values("RHEAD"), QList<int>{1});
        QCOMPARE(at.values("RFOOT"), QList<int>{footerPage});
        QList<int> every;
        for (int p = 1; p <= pages; ++p) every << p;
        QList<int> heads = at.values("PHEAD");
        std::sort(heads.begin(), heads.end());
        QCOMPARE(heads, every);
        int row = 1;
        for (int p = 1; p <= pages; ++p)
            for (int k = 0; k < rowsPerPage[p - 1]; ++k, ++row)
                QCOMPARE(at.values(QStringLiteral("R%1").arg(row, 3, 10, QLatin1Char('0'))), QList<int>{p});
        QCOMPARE(row - 1, rows);
        if (groups > 0) {
            QCOMPARE(at.values("GHEAD").size(), groups);
            QCOMPARE(at.values("GFOOT").size(), groups);
            QCOMPARE(at.values("G1"), QList<int>{1});
        }
    }

    // Group header before and footer after each group, in the text's order.
    void groupOrder() {
        auto r = layout(true);
        r->DataSource = numbered(6, 2);
        const QString text = pdfText(renderPdf(*r, dir), false).simplified();
        QVERIFY2(text.contains("GHEAD G1 R001 R002 R003 GFOOT GHEAD G2 R004 R005 R006 GFOOT RFOOT"), qPrintable(text));
    }

    // "Page p of P" at the right of every page; the date and time from the clock.
    void placeholders() {
        Clock::SetFixed(QDateTime(QDate(2007, 9, 5), QTime(14, 3, 9)));
        auto r = layout(false);
        r->DataSource = numbered(25);
        label(*r->Sections("Section4"), "%D", 3000, 0, 3000);
        label(*r->Sections("Section4"), "%T", 6000, 0, 3000);
        const QString pdf = renderPdf(*r, dir);
        const QString text = pdfText(pdf);
        QVERIFY(text.contains("Wednesday, 5 September 2007"));
        // The longest date, in a box one line high and narrower than it, prints whole.
        Clock::SetFixed(QDateTime(QDate(2007, 9, 26), QTime(14, 3, 9)));
        label(*r->Sections("Section4"), "%D", 0, 300, 2691);
        QVERIFY(pdfText(renderPdf(*r, dir, "date.pdf")).contains("Wednesday, 26 September 2007"));
        Clock::SetFixed(QDateTime(QDate(2007, 9, 5), QTime(14, 3, 9)));
        QVERIFY(text.contains("14:03:09"));
        const QStringList pages = text.split('\f', Qt::SkipEmptyParts);
        QCOMPARE(pages.size(), 3);
        for (int p = 1; p <= 3; ++p) QVERIFY2(pages[p - 1].contains(QStringLiteral("Page %1 of 3").arg(p)), qPrintable(pages[p - 1]));
        // Each page's footer ends at the right margin (72 pt in from the paper's edge).
        const double right = pdfPageWidth(pdf) - 72;
        QMap<int, PdfWord> last;
        for (const PdfWord& w : pdfWords(pdf))
            if (w.yMin > 700 && (!last.contains(w.page) || w.xMax > last[w.page].xMax)) last[w.page] = w;
        QCOMPARE(last.size(), 3);
        for (const PdfWord& w : last) {
            QCOMPARE(w.text, QString("3"));
            QVERIFY2(w.xMax > right - 6 && w.xMax <= right + 0.5, qPrintable(QString::number(w.xMax)));
        }
    }

    // A growing box prints all its text and moves what lies below it; any other box is cut,
    // after its first line even when it is lower than one.
    void growAndCut_data() {
        QTest::addColumn<bool>("grows");
        QTest::addColumn<int>("height");
        QTest::newRow("growing") << true << 240;
        QTest::newRow("fixed") << false << 240;
        QTest::newRow("fixed, lower than a line") << false << 100;
    }
    void growAndCut() {
        QFETCH(bool, grows);
        QFETCH(int, height);
        const QString longText = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda omicron "
                                 "sigma tau upsilon finalword";
        auto cols = std::make_shared<const QStringList>(QStringList{"grp", "val", "txt"});
        auto r = layout(false);
        Report::Section& det = *r->Sections("Section1");
        Report::Control& box = det.add("TxtLong", ControlType::TextBox, 2000, 0, 1500, height);
        box.DataField = "txt";
        box.CanGrow = grows;
        label(det, "BELOW", 2000, 300, 1500);
        r->DataSource = {Db::Row(cols, {"G1", "R001", longText}), Db::Row(cols, {"G1", "R002", "short"})};
        const QString pdf = renderPdf(*r, dir, QStringLiteral("grow%1%2.pdf").arg(grows).arg(height));
        const QList<PdfWord> words = pdfWords(pdf);
        auto find = [&](const QString& t, int nth = 0) -> const PdfWord* {
            for (const PdfWord& w : words)
                if (w.text == t && nth-- == 0) return &w;
            return nullptr;
        };
        QVERIFY(find("alpha"));
        if (grows) {
            const PdfWord* last = find("finalword");
            QVERIFY(last);
            QVERIFY(last->yMin > find("alpha")->yMax);   // wrapped onto later lines
            const PdfWord* below = find("BELOW");
            QVERIFY2(below->yMin > last->yMax, "the label below moved down under the grown box");
            // The next row starts lower than the section's own height would put it.
            const double rowGap = find("R002")->yMin - find("R001")->yMin;
            QVERIFY(rowGap > RowH / 20.0 + 5);
        } else {
            QVERIFY(!find("finalword"));
            QVERIFY(!find("epsilon"));
            QVERIFY(qAbs(find("R002")->yMin - find("R001")->yMin - RowH / 20.0) < 0.5);
        }
    }

    // A box shows the same lines of a text of a million characters, one word or many, as a
    // layout of the whole text would: the reference lays out all of a beginning of the text (as
    // a short text always was) and keeps the lines that fit and end inside that beginning.
    void longTextFits_data() {
        QTest::addColumn<bool>("oneWord");
        QTest::addColumn<double>("room");
        QTest::addColumn<double>("width");
        QTest::newRow("one word, fixed box") << true << 720.0 << 1500.0;
        QTest::newRow("one word, growing box") << true << 14000.0 << 1500.0;
        QTest::newRow("one word, growing wide box") << true << 14000.0 << 9000.0;
        QTest::newRow("100,000 words, fixed box") << false << 720.0 << 1500.0;
        QTest::newRow("100,000 words, growing box") << false << 14000.0 << 1500.0;
        QTest::newRow("100,000 words, growing wide box") << false << 14000.0 << 9000.0;
    }
    void longTextFits() {
        QFETCH(bool, oneWord);
        QFETCH(double, room);
        QFETCH(double, width);
        QString text;
        if (oneWord) {
            for (int i = 0; text.size() < 1000000; ++i) text += QStringLiteral("abcdefghij%1").arg(i % 10);
            text.truncate(1000000);
        } else {
            for (int i = 0; i < 100000; ++i) text += QStringLiteral("w%1 ").arg(i * 7919 % 100003);
        }
        QFont font = DesignFont("Arial", 8);
        font.setStyleStrategy(QFont::PreferNoShaping);
        font.setPixelSize(160);
        QTextOption option(Qt::AlignLeft);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        auto lineTexts = [](const QTextLayout& tl, int n) {
            QStringList out;
            for (int i = 0; i < n; ++i) out << tl.text().mid(tl.lineAt(i).textStart(), tl.lineAt(i).textLength());
            return out;
        };
        // The reference: a beginning long enough for more lines than the room holds, laid out whole.
        const qsizetype shortLength = 12000;
        QTextLayout whole(text.left(shortLength), font);
        whole.setTextOption(option);
        whole.beginLayout();
        int fits = 0;
        double y = 0;
        for (QTextLine line = whole.createLine(); line.isValid(); line = whole.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
            if (fits == 0 || line.y() + line.height() <= room + 0.5) ++fits;
        }
        whole.endLayout();
        QVERIFY2(fits < whole.lineCount(), "the reference's beginning is too short for the room");
        const QStringList want = lineTexts(whole, fits);

        const Report::FittedText got = Report::FitText(text, font, option, width, room);
        QCOMPARE(lineTexts(*got.layout, got.lines), want);
        QVERIFY(got.lines > (room > 1000 ? 40 : 2));
        // Measuring stops once a text is known to be wider than asked.
        const QFontMetricsF fm(font);
        QVERIFY(Report::AdvanceUpTo(fm, text, width) > width);
        QCOMPARE(Report::AdvanceUpTo(fm, text.left(200), 1e9), fm.horizontalAdvance(text.left(200)));
    }

    // A long text keeps a few of each run of characters that take no room, and every other
    // character; a short text is printed as it is.
    void printable_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString words = QString("word ").repeated(1000);
        const QChar accent(0x0301), zeroWidth(0x200B), control(0x01);
        const QString accented = QString(QString("e") + accent).repeated(3000);
        QTest::newRow("short, accents over one letter") << "a" + QString(40, accent) << "a" + QString(40, accent);
        QTest::newRow("long, no runs") << words << words;
        QTest::newRow("long, letters each with an accent") << accented << accented;
        QTest::newRow("long, accents over one letter")
            << words + "a" + QString(5000, accent) + "b" << words + "a" + QString(16, accent) + "b";
        QTest::newRow("long, zero-width spaces, twice")
            << QString(5000, zeroWidth) + words + QString(17, zeroWidth) << QString(16, zeroWidth) + words + QString(16, zeroWidth);
        QTest::newRow("long, control characters but not line ends")
            << words + QString(100, control) + QString(100, '\n') << words + QString(16, control) + QString(100, '\n');
    }
    void printable() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(Report::Printable(text), expected);
    }

    // One word of characters wider than Latin-1 ones in a narrow growing box: CJK and Arabic
    // (drawn by whatever font has them, or as boxes): its lines stay inside the box and none of
    // it is lost. A word of marks that the shaper sets each on a dotted circle of its own, wider
    // than the report font's widest glyph, a little wider than the box (although too few
    // characters for a word of Latin-1 ones to be wider than it), is measured and condensed to
    // the box's width: one line, inside the box.
    void wideCharactersStayInTheirBox_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("aLittleWider");
        const QChar mark(0x0BCA);   // Tamil vowel sign O, without a letter to sit on
        QTest::newRow("marks, a little wider than the box") << QString(8, mark) << true;
        QTest::newRow("CJK, long") << QString::fromUtf8("\u6F22\u5B57").repeated(150) << false;
        QTest::newRow("Arabic, long") << QString::fromUtf8("\u0643\u062A\u0627\u0628").repeated(80) << false;
    }
    void wideCharactersStayInTheirBox() {
        QFETCH(QString, word);
        QFETCH(bool, aLittleWider);
        Report::DataReport r(QStringLiteral("Rep_Wide"));
        r.ReportWidth = 9000;
        Report::Section& det = r.addSection("Section1", SectionKind::Detail, 300);
        Report::Control& box = det.add("TxtWide", ControlType::TextBox, 2000, 0, 1500, 240);
        box.DataField = "txt";
        box.CanGrow = true;
        // The font the engine prints the box in.
        QFont font = DesignFont("Verdana", box.FontSize);
        font.setStyleStrategy(QFont::PreferNoShaping);
        font.setPixelSize(int(std::lround(box.FontSize * 20)));
        const QFontMetricsF fm(font);
        const double advance = fm.horizontalAdvance(word);
        if (aLittleWider) {
            // As many Latin-1 characters could not be wider than the box; these are, by little
            // enough to be condensed.
            box.Width = int(std::ceil(word.size() * fm.maxWidth() * 1.01)) + 2;
            QVERIFY2(advance > box.Width, qPrintable(QString("%1 > %2").arg(advance).arg(box.Width)));
            QVERIFY(box.Width / (advance * 1.01 + 1) >= 0.6);
        } else {
            QVERIFY(advance > box.Width / 0.6);
        }
        auto cols = std::make_shared<const QStringList>(QStringList{"txt"});
        r.DataSource = {Db::Row(cols, {word})};
        Report::Engine e(r);
        QCOMPARE(e.pageCount(), 1);
        QImage page(1191, 1684, QImage::Format_RGB32);   // 10 twips a pixel
        page.fill(Qt::white);
        {
            QPainter p(&page);
            p.scale(page.width() / e.paperSize().width(), page.height() / e.paperSize().height());
            e.paintPage(p, 1);
        }
        QRect ink;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (page.pixel(x, y) != qRgb(255, 255, 255)) ink |= QRect(x, y, 1, 1);
        QVERIFY(!ink.isEmpty());
        const double perPixel = e.paperSize().width() / page.width();
        const double left = (r.Margin + box.Left) / perPixel, right = (r.Margin + box.Left + box.Width) / perPixel;
        QVERIFY2(ink.left() >= left - 1 && ink.right() <= right + 1,
                 qPrintable(QString("ink %1..%2, box %3..%4").arg(ink.left()).arg(ink.right()).arg(left).arg(right)));
        const double lineHeight = fm.height() / perPixel;
        if (aLittleWider) {
            QVERIFY2(ink.height() <= 1.5 * lineHeight, "the word was broken, not condensed");
            return;
        }
        // Condensed as far as it goes and laid out in lines of that width: every line inside
        // it, and every character in one of them.
        const double width = box.Width / 0.6;
        QTextOption option(Qt::AlignLeft);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        const Report::FittedText fitted = Report::FitText(word, font, option, width, 1e9);
        QString joined;
        for (int i = 0; i < fitted.lines; ++i) {
            const QTextLine line = fitted.layout->lineAt(i);
            QVERIFY(line.naturalTextWidth() <= width + 0.5);
            joined += word.mid(line.textStart(), line.textLength());
        }
        QCOMPARE(joined, word);
        QVERIFY(fitted.lines >= 2);
        // The box grew to show them all.
        QVERIFY2(ink.height() >= (fitted.lines - 1) * lineHeight,
                 qPrintable(QString("%1 px for %2 lines of %3").arg(ink.height()).arg(fitted.lines).arg(lineHeight)));
    }

    // The same texts through a report, in a box that grows and one that does not: the page
    // shows the text's beginning, and the report ends.
    void longTextInReport() {
        QString word;
        for (int i = 0; word.size() < 1000000; ++i) word += QStringLiteral("abcdefghij%1").arg(i % 10);
        auto cols = std::make_shared<const QStringList>(QStringList{"grp", "val", "txt"});
        for (bool grows : {true, false}) {
            auto r = layout(false);
            Report::Section& det = *r->Sections("Section1");
            Report::Control& box = det.add("TxtLong", ControlType::TextBox, 2000, 0, 1500, 720);
            box.DataField = "txt";
            box.CanGrow = grows;
            r->DataSource = {Db::Row(cols, {"G1", "R001", word}), Db::Row(cols, {"G1", "R002", "short"})};
            const QString text = pdfText(renderPdf(*r, dir, grows ? "longgrow.pdf" : "longcut.pdf"), false);
            QVERIFY(text.contains("abcdefghij0"));
            QVERIFY(text.contains("R002"));
        }
    }

    // A section taller than the page body is cut at the page's foot, and the report ends.
    void sectionTallerThanPage() {
        auto r = layout(false);
        Report::Section& det = *r->Sections("Section1");
        det.Height = 30000;
        QStringList lines;
        for (int i = 1; i <= 400; ++i) lines << QStringLiteral("line%1").arg(i);
        Report::Control& box = det.add("TxtLong", ControlType::TextBox, 2000, 0, 1500, 29000);
        box.DataField = "txt";
        auto cols = std::make_shared<const QStringList>(QStringList{"grp", "val", "txt"});
        r->DataSource = {Db::Row(cols, {"G1", "R001", lines.join('\n')}), Db::Row(cols, {"G1", "R002", "x"})};
        const QString pdf = renderPdf(*r, dir);
        QCOMPARE(pdfPages(pdf), 3);   // a row per page, then the report footer
        const QString text = pdfText(pdf, false);
        QVERIFY(text.contains("line1\n") && text.contains("R002"));
        QVERIFY(!text.contains("line400"));
        // The same with a growing box: still cut, still ends.
        box.CanGrow = true;
        QVERIFY(Report::Engine(*r).pageCount() >= 2);
    }

    // Without a growing box, a page's rows are read by its number, one range per page.
    void readerReadsOnlyThePage() {
        auto r = layout(false);
        auto reader = std::make_shared<CountingReader>(numbered(100));
        r->Reader = reader;
        Report::Engine e(*r);
        QCOMPARE(e.pageCount(), 11);
        QImage img(100, 100, QImage::Format_RGB32);
        QPainter p(&img);
        p.scale(100 / e.paperSize().width(), 100 / e.paperSize().height());
        reader->asked.clear();
        e.paintPage(p, 5);
        QCOMPARE(reader->asked, (QList<QPair<int, int>>{{9 + 3 * 10, 10}}));
    }

    // A reader still counting: the preview paints page 1 from one row more than it holds, without
    // waiting for the count, and looks the same as with the count; "of N" shows once counted (at
    // once when page 1 held the last row); a page typed meanwhile waits for the count and is held
    // to the last page. A layout printing the number of pages counts before its first page.
    void firstPageBeforeTheCount_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("pageCountPrinted");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("endsOnPage1");
        QTest::newRow("many pages") << 100 << false << 11 << false;
        QTest::newRow("page 1 full") << 9 << false << 1 << true;
        QTest::newRow("one page") << 5 << false << 1 << true;
        QTest::newRow("no rows") << 0 << false << 1 << true;
        QTest::newRow("number of pages printed") << 100 << true << 11 << false;
    }
    void firstPageBeforeTheCount() {
        QFETCH(int, rows);
        QFETCH(bool, pageCountPrinted);
        QFETCH(int, pages);
        QFETCH(bool, endsOnPage1);
        auto r = layout(false);
        if (!pageCountPrinted) r->Sections("Section3")->Controls("Page %")->Caption = "Page %p";
        auto reference = layout(false);
        reference->Sections("Section3")->Controls("Page %")->Caption = r->Sections("Section3")->Controls("Page %")->Caption;
        reference->Reader = std::make_shared<CountingReader>(numbered(rows));
        Report::Engine counted(*reference);
        auto reader = std::make_shared<LateCountReader>(numbered(rows));
        r->Reader = reader;

        Report::Preview w(*r);
        QCOMPARE(reader->counts, pageCountPrinted ? 1 : 0);
        QCOMPARE(w.LblPages->text().isEmpty(), !pageCountPrinted);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.grab();
        QVERIFY(!w.paintedPages().isEmpty());
        for (int p : w.paintedPages()) QCOMPARE(p, 1);
        if (pageCountPrinted) return;
        QCOMPARE(reader->asked.value(0), qMakePair(0, 10));
        QCOMPARE(paintedPage(w.engine(), 1), paintedPage(counted, 1));
        QCOMPARE(w.engine().pagesKnown(), endsOnPage1);
        if (endsOnPage1) {
            QTRY_COMPARE(w.LblPages->text(), QString("of %1").arg(pages));
            QCOMPARE(reader->counts, 0);
            return;
        }
        QCOMPARE(reader->counts, 0);
        QVERIFY(w.LblPages->text().isEmpty());
        w.TxtPage->setValue(pages + 40);   // typed before the count: waits for it
        QCOMPARE(reader->counts, 1);
        QCOMPARE(w.page(), pages);
        QCOMPARE(w.TxtPage->value(), pages);
        QCOMPARE(w.TxtPage->maximum(), pages);
        QCOMPARE(w.LblPages->text(), QString("of %1").arg(pages));
        QCOMPARE(w.engine().pageCount(), counted.pageCount());
        QCOMPARE(paintedPage(w.engine(), pages), paintedPage(counted, pages));
    }

    // "of N" shows when the count arrives, with no action of the user's.
    void pageCountShowsWhenCounted() {
        auto r = layout(false);
        r->Sections("Section3")->Controls("Page %")->Caption = "Page %p";
        auto reader = std::make_shared<LateCountReader>(numbered(100));
        r->Reader = reader;
        Report::Preview w(*r);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(50);
        QVERIFY(w.LblPages->text().isEmpty());
        reader->done = true;
        QTRY_COMPARE(w.LblPages->text(), QString("of 11"));
        QCOMPARE(w.TxtPage->maximum(), 11);
        QCOMPARE(w.page(), 1);
    }

    // A layout wider than the page between its margins is scaled to that width.
    void wideLayoutScaled() {
        auto r = layout(false);
        r->ReportWidth = 18052;   // twice the body width of A4
        label(*r->Sections("Section4"), "EDGE", 16552, 0, 1500).Alignment = Qt::AlignRight;
        Report::Engine e(*r);
        QVERIFY(qAbs(e.scale() - 0.5) < 0.001);
        const QString pdf = renderPdf(*r, dir);
        int seen = 0;
        for (const PdfWord& w : pdfWords(pdf))
            if (w.text == "EDGE") {
                QVERIFY(w.xMax <= pdfPageWidth(pdf) - 72 + 0.5);
                QVERIFY(w.xMax > pdfPageWidth(pdf) - 72 - 10);
                ++seen;
            }
        QCOMPARE(seen, 1);
    }

    // The preview: its title, the PDF's page count, and only the pages in view painted.
    void preview() {
        auto r = layout(false);
        r->DataSource = numbered(25);
        Report::Control& band = r->Sections("Section2")->add("Band", ControlType::Shape, 0, 600, 9000, 600);
        band.BackColor = QColor(0, 128, 0);
        Report::Preview w(*r);
        QCOMPARE(w.windowTitle(), QString("Quorvane - Rep_Test (DataReport)"));
        QCOMPARE(w.engine().pageCount(), pdfPages(renderPdf(*r, dir)));
        QVERIFY(w.engine().paperSize().height() > w.engine().paperSize().width());   // A4 portrait
        w.TxtPage->setValue(3);
        QCOMPARE(w.page(), 3);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QImage shot = w.grab().toImage();
        QVERIFY(!w.paintedPages().isEmpty());
        for (int p : w.paintedPages()) QCOMPARE(p, 3);
        shot.save(QV_REVIEW_DIR "/Report_preview.png");
        // The green band of the page header, 1440 + 900 twips from the paper's top-left corner.
        QWidget* paper = w.findChild<QScrollArea*>("PageArea")->widget();
        const QPoint at = paper->mapTo(&w, QPoint((1440 + 3000) / 15, (1440 + 900) / 15));
        QCOMPARE(shot.pixelColor(at), QColor(0, 128, 0));
        w.BtnNext->click();
        QCOMPARE(w.TxtPage->value(), 3);   // already the last page
        w.BtnFirst->click();
        QCOMPARE(w.page(), 1);
    }

    // Printing a range prints those pages only, on the full paper.
    void printRange() {
        auto r = layout(false);
        r->DataSource = numbered(25);
        Report::Engine e(*r);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString file = dir.filePath("printed.pdf");
        printer.setOutputFileName(file);
        QVERIFY(Report::PrintPages(e, printer, 2, 3));
        QCOMPARE(pdfPages(file), 2);
        const auto at = pagesOfWords(file);
        QCOMPARE(at.values("R010"), QList<int>{1});
        QCOMPARE(at.values("RFOOT"), QList<int>{2});
        QVERIFY(!at.contains("RHEAD") && !at.contains("R009"));
        QVERIFY(pdfText(file).contains("Page 2 of 3"));
    }

    // Enter or Tab in the page box shows the page typed and does nothing else: no button of the
    // preview is a default button, so no print dialog opens. "Print" still prints through its
    // dialog.
    void previewPageBoxKeys() {
        TestDialogs dlg;
        auto r = layout(false);
        r->DataSource = numbered(25);
        Report::Preview w(*r);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (QPushButton* b : w.findChildren<QPushButton*>()) {
            QVERIFY2(!b->isDefault() && !b->autoDefault(), qPrintable(b->objectName()));
        }
        w.activateWindow();
        w.TxtPage->setFocus();
        QTest::keyClick(w.TxtPage, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w.TxtPage, "2");
        QTest::keyClick(w.TxtPage, Qt::Key_Return);
        QCOMPARE(w.page(), 2);
        QTest::keyClick(w.TxtPage, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w.TxtPage, "3");
        QTest::keyClick(w.TxtPage, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(w.page(), 3);
        QTest::keyClick(w.TxtPage, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w.TxtPage, "1");
        QTest::keyClick(w.TxtPage, Qt::Key_Tab);
        QCOMPARE(w.page(), 1);
        QVERIFY(w.isVisible());
        QVERIFY(dlg.shown.isEmpty());

        const QString file = dir.filePath("printed-from-preview.pdf");
        dlg.answerPrint(file);
        w.BtnPrint->click();
        QCOMPARE(dlg.shown.size(), 1);
        QCOMPARE(dlg.shown[0].kind, QString("print"));
        QCOMPARE(pdfPages(file), 3);
    }

    // "Export PDF" writes the pages to the file picked.
    void previewExportsPdf() {
        TestDialogs dlg;
        auto r = layout(false);
        r->DataSource = numbered(12);
        Report::Preview w(*r);
        const QString file = dir.filePath("export.pdf");
        dlg.answerSave(file);
        w.BtnPdf->click();
        QCOMPARE(pdfPages(file), 2);
        QVERIFY(pdfText(file).contains("R012"));
    }
};

QTEST_MAIN(ReportTest)
#include "Report_test.moc"
