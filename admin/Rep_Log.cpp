// The layouts of the access log and the error log: a title, column headings on every page, one
// detail line per row in the order the rows come, the time and date printed at each page's foot.
// No detail box grows: what does not fit its place is cut.
#include "admin/ModReport.h"
#include "admin/RepLayout.h"
#include "core/Conv.h"

namespace ModReport {

using Report::SectionKind;
using namespace RepLayout;

namespace {

// The access log uses this font throughout. The error log uses Verdana for its headings and
// details but keeps this font for its title (titleFont) and its page footer (footer).
const QString Lucida = QStringLiteral("Lucida Sans Unicode");

// Stored dates print "05-Sep-2007", times "14:03:09"; anything else as it is.
QString dateText(const QVariant& v) {
    // Set as the Format of the date boxes, so each bound value passes through here before it
    // prints. A value Conv cannot read as a date, such as an empty one, prints as its own text.
    const QDate d = Conv::DateFromDb(v);
    return d.isValid() ? Conv::DateText(d, Conv::DateForm::DdMmmYyyy) : v.toString();
}
QString timeText(const QVariant& v) {
    const QTime t = Conv::TimeFromDb(v);
    return t.isValid() ? Conv::TimeText(t) : v.toString();
}

// Shared by both log titles, so the two reports keep the same title style.
void titleFont(Report::Control& c) {
    c.FontName = Lucida;
    c.FontSize = 14.25;
    c.FontBold = true;
}

// The detail boxes, each bound by the log view to the column it is named after.
Report::Control& detail(Report::Section& s, const char* name, int left, int top, int width, int height,
                        const QString& font) {
    // Built through box with its defaults: left-aligned and CanGrow false, which is why a long
    // value is cut to this height.
    Report::Control& c = box(s, name, left, top, width, height);
    c.FontName = font;
    return c;
}

// The time label goes at labelTop and the date label 270 twips lower. For example, the error log
// passes 264, so the date runs from 534 to 774, exactly filling its 774-high footer.
void footer(Report::DataReport& r, int height, const char* line, int lineTop, int lineWidth, int labelTop) {
    Report::Section& pf = r.addSection("Section3", SectionKind::PageFooter, height);
    rule(pf, line, 0, lineTop, lineWidth);
    label(pf, "Label9", QStringLiteral("%T"), 15, labelTop, 1440, 240).FontName = Lucida;
    label(pf, "Label19", QStringLiteral("%D"), 15, labelTop + 270, 2835, 240).FontName = Lucida;
}

// One column heading: the label's name, its caption, and its left edge and width in twips.
struct Heading {
    const char* name;
    const char* text;
    int left, width;
};

// The column headings of the page header, one row of labels 240 twips high.
void headings(Report::Section& ph, int top, const QString& font, const std::vector<Heading>& list) {
    // Every heading in the row shares the same top and a height of 240.
    for (const Heading& h : list) label(ph, h.name, QLatin1String(h.text), h.left, top, h.width, 240).FontName = font;
}

std::unique_ptr<Report::DataReport> accessLog() {
    auto r = std::make_unique<Report::DataReport>(QStringLiteral("Log_Report"));
    r->ReportWidth = 9105;
    Report::Section& rh = r->addSection("Section4", SectionKind::ReportHeader, 1200);
    titleFont(label(rh, "Label7", QStringLiteral("SYSTEMS ACCESS LOG REPORT"), 0, 6, 9090, 399, Qt::AlignHCenter));
    Report::Section& ph = r->addSection("Section2", SectionKind::PageHeader, 360);
    // The headings at top 45 end at 285 (45 + 240), inside this band from 0 to 345.
    shape(ph, "Shape1", 0, 0, 9090, 345, QColor(192, 192, 192)).BorderColor = QColor(224, 224, 224);
    headings(ph, 45, Lucida,
             {{"Label1", "USER ID", 150, 1290}, {"Label2", "NAME", 2163, 1290}, {"Label3", "USER TYPE", 4173, 1605},
              {"Label4", "ENTER", 5853, 720}, {"Label5", "EXIT", 6969, 855}, {"Label6", "TERMINAL", 8064, 990}});
    Report::Section& det = r->addSection("Section1", SectionKind::Detail, 660);
    detail(det, "txtUserId", 144, 144, 1956, 384, Lucida);
    detail(det, "txtName", 2160, 144, 1923, 501, Lucida);
    detail(det, "txtUserType", 4194, 144, 1566, 381, Lucida);
    // Each stamp takes two lines in one column: the date at about 144 and the time at about 360.
    // Both the log-in and log-out columns follow this pattern, with slightly different offsets.
    detail(det, "txtLogInDate", 5760, 144, 1155, 231, Lucida).Format = dateText;
    detail(det, "txtLogInTime", 5757, 360, 1155, 240, Lucida).Format = timeText;
    detail(det, "txtLogOutDate", 6909, 150, 1155, 225, Lucida).Format = dateText;
    detail(det, "txtLogOutTime", 6918, 390, 1155, 225, Lucida).Format = timeText;
    detail(det, "txtWks", 8064, 144, 1008, 240, Lucida);
    // The rule spans the full 9105-twip report width; the time label sits at 120 and the date
    // label at 390.
    footer(*r, 780, "Line1", 60, 9105, 120);
    r->addSection("Section5", SectionKind::ReportFooter, 60);
    return r;
}

std::unique_ptr<Report::DataReport> errorLog() {
    auto r = std::make_unique<Report::DataReport>(QStringLiteral("Log_Err_Rep"));
    r->ReportWidth = 9045;
    Report::Section& rh = r->addSection("Section4", SectionKind::ReportHeader, 1470);
    titleFont(label(rh, "Label7", QStringLiteral("ERROR LOG REPORT "), 0, 0, 9045, 450, Qt::AlignHCenter));
    Report::Section& ph = r->addSection("Section2", SectionKind::PageHeader, 540);
    // The headings at 210 (ending at 450) sit between this rule at 30 and Line1 at 495.
    rule(ph, "Line2", 15, 30, 9030);
    const QString verdana = QStringLiteral("Verdana");
    headings(ph, 210, verdana,
             {{"Label1", "DATE", 6, 858}, {"Label2", "TIME", 1011, 858}, {"Label3", "ERROR NO", 1722, 1020},
              {"Label4", "ERROR DESCRIPTION", 3540, 2019}, {"Label5", "SOURCE", 6681, 855}, {"Label6", "TERMINAL", 8124, 915}});
    rule(ph, "Line1", 0, 495, 9030);
    Report::Section& det = r->addSection("Section1", SectionKind::Detail, 990);
    detail(det, "txtDate", 6, 75, 861, 240, verdana).Format = dateText;
    detail(det, "txtTime", 1002, 75, 876, 240, verdana).Format = timeText;
    detail(det, "txtErrNo", 1875, 75, 711, 240, verdana);
    // The description box is 885 high, ending at 960 inside the 990 detail band, which leaves it
    // room for several lines. The source box gets 573.
    detail(det, "txtErrDesc", 2730, 75, 3315, 885, verdana);
    detail(det, "txtSubName", 6192, 75, 1893, 573, verdana);
    detail(det, "txtTerminal", 8268, 75, 741, 240, verdana);
    footer(*r, 774, "Line3", 240, 8955, 264);
    r->addSection("Section5", SectionKind::ReportFooter, 126);
    return r;
}

}  // namespace

Report::DataReport& Log_Report() {
    // The function-local static is built on the first call only, and every caller gets the same
    // object. The unique_ptr is const, but the report it points to is not, so callers can rebind
    // it.
    static const auto r = accessLog();
    return *r;
}

Report::DataReport& Log_Err_Rep() {
    static const auto r = errorLog();
    return *r;
}

}  // namespace ModReport
