/*
 * Builds and runs the document search window: a category tree filled from TabTV, a type combo with
 * a hidden parallel id list from TabSource, owner options, and two date intervals of which one is
 * shown at a time. A static initializer registers takeCalendarDate as the picker's search-side
 * hook. The picker is opened by showCalendar after it sets the ModHeader flags, and it writes the
 * chosen box and its ModHeader date variable. The search button resets the catalogue window;
 * checkAndSearch then validates the inputs, derives the case number through SearchCaseOf, stores
 * it in ModHeader::SearchCase and runs the ModSearch query for the chosen date kind and owner
 * scope.
 */
#include "search/FrmSearch.h"

#include <QTreeWidget>

#include "assets/Pictures.h"
#include "catalogue/FrmMainData.h"
#include "catalogue/ModHeaderImgTV.h"
#include "catalogue/ModTV.h"
#include "core/Conv.h"
#include "core/FrmCalendar.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "platform/system/Clock.h"
#include "platform/widgets/Colors.h"
#include "platform/db/Db.h"
#include "platform/widgets/Dialogs.h"
#include "platform/system/Twips.h"
#include "records/ModCUT.h"
#include "search/ModSearch.h"

namespace {

// The window's client size in twips; the constructor converts it to pixels for a fixed size.
constexpr int ClientWidth = 10440;
constexpr int ClientHeight = 5040;

// A date the picker hands to the search side: into the box and the range variable that the
// flags set before showing the picker name.
void takeCalendarDate(const QDate& d) {
    // The flags say which of the four boxes the date belongs to: CalForCatalog picks the kind,
    // then CalCatStart or CalDateStart picks start or end. Example: CalForCatalog false and
    // CalDateStart true write DateInsertStart and TxtDateStart. The box is a pointer to member so
    // it can be applied to the window instance that Form returns.
    QString* range = nullptr;
    QLineEdit* FrmSearch::*box = nullptr;
    if (!ModHeader::CalForCatalog) {
        range = ModHeader::CalDateStart ? &ModHeader::DateInsertStart : &ModHeader::DateInsertEnd;
        box = ModHeader::CalDateStart ? &FrmSearch::TxtDateStart : &FrmSearch::TxtDateEnd;
    } else {
        range = ModHeader::CalCatStart ? &ModHeader::MaterialDateStart : &ModHeader::MaterialDateEnd;
        box = ModHeader::CalCatStart ? &FrmSearch::TxtCatStart : &FrmSearch::TxtCatEnd;
    }
    // Written in month/day/year form, the same form checkAndSearch uses for its end-date default
    // and parses back with Conv::ToDate.
    const QString text = Conv::DateText(d, Conv::DateForm::MdYyyy);
    *range = text;
    (Form<FrmSearch>().*box)->setText(text);
}
// Set when the program starts, so every search-side date reaches this window however the
// picker was opened.
[[maybe_unused]] const bool calendarHandsDatesHere = (FrmCalendar::SearchSide = &takeCalendarDate, true);

// The refusal messages of checkAndSearch, each shown in an information box with only an OK button.
const QString MsgIncomplete = QStringLiteral("Data Incomplete !");
const QString MsgNoStart = QStringLiteral("Search Engine Cannot be Operated Without Start Date !");
const QString MsgStartAfterEnd = QStringLiteral("Start Date Cannot Exceed End Date !");
const QString MsgNotADate = QStringLiteral("Invalid Date !");
const QString MsgUnknownType = QStringLiteral("Unknown Type of File ! Please Select One From The List !");

// Creates a named child through Forms::make and places it by a rectangle given in twips, the unit
// of every layout number in this file.
template <class T> T* make(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* w = Forms::make<T>(parent, name);
    Twips::Place(w, left, top, width, height);
    return w;
}

// As above, then sets the caption, so T must offer setText: labels, buttons and line edits.
template <class T>
T* make(QWidget* parent, const char* name, const QString& caption, int left, int top, int width, int height) {
    T* w = make<T>(parent, name, left, top, width, height);
    w->setText(caption);
    return w;
}

// A rectangle that only decorates: an outline, or a filled band without one.
QFrame* shape(QWidget* parent, const char* name, int left, int top, int width, int height, bool filled) {
    auto* s = make<QFrame>(parent, name, left, top, width, height);
    if (filled) {
        Colors::SetBackColor(s, Colors::White);
    } else {
        s->setFrameShape(QFrame::Box);
        s->setFrameShadow(QFrame::Plain);
    }
    // The shape takes no mouse input, so it never catches a click meant for a control.
    s->setAttribute(Qt::WA_TransparentForMouseEvents);
    return s;
}

// Whether a text counts as a given input: any text but the empty one, blanks included.
bool given(const QString& text) { return !text.isEmpty(); }

}  // namespace

FrmSearch::FrmSearch() {
    setObjectName("FrmSearch");
    setWindowTitle(QStringLiteral("Search Document"));
    setFixedSize(Twips::toPixels(ClientWidth), Twips::toPixels(ClientHeight));
    Colors::SetBackColor(this, Colors::FormBlue);
    setFont(DesignFont("Verdana", 8.25));
    buildControls();

    // Tree clicks arrive as keys; the node is looked up again so that TreeView_NodeClick gets a
    // QvNode, which it checks for null.
    connect(TreeView, &QvTreeView::NodeClick, this, [this](const QString& key) { TreeView_NodeClick(TreeView->Node(key)); });
    connect(CmbSource, &QvComboBox::Click, this, &FrmSearch::CmbSource_Click);
    connect(LstSourceId, &QvListBox::Click, this, &FrmSearch::LstSourceId_Click);
    // toggled fires for both the newly checked and the unchecked button; only the checked side
    // acts, so each switch runs one handler once.
    connect(OptCatalog, &QRadioButton::toggled, this, [this](bool on) { if (on) OptCatalog_Click(); });
    connect(OptKeratan, &QRadioButton::toggled, this, [this](bool on) { if (on) OptKeratan_Click(); });
    connect(CmdCatStart, &QPushButton::clicked, this, &FrmSearch::CmdCatStart_Click);
    connect(CmdCatEnd, &QPushButton::clicked, this, &FrmSearch::CmdCatEnd_Click);
    connect(CmdDateStart, &QPushButton::clicked, this, &FrmSearch::CmdDateStart_Click);
    connect(CmdDateEnd, &QPushButton::clicked, this, &FrmSearch::CmdDateEnd_Click);
    connect(CmdSearch, &QToolButton::clicked, this, &FrmSearch::CmdSearch_Click);
}

void FrmSearch::buildControls() {
    // Decorations first, so that every control lies above them.
    Shape2 = shape(this, "Shape2", 90, 4035, 10275, 945, true);
    Shape1 = shape(this, "Shape1", 4185, 120, 6180, 3840, false);
    Shape3 = shape(this, "Shape3", 6120, 1845, 4050, 480, false);

    TreeView = make<QvTreeView>(this, "TreeView", 90, 105, 4005, 3855);
    TreeView->widget()->setFont(DesignFont("Lucida Sans Unicode", 8.25));

    Frame1 = make<QFrame>(this, "Frame1", 6105, 180, 4050, 315);
    Frame1->setFrameShape(QFrame::NoFrame);
    OptOwn = make<QRadioButton>(Frame1, "OptOwn", QStringLiteral("Owned Doc"), 195, 30, 1605, 225);
    OptAll = make<QRadioButton>(Frame1, "OptAll", QStringLiteral("All"), 2205, 30, 1605, 225);
    OptOwn->setChecked(true);

    LblKey = make<QLabel>(this, "LblKey", QStringLiteral("Key word/s"), 4350, 585, 1710, 255);
    TxtKey = make<QLineEdit>(this, "TxtKey", 6120, 540, 4035, 345);
    TxtKey->setToolTip(QStringLiteral("Doc. Ref. No., Title or Description"));
    TxtKey->setFont(DesignFont("Verdana", 14.25));

    LblType = make<QLabel>(this, "LblType", QStringLiteral("Category"), 4350, 1020, 1800, 255);
    // Opens with the all-categories text, which counts as a given category (test letter S, not A)
    // until a tree click replaces it.
    CmbType = make<QLineEdit>(this, "CmbType", AllCategoriesOpened, 6120, 990, 4035, 345);
    CmbType->setReadOnly(true);

    Label1 = make<QLabel>(this, "Label1", QStringLiteral("Type of Document"), 4350, 1440, 1800, 255);
    CmbSource = make<QvComboBox>(this, "CmbSource", 6105, 1425, 4065, 315);
    CmbSource->setEditable(true);
    // Entry n of this hidden list is the SourceId of type name n in CmbSource; the two click
    // handlers and checkAndSearch keep both lists at the same index.
    LstSourceId = make<QvListBox>(this, "LstSourceId", 6255, 1335, 930, 255);
    LstSourceId->hide();

    Label2 = make<QLabel>(this, "Label2", QStringLiteral("Search by Date?"), 4350, 1920, 1800, 255);
    OptCatalog = make<QRadioButton>(this, "OptCatalog", QStringLiteral("Catalog Date"), 6300, 1965, 1605, 225);
    OptKeratan = make<QRadioButton>(this, "OptKeratan", QStringLiteral("Document Date"), 8310, 1965, 1740, 225);
    // Two groups of options on one window: each pair excludes only its partner.
    for (auto [a, b] : {std::pair{OptOwn, OptAll}, std::pair{OptCatalog, OptKeratan}}) {
        // QButtonGroup is exclusive by default, so checking one button unchecks its partner.
        auto* group = new QButtonGroup(this);
        group->addButton(a);
        group->addButton(b);
    }

    // Both interval frames share one rectangle and start hidden; the two date-kind handlers each
    // show one frame and hide the other.
    const auto dateFrame = [this](const char* name, const QString& caption) {
        auto* frame = make<QGroupBox>(this, name, 4365, 2385, 5805, 1410);
        frame->setTitle(caption);
        frame->hide();
        return frame;
    };
    FrameDate = dateFrame("FrameDate", QStringLiteral("Catalog Date Interval"));
    CmdCatStart = make<QPushButton>(FrameDate, "CmdCatStart", QStringLiteral("Start Date"), 210, 360, 1590, 360);
    TxtCatStart = make<QLineEdit>(FrameDate, "TxtCatStart", 1830, 345, 3855, 375);
    CmdCatEnd = make<QPushButton>(FrameDate, "CmdCatEnd", QStringLiteral("End Date"), 210, 810, 1590, 360);
    TxtCatEnd = make<QLineEdit>(FrameDate, "TxtCatEnd", 1830, 795, 3855, 375);
    // Catalog dates can only come from the picker, so their text is always in the picker's
    // month/day/year form.
    TxtCatStart->setReadOnly(true);
    TxtCatEnd->setReadOnly(true);

    FrameDateInsert = dateFrame("FrameDateInsert", QStringLiteral("Document Date Interval"));
    CmdDateStart = make<QPushButton>(FrameDateInsert, "CmdDateStart", QStringLiteral("Start Date"), 210, 360, 1590, 360);
    TxtDateStart = make<QLineEdit>(FrameDateInsert, "TxtDateStart", 1830, 345, 3855, 375);
    CmdDateEnd = make<QPushButton>(FrameDateInsert, "CmdDateEnd", QStringLiteral("End Date"), 210, 810, 1590, 360);
    TxtDateEnd = make<QLineEdit>(FrameDateInsert, "TxtDateEnd", 1830, 795, 3855, 375);

    CmdSearch = make<QToolButton>(this, "CmdSearch", QStringLiteral("Search Doc"), 9090, 4095, 1155, 825);
    CmdSearch->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    CmdSearch->setIcon(QIcon(QPixmap::fromImage(Pictures::Draw(QStringLiteral("REFBAR.ico")))));
    CmdSearch->setIconSize(QSize(24, 24));
}

void FrmSearch::Form_Load() {
    // Lists and tree are filled first. The constructor has already connected toggled, so checking
    // OptCatalog runs its handler, which shows the catalog interval and empties the document date
    // boxes.
    SetComboSource();
    FormTreeSearch();
    OptCatalog->setChecked(true);   // runs OptCatalog_Click
    // False marks the document search; the media search window sets it true when it loads.
    ModHeader::MediaSearchMode = false;
}

void FrmSearch::SetComboSource() {
    CmbSource->Clear();
    LstSourceId->Clear();
    Db::Session s;
    // Each row adds its name and its id at the same index in both lists; returning true keeps
    // reading.
    const bool ran = s.each("SELECT Source, SourceId FROM TabSource ORDER BY Source", {}, [&](const Db::Row& r) {
        CmbSource->AddItem(r.value(0).toString());
        LstSourceId->AddItem(r.value(1).toString());
        return true;
    });
    if (!ran) ModErrLog::CheckDatabase(s, "SetComboSource: FrmSearch");
}

void FrmSearch::SetImageTVSearch() {
    // The catalogue window's image list is reused: the four pictures are appended after whatever
    // it already holds.
    QvImageList* icons = Form<FrmMainData>().ilSmallIcons;
    icons->setImageHeight(16);
    icons->setImageWidth(16);
    for (const char* name : {"HTML16.ico", "CONTACTL.ico", "regbin16.ico", "regbin16.ico"})
        icons->Add(ModHeader::TVImagePath + QLatin1String(name));
    TreeView->setImageList(icons);
    QTreeWidget* view = TreeView->widget();
    view->setIndentation(19);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);   // node texts change by code only
    view->setRootIsDecorated(true);
    ModHeaderImgTV::SetTVImageList(TreeView, icons, ModHeaderImgTV::TVSIL_STATE);
}

void FrmSearch::FormTreeSearch() {
    SetImageTVSearch();
    QTreeWidget* view = TreeView->widget();
    // Drawing is off while the nodes are added, and is switched on again before either error is
    // logged.
    view->setUpdatesEnabled(false);
    QvNode root = TreeView->Nodes.Add(QString(), ModTV::RootKey, ModTV::RootText, ModTV::ImgCategory);
    root.setExpanded(true);

    QString levelOne;
    QvTreeError failed;
    Db::Session s;
    // Documents are no nodes here; a first-level row is one whatever it says.
    const bool ran = s.each("SELECT tvid, tExt FROM TabTV WHERE Rec = 0 OR LENGTH(tvid) = 3 ORDER BY tvid, Rec DESC", {},
                            [&](const Db::Row& r) {
                                const QString key = r.value(0).toString();
                                const QString text = r.value(1).toString();
                                // The parent comes from the key's length: 3 characters hang under
                                // the root; 4 or 5 under the last 3-character key read; longer
                                // keys under the key without its last two characters. Example:
                                // 0010203 hangs under 00102, and 00102 under the 001 read before
                                // it, since ordering by tvid puts a prefix first.
                                QString parent;
                                if (key.size() == 3)
                                    parent = ModTV::RootKey;
                                else if (key.size() <= 5)
                                    parent = levelOne;
                                else
                                    parent = key.chopped(2);
                                // An empty parent would make a top-level node of the row.
                                if (parent.isEmpty()) {
                                    // Returning false stops the row loop; the error is kept in
                                    // failed and logged after the loop.
                                    failed = {QvErrNodeNotFound, QStringLiteral("Element not found")};
                                    return false;
                                }
                                // A failed add keeps the tree's own error and stops reading.
                                if (!TreeView->Nodes.Add(parent, key, text, ModTV::ImgCategory)) {
                                    failed = TreeView->Nodes.LastError();
                                    return false;
                                }
                                // Recorded after the add succeeds, so later 4- and 5-character
                                // keys find their parent.
                                if (key.size() == 3) levelOne = key;
                                return true;
                            });
    view->setUpdatesEnabled(true);
    // A query failure is logged from the session; otherwise a row that stopped the loop logs its
    // tree error.
    if (!ran)
        ModErrLog::CheckDatabase(s, "FormTreeSearch: FrmSearch");
    else if (failed.number)
        ModErrLog::CheckDatabase(failed.number, failed.description, "FormTreeSearch: FrmSearch");
}

// Copying the index across keeps the selected type name and its SourceId on the same entry.
void FrmSearch::CmbSource_Click() { LstSourceId->setListIndex(CmbSource->ListIndex()); }
void FrmSearch::LstSourceId_Click() { CmbSource->setListIndex(LstSourceId->ListIndex()); }

// Shows only the catalog interval and empties the document date boxes, so a hidden interval never
// feeds the checks; the ModHeader date variables keep their values.
void FrmSearch::OptCatalog_Click() {
    FrameDate->show();
    FrameDateInsert->hide();
    TxtDateStart->clear();
    TxtDateEnd->clear();
}

// The mirror of OptCatalog_Click, for the document date kind.
void FrmSearch::OptKeratan_Click() {
    FrameDate->hide();
    FrameDateInsert->show();
    TxtCatStart->clear();
    TxtCatEnd->clear();
}

// Only the start flag of the chosen kind is set. The other kind's flag keeps its last value,
// because takeCalendarDate reads only the flag of the kind CalForCatalog names.
void FrmSearch::showCalendar(bool forCatalog, bool start) {
    // The picker writes the box and its date variable; CalForRecord stays as it is (False).
    ModHeader::CalForCatalog = forCatalog;
    (forCatalog ? ModHeader::CalCatStart : ModHeader::CalDateStart) = start;
    Modal::Show<FrmCalendar>();
}

void FrmSearch::CmdCatStart_Click() { showCalendar(true, true); }
void FrmSearch::CmdCatEnd_Click() { showCalendar(true, false); }
void FrmSearch::CmdDateStart_Click() { showCalendar(false, true); }
void FrmSearch::CmdDateEnd_Click() { showCalendar(false, false); }

void FrmSearch::TreeView_NodeClick(QvNode Node) {
    // A null node, for a key with no node, does nothing.
    if (!Node) return;
    const QString key = Node.Key();
    // Stored before the root's early return, so the root key is recorded too.
    SearchNodeKey = key;
    CmbType->clear();
    if (key == ModTV::RootKey) {
        CmbType->setText(AllCategoriesClicked);
        return;
    }
    // Makes one call per level, top level first, with each odd-length prefix from 3 characters:
    // key 0010203 gives 001, 00102 and 0010203.
    for (int i = 3; i <= key.size(); i += 2) ModSearch::StrManipulateSearch(key.left(i));
}

void FrmSearch::CmdSearch_Click() {
    FrmMainData& f = Form<FrmMainData>();
    // The catalogue tree is rebuilt and its form and strip emptied before any check, so even a
    // refused search leaves the catalogue window reset.
    f.TreeView->Nodes.Clear();
    ModTV::FormTree();
    f.DisableCmd();
    ModCUT::ClearDataCUT();
    ModCUT::ClearThumCUT();   // counts the cells by MediaCount: before it is set to 0
    f.Label3->setText(QString());
    ModHeader::MediaCount = 0;
    if (OptCatalog->isChecked())
        ChkSearchCatalog();
    else if (OptKeratan->isChecked())
        ChkSearchKeratan();
}

void FrmSearch::ChkSearchKeratan() { checkAndSearch(false); }
void FrmSearch::ChkSearchCatalog() { checkAndSearch(true); }

void FrmSearch::checkAndSearch(bool catalog) {
    using namespace ModHeader;
    // These references bind to the ModHeader variables of the chosen kind, so every write below
    // lands in that kind's pair.
    QLineEdit* startBox = catalog ? TxtCatStart : TxtDateStart;
    QLineEdit* endBox = catalog ? TxtCatEnd : TxtDateEnd;
    QString& startVar = catalog ? MaterialDateStart : DateInsertStart;
    QString& endVar = catalog ? MaterialDateEnd : DateInsertEnd;
    // Shows the message. Written as return refuse(...), it ends the checks with nothing searched
    // and SearchCase unchanged.
    const auto refuse = [](const QString& message) { Dlg::MsgBox(message, Dlg::vbInformation | Dlg::vbOKOnly); };

    // Refused only when all five are empty; while the category box holds its opened text this test
    // does not fire.
    if (!given(TxtKey->text()) && !given(CmbType->text()) && !given(CmbSource->Text()) &&
        !given(startBox->text()) && !given(endBox->text()))
        return refuse(MsgIncomplete);
    if (given(endBox->text()) && !given(startBox->text())) return refuse(MsgNoStart);
    // A start without an end searches up to today; the variable is set along with the box.
    if (given(startBox->text()) && !given(endBox->text())) {
        // Written as the picker writes a date, so both read back alike.
        endBox->setText(Conv::DateText(Clock::Today(), Conv::DateForm::MdYyyy));
        endVar = endBox->text();
    }
    if (given(startBox->text())) {
        // The boxes of the document date accept typing: what they hold is what is searched.
        const QDate start = Conv::ToDate(startBox->text());
        const QDate end = Conv::ToDate(endBox->text());
        if (!start.isValid() || !end.isValid()) return refuse(MsgNotADate);
        if (start > end) return refuse(MsgStartAfterEnd);
        startVar = startBox->text();
        endVar = endBox->text();
    }
    // A typed type name selects its entry, so the query searches the type the box shows.
    if (given(CmbSource->Text())) {
        // A typed name missing from the list is refused. A found name moves both lists, so the
        // query reads the matching SourceId.
        const int entry = CmbSource->FindEntry(CmbSource->Text());
        if (entry < 0) return refuse(MsgUnknownType);
        CmbSource->setListIndex(entry);
        LstSourceId->setListIndex(entry);
    }
    // The texts are read after the end-date default, so a lone start date counts as both start and
    // end being set.
    const int searchCase =
        SearchCaseOf(TxtKey->text(), CmbType->text(), CmbSource->Text(), startBox->text(), endBox->text());
    // Inputs the chain has no row for are never searched with an earlier search's case.
    if (!searchCase) return refuse(MsgIncomplete);
    SearchCase = searchCase;

    // Owned unless All is checked; SearchOwned is stored only after the query has run.
    const bool owned = !OptAll->isChecked();
    if (catalog)
        owned ? ModSearch::SetSearchCatalog_Owned() : ModSearch::SetSearchCatalog();
    else
        owned ? ModSearch::SetSearchKeratan_Owned() : ModSearch::SetSearchKeratan();
    SearchOwned = owned;
}

int FrmSearch::SearchCaseOf(const QString& keyword, const QString& category, const QString& type,
                            const QString& start, const QString& end) {
    // Conditions on each input: 'S' set, 'E' empty, 'A' exactly "[ALL CATEGORY]" (the category
    // only; 'S' includes it). Rows in test order; the first that holds gives the case.
    struct Row {
        int number;
        const char* test;   // keyword, category, type, start, end
    };
    // Row order matters: [ALL CATEGORY] is not empty, so it also passes S, and an A row placed
    // earlier wins. Example: a keyword alone after a root click gives SAEEE, case 1, not SSEEE,
    // case 6. With the opened category text the same keyword gives case 6, and that text with only
    // start and end set gives ESESS, case 11.
    static constexpr Row chain[] = {
        {1, "SAEEE"},  {2, "ESEEE"},  {3, "EASEE"},  {4, "EAESE"},  {5, "EAESS"},  {6, "SSEEE"},
        {7, "SSESE"},  {8, "SAESE"},  {9, "SAESS"},  {10, "ESESE"}, {11, "ESESS"}, {12, "SSESS"},
        {13, "SASEE"}, {14, "ESSEE"}, {15, "EASSE"}, {16, "EASSS"}, {17, "EASSS"}, {18, "SSSEE"},
        {19, "SSSSE"}, {20, "SASSE"}, {21, "SASSS"}, {22, "ESSSE"}, {23, "ESSSS"}, {24, "SSSSS"},
    };
    // The inputs are in the order of the test letters, so letter i checks inputs[i].
    const QString* inputs[] = {&keyword, &category, &type, &start, &end};
    for (const Row& row : chain) {
        bool holds = true;
        // Stops at the first letter that fails; a row holds only when all five letters hold.
        for (int i = 0; i < 5 && holds; ++i) {
            const QString& text = *inputs[i];
            switch (row.test[i]) {
            case 'S': holds = given(text); break;
            case 'E': holds = !given(text); break;
            case 'A': holds = text == AllCategoriesClicked; break;
            }
        }
        if (holds) return row.number;
    }
    // Zero when no row matched; checkAndSearch refuses such input.
    return 0;
}
