#include "records/ModCUT.h"

#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "entry/FrmNew.h"
#include "platform/db/Db.h"
#include "platform/widgets/Dialogs.h"

namespace ModCUT {

bool ChkDataCUT(bool* couldNotRun) {
    if (couldNotRun) *couldNotRun = false;
    const bool anyDoc = ModHeader::ChkAnyDoc;
    Db::Session s;
    std::optional<QVariant> hit;
    if (s.ok()) {
        // Serials are stored upper-cased in full (not only ASCII), so the typed serial
        // upper-cased the same way finds its match through the column's unique index.
        hit = anyDoc ? s.scalar("SELECT 1 FROM TabMain LIMIT 1")
                     : s.scalar("SELECT 1 FROM TabMain WHERE SerialNo = ?",
                                {Form<FrmNew>().TxtNoSiri->text().toUpper()});
    }
    if (!hit) {
        ModErrLog::CheckDatabase(s, "ModCut: ChkDataCUT");
        if (couldNotRun) {
            *couldNotRun = true;
            if (!ModErrLog::TellUnreachable(s.errorNumber(), s.errorText()))
                Dlg::MsgBox(QStringLiteral("The Document Reference Number could not be checked: %1 Please try again.")
                                .arg(s.errorText().trimmed()),
                            Dlg::vbCritical);
        }
        return !anyDoc;
    }
    return hit->isValid();
}

}  // namespace ModCUT
