// Document commands: add media, update, delete, print and save all media, and the update
// picture of each strip cell.
#include <QEvent>
#include <algorithm>

#include "admin/ModReport.h"
#include "catalogue/FrmDir.h"
#include "catalogue/FrmMainData.h"
#include "catalogue/ModTV.h"
#include "core/ErrNo.h"
#include "core/FrmMediaCopy.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "core/Rights.h"
#include "entry/FrmNew.h"
#include "platform/db/Db.h"
#include "platform/widgets/Dialogs.h"
#include "records/MediaFiles.h"
#include "records/ModCUT.h"

namespace {

const QString TagAdd = QStringLiteral("LblAddRec: FrmMainData");
const QString TagUpdate = QStringLiteral("LblUpdate: FrmMainData");
const QString TagDelete = QStringLiteral("LblHapus: FrmMainData");
const QString TagSave = QStringLiteral("LblSave: FrmMainData");
const QString TagThum = QStringLiteral("ImgtUpdate: FrmMainData");

const QString MsgChangeDenied = QStringLiteral("You are not allowed to change record managed by other user !");

void info(const QString& text) { Dlg::MsgBox(text, Dlg::vbInformation); }

// The stored public flag of document serialNo. A row that cannot be read grants nothing; its
// failure is logged under tag.
bool storedPublic(const QString& serialNo, const QString& tag) {
    Db::Session s;
    const auto flag =
        s.scalar("SELECT Allow2Public FROM TabMain WHERE SerialNo = ? ORDER BY rowid LIMIT 1", {serialNo});
    if (!flag) {
        ModErrLog::CheckDatabase(s, tag);
        return false;
    }
    if (!flag->isValid()) {
        NoCurrentRow::Log(tag);
        return false;
    }
    return flag->toInt() != 0;
}

// The media of the loaded list, ThumArr 1 to MediaRecCount: every one of them, also those of a
// document with too many media for the strip.
int loadedMedia() { return std::min(ModHeader::MediaRecCount, int(ModHeader::ThumArr.size()) - 1); }

// A file of folder dir: exactly one separator between them, also at the root "/".
QString inFolder(const QString& dir, const QString& name) {
    return dir + (dir.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + name;
}

}  // namespace

// Runs at the end of the window's construction: connects these handlers.
void FrmMainData::SetupDocumentCommands() {
    connect(LblAddRec, &QvLabelButton::Click, this, &FrmMainData::LblAddRec_Click);
    connect(ImgAdd, &QvLabelButton::Click, this, &FrmMainData::ImgAdd_Click);
    connect(LblUpdate, &QvLabelButton::Click, this, &FrmMainData::LblUpdate_Click);
    connect(ImgUpdate, &QvLabelButton::Click, this, &FrmMainData::ImgUpdate_Click);
    connect(LblHapus, &QvLabelButton::Click, this, &FrmMainData::LblHapus_Click);
    connect(ImgDel, &QvLabelButton::Click, this, &FrmMainData::ImgDel_Click);
    connect(LblPrint, &QvLabelButton::Click, this, &FrmMainData::LblPrint_Click);
    connect(ImgPrint, &QvLabelButton::Click, this, &FrmMainData::ImgPrint_Click);
    connect(LblSave, &QvLabelButton::Click, this, &FrmMainData::LblSave_Click);
    connect(ImgSave, &QvLabelButton::Click, this, &FrmMainData::ImgSave_Click);
}

void FrmMainData::LblAddRec_Click() {
    using namespace ModHeader;
    if (!ModCUT::MayChangeDocCUT(CurNodeText, TagAdd)) {
        info(QStringLiteral("You are not allowed to add record managed by other user !"));
        return;
    }
    // The entry window reads its mode when it loads: it starts afresh in add-media mode.
    Unload<FrmNew>();
    InsertMode = 0;
    AddMediaMode = true;
    Modal::Show<FrmNew>();
    AddMediaMode = false;
}
void FrmMainData::ImgAdd_Click() { LblAddRec_Click(); }

void FrmMainData::LblUpdate_Click() {
    if (!ModCUT::MayChangeDocCUT(ModHeader::CurNodeText, TagUpdate)) {
        info(MsgChangeDenied);
        return;
    }
    if (ModCUT::UpdateDataMainCUT())
        info(QStringLiteral("Document Updated !"));
    else
        Dlg::MsgBox(QStringLiteral("Document Not Updated ! Nothing has been saved."), Dlg::vbCritical);
}
void FrmMainData::ImgUpdate_Click() { LblUpdate_Click(); }

void FrmMainData::ImgtUpdate_Click(int Index) {
    using namespace ModHeader;
    if (!DocViewFlag) {
        info(QStringLiteral("Cannot Edit Media Properties Through Search Mode !"));
        return;
    }
    if (Index < 1 || Index > ThumCells() || Index >= int(ThumArr.size())) return;
    const ThumRec media = ThumArr[Index];
    if (!ModCUT::MayChangeDocCUT(media.SerialNo, TagThum)) {
        info(MsgChangeDenied);
        return;
    }
    const QString name = lblName[Index]->text();
    if (Dlg::MsgBox(QStringLiteral("Update Information on Record ") + name, Dlg::vbYesNo) != Dlg::vbYes) return;
    if (ModCUT::UpdateDataThum(media.SerialNo, name, media.tIndex.toInt()))
        info(QStringLiteral("Information Updated !"));
    else
        Dlg::MsgBox(QStringLiteral("Information Not Updated ! Nothing has been saved."), Dlg::vbCritical);
}

void FrmMainData::LblHapus_Click() {
    using namespace ModHeader;
    const QString serialNo = CurNodeText;
    if (!ModCUT::MayChangeDocCUT(serialNo, TagDelete)) {
        info(QStringLiteral("You are not allowed to delete record !"));
        return;
    }
    // A file of its own that another document's copy names must stay: the whole request is
    // refused. Copies are the other document's files and are never the reason.
    for (int i = 1; i <= loadedMedia(); ++i) {
        const ThumRec& m = ThumArr[size_t(i)];
        if (!m.COPY && ModCUT::ChkMediaUsedByOthers(m.FileWithExt, LblHeader->text())) {
            info(QStringLiteral("Media Being Used by Other Documents ! Request Denied !"));
            return;
        }
    }
    if (Dlg::MsgBox(QStringLiteral("Document with serial number ") + serialNo +
                        QStringLiteral(" will be deleted. Are you sure .. !?"),
                    Dlg::vbYesNo | Dlg::vbCritical | Dlg::vbDefaultButton2) != Dlg::vbYes)
        return;
    QStringList kept;
    if (!ModCUT::DeleteDocCUT(serialNo, &kept)) {
        // Nothing was deleted: the window and the tree stay as they are.
        Dlg::MsgBox(QStringLiteral("Document Not Deleted ! Nothing has been deleted."), Dlg::vbCritical);
        return;
    }
    --TotalDocs;
    Bar->Panels(2).setText(QStringLiteral("Total Documents : ") + QString::number(TotalDocs));
    TreeView->Nodes.Clear();
    ModTV::FormTree();
    DisableCmd();
    ClearDataCUT();
    ClearThumCUT();
    MediaCount = 0;
    if (kept.isEmpty())
        info(QStringLiteral("Procedure Complete !!"));
    else
        Dlg::MsgBox(MediaFiles::KeptMessage(QStringLiteral("Document"), kept), Dlg::vbExclamation);
    DisableCmd();
    Label3->setText(QString());
    // The header would otherwise still name the document that is gone.
    LblHeader->clear();
}
void FrmMainData::ImgDel_Click() { LblHapus_Click(); }

void FrmMainData::LblPrint_Click() {
    (PrintFileSummary ? PrintFileSummary : &ModReport::ReportFileSummary)(LblHeader->text());
}
void FrmMainData::ImgPrint_Click() { LblPrint_Click(); }

void FrmMainData::LblSave_Click() {
    using namespace ModHeader;
    // The stored flag decides, not the box on the form; ownership does not count here.
    if (!Rights::IsAdmin() && !storedPublic(CurNodeText, TagSave)) {
        info(QStringLiteral("Confidential Document. Operation Not Allowed !"));
        return;
    }
    // The chooser starts afresh and answers "" unless the user saves.
    Unload<FrmDir>();
    SaveAllDir.clear();
    Modal::Show<FrmDir>();
    const QString dir = SaveAllDir;
    SaveAllDir.clear();
    if (dir.isEmpty()) return;

    // The copy window tells the user of each copy that failed; the others are still made.
    bool all = true;
    for (int i = 1; i <= loadedMedia(); ++i) {
        const ThumRec m = ThumArr[size_t(i)];
        if (!MediaUsable(i, QStringLiteral("Saved"))) {
            all = false;
            continue;
        }
        CopyMode = m.Folder ? 6 : 7;
        MediaFileName = m.FileWithExt;
        MediaNewName = m.FileWithExt;
        MediaPath = inFolder(dir, m.FileWithExt);
        if (!FrmMediaCopy::Run()) all = false;
    }
    if (all) info(QStringLiteral("Documents Has Been Saved at ") + dir);
}
void FrmMainData::ImgSave_Click() { LblSave_Click(); }
