#include "search/ModSearch.h"

#include "catalogue/FrmMainData.h"
#include "catalogue/ModTV.h"
#include "core/ModErrLog.h"
#include "platform/Db.h"
#include "records/NoCurrentRow.h"

namespace ModSearch {

namespace {
// A document's tree key is its category key followed by its eight-digit position.
constexpr int PositionDigits = 8;
}  // namespace

void CariParents(const QString& SerialNo) {
    QString tvid;
    {
        Db::Session s;
        // Only a document row: a category may carry the same text as a serial number.
        const auto rows =
            s.query("SELECT tvid FROM TabTV WHERE tExt = ? AND Rec = 1 ORDER BY rowid LIMIT 1", {SerialNo});
        if (!rows) {
            ModErrLog::CheckDatabase(s, "ModSearch: CariParents");
            return;
        }
        if (rows->empty()) {
            NoCurrentRow::Log("ModSearch: CariParents");
            return;
        }
        tvid = rows->front().text("tvid");
    }
    const QString category = tvid.left(qMax(0, int(tvid.size()) - PositionDigits));
    Form<FrmMainData>().LstType->clear();
    for (int k = 3; k <= category.size(); k += 2) ModTV::StrManipulate(category.left(k));
}

}  // namespace ModSearch
