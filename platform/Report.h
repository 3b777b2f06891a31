#pragma once
// The report component: a report object per layout, with its sections and controls reached by
// name, a data source of rows already read, and a modal show through a seam that tests answer.
// Layout, pagination, painting, preview, printing and PDF belong to the report engine; until it
// is built, a report holds its layout's names and data and draws nothing.
#include <QList>
#include <QString>
#include <memory>
#include <vector>

#include "platform/Db.h"

namespace Report {

// Rows on request: the count, and rows first .. first+count-1 (0-based) in the report's order.
class RowReader {
public:
    virtual ~RowReader() = default;
    virtual int count() = 0;
    virtual Db::Rows rows(int first, int count) = 0;
};

// A label or a text box of a section.
struct Control {
    QString Name;
    bool isTextBox = false;
    QString Caption;      // labels
    QString DataField;    // text boxes: the column shown
    QString DataMember;   // text boxes: "" the parent rows, else the child set's name
};

struct Section {
    QString Name;                                   // "Section1" ...
    std::vector<std::unique_ptr<Control>> controls;
    Control* Controls(const QString& name);         // nullptr when the section has none of that name
    Control& add(const QString& name, bool textBox);
};

class DataReport {
public:
    explicit DataReport(QString name) : name(std::move(name)) {}
    virtual ~DataReport() = default;
    QString name;
    int Orientation = 1;   // 1 portrait, 2 landscape

    // Sections by name and by position (1-based, in the layout's order); nullptr when absent.
    Section* Sections(const QString& name);
    Section* Sections(int position);
    Section& addSection(const QString& name);

    // The rows the report prints: rows already read, or (when Reader is set) a reader that
    // hands over ranges of rows on request, so a long table is never read whole.
    Db::Rows DataSource;
    std::shared_ptr<class RowReader> Reader;
    QString DataMember;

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
