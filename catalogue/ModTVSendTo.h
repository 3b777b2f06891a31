#pragma once
// The records behind the send-media dialog (ImageInfoFrm): its own category tree, the labels of
// a clicked destination, and the steps of a send, which writes a copy row of the media
// ThumArr(CurThumIdx) into another document.
#include <QByteArray>
#include <QString>
#include <optional>

#include "platform/db/Db.h"

namespace ModTVSendTo {

// The dialog's tree: the catalogue tree's rule, every name as stored. Failures are logged as
// "ModTVSendTo: FormTree_SendTo".
void FormTree_SendTo();
// The dialog's icons (a missing one leaves an empty picture) and tree display settings.
void SetImgList_SendTo();
// The dialog's hidden lists receive the document's SerialNo (List1) and CatId (List2), as
// stored; a document without its TabMain row leaves them empty (logged as
// "ModTVSendTo: AddChild2List_SendTo").
void AddChild2List_SendTo(const QString& SerialNo);
// Appends the stored name of category key, and "\", to the dialog's LblCategory. False (nothing
// appended) when the key has no row or no name.
bool CatPath_SendTo(const QString& key);
// Fills LblNoRuj, LblTitle, LblDesc and, through RetOwner_SendTo, LblOwner from the TabMain row
// of CurNodeText. A failure leaves the labels from that one on empty ("ModTVSendTo:
// RetDataCUT_SendTo", the tag of both).
void RetDataCUT_SendTo();
void RetOwner_SendTo(const QString& SysId);

// The destination document's media: the highest position they hold (their number when the
// positions have no gaps), with DestFolder set to the storage of the media at that position
// (True for a document without media). On failure the result is 0 and DestFolder True, logged
// as "HowManyRec: ModTVSendTo".
int HowManyRec(const QString& SerialNo);
// The same inside the caller's transaction; the failure is returned for the caller to log.
// HasMedia, when given, says whether the document has any media row.
std::optional<Db::Error> HowManyRec(Db::Session& s, const QString& SerialNo, int& Count, bool* HasMedia = nullptr);

// Whether the document has a media row whose stored name is FileName exactly (letter case
// included). nullopt when the check could not run.
std::optional<bool> ChkDataSerial_SendTo(Db::Session& s, const QString& FileName, const QString& SerialNo);

// How the copy of a media is stored. A copy in the media folder names the file of the media
// sent; one in the database carries sealed bytes.
struct CopyStorage {
    bool Folder = true;
    QByteArray Sealed;
};
// The storage of a copy of ThumArr(CurThumIdx) into a document whose media are stored as
// DestFolder says, read and sealed before any transaction: a file of the media folder is named
// (it must be there) or sealed; a media stored in the database is copied with its own sealed
// bytes, read from its row, and stays in the database. nullopt when it cannot be prepared (logged
// as "SendNewCut_Idx_SendTo: ModTVSendTo").
std::optional<CopyStorage> PrepareCopy_SendTo();
// Adds the copy row of ThumArr(CurThumIdx) to document SerialNo at position Count + 1, inside
// the caller's transaction: its texts as the media list loaded them, COPY True.
std::optional<Db::Error> SendNewCut_Idx_SendTo(Db::Session& s, const QString& SerialNo, int Count,
                                               const CopyStorage& Copy);

// What the user is told when a media sealed in the database is sent to document SerialNo,
// whose media are files: its copy would lie in the media folder unsealed, so none is made.
QString SealedToFilesText(const QString& SerialNo);

enum class SendResult { Sent, Duplicate, Failed, Refused };
// A whole send of ThumArr(CurThumIdx) to SerialNo in one transaction: count, duplicate check on
// the media's stored name, copy row. The copy is stored as the destination's media are, decided
// inside the transaction from its media as they are then, whatever Copy was prepared for: a
// file's copy prepared sealed becomes a reference to the file, and one prepared as a reference
// is sealed outside the transaction and the send runs again. A media sealed in the database is
// copied sealed into a document without media or whose media are sealed too; to a document
// whose media are files nothing is written (Refused, nothing logged): one document never mixes
// the two storages. A failure is logged under the tag of its step and nothing is written.
SendResult Send_SendTo(const QString& SerialNo, const CopyStorage& Copy);

}  // namespace ModTVSendTo
