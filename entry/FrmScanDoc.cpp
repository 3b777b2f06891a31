/*
 * The scanning window: builds its controls at twip positions, fills its option lists on load, and
 * drives Scanner1 through scan, progress, failure and finish signals. Pages are browsed and
 * deleted through the scanner's buffer, and the page labels mirror its page count and current
 * page. The hand-off saves the buffer as one PDF or TIFF file in the working folder. It names that
 * file by the same rule as a picked file and appends it as a pending media on the entry window
 * through AppendPending. The page labels, not the scanner, are what the paging and hand-off
 * commands read to decide whether there are pages.
 */
#include "entry/FrmScanDoc.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QResizeEvent>
#include <QTabWidget>

#include "core/ErrNo.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "entry/FrmNew.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/PlainText.h"
#include "platform/system/Twips.h"

namespace {

const QString MsgMaximum = QStringLiteral("Maximum Record!");
const QString MsgMinimum = QStringLiteral("Minimum Record !");
const QString MsgNoMedia = QStringLiteral("Please Insert Media !");
const QString MsgSaved = QStringLiteral("Buffers Saved !");
const QString MsgNotSaved = QStringLiteral("Buffers Not Saved ! Nothing Has Been Added.");
const QString MsgMore = QStringLiteral("Add More Records ?");
const QString MsgNoScanner = QStringLiteral("No Scanner Found !");
// Ends in a space because the scanner's status text is appended to it.
const QString MsgScanFailed = QStringLiteral("Scan Failed ! ");
const QString MsgBadArea = QStringLiteral("Invalid Capture Area !");
// Tag passed to ModErrLog::CheckDatabase when the hand-off cannot write its file.
const QString TagHandOff = QStringLiteral("Command16: FrmScanDoc");

// Resolutions of the "DPI" entries, in their order.
constexpr int Dpi[] = {96, 200, 300, 600};
// Pixel size of both the drawn pixmap and the button's icon, so the icon is shown at the size it
// was drawn.
constexpr int IconSize = 40;

// A sheet going under a scanner's light bar.
QPixmap scanPicture() {
    // Drawn on a 40 by 40 pixel grid: a white sheet with three blue text lines, a green bar across
    // the sheet at y 21, and a dark rounded base below it.
    QPixmap pm(IconSize, IconSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1.2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 3, 22, 28));
    p.setPen(QPen(QColor(0x9A, 0xB4, 0xD6), 1.2));
    for (int y : {9, 13, 17}) p.drawLine(QPointF(13, y), QPointF(27, y));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4C, 0xC8, 0x5A));
    p.drawRect(QRectF(4, 21, 32, 3));
    p.setBrush(QColor(0x3A, 0x3A, 0x3A));
    p.drawRoundedRect(QRectF(2, 26, 36, 11), 2, 2);
    return pm;
}

// Creates a named widget through Forms::make and sets its starting text where the type has one: a
// line edit's text, a group box's title, and nothing for combo boxes and progress bars.
template <class W> W* make(QWidget* parent, const char* name, const QString& text = QString()) {
    auto* w = Forms::make<W>(parent, name);
    if constexpr (std::is_same_v<W, QLineEdit>) w->setText(text);
    else if constexpr (std::is_same_v<W, QGroupBox>) w->setTitle(text);
    else if constexpr (!std::is_same_v<W, QvComboBox> && !std::is_same_v<W, QProgressBar>) w->setText(text);
    return w;
}

// A label that is placed but never kept, so it cannot be changed later.
QLabel* caption(QWidget* parent, const QString& text, int l, int t, int w, int h) {
    auto* c = QvText::Label(text, parent);
    Twips::Place(c, l, t, w, h);
    return c;
}

}  // namespace

// 14400 by 9600 twips is 10 by about 6.7 inches, the smallest the window may shrink to.
FrmScanDoc::FrmScanDoc() {
    setObjectName("FrmScanDoc");
    setWindowTitle(QStringLiteral("Scan Document"));
    setWindowState(windowState() | Qt::WindowMaximized);
    setMinimumSize(Twips::toPixels(14400), Twips::toPixels(9600));
    buildControls();
}

// Every position is in twips and relative to the parent frame, not to the window. All controls
// exist before any signal is connected below.
void FrmScanDoc::buildControls() {
    // ---- left column: "Image Source " and its "Capture Area"
    FraSource = make<QGroupBox>(this, "FraSource", QStringLiteral("Image Source "));
    Twips::Place(FraSource, 120, 60, 4320, 6300);
    Command4 = make<QPushButton>(FraSource, "Command4");
    Command4->setIcon(QIcon(scanPicture()));
    Command4->setIconSize(QSize(IconSize, IconSize));
    Command4->setToolTip(QStringLiteral("Scan"));
    Twips::Place(Command4, 120, 300, 900, 900);
    // Manual Select scans from the source chosen in cboimagesource; the other option asks for a
    // source at each scan.
    Option1 = make<QRadioButton>(FraSource, "Option1", QStringLiteral("Manual Select"));
    Twips::Place(Option1, 1200, 330, 3000, 285);
    Option1->setChecked(true);
    Option2 = make<QRadioButton>(FraSource, "Option2", QStringLiteral("Show All TWAIN Source"));
    Twips::Place(Option2, 1200, 750, 3000, 285);
    cboimagesource = make<QvComboBox>(FraSource, "cboimagesource");
    Twips::Place(cboimagesource, 120, 1320, 4080, 330);
    caption(FraSource, QStringLiteral("DPI"), 120, 1770, 1000, 285);
    cbodpi = make<QvComboBox>(FraSource, "cbodpi");
    Twips::Place(cbodpi, 1200, 1740, 3000, 330);
    caption(FraSource, QStringLiteral("Pixel Type"), 120, 2190, 1080, 285);
    cbopixeltype = make<QvComboBox>(FraSource, "cbopixeltype");
    Twips::Place(cbopixeltype, 1200, 2160, 3000, 330);
    chkenableduplex = make<QCheckBox>(FraSource, "chkenableduplex", QStringLiteral("Enable Duplex"));
    Twips::Place(chkenableduplex, 120, 2610, 2000, 285);
    chkenablefeeder = make<QCheckBox>(FraSource, "chkenablefeeder", QStringLiteral("Enable Feeder"));
    Twips::Place(chkenablefeeder, 2160, 2610, 2040, 285);
    Check4 = make<QCheckBox>(FraSource, "Check4", QStringLiteral("Clear Image Buffer After Scan"));
    Twips::Place(Check4, 120, 2970, 4080, 285);
    Check2 = make<QCheckBox>(FraSource, "Check2", QStringLiteral("Show TWAIN user interface"));
    Twips::Place(Check2, 120, 3330, 4080, 285);

    FraCapture = make<QGroupBox>(FraSource, "FraCapture", QStringLiteral("Capture Area"));
    Twips::Place(FraCapture, 120, 3720, 4080, 2430);
    chkdefaultcap = make<QCheckBox>(FraCapture, "chkdefaultcap", QStringLiteral("Use Default"));
    Twips::Place(chkdefaultcap, 120, 300, 2400, 285);
    // Checked by default, so the four area boxes start disabled below, matching the rule in
    // chkdefaultcap_Click.
    chkdefaultcap->setChecked(true);
    caption(FraCapture, QStringLiteral("Left"), 120, 750, 720, 285);
    txtcapleft = make<QLineEdit>(FraCapture, "txtcapleft", QStringLiteral("0"));
    Twips::Place(txtcapleft, 840, 720, 1080, 330);
    caption(FraCapture, QStringLiteral("Top"), 2100, 750, 720, 285);
    txtcaptop = make<QLineEdit>(FraCapture, "txtcaptop", QStringLiteral("0"));
    Twips::Place(txtcaptop, 2880, 720, 1080, 330);
    caption(FraCapture, QStringLiteral("Width"), 120, 1200, 720, 285);
    // The default area is 8.23 by 11.5 inches, used only once Use Default is cleared.
    txtcapwidth = make<QLineEdit>(FraCapture, "txtcapwidth", QStringLiteral("8.23"));
    Twips::Place(txtcapwidth, 840, 1170, 1080, 330);
    caption(FraCapture, QStringLiteral("Height"), 2100, 1200, 780, 285);
    txtcapheight = make<QLineEdit>(FraCapture, "txtcapheight", QStringLiteral("11.5"));
    Twips::Place(txtcapheight, 2880, 1170, 1080, 330);
    caption(FraCapture, QStringLiteral("Inches"), 120, 1680, 1200, 285);
    for (QLineEdit* b : {txtcapleft, txtcaptop, txtcapwidth, txtcapheight}) b->setEnabled(false);

    // ---- left column, below: the page group, the page buttons and the scan's progress
    caption(this, QStringLiteral("Page No"), 240, 6540, 900, 285);
    lblcurrentpage = make<QLabel>(this, "lblcurrentpage", QStringLiteral("0"));
    lblcurrentpage->setAlignment(Qt::AlignCenter);
    Twips::Place(lblcurrentpage, 1140, 6540, 600, 285);
    caption(this, QStringLiteral("/"), 1800, 6540, 150, 285);
    lbltotalpage = make<QLabel>(this, "lbltotalpage", QStringLiteral("0"));
    lbltotalpage->setAlignment(Qt::AlignCenter);
    Twips::Place(lbltotalpage, 1980, 6540, 600, 285);
    caption(this, QStringLiteral("Total Pages"), 2640, 6540, 1300, 285);
    Text2 = make<QLineEdit>(this, "Text2", QStringLiteral("0"));
    Twips::Place(Text2, 240, 6960, 1200, 330);
    Command31 = make<QPushButton>(this, "Command31", QStringLiteral("Go"));
    Twips::Place(Command31, 1560, 6945, 900, 360);
    LblTotalRec = make<QLabel>(this, "LblTotalRec");
    Twips::Place(LblTotalRec, 2580, 6960, 600, 285);
    // Holds the entry window's media count, set on load and after each hand-off, but never shown.
    LblTotalRec->hide();
    txt_Width = make<QLineEdit>(this, "txt_Width");
    txt_Height = make<QLineEdit>(this, "txt_Height");
    for (QLineEdit* b : {txt_Width, txt_Height}) {
        b->setReadOnly(true);
        b->hide();   // shown by the view commands that use them
    }
    CmdPrev = make<QPushButton>(this, "CmdPrev", QStringLiteral("<<"));
    Twips::Place(CmdPrev, 240, 7440, 900, 420);
    CmdNext = make<QPushButton>(this, "CmdNext", QStringLiteral(">>"));
    Twips::Place(CmdNext, 1200, 7440, 900, 420);
    Command17 = make<QPushButton>(this, "Command17", QStringLiteral("Delete Current Page"));
    Twips::Place(Command17, 2160, 7440, 2280, 420);
    PrgScan = make<QProgressBar>(this, "PrgScan");
    PrgScan->setRange(0, 100);
    Twips::Place(PrgScan, 240, 8040, 3000, 330);
    CmdCancelScan = make<QPushButton>(this, "CmdCancelScan", QStringLiteral("Cancel"));
    Twips::Place(CmdCancelScan, 3300, 8025, 1140, 360);
    // Shown only by setScanning(true) and, for the bar alone, during the hand-off save.
    PrgScan->hide();
    CmdCancelScan->hide();

    // ---- middle column: the hand-off (the view commands go below it)
    FraHandOff = make<QGroupBox>(this, "FraHandOff", QStringLiteral("Media Information"));
    Twips::Place(FraHandOff, 4560, 60, 4320, 5820);
    caption(FraHandOff, QStringLiteral("Title"), 120, 330, 1200, 285);
    TxtTitle = make<QLineEdit>(FraHandOff, "TxtTitle", QStringLiteral("N/A"));
    Twips::Place(TxtTitle, 1320, 300, 2880, 330);
    caption(FraHandOff, QStringLiteral("Description"), 120, 750, 1200, 285);
    TxtDesc = make<QLineEdit>(FraHandOff, "TxtDesc", QStringLiteral("N/A"));
    Twips::Place(TxtDesc, 1320, 720, 2880, 330);
    caption(FraHandOff, QStringLiteral("Note"), 120, 1170, 1200, 285);
    TxtNote = make<QLineEdit>(FraHandOff, "TxtNote", QStringLiteral("N/A"));
    Twips::Place(TxtNote, 1320, 1140, 2880, 330);
    FraMediaType = make<QGroupBox>(FraHandOff, "FraMediaType", QStringLiteral("Media Type"));
    Twips::Place(FraMediaType, 120, 1590, 4080, 1080);
    OptImage = make<QRadioButton>(FraMediaType, "OptImage", QStringLiteral("Image"));
    OptVideo = make<QRadioButton>(FraMediaType, "OptVideo", QStringLiteral("Video"));
    OptAudio = make<QRadioButton>(FraMediaType, "OptAudio", QStringLiteral("Audio"));
    OptText = make<QRadioButton>(FraMediaType, "OptText", QStringLiteral("Text"));
    OptHTML = make<QRadioButton>(FraMediaType, "OptHTML", QStringLiteral("HTML"));
    OptOthers = make<QRadioButton>(FraMediaType, "OptOthers", QStringLiteral("Others"));
    // Laid out in two rows of three: the column is i % 3 and the row i / 3, so OptHTML (i = 4)
    // lands at left 1440, top 660.
    QRadioButton* order[] = {OptImage, OptVideo, OptAudio, OptText, OptHTML, OptOthers};
    for (int i = 0; i < 6; ++i) Twips::Place(order[i], 120 + (i % 3) * 1320, 300 + (i / 3) * 360, 1280, 285);
    // Only Image, Text and Others stay enabled; these are the three Command16_Click maps to a
    // media type code.
    OptText->setChecked(true);
    for (QRadioButton* o : {OptVideo, OptAudio, OptHTML}) o->setEnabled(false);
    FraBuffers = make<QGroupBox>(FraHandOff, "FraBuffers", QStringLiteral("Image Buffers (Total Pages)"));
    Twips::Place(FraBuffers, 120, 2790, 4080, 2100);
    ChkPDF = make<QCheckBox>(FraBuffers, "ChkPDF", QStringLiteral("Multiple Page PDF Format"));
    Twips::Place(ChkPDF, 120, 300, 3840, 285);
    ChkPDF->setChecked(true);
    ChkTIFF = make<QCheckBox>(FraBuffers, "ChkTIFF", QStringLiteral("Multiple Page TIF Format"));
    Twips::Place(ChkTIFF, 120, 660, 3840, 285);
    Check3 = make<QCheckBox>(FraBuffers, "Check3", QStringLiteral("Save to Single File"));
    Twips::Place(Check3, 120, 1020, 3840, 285);
    Check3->setChecked(true);
    caption(FraBuffers, QStringLiteral("TIF Compression"), 120, 1470, 1700, 285);
    cbotifcompression = make<QvComboBox>(FraBuffers, "cbotifcompression");
    Twips::Place(cbotifcompression, 1860, 1440, 2100, 330);
    Command16 = make<QPushButton>(FraHandOff, "Command16", QStringLiteral("Save Image Buffers + Data"));
    Twips::Place(Command16, 120, 5100, 4080, 600);

    // ---- the page view fills the rest (resizeEvent)
    Scanner1 = new Scanner(this);
    Scanner1->setObjectName("Scanner1");
    View1 = new ScanView(Scanner1);
    buildViewControls();

    connect(Command4, &QPushButton::clicked, this, &FrmScanDoc::Command4_Click);
    connect(CmdCancelScan, &QPushButton::clicked, this, &FrmScanDoc::CmdCancelScan_Click);
    connect(CmdNext, &QPushButton::clicked, this, &FrmScanDoc::CmdNext_Click);
    connect(CmdPrev, &QPushButton::clicked, this, &FrmScanDoc::CmdPrev_Click);
    connect(Command31, &QPushButton::clicked, this, &FrmScanDoc::Command31_Click);
    connect(Command17, &QPushButton::clicked, this, &FrmScanDoc::Command17_Click);
    connect(Command16, &QPushButton::clicked, this, &FrmScanDoc::Command16_Click);
    connect(Check2, &QCheckBox::clicked, this, &FrmScanDoc::Check2_Click);
    connect(Check4, &QCheckBox::clicked, this, &FrmScanDoc::Check4_Click);
    connect(chkdefaultcap, &QCheckBox::clicked, this, &FrmScanDoc::chkdefaultcap_Click);
    // A page arriving updates the size boxes and page labels; Finished is what turns scanning mode
    // off again.
    connect(Scanner1, &Scanner::PageAcquired, this, &FrmScanDoc::Scanner1_PageAcquired);
    connect(Scanner1, &Scanner::Progress, this, &FrmScanDoc::Scanner1_Progress);
    connect(Scanner1, &Scanner::Failed, this, &FrmScanDoc::Scanner1_Failed);
    connect(Scanner1, &Scanner::Finished, this, &FrmScanDoc::Scanner1_Finished);
}

// Worked example with an 8 pixel margin: a 900 pixel high window whose hand-off frame ends at 400
// leaves room 484; a 200 pixel tab hint puts the tabs at y 692 and the scanner gets 692 - 16 = 676
// pixels of height.
void FrmScanDoc::resizeEvent(QResizeEvent* e) {
    QvForm::resizeEvent(e);
    const int left = Twips::toPixels(9000);
    const int margin = Twips::toPixels(120);
    // The view tabs run along the bottom, from the hand-off frame's left edge to the window's
    // right edge, as high as their controls need; the page view takes the room above them.
    const QRect hand = FraHandOff->geometry();
    const int room = std::max(0, height() - hand.bottom() - 2 * margin);
    const int tabs = std::min(room, TabView->sizeHint().height());
    TabView->setGeometry(hand.left(), height() - margin - tabs, std::max(0, width() - hand.left() - margin), tabs);
    Scanner1->setGeometry(left, margin, std::max(0, width() - left - margin),
                          std::max(0, TabView->geometry().top() - 2 * margin));
    View1->setGeometry(Scanner1->rect());   // a hidden control reports no resize of its own
}

// ---------------------------------------------------------------- load and unload

void FrmScanDoc::Form_Load() {
    // Starts from the entry window's count when that window is open, otherwise from zero.
    LblTotalRec->setText(IsLoaded<FrmNew>() ? Form<FrmNew>().LblTotImg->text() : QStringLiteral("0"));
    // The list index is passed on as Scanner1->TiffCompression by the hand-off.
    for (const char* c : {"LZW", "CITT3", "CITT4", "RLE", "None"}) cbotifcompression->AddItem(QString::fromLatin1(c));
    cbotifcompression->setListIndex(0);
    // In the same order as Dpi, so index 2 ("OCR Text") scans at 300.
    for (const char* c : {"Onscreen Viewing 96dpi", "Fax 200dpi", "OCR Text 300dpi", "Laser Print Fine 600dpi"})
        cbodpi->AddItem(QString::fromLatin1(c));
    cbodpi->setListIndex(0);
    // Command4_Click passes the index minus one: Default gives -1, Gray 0, Black & White 1, True
    // Color 2.
    for (const char* c : {"Default", "Gray Color", "Black & White Color", "True Color"})
        cbopixeltype->AddItem(QString::fromLatin1(c));
    cbopixeltype->setListIndex(0);

    Scanner1->setWorkFolder(ModHeader::TempDir);
    // A device listing may take seconds (network scanners).
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Sources are added in the scanner's own order, so a combo index is the source number
    // SelectSource takes.
    const int n = Scanner1->SourceCount();
    QApplication::restoreOverrideCursor();
    for (int i = 0; i < n; ++i) cboimagesource->AddItem(Scanner1->SourceName(i));
    // With no source the combo keeps index -1, which pickSource refuses with MsgNoScanner.
    if (n > 0) cboimagesource->setListIndex(0);
    loadView();
}

// The unload flag is never set, so closing is never refused.
void FrmScanDoc::Form_Unload(bool&) {
    // The device is cancelled at once; the control goes with the window without waiting for it.
    Scanner1->CancelScan();
}

// ---------------------------------------------------------------- scanning

bool FrmScanDoc::pickSource() {
    // Manual Select uses the combo's choice; otherwise the sources are listed again and the user
    // picks one, starting from the selected source, or the first when SelectedSource is negative.
    if (Option1->isChecked()) {
        const int i = cboimagesource->ListIndex();
        if (i < 0) {
            Dlg::MsgBox(MsgNoScanner, Dlg::vbInformation);
            return false;
        }
        Scanner1->SelectSource(i);
        return true;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int n = Scanner1->SourceCount();
    QApplication::restoreOverrideCursor();
    if (n == 0) {
        Dlg::MsgBox(MsgNoScanner, Dlg::vbInformation);
        return false;
    }
    QStringList names;
    for (int i = 0; i < n; ++i) names << Scanner1->SourceName(i);
    const int picked = Dlg::ChooseItem(QStringLiteral("Select Source"), names, std::max(0, Scanner1->SelectedSource()));
    // Any answer outside 0..n-1 scans nothing and leaves the source as it was.
    if (picked < 0 || picked >= n) return false;
    Scanner1->SelectSource(picked);
    return true;
}

// Parsed with the C locale, so only a dot is a decimal point: "8,23" fails on every system. No
// upper bound is checked against the page or scanner.
bool FrmScanDoc::captureArea(double& left, double& top, double& width, double& height) const {
    bool ok[4];
    const QLocale c = QLocale::c();
    left = c.toDouble(txtcapleft->text().trimmed(), &ok[0]);
    top = c.toDouble(txtcaptop->text().trimmed(), &ok[1]);
    width = c.toDouble(txtcapwidth->text().trimmed(), &ok[2]);
    height = c.toDouble(txtcapheight->text().trimmed(), &ok[3]);
    return ok[0] && ok[1] && ok[2] && ok[3] && width > 0 && height > 0 && left >= 0 && top >= 0;
}

// A click during a scan is ignored. The area is checked before a source is chosen, so bad input
// never brings up the source list; with Use Default the area passed stays 0, 0, 0, 0.
void FrmScanDoc::Command4_Click() {
    if (Scanner1->Busy()) return;
    double l = 0, t = 0, w = 0, h = 0;
    if (!chkdefaultcap->isChecked() && !captureArea(l, t, w, h)) {
        Dlg::MsgBox(MsgBadArea, Dlg::vbInformation);
        return;
    }
    if (!pickSource()) return;
    Scanner1->Duplex = chkenableduplex->isChecked();
    Scanner1->Feeder = chkenablefeeder->isChecked();
    const int dpi = cbodpi->ListIndex();
    // An index outside the list, as before Form_Load fills it, keeps the scanner's earlier value.
    if (dpi >= 0 && dpi < 4) Scanner1->Resolution = Dpi[dpi];
    const int type = cbopixeltype->ListIndex();
    if (type >= 0 && type < 4) Scanner1->PixelType = type - 1;
    Scanner1->CaptureArea(l, t, w, h);
    Scanner1->setWorkFolder(ModHeader::TempDir);
    // Scanning mode is entered before Acquire so the commands are off for the whole scan; a
    // refused start leaves it at once, otherwise Scanner1_Finished does.
    setScanning(true);
    if (!Scanner1->Acquire()) setScanning(false);
}

// While on, the scan, delete page and save commands are disabled. Each call resets the bar to 0
// with a "Page 1" label.
void FrmScanDoc::setScanning(bool on) {
    for (QWidget* c : std::initializer_list<QWidget*>{Command4, Command17, Command16}) c->setEnabled(!on);
    PrgScan->setValue(0);
    PrgScan->setFormat(QStringLiteral("Page 1: %p%"));
    PrgScan->setVisible(on);
    CmdCancelScan->setVisible(on);
}

// The page size goes to hidden boxes; the labels are refreshed from the scanner.
void FrmScanDoc::Scanner1_PageAcquired() {
    txt_Width->setText(QString::number(Scanner1->Width()));
    txt_Height->setText(QString::number(Scanner1->Height()));
    showPageLabels();
}

void FrmScanDoc::showPageLabels() {
    lbltotalpage->setText(QString::number(Scanner1->PageCount()));
    lblcurrentpage->setText(QString::number(Scanner1->CurrentPage()));
}

// The page goes into the format text; QProgressBar replaces %p% with the percentage.
void FrmScanDoc::Scanner1_Progress(int page, int percent) {
    PrgScan->setFormat(QStringLiteral("Page %1: %p%").arg(page));
    PrgScan->setValue(percent);
}

// Only the message is shown; scanning mode is left to Scanner1_Finished.
void FrmScanDoc::Scanner1_Failed(const QString& status) {
    Dlg::MsgBox(MsgScanFailed + status, Dlg::vbExclamation);
}

void FrmScanDoc::Scanner1_Finished() { setScanning(false); }

void FrmScanDoc::CmdCancelScan_Click() { Scanner1->CancelScan(); }

// ---------------------------------------------------------------- paging

int FrmScanDoc::number(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : -1;
}

// Reads the labels, not the scanner. With total 3, current 2 shows page 3; current 3 shows
// MsgMaximum. No pages (total 0) does nothing.
void FrmScanDoc::CmdNext_Click() {
    const int total = number(lbltotalpage->text());
    if (total <= 0) return;
    const int current = number(lblcurrentpage->text());
    if (current != total) {
        Scanner1->ShowPage(current + 1);
        lblcurrentpage->setText(QString::number(Scanner1->CurrentPage()));
        // Keeps the Go box showing the page on view.
        Text2->setText(lblcurrentpage->text());
    } else {
        Dlg::MsgBox(MsgMaximum, Dlg::vbInformation);
    }
}

// With pages present, page 1 answers MsgMinimum; any other shows the page before and updates both
// the label and the Go box.
void FrmScanDoc::CmdPrev_Click() {
    const int total = number(lbltotalpage->text());
    if (total <= 0) return;
    const int current = number(lblcurrentpage->text());
    if (current == 1) {
        Dlg::MsgBox(MsgMinimum, Dlg::vbInformation);
        return;
    }
    Scanner1->ShowPage(current - 1);
    lblcurrentpage->setText(QString::number(Scanner1->CurrentPage()));
    Text2->setText(lblcurrentpage->text());
}

// Bounds come from the scanner's page count, so a number beyond the buffer is ignored silently.
void FrmScanDoc::Command31_Click() {
    const int n = number(Text2->text());
    if (n < 1 || n > Scanner1->PageCount()) return;
    Scanner1->ShowPage(n);
    lblcurrentpage->setText(QString::number(Scanner1->CurrentPage()));
}

// After deleting the current page the view returns to page 1, and both labels are read back from
// the scanner.
void FrmScanDoc::Command17_Click() {
    if (Scanner1->Busy() || Scanner1->PageCount() == 0) return;
    Scanner1->DeletePage(Scanner1->CurrentPage());
    Scanner1->ShowPage(1);
    showPageLabels();
}

// ---------------------------------------------------------------- option boxes

void FrmScanDoc::Check2_Click() { Scanner1->DeviceDialog = Check2->isChecked(); }

// The same flag the hand-off sets when the user asks to add more records.
void FrmScanDoc::Check4_Click() { Scanner1->ClearBuffer = Check4->isChecked(); }

// The area boxes are editable only while the default area is off.
void FrmScanDoc::chkdefaultcap_Click() {
    const bool own = !chkdefaultcap->isChecked();
    for (QLineEdit* b : {txtcapleft, txtcaptop, txtcapwidth, txtcapheight}) b->setEnabled(own);
}

// ---------------------------------------------------------------- the hand-off

void FrmScanDoc::Command16_Click() {
    using namespace ModHeader;
    // Nothing is saved during a scan or while the page labels show no pages.
    if (Scanner1->Busy()) return;
    if (number(lbltotalpage->text()) <= 0) {
        Dlg::MsgBox(MsgNoMedia, Dlg::vbInformation);
        return;
    }
    FrmNew& entry = Form<FrmNew>();
    const bool pdf = ChkPDF->isChecked();
    // The entry window's pending names are passed so the new name clashes with none of them, nor
    // with files in the working or media folder.
    QStringList pending;
    for (int i = 0; i < entry.LstImej->ListCount(); ++i) pending << entry.LstImej->List(i);
    // Named as a picked file is, from the moment of the hand-off, with the same rule for a name
    // already taken.
    const QString name = FrmNew::UniqueStoreName(pdf ? QStringLiteral("scan.pdf") : QStringLiteral("scan.tif"), pending);
    // When no free name is found the path is just the working folder and the save below is
    // skipped.
    const QString path = TempDir + name;

    Scanner1->ViewMode = 5;
    Scanner1->TiffCompression = cbotifcompression->ListIndex();
    PrgScan->setValue(0);
    PrgScan->show();
    // Shows saving progress as 100 * n / count, so page 2 of 4 shows 50; repaint draws it at once
    // because the save runs inside this call.
    const auto progress = [this](int n, int count) {
        PrgScan->setFormat(QStringLiteral("Saving Page %1 of %2").arg(n).arg(count));
        PrgScan->setValue(100 * n / count);
        PrgScan->repaint();
    };
    // An empty name makes saved false without calling the scanner.
    const bool saved = !name.isEmpty() && (pdf ? Scanner1->SaveBufferAsPDF(path, Check3->isChecked(), 1, progress)
                                               : Scanner1->SaveBufferAsTIFF(path, Check3->isChecked(), 1, progress));
    PrgScan->hide();
    // Nothing is appended and the buffer is not cleared here, so the pages remain for another try.
    if (!saved) {
        ModErrLog::CheckDatabase(ErrNo::FileAccess, QStringLiteral("Cannot Write: ") + path, TagHandOff);
        Dlg::MsgBox(MsgNotSaved, Dlg::vbExclamation);
        return;
    }
    Dlg::MsgBox(MsgSaved);

    // Set as a picked file sets them, so later code sees this scan as the current media.
    MediaNewName = name;
    MediaPath = path;
    NewMediaRec rec;
    rec.FileWithExt = name;
    rec.TempFile = path;
    rec.Title = TxtTitle->text();
    rec.tDesc = TxtDesc->text();
    rec.Note = TxtNote->text();
    // Codes 01, 04 and 06 are what FrmNew::MediaTypeOf gives for filter indexes 1, 4 and 6; with
    // none checked the type is empty.
    rec.MediaiD = OptImage->isChecked()    ? QStringLiteral("01")
                  : OptText->isChecked()   ? QStringLiteral("04")
                  : OptOthers->isChecked() ? QStringLiteral("06")
                                           : QString();
    // AppendPending keeps the card texts, adds the record, rebuilds the cards and updates
    // NewMediaCount, which the hidden count then copies.
    entry.AppendPending(rec);
    LblTotalRec->setText(QString::number(NewMediaCount));

    // Yes resets the texts and labels and sets ClearBuffer for the next scan; No enables the entry
    // window's save and closes this window.
    if (Dlg::MsgBox(MsgMore, Dlg::vbYesNo) == Dlg::vbYes) {
        ClearScanText();
        lblcurrentpage->setText(QStringLiteral("0"));
        lbltotalpage->setText(QStringLiteral("0"));
        Scanner1->ClearBuffer = true;
    } else {
        entry.CmdSave->setEnabled(true);
        UnloadMe();
    }
}

// Works on the form returned by Form<FrmScanDoc>() rather than on this; the three boxes are left
// empty, not "N/A".
void FrmScanDoc::ClearScanText() {
    FrmScanDoc& f = Form<FrmScanDoc>();
    for (QLineEdit* b : {f.TxtTitle, f.TxtDesc, f.TxtNote}) b->clear();
}
