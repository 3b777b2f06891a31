// Single media rows of a document: deleting one and closing its gap, saving a cell's texts,
// moving rows for the strip's arranging and the entry window's inserts, and the shared-file test.
#include <functional>

#include "catalogue/FrmMainData.h"
#include "core/ErrNo.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "platform/db/Db.h"
#include "records/LoggedTransaction.h"
#include "records/ModCUT.h"

namespace ModCUT {

namespace {

// Each operation logs under its own tag, except AlterIndexes, which shares TagAlter with the
// single-row AlterIndex.
const QString TagDel = QStringLiteral("ModCut: DelMediaCUT");
const QString TagGap = QStringLiteral("ModCut: SusunSTBIndexCUT");
const QString TagThum = QStringLiteral("ModCut: UpdateDataThum");
const QString TagAlter = QStringLiteral("ModCut: AlterIndex");
const QString TagAfter = QStringLiteral("ModCut: AlterIndex_InsertAfter");
const QString TagBefore = QStringLiteral("ModCut: AlterIndex_InsertBefore");
const QString TagUsed = QStringLiteral("ModCut: ChkMediaUsedByOthers");

using Failure = std::optional<Db::Error>;

// The first row (lowest rowid) of TabSerialNo that `where` selects. `where` is one of the fixed
// conditions below; every value in it is a parameter.
QString firstRow(const char* where) {
    // The subquery yields at most one rowid, so an UPDATE or DELETE built on it touches only the
    // lowest-rowid match, even when duplicate rows fit the condition.
    return QStringLiteral("(SELECT rowid FROM TabSerialNo WHERE ") + QLatin1String(where) +
           QStringLiteral(" ORDER BY rowid LIMIT 1)");
}
constexpr const char* ByFile = "SerialNo = ? AND FileWithExt = ?";
// CAST makes the match numeric, so the int parameter 7 that callers bind meets the stored text
// "7".
constexpr const char* ByPosition = "SerialNo = ? AND CAST(tIndex AS INTEGER) = ?";
constexpr const char* ByFileAndPosition = "SerialNo = ? AND FileWithExt = ? AND CAST(tIndex AS INTEGER) = ?";

// Sets the position of the first row `where` selects.
Failure setPosition(Db::Session& s, const char* where, QVariantList params, int newPosition) {
    // The SET placeholder comes before the condition's placeholders, so the new position goes
    // first; QString::number stores 12 as the text "12".
    params.prepend(QString::number(newPosition));
    const auto changed = s.exec(QStringLiteral("UPDATE TabSerialNo SET tIndex = ? WHERE rowid = ") + firstRow(where), params);
    if (!changed) return s.error();
    // An UPDATE that matched no row is a failure, not a quiet success, so the caller's transaction
    // does not commit.
    if (*changed == 0) return NoCurrentRow::Error();
    return std::nullopt;
}

// Moves the media above position down by one, when no media of the document holds position.
Failure closeGap(Db::Session& s, const QString& serialNo, int position) {
    // Positions move only when nobody holds the position. If a row still holds it (a delete that
    // found nothing, or a duplicate position), shifting would put two media at one position.
    const auto holders = s.scalar(QStringLiteral("SELECT COUNT(*) FROM TabSerialNo WHERE ") + QLatin1String(ByPosition),
                                  {serialNo, position});
    if (!holders) return s.error();
    if (holders->toInt() > 0) return std::nullopt;
    // One statement shifts every later media: with positions 1,2,3,4 and 2 freed, 3 and 4 become 2
    // and 3. The CAST back to TEXT keeps positions as plain decimal text.
    if (!s.exec("UPDATE TabSerialNo SET tIndex = CAST(CAST(tIndex AS INTEGER) - 1 AS TEXT) "
                "WHERE SerialNo = ? AND CAST(tIndex AS INTEGER) > ?",
                {serialNo, position}))
        return s.error();
    return std::nullopt;
}

}  // namespace

bool DelMediaCUT(int Position) {
    FrmMainData& f = Form<FrmMainData>();
    const int k = ModHeader::CurThumIdx;
    // CurThumIdx must be a cell of the strip before lblName is indexed; otherwise a Subscript
    // error is logged and nothing is opened.
    if (k < 1 || k > f.ThumCells()) {
        ModErrLog::CheckDatabase(ErrNo::Subscript, ErrNo::SubscriptText, TagDel);
        return false;
    }
    const QString serialNo = f.List1->Text();
    // The file is identified by the caption of the current cell, so the row deleted is the one
    // shown there at that position.
    const QString file = f.lblName[k]->text();
    // The gap is closed only after a row was really deleted, and with it: a failure at any step
    // leaves every position as it was.
    return LoggedTransaction(TagDel, [&](Db::Session& s) -> Failure {
        const auto deleted = s.exec(QStringLiteral("DELETE FROM TabSerialNo WHERE rowid = ") + firstRow(ByFileAndPosition),
                                    {serialNo, file, Position});
        if (!deleted) return s.error();
        // Returning here keeps closeGap from running, so no position shifts when nothing was
        // deleted.
        if (*deleted == 0) return NoCurrentRow::Error();
        return closeGap(s, serialNo, Position);
    });
}

bool SusunSTBIndexCUT(int DeletedPosition) {
    const QString serialNo = Form<FrmMainData>().List1->Text();
    // closeGap alone, in a transaction of its own; when the freed position is already held again,
    // its count stops it.
    return LoggedTransaction(TagGap, [&](Db::Session& s) { return closeGap(s, serialNo, DeletedPosition); });
}

bool UpdateDataThum(const QString& SerialNo, const QString& FileWithExt, int Position) {
    FrmMainData& f = Form<FrmMainData>();
    // Position is checked before the cell label arrays are indexed with it.
    if (Position < 1 || Position > f.ThumCells()) {
        ModErrLog::CheckDatabase(ErrNo::Subscript, ErrNo::SubscriptText, TagThum);
        return false;
    }
    // The values are read before the transaction begins, in placeholder order: three texts, then
    // the ByFileAndPosition parameters.
    const QVariantList values{f.LbltTitleThum[Position]->text(), f.LbltDescThum[Position]->text(),
                              f.LbltNoteThum[Position]->text(), SerialNo, FileWithExt, Position};
    return LoggedTransaction(TagThum, [&](Db::Session& s) -> Failure {
        const auto changed = s.exec(
            QStringLiteral("UPDATE TabSerialNo SET Title = ?, tDesc = ?, Note = ? WHERE rowid = ") + firstRow(ByFileAndPosition),
            values);
        if (!changed) return s.error();
        if (*changed == 0) return NoCurrentRow::Error();
        return std::nullopt;
    });
}

std::optional<Db::Error> AlterIndex(Db::Session& s, const QString& SerialNo, const QString& FileWithExt, int NewPosition) {
    // The row is found by its file name alone, so whatever position it held before does not
    // matter.
    return setPosition(s, ByFile, {SerialNo, FileWithExt}, NewPosition);
}
std::optional<Db::Error> AlterIndex_InsertAfter(Db::Session& s, const QString& SerialNo, int OldPosition, int NewPosition) {
    // Selecting by position moves the lowest-rowid row at OldPosition; the Before variant matches
    // the same way.
    return setPosition(s, ByPosition, {SerialNo, OldPosition}, NewPosition);
}
std::optional<Db::Error> AlterIndex_InsertBefore(Db::Session& s, const QString& SerialNo, int OldPosition, int NewPosition) {
    return setPosition(s, ByPosition, {SerialNo, OldPosition}, NewPosition);
}

bool AlterIndex(const QString& SerialNo, const QString& FileWithExt, int NewPosition) {
    return LoggedTransaction(TagAlter, [&](Db::Session& s) { return AlterIndex(s, SerialNo, FileWithExt, NewPosition); });
}

bool AlterIndexes(const QString& SerialNo, const std::vector<std::pair<QString, int>>& Moves) {
    return LoggedTransaction(TagAlter, [&](Db::Session& s) -> Failure {
        // Moves run in the given order, each matched by file name, so positions held twice along
        // the way never change which row a later move finds. The first failure ends the loop.
        for (const auto& [file, position] : Moves)
            if (Failure f = AlterIndex(s, SerialNo, file, position)) return f;
        return std::nullopt;
    });
}

bool AlterIndex_InsertAfter(const QString& SerialNo, int OldPosition, int NewPosition) {
    return LoggedTransaction(TagAfter,
                         [&](Db::Session& s) { return AlterIndex_InsertAfter(s, SerialNo, OldPosition, NewPosition); });
}

bool AlterIndex_InsertBefore(const QString& SerialNo, int OldPosition, int NewPosition) {
    return LoggedTransaction(TagBefore,
                         [&](Db::Session& s) { return AlterIndex_InsertBefore(s, SerialNo, OldPosition, NewPosition); });
}

bool ChkMediaUsedByOthers(const QString& FileWithExt, const QString& SerialNo) {
    std::optional<QVariant> copies;
    // The error is copied out before the session's scope ends, so it is logged only after that
    // connection has closed.
    Db::Error failure;
    {
        Db::Session s;
        // Only sent copies (COPY non-zero) of other documents count; this document's own rows
        // never keep the file.
        copies = s.scalar("SELECT COUNT(*) FROM TabSerialNo WHERE FileWithExt = ? AND SerialNo <> ? AND COPY <> 0",
                          {FileWithExt, SerialNo});
        if (!copies) failure = s.error();
    }
    if (!copies) {
        ModErrLog::CheckDatabase(failure.number, failure.text, TagUsed);
        return true;
    }
    return copies->toInt() > 0;
}

}  // namespace ModCUT
