// The media rows the entry window's save writes: one TabSerialNo row per pending media, its file
// in the media folder or sealed in the row, at the position the window was opened for.
//
// Files are written before the save's transaction and deleted after it: the copies into the
// media folder first (removed again when the transaction does not commit, and noted in
// PendingFiles until then, so a crash leaves none unknown), the working copies only once it
// has committed. So a failure at any media leaves the database, the media folder
// and the pending media as they were.
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include "core/ArchiveKey.h"
#include "core/Conv.h"
#include "core/ErrNo.h"
#include "core/FrmLoad.h"
#include "core/FrmMediaCopy.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "core/SafeName.h"
#include "entry/FrmNew.h"
#include "platform/system/Cipher.h"
#include "records/Keys.h"
#include "records/ModCUT.h"
#include "records/PendingFiles.h"

namespace {

const QString TagFolder = QStringLiteral("SendNewCutFolder: FrmNew");
const QString TagIdx = QStringLiteral("SendNewCut_Idx: FrmNew");
const QString MsgRegistering = QStringLiteral("Registering Image in Database....");

// Why FrmMediaCopy did not make its copy, as a failure of the save.
Db::Error copyFailure(const QString& target) {
    using O = FrmMediaCopy::Outcome;
    switch (FrmMediaCopy::LastOutcome) {
    case O::TargetExists: return {ErrNo::FileExists, QStringLiteral("File Already Exists: ") + target};
    case O::SourceMissing: return {ErrNo::FileNotFound, QStringLiteral("File Not Found: ") + ModHeader::MediaPath};
    case O::BadName: return {ErrNo::BadFileName, QStringLiteral("Bad File Name: ") + ModHeader::MediaFileName};
    default: break;
    }
    const QString why = FrmMediaCopy::LastError.isEmpty() ? QStringLiteral("File Not Copied") : FrmMediaCopy::LastError;
    // A full disk is told as such: trying again cannot help.
    const int e = FrmMediaCopy::LastErrno;
    return {e == ENOSPC || e == EDQUOT ? ErrNo::DiskFull : ErrNo::FileAccess, why + QStringLiteral(": ") + target};
}

}  // namespace

QString FrmNew::mediaTag() const { return OptFolder->isChecked() ? TagFolder : TagIdx; }

FrmNew::Placement FrmNew::PlaceMedia(bool addMode, int insertMode, int last, int selected) {
    Placement p;
    p.first = p.moveFrom = last + 1;   // appended: nothing moves
    // A selection outside the document's media (none made, or a strip older than the rows)
    // appends rather than guess a place.
    if (!addMode || selected < 1 || selected > last) return p;
    if (insertMode == 1) {
        p.first = p.moveFrom = selected + 1;
        p.after = true;
    } else if (insertMode == 2) {
        p.first = p.moveFrom = selected;
    }
    return p;
}

bool FrmNew::PrepareMediaFiles() {
    using namespace ModHeader;
    MediaFailure = {};
    m_copiedToMediaFolder.clear();
    m_sealed.clear();
    StoredNames.clear();
    const int n = LstImejDir->ListCount();
    if (n == 0) return true;
    if (!OptFolder->isChecked()) {
        // Sealed only with the archive's key: under another, no other workstation could open them.
        // The key is read once, by the check: every media is sealed with the bytes it checked.
        Cipher::Key key;
        if (const auto refused = ArchiveKey::Check(key)) {
            MediaFailure = *refused;
            return false;
        }
        Form<FrmLoad>().Label1->setText(MsgRegistering);
        FrmLoad::Display();
        // Confidential media reach the database sealed, never in the clear; the sealing is the
        // slow part, so it is done here, while no transaction holds the database.
        for (int i = 0; i < n; ++i) {
            const QString copy = LstImejDir->List(i);
            auto sealed = Cipher::EncryptFile(copy, key);
            if (!sealed) {
                MediaFailure = {ErrNo::FileAccess, QStringLiteral("Cannot Read Or Seal: ") + copy};
                m_sealed.clear();
                return false;
            }
            m_sealed.push_back(std::move(*sealed));
            emit MediaSealed(i + 1);
        }
        return true;
    }
    for (int i = 0; i < n; ++i) {
        CopyMode = 2;
        MediaPath = LstImejDir->List(i);
        bool unnoted = false;
        // Another workstation may have filed a file under this name since it was picked: the
        // copy is made exclusively, under the next free name when this one is taken.
        const QString stored = FirstFreeName(LstImej->List(i), [&](const QString& name) {
            const QFileInfo there(ServerMediaPath + name);
            if (there.exists() || there.isSymLink()) return NameTry::Taken;
            // Noted before the file exists, so a crash during the copy leaves it listed.
            if (!PendingFiles::Note(StoredNames + QStringList{name})) {
                unnoted = true;
                return NameTry::Failed;
            }
            MediaFileName = name;
            if (FrmMediaCopy::Run()) return NameTry::Took;
            if (FrmMediaCopy::LastOutcome != FrmMediaCopy::Outcome::TargetExists) return NameTry::Failed;
            // Made by another workstation meanwhile: not ours, so off the list at once.
            if (PendingFiles::Note(StoredNames)) return NameTry::Taken;
            unnoted = true;
            return NameTry::Failed;
        });
        if (stored.isEmpty()) {
            MediaFailure = unnoted ? Db::Error{ErrNo::FileAccess, QStringLiteral("Cannot Write: ") +
                                                                                  PendingFiles::ListPath()}
                                   : copyFailure(ServerMediaPath + MediaFileName);
            FinishMediaFiles(false);
            return false;
        }
        StoredNames << stored;
        m_copiedToMediaFolder << ServerMediaPath + stored;
    }
    return true;
}

void FrmNew::FinishMediaFiles(bool committed) {
    const QStringList files = committed ? [this] {
        QStringList copies;
        for (int i = 0; i < LstImejDir->ListCount(); ++i) copies << LstImejDir->List(i);
        return copies;
    }()
                                        : m_copiedToMediaFolder;
    QStringList stillThere;   // copies in the media folder that could not be removed
    for (const QString& file : files) {
        const QFileInfo fi(file);
        if ((fi.exists() || fi.isSymLink()) && !QFile::remove(file)) {
            ModErrLog::CheckDatabase(ErrNo::FileAccess, QStringLiteral("Cannot Delete: ") + file, mediaTag());
            if (!committed) stillThere << fi.fileName();
        }
    }
    // The rows are stored or the copies gone: nothing is left for the next start to clear up,
    // but the copies that would not go.
    if (!(stillThere.isEmpty() ? PendingFiles::Clear() : PendingFiles::Note(stillThere)))
        ModErrLog::CheckDatabase(ErrNo::FileAccess, QStringLiteral("Cannot Write: ") + PendingFiles::ListPath(),
                                 mediaTag());
    m_copiedToMediaFolder.clear();
    m_sealed.clear();
}

bool FrmNew::SendMediaRows(Db::Session& s, const QString& serialNo) {
    if (LstImejDir->ListCount() == 0) return true;
    // What the user typed on the cards is what is stored.
    KeepCardTexts();
    return OptFolder->isChecked() ? SendNewCutFolder(s, serialNo) : SendNewCut_Idx(s, serialNo);
}

bool FrmNew::SendNewCutFolder(Db::Session& s, const QString& serialNo) { return writeMediaRows(s, serialNo, true); }
bool FrmNew::SendNewCut_Idx(Db::Session& s, const QString& serialNo) { return writeMediaRows(s, serialNo, false); }

bool FrmNew::writeMediaRows(Db::Session& s, const QString& serialNo, bool inFolder) {
    using namespace ModHeader;
    MediaFailure = {};
    const int n = LstImejDir->ListCount();
    if (n == 0) return true;
    if (LstImej->ListCount() != n || int(NewMediaList.size()) - 1 < n || (!inFolder && int(m_sealed.size()) != n) ||
        (inFolder && StoredNames.size() != n)) {
        MediaFailure = {ErrNo::FileAccess, QStringLiteral("Pending Media Out Of Step")};
        return false;
    }

    // Where the new media go: counted inside the transaction, so another workstation adding
    // media to the same document waits rather than takes the same positions.
    int last = 0;
    if (AddMediaMode) {
        const auto top = s.scalar("SELECT MAX(CAST(tIndex AS INTEGER)) FROM TabSerialNo WHERE SerialNo = ?", {serialNo});
        if (!top) return false;
        last = top->isNull() ? 0 : top->toInt();
    }
    const Placement place = PlaceMedia(AddMediaMode, InsertMode, last, CurThumIdx);
    // From the highest position down, so no two rows ever share one. A position nobody holds
    // (a gap) has nothing to move.
    for (int k = last; k >= place.moveFrom; --k) {
        const auto failure = place.after ? ModCUT::AlterIndex_InsertAfter(s, serialNo, k, k + n)
                                         : ModCUT::AlterIndex_InsertBefore(s, serialNo, k, k + n);
        if (failure && failure->number != NoCurrentRow::Number) {
            MediaFailure = *failure;
            return false;
        }
    }

    for (int i = 1; i <= n; ++i) {
        const NewMediaRec& r = NewMediaList[size_t(i)];
        // In the media folder, the name the file was actually made under.
        const QString name = inFolder ? StoredNames[i - 1] : LstImej->List(i - 1);
        if (!SafeName::IsBareName(name)) {
            MediaFailure = {ErrNo::BadFileName, QStringLiteral("Bad File Name: ") + name};
            return false;
        }
        const QVariant bytes = inFolder ? Conv::NullText() : QVariant(m_sealed[size_t(i - 1)]);
        const auto stored = s.exec(
            "INSERT INTO TabSerialNo (tIndex, FileName, FileWithExt, SerialNo, Folder, MediaiD, Title, tDesc, Note, "
            "UserInsert) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {Keys::tIndex(place.first + i - 1), bytes, name, serialNo, inFolder, r.MediaiD, r.Title, r.tDesc, r.Note,
             UserSysId});
        if (!stored) return false;
        emit MediaRowStored(i);
    }
    return true;
}
