/*
 * Builds and drives the main catalogue window. The menu bar sits in a zero-margin layout above a
 * Client widget, and the controls are placed on Client in design coordinates. The constructor
 * builds the controls, menus and toolbar, restacks them, hooks Client resizes and panel mouse
 * moves, docks the toolbar and status bar, and then runs the Setup functions, which need every
 * widget to exist. Form_Load resets the strip layout, status text, menu rights and tree on each
 * load, and Form_Unload tags the log and removes the temporary folder. The rest enables the
 * command panel, highlights the command under the mouse and switches between the search and normal
 * looks.
 */
#include "catalogue/FrmMainData.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QToolBar>
#include <QVBoxLayout>
#include <functional>

#include "catalogue/FrmMainData_Pictures.h"
#include "catalogue/ModTV.h"
#include "core/ModCopyFolder.h"
#include "core/ModHeader.h"
#include "core/ModLog.h"
#include "core/Rights.h"
#include "platform/system/Clock.h"
#include "platform/widgets/Colors.h"
#include "platform/system/Twips.h"

namespace {

// The client area the controls were placed for: the strip's scroll bar ends at 15285 and the
// progress bar sits just above the 390-high status bar.
constexpr int DesignWidth = 15360;
constexpr int DesignHeight = 11190;
// The toolbar's docked height, in the same design units as the Twips::Place coordinates.
constexpr int ToolHeight = 570;
// The status bar's height; layoutDocked keeps it at the bottom of Client.
constexpr int BarHeight = 390;

using Colors::Black;
using Colors::DarkGrey;
using Colors::FormBlue;
using Colors::HeaderBlue;
using Colors::LightGrey;
using Colors::White;

using Forms::make;

// Runs a function for one kind of event of the watched object; the event goes on as usual.
class EventHook : public QObject {
public:
    // The hook is a child of the watched object, so Qt deletes it with that object and no pointer
    // has to be kept.
    EventHook(QObject* watched, QEvent::Type type, std::function<void(QEvent*)> fn)
        : QObject(watched), m_type(type), m_fn(std::move(fn)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == m_type) m_fn(e);
        // Returning false lets the watched object still handle the event as usual.
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void(QEvent*)> m_fn;
};

QAction* menuItem(QMenu* menu, const char* name, const QString& caption) {
    QAction* a = menu->addAction(caption);
    // The object name lets the action be found by name, like the other controls.
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

// A menu with items of its own: its action is the item, its menu() the submenu.
template <class Parent> QAction* subMenu(Parent* parent, QWidget* owner, const char* name, const QString& caption) {
    // Owned by the window rather than the bar, so the menu lives as long as the window.
    auto* m = new QMenu(caption, owner);
    m->setObjectName(QString::fromLatin1(name));
    // Parent may be the QMenuBar or another QMenu, since both offer addMenu(QMenu*); nested menus
    // such as System Log use the second form.
    parent->addMenu(m);
    // The action gets the same name as the menu, so the bar or parent-menu entry can be found by
    // name too.
    m->menuAction()->setObjectName(QString::fromLatin1(name));
    return m->menuAction();
}

}  // namespace

FrmMainData::FrmMainData() {
    setObjectName("FrmMainData");
    setWindowTitle(QStringLiteral("Quorvane - Cartolex V2.3"));
    setWindowIcon(MainPictures::WindowIcon());
    // Gives the form a title bar with minimize, maximize and close buttons like a top-level
    // window.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    Colors::SetBackColor(this, White);

    auto* layout = new QVBoxLayout(this);
    // With zero margins and spacing, Client starts right under the menu bar and takes all the
    // remaining space.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    MenuBar = make<QMenuBar>(this, "MenuBar");
    layout->setMenuBar(MenuBar);
    Client = make<QWidget>(this, "Client");
    layout->addWidget(Client);
    // Restored from maximized, the window keeps the client area it was designed for.
    Client->resize(Twips::toPixels(DesignWidth), Twips::toPixels(DesignHeight));
    // The window's normal size is the client size plus the menu bar's height.
    resize(Client->width(), Client->height() + MenuBar->sizeHint().height());
    // Maximized only after the normal size is set, so restoring goes back to that size.
    setWindowState(Qt::WindowMaximized);

    // The restacking list that follows uses widgets from both buildControls (Bar, Frame1…) and
    // buildToolbar (Tool), so all three builders must run before it.
    buildControls();
    buildMenus();
    buildToolbar();

    // Stacking of the client's controls, bottom first: where they overlap (the enlarged strip
    // covers the form and the command panel), the later one lies above.
    for (QWidget* w : std::initializer_list<QWidget*>{Image1, Label3, ImgMode, LblHeader, Label12, TreeView, Tool, Bar,
                                                      FrameList, FrameSTB, Frame1, List1, List2, ProgBar, Picture2,
                                                      TxtSearch, VScr})
        w->raise();

    // Each resize of Client re-docks the toolbar at the top and the status bar at the bottom.
    new EventHook(Client, QEvent::Resize, [this](QEvent*) { layoutDocked(); });
    // A move over an enabled label reaches the panel too (the label passes it on): only the
    // panel's own background counts as leaving the labels.
    new EventHook(Frame1, QEvent::MouseMove, [this](QEvent* e) {
        // childAt works in Frame1's coordinates. A disabled label counts as background, so when
        // DisableCmd is in force every move over the panel clears the highlight.
        const QWidget* over = Frame1->childAt(static_cast<QMouseEvent*>(e)->position().toPoint());
        if (!over || !over->isEnabled()) Frame1_MouseMove();
    });
    // Called once here because no resize event may arrive before the window is first shown.
    layoutDocked();

    // The Setup calls come last because they work on the controls, menus and toolbar built above.
    SetupStrip();
    SetupNavigation();
    SetupCommands();
    SetupThumbs();
    SetupCategoryCommands();
    SetupDocumentCommands();
    SetupMenus();
    SetupMediaPopup();
}

void FrmMainData::buildControls() {
    QWidget* c = Client;

    // ---- side column
    Label12 = make<QLabel>(c, "Label12");
    Label12->setText(QStringLiteral("Quick Search"));
    Label12->setFont(DesignFont("Verdana", 9));
    Twips::Place(Label12, 105, 690, 1245, 255);

    TxtSearch = make<QLineEdit>(c, "TxtSearch");
    TxtSearch->setFont(DesignFont("Verdana", 9.75));
    TxtSearch->setToolTip(QStringLiteral("Treeview Search"));
    Colors::SetForeColor(TxtSearch, HeaderBlue);
    Twips::Place(TxtSearch, 1425, 660, 2025, 315);

    TreeView = make<QvTreeView>(c, "TreeView");
    TreeView->setFont(DesignFont("Lucida Sans Unicode", 8.25));
    Twips::Place(TreeView, 60, 1050, 3390, 9300);
    // Owned by the window, not by Client, because it is not a visible control.
    ilSmallIcons = new QvImageList(this);
    ilSmallIcons->setObjectName("ilSmallIcons");

    // ---- header row
    ImgMode = make<QvImageView>(c, "ImgMode");
    ImgMode->setToolTip(QStringLiteral("Preview Media"));
    Twips::Place(ImgMode, 3465, 570, 480, 480);
    ImgMode->setImage(MainPictures::ModeStart());

    LblHeader = make<QLabel>(c, "LblHeader");
    LblHeader->setFont(DesignFont("AvantGarde", 14.25));
    LblHeader->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LblHeader->setIndent(4);
    Colors::SetBackColor(LblHeader, HeaderBlue);
    Colors::SetForeColor(LblHeader, White);
    Twips::Place(LblHeader, 3930, 630, 9000, 345);

    Label3 = make<QLabel>(c, "Label3");
    Label3->setFont(DesignFont("AvantGarde", 9.75, true));
    Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Colors::SetForeColor(Label3, DarkGrey);
    Twips::Place(Label3, 13050, 705, 2160, 270);

    Image1 = make<QLabel>(c, "Image1");
    Image1->setPixmap(QPixmap::fromImage(MainPictures::Emblem()));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A 2250-square picture that overlaps Label3 and the header row; it comes first in the raise
    // list, so those lie above it.
    Twips::Place(Image1, 13035, 630, 2250, 2250);

    // ---- document form
    FrameSTB = make<QFrame>(c, "FrameSTB");
    FrameSTB->setFrameShape(QFrame::StyledPanel);
    Colors::SetBackColor(FrameSTB, FormBlue);
    Twips::Place(FrameSTB, 3510, 1050, 9420, 4005);
    const QFont formFont = DesignFont("Verdana", 8.25);
    // Captions and boxes are children of FrameSTB, so their coordinates are relative to the form
    // frame, not to Client.
    auto caption = [&](const char* name, const QString& text, int l, int t, int w, int h) {
        auto* lbl = make<QLabel>(FrameSTB, name);
        lbl->setText(text);
        lbl->setFont(formFont);
        Colors::SetForeColor(lbl, Black);
        Twips::Place(lbl, l, t, w, h);
        return lbl;
    };
    auto box = [&](const char* name, int l, int t, int w, int h) {
        auto* b = make<QLineEdit>(FrameSTB, name);
        b->setFont(formFont);
        Twips::Place(b, l, t, w, h);
        return b;
    };
    // Each box is made before its caption. Qt's default tab order follows creation order, and
    // labels take no focus, so Tab moves through the boxes in this order.
    TxtNoRuj = box("TxtNoRuj", 1740, 120, 4560, 330);
    Label11 = caption("Label11", "Reference No.", 195, 150, 1530, 315);
    TxtBil = box("TxtBil", 6750, 120, 2580, 330);
    Label10 = caption("Label10", "No", 6465, 165, 375, 240);
    TxtTitle = box("TxtTitle", 1740, 495, 7590, 330);
    LblTitle = caption("LblTitle", "Title/Doc. Name", 195, 495, 1650, 255);
    TxtDesc = make<QPlainTextEdit>(FrameSTB, "TxtDesc");
    TxtDesc->setFont(formFont);
    TxtDesc->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Twips::Place(TxtDesc, 1740, 870, 7590, 765);
    LblDesc = caption("LblDesc", "Description", 195, 870, 1815, 255);
    TxtTindakan = box("TxtTindakan", 1740, 1695, 3030, 330);
    Label9 = caption("Label9", "Action", 195, 1740, 1530, 225);
    CmbSource = make<QvComboBox>(FrameSTB, "CmbSource");
    CmbSource->setFont(formFont);
    Twips::Place(CmbSource, 6270, 1695, 3060, 315);
    Label5 = caption("Label5", "Source", 4995, 1725, 1305, 255);
    LstSourceId = make<QvListBox>(FrameSTB, "LstSourceId");
    // Kept hidden; it is placed in the Source row beside CmbSource.
    Twips::Place(LstSourceId, 7770, 1740, 1110, 255);
    LstSourceId->hide();
    LstType = box("LstType", 1740, 2070, 7590, 330);
    // Read-only, so only code sets the category text.
    LstType->setReadOnly(true);
    LblType = caption("LblType", "Category       ", 195, 2100, 1515, 255);
    TxtDrpd = box("TxtDrpd", 1740, 2445, 3030, 330);
    Label8 = caption("Label8", "From", 195, 2475, 1530, 315);
    TxtKpd = box("TxtKpd", 6300, 2445, 3030, 330);
    Label4 = caption("Label4", "To", 4995, 2490, 1530, 330);
    // Only code writes the three dates: they stay disabled for the life of the window.
    TxtTarikhTerima = box("TxtTarikhTerima", 1740, 2820, 3030, 330);
    TxtTarikhTerima->setEnabled(false);
    Label1 = caption("Label1", "Received Date", 195, 2850, 1530, 315);
    TxtDateCatalog = box("TxtDateCatalog", 6300, 2820, 3030, 330);
    TxtDateCatalog->setEnabled(false);
    Label2 = caption("Label2", "Date Catalog", 4995, 2850, 1530, 330);
    TxtDate = box("TxtDate", 1740, 3195, 3030, 330);
    TxtDate->setEnabled(false);
    LblDate = caption("LblDate", "Document Date", 195, 3225, 1530, 315);
    TxtUserCatalog = box("TxtUserCatalog", 6300, 3195, 3030, 330);
    TxtUserCatalog->setReadOnly(true);
    Label7 = caption("Label7", "Catalog By", 4995, 3225, 1530, 315);
    ChkPublic = make<QCheckBox>(FrameSTB, "ChkPublic");
    ChkPublic->setText(QStringLiteral("Allow Public Viewing"));
    ChkPublic->setFont(formFont);
    Colors::SetBackColor(ChkPublic, FormBlue);
    Colors::SetForeColor(ChkPublic, Black);
    Twips::Place(ChkPublic, 1740, 3660, 5625, 285);

    // ---- hidden lists
    List1 = make<QvListBox>(c, "List1");
    Twips::Place(List1, 10560, 4560, 1680, 450);
    // Both lists are hidden here and are only placed on Client.
    List1->hide();
    List2 = make<QvListBox>(c, "List2");
    Twips::Place(List2, 9750, 4560, 780, 420);
    List2->hide();

    // ---- command panel
    Frame1 = make<QFrame>(c, "Frame1");
    Frame1->setFrameShape(QFrame::StyledPanel);
    // Without mouse tracking, moves with no button held would never reach the panel's MouseMove
    // hook.
    Frame1->setMouseTracking(true);
    Colors::SetBackColor(Frame1, LightGrey);
    // The panel starts at 2895, just below Image1, which ends at 2880.
    Twips::Place(Frame1, 12975, 2895, 2295, 2160);
    auto command = [&](const char* name, const QString& text, int top) {
        auto* l = make<QvLabelButton>(Frame1, name);
        l->setText(text);
        l->setFont(DesignFont("Verdana", 9));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Twips::Place(l, 120, top, 2070, 300);
        return l;
    };
    auto icon = [&](const char* name, const char* picture, int l, int t, int w, int h) {
        auto* i = make<QvLabelButton>(Frame1, name);
        i->setPixmap(QPixmap::fromImage(MainPictures::Command(picture)));
        i->setAlignment(Qt::AlignCenter);
        Twips::Place(i, l, t, w, h);
        return i;
    };
    LblSave = command("LblSave", "Save All Media  ", 135);
    ImgSave = icon("ImgSave", "save", 180, 195, 195, 195);
    LblAddRec = command("LblAddRec", "Add Media  ", 555);
    ImgAdd = icon("ImgAdd", "add", 180, 615, 165, 165);
    LblUpdate = command("LblUpdate", "Update Data  ", 960);
    ImgUpdate = icon("ImgUpdate", "update", 180, 990, 240, 240);
    LblHapus = command("LblHapus", "Delete All  ", 1365);
    ImgDel = icon("ImgDel", "delete", 165, 1395, 240, 240);
    LblPrint = command("LblPrint", "Printed List  ", 1755);
    ImgPrint = icon("ImgPrint", "print", 180, 1785, 240, 240);
    // The commands start disabled; EnableCmd turns them on.
    DisableCmd();
    connect(LblSave, &QvLabelButton::MouseMove, this, &FrmMainData::LblSave_MouseMove);
    connect(LblAddRec, &QvLabelButton::MouseMove, this, &FrmMainData::LblAddRec_MouseMove);
    connect(LblUpdate, &QvLabelButton::MouseMove, this, &FrmMainData::LblUpdate_MouseMove);
    connect(LblHapus, &QvLabelButton::MouseMove, this, &FrmMainData::LblHapus_MouseMove);
    connect(LblPrint, &QvLabelButton::MouseMove, this, &FrmMainData::LblPrint_MouseMove);

    // ---- strip frames (their layout values are set by Form_Load)
    Picture2 = make<QFrame>(c, "Picture2");
    Picture2->setFrameShape(QFrame::StyledPanel);
    Picture2->setFrameShadow(QFrame::Sunken);
    Twips::Place(Picture2, 3510, 5130, 11760, 5220);
    ThumArea = make<QWidget>(Picture2, "ThumArea");
    Colors::SetBackColor(ThumArea, White);
    // ThumArea and ThumRow start at -15 so their outer edge tucks under Picture2's border.
    Twips::Place(ThumArea, -15, -15, 11715, 5250);
    ThumRow = make<QWidget>(ThumArea, "ThumRow");
    Colors::SetBackColor(ThumRow, White);
    Twips::Place(ThumRow, -15, -15, 11805, 5250);
    VScr = make<QvVScrollBar>(c, "VScr");
    // A child of Client, not of Picture2, and raised last, so it lies over the strip's right edge.
    Twips::Place(VScr, 15000, 5130, 285, 5220);

    // ---- list frame
    FrameList = make<QFrame>(c, "FrameList");
    FrameList->setFrameShape(QFrame::StyledPanel);
    Twips::Place(FrameList, 9540, 5505, 3540, 4545);
    Shape2 = make<QFrame>(FrameList, "Shape2");
    Shape2->setFrameShape(QFrame::Box);
    Twips::Place(Shape2, 90, 120, 2580, 495);
    Label6 = make<QLabel>(FrameList, "Label6");
    Label6->setText(QStringLiteral("Input Name"));
    Label6->setFont(DesignFont("Century Gothic", 14.25, true));
    Twips::Place(Label6, 165, 165, 2055, 375);
    LstItem = make<QvListBox>(FrameList, "LstItem");
    LstItem->setFont(DesignFont("Century Gothic", 9.75));
    Twips::Place(LstItem, 90, 675, 3270, 3600);
    // The list frame and progress bar start hidden.
    FrameList->hide();

    ProgBar = make<QProgressBar>(c, "ProgBar");
    ProgBar->setTextVisible(false);
    Twips::Place(ProgBar, 13860, 10485, 1395, 300);
    ProgBar->hide();

    // ---- status bar
    Bar = make<QvStatusBar>(c, "Bar");
    Bar->setFont(DesignFont("Lucida Sans Unicode", 8.25));
    Bar->AddPanel(8040);
    Bar->AddPanel(4100);
    Bar->AddPanel(1640);
    // The fourth panel is a time panel. Form_Load writes Panels(1) (the user) and Panels(3) (the
    // date).
    Bar->AddPanel(1440, QvPanel::TimePanel);
}

void FrmMainData::buildMenus() {
    QMenuBar* mb = MenuBar;
    MnuAdmin = subMenu(mb, this, "MnuAdmin", "System Management");
    QMenu* admin = MnuAdmin->menu();
    MnuUser = menuItem(admin, "MnuUser", "System User");
    MnuLog = subMenu(admin, this, "MnuLog", "System Log");
    MnuView = menuItem(MnuLog->menu(), "MnuView", "Preview");
    MnuDelLog = menuItem(MnuLog->menu(), "MnuDelLog", "Delete Access Log");
    MnuErr = subMenu(admin, this, "MnuErr", "Error Log");
    MnuErrView = menuItem(MnuErr->menu(), "MnuErrView", "Preview");
    MnuDelErr = menuItem(MnuErr->menu(), "MnuDelErr", "Delete Error Log");

    MnuCat = subMenu(mb, this, "MnuCat", "System Data");
    MnuSource = menuItem(MnuCat->menu(), "MnuSource", "Document Type");
    MnuSummary = menuItem(MnuCat->menu(), "MnuSummary", "Media Summary");

    MnuSearch = subMenu(mb, this, "MnuSearch", "Search");
    MnuSrcDoc = menuItem(MnuSearch->menu(), "MnuSrcDoc", "Search Document");
    MnuSrcMedia = menuItem(MnuSearch->menu(), "MnuSrcMedia", "Search Media");

    MnuSistem = subMenu(mb, this, "MnuSistem", "System");
    MnuHelp = menuItem(MnuSistem->menu(), "MnuHelp", "Help");
    // Help is built but never shown.
    MnuHelp->setVisible(false);
    MnuQV = menuItem(MnuSistem->menu(), "MnuQV", "Quorvane");

    // Hidden from the bar: the thumbnail and tree pop-ups.
    Mnuedit = subMenu(mb, this, "Mnuedit", "Edit");
    QMenu* edit = Mnuedit->menu();
    MnuPreview = menuItem(edit, "MnuPreview", "Preview");
    MnuSave = menuItem(edit, "MnuSave", "Save");
    MnuDel = menuItem(edit, "MnuDel", "Delete");
    MnuInfo = menuItem(edit, "MnuInfo", "Copy To..");
    MnuDrag = menuItem(edit, "MnuDrag", "Arrange (Drag Mode)");
    MnuInstB = menuItem(edit, "MnuInstB", "Insert Before");
    MnuInstA = menuItem(edit, "MnuInstA", "Insert After");
    // Hiding the menu action removes Edit from the bar, but the menu can still pop up.
    Mnuedit->setVisible(false);

    MnuTV = subMenu(mb, this, "MnuTV", "TreeView");
    QMenu* tv = MnuTV->menu();
    MnuDelCat = menuItem(tv, "MnuDelCat", "Delete Category");
    MnuAddSubCat = menuItem(tv, "MnuAddSubCat", "Add Sub Category");
    MnuRename = menuItem(tv, "MnuRename", "Rename Category");
    MnuAddFail = menuItem(tv, "MnuAddFail", "Add Document");
    MnuTV->setVisible(false);
}

void FrmMainData::buildToolbar() {
    ImageList1 = new QvImageList(this);
    ImageList1->setObjectName("ImageList1");
    // Pictures are added in order 1 to ToolPictureCount, so the picture numbers 1–8 given to
    // AddButton refer to them.
    for (int i = 1; i <= MainPictures::ToolPictureCount; ++i) ImageList1->Add(MainPictures::ToolPicture(i));

    Tool = make<QvToolbar>(Client, "Tool");
    Tool->setFont(DesignFont("MS Sans Serif", 8));
    Tool->setImageList(ImageList1);
    // Picture and caption must fit the docked height of 570.
    Tool->widget()->setIconSize(QSize(16, 16));
    Tool->widget()->setContentsMargins(0, 0, 0, 0);
    Tool->widget()->setStyleSheet(QStringLiteral("QToolBar { padding: 0px; spacing: 1px; } "
                                                 "QToolButton { padding: 0px 3px; margin: 0px; }"));
    Tool->AddButton("Insert Doc.", QvToolButton::Default, 1, "Add a document to the selected category");
    // Its three menu items are numbered 1–3 under button 2; Form_Load disables them by that
    // number.
    Tool->AddButton("Folder Mgmt.", QvToolButton::Dropdown, 2, "Add, delete or rename a category");
    Tool->AddButtonMenu(2, "Add New Folder");
    Tool->AddButtonMenu(2, "Delete Folder");
    Tool->AddButtonMenu(2, "Rename Folder");
    Tool->AddButton(QString(), QvToolButton::Separator);
    Tool->AddButton("System User", QvToolButton::Default, 3, "Users of the system");
    Tool->AddButton("Media Source", QvToolButton::Default, 4, "Document types");
    Tool->AddButton("Search Doc.", QvToolButton::Default, 5, "Search documents");
    Tool->AddButton("Search Media", QvToolButton::Default, 6, "Search media");
    Tool->AddButton(QString(), QvToolButton::Separator);
    Tool->AddButton("Doc. Details", QvToolButton::Default, 7, "Media summary of every document");
    Tool->AddButton(QString(), QvToolButton::Separator);
    Tool->AddButton("Resize Thumb", QvToolButton::Default, 8, "Enlarge or restore the thumbnail strip");
}

void FrmMainData::layoutDocked() {
    const int w = Client->width();
    Tool->setGeometry(0, 0, w, Twips::toPixels(ToolHeight));
    const int barHeight = Twips::toPixels(BarHeight);
    // Example: at 15 twips a pixel, 390 twips is 26 px, so on an 800-px-high Client the bar sits
    // at y 774.
    Bar->setGeometry(0, Client->height() - barHeight, w, barHeight);
}

void FrmMainData::keyPressEvent(QKeyEvent* e) {
    // Escape would reject the dialog and end the session; the main window closes only on purpose.
    if (e->key() == Qt::Key_Escape) {
        // The accepted event is not passed on, so QvForm never sees Escape.
        e->accept();
        return;
    }
    QvForm::keyPressEvent(e);
}

void FrmMainData::Form_Load() {
    using namespace ModHeader;
    AddDocMode = false;
    ThumNormalLayout = true;

    // The strip's normal layout.
    Twips::Place(VScr, 15000, 5130, 285, 5220);
    Twips::Place(ThumArea, -15, -15, 11715, 5250);
    Twips::Place(Picture2, 3510, 5115, 11760, 5250);
    Image1->show();

    // Example: level "Admin" and user "user1" show as "ADMIN: USER1".
    Bar->Panels(1).setText((UserLevelName + QStringLiteral(": ") + UserName).toUpper());

    // Rights are allow-lists: a level that is neither administrator nor moderator gets the
    // end user's menus.
    MnuUser->setEnabled(Rights::IsAdmin());
    // The log menus are for administrators only; moderators get the data menus below.
    MnuLog->setEnabled(Rights::IsAdmin());
    MnuErr->setEnabled(Rights::IsAdmin());
    MnuSource->setEnabled(Rights::IsModerator());
    MnuSummary->setEnabled(Rights::IsModerator());

    // The C locale keeps the three-letter month in English whatever the system language is.
    Bar->Panels(3).setText(QLocale::c().toString(Clock::Today(), QStringLiteral("dd - MMM - yyyy")));

    // The tree is rebuilt on every load, after its images are set.
    ModTV::KiraKeratan();
    ModTV::SetImageTV();
    ModTV::FormTree();

    // Enabled by the kind of node selected.
    Tool->Buttons(1).setEnabled(false);
    // The loop runs from 1 to ButtonMenuCount, so every Folder Mgmt. item is disabled, however
    // many there are.
    for (int j = 1; j <= Tool->Buttons(2).ButtonMenuCount(); ++j) Tool->Buttons(2).ButtonMenus(j).setEnabled(false);
}

void FrmMainData::Form_Unload(bool&) {
    // The access log is tagged only when both the login date and time are known.
    if (!ModHeader::LoginDate.isEmpty() && !ModHeader::LoginTime.isEmpty()) ModLog::TagLog();
    ModCopyFolder::DelTempFolder();
}

void FrmMainData::EnableCmd() {
    // The same ten widgets as DisableCmd: a new command has to be added to both lists.
    for (QWidget* w : std::initializer_list<QWidget*>{LblSave, ImgSave, LblAddRec, ImgAdd, LblUpdate, ImgUpdate,
                                                      LblHapus, ImgDel, LblPrint, ImgPrint})
        w->setEnabled(true);
}

void FrmMainData::DisableCmd() {
    for (QWidget* w : std::initializer_list<QWidget*>{LblSave, ImgSave, LblAddRec, ImgAdd, LblUpdate, ImgUpdate,
                                                      LblHapus, ImgDel, LblPrint, ImgPrint})
        w->setEnabled(false);
}

void FrmMainData::applyLook(bool search) {
    // A picture that cannot be read keeps the one shown; the colours and the pop-up items
    // still follow the look, so search results never offer the commands that change media.
    const QString file = ModHeader::ServerImagePath + (search ? "search.jpg" : "normal.jpg");
    ImgMode->ReplaceFile(file);
    Colors::SetBackColor(LblHeader, search ? LightGrey : HeaderBlue);
    Colors::SetForeColor(LblHeader, search ? Black : White);
    // Only the items that change media are switched; Preview and Save stay enabled in both looks.
    for (QAction* a : {MnuDel, MnuInfo, MnuDrag, MnuInstB, MnuInstA}) a->setEnabled(!search);
    // ChkPublic is recoloured only for search; the normal look leaves its colour as it is.
    if (search) Colors::SetForeColor(ChkPublic, Black);
}

void FrmMainData::SrcMode() { applyLook(true); }
void FrmMainData::NormalMode() { applyLook(false); }

void FrmMainData::hoverCommand(QvLabelButton* on) {
    // Exactly one label is highlighted, or none when on is null. The picture icons are not in this
    // list and never highlight.
    for (QvLabelButton* l : {LblAddRec, LblUpdate, LblHapus, LblPrint, LblSave}) l->setHover(l == on);
}

// The coordinates are ignored; any move that reaches here clears the highlight.
void FrmMainData::Frame1_MouseMove(int, int, float, float) { hoverCommand(nullptr); }
void FrmMainData::LblSave_MouseMove() { hoverCommand(LblSave); }
void FrmMainData::LblAddRec_MouseMove() { hoverCommand(LblAddRec); }
void FrmMainData::LblUpdate_MouseMove() { hoverCommand(LblUpdate); }
void FrmMainData::LblHapus_MouseMove() { hoverCommand(LblHapus); }
void FrmMainData::LblPrint_MouseMove() { hoverCommand(LblPrint); }
