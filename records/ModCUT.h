#pragma once
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "core/ModHeader.h"
#include "core/Rights.h"
#include "platform/db/Db.h"
// Record operations on the shown document and its media.
namespace ModCUT {
// With ChkAnyDoc: whether any document exists. Otherwise: whether the entry window's serial
// number is taken, compared without letter case. When the check cannot run, a serial counts as
// taken, so nothing is filed twice; with couldNotRun given, it is set and the user is told why
// (the server out of reach, or the failure's text) in place of the caller's duplicate message.
bool ChkDataCUT(bool* couldNotRun = nullptr);

// Loads the media of the document CurNodeText into ThumArr (elements 1..n by position) and sets
// MediaRecCount; items stored in the database are written out into TempDir under their stored
// names, for a user who may view the document. A load that stops early leaves MediaRecCount
// counting only the complete items; an item whose stored name no file can have stops nothing
// (it is listed with its NameFault, and logged).
void SetPreThumCUT();
// Writes the stored bytes of the item of document serialNo at position index to a new file in
// TempDir (mode 0600) and leaves its name in TempFileName; confidential bytes are decrypted.
// Nothing is written (false) when the row is missing, has no bytes, or the user may not view it.
bool DisplayBlob(const QString& serialNo, const QString& index);
bool DisplayBlob(const QString& serialNo, int index);
// One TabSerialNo row (rowid, tIndex, FileWithExt, Folder, SerialNo, MediaiD, Title, tDesc,
// Note, COPY) into item, as the strip's list holds it. Bytes stored in the row (its own, by
// rowid) are written into TempDir under localName, which becomes DispName, for a user who may
// view its document. The failure, for the caller to log under its own tag, when the item cannot
// be loaded; no partial file is left. A stored name (or localName) that no file can have (not a
// bare name, longer than a file name may be) is refused before any path is built: item is then
// complete all the same, its NameFault saying why and DispName the stored name, nothing is
// written, and the failure returned is its Bad File Name, for the caller to log and list it.
// The bytes are read on s, the connection the caller read its rows on.
std::optional<Db::Error> LoadThumRec(Db::Session& s, const Db::Row& row, const QString& localName, ThumRec& item);
// The progress bar's value after item k of n: k times 100 / n taken to the nearest hundredth,
// never above 100, and 100 after the last item.
double LoadProgress(int k, int n);

// The strip procedures of the catalogue window are declared with it (catalogue/FrmMainData.h).

// The shown document's record (ModCUT_Doc.cpp).
// Fills FrmMainData's CmbSource with the type names and LstSourceId with their ids, in name
// order, entry k of both the same type. The lists are emptied first.
void SetComboSourceCUT();
// Fills the document form from the TabMain row of CurNodeText and sets DocOwner and DocPublic;
// dates are shown "dd-mmm-yyyy". DocOwner and DocPublic are emptied first, so a load that fails
// (false) grants no rights from the document shown before.
bool RetDataCut();
// Sets RowUserInsert to the name of the user OwnerId; a user without a row leaves it as it is.
void RetDataInputer(const QString& OwnerId);
// Writes the document form into the TabMain row of CurNodeText (title and description
// upper-cased, an empty date as no date). SerialNo, owner, category and position stay.
// False when nothing was saved.
bool UpdateDataMainCUT();
}

// ==== Media rows of a document (ModCUT_Rows.cpp) ====
// Positions (tIndex) are decimal texts without leading zeros, compared as numbers. Every
// operation changes the first row it finds (the lowest rowid); one that finds no row changes
// nothing and logs the failure. Failures go to the error log under "ModCut: <operation>".
namespace ModCUT {
// Deletes the row of the document in FrmMainData.List1 whose file is the caption of
// lblName(CurThumIdx) and whose position is Position, and closes the gap it leaves, in one
// transaction. True only when a row was deleted and the later media moved down; otherwise
// nothing changed. The media file is the caller's to delete, after this returned true.
bool DelMediaCUT(int Position);
// Closes the gap at DeletedPosition of the document in List1: the media above it move down by
// one. Only when no media of the document holds DeletedPosition: after DelMediaCUT (which has
// closed it already) or after a delete that found no row it changes nothing. False on failure.
bool SusunSTBIndexCUT(int DeletedPosition);
// Saves the title, description and note boxes of strip cell Position into the row of
// SerialNo/FileWithExt at that position, as typed. False (nothing written) when Position is no
// cell of the strip or the row is missing.
bool UpdateDataThum(const QString& SerialNo, const QString& FileWithExt, int Position);
// Gives the row of SerialNo/FileWithExt the position NewPosition.
bool AlterIndex(const QString& SerialNo, const QString& FileWithExt, int NewPosition);
// Each (file name, new position) of one document, all in one transaction: all or nothing.
bool AlterIndexes(const QString& SerialNo, const std::vector<std::pair<QString, int>>& Moves);
// Moves the row of SerialNo at OldPosition to NewPosition, making room for inserted media. The
// two differ only in their error tag. Callers run them from the highest position downward.
bool AlterIndex_InsertAfter(const QString& SerialNo, int OldPosition, int NewPosition);
bool AlterIndex_InsertBefore(const QString& SerialNo, int OldPosition, int NewPosition);
// The same three inside the caller's transaction on s. They log nothing (the error log writes
// on a connection of its own, which waits for the transaction): they return the failure for the
// caller to log once the transaction has ended, nullopt when the row moved.
std::optional<Db::Error> AlterIndex(Db::Session& s, const QString& SerialNo, const QString& FileWithExt, int NewPosition);
std::optional<Db::Error> AlterIndex_InsertAfter(Db::Session& s, const QString& SerialNo, int OldPosition, int NewPosition);
std::optional<Db::Error> AlterIndex_InsertBefore(Db::Session& s, const QString& SerialNo, int OldPosition, int NewPosition);
// Whether a document other than SerialNo holds a sent-copy row (COPY) naming FileWithExt, so
// the file must stay. A check that cannot run answers true: nothing is deleted on a guess.
bool ChkMediaUsedByOthers(const QString& FileWithExt, const QString& SerialNo);
// The rights on a document from its stored row live with the other rights (core/Rights.h).
using Rights::MayChangeDocCUT;
using Rights::MayViewDocCUT;
}  // namespace ModCUT

// ==== Deleting a document (ModCUT_Delete.cpp) ====
// A document goes whole or not at all: its TabMain row, its tree row, the later documents of its
// category moved one position down with their tree keys, and its media rows, all inside one
// transaction of the caller's session. Positions are compared as numbers and written with eight
// digits. The operations taking a session log nothing (the error log writes on a connection of
// its own, which waits for the transaction): they fill a DeleteWork for the caller, which logs
// once the transaction has ended and removes the media files only after the commit.
namespace ModCUT {
struct DeleteWork {
    std::optional<Db::Error> failure;   // what stopped the deletion: nothing is to be committed
    QString failedTag;                  // "ModCut: <operation>" of the operation it stopped in
    QStringList missingTreeRows;        // tags of tree-row lookups that found no row: logged, not stopping
    QStringList files;                  // stored names of media files to remove after the commit
};
// Deletes the first TabMain row of SerialNo, then its tree row (DeleteDataTV) and closes the gap
// in its category (SusunDataMain). A missing row is a failure. False when w holds a failure.
bool DeleteDataMainCUT(Db::Session& s, const QString& SerialNo, DeleteWork& w);
// Deletes the first tree row keyed NodeKey whose text is NodeText.
bool DeleteDataTV(Db::Session& s, const QString& NodeKey, const QString& NodeText, DeleteWork& w);
// Moves every document of CatId after position DeletedIdx one position down, lowest first, its
// tree row into the key freed just before it.
bool SusunDataMain(Db::Session& s, const QString& CatId, const QString& DeletedIdx, DeleteWork& w);
// Gives the first tree row keyed OldKey whose text is NodeText the key NewKey.
bool EditDataTv(Db::Session& s, const QString& OldKey, const QString& NodeText, const QString& NewKey, DeleteWork& w);
// Deletes every media row of SerialNo and lists in w.files its own files (file-stored, not a
// copy) that no remaining row names.
bool DeleteDataRecCUT(Db::Session& s, const QString& SerialNo, DeleteWork& w);
// The whole deletion of document SerialNo on a connection of its own: DeleteDataMainCUT and
// DeleteDataRecCUT in one transaction, the failure or the missing tree rows logged afterwards,
// then the listed files removed. True when the document was deleted; otherwise nothing changed.
// filesKept, when given, gets the files that should have gone but could not be removed.
bool DeleteDocCUT(const QString& SerialNo, QStringList* filesKept = nullptr);
}  // namespace ModCUT
