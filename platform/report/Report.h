#pragma once
// The report component: a report object per layout, with its sections and controls reached by
// name, a data source of rows already read (or a reader of row ranges), and a modal show through
// a seam that tests answer. The layout is in twips; platform/report/ReportEngine paginates and paints
// it, platform/report/ReportPreview shows it.
#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/db/Db.h"

namespace Report {

// Rows on request: the count, and rows first .. first+count-1 (0-based) in the report's order.
// A reader may count in the background: count() then waits for it, counted() says whether it
// would, and rows(0, n) answers without the count (it ends early when the rows do).
class RowReader {
public:
    virtual ~RowReader() = default;
    virtual int count() = 0;
    virtual bool counted() { return true; }
    virtual Db::Rows rows(int first, int count) = 0;
};

enum class ControlType { Label, TextBox, Line, Shape, Image };

// A control of a section. Places are twips within the section.
struct Control {
    QString Name;
    bool isTextBox = false;
    QString Caption;      // labels; "%D", "%T", "%p" and "%P" are expanded when printed
    QString DataField;    // text boxes: the column shown
    QString DataMember;   // text boxes: "" the parent rows, else the child set's name

    ControlType Type = ControlType::Label;
    int Left = 0, Top = 0, Width = 0, Height = 0;   // a line runs from (Left, Top) to (Left+Width, Top+Height)
    QString FontName = QStringLiteral("Verdana");
    double FontSize = 8.25;
    bool FontBold = false;
    Qt::Alignment Alignment = Qt::AlignLeft;
    QColor ForeColor = Qt::black;
    QColor BackColor;     // invalid: transparent
    QColor BorderColor;   // invalid: no border
    bool CanGrow = false; // a growing box grows its section and moves what lies below it down
    QImage Picture;       // pictures
    // Text boxes: how the column's value prints; unset prints the value as text.
    std::function<QString(const QVariant&)> Format;
};

enum class SectionKind { ReportHeader, PageHeader, GroupHeader, Detail, GroupFooter, PageFooter, ReportFooter };

struct Section {
    QString Name;                                   // "Section1" ...
    SectionKind Kind = SectionKind::Detail;
    int Height = 0;                                 // twips
    std::vector<std::unique_ptr<Control>> controls;
    Control* Controls(const QString& name);         // nullptr when the section has none of that name
    Control& add(const QString& name, bool textBox);
    Control& add(const QString& name, ControlType type, int left, int top, int width, int height);
};

class DataReport {
public:
    explicit DataReport(QString name) : name(std::move(name)) {}
    virtual ~DataReport() = default;
    QString name;
    int Orientation = 1;   // 1 portrait, 2 landscape
    int ReportWidth = 0;   // twips; wider than the page between its margins is scaled down
    int Margin = 1440;     // twips, every side

    // Sections by name and by position (1-based, in the layout's order); nullptr when absent.
    Section* Sections(const QString& name);
    Section* Sections(int position);
    Section& addSection(const QString& name);
    Section& addSection(const QString& name, SectionKind kind, int height);
    // The first section of a kind; nullptr when the layout has none.
    Section* section(SectionKind kind);
    int sectionCount() const { return int(sections.size()); }

    // The rows the report prints: rows already read, or (when Reader is set) a reader that
    // hands over ranges of rows on request, so a long table is never read whole.
    Db::Rows DataSource;
    std::shared_ptr<class RowReader> Reader;
    QString DataMember;
    // With a group level: consecutive rows with the same value of this column form one group
    // (the rows come sorted by it); the group header's boxes bound to the parent rows show the
    // group's first row.
    QString GroupBy;

    // "Quorvane - <name> (DataReport)"
    QString Caption() const;

    // Why the report cannot be shown: a bound column the rows do not have. nullopt when it can.
    std::optional<QString> checkBindings();

private:
    std::vector<std::unique_ptr<Section>> sections;
};

// Showing a report modally goes through this seam: production shows the preview window; tests
// record the report (and may render it) instead of waiting.
class Provider {
public:
    virtual ~Provider() = default;
    virtual void show(DataReport& r) = 0;
};
void setProvider(Provider* p);   // nullptr restores the preview window
void Show(DataReport& r);

}  // namespace Report
