#pragma once
// Answers Report::Show: records each report shown (its detail bindings and the rows it would
// print, all of them, read from its reader when it has one) and renders it to a PDF at once
// (while its bindings are those of that showing), so no test waits on a preview. An optional
// action runs while it is "shown". Helpers read PDFs back.
#include <QList>
#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <functional>

#include "platform/report/Report.h"

class TestReport final : public Report::Provider {
public:
    struct Shown {
        QString name;       // the layout
        QString caption;    // the preview's title
        int orientation = 0;
        int pages = 0;
        QString pdf;        // the rendering ("" when not rendered)
        QMap<QString, QString> fields;   // each text box of "Section1": its DataField
        int count = 0;                   // rows the report has
        Db::Rows rows;                   // what it would print, in order
    };
    QList<Shown> shown;
    // Runs while the report is shown, after it was recorded.
    std::function<void(Report::DataReport&)> whileShown;
    // Off: reports are recorded but not rendered.
    bool render = true;

    TestReport();             // installs itself
    ~TestReport() override;   // restores the preview window
    void show(Report::DataReport& r) override;

private:
    QTemporaryDir dir;
};

// The PDF's text: with layout, as pdftotext -layout places it; pages end with a form feed.
QString pdfText(const QString& pdf, bool layout = true);
// One word of a PDF with its box in points (pdftotext -bbox), on its page (1-based).
struct PdfWord {
    QString text;
    int page = 0;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};
QList<PdfWord> pdfWords(const QString& pdf);
// The page's width in points, as pdftotext -bbox gives it.
double pdfPageWidth(const QString& pdf);
int pdfPages(const QString& pdf);
// Renders page 1 of a PDF to QV_REVIEW_DIR/<name>.png (60 dpi) and returns the picture.
QImage reviewFirstPage(const QString& pdf, const QString& name);
