/*
 * Shows a report one page at a time: a toolbar of page buttons, a page box, a zoom list, Print and
 * Export PDF above a scroll area that holds one PageView, which paints the shown page through the
 * dialog's Engine each time Qt repaints it. Every way of changing the page ends in setPage, which
 * holds the number in range, keeps the page box in step without re-entering itself, and repaints.
 * Zoom changes go through setZoom, which resizes the view. While the engine still counts pages, a
 * timer polls showPageCount until "of N" can be shown.
 */
#include "platform/report/ReportPreview.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>

#include "platform/widgets/Dialogs.h"
#include "platform/widgets/PlainText.h"
#include "platform/system/Twips.h"

namespace Report {

// The paper of the page shown, painted when Qt asks for it.
class PageView : public QWidget {
public:
    PageView(Engine& e, QWidget* parent) : QWidget(parent), eng(e) {
        setObjectName(QStringLiteral("PageView"));
        // paintEvent fills the whole widget white itself, so Qt need not erase the background
        // first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    Engine& eng;
    int page = 1;
    double zoom = 1.0;
    // Each paint appends its page, so a page repainted after scrolling or exposure is listed
    // again.
    QList<int> painted;

    // The paper in twips is scaled by zoom and divided by twips per pixel; the scroll area then
    // scrolls over this fixed size.
    void fit() {
        const QSizeF paper = eng.paperSize() * zoom / Twips::PerPixel;
        setFixedSize(paper.toSize());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        // The same factor as fit(), so the engine's paper twips land exactly on the widget's
        // pixels.
        p.scale(zoom / Twips::PerPixel, zoom / Twips::PerPixel);
        eng.paintPage(p, page);
        painted << page;
    }
};

namespace {
// Indexes match the combo box entries in order; index 3 is 100%.
const double Zooms[] = {0, 0.5, 0.75, 1.0, 1.5, 2.0};   // 0: the page's width fits the window
}

Preview::Preview(DataReport& r, QWidget* parent) : QDialog(parent), rep(r), eng(std::make_unique<Engine>(r)) {
    setObjectName(QStringLiteral("Preview"));
    setWindowTitle(r.Caption());
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(900, 760);

    auto* bar = new QHBoxLayout;
    // Each button is parented to the dialog and appended to the bar, so the toolbar order is the
    // order of these calls.
    auto button = [&](const char* name, const QString& text, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(tip);
        bar->addWidget(b);
        return b;
    };
    BtnFirst = button("BtnFirst", QStringLiteral("|<"), tr("First page"));
    BtnPrev = button("BtnPrev", QStringLiteral("<"), tr("Previous page"));
    TxtPage = new QSpinBox(this);
    TxtPage->setObjectName(QStringLiteral("TxtPage"));
    // Until the pages are counted any number may be typed; it is then held to the last page.
    TxtPage->setRange(1, std::numeric_limits<int>::max());
    // valueChanged fires on Enter or focus loss only, so typing "120" does not jump to pages 1 and
    // 12 first.
    TxtPage->setKeyboardTracking(false);
    bar->addWidget(TxtPage);
    LblPages = QvText::Label(QString(), this);
    LblPages->setObjectName(QStringLiteral("LblPages"));
    bar->addWidget(LblPages);
    BtnNext = button("BtnNext", QStringLiteral(">"), tr("Next page"));
    BtnLast = button("BtnLast", QStringLiteral(">|"), tr("Last page"));
    CboZoom = new QComboBox(this);
    CboZoom->setObjectName(QStringLiteral("CboZoom"));
    for (double z : Zooms) CboZoom->addItem(z == 0 ? tr("Page width") : QStringLiteral("%1%").arg(int(z * 100)));
    bar->addWidget(CboZoom);
    bar->addStretch();
    BtnPrint = new QPushButton(QStringLiteral("Print"), this);
    BtnPrint->setObjectName(QStringLiteral("BtnPrint"));
    bar->addWidget(BtnPrint);
    BtnPdf = new QPushButton(QStringLiteral("Export PDF"), this);
    BtnPdf->setObjectName(QStringLiteral("BtnPdf"));
    bar->addWidget(BtnPdf);
    // No default button: Enter in the page box shows the page typed and does nothing else.
    for (QPushButton* b : {BtnPrint, BtnPdf}) b->setAutoDefault(false);

    view = new PageView(*eng, this);
    area = new QScrollArea(this);
    area->setObjectName(QStringLiteral("PageArea"));
    area->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    area->setBackgroundRole(QPalette::Dark);
    area->setWidget(view);

    auto* box = new QVBoxLayout(this);
    box->addLayout(bar);
    box->addWidget(area, 1);

    connect(BtnFirst, &QToolButton::clicked, this, [this] { setPage(1); });
    connect(BtnPrev, &QToolButton::clicked, this, [this] { setPage(page() - 1); });
    connect(BtnNext, &QToolButton::clicked, this, [this] { setPage(page() + 1); });
    // pageCount() waits for a background count, so Last may wait until the pages are counted.
    connect(BtnLast, &QToolButton::clicked, this, [this] { setPage(eng->pageCount()); });
    connect(TxtPage, &QSpinBox::valueChanged, this, [this](int n) { setPage(n); });
    connect(CboZoom, &QComboBox::currentIndexChanged, this, [this](int i) { zoomPicked(i); });
    connect(BtnPrint, &QPushButton::clicked, this, [this] { BtnPrint_Click(); });
    connect(BtnPdf, &QPushButton::clicked, this, [this] { BtnPdf_Click(); });
    // Set after the connections, so the change runs zoomPicked and sizes the view for 100%.
    CboZoom->setCurrentIndex(3);   // 100%
    view->fit();

    // A log counted in the background shows its first page at once and "of N" once counted.
    if (!showPageCount()) {
        // Parented to the dialog so it dies with it; it stops itself once the count is shown.
        auto* poll = new QTimer(this);
        poll->setInterval(15);
        connect(poll, &QTimer::timeout, this, [this, poll] {
            if (showPageCount()) poll->stop();
        });
        poll->start();
    }
}

// The label's text doubles as the done flag: once "of N" is set, the engine is not asked again.
// setRange also pulls a larger typed value down to the last page.
bool Preview::showPageCount() {
    if (!LblPages->text().isEmpty()) return true;
    if (!eng->pagesKnown()) return false;
    const int pages = eng->pageCount();
    TxtPage->setRange(1, pages);
    LblPages->setText(tr("of %1").arg(pages));
    return true;
}

Preview::~Preview() = default;

int Preview::page() const { return view->page; }

void Preview::setPage(int n) {
    n = std::max(1, n);
    // Page 1 never waits; any higher number does, and is held to the last page, e.g. 50 in a
    // 12-page report shows 12.
    if (n > 1) n = std::min(n, eng->pageCount());   // waits for the count, then shows it
    showPageCount();
    if (TxtPage->value() != n) {
        // Without the blocker, setValue would emit valueChanged and call setPage again.
        const QSignalBlocker b(TxtPage);
        TxtPage->setValue(n);
    }
    // The same page neither repaints nor scrolls back to its top.
    if (view->page == n) return;
    view->page = n;
    area->verticalScrollBar()->setValue(0);
    view->update();
}

void Preview::setZoom(double z) {
    // Zoom is held between 10% and 400%.
    view->zoom = std::clamp(z, 0.1, 4.0);
    view->fit();
}

double Preview::zoom() const { return view->zoom; }

void Preview::zoomPicked(int index) {
    if (index < 0 || index >= int(std::size(Zooms))) return;
    double z = Zooms[index];
    // The viewport's width less 8 pixels, in twips, over the paper's width, e.g. a viewport 808
    // pixels wide gives the page 800 pixels. It is worked out only when the entry is picked, not
    // again when the window is resized.
    if (z == 0) z = (area->viewport()->width() - 8) * Twips::PerPixel / eng->paperSize().width();
    setZoom(z);
}

const QList<int>& Preview::paintedPages() const { return view->painted; }

void Preview::BtnPrint_Click() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(rep.name);
    // The dialog is given the page count, so it waits for the count; cancelling prints nothing.
    if (!Dlg::PrintSetup(printer, QStringLiteral("Print"), eng->pageCount())) return;
    int from = 1, to = eng->pageCount();
    // Any other range choice prints every page.
    if (printer.printRange() == QPrinter::PageRange) {
        from = printer.fromPage();
        to = printer.toPage();
    }
    if (!PrintPages(*eng, printer, from, to)) Dlg::MsgBox(QStringLiteral("Printing failed."), Dlg::vbExclamation);
}

void Preview::BtnPdf_Click() {
    const Dlg::FileAnswer a = Dlg::SaveFile(QStringLiteral("Export PDF"), QStringLiteral("PDF Files (*.pdf)|*.pdf"),
                                            rep.name + QStringLiteral(".pdf"));
    // A cancelled dialog or an empty path does nothing.
    if (!a.ok || a.path.isEmpty()) return;
    // WritePdf returns the failure's text, which is shown; no value means the file was written.
    if (const auto err = WritePdf(*eng, a.path, rep.Caption())) Dlg::MsgBox(*err, Dlg::vbExclamation);
}

}  // namespace Report
