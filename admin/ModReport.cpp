// The media summaries: the rows of QDocSummary read into memory, grouped by serial in the report
// (one group per document), bound to their layout and shown. The serial is a bound value, and the
// session is closed before the preview opens, so no read holds the database while it is shown.
#include "admin/ModReport.h"

#include "catalogue/FrmMainData.h"
#include "core/ModErrLog.h"
#include "core/Rights.h"
#include "platform/db/Db.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/Forms.h"

namespace ModReport {

namespace {

const QString NoRecord = QStringLiteral("No Record !");

// A failure: its text in a box, then the error log under the procedure's tag.
void fail(const Db::Error& e, const QString& tag) {
    Dlg::MsgBox(e.text);
    ModErrLog::CheckDatabase(e.number, e.text, tag);
}

// Reads the rows; nullopt after a failure (already shown and logged).
std::optional<Db::Rows> read(const QString& sql, const QVariantList& params, const QString& tag) {
    Db::Session s;
    Db::Result rows = s.query(sql, params);
    if (!rows) {
        fail(s.error(), tag);
        return std::nullopt;
    }
    return std::move(*rows);
}

// The group level by document and the detail boxes over its media, as both layouts bind them.
void bind(Report::DataReport& r, Db::Rows rows) {
    r.DataSource = std::move(rows);
    r.Reader.reset();
    r.DataMember.clear();
    r.GroupBy = QStringLiteral("SerialNo");
    r.Sections(QStringLiteral("Section6"))->Controls(QStringLiteral("TxtSerialNo"))->DataField = QStringLiteral("SerialNo");
    Report::Section* detail = r.Sections(QStringLiteral("Section1"));
    const std::pair<const char*, const char*> boxes[] = {{"TxtIndex", "tIndex"},       {"TxtFileWithExt", "FileWithExt"},
                                                         {"TxtMediaType", "MediaType"}, {"TxtTitle", "Title"},
                                                         {"TxtDesc", "tDesc"},          {"TxtNote", "Note"}};
    for (const auto& [box, field] : boxes) {
        Report::Control* c = detail->Controls(QLatin1String(box));
        c->DataMember = QStringLiteral("cmdgroup");
        c->DataField = QLatin1String(field);
    }
    r.Orientation = 1;
}

// Shows the bound report, unless a bound column is missing.
void show(Report::DataReport& r, const QString& tag) {
    if (const auto why = r.checkBindings()) {
        fail({Db::ErrDriver, *why}, tag);
        return;
    }
    Report::Show(r);
}

}  // namespace

void ReportDocSummary() {
    const QString tag = QStringLiteral("ReportDocSummary: ModReport");
    if (!Rights::IsModerator()) {
        Dlg::MsgBox(QStringLiteral("No Permission Granted !"));
        return;
    }
    auto rows = read(QStringLiteral("SELECT * FROM QDocSummary ORDER BY SerialNo, CAST(tIndex AS INTEGER)"), {}, tag);
    if (!rows) return;
    if (rows->empty()) {
        Dlg::MsgBox(NoRecord);
        return;
    }
    Report::DataReport& r = Rep_Doc_Summary();
    bind(r, std::move(*rows));
    show(r, tag);
}

void ReportFileSummary(const QString& SerialNo) {
    const QString tag = QStringLiteral("ReportFileSummary: ModReport");
    if (SerialNo.isEmpty()) {
        Dlg::MsgBox(QStringLiteral("Please Select Document From the Treeview ! !"));
        return;
    }
    auto rows = read(QStringLiteral("SELECT * FROM QDocSummary WHERE SerialNo = ? ORDER BY CAST(tIndex AS INTEGER)"),
                     {SerialNo}, tag);
    if (!rows) return;
    if (rows->empty()) {
        Dlg::MsgBox(NoRecord);
        return;
    }
    Report::DataReport& r = Rep_File_Summary();
    bind(r, std::move(*rows));
    // The header shows what the catalogue window's boxes show now, saved or not.
    FrmMainData& f = Form<FrmMainData>();
    Report::Section* header = r.Sections(2);
    header->Controls(QStringLiteral("LblRefNo"))->Caption = f.TxtNoRuj->text().toUpper();
    header->Controls(QStringLiteral("LblTitle"))->Caption = f.TxtTitle->text().toUpper();
    header->Controls(QStringLiteral("LblDesc"))->Caption = f.TxtDesc->toPlainText().toUpper();
    header->Controls(QStringLiteral("LblCatalog"))->Caption = f.TxtUserCatalog->text().toUpper();
    header->Controls(QStringLiteral("LblNo"))->Caption = f.TxtBil->text().toUpper();
    show(r, tag);
}

}  // namespace ModReport
