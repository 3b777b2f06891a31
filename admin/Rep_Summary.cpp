// The layouts of the two media summaries. Both have a report header, a page header, a group
// level per document and a detail line per media; the document report adds the document's boxes
// in its page header and a picture beside its title.
#include "admin/ModReport.h"
#include "admin/RepLayout.h"
#include "assets/ReportPicture.h"

namespace ModReport {

using Report::ControlType;
using Report::SectionKind;
using namespace RepLayout;

namespace {

// LightBlue fills and borders both the caption labels and the title; DarkGrey is the title's text
// colour.
const QColor LightBlue(189, 221, 242);
const QColor DarkGrey(64, 64, 64);

// A label on light blue with a light blue border.
Report::Control& captionLabel(Report::Section& s, const char* name, const QString& caption, int left, int top) {
    // Every caption label is the same size, 1440 by 300, whatever its text.
    Report::Control& c = label(s, name, caption, left, top, 1440, 300);
    c.BackColor = LightBlue;
    c.BorderColor = LightBlue;
    return c;
}

void title(Report::Section& s, const QString& caption, int left, int width, Qt::Alignment a) {
    // The title is always named LblHeader, starts at top 0 and is 576 high. Only its left edge,
    // width and alignment differ between the two layouts.
    Report::Control& c = label(s, "LblHeader", caption, left, 0, width, 576, a);
    c.FontName = QStringLiteral("AvantGarde");
    c.FontSize = 18;
    c.FontBold = true;
    c.BackColor = LightBlue;
    c.BorderColor = LightBlue;
    c.ForeColor = DarkGrey;
}

// Below the title: the time and the date at the right, then a rule across.
void timeAndDate(Report::Section& rh, int timeTop, int dateTop, int ruleTop) {
    // Both labels end at 8595 (7299 + 1296 and 5904 + 2691), so the time and the date line up on
    // the right.
    label(rh, "Label9", QStringLiteral("%T"), 7299, timeTop, 1296, 240, Qt::AlignRight);
    label(rh, "Label19", QStringLiteral("%D"), 5904, dateTop, 2691, 240, Qt::AlignRight);
    rule(rh, "Line2", 0, ruleTop, 8640);
}

// Pairs a heading label in the group header with a detail box. The box names (TxtIndex, TxtTitle
// and so on) are the controls ModReport's bind looks up in Section1 to set their data fields.
struct Column {
    const char* label;
    const char* heading;
    int headLeft, headWidth;
    const char* box;
    int boxLeft, boxWidth;
};

// The column headings over the grey band of the group header, and the detail boxes below them.
void columns(Report::Section& group, Report::Section& detail, int boxHeight, const std::vector<Column>& cols) {
    for (const Column& c : cols) {
        // Only the NO heading (Label2) and the media type heading (Label6) are centred.
        const bool centred = c.label == QLatin1String("Label2") || c.label == QLatin1String("Label6");
        // All headings sit at 420, 300 high, over the grey shape that each layout places at 375 in
        // the group header.
        label(group, c.label, QLatin1String(c.heading), c.headLeft, 420, c.headWidth, 300,
              centred ? Qt::AlignHCenter : Qt::AlignLeft);
    }
    for (const Column& c : cols) {
        const QString name = QLatin1String(c.box);
        const bool centred = name == QLatin1String("TxtIndex") || name == QLatin1String("TxtMediaType");
        // Title, description and note can grow, so long text makes the detail line taller instead
        // of being cut. Index and media type are centred.
        const bool grows = name == QLatin1String("TxtTitle") || name == QLatin1String("TxtDesc") || name == QLatin1String("TxtNote");
        // Every detail box starts at the top of the detail section with the height the caller
        // passes.
        box(detail, c.box, c.boxLeft, 0, c.boxWidth, boxHeight, centred ? Qt::AlignHCenter : Qt::AlignLeft, grows);
    }
}

void pageFooter(Report::DataReport& r, int height) {
    Report::Section& s = r.addSection("Section3", SectionKind::PageFooter, height);
    rule(s, "Line4", 0, 0, 8640);
    // A rule at the top of the footer, then the page label 144 twips below it.
    label(s, "Label18", QStringLiteral("Page %p of %P"), 0, 144, 2190, 240);
}

// The page header is 3 twips high and empty. The column headings live in the group header, so they
// repeat for each document, under the TxtSerialNo box that bind ties to SerialNo.
std::unique_ptr<Report::DataReport> docSummary() {
    auto r = std::make_unique<Report::DataReport>(QStringLiteral("Rep_Doc_Summary"));
    r->ReportWidth = 8784;
    Report::Section& rh = r->addSection("Section4", SectionKind::ReportHeader, 1785);
    title(rh, QStringLiteral("Media Summary Report"), 0, 8637, Qt::AlignHCenter);
    timeAndDate(rh, 1002, 1296, 1728);
    r->addSection("Section2", SectionKind::PageHeader, 3);
    Report::Section& gh = r->addSection("Section6", SectionKind::GroupHeader, 762);
    label(gh, "Label1", QStringLiteral("REFERENCE ID:"), 0, 0, 1440, 300);
    box(gh, "TxtSerialNo", 1440, 0, 7200, 240);
    rule(gh, "Line1", 0, 288, 8640);
    shape(gh, "Shape2", 0, 375, 8640, 330, QColor(192, 192, 192));
    Report::Section& det = r->addSection("Section1", SectionKind::Detail, 285);
    columns(gh, det, 240,
            {{"Label2", "NO", 6, 450, "TxtIndex", 0, 429},
             {"Label4", "FILE NAME", 438, 1890, "TxtFileWithExt", 432, 1869},
             {"Label6", "MEDIA TYPE", 2310, 1170, "TxtMediaType", 2448, 861},
             {"Label7", "TITLE", 3606, 1602, "TxtTitle", 3600, 1437},
             {"Label3", "DESCRIPTION", 5190, 1746, "TxtDesc", 5184, 1581},
             {"Label5", "NOTE", 6918, 1737, "TxtNote", 6912, 1725}});
    // This group footer holds no controls; its 435 twips only space one document's group from the
    // next.
    r->addSection("Section7", SectionKind::GroupFooter, 435);
    pageFooter(*r, 672);
    r->addSection("Section5", SectionKind::ReportFooter, 108);
    return r;
}

// The page header's LblNo, LblTitle, LblDesc, LblCatalog and LblRefNo start with empty captions.
// ReportFileSummary fills them before each showing, and because the object is built once they keep
// the last values until then.
std::unique_ptr<Report::DataReport> fileSummary() {
    auto r = std::make_unique<Report::DataReport>(QStringLiteral("Rep_File_Summary"));
    r->ReportWidth = 8658;
    Report::Section& rh = r->addSection("Section4", SectionKind::ReportHeader, 2055);
    // The picture is 1710 wide, and the title starts at 1728, just to its right, aligned right.
    rh.add("Image1", ControlType::Image, 0, 0, 1710, 1878).Picture = Pictures::MediaFolder();
    title(rh, QStringLiteral("Document Summary Report"), 1728, 6909, Qt::AlignRight);
    timeAndDate(rh, 1290, 1584, 2016);
    Report::Section& ph = r->addSection("Section2", SectionKind::PageHeader, 1743);
    captionLabel(ph, "Label13", QStringLiteral("DOCUMENT NO"), 0, 0);
    label(ph, "LblNo", QString(), 1584, 0, 5904, 300);
    captionLabel(ph, "Label10", QStringLiteral("TITLE / NAME"), 0, 288);
    // Only the title and description captions can grow. Catalog-by and reference number keep one
    // 300-high line.
    label(ph, "LblTitle", QString(), 1584, 288, 5904, 300).CanGrow = true;
    captionLabel(ph, "Label11", QStringLiteral("DESCRIPTION"), 0, 576);
    label(ph, "LblDesc", QString(), 1584, 576, 7056, 300).CanGrow = true;
    captionLabel(ph, "Label12", QStringLiteral("CATALOG BY"), 0, 864);
    label(ph, "LblCatalog", QString(), 1584, 864, 5904, 300);
    captionLabel(ph, "Label8", QStringLiteral("REFERENCE NO"), 0, 1440);
    label(ph, "LblRefNo", QString(), 1584, 1440, 7056, 300);
    Report::Section& gh = r->addSection("Section6", SectionKind::GroupHeader, 753);
    captionLabel(gh, "Label1", QStringLiteral("REFERENCE ID"), 0, 0);
    box(gh, "TxtSerialNo", 1584, 0, 7056, 240);
    rule(gh, "Line1", 0, 288, 8640);
    // A lighter grey band than the one in the media summary, under the same column headings.
    shape(gh, "Shape2", 0, 375, 8640, 330, QColor(224, 224, 224));
    Report::Section& det = r->addSection("Section1", SectionKind::Detail, 330);
    columns(gh, det, 240,
            {{"Label2", "NO", 6, 450, "TxtIndex", 0, 429},
             {"Label4", "FILE NAME", 438, 1890, "TxtFileWithExt", 432, 1869},
             {"Label6", "TYPE", 2454, 738, "TxtMediaType", 2448, 717},
             {"Label7", "TITLE", 3318, 1605, "TxtTitle", 3312, 1437},
             {"Label3", "DESCRIPTION", 4902, 1740, "TxtDesc", 4896, 1725},
             {"Label5", "NOTE", 6774, 1884, "TxtNote", 6768, 1869}});
    r->addSection("Section7", SectionKind::GroupFooter, 240);
    pageFooter(*r, 528);
    r->addSection("Section5", SectionKind::ReportFooter, 147);
    return r;
}

}  // namespace

// Built once on the first call, in the same way as the log reports.
Report::DataReport& Rep_Doc_Summary() {
    static const auto r = docSummary();
    return *r;
}

Report::DataReport& Rep_File_Summary() {
    static const auto r = fileSummary();
    return *r;
}

}  // namespace ModReport
