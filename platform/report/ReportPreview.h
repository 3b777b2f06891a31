#pragma once
// The preview window of a report: one page at a time, painted only when it is in view, so a long
// log opens at once (its pages are counted, not painted). Page buttons, a page-number box, zoom,
// "Print" (the print dialog, then all pages or the range picked) and "Export PDF".
#include <QDialog>
#include <QList>
#include <memory>

#include "platform/report/ReportEngine.h"

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QToolButton;

namespace Report {

class PageView;

class Preview : public QDialog {
    Q_OBJECT
public:
    explicit Preview(DataReport& r, QWidget* parent = nullptr);
    ~Preview() override;

    QToolButton* BtnFirst = nullptr;
    QToolButton* BtnPrev = nullptr;
    QToolButton* BtnNext = nullptr;
    QToolButton* BtnLast = nullptr;
    QSpinBox* TxtPage = nullptr;     // the page shown, 1-based
    QLabel* LblPages = nullptr;      // "of N", once the pages are counted
    QComboBox* CboZoom = nullptr;
    QPushButton* BtnPrint = nullptr;
    QPushButton* BtnPdf = nullptr;

    Engine& engine() { return *eng; }
    int page() const;
    void setPage(int n);
    // Zoom as a factor of the paper's size at 96 pixels to the inch.
    void setZoom(double z);
    double zoom() const;
    // The pages painted so far, in order.
    const QList<int>& paintedPages() const;

    void BtnPrint_Click();   // the print dialog, then the pages picked
    void BtnPdf_Click();     // a save dialog, then every page to PDF

private:
    DataReport& rep;
    std::unique_ptr<Engine> eng;
    PageView* view = nullptr;
    QScrollArea* area = nullptr;
    void zoomPicked(int index);
    // Shows "of N" and holds the page box to it once the pages are counted; whether they are.
    bool showPageCount();
};

}  // namespace Report
