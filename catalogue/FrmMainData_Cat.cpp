// Category commands: the tree pop-up menu and the entries of "Folder Mgmt."
#include <QTreeWidget>

#include "catalogue/FrmMainData.h"
#include "catalogue/ModTV.h"
#include "core/FrmLoad.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "core/Rights.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/Popup.h"
#include "platform/system/Twips.h"
#include "records/MediaFiles.h"
#include "records/ModCUT.h"
#include "records/ModCat.h"

namespace {

constexpr int RightButton = 2;
constexpr int FolderMgmt = 2;   // the toolbar button whose menu holds the three commands

const QString MsgNoPermission = QStringLiteral("No Permission Granted !");
const QString MsgNoEdit = QStringLiteral("You Have No Permission to Edit Selected Category !");
const QString MsgNotAdded = QStringLiteral("Category Not Added ! Nothing has been changed. Please try again.");
const QString MsgNotDeleted = QStringLiteral("Category Not Deleted ! Nothing has been changed. Please try again.");
const QString MsgNotRenamed = QStringLiteral("Category Not Renamed ! Nothing has been changed. Please try again.");

void wait(const QString& text) {
    Form<FrmLoad>().Label1->setText(text);
    FrmLoad::Display();
}

// No document is shown: commands off, form and strip empty.
void emptyDocument(FrmMainData& f) {
    f.DisableCmd();
    ModCUT::ClearDataCUT();
    ModCUT::ClearThumCUT();
    ModHeader::MediaCount = 0;
}

}  // namespace

// Runs at the end of the window's construction: connects these handlers.
void FrmMainData::SetupCategoryCommands() {
    connect(TreeView, &QvTreeView::MouseUp, this, &FrmMainData::TreeView_MouseUp);
    connect(MnuAddSubCat, &QAction::triggered, this, [this] { MnuAddSubCat_Click(); });
    connect(MnuDelCat, &QAction::triggered, this, [this] { MnuDelCat_Click(); });
    connect(MnuRename, &QAction::triggered, this, [this] { MnuRename_Click(); });
    connect(Tool, &QvToolbar::ButtonMenuClick, this, [this](int button, int item) {
        if (button == FolderMgmt) Tool_ButtonMenuClick(item);
    });
}

void FrmMainData::TreeView_MouseUp(int Button, int, float X, float Y) {
    const QString key = ModHeader::CurNodeKey;
    if (Button != RightButton || key.isEmpty() || key.startsWith(ModTV::SearchKey)) return;
    if (key != ModTV::RootKey && (!ModCat::IsCategoryKey(key) || ModTV::RecTv(key) != ModTV::RecKind::Category)) return;
    const QPoint at(Twips::toPixels(X), Twips::toPixels(Y));
    Popup::Show(*MnuTV->menu(), TreeView->widget()->viewport()->mapToGlobal(at));
}

void FrmMainData::MnuAddSubCat_Click() {
    using namespace ModHeader;
    const QString parent = CurNodeKey;
    const bool root = parent == ModTV::RootKey;
    if (!root && !ModCat::IsCategoryKey(parent)) return;
    if (!root && !Rights::IsAdmin() && !ModCat::ChkUserInsert(parent)) {
        Dlg::MsgBox(MsgNoPermission, Dlg::vbInformation);
        return;
    }
    const QString name = Dlg::InputBox(QStringLiteral("Category Name : ")).toUpper();
    if (name.isEmpty()) return;

    // The number is read again from the database with every addition, so a second addition
    // without a new click, or another workstation's, never reuses a key.
    const ModCat::NewCategory added = ModCat::AddCatNext(parent, name);
    switch (added.result) {
    case ModCat::AddResult::Added: break;
    case ModCat::AddResult::Full:
        Dlg::MsgBox(QStringLiteral("Maximum Vertical Categories !"), root ? Dlg::vbInformation : Dlg::vbOKOnly);
        return;
    case ModCat::AddResult::TooLong:
        Dlg::MsgBox(QStringLiteral("Total Maximum Number of Sub Categories are 121. Request Denied !"),
                    Dlg::vbInformation);
        return;
    case ModCat::AddResult::Refused:
    case ModCat::AddResult::Failed:
        Dlg::MsgBox(MsgNotAdded, Dlg::vbCritical);
        return;
    }
    if (!TreeView->Nodes.Add(parent, added.key, name, ModTV::ImgCategory)) {
        const QvTreeError e = TreeView->Nodes.LastError();
        ModErrLog::CheckDatabase(e.number, e.description, QStringLiteral("MnuAddSubCat: FrmMainData"));
        return;
    }
    ++ChildCount;   // the node has one more child in the tree
}

void FrmMainData::MnuDelCat_Click() {
    using namespace ModHeader;
    const QString key = CurNodeKey;
    // The root is the archive itself: nobody deletes it.
    if (key == ModTV::RootKey) {
        Dlg::MsgBox(MsgNoPermission, Dlg::vbInformation);
        return;
    }
    if (!ModCat::IsCategoryKey(key)) return;
    if (!Rights::IsAdmin()) {
        Dlg::MsgBox(MsgNoPermission, Dlg::vbInformation);
        return;
    }
    if (Dlg::MsgBox(QStringLiteral("All files and sub categories under ") + CurNodeText.toUpper() +
                        QStringLiteral(" will be deleted. Proceed.. ?"),
                    Dlg::vbYesNo | Dlg::vbCritical | Dlg::vbDefaultButton2) != Dlg::vbYes)
        return;

    // The waits come before the deletion: none is shown while it holds the database.
    for (int n = ModCat::LaterSiblings(key); n > 0; --n) wait(QStringLiteral("Arrange Category Id and Documents..."));
    DelLevelOneFlag = key.size() == 3;
    QStringList kept;
    const bool deleted = DelLevelOneFlag ? ModCat::ChkLastRec(key, &kept) : ModCat::ChkLastRecMid(key, &kept);
    if (!deleted) {
        Dlg::MsgBox(MsgNotDeleted, Dlg::vbCritical);
        return;
    }

    TreeView->Nodes.Clear();
    wait(QStringLiteral("Data Retrieval. Directories Formation..."));
    ModTV::FormTree();
    emptyDocument(*this);
    // The rebuilt tree has no selection, and the keys of the later siblings have moved: the old
    // key must not reach the next command.
    CurNodeKey.clear();
    CurNodeText.clear();
    ChildCount = 0;
    Tool->Buttons(1).setEnabled(false);
    for (int j = 1; j <= Tool->Buttons(FolderMgmt).ButtonMenuCount(); ++j)
        Tool->Buttons(FolderMgmt).ButtonMenus(j).setEnabled(false);
    if (kept.isEmpty())
        Dlg::MsgBox(QStringLiteral("Procedure Complete !!"), Dlg::vbInformation);
    else
        Dlg::MsgBox(MediaFiles::KeptMessage(QStringLiteral("Category"), kept), Dlg::vbExclamation);
}

void FrmMainData::MnuRename_Click() {
    using namespace ModHeader;
    const QString key = CurNodeKey;
    if (key == ModTV::RootKey) {
        Dlg::MsgBox(MsgNoEdit, Dlg::vbInformation);
        return;
    }
    if (!ModCat::IsCategoryKey(key)) return;
    if (!Rights::IsAdmin()) {
        Dlg::MsgBox(MsgNoEdit, Dlg::vbInformation);
        return;
    }
    const QString name = Dlg::InputBox(QStringLiteral("New Name to Replace Category ") + CurNodeText.toUpper()).toUpper();
    if (name.isEmpty()) return;
    if (!ModCat::RenameCat(CurNodeText, name, key)) {
        Dlg::MsgBox(MsgNotRenamed, Dlg::vbCritical);
        return;
    }
    TreeView->Node(key).setText(name);
    emptyDocument(*this);
}

void FrmMainData::Tool_ButtonMenuClick(int Index) {
    switch (Index) {
    case 1: MnuAddSubCat_Click(); break;
    case 2: MnuDelCat_Click(); break;
    case 3: MnuRename_Click(); break;
    default: break;
    }
}
