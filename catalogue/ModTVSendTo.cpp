#include "catalogue/ModTVSendTo.h"

#include <QFileInfo>
#include <algorithm>

#include "catalogue/ImageInfoFrm.h"
#include "catalogue/ModTV.h"
#include "core/ArchiveKey.h"
#include "core/Conv.h"
#include "core/ErrNo.h"
#include "core/LoggedRow.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "core/SafeName.h"
#include "platform/system/Cipher.h"
#include "platform/widgets/Dialogs.h"
#include "records/CatPath.h"
#include "records/Keys.h"

namespace ModTVSendTo {

namespace {

const QString TagTree = QStringLiteral("ModTVSendTo: FormTree_SendTo");
const QString TagLists = QStringLiteral("ModTVSendTo: AddChild2List_SendTo");
const QString TagPath = QStringLiteral("ModTVSendTo: CatPath_SendTo");
const QString TagLabels = QStringLiteral("ModTVSendTo: RetDataCUT_SendTo");
const QString TagCount = QStringLiteral("HowManyRec: ModTVSendTo");
const QString TagSame = QStringLiteral("SendNewCut_Idx_SendTo: ChkDataSerial_SendTo");
const QString TagSend = QStringLiteral("SendNewCut_Idx_SendTo: ModTVSendTo");

using Failure = std::optional<Db::Error>;

// The numbers the error log has always kept for these failures.


// The media sent: ThumArr(CurThumIdx); nullptr when the selection is no element of the list.
const ThumRec* sentMedia() {
    const int k = ModHeader::CurThumIdx;
    return k >= 1 && k < int(ModHeader::ThumArr.size()) ? &ModHeader::ThumArr[size_t(k)] : nullptr;
}

// The sealed bytes of a media stored in the database, read from its own row. Bytes of older rows
// that were never sealed are sealed now, as every media stored in the database is.
Failure ownSealedBytes(const ThumRec& r, QByteArray& out) {
    std::optional<QByteArray> bytes;
    Failure failure;
    {
        Db::Session s;
        const auto rows = s.query("SELECT FileName FROM TabSerialNo WHERE SerialNo = ? AND FileWithExt = ? "
                                  "AND CAST(tIndex AS INTEGER) = ? AND Folder = 0 ORDER BY rowid LIMIT 1",
                                  {r.SerialNo, r.FileWithExt, r.tIndex.toInt()});
        if (!rows)
            failure = s.error();
        else if (rows->empty())
            failure = NoCurrentRow::Error();
        else
            bytes = rows->front().value("FileName").toByteArray();
    }
    if (failure) return failure;
    if (bytes->isEmpty()) return Db::Error{ErrNo::InvalidNull, ErrNo::InvalidNullText};
    if (Cipher::IsSealed(*bytes)) {
        out = *bytes;
        return std::nullopt;
    }
    // Sealed with the key the check read, not the key file read again.
    Cipher::Key key;
    if (const auto refused = ArchiveKey::Check(key)) return refused;
    const auto sealed = Cipher::Encrypt(*bytes, key);
    if (!sealed) return Db::Error{ErrNo::FileAccess, QStringLiteral("Cannot Seal: ") + r.FileWithExt};
    out = *sealed;
    return std::nullopt;
}

// How the copy of media r is stored in a destination whose media are stored as DestFolder says:
// a file of the media folder is named (it must be there) or sealed into the row; a media stored
// in the database stays there, with its own sealed bytes.
Failure prepareCopy(const ThumRec* r, CopyStorage& out) {
    using namespace ModHeader;
    if (!r) return Db::Error{ErrNo::Subscript, ErrNo::SubscriptText};
    // A name no file can have is never joined to a folder, nor given to another document.
    if (const QString fault = SafeName::Fault(r->FileWithExt); !fault.isEmpty()) return Db::Error{ErrNo::BadFileName, fault};
    if (!r->Folder) {
        out.Folder = false;
        return ownSealedBytes(*r, out.Sealed);
    }
    const QString file = ServerMediaPath + r->FileWithExt;
    if (!QFileInfo(file).isFile()) return Db::Error{ErrNo::FileNotFound, QStringLiteral("File not found: ") + file};
    out.Folder = DestFolder;
    if (DestFolder) return std::nullopt;
    Cipher::Key key;
    if (const auto refused = ArchiveKey::Check(key)) return refused;
    const auto sealed = Cipher::EncryptFile(file, key);
    if (!sealed) return Db::Error{ErrNo::FileAccess, QStringLiteral("Cannot Read Or Seal: ") + file};
    out.Sealed = *sealed;
    return std::nullopt;
}

}  // namespace

void FormTree_SendTo() { ModTV::FormTree(Form<ImageInfoFrm>().TreeView, true, TagTree); }

void SetImgList_SendTo() {
    ImageInfoFrm& f = Form<ImageInfoFrm>();
    ModTV::DressTree(f.TreeView, f.ilSmallIcons, {"Many.gif", "rcnew.gif", "REFBAR.ico", "4.gif"});
}

void AddChild2List_SendTo(const QString& SerialNo) {
    ImageInfoFrm& f = Form<ImageInfoFrm>();
    f.List1->Clear();
    f.List2->Clear();
    const auto row = LoggedRow(QStringLiteral("SELECT SerialNo, CatId FROM TabMain WHERE SerialNo = ? "
                                              "ORDER BY TvIdx, rowid LIMIT 1"),
                               {SerialNo}, TagLists);
    if (!row) return;
    f.List1->AddItem(row->text("SerialNo"));
    f.List2->AddItem(row->text("CatId"));
}

bool CatPath_SendTo(const QString& key) {
    const auto level = CatPath::Level(key, TagPath);
    if (!level || level->isNull("tExt")) return false;
    QLabel* path = Form<ImageInfoFrm>().LblCategory;
    path->setText(CatPath::Add(path->text(), *level));
    return true;
}

void RetDataCUT_SendTo() {
    ImageInfoFrm& f = Form<ImageInfoFrm>();
    const auto row = LoggedRow(QStringLiteral("SELECT NoRuj, Title, tDesc, UserInsert FROM TabMain WHERE SerialNo = ? "
                                              "ORDER BY rowid LIMIT 1"),
                               {ModHeader::CurNodeText}, TagLabels);
    if (!row) return;
    f.LblNoRuj->setText(row->text("NoRuj"));
    f.LblTitle->setText(row->text("Title"));
    f.LblDesc->setText(row->text("tDesc"));
    RetOwner_SendTo(row->text("UserInsert"));
}

void RetOwner_SendTo(const QString& SysId) {
    const auto row = LoggedRow(QStringLiteral("SELECT Name FROM TabLogin WHERE SysId = ? ORDER BY rowid LIMIT 1"), {SysId},
                               TagLabels);
    if (row) Form<ImageInfoFrm>().LblOwner->setText(row->text("Name"));
}

std::optional<Db::Error> HowManyRec(Db::Session& s, const QString& SerialNo, int& Count, bool* HasMedia) {
    Count = 0;
    ModHeader::DestFolder = true;
    if (HasMedia) *HasMedia = false;
    const auto rows = s.query("SELECT CAST(tIndex AS INTEGER) AS Pos, Folder FROM TabSerialNo WHERE SerialNo = ? "
                              "ORDER BY CAST(tIndex AS INTEGER) DESC, rowid DESC LIMIT 1",
                              {SerialNo});
    if (!rows) return s.error();
    // A document without media takes its first copy as a file reference.
    if (rows->empty()) return std::nullopt;
    if (HasMedia) *HasMedia = true;
    Count = std::max(0, rows->front().value("Pos").toInt());
    ModHeader::DestFolder = rows->front().value("Folder").toBool();
    return std::nullopt;
}

int HowManyRec(const QString& SerialNo) {
    int count = 0;
    Failure failure;
    {
        Db::Session s;
        failure = s.ok() ? HowManyRec(s, SerialNo, count) : Failure(s.error());
    }
    if (failure) {
        ModHeader::DestFolder = true;
        ModErrLog::CheckDatabase(failure->number, failure->text, TagCount);
        return 0;
    }
    return count;
}

std::optional<bool> ChkDataSerial_SendTo(Db::Session& s, const QString& FileName, const QString& SerialNo) {
    // The column compares without case; the names must be equal exactly.
    const auto rows = s.query("SELECT FileWithExt FROM TabSerialNo WHERE SerialNo = ? AND FileWithExt = ?",
                              {SerialNo, FileName});
    if (!rows) return std::nullopt;
    for (const Db::Row& r : *rows)
        if (r.text("FileWithExt") == FileName) return true;
    return false;
}

std::optional<CopyStorage> PrepareCopy_SendTo() {
    CopyStorage copy;
    const Failure failure = prepareCopy(sentMedia(), copy);
    if (!failure) return copy;
    ModErrLog::CheckDatabase(failure->number, failure->text, TagSend);
    // The user is told which key file is wrong, before the copy is reported not sent.
    if (failure->number == ArchiveKey::ErrWrongKey) Dlg::MsgBox(failure->text, Dlg::vbCritical);
    return std::nullopt;
}

std::optional<Db::Error> SendNewCut_Idx_SendTo(Db::Session& s, const QString& SerialNo, int Count,
                                               const CopyStorage& Copy) {
    const ThumRec* r = sentMedia();
    if (!r) return Db::Error{ErrNo::Subscript, ErrNo::SubscriptText};
    const QVariant bytes = Copy.Folder ? Conv::NullText() : QVariant(Copy.Sealed);
    if (!s.exec("INSERT INTO TabSerialNo (SerialNo, tIndex, FileName, FileWithExt, Folder, MediaiD, Title, tDesc, "
                "Note, COPY) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {SerialNo, Keys::tIndex(Count + 1), bytes, r->FileWithExt, Copy.Folder, r->MediaiD, r->Title, r->tDesc,
                 r->Note, true}))
        return s.error();
    return std::nullopt;
}

QString SealedToFilesText(const QString& SerialNo) {
    return QStringLiteral("Confidential media cannot be sent to %1: its media are files in the media folder, where "
                          "the copy would not be sealed. Nothing has been written.")
        .arg(SerialNo);
}

SendResult Send_SendTo(const QString& SerialNo, const CopyStorage& Copy) {
    const ThumRec* r = sentMedia();
    CopyStorage copy = Copy;
    Failure failure;
    QString tag = TagSend;
    bool duplicate = false;
    bool refused = false;
    // The destination's media may change between the preparation and the transaction (another
    // workstation adds or removes one): the storage is decided inside, from its rows as they are
    // then. A file's copy that must now be sealed is sealed outside the transaction and tried
    // again; the destination changing under every try is a failure like any other.
    for (int attempt = 1;; ++attempt) {
        bool mustSeal = false;
        {
            Db::Session s;
            if (!s.ok()) {
                failure = s.error();
            } else {
                const bool committed = s.transaction([&] {
                    int count = 0;
                    bool hasMedia = false;
                    if ((failure = HowManyRec(s, SerialNo, count, &hasMedia))) {
                        tag = TagCount;
                        return false;
                    }
                    if (r && !r->Folder && hasMedia && ModHeader::DestFolder) {
                        refused = true;
                        return false;
                    }
                    if (r && r->Folder) {
                        if (ModHeader::DestFolder) {
                            copy.Folder = true;
                            copy.Sealed.clear();
                        } else if (copy.Sealed.isEmpty()) {
                            mustSeal = true;
                            return false;
                        } else {
                            copy.Folder = false;
                        }
                    }
                    const auto same = r ? ChkDataSerial_SendTo(s, r->FileWithExt, SerialNo) : std::optional<bool>(false);
                    if (!same) {
                        failure = s.error();
                        tag = TagSame;
                        return false;
                    }
                    if (*same) {
                        duplicate = true;
                        return false;
                    }
                    failure = SendNewCut_Idx_SendTo(s, SerialNo, count, copy);
                    return !failure;
                });
                // A commit that failed after every step went through.
                if (!committed && !failure && !duplicate && !refused && !mustSeal) failure = s.error();
            }
        }
        if (!mustSeal) break;
        if (attempt == 3) {
            failure = Db::Error{ErrNo::FileAccess,
                                QStringLiteral("The storage of the media of %1 kept changing").arg(SerialNo)};
            break;
        }
        if ((failure = prepareCopy(r, copy))) break;
    }
    if (duplicate) return SendResult::Duplicate;
    if (refused) return SendResult::Refused;
    if (!failure) return SendResult::Sent;
    ModErrLog::CheckDatabase(failure->number, failure->text, tag);
    return SendResult::Failed;
}

}  // namespace ModTVSendTo
