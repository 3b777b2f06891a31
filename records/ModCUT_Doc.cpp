// The shown document's record: the type lists, the form filled from its TabMain row, the
// creator's name, and the form written back.
#include "records/ModCUT.h"

#include "catalogue/FrmMainData.h"
#include "core/Conv.h"
#include "core/ErrNo.h"
#include "core/LoggedRow.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "platform/widgets/Colors.h"
#include "platform/db/Db.h"

namespace ModCUT {

namespace {

// A stored date as the form shows it. Dates are stored as ISO text; anything else that a
// column still holds is shown as it is rather than dropped.
QString shownDate(const QVariant& v) {
    if (v.isNull()) return QString();
    const QString d = Conv::DateShown(v, Conv::DateForm::DdMmmYyyy);
    return d.isEmpty() ? v.toString() : d;
}

}  // namespace

void SetComboSourceCUT() {
    FrmMainData& f = Form<FrmMainData>();
    f.CmbSource->Clear();
    f.LstSourceId->Clear();
    Db::Session s;
    // Equal names keep the order they were made in, so both lists always pair the same rows.
    const auto rows = s.query("SELECT Source, SourceId FROM TabSource ORDER BY Source, rowid");
    if (!rows) {
        ModErrLog::CheckDatabase(s, "ModCut: SetComboSourceCUT");
        return;
    }
    for (const Db::Row& r : *rows) {
        f.CmbSource->AddItem(r.text("Source"));
        f.LstSourceId->AddItem(r.text("SourceId"));
    }
}

bool RetDataCut() {
    // The rights of the document shown before must not outlive a load that fails.
    ModHeader::DocOwner.clear();
    ModHeader::DocPublic = false;

    const auto found = LoggedRow("SELECT Title, tDesc, NoRuj, Bil, Tindakan, TarikhTerima, Drpd, Kpd, "
                                 "SourceId, DateInsert, MaterialDate, UserInsert, Allow2Public "
                                 "FROM TabMain WHERE SerialNo = ? ORDER BY rowid LIMIT 1",
                                 {ModHeader::CurNodeText}, QStringLiteral("ModCut: RetDataCut"));
    if (!found) return false;
    const Db::Row& row = *found;

    FrmMainData& f = Form<FrmMainData>();
    f.TxtTitle->setText(row.text("Title"));
    f.TxtDesc->setPlainText(row.text("tDesc"));
    f.TxtNoRuj->setText(row.text("NoRuj"));
    f.TxtBil->setText(row.text("Bil"));
    f.TxtTindakan->setText(row.text("Tindakan"));
    f.TxtTarikhTerima->setText(shownDate(row.value("TarikhTerima")));
    f.TxtDrpd->setText(row.text("Drpd"));
    f.TxtKpd->setText(row.text("Kpd"));
    // The id list's click handler puts the name list on the same entry. It runs only when the
    // entry changes, and the form's clearing may have emptied the name box of the same type,
    // so the name list is put on the entry here as well. A type that is not in the list
    // selects nothing in either.
    f.LstSourceId->setText(row.text("SourceId"));
    f.CmbSource->setListIndex(f.LstSourceId->ListIndex());
    f.TxtDate->setText(shownDate(row.value("DateInsert")));
    f.TxtDateCatalog->setText(shownDate(row.value("MaterialDate")));

    const QString owner = row.text("UserInsert");
    ModHeader::DocOwner = owner;
    // A creator without a user row shows no name, not whatever the last lookup left.
    ModHeader::RowUserInsert.clear();
    RetDataInputer(owner);
    f.TxtUserCatalog->setText(ModHeader::RowUserInsert);

    const bool isPublic = row.value("Allow2Public").toInt() != 0;
    Colors::SetForeColor(f.ChkPublic, isPublic ? Colors::Black : Colors::Red);
    f.ChkPublic->setChecked(isPublic);
    ModHeader::DocPublic = isPublic;
    return true;
}

void RetDataInputer(const QString& OwnerId) {
    const auto row = LoggedRow("SELECT Name FROM TabLogin WHERE SysId = ? ORDER BY rowid LIMIT 1", {OwnerId},
                               QStringLiteral("ModCut: RetDataInputer"));
    if (row) ModHeader::RowUserInsert = row->text("Name");
}

bool UpdateDataMainCUT() {
    FrmMainData& f = Form<FrmMainData>();
    // SerialNo, the owner, the category and the position are never written here.
    const QVariantList values{
        f.TxtTitle->text().toUpper(),
        f.TxtDesc->toPlainText().toUpper(),
        f.TxtNoRuj->text(),
        f.TxtBil->text(),
        f.TxtTindakan->text(),
        Conv::DateParam(f.TxtTarikhTerima->text()),
        f.TxtDrpd->text(),
        f.TxtKpd->text(),
        f.LstSourceId->Text(),
        Conv::DateParam(f.TxtDate->text()),
        Conv::DateParam(f.TxtDateCatalog->text()),
        f.ChkPublic->isChecked(),
        ModHeader::CurNodeText,
    };
    Db::Session s;
    // The first row of the serial number, as the load found it.
    const auto changed =
        s.exec("UPDATE TabMain SET Title = ?, tDesc = ?, NoRuj = ?, Bil = ?, Tindakan = ?, TarikhTerima = ?, "
               "Drpd = ?, Kpd = ?, SourceId = ?, DateInsert = ?, MaterialDate = ?, Allow2Public = ? "
               "WHERE rowid = (SELECT rowid FROM TabMain WHERE SerialNo = ? ORDER BY rowid LIMIT 1)",
               values);
    if (!changed) {
        ModErrLog::CheckDatabase(s, "ModCut: UpdateDataMainCUT");
        return false;
    }
    if (*changed == 0) {
        NoCurrentRow::Log("ModCut: UpdateDataMainCUT");
        return false;
    }
    return true;
}

}  // namespace ModCUT
