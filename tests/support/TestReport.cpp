/*
 * Installs itself as the Report provider and records each showing as a Shown: layout name,
 * caption, orientation, Section1 text-box bindings and every row. It optionally renders a PDF into
 * a temporary directory, then runs whileShown. The free helpers call the poppler tools pdftotext,
 * pdfinfo and pdftoppm through run, which fails the test on a timeout or a nonzero exit, and they
 * read the tools' output with regular expressions.
 */
#include "TestReport.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include "platform/report/ReportEngine.h"

TestReport::TestReport() { Report::setProvider(this); }
TestReport::~TestReport() { Report::setProvider(nullptr); }

void TestReport::show(Report::DataReport& r) {
    Shown s;
    s.name = r.name;
    s.caption = r.Caption();
    s.orientation = r.Orientation;
    if (Report::Section* detail = r.Sections(QStringLiteral("Section1")))
        for (const auto& c : detail->controls)
            if (c->isTextBox) s.fields.insert(c->Name, c->DataField);
    // With a reader, all rows from 0 to count are fetched; without one, the DataSource rows are
    // copied.
    if (r.Reader) {
        s.count = r.Reader->count();
        s.rows = r.Reader->rows(0, s.count);
    } else {
        s.rows = r.DataSource;
        s.count = int(s.rows.size());
    }
    if (render) {
        // Files are numbered by showing, so a third showing of layout "Inv" writes "3-Inv.pdf" and
        // repeated showings never overwrite each other.
        s.pdf = dir.filePath(QStringLiteral("%1-%2.pdf").arg(shown.size() + 1).arg(r.name));
        Report::Engine e(r);
        s.pages = e.pageCount();
        const auto err = Report::WritePdf(e, s.pdf, r.Caption());
        // A failed write fails the test, but the showing is still recorded below.
        if (err) QTest::qFail(qPrintable(*err), __FILE__, __LINE__);
    }
    shown << s;
    // whileShown runs after the record is appended, so it can already find this showing in shown.
    if (whileShown) whileShown(r);
}

namespace {
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    // Waits up to 60 seconds; even on failure, whatever the tool wrote to stdout is returned.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        QTest::qFail(qPrintable(program + QStringLiteral(" failed: ") + QString::fromUtf8(p.readAllStandardError())),
                     __FILE__, __LINE__);
    return QString::fromUtf8(p.readAllStandardOutput());
}
}  // namespace

QString pdfText(const QString& pdf, bool layout) {
    QStringList args;
    if (layout) args << QStringLiteral("-layout");
    // "-" makes pdftotext write to stdout instead of to a file.
    return run(QStringLiteral("pdftotext"), args << pdf << QStringLiteral("-"));
}

QList<PdfWord> pdfWords(const QString& pdf) {
    const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    QList<PdfWord> out;
    int page = 0;
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (const QString& line : html.split(QLatin1Char('\n'))) {
        // Each line with a page element moves the counter on, so words get 1-based page numbers.
        if (line.contains(QLatin1String("<page "))) ++page;
        // Only the first word element on a line is read.
        const auto m = word.match(line);
        if (!m.hasMatch()) continue;
        PdfWord w;
        w.page = page;
        w.xMin = m.captured(1).toDouble();
        w.yMin = m.captured(2).toDouble();
        w.xMax = m.captured(3).toDouble();
        w.yMax = m.captured(4).toDouble();
        // Turns back the five XML entities that pdftotext escapes in word text.
        w.text = m.captured(5).replace(QLatin1String("&amp;"), QLatin1String("&"))
                     .replace(QLatin1String("&apos;"), QLatin1String("'"))
                     .replace(QLatin1String("&quot;"), QLatin1String("\""))
                     .replace(QLatin1String("&lt;"), QLatin1String("<"))
                     .replace(QLatin1String("&gt;"), QLatin1String(">"));
        out << w;
    }
    return out;
}

double pdfPageWidth(const QString& pdf) {
    const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    static const QRegularExpression page(QStringLiteral("<page width=\"([\\d.]+)\""));
    const auto m = page.match(html);
    // Only the first page's width is read; 0 when the output has none.
    return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

int pdfPages(const QString& pdf) {
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    const auto m = pages.match(info);
    // 0 when pdfinfo prints no Pages line.
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

QImage reviewFirstPage(const QString& pdf, const QString& name) {
    QDir().mkpath(QStringLiteral(QV_REVIEW_DIR));
    const QString base = QStringLiteral(QV_REVIEW_DIR "/") + name;
    // -singlefile makes pdftoppm write base.png with no page-number suffix, which the QImage load
    // below relies on; only page 1 is rendered, at 60 dpi.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                     QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                     QStringLiteral("-singlefile"), pdf, base});
    return QImage(base + QStringLiteral(".png"));
}
