#include "records/ModCUT.h"

#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "entry/FrmNew.h"
#include "platform/Db.h"

namespace ModCUT {

bool ChkDataCUT() {
    const bool anyDoc = ModHeader::ChkAnyDoc;
    const QString typed = anyDoc ? QString() : Form<FrmNew>().TxtNoSiri->text().toUpper();
    Db::Session s;
    bool found = false;
    // Serial numbers are compared upper-cased in full (not only ASCII), so every row is read.
    const bool ran = s.ok() && s.each("SELECT SerialNo FROM TabMain", {}, [&](const Db::Row& r) {
        found = anyDoc || r.text("SerialNo").toUpper() == typed;
        return !found;
    });
    if (!ran) {
        ModErrLog::CheckDatabase(s, "ModCut: ChkDataCUT");
        return anyDoc ? found : true;
    }
    return found;
}

}  // namespace ModCUT
