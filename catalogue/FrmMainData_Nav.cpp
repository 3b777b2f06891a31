// Tree navigation and document selection: node clicks, quick search, List1 and List2.
#include <QLineEdit>
#include <optional>

#include "catalogue/FrmMainData.h"
#include "catalogue/ModTV.h"
#include "core/ModErrLog.h"
#include "core/ModGUID.h"
#include "core/ModHeader.h"
#include "platform/db/Db.h"
#include "platform/widgets/Dialogs.h"
#include "records/ModCUT.h"
#include "search/ModSearch.h"

namespace {

// More media than this are not built into the strip: the document shows its count only.
constexpr int MaxStripMedia = 100;
constexpr int KeyEnter = 13;

// "Insert Doc." and the three entries of "Folder Mgmt.".
void setToolbar(FrmMainData& f, bool insertDoc, bool folders) {
    f.Tool->Buttons(1).setEnabled(insertDoc);
    for (int j = 1; j <= f.Tool->Buttons(2).ButtonMenuCount(); ++j) f.Tool->Buttons(2).ButtonMenus(j).setEnabled(folders);
}

// The tree pop-up's category items.
void setCategoryItems(FrmMainData& f, bool delCat, bool addSubCat, bool addDoc, bool rename) {
    f.MnuDelCat->setEnabled(delCat);
    f.MnuAddSubCat->setEnabled(addSubCat);
    f.MnuAddFail->setEnabled(addDoc);
    f.MnuRename->setEnabled(rename);
}

// No document is shown: commands off, form and strip empty.
void emptyDocument(FrmMainData& f) {
    f.DisableCmd();
    ModCUT::ClearDataCUT();
    ModCUT::ClearThumCUT();
    ModHeader::MediaCount = 0;
}

// The working folder holds the extracted media of the document or search shown.
void emptyWorkingFolder() {
    const QString& dir = ModHeader::TempDir;
    ModGUID::ClearFolder(dir.endsWith(QLatin1Char('/')) ? dir.chopped(1) : dir);
}

// A document node whose tree row stands without its TabMain row: filing and deleting write both
// in one transaction, so only a repair of a damaged file leaves one. The user is told, rather
// than shown an empty form; the document's media rows and files are left for filing it again.
void tellLostRecord(const QString& serial) {
    std::optional<QVariant> records;
    {
        Db::Session s;
        records = s.scalar(QStringLiteral("SELECT COUNT(*) FROM TabMain WHERE SerialNo = ?"), {serial});
        if (!records) {
            ModErrLog::CheckDatabase(s, QStringLiteral("TreeView_NodeClick: FrmMainData"));
            return;
        }
    }
    if (records->toLongLong() == 0)
        Dlg::MsgBox(QStringLiteral("The record of the document %1 was lost in a repair of the database. Its media are kept.")
                        .arg(serial),
                    Dlg::vbExclamation);
}

// A document node or document-search hit: its SerialNo goes into List1, whose selection loads
// it. A document without its TabMain row leaves List1 empty; the window is then emptied and
// keeps no rights of the document shown before.
void showDocument(FrmMainData& f, bool treeNode) {
    ModTV::AddChild2List(ModHeader::CurNodeText);
    if (f.List1->ListCount() == 0) {
        emptyDocument(f);
        ModHeader::DocOwner.clear();
        ModHeader::DocPublic = false;
        if (treeNode) tellLostRecord(ModHeader::CurNodeText);
        return;
    }
    f.List1->setListIndex(0);
    f.LblHeader->setText(f.List1->Text());
    f.EnableCmd();
}

}  // namespace

// Runs at the end of the window's construction: connects these handlers.
void FrmMainData::SetupNavigation() {
    connect(TreeView, &QvTreeView::NodeClick, this, [this](const QString& key) { TreeView_NodeClick(TreeView->Node(key)); });
    connect(List1, &QvListBox::Click, this, &FrmMainData::List1_Click);
    connect(List2, &QvListBox::Click, this, &FrmMainData::List2_Click);
    connect(CmbSource, &QvComboBox::Click, this, &FrmMainData::CmbSource_Click);
    connect(LstSourceId, &QvListBox::Click, this, &FrmMainData::LstSourceId_Click);
    connect(TxtSearch, &QLineEdit::returnPressed, this, [this] { TxtSearch_KeyPress(KeyEnter); });
}

void FrmMainData::TreeView_NodeClick(QvNode Node) {
    if (!Node) return;
    using namespace ModHeader;
    const QString key = Node.Key();
    CurNodeKey = key;
    CurNodeText = Node.Text();
    ChildCount = Node.Children();

    LblHeader->clear();
    ProgBar->setValue(0);
    ProgBar->show();

    if (!key.startsWith(ModTV::SearchKey)) {
        NormalMode();
        DocViewFlag = true;
        Bar->Panels(2).setText(QStringLiteral("Total Document : ") + QString::number(TotalDocs));
        if (key == ModTV::RootKey) {
            setCategoryItems(*this, false, true, false, false);
            emptyDocument(*this);
            setToolbar(*this, false, true);
        } else {
            switch (ModTV::RecTv(key)) {
            case ModTV::RecKind::Document:
                // The pop-up's category items stay as they were.
                showDocument(*this, true);
                setToolbar(*this, false, false);
                break;
            case ModTV::RecKind::Category:
                setCategoryItems(*this, true, true, true, true);
                emptyDocument(*this);
                setToolbar(*this, true, true);
                break;
            case ModTV::RecKind::Unknown:
                // Neither a document's nor a category's commands on a node that could not be told.
                setCategoryItems(*this, false, false, false, false);
                emptyDocument(*this);
                setToolbar(*this, false, false);
                break;
            }
        }
    } else {
        SrcMode();
        DocViewFlag = false;
        if (MediaSearchMode) {
            if (CurNodeText == MediaNodeLabel) {
                // The media hit: the last media search runs again, so the strip shows the
                // rows as they are now.
                ClearColor();
                VScr->setValue(0);
                emptyDocument(*this);
                emptyWorkingFolder();
                // Only the hits of this run are shown: a run that finds nothing, or fails,
                // leaves no earlier result in the strip.
                SearchCount = 0;
                if (SearchOwned)
                    ModSearch::SetSearchMedia_Owned(MediaTypeCode);
                else
                    ModSearch::SetSearchMedia(MediaTypeCode);
                if (SearchCount > 0 && ThumArr.size() > 1) ModCUT::DisplayThumCUT();
                Bar->Panels(2).setText(QStringLiteral("Total Searched Media : ") + QString::number(SearchCount));
                MediaSearchMode = true;
            } else {
                emptyDocument(*this);
            }
        } else {
            Bar->Panels(2).setText(QStringLiteral("Total Searched Document : ") + QString::number(SearchCount));
            if (key != ModTV::SearchKey)
                showDocument(*this, false);
            else
                emptyDocument(*this);
        }
        setToolbar(*this, false, false);
    }

    ProgBar->hide();
    Label3->setText(QString::number(ModHeader::MediaCount));
}

void FrmMainData::List1_Click() {
    if (List1->ListIndex() == -1) return;
    using namespace ModHeader;
    List2->setListIndex(List1->ListIndex());
    emptyWorkingFolder();
    CurNodeText = List1->Text();
    VScr->setValue(0);
    ModCUT::ClearDataCUT();
    ModCUT::ClearThumCUT();
    ModCUT::SetPreThumCUT();
    ModCUT::SetComboSourceCUT();
    ModCUT::RetDataCut();

    if (MediaRecCount > MaxStripMedia) {
        // Too many to build: the list frame lies beneath the strip, so the strip stays empty
        // and only the count is shown.
        FrameList->show();
        Label3->show();
        Label3->setText(QString::number(MediaRecCount));
        MediaCount = 0;
    } else {
        FrameList->hide();
        if (MediaRecCount != 0)
            ModCUT::DisplayThumCUT();
        else
            MediaCount = 0;
        Label3->show();
        Label3->setText(QString::number(MediaCount));
    }

    // The category path, one level at a time from the top: C01, C0102, ...
    const QString catId = List2->Text();
    for (int i = 3; i <= catId.size(); i += 2) ModTV::StrManipulate(catId.left(i));
    ClearColor();
}

void FrmMainData::List2_Click() { List1->setListIndex(List2->ListIndex()); }
void FrmMainData::CmbSource_Click() { LstSourceId->setListIndex(CmbSource->ListIndex()); }
void FrmMainData::LstSourceId_Click() { CmbSource->setListIndex(LstSourceId->ListIndex()); }

void FrmMainData::TxtSearch_KeyPress(int KeyAscii) {
    if (KeyAscii != KeyEnter || TxtSearch->text().isEmpty()) return;
    FindNode(TreeView, TxtSearch->text().toUpper());
}

void FrmMainData::FindNode(QvTreeView* Tree, const QString& Text) {
    for (int i = 1; i <= Tree->Nodes.Count(); ++i) {
        QvNode node = Tree->Nodes(i);
        if (node.Text() != Text) continue;
        node.setSelected(true);
        node.EnsureVisible();
        TreeView_NodeClick(node);
        return;
    }
    Dlg::MsgBox(Text + QStringLiteral(" Was Not Found."), Dlg::vbInformation | Dlg::vbOKOnly);
}
