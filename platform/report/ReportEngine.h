#pragma once
// The report engine: pagination of a layout over its rows, and the one paint routine that the
// preview, printing and PDF share. Coordinates are twips; a layout wider than the page between
// its margins is scaled down to that width.
//
// Pagination: the report header once at the top of page 1, the page header at the top and the
// page footer at the foot of every page, the group header before and the group footer after each
// group, the report footer after the last row; a section that does not fit what is left of a page
// starts the next one, and a section taller than a whole page is cut at the page's foot. Without a
// group level and without a growing detail box a page's rows follow from its number, so a reader
// of a million rows is asked for one page's rows at a time, and page 1 is painted before the
// reader has counted its rows (unless a label prints the number of pages).
#include <QDateTime>
#include <QSizeF>
#include <QTextLayout>
#include <memory>
#include <optional>

#include "platform/report/Report.h"

class QFontMetricsF;
class QPainter;
class QPrinter;

namespace Report {

// "%D": "Wednesday, 5 September 2007"; "%T": "14:03:09".
QString LongDate(const QDate& d);
QString LongTime(const QTime& t);

// A text's advance, exactly when it is short; a long text is measured a piece at a time only
// until it passes limit (what is then returned is more than limit, less than the whole).
double AdvanceUpTo(const QFontMetricsF& fm, const QString& t, double limit);

// A box's text as it is printed: a long one (more than a few thousand characters) keeps no
// more than a few in a row of the characters that take no room (accents over one letter,
// zero-width spaces and other invisible ones), which change nothing printed but the time to lay
// them out. Shorter texts are printed as they are.
QString Printable(const QString& t);

// A box's text laid out in a width as far down as `room` (twips from the box's top): the lines
// that fit, the first always, are the layout's first `lines`; a line below them may follow. The
// lines are those of the whole text laid out, but only as much of it as they need is laid out,
// so fitting takes time in proportion to what the box shows, however long the text.
struct FittedText {
    std::unique_ptr<QTextLayout> layout;
    int lines = 0;
};
FittedText FitText(const QString& text, const QFont& font, const QTextOption& option, double width, double room);

class Engine {
public:
    // Counts the pages (no painting); the date and time printed are the clock's now.
    explicit Engine(DataReport& r);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Waits for the count of a reader that counts in the background (pagesKnown() tells).
    int pageCount() const;
    bool pagesKnown() const;
    // The paper (A4 by the report's orientation) in twips.
    QSizeF paperSize() const;
    // Layout twips to paper twips: 1, or less for a layout wider than the page.
    double scale() const;
    // Paints page n (1-based) with the painter's coordinates in paper twips, origin at the
    // paper's top-left corner. Reads only that page's rows.
    void paintPage(QPainter& p, int page);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Renders every page to a PDF file; the failure's text when the file cannot be written.
std::optional<QString> WritePdf(DataReport& r, const QString& file);
std::optional<QString> WritePdf(Engine& e, const QString& file, const QString& title);
// Prints pages from .. to (1-based, inclusive) on the printer, the full paper.
bool PrintPages(Engine& e, QPrinter& printer, int from, int to);

}  // namespace Report
