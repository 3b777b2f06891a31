// The hidden document lists of the catalogue window.
#include "catalogue/FrmMainData.h"
#include "catalogue/ModTV.h"
#include "core/ErrNo.h"
#include "core/ModErrLog.h"
#include "platform/Db.h"

namespace ModTV {

void AddChild2List(const QString& SerialNo) {
    FrmMainData& f = Form<FrmMainData>();
    // Emptied before the lookup: a failed lookup must not leave the document shown before in
    // List1, where selecting the entry would load it again.
    f.List1->Clear();
    f.List2->Clear();
    Db::Session s;
    const auto rows =
        s.query("SELECT SerialNo, CatId FROM TabMain WHERE SerialNo = ? ORDER BY TvIdx, rowid LIMIT 1",
                {SerialNo});
    if (!rows) {
        ModErrLog::CheckDatabase(s, "ModTV: AddChild2List");
        return;
    }
    if (rows->empty()) {
        NoCurrentRow::Log("ModTV: AddChild2List");
        return;
    }
    f.List1->AddItem(rows->front().text("SerialNo"));
    f.List2->AddItem(rows->front().text("CatId"));
}

}  // namespace ModTV
