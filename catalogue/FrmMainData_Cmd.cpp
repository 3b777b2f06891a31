// The "Add Document" command: the entry window opened for a new document in the selected category.
// The other commands have files of their own (FrmMainData.h names them).
#include "catalogue/FrmMainData.h"

#include "catalogue/ModTV.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "core/Rights.h"
#include "entry/FrmNew.h"
#include "platform/widgets/Dialogs.h"

// Runs at the end of the window's construction: connects these handlers.
void FrmMainData::SetupCommands() {
    connect(MnuAddFail, &QAction::triggered, this, [this] { MnuAddFail_Click(); });
}

void FrmMainData::MnuAddFail_Click() {
    using namespace ModHeader;
    if (!Rights::IsModerator()) {
        Dlg::MsgBox(QStringLiteral("Request Denied !"), Dlg::vbInformation);
        return;
    }
    // The entry window starts from its design values, and in new-document mode: the first
    // write of the path below loads it.
    Unload<FrmNew>();
    AddMediaMode = false;
    AddDocMode = true;
    // The path from the first level down: "C01", then "C0102", ... each name followed by "\".
    const QString key = CurNodeKey;
    for (int i = 3; i <= key.size(); i += 2) {
        std::optional<Db::Error> failed;
        ModTV::StrManipulate(key.left(i), &failed);
        if (!failed) continue;
        // The window is not opened on a path it could not read: each further read would keep the
        // user waiting as long again (a busy archive) before saying the same.
        Unload<FrmNew>();
        AddDocMode = false;
        if (!ModErrLog::TellUnreachable(failed->number, failed->text))
            Dlg::MsgBox(QStringLiteral("The category's path could not be read: %1 Please try again.").arg(failed->text.trimmed()),
                        Dlg::vbCritical);
        return;
    }
    AddMediaMode = false;
    Modal::Show<FrmNew>();
    AddDocMode = false;
}
