// The media pop-up menu of the thumbnail strip.
#include "catalogue/FrmMainData.h"
#include "catalogue/ImageInfoFrm.h"
#include "core/SafeName.h"
#include "core/FrmMediaCopy.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "core/Rights.h"
#include "entry/FrmNew.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/Popup.h"
#include "platform/system/Twips.h"
#include "records/MediaFiles.h"
#include "records/ModCUT.h"

namespace {

const QString TagPress = QStringLiteral("ImageThum_MouseDown: FrmMainData");
const QString TagPreview = QStringLiteral("MnuPreview_Click: FrmMainData");
const QString TagSave = QStringLiteral("SaveMedia: FrmMainData");
const QString TagDel = QStringLiteral("MnuDel_Click: FrmMainData");
const QString TagInfo = QStringLiteral("MnuInfo_Click: FrmMainData");
const QString TagDrag = QStringLiteral("MnuDrag_Click: FrmMainData");
const QString TagInsert = QStringLiteral("MnuInst_Click: FrmMainData");

const QString MsgDenied = QStringLiteral("Operation Denied !");
const QString MsgUsed = QStringLiteral("Cannot Delete Media. Relationship Exist With Other Documents !");
const QString MsgComplete = QStringLiteral("Procedure Complete !!");
const QString MsgNotDeleted = QStringLiteral("Media Not Deleted ! Nothing has been changed.");
const QString MsgFileKept = QStringLiteral("Media Deleted, But Its File Could Not Be Removed: ");
const QString MsgNotOwner = QStringLiteral("You are not allowed to add record managed by other user !");
const QString MsgSaved = QStringLiteral("File Saved !");

void denied() { Dlg::MsgBox(MsgDenied, Dlg::vbCritical); }

// The selected media, when it is a media of the shown document on which the user has the
// rights to change it: administrator or owner, from the document's stored row, outside
// media-search results. Otherwise "Operation Denied !" (unless rightsMessage names the refusal
// of a user without those rights) and nothing.
const ThumRec* changeableSelection(FrmMainData& f, const QString& tag, const QString& rightsMessage = QString()) {
    using namespace ModHeader;
    const int k = CurThumIdx;
    if (!f.IsMediaCell(k)) return nullptr;
    const ThumRec& r = ThumArr[k];
    const QString shown = f.List1->Text();
    if (MediaSearchMode || shown.isEmpty() || r.SerialNo.compare(shown, Qt::CaseInsensitive) != 0) {
        denied();
        return nullptr;
    }
    if (!ModCUT::MayChangeDocCUT(shown, tag)) {
        if (rightsMessage.isEmpty())
            denied();
        else
            Dlg::MsgBox(rightsMessage, Dlg::vbInformation);
        return nullptr;
    }
    return &r;
}

// The selected media, when the user may view its document (from the stored row); otherwise
// "Operation Denied !" and nothing.
const ThumRec* viewableSelection(FrmMainData& f, const QString& tag) {
    const int k = ModHeader::CurThumIdx;
    if (!f.IsMediaCell(k)) return nullptr;
    const ThumRec& r = ModHeader::ThumArr[k];
    if (!ModCUT::MayViewDocCUT(r.SerialNo, tag)) {
        denied();
        return nullptr;
    }
    return &r;
}

// Removes a deleted media's own file from the media folder, unless a remaining row still names
// it (a check that cannot run keeps the file). False when the file should have gone but stays.
bool removeOwnFile(const QString& name) {
    std::optional<QStringList> unused;
    Db::Error failure;
    {
        Db::Session s;
        if (s.ok()) unused = MediaFiles::Unreferenced(s, {name});
        if (!unused) failure = s.error();
    }
    if (!unused) {
        ModErrLog::CheckDatabase(failure.number, failure.text, TagDel);
        return false;
    }
    if (unused->isEmpty()) return true;   // another row names it: the file stays, as it must
    return MediaFiles::Remove(*unused, TagDel).isEmpty();
}

void showEntryWindow(int mode) {
    using namespace ModHeader;
    // The entry window starts from its design values, in the mode set here.
    Unload<FrmNew>();
    InsertMode = mode;
    AddMediaMode = true;
    Modal::Show<FrmNew>();
    Unload<FrmNew>();
    AddMediaMode = false;
    InsertMode = 0;
}

}  // namespace

// Runs at the end of the window's construction: connects these handlers.
void FrmMainData::SetupMediaPopup() {
    connect(MnuPreview, &QAction::triggered, this, [this] { MnuPreview_Click(); });
    connect(MnuSave, &QAction::triggered, this, [this] { MnuSave_Click(); });
    connect(MnuDel, &QAction::triggered, this, [this] { MnuDel_Click(); });
    connect(MnuInfo, &QAction::triggered, this, [this] { MnuInfo_Click(); });
    connect(MnuDrag, &QAction::triggered, this, [this] { MnuDrag_Click(); });
    connect(MnuInstB, &QAction::triggered, this, [this] { MnuInstB_Click(); });
    connect(MnuInstA, &QAction::triggered, this, [this] { MnuInstA_Click(); });
}

bool FrmMainData::IsMediaCell(int k) const {
    return k >= 1 && k <= ThumCells() && k < int(ModHeader::ThumArr.size());
}

bool FrmMainData::MediaUsable(int k, const QString& done) {
    if (k < 1 || k >= int(ModHeader::ThumArr.size())) return false;
    const QString& fault = ModHeader::ThumArr[size_t(k)].NameFault;
    if (fault.isEmpty()) return true;
    // Numbered as its cell is captioned, so the user can tell which one it is.
    Dlg::MsgBox(QStringLiteral("Media No %1 Cannot Be %2 !\n").arg(k).arg(done) + fault, Dlg::vbCritical);
    return false;
}

void FrmMainData::ImageThum_MouseDown(int Index, int Button, int, float X, float Y) {
    using namespace ModHeader;
    if (Button != 2 || !IsMediaCell(Index)) return;
    ClearColor();
    HighlightThum(Index);
    const ThumRec& r = ThumArr[Index];
    MediaFileName = r.FileWithExt;

    // The rights on the media's own document as stored: in media-search results that is not the
    // document whose rights the form loaded last.
    const bool change = ModCUT::MayChangeDocCUT(r.SerialNo, TagPress);
    const bool view = change || ModCUT::MayViewDocCUT(r.SerialNo, TagPress);
    bool del = false, send = false, arrange = false;
    if (change && DocViewFlag) {
        del = MediaCount != 1;
        send = r.Folder;
        arrange = true;
    } else if (change && !MediaSearchMode) {
        del = send = arrange = true;
    }
    MnuPreview->setEnabled(view);
    MnuSave->setEnabled(view);
    MnuDel->setEnabled(del);
    MnuInfo->setEnabled(send);
    for (QAction* a : {MnuDrag, MnuInstB, MnuInstA}) a->setEnabled(arrange);

    CurThumIdx = Index;
    const QPoint at(Twips::toPixels(X), Twips::toPixels(Y));
    Popup::Show(*Mnuedit->menu(), ImageThum[Index]->mapToGlobal(at));
}

void FrmMainData::MnuPreview_Click() {
    if (!viewableSelection(*this, TagPreview)) return;
    const int k = ModHeader::CurThumIdx;
    ImageThum[k]->setBorderStyle(1);
    OpenThumMedia(k);
}

void FrmMainData::MnuSave_Click() { SaveMedia(); }

void FrmMainData::SaveMedia() {
    using namespace ModHeader;
    const ThumRec* r = viewableSelection(*this, TagSave);
    if (!r || !MediaUsable(CurThumIdx, QStringLiteral("Saved"))) return;
    const QString name = lblName[CurThumIdx]->text();
    const Dlg::FileAnswer a = Dlg::SaveFile(QStringLiteral("Save As"), FormatFilter, name);
    if (!a.ok || a.path.isEmpty()) return;
    MediaPath = a.path;
    CopyMode = r->Folder ? 4 : 5;
    // This media's own copy: a search hit stored in the database may share its stored name
    // with another hit, each extracted under its own name.
    MediaFileName = r->Folder ? r->FileWithExt : LocalMediaName(CurThumIdx);
    // The copy window never replaces a file; it tells the user when nothing was saved.
    if (FrmMediaCopy::Run()) Dlg::MsgBox(MsgSaved, Dlg::vbInformation);
}

void FrmMainData::MnuDel_Click() {
    using namespace ModHeader;
    const ThumRec* sel = changeableSelection(*this, TagDel);
    if (!sel) return;
    // Administrators, and moderators on their own documents.
    if (!Rights::IsModerator()) {
        denied();
        return;
    }
    const ThumRec r = *sel;
    const int k = CurThumIdx;
    const QString name = lblName[k]->text();
    if (!r.COPY && ModCUT::ChkMediaUsedByOthers(name, r.SerialNo)) {
        Dlg::MsgBox(MsgUsed, Dlg::vbInformation);
        return;
    }
    const QString prefix = Rights::IsAdmin() ? QStringLiteral("Document, ") : QStringLiteral("Media, ");
    if (Dlg::MsgBox(prefix + LblIndex[k]->text() + QStringLiteral(" will be deleted. Proceed.. ?"),
                    Dlg::vbYesNo | Dlg::vbCritical | Dlg::vbDefaultButton2) != Dlg::vbYes)
        return;

    // The row and the gap it leaves go in one transaction; nothing changed when it failed.
    if (!ModCUT::DelMediaCUT(k)) {
        Dlg::MsgBox(MsgNotDeleted, Dlg::vbCritical);
        return;
    }
    // Only the media's own file, after the commit: a sent copy's file belongs to the document it
    // came from, and a media stored in the database has none.
    const bool fileGone = !r.Folder || r.COPY || !SafeName::IsBareName(name) || removeOwnFile(name);
    if (fileGone)
        Dlg::MsgBox(MsgComplete, Dlg::vbInformation);
    else
        Dlg::MsgBox(MsgFileKept + name, Dlg::vbExclamation);
    // The selection went with the row.
    CurThumIdx = 0;
    VScr->setValue(0);
    List1_Click();
}

void FrmMainData::MnuInfo_Click() {
    if (!changeableSelection(*this, TagInfo) || !MediaUsable(ModHeader::CurThumIdx, QStringLiteral("Sent"))) return;
    // A fresh dialog at every showing; unloading it gives the selection values back.
    Unload<ImageInfoFrm>();
    Modal::Show<ImageInfoFrm>();
    Unload<ImageInfoFrm>();
}

void FrmMainData::MnuDrag_Click() {
    if (!changeableSelection(*this, TagDrag)) return;
    SetArrangeMode(true);
}

void FrmMainData::MnuInstB_Click() {
    if (!changeableSelection(*this, TagInsert, MsgNotOwner)) return;
    showEntryWindow(2);
}

void FrmMainData::MnuInstA_Click() {
    if (!changeableSelection(*this, TagInsert, MsgNotOwner)) return;
    showEntryWindow(1);
}
