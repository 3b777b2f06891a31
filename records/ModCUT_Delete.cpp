// Deleting a document: its rows, the renumbering of the later documents of its category, and
// the files of its media once the deletion is committed.
#include "core/ErrNo.h"
#include "core/ModHeader.h"
#include "platform/db/Db.h"
#include "records/Keys.h"
#include "records/MediaFiles.h"
#include "records/ModCUT.h"

namespace ModCUT {

namespace {

const QString TagMain = QStringLiteral("ModCut: DeleteDataMainCUT");
const QString TagTV = QStringLiteral("ModCut: DeleteDataTV");
const QString TagSusun = QStringLiteral("ModCut: SusunDataMain");
const QString TagEdit = QStringLiteral("ModCut: EditDataTv");
const QString TagRec = QStringLiteral("ModCut: DeleteDataRecCUT");

bool fail(DeleteWork& w, const Db::Error& e, const QString& tag) {
    if (!w.failure) {
        w.failure = e;
        w.failedTag = tag;
    }
    return false;
}
bool fail(DeleteWork& w, Db::Session& s, const QString& tag) { return fail(w, s.error(), tag); }

// A position as a number: eight digits, or any whole number a row still holds. nullopt for
// anything else, which no renumbering may guess at.
std::optional<qint64> position(const QString& text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok && n >= 0 ? std::optional<qint64>(n) : std::nullopt;
}

// The first tree row keyed key whose text is text.
const QString FirstTreeRow =
    QStringLiteral("(SELECT rowid FROM TabTV WHERE tvid = ? AND tExt = ? ORDER BY rowid LIMIT 1)");

}  // namespace

bool DeleteDataMainCUT(Db::Session& s, const QString& SerialNo, DeleteWork& w) {
    const auto rows =
        s.query("SELECT rowid, CatId, TvIdx FROM TabMain WHERE SerialNo = ? ORDER BY rowid LIMIT 1", {SerialNo});
    if (!rows) return fail(w, s, TagMain);
    if (rows->empty()) return fail(w, NoCurrentRow::Error(), TagMain);
    const Db::Row& r = rows->front();
    const QString catId = r.text("CatId");
    const QString tvIdx = r.text("TvIdx");
    if (!s.exec("DELETE FROM TabMain WHERE rowid = ?", {r.value("rowid")})) return fail(w, s, TagMain);
    return DeleteDataTV(s, catId + tvIdx, SerialNo, w) && SusunDataMain(s, catId, tvIdx, w);
}

bool DeleteDataTV(Db::Session& s, const QString& NodeKey, const QString& NodeText, DeleteWork& w) {
    const auto deleted = s.exec(QStringLiteral("DELETE FROM TabTV WHERE rowid = ") + FirstTreeRow, {NodeKey, NodeText});
    if (!deleted) return fail(w, s, TagTV);
    if (*deleted == 0) w.missingTreeRows << TagTV;
    return true;
}

bool EditDataTv(Db::Session& s, const QString& OldKey, const QString& NodeText, const QString& NewKey, DeleteWork& w) {
    const auto changed =
        s.exec(QStringLiteral("UPDATE TabTV SET tvid = ? WHERE rowid = ") + FirstTreeRow, {NewKey, OldKey, NodeText});
    if (!changed) return fail(w, s, TagEdit);
    if (*changed == 0) w.missingTreeRows << TagEdit;
    return true;
}

bool SusunDataMain(Db::Session& s, const QString& CatId, const QString& DeletedIdx, DeleteWork& w) {
    const auto deleted = position(DeletedIdx);
    if (!deleted) return fail(w, Db::Error{ErrNo::TypeMismatch, ErrNo::TypeMismatchText + QStringLiteral(": ") + DeletedIdx}, TagSusun);
    // Read whole before anything moves; lowest position first, so each tree row moves into the
    // key freed just before it and no two rows ever hold one key.
    const auto rows = s.query("SELECT rowid, TvIdx, SerialNo FROM TabMain WHERE CatId = ? "
                              "ORDER BY CAST(TvIdx AS INTEGER), rowid",
                              {CatId});
    if (!rows) return fail(w, s, TagSusun);
    for (const Db::Row& r : *rows) {
        const QString present = r.text("TvIdx");
        const auto current = position(present);
        if (!current) return fail(w, Db::Error{ErrNo::TypeMismatch, ErrNo::TypeMismatchText + QStringLiteral(": ") + present}, TagSusun);
        if (*current <= *deleted) continue;
        const QString moved = Keys::TvIdx(int(*current - 1));
        if (!EditDataTv(s, CatId + present, r.text("SerialNo"), CatId + moved, w)) return false;
        if (!s.exec("UPDATE TabMain SET TvIdx = ? WHERE rowid = ?", {moved, r.value("rowid")})) return fail(w, s, TagSusun);
    }
    return true;
}

bool DeleteDataRecCUT(Db::Session& s, const QString& SerialNo, DeleteWork& w) {
    const auto own = MediaFiles::OwnFilesOf(s, {SerialNo});
    if (!own) return fail(w, s, TagRec);
    const auto rows = s.query("SELECT rowid FROM TabSerialNo WHERE SerialNo = ? ORDER BY rowid", {SerialNo});
    if (!rows) return fail(w, s, TagRec);
    for (const Db::Row& r : *rows)
        if (!s.exec("DELETE FROM TabSerialNo WHERE rowid = ?", {r.value("rowid")})) return fail(w, s, TagRec);
    // A sent copy or another row may still name a file: it stays for them.
    const auto unreferenced = MediaFiles::Unreferenced(s, *own);
    if (!unreferenced) return fail(w, s, TagRec);
    w.files << *unreferenced;
    return true;
}

bool DeleteDocCUT(const QString& SerialNo, QStringList* filesKept) {
    if (filesKept) filesKept->clear();
    DeleteWork w;
    {
        Db::Session s;
        bool ran = false;
        const bool committed = s.ok() && s.transaction([&] {
            ran = true;
            return DeleteDataMainCUT(s, SerialNo, w) && DeleteDataRecCUT(s, SerialNo, w);
        });
        // A session that did not open, a transaction that did not begin or a commit that failed.
        if (!committed && !w.failure) fail(w, s, ran ? TagRec : TagMain);
    }
    if (w.failure) {
        ModErrLog::CheckDatabase(w.failure->number, w.failure->text, w.failedTag);
        return false;
    }
    for (const QString& tag : w.missingTreeRows) NoCurrentRow::Log(tag);
    const QStringList kept = MediaFiles::Remove(w.files, TagRec);
    if (filesKept) *filesKept = kept;
    return true;
}

}  // namespace ModCUT
