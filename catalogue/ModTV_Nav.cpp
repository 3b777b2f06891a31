// The hidden document lists of the catalogue window.
#include "catalogue/FrmMainData.h"
#include "catalogue/ModTV.h"
#include "core/LoggedRow.h"

namespace ModTV {

void AddChild2List(const QString& SerialNo) {
    FrmMainData& f = Form<FrmMainData>();
    // Emptied before the lookup: a failed lookup must not leave the document shown before in
    // List1, where selecting the entry would load it again.
    f.List1->Clear();
    f.List2->Clear();
    const auto row = LoggedRow("SELECT SerialNo, CatId FROM TabMain WHERE SerialNo = ? ORDER BY TvIdx, rowid LIMIT 1",
                               {SerialNo}, QStringLiteral("ModTV: AddChild2List"));
    if (!row) return;
    f.List1->AddItem(row->text("SerialNo"));
    f.List2->AddItem(row->text("CatId"));
}

}  // namespace ModTV
