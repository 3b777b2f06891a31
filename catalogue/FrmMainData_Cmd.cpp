// The "Add Document" command: the entry window opened for a new document in the selected category.
// The other commands have files of their own (FrmMainData.h names them).
#include "catalogue/FrmMainData.h"

#include "catalogue/ModTV.h"
#include "core/ModHeader.h"
#include "core/Rights.h"
#include "entry/FrmNew.h"
#include "platform/Dialogs.h"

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
    for (int i = 3; i <= key.size(); i += 2) ModTV::StrManipulate(key.left(i));
    AddMediaMode = false;
    Modal::Show<FrmNew>();
    AddDocMode = false;
}
