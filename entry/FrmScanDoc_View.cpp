// "Scan Document": the view commands. They act on the view's working copy of the shown page;
// only "Update Current Change to Image Buffer" changes the buffer.
#include <QDir>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QTabWidget>

#include "entry/FrmScanDoc.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/HatchPatterns.h"
#include "platform/widgets/PlainText.h"

namespace {

// Shown whenever a box's text is not a number or lies outside its allowed range; nothing in the
// view changes in that case.
const QString MsgInvalid = QStringLiteral("Invalid Value !");
const QString MsgTexture = QStringLiteral("Please select texture brush");
// Used for any texture outcome other than Read or Refused, so the user retries rather than picking
// a different file.
const QString MsgTextureNotNow = QStringLiteral("The texture could not be read now: please try again.");
const QString MsgSaveFail = QStringLiteral("Save fail");
// Pairs of caption and pattern separated by '|', in the form Dlg::OpenFile takes.
const QString TextureFilter = QStringLiteral(
    "All Files (*.*)|*.*|JPEG (*.jpg)|*.jpg|Bitmap (*.bmp)|*.bmp|TIF (*.tif)|*.tif|Gif (*.gif)|*.gif |PNG (*.png)|*.png|"
    "Icon (*.ico)|*.ico");
// Order matters twice: loadView adds these to "Save To" in this order, and Command40_Click turns
// the chosen index back into an extension by lowercasing the entry, e.g. index 5 gives "pdf".
const char* const OutputTypes[] = {"BMP", "JPG", "GIF", "PNG", "TIF", "PDF"};
// The adjustment boxes' start texts and ranges, in the order of their "Set" buttons.
struct AdjustBox { const char* start; double low, high; };
// Indexed by Adjust_Click's `which` and by resetAdjustBoxes: 0 gamma, 1 hue, 2 contrast, 3
// brightness, 4 saturation. Bounds are inclusive, so a gamma of "4.0" passes and "4.01" does not.
constexpr AdjustBox Adjust[] = {{"1", 0.1, 4.0}, {"0", -180, 180}, {"1", 0.1, 4.0}, {"0", -1.0, 1.0}, {"1", 0.0, 3.0}};

// Enter in a box runs handler; other keys go on as usual.
class EnterFilter : public QObject {
public:
    // Parented to the box it filters, so the filter is deleted together with that box.
    EnterFilter(QObject* parent, std::function<void(int)> handler) : QObject(parent), m_handler(std::move(handler)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // The handlers test for 13, so Return and keypad Enter are both passed on as that
                // one code.
                m_handler(13);
                // The Enter press is consumed, so the box and its window do not also react to it.
                return true;
            }
        }
        return false;
    }

private:
    std::function<void(int)> m_handler;
};

bool inRange(const QLineEdit* box, double low, double high, double& out) {
    bool ok = false;
    // The C locale makes "0.5" parse the same whatever the user's locale; empty or non-numeric
    // text leaves ok false.
    out = QLocale::c().toDouble(box->text().trimmed(), &ok);
    // isfinite rejects infinities and NaN even when they parse, so only a real number inside [low,
    // high] passes.
    return ok && std::isfinite(out) && out >= low && out <= high;
}

bool whole(const QLineEdit* box, int& out) {
    bool ok = false;
    // Any whole number passes, negatives included; on failure out is 0 and false is returned.
    out = box->text().trimmed().toInt(&ok);
    return ok;
}

// Colour numbers keep red in the low byte: 0x0000FF gives QColor(255, 0, 0), and the 0xFFFFFF
// default gives white.
QColor fromNumber(quint32 c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
// Inverse of fromNumber: QColor(255, 128, 0) becomes 0x0080FF.
quint32 toNumber(const QColor& c) { return quint32(c.red()) | quint32(c.green()) << 8 | quint32(c.blue()) << 16; }

// Creates a W, names it and places it at one row spanning `span` columns; text is applied only to
// the four types that show it, so combo boxes are passed an empty string.
template <class W> W* add(QGridLayout* g, const char* name, const QString& text, int row, int col, int span = 1) {
    auto* w = new W;
    w->setObjectName(QString::fromLatin1(name));
    if constexpr (std::is_same_v<W, QLineEdit> || std::is_same_v<W, QPushButton> || std::is_same_v<W, QCheckBox> ||
                  std::is_same_v<W, QRadioButton>)
        w->setText(text);
    g->addWidget(w, row, col, 1, span);
    return w;
}

QLabel* label(QGridLayout* g, const QString& text, int row, int col, int span = 1) {
    auto* l = QvText::Label(text);
    l->setWordWrap(true);
    g->addWidget(l, row, col, 1, span);
    return l;
}

// A row of its own inside a grid cell, for a caption, its box and what follows them.
QHBoxLayout* row(QGridLayout* g, int r, int col, int span) {
    auto* h = new QHBoxLayout;
    h->setSpacing(g->spacing());
    g->addLayout(h, r, col, 1, span);
    return h;
}

QLineEdit* boxIn(QHBoxLayout* h, const char* name, const QString& text) {
    auto* e = new QLineEdit(text);
    e->setObjectName(QString::fromLatin1(name));
    // Stretch 1 gives the box all the spare width, leaving the captions beside it at their natural
    // size.
    h->addWidget(e, 1);
    return e;
}

// Each call appends one tab and returns that tab's grid, which the caller fills.
QGridLayout* page(QTabWidget* tabs, const QString& caption) {
    auto* w = new QWidget;
    auto* g = new QGridLayout(w);
    g->setContentsMargins(4, 4, 4, 4);
    g->setSpacing(3);
    tabs->addTab(w, caption);
    return g;
}

}  // namespace

// Needs View1 and Scanner1 already built, because the initial states are read from View1 and
// Scanner1's signal is connected here; it also moves txt_Width and txt_Height into the "Current
// View" tab. loadView must follow, since it fills the lists created here.
void FrmScanDoc::buildViewControls() {
    TabView = new QTabWidget(this);
    TabView->setObjectName(QStringLiteral("TabView"));

    // ---- zoom, rotate and position
    QGridLayout* z = page(TabView, QStringLiteral("Zoom"));
    // Mode 8 is absent from this table: Text1_KeyPress uses it for the user-defined zoom percent.
    struct ZoomButton { QPushButton** button; const char* name; const char* caption; int mode; };
    const ZoomButton zooms[] = {
        {&Command12, "Command12", "25% of Original", 1}, {&Command11, "Command11", "33% of Original", 2},
        {&Command8, "Command8", "50% of Original", 3},   {&Command9, "Command9", "75% of Original", 4},
        {&Command7, "Command7", "100% of Original", 5},  {&Command6, "Command6", "150% of Original", 6},
        {&Command10, "Command10", "200% of Original", 7}, {&Command5, "Command5", "Fit to Window", 9},
        {&Command20, "Command20", "Aspect Ratio", 10}};
    // The tabs run wide and low (FrmScanDoc::resizeEvent): five zoom buttons to a row.
    for (int i = 0; i < 9; ++i) {
        *zooms[i].button = add<QPushButton>(z, zooms[i].name, QString::fromLatin1(zooms[i].caption), i / 5, i % 5);
        // Copied so each lambda keeps its own mode; placement is i/5, i%5, so "Fit to Window" (i =
        // 7) lands in row 1, column 2.
        const int mode = zooms[i].mode;
        connect(*zooms[i].button, &QPushButton::clicked, this, [this, mode] { Zoom_Click(mode); });
    }
    QHBoxLayout* user = row(z, 2, 0, 2);
    user->addWidget(QvText::Label(QStringLiteral("User Define")));
    Text1 = boxIn(user, "Text1", QStringLiteral("100"));
    user->addWidget(QvText::Label(QStringLiteral("%")));
    Command1 = add<QPushButton>(z, "Command1", QStringLiteral("Rotate 90"), 2, 2);
    Command2 = add<QPushButton>(z, "Command2", QStringLiteral("Rotate 180"), 2, 3);
    Command3 = add<QPushButton>(z, "Command3", QStringLiteral("Rotate 270"), 2, 4);
    QHBoxLayout* position = row(z, 3, 0, 2);
    position->addWidget(QvText::Label(QStringLiteral("Left")));
    txtLeft = boxIn(position, "txtLeft", QStringLiteral("0"));
    position->addWidget(QvText::Label(QStringLiteral("Top")));
    txtTop = boxIn(position, "txtTop", QStringLiteral("0"));
    auto* border = new QGroupBox(QStringLiteral("Border"));
    auto* bl = new QHBoxLayout(border);
    optborderon = new QRadioButton(QStringLiteral("On"));
    optborderoff = new QRadioButton(QStringLiteral("Off"));
    bl->addWidget(optborderon);
    bl->addWidget(optborderoff);
    z->addWidget(border, 3, 2, 1, 1);
    auto* high = new QGroupBox(QStringLiteral("High Quality"));
    auto* hl = new QHBoxLayout(high);
    opthighyes = new QRadioButton(QStringLiteral("Yes"));
    opthighno = new QRadioButton(QStringLiteral("No"));
    hl->addWidget(opthighyes);
    hl->addWidget(opthighno);
    z->addWidget(high, 3, 3, 1, 2);
    optborderon->setObjectName(QStringLiteral("optborderon"));
    optborderoff->setObjectName(QStringLiteral("optborderoff"));
    opthighyes->setObjectName(QStringLiteral("opthighyes"));
    opthighno->setObjectName(QStringLiteral("opthighno"));
    // The boxes start as the view does.
    (View1->Border ? optborderon : optborderoff)->setChecked(true);
    (View1->HighQuality ? opthighyes : opthighno)->setChecked(true);
    // The empty row below takes the spare height, keeping the controls packed at the top of the
    // tab.
    z->setRowStretch(4, 1);

    // ---- adjustment
    QGridLayout* a = page(TabView, QStringLiteral("Adjustment"));
    const char* labels[] = {"Gamma Value From 0.1 - 4.0", "Hue Value From -180 - 180", "Contrast Value From 0.1 - 4.0",
                            "Brightness Value From -1.0 - 1.0", "Saturation Value From 0.0 - 3.0"};
    QLineEdit** boxes[] = {&txtgamma, &txthue, &txtcontrast, &txtBrightness, &txtSat};
    const char* boxNames[] = {"txtgamma", "txthue", "txtcontrast", "txtBrightness", "txtSat"};
    QPushButton** sets[] = {&Command34, &Command35, &Command36, &Command37, &Command38};
    const char* setNames[] = {"Command34", "Command35", "Command36", "Command37", "Command38"};
    for (int i = 0; i < 5; ++i) {
        label(a, QString::fromLatin1(labels[i]), i, 0);
        *boxes[i] = add<QLineEdit>(a, boxNames[i], QString::fromLatin1(Adjust[i].start), i, 1);
        *sets[i] = add<QPushButton>(a, setNames[i], QStringLiteral("Set"), i, 2);
        // `i` is captured by value, so each "Set" button passes its own index 0 to 4.
        connect(*sets[i], &QPushButton::clicked, this, [this, i] { Adjust_Click(i); });
    }
    Command33 = add<QPushButton>(a, "Command33", QStringLiteral("Update Current Change to Image Buffer"), 0, 3);
    auto* note = QvText::Label(QStringLiteral("Any change only valid on current view, you need press this button to update "
                                           "image buffer when you have multipage image buffer"));
    note->setWordWrap(true);
    // The note fills the four rows below the update button in column 3, beside the adjustment
    // rows.
    a->addWidget(note, 1, 3, 4, 1, Qt::AlignTop);
    a->setRowStretch(5, 1);

    // ---- text
    QGridLayout* t = page(TabView, QStringLiteral("Text"));
    // Six columns: the font's three lists share the first row with the text style.
    cbofont = add<QvComboBox>(t, "cbofont", {}, 0, 0, 2);
    cbofontsize = add<QvComboBox>(t, "cbofontsize", {}, 0, 2);
    cbofontstyle = add<QvComboBox>(t, "cbofontstyle", {}, 0, 3);
    label(t, QStringLiteral("Text Style"), 0, 4);
    cbotextstyle = add<QvComboBox>(t, "cbotextstyle", {}, 0, 5);
    label(t, QStringLiteral("Text Color"), 1, 0);
    cmdtextcolor = add<QPushButton>(t, "cmdtextcolor", QStringLiteral("Change"), 1, 1);
    label(t, QStringLiteral("Outline Border"), 1, 2);
    cmdoutlineborder = add<QPushButton>(t, "cmdoutlineborder", QStringLiteral("Change"), 1, 3);
    label(t, QStringLiteral("Outline Back"), 1, 4);
    cmdoutlineback = add<QPushButton>(t, "cmdoutlineback", QStringLiteral("Change"), 1, 5);
    cbohashbrushstyle = add<QvComboBox>(t, "cbohashbrushstyle", {}, 2, 0, 2);
    cmdhashforecolor = add<QPushButton>(t, "cmdhashforecolor", QStringLiteral("Change"), 2, 2);
    cmdhashbackcolor = add<QPushButton>(t, "cmdhashbackcolor", QStringLiteral("Change"), 2, 3);
    cmdhashforecolor->setToolTip(QStringLiteral("Hash Fore Color"));
    cmdhashbackcolor->setToolTip(QStringLiteral("Hash Back Color"));
    txttextureimage = add<QLineEdit>(t, "txttextureimage", {}, 2, 4);
    // Disabled so the path cannot be typed; it changes only once View1_TextureLoaded reports a
    // successful read.
    txttextureimage->setEnabled(false);
    cmdtextureimage = add<QPushButton>(t, "cmdtextureimage", QStringLiteral("Select Image"), 2, 5);
    label(t, QStringLiteral("Left"), 3, 0);
    txtTextLeft = add<QLineEdit>(t, "txtTextLeft", QStringLiteral("0"), 3, 1);
    label(t, QStringLiteral("Top"), 3, 2);
    txtTextTop = add<QLineEdit>(t, "txtTextTop", QStringLiteral("0"), 3, 3);
    chkshowtext = add<QCheckBox>(t, "chkshowtext", QStringLiteral("Show Text"), 3, 4);
    chkshowtext->setChecked(View1->ShowText);
    Command39 = add<QPushButton>(t, "Command39", QStringLiteral("Draw Text"), 3, 5);
    // Both lines are joined with a line break by "Draw Text".
    txttext1 = add<QLineEdit>(t, "txttext1", QStringLiteral("Scanned by Quorvane"), 4, 0, 3);
    txttext2 = add<QLineEdit>(t, "txttext2", QStringLiteral("Checked and filed"), 4, 3, 3);
    t->setRowStretch(5, 1);

    // ---- current view
    QGridLayout* c = page(TabView, QStringLiteral("Current View"));
    Check1 = add<QCheckBox>(c, "Check1", QStringLiteral("Output GrayScale"), 0, 0, 2);
    Check1->setChecked(View1->Gray);
    Command13 = add<QPushButton>(c, "Command13", QStringLiteral("Background Color"), 0, 2, 2);
    Command14 = add<QPushButton>(c, "Command14", QStringLiteral("Print Image"), 0, 4);
    Command24 = add<QPushButton>(c, "Command24", QStringLiteral("Save to Clipboard"), 0, 5);
    label(c, QStringLiteral("Save To"), 1, 0);
    cboutputtype = add<QvComboBox>(c, "cboutputtype", {}, 1, 1);
    Command40 = add<QPushButton>(c, "Command40", QStringLiteral("Save"), 1, 2, 2);
    Command25 = add<QPushButton>(c, "Command25", QStringLiteral("Save to Picturebox"), 1, 4);
    Command26 = add<QPushButton>(c, "Command26", QStringLiteral("Save to HBITMAP"), 1, 5);
    label(c, QStringLiteral("Width"), 2, 0);
    // Adding these boxes to the grid reparents them into this tab; they are made editable here so
    // "SaveBySize" can read a size the user types.
    c->addWidget(txt_Width, 2, 1);
    label(c, QStringLiteral("Height"), 2, 2);
    c->addWidget(txt_Height, 2, 3);
    txt_Width->setReadOnly(false);
    txt_Height->setReadOnly(false);
    txt_Width->show();
    txt_Height->show();
    Command19 = add<QPushButton>(c, "Command19", QStringLiteral("SaveBySize"), 2, 4);
    c->setRowStretch(3, 1);
    // The room a wide window gives goes to the right of the controls, not into them.
    for (QGridLayout* g : {z, a, t, c}) g->setColumnStretch(g->columnCount(), 1);

    // Only Enter is intercepted; every other key reaches the box as usual.
    Text1->installEventFilter(new EnterFilter(Text1, [this](int k) { Text1_KeyPress(k); }));
    for (QLineEdit* b : {txtLeft, txtTop}) b->installEventFilter(new EnterFilter(b, [this](int k) { Position_KeyPress(k); }));
    connect(Command1, &QPushButton::clicked, this, [this] { Rotate_Click(1); });
    connect(Command2, &QPushButton::clicked, this, [this] { Rotate_Click(2); });
    connect(Command3, &QPushButton::clicked, this, [this] { Rotate_Click(3); });
    connect(optborderon, &QRadioButton::clicked, this, &FrmScanDoc::optborder_Click);
    connect(optborderoff, &QRadioButton::clicked, this, &FrmScanDoc::optborder_Click);
    connect(opthighyes, &QRadioButton::clicked, this, &FrmScanDoc::opthigh_Click);
    connect(opthighno, &QRadioButton::clicked, this, &FrmScanDoc::opthigh_Click);
    connect(Command33, &QPushButton::clicked, this, &FrmScanDoc::Command33_Click);
    connect(cbofont, &QvComboBox::Click, this, &FrmScanDoc::cbofont_Click);
    connect(cbofontsize, &QvComboBox::Click, this, &FrmScanDoc::cbofontsize_Click);
    connect(cbofontstyle, &QvComboBox::Click, this, &FrmScanDoc::cbofontstyle_Click);
    connect(cbotextstyle, &QvComboBox::Click, this, &FrmScanDoc::cbotextstyle_Click);
    connect(cbohashbrushstyle, &QvComboBox::Click, this, &FrmScanDoc::cbohashbrushstyle_Click);
    connect(cmdtextcolor, &QPushButton::clicked, this, &FrmScanDoc::cmdtextcolor_Click);
    connect(cmdoutlineborder, &QPushButton::clicked, this, &FrmScanDoc::cmdoutlineborder_Click);
    connect(cmdoutlineback, &QPushButton::clicked, this, &FrmScanDoc::cmdoutlineback_Click);
    connect(cmdhashforecolor, &QPushButton::clicked, this, &FrmScanDoc::cmdhashforecolor_Click);
    connect(cmdhashbackcolor, &QPushButton::clicked, this, &FrmScanDoc::cmdhashbackcolor_Click);
    connect(cmdtextureimage, &QPushButton::clicked, this, &FrmScanDoc::cmdtextureimage_Click);
    // Finishes what cmdtextureimage_Click and cbotextstyle_Click start: texture reads report back
    // through this signal.
    connect(View1, &ScanView::TextureLoaded, this, &FrmScanDoc::View1_TextureLoaded);
    connect(Command39, &QPushButton::clicked, this, &FrmScanDoc::Command39_Click);
    connect(chkshowtext, &QCheckBox::clicked, this, &FrmScanDoc::chkshowtext_Click);
    connect(Check1, &QCheckBox::clicked, this, &FrmScanDoc::Check1_Click);
    connect(Command13, &QPushButton::clicked, this, &FrmScanDoc::Command13_Click);
    connect(Command14, &QPushButton::clicked, this, &FrmScanDoc::Command14_Click);
    connect(Command24, &QPushButton::clicked, this, &FrmScanDoc::Command24_Click);
    connect(Command40, &QPushButton::clicked, this, &FrmScanDoc::Command40_Click);
    connect(Command19, &QPushButton::clicked, this, &FrmScanDoc::Command19_Click);
    connect(Command25, &QPushButton::clicked, this, &FrmScanDoc::Command25_Click);
    connect(Command26, &QPushButton::clicked, this, &FrmScanDoc::Command26_Click);
    // Another page shown drops the pending settings: the boxes start again.
    connect(Scanner1, &Scanner::PageShown, this, &FrmScanDoc::resetAdjustBoxes);
}

void FrmScanDoc::loadView() {
    // Must be called after buildViewControls, which creates every list filled here.
    for (const char* t : OutputTypes) cboutputtype->AddItem(QString::fromLatin1(t));
    cboutputtype->setListIndex(0);
    // Black hatch foreground and white background, in the form's colour-number form.
    m_HashForeColor = 0;
    m_HashBackColor = 0xFFFFFF;
    // Sizes 8 to 60 in steps of 2, which makes 27 entries.
    for (int size = 8; size <= 60; size += 2) cbofontsize->AddItem(QString::number(size));
    // Index 2 is the third entry, 12.
    cbofontsize->setListIndex(2);
    for (const char* f : {"Arial", "Arial Black", "Comic Sans MS", "Times New Roman"}) cbofont->AddItem(QString::fromLatin1(f));
    cbofont->setListIndex(0);
    // cbofontstyle_Click stores the list index itself, so this order is the order of
    // View1->FontStyle values 0 to 4.
    for (const char* s : {"Regular", "Bold", "Italic", "BoldItalic", "Underline"}) cbofontstyle->AddItem(QString::fromLatin1(s));
    cbofontstyle->setListIndex(0);
    // cbotextstyle_Click compares the list index directly with Scan::Normal through
    // Scan::TextureBrush, so these entries must keep that order.
    for (const char* s : {"Normal", "Outline", "Filled Outline", "Hash Brush", "Texture Brush"})
        cbotextstyle->AddItem(QString::fromLatin1(s));
    cbotextstyle->setListIndex(0);
    for (int i = 0; i < Hatch::Count; ++i) cbohashbrushstyle->AddItem(Hatch::Name(i));
    cbohashbrushstyle->setListIndex(0);
}

// ---------------------------------------------------------------- zoom, rotate, position

void FrmScanDoc::Zoom_Click(int mode) {
    // Without a page the zoom buttons do nothing.
    if (!View1->HasPage()) return;
    View1->SetViewMode(mode);
    View1->update();
}

void FrmScanDoc::Text1_KeyPress(int key) {
    if (key != 13 || !View1->HasPage()) return;
    double percent = 0;
    // A percent from 1 to 1000 inclusive: "150" selects mode 8 with factor 1.5, while "0" or "abc"
    // only shows the message.
    if (!inRange(Text1, 1, 1000, percent)) {
        Dlg::MsgBox(MsgInvalid, Dlg::vbExclamation);
        return;
    }
    View1->SetViewMode(8);
    View1->SetZoomFactor(percent / 100);
}

// 1, 2 and 3 quarter turns come from "Rotate 90", "Rotate 180" and "Rotate 270".
void FrmScanDoc::Rotate_Click(int quarterTurns) { View1->Rotate(quarterTurns); }

void FrmScanDoc::Position_KeyPress(int key) {
    if (key != 13 || !View1->HasPage()) return;
    int left = 0, top = 0;
    // Both boxes must parse before either is applied: "10" with "abc" shows the message and the
    // view stays where it was.
    if (!whole(txtLeft, left) || !whole(txtTop, top)) {
        Dlg::MsgBox(MsgInvalid, Dlg::vbExclamation);
        return;
    }
    View1->SetViewLeft(left);
    View1->SetViewTop(top);
    // Left and top are only stored by the two setters; this call moves the view to them.
    View1->ApplyPosition();
}

// ---------------------------------------------------------------- adjustment

void FrmScanDoc::Adjust_Click(int which) {
    QLineEdit* boxes[] = {txtgamma, txthue, txtcontrast, txtBrightness, txtSat};
    double v = 0;
    // Checked before `which` indexes the arrays.
    if (which < 0 || which > 4 || !View1->HasPage()) return;
    if (!inRange(boxes[which], Adjust[which].low, Adjust[which].high, v)) {
        Dlg::MsgBox(MsgInvalid, Dlg::vbExclamation);
        return;
    }
    // Starts from the view's current settings and changes one field, so values set earlier
    // survive: a contrast of 2 keeps a gamma set before it.
    Scan::Adjustments a = View1->Adjust();
    double* fields[] = {&a.gamma, &a.hue, &a.contrast, &a.brightness, &a.saturation};
    *fields[which] = v;
    View1->SetAdjustments(a);
}

// Runs on Scanner1's PageShown, rewriting only the boxes' texts with their start values.
void FrmScanDoc::resetAdjustBoxes() {
    QLineEdit* boxes[] = {txtgamma, txthue, txtcontrast, txtBrightness, txtSat};
    for (int i = 0; i < 5; ++i) boxes[i]->setText(QString::fromLatin1(Adjust[i].start));
}

void FrmScanDoc::Command33_Click() {
    // Refused while a scan runs, because writing changes the page buffer the scan is filling.
    if (Scanner1->Busy() || !View1->HasPage()) return;
    // The page shown afresh from the buffer resets the boxes.
    if (!View1->WriteToBuffer()) Dlg::MsgBox(MsgSaveFail);
}

// ---------------------------------------------------------------- how the view shows

void FrmScanDoc::Check1_Click() { View1->SetGray(Check1->isChecked()); }
void FrmScanDoc::chkshowtext_Click() { View1->SetShowText(chkshowtext->isChecked()); }
void FrmScanDoc::optborder_Click() { View1->SetBorder(optborderon->isChecked()); }
void FrmScanDoc::opthigh_Click() { View1->SetHighQuality(opthighyes->isChecked()); }

// ---------------------------------------------------------------- text

void FrmScanDoc::cbofont_Click() { View1->FontName = cbofont->Text(); }

void FrmScanDoc::cbofontsize_Click() {
    bool ok = false;
    const int size = cbofontsize->Text().toInt(&ok);
    // Text that is not a positive number leaves the font size as it was.
    if (ok && size > 0) View1->FontSize = size;
}

void FrmScanDoc::cbofontstyle_Click() {
    const int i = cbofontstyle->ListIndex();
    if (i >= 0 && i <= 4) View1->FontStyle = i;
}

void FrmScanDoc::cbotextstyle_Click() {
    const int style = cbotextstyle->ListIndex();
    if (style < 0 || style > 4) return;
    // Each style enables only the controls it uses, e.g. "Outline" enables only the outline border
    // colour.
    cmdtextcolor->setEnabled(style == Scan::Normal);
    cmdoutlineborder->setEnabled(style == Scan::Outline || style == Scan::FilledOutline);
    cmdoutlineback->setEnabled(style == Scan::FilledOutline);
    for (QWidget* w : std::initializer_list<QWidget*>{cbohashbrushstyle, cmdhashforecolor, cmdhashbackcolor})
        w->setEnabled(style == Scan::HashBrush);
    cmdtextureimage->setEnabled(style == Scan::TextureBrush);
    // The controls are switched before the texture check, so "Texture Brush" with no image enables
    // "Select Image" but leaves View1->Style unchanged.
    if (style == Scan::TextureBrush) {
        if (txttextureimage->text().isEmpty()) {
            Dlg::MsgBox(MsgTexture);
            return;
        }
        // The picture is read again off the window's thread; the style follows once it is here.
        View1->LoadTexture(txttextureimage->text());
        return;
    }
    View1->Style = style;
}

void FrmScanDoc::sendHashBrush() {
    // With no entry selected ListIndex is -1; max turns that into the first hatch pattern.
    View1->HatchIndex = std::max(0, cbohashbrushstyle->ListIndex());
    View1->HatchFore = fromNumber(m_HashForeColor);
    View1->HatchBack = fromNumber(m_HashBackColor);
}

void FrmScanDoc::cbohashbrushstyle_Click() { sendHashBrush(); }

// The view's own colour field is handed to the dialog; no copy is kept on the form.
void FrmScanDoc::cmdtextcolor_Click() { Dlg::ChooseColor(View1->TextColor, QStringLiteral("Text Color")); }
void FrmScanDoc::cmdoutlineborder_Click() { Dlg::ChooseColor(View1->OutlineBorder, QStringLiteral("Outline Border Color")); }
void FrmScanDoc::cmdoutlineback_Click() { Dlg::ChooseColor(View1->OutlineBack, QStringLiteral("Outline Back Color")); }

void FrmScanDoc::cmdhashforecolor_Click() {
    QColor c = fromNumber(m_HashForeColor);
    // Cancelling leaves both the stored number and the view's brush unchanged.
    if (!Dlg::ChooseColor(c, QStringLiteral("Hash Fore Color"))) return;
    m_HashForeColor = toNumber(c);
    sendHashBrush();
}

void FrmScanDoc::cmdhashbackcolor_Click() {
    QColor c = fromNumber(m_HashBackColor);
    if (!Dlg::ChooseColor(c, QStringLiteral("Hash Back Color"))) return;
    m_HashBackColor = toNumber(c);
    sendHashBrush();
}

void FrmScanDoc::cmdtextureimage_Click() {
    const Dlg::FileAnswer a = Dlg::OpenFile(QStringLiteral("Select Image"), TextureFilter);
    // A cancelled dialog or empty path changes nothing; otherwise the result arrives in
    // View1_TextureLoaded.
    if (!a.ok || a.path.isEmpty()) return;
    // Read off the window's thread: the brush in use stays until the picture is here.
    View1->LoadTexture(a.path);
}

void FrmScanDoc::View1_TextureLoaded(const QString& file, Scan::TextureRead outcome) {
    // Refused means this file cannot serve as a texture, so the user is asked to pick another.
    if (outcome == Scan::TextureRead::Refused) {
        Dlg::MsgBox(MsgTexture);
        return;
    }
    if (outcome != Scan::TextureRead::Read) {
        // The file is not at fault: the user is told to try again, not to pick another.
        Dlg::MsgBox(MsgTextureNotNow, Dlg::vbExclamation);
        return;
    }
    // The box changes only here, so it always names the last texture read successfully.
    txttextureimage->setText(file);
    // "Texture Brush" picked before its image takes effect now that there is one.
    if (cbotextstyle->ListIndex() == Scan::TextureBrush) View1->Style = Scan::TextureBrush;
}

void FrmScanDoc::Command39_Click() {
    if (!View1->HasPage()) return;
    int left = 0, top = 0;
    if (!whole(txtTextLeft, left) || !whole(txtTextTop, top)) {
        Dlg::MsgBox(MsgInvalid, Dlg::vbExclamation);
        return;
    }
    // Draws the two text boxes as two lines separated by "\r\n", at the whole-number position from
    // Left and Top.
    View1->DrawText(left, top, txttext1->text() + QStringLiteral("\r\n") + txttext2->text());
}

// ---------------------------------------------------------------- current view

void FrmScanDoc::Command13_Click() {
    QColor c = View1->Background();
    // A cancelled dialog keeps the old background.
    if (Dlg::ChooseColor(c, QStringLiteral("Background Color"))) View1->SetBackground(c);
}

void FrmScanDoc::Command14_Click() {
    // Printing needs a page; the clipboard copy below has no such check.
    if (View1->HasPage()) View1->Print();
}

void FrmScanDoc::Command24_Click() { View1->CopyToClipboard(); }

void FrmScanDoc::saveView(const QString& ext, int width, int height) {
    const QString upper = ext.toUpper();
    QString path;
    // With no page no dialog opens: path stays empty and the user only sees "Save fail".
    if (View1->HasPage()) {
        const Dlg::FileAnswer a =
            Dlg::SaveFile(QStringLiteral("Save"), upper + QStringLiteral(" (*.") + ext + QStringLiteral(")|*.") + ext,
                          QDir::home().filePath(QStringLiteral("test.") + ext));
        if (!a.ok || a.path.isEmpty()) return;
        path = a.path;
        // The extension is added only when missing, ignoring case: "scan" becomes "scan.jpg" and
        // "scan.JPG" is kept as is.
        if (!path.endsWith(QLatin1Char('.') + ext, Qt::CaseInsensitive)) path += QLatin1Char('.') + ext;
    }
    // A width of 0 saves at the page's own size; any other width goes through SaveBySize.
    const bool ok = !path.isEmpty() && (width == 0 ? View1->Save(path, ext) : View1->SaveBySize(path, ext, width, height));
    // The message strips the extension and its dot and re-adds the lowercase one, so saving
    // "C:/a/scan.JPG" reports "Save C:/a/scan.jpg Complete".
    if (ok) Dlg::MsgBox(QStringLiteral("Save ") + path.left(path.size() - ext.size() - 1) + QLatin1Char('.') + ext +
                        QStringLiteral(" Complete"));
    else Dlg::MsgBox(MsgSaveFail);
}

void FrmScanDoc::Command40_Click() {
    const int type = cboutputtype->ListIndex();
    if (type < 0 || type > 5) return;
    saveView(QString::fromLatin1(OutputTypes[type]).toLower(), 0, 0);
    // Repaints the view once the save dialog and message have closed.
    View1->update();
}

void FrmScanDoc::Command19_Click() {
    // Text that is not a number counts as 0, which no save accepts.
    const int w = txt_Width->text().trimmed().toInt();
    const int h = txt_Height->text().trimmed().toInt();
    // Without a page this check is skipped, and saveView then reports the failure itself.
    if (View1->HasPage() && (w <= 0 || h <= 0)) {
        Dlg::MsgBox(MsgSaveFail);
        return;
    }
    // Always saves a JPEG at the typed size.
    saveView(QStringLiteral("jpg"), w, h);
}

QPixmap FrmScanDoc::BitmapToPicture(const QImage& bitmap) { return ScanView::BitmapToPicture(bitmap); }

// Keeps the view's picture on the form; nothing displays it.
void FrmScanDoc::Command25_Click() { LastPicture = View1->Picture(); }

// An empty view image leaves LastPicture empty, since BitmapToPicture returns none for it.
void FrmScanDoc::Command26_Click() { LastPicture = BitmapToPicture(View1->View()); }
